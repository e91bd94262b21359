#pragma once
#include "ZDataValue.h"
#include <QString>

class ZNumberFormatter;

// One text cell. Shares the attribute word layout of ZDataValue (state 0 empty, 2 text).
// Stored form: attribute word, byte length L, then L bytes of UTF-16LE text without terminator.
class ZStringValue
{
public:
    static constexpr unsigned int HeaderSize = 8;
    // Longest text a record read from a file may claim: a cell's text, not a book. Without a cap a
    // crafted length takes twice its size in memory.
    static constexpr unsigned int MaxTextBytes = 64u * 1024u * 1024u;

    ZStringValue() = default;
    ZStringValue(const QString& text) : mAttributes(ZDataValue::StateText), mText(text) {}
    ZStringValue(const ZStringValue& other) = default;
    ZStringValue& operator=(const ZStringValue& other) = default;
    ZStringValue& operator=(const QString& text)
    {
        mText = text;
        mAttributes = (mAttributes & ZDataValue::FlagsMask) | ZDataValue::StateText;
        return *this;
    }

    // Number conversions, defined with the number/text conversion code.
    ZStringValue(const ZDataValue& value);
    ZStringValue& operator=(const ZDataValue& value);
    void FormatDataValue(const ZDataValue& value, const ZNumberFormatter& formatter);

    QString GetString() const { return mText; }
    const QString& GetStringRef() const { return mText; }
    unsigned int GetAttributes() const { return mAttributes; }
    void SetAttributes(unsigned int attributes) { mAttributes = attributes; }
    unsigned int GetState() const { return mAttributes & ZDataValue::StateMask; }
    unsigned int GetFlags() const { return mAttributes & ZDataValue::FlagsMask; }
    bool IsEmpty() const { return GetState() == ZDataValue::StateEmpty; }
    bool HasFlag(unsigned int flag) const { return (mAttributes & flag) != 0; }
    void SetFlag(unsigned int flag) { mAttributes |= (flag & ZDataValue::FlagsMask); }
    void ClearFlag(unsigned int flag) { mAttributes &= ~(flag & ZDataValue::FlagsMask); }

    void SetEmpty()
    {
        mText = QString();
        mAttributes = 0;
    }

    // Length of the stored form of this value.
    unsigned int StoredLength() const { return HeaderSize + static_cast<unsigned int>(mText.size()) * 2u; }

    unsigned int StoreValueInBuffer(unsigned char* slot) const;
    // Trusts the length field: only for records this process wrote itself.
    unsigned int RetrieveValueFromBuffer(const unsigned char* slot);
    // For records read from a file: refuses a length that runs past `available` bytes or above
    // MaxTextBytes, answering 0 and leaving the value empty.
    unsigned int RetrieveValueFromBuffer(const unsigned char* slot, unsigned int available);

private:
    unsigned int mAttributes = 0;
    QString mText;
};
