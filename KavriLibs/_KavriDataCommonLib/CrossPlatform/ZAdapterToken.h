#pragma once
#include "ZDataEnums.h"
#include <QVariant>

class ZDataValue;
class ZStringValue;

// The description of one change to the adapter chain in front of a column (or, with action 0, of an
// existing adapter). The data bundles carry the changes out.
class ZAdapterToken
{
public:
    enum Action : int
    {
        NoAction = 0,
        Add = 1,
        Remove = 2,
        Change = 3,
        ChangeOrAdd = 4
    };

    ZAdapterToken() = default;
    ZAdapterToken(int action, ZData::DataAdapterType::Enum type, int code,
                  const QVariant& first = QVariant(0.0), const QVariant& second = QVariant(0.0),
                  const QVariant& third = QVariant());

    static const ZAdapterToken EMPTY_TOKEN;

    int GetAction() const { return mAction; }
    void SetAction(int action) { mAction = action; }
    ZData::DataAdapterType::Enum GetAdapterType() const { return mType; }
    int GetCode() const { return mCode; }
    const QVariant& GetFirstParameter() const { return mFirst; }
    const QVariant& GetSecondParameter() const { return mSecond; }
    const QVariant& GetThirdParameter() const { return mThird; }

    bool operator==(const ZAdapterToken& other) const;
    bool operator!=(const ZAdapterToken& other) const { return !(*this == other); }

    static ZAdapterToken CreateAdapterRemovalToken(ZData::DataAdapterType::Enum type);
    static ZAdapterToken CreateEditSmoothSpanAdapterToken(int span);
    static ZAdapterToken CreateEditOffsetAdapterToken(double offset);
    static ZAdapterToken CreatePreviewSlidingWindowAdapterToken(unsigned int a, unsigned int b);
    static ZAdapterToken CreatePreviewFixedValueAdapterToken(unsigned int start, unsigned int count,
                                                             const ZDataValue& value);
    static ZAdapterToken CreatePreviewFixedStringValueAdapterToken(unsigned int start, unsigned int count,
                                                                   const ZStringValue& text);
    static ZAdapterToken CreatePreviewFixedLengthAdapterToken(unsigned int count, double spacing);

    // The description that undoes `request`, given `current`, what the adapter of that type reported
    // before the request (type 0 when there was none).
    static ZAdapterToken CreateUndoAdapterToken(const ZAdapterToken& request, const ZAdapterToken& current);

private:
    int mAction = NoAction;
    ZData::DataAdapterType::Enum mType = ZData::DataAdapterType::Undefined;
    int mCode = 0;
    QVariant mFirst = QVariant(0.0);
    QVariant mSecond = QVariant(0.0);
    QVariant mThird;
};
