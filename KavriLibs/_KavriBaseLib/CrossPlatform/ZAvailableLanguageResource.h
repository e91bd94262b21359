/*
 * Holds the settings of one language as plain values: its identity, its number, date and time
 * formats, and its layout direction. The setters store what they are given without checking it or
 * adjusting related members, so whoever fills the object must keep the values consistent. Copying
 * the object copies every setting, whereas CopyLocaleFormatStrings transfers only the number
 * formats.
 */
#pragma once
#include <QString>

// One language as described by the header rows of its string table.
class ZAvailableLanguageResource
{
public:
    ZAvailableLanguageResource() = default;
    // Virtual, so a derived object can be deleted through a pointer to this class.
    virtual ~ZAvailableLanguageResource() = default;

    // Takes over the number formats of `other` (separators and numerals); answers true.
    bool CopyLocaleFormatStrings(const ZAvailableLanguageResource& other);

    // The text getters return references to the members: they show later changes by the setter and
    // must not be used after the object is gone.
    const QString& GetFilePath() const { return mFilePath; }
    void SetFilePath(const QString& path) { mFilePath = path; }
    int GetPrimaryLanguageID() const { return mPrimaryLanguageID; }
    void SetPrimaryLanguageID(int id) { mPrimaryLanguageID = id; }
    int GetSubLanguageID() const { return mSubLanguageID; }
    void SetSubLanguageID(int id) { mSubLanguageID = id; }
    const QString& GetNativeDescription() const { return mNativeDescription; }
    void SetNativeDescription(const QString& text) { mNativeDescription = text; }
    const QString& GetNativeDescription2() const { return mNativeDescription2; }
    void SetNativeDescription2(const QString& text) { mNativeDescription2 = text; }
    const QString& GetAbbreviation() const { return mAbbreviation; }
    void SetAbbreviation(const QString& text) { mAbbreviation = text; }
    const QString& GetDecimalPoint() const { return mDecimalPoint; }
    void SetDecimalPoint(const QString& text) { mDecimalPoint = text; }
    const QString& GetNumericSeperator() const { return mNumericSeperator; }
    void SetNumericSeperator(const QString& text) { mNumericSeperator = text; }
    const QString& GetArgumentSeparator() const { return mArgumentSeparator; }
    void SetArgumentSeparator(const QString& text) { mArgumentSeparator = text; }
    const QString& GetHoursMinutesSeparator() const { return mHoursMinutesSeparator; }
    void SetHoursMinutesSeparator(const QString& text) { mHoursMinutesSeparator = text; }
    const QString& GetMinutesSecondsSeparator() const { return mMinutesSecondsSeparator; }
    void SetMinutesSecondsSeparator(const QString& text) { mMinutesSecondsSeparator = text; }
    const QString& GetNumericDateSeparator() const { return mNumericDateSeparator; }
    void SetNumericDateSeparator(const QString& text) { mNumericDateSeparator = text; }
    // "MM_DD_YYYY", "DD_MM_YYYY" or "YYYY_MM_DD".
    const QString& GetDateComponentOrder() const { return mDateComponentOrder; }
    void SetDateComponentOrder(const QString& text) { mDateComponentOrder = text; }
    bool Get24HourClock() const { return m24HourClock; }
    void Set24HourClock(bool on) { m24HourClock = on; }
    bool GetUsesEuropeanNumerals() const { return mUsesEuropeanNumerals; }
    // Does not touch the digit string; set both together, since true belongs with an empty string
    // and false with ten digits.
    void SetUsesEuropeanNumerals(bool on) { mUsesEuropeanNumerals = on; }
    // The ten digit characters 0 to 9 of the system's script; empty with European numerals.
    const QString& GetNonEuropeanNumerals() const { return mNonEuropeanNumerals; }
    // The digits are expected in ascending order, so that the character at index 3 stands for 3.
    void SetNonEuropeanNumerals(const QString& digits) { mNonEuropeanNumerals = digits; }
    bool GetUsesRightToLeftLayout() const { return mRightToLeftLayout; }
    void SetUsesRightToLeftLayout(bool on) { mRightToLeftLayout = on; }

private:
    QString mFilePath;
    // Both identifiers are 0 until they are set.
    int mPrimaryLanguageID = 0;
    int mSubLanguageID = 0;
    QString mNativeDescription;
    QString mNativeDescription2;
    QString mAbbreviation;
    QString mDecimalPoint;
    QString mNumericSeperator;
    QString mArgumentSeparator;
    QString mHoursMinutesSeparator;
    QString mMinutesSecondsSeparator;
    QString mNumericDateSeparator;
    QString mDateComponentOrder;
    bool m24HourClock = false;
    // European numerals are the default because they need no digit string, which starts empty.
    bool mUsesEuropeanNumerals = true;
    QString mNonEuropeanNumerals;
    bool mRightToLeftLayout = false;
};
