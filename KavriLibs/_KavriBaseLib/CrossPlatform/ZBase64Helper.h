#pragma once

// Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
class ZBase64Helper
{
public:
    // out holds at least 4 * ceil(length / 3) + 1 characters; returns the text length (terminator excluded).
    static unsigned int Base64Encode(const unsigned char* data, unsigned int length, char* out);
    // Encodes the two blocks as one continuous stream.
    static unsigned int Base64Encode(const unsigned char* first, unsigned int firstLength,
                                     const unsigned char* second, unsigned int secondLength, char* out);
    // 0-63 for the alphabet, 64 for "=", 0 for anything else.
    static int DecodeBase64Character(char c);

    static const char sAlphabet[66];
};
