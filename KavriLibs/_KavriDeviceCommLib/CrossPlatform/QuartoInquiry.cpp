/*
 * Splits an inquiry answer into trimmed vendor, product and revision texts, refusing one that is
 * too short or has an unexpected revision letter.
 */
#include "QuartoInquiry.h"

namespace
{
constexpr int kVendorOffset = 8;
constexpr int kVendorSize = 8;
constexpr int kProductOffset = 16;
constexpr int kProductSize = 16;
constexpr int kRevisionOffset = 32;
constexpr int kRevisionSize = 4;

QString Field(const unsigned char* answer, int offset, int size)
{
    // The explicit size bounds the text, so no terminator is needed.
    return QString::fromLatin1(reinterpret_cast<const char*>(answer + offset), size).trimmed();
}
} // namespace

bool QuartoInquiry::Parse(const unsigned char* answer, int length, QuartoInquiry& inquiry)
{
    if (answer == nullptr || length < kAnswerSize)
        return false;
    // Checked before any field is written, so a refused answer leaves the inquiry unchanged.
    const unsigned char first = answer[kRevisionOffset];
    if (first != 'U' && first != 'D')
        return false;
    inquiry.vendor = Field(answer, kVendorOffset, kVendorSize);
    inquiry.product = Field(answer, kProductOffset, kProductSize);
    inquiry.revision = Field(answer, kRevisionOffset, kRevisionSize);
    return true;
}
