/*
 * Keeps a 32-bit address space as a map of 4096-byte pages. Writes, flash programming and fills
 * share one walk that splits a range at page borders and creates missing pages; reading has its
 * own walk, which creates none.
 */
#include "SparseMemory.h"

#include <algorithm>

namespace KavriTest
{
template <typename Apply> void SparseMemory::Each(uint32_t address, uint32_t length, Apply apply)
{
    uint64_t at = address;
    // The end is kept in 64 bits, so a range that reaches the top of the address space does not
    // wrap to zero.
    const uint64_t end = uint64_t(address) + length;
    uint32_t done = 0;
    while (at < end)
    {
        const uint32_t page = uint32_t(at / kPageSize);
        const uint32_t offset = uint32_t(at % kPageSize);
        // Ten bytes at 4090 are split into 6 on page 0 and 4 on page 1, where done is 6.
        const uint32_t n = uint32_t(std::min<uint64_t>(kPageSize - offset, end - at));
        QByteArray& bytes = mPages[page];
        if (bytes.isEmpty())
            bytes = QByteArray(int(kPageSize), mBlank);
        char* cells = bytes.data() + offset;
        for (uint32_t i = 0; i < n; ++i)
            apply(cells[i], done + i);
        at += n;
        done += n;
    }
}

QByteArray SparseMemory::Read(uint32_t address, int length) const
{
    QByteArray out(length > 0 ? length : 0, mBlank);
    for (int i = 0; i < out.size();)
    {
        const uint64_t at = uint64_t(address) + uint64_t(i);
        const auto page = mPages.find(uint32_t(at / kPageSize));
        const int offset = int(at % kPageSize);
        const int n = std::min(int(kPageSize) - offset, int(out.size()) - i);
        // A page never touched is skipped, since out already holds the blank value there.
        if (page != mPages.end())
            out.replace(i, n, page->second.constData() + offset, n);
        i += n;
    }
    return out;
}

void SparseMemory::Write(uint32_t address, const QByteArray& bytes)
{
    Each(address, uint32_t(bytes.size()), [&bytes](char& cell, uint32_t i) { cell = bytes[int(i)]; });
}

void SparseMemory::Program(uint32_t address, const QByteArray& bytes)
{
    Each(address, uint32_t(bytes.size()),
         [&bytes](char& cell, uint32_t i) { cell = char(cell & bytes[int(i)]); });
}

void SparseMemory::Fill(uint32_t address, uint32_t length, char value)
{
    Each(address, length, [value](char& cell, uint32_t) { cell = value; });
}
} // namespace KavriTest
