/*
 * Encodes one or two byte blocks into a terminated Base64 string in the caller's buffer, and maps
 * single characters back to their values. The one-block form is the two-block form with an empty
 * second block.
 */
#include "ZBase64Helper.h"

// 65 characters and the terminator; "=" sits at index 64, the value the decoder gives it.
const char ZBase64Helper::sAlphabet[66] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";

unsigned int ZBase64Helper::Base64Encode(const unsigned char* data, unsigned int length, char* out)
{
    return Base64Encode(data, length, nullptr, 0, out);
}

unsigned int ZBase64Helper::Base64Encode(const unsigned char* first, unsigned int firstLength,
                                         const unsigned char* second, unsigned int secondLength, char* out)
{
    if (out == nullptr)
        return 0;
    // A null block counts as empty whatever its length says.
    if (first == nullptr)
        firstLength = 0;
    if (second == nullptr)
        secondLength = 0;

    // Summed in 64 bits, since two 32-bit lengths may overflow.
    const unsigned long long total = static_cast<unsigned long long>(firstLength) + secondLength;
    // Reads both blocks as one sequence, so a group of three may span the join and padding appears
    // only at the very end.
    auto byteAt = [&](unsigned long long k) -> unsigned int
    { return k < firstLength ? first[k] : second[k - firstLength]; };

    char* o = out;
    unsigned long long k = 0;
    for (; k + 3 <= total; k += 3)
    {
        // Three bytes make four 6-bit indexes: "Man" gives "TWFu".
        const unsigned int v = (byteAt(k) << 16) | (byteAt(k + 1) << 8) | byteAt(k + 2);
        *o++ = sAlphabet[(v >> 18) & 0x3F];
        *o++ = sAlphabet[(v >> 12) & 0x3F];
        *o++ = sAlphabet[(v >> 6) & 0x3F];
        *o++ = sAlphabet[v & 0x3F];
    }
    const unsigned long long rest = total - k;
    if (rest > 0)
    {
        // One or two bytes are left: "M" gives "TQ==" and "Ma" gives "TWE=".
        const unsigned int v = (byteAt(k) << 16) | (rest > 1 ? byteAt(k + 1) << 8 : 0u);
        *o++ = sAlphabet[(v >> 18) & 0x3F];
        *o++ = sAlphabet[(v >> 12) & 0x3F];
        *o++ = rest > 1 ? sAlphabet[(v >> 6) & 0x3F] : '=';
        *o++ = '=';
    }
    *o = 0;
    return static_cast<unsigned int>(o - out);
}

int ZBase64Helper::DecodeBase64Character(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    if (c == '=')
        return 64;
    // The same value as "A", so callers must detect invalid characters themselves.
    return 0;
}
