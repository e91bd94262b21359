#include "FuzzTarget.h"

#include "ZBase64Helper.h"

#include <vector>

// Encodes the input as one block and as two blocks split at the first byte's place, and checks both
// against the toolkit's encoder; decodes every character of the text back.
int FuzzOne(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    const unsigned int split = data[0] % size;
    const uint8_t* bytes = data + 1;
    const unsigned int length = unsigned(size - 1);
    const QByteArray expected =
        QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), int(length)).toBase64();

    std::vector<char> text(4 * ((length + 2) / 3) + 1);
    unsigned int written = ZBase64Helper::Base64Encode(bytes, length, text.data());
    if (QByteArray(text.data(), int(written)) != expected)
        KavriFuzz::Fail("one block differs from the reference encoder");

    const unsigned int first = qMin(split, length);
    written = ZBase64Helper::Base64Encode(bytes, first, bytes + first, length - first, text.data());
    if (QByteArray(text.data(), int(written)) != expected)
        KavriFuzz::Fail("two blocks differ from the reference encoder");

    for (unsigned int i = 0; i < written; ++i)
    {
        const int value = ZBase64Helper::DecodeBase64Character(text[i]);
        if (value < 0 || value > 64 || (value < 64 && ZBase64Helper::sAlphabet[value] != text[i]))
            KavriFuzz::Fail("a character does not decode to its place in the alphabet");
    }
    for (size_t i = 0; i < size; ++i)
        ZBase64Helper::DecodeBase64Character(char(data[i]));
    return 0;
}
