/*
 * Holds one measurement: its identity, its type descriptor, its display flags and its numeric
 * limits. Load fills it from the parser; the extension texts arrive later through the setters,
 * when the owner reads its extension area. The owning DataSheet must outlive it, because loading
 * asks the owner for version and number format.
 */
#pragma once
#include "TypeDescriptor.h"

#include <QString>
#include <cstdint>

class CMemParser;
class DataSheet;
class QDomElement;

// One measurement of a binary data sheet.
class DataSheetMeasurement
{
public:
    // The numbers are those stored in the data sheet, so they must not be changed.
    enum Display : int
    {
        DisplayNone = 0,
        DisplayDigits = 1,
        DisplayGraph = 2,
        DisplayTable = 3,
        DisplayMeter = 4
    };

    explicit DataSheetMeasurement(DataSheet* owner);

    bool Load(CMemParser* parser);
    bool Save(QDomElement& element) const;

    int GetID() const { return mID; }
    const QString& GetName() const { return mName; }
    const QString& GetUnits() const { return mUnits; }
    TypeDescriptor& GetTypeDescriptor() { return mType; }
    const TypeDescriptor& GetTypeDescriptor() const { return mType; }
    DataSheet* GetOwner() const { return mOwner; }
    double ReadNumber(CMemParser& parser) const;

    void SetExtensionText(const QString& text) { mExtText = text; }
    void SetExtensionTexts(const QString& first, const QString& second, const QString& third);

private:
    void SetFlags(int flags);

    // Not owned; the data sheet owns this object.
    DataSheet* mOwner;
    uint16_t mID = 0;
    QString mName;
    QString mUnits;
    QString mExtText;
    QString mExtTexts[3];
    TypeDescriptor mType;
    bool mVisibleSds = false;
    bool mInternal = false;
    bool mRoamexDefault = false;
    bool mRoamexDisplay = false;
    bool mZeroOnRead = false;
    bool mOffsetZero = false;
    double mAccuracy = 0.0;
    uint8_t mPrecision = 0;
    // Kept as read, so it may hold a number that Display does not name.
    uint8_t mDisplay = 0;
    double mMinimum = 0.0;
    double mMaximum = 0.0;
    double mTypicalMin = 0.0;
    double mTypicalMax = 0.0;
};
