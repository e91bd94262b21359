/*
 * Prints a memory block through qDebug, one message per 16 bytes, filling a short last row with
 * blanks so that its text column still lines up.
 */
#include "qHexDump.h"
#include <QDebug>
#include <QString>

void qHexDump(const void* data, int length)
{
    if (data == nullptr || length <= 0)
        return;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    static const char hex[] = "0123456789abcdef";
    for (int offset = 0; offset < length; offset += 16)
    {
        // A byte takes two digits and a blank, so 16 bytes need 48 characters plus the terminator.
        char hexPart[16 * 3 + 1];
        char textPart[16 + 1];
        for (int k = 0; k < 16; ++k)
        {
            if (offset + k < length)
            {
                const unsigned char b = bytes[offset + k];
                // High nibble first: 0x5a gives '5', then 'a'.
                hexPart[k * 3] = hex[b >> 4];
                hexPart[k * 3 + 1] = hex[b & 0x0F];
                textPart[k] = (b >= 32 && b <= 126) ? static_cast<char>(b) : '.';
            }
            else
            {
                hexPart[k * 3] = ' ';
                hexPart[k * 3 + 1] = ' ';
                textPart[k] = ' ';
            }
            hexPart[k * 3 + 2] = ' ';
        }
        hexPart[16 * 3] = 0;
        textPart[16] = 0;
        // No blank is needed between the two parts, as `hexPart` already ends with one.
        qDebug("%04x: %s%s", static_cast<unsigned int>(offset), hexPart, textPart);
    }
}
