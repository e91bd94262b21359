/*
 * Holds the recipe by which one data-sheet measurement gets its value, filled through a memory
 * parser by Load and written to an XML element by Save. The accessors are plain views of the
 * stored fields, and the input measurement is a bare pointer that a caller can set separately.
 */
#pragma once
#include <QString>
#include <QVector>

class CMemParser;
class DataSheetMeasurement;
class QDomElement;

// How a data-sheet measurement is computed: its macro type, inputs and parameters.
class TypeDescriptor
{
public:
    // Unscoped and based on int, so its values compare directly with the plain int kept in mType
    // and returned by GetType.
    enum Type : int
    {
        Direct = 0,
        RawAnalog = 1,
        RawDigital = 2,
        FactoryCal = 3,
        Macro = 4,
        Polynomial = 5,
        Text = 6,
        UserCal = 7,
        MultiInput = 8
    };
    // Subtypes of the multi-input type that carry parameters.
    static constexpr int kTwoInputComboSubtype = 8;
    static constexpr int kMaxInputs = 16;
    static constexpr int kCalFlagCount = 4;

    explicit TypeDescriptor(DataSheetMeasurement* owner);

    bool Load(CMemParser& parser);
    bool Save(QDomElement& element) const;

    int GetType() const { return mType; }
    int GetSubtype() const { return mSubtype; }
    int GetDataSize() const { return mDataSize; }
    // Returns a reference into this object, so a caller that needs the list beyond the
    // descriptor's life has to copy it.
    const QVector<int>& GetInputIDs() const { return mInputIDs; }
    const QVector<double>& GetParams() const { return mParams; }
    const QString& GetText() const { return mText; }
    DataSheetMeasurement* GetInputMeasurement() const { return mInput; }
    void SetInputMeasurement(DataSheetMeasurement* input) { mInput = input; }

    // The "Type" text, empty for types that write none.
    QString TypeName() const;

private:
    int ParameterCount(int length) const;

    DataSheetMeasurement* mOwner;
    DataSheetMeasurement* mInput = nullptr;
    int mType = 0;
    int mDataSize = 0;
    int mSubtype = 0;
    bool mCalFlags[kCalFlagCount] = {false, false, false, false};
    QString mText;
    QVector<int> mInputIDs;
    QVector<double> mParams;
};
