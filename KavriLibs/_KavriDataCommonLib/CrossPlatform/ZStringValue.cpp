/*
 * Copies a text cell to and from its stored bytes, returning the bytes used so that a caller can
 * step to the next record. The bounded reader checks the length and then hands over to the
 * unbounded one.
 */
#include "ZStringValue.h"
#include <cstring>

unsigned int ZStringValue::StoreValueInBuffer(unsigned char* slot) const
{
    // The length counts bytes, not characters: three UTF-16 units store 6 and return 14. The slot
    // must have room for StoredLength() bytes.
    const unsigned int len = static_cast<unsigned int>(mText.size()) * 2u;
    std::memcpy(slot, &mAttributes, 4);
    std::memcpy(slot + 4, &len, 4);
    if (len > 0)
    {
        // UTF-16 in machine order; the stored files are little-endian like the machines we run on.
        std::memcpy(slot + HeaderSize, mText.utf16(), len);
    }
    return HeaderSize + len;
}

unsigned int ZStringValue::RetrieveValueFromBuffer(const unsigned char* slot)
{
    SetEmpty();
    unsigned int len = 0;
    std::memcpy(&mAttributes, slot, 4);
    std::memcpy(&len, slot + 4, 4);
    const int units = static_cast<int>(len / 2u);
    if (units > 0)
    {
        mText.resize(units);
        std::memcpy(mText.data(), slot + HeaderSize, static_cast<size_t>(units) * 2u);
    }
    else
    {
        mText = QString(QLatin1String(""));
    }
    return HeaderSize + len;
}

unsigned int ZStringValue::RetrieveValueFromBuffer(const unsigned char* slot, unsigned int available)
{
    SetEmpty();
    if (slot == nullptr || available < HeaderSize)
        return 0;
    unsigned int len = 0;
    std::memcpy(&len, slot + 4, 4);
    // Subtracting from available cannot wrap after the check above, whereas adding HeaderSize to a
    // huge len could.
    if (len > available - HeaderSize || len > MaxTextBytes)
        return 0;
    return RetrieveValueFromBuffer(slot);
}
