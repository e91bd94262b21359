#pragma once
#include <QByteArray>

#include <cstdint>
#include <map>

namespace KavriTest
{
// A device's 32-bit memory, kept in pages as they are touched: bytes never written read as `blank`.
// Not locked: its owner locks.
class SparseMemory
{
public:
    static constexpr uint32_t kPageSize = 4096;

    explicit SparseMemory(char blank = '\0') : mBlank(blank) {}

    QByteArray Read(uint32_t address, int length) const;
    void Write(uint32_t address, const QByteArray& bytes);
    // Programs flash: a write only clears bits, so bytes that were not erased keep their zeros.
    void Program(uint32_t address, const QByteArray& bytes);
    void Fill(uint32_t address, uint32_t length, char value);

private:
    template <typename Apply> void Each(uint32_t address, uint32_t length, Apply apply);

    std::map<uint32_t, QByteArray> mPages;
    char mBlank;
};
} // namespace KavriTest
