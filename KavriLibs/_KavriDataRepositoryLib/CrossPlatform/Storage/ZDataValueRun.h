#pragma once
#include "ZDataValue.h"
#include "ZStoredRecord.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// Values of consecutive rows of a column, lent where the column keeps them so that a reader need not copy
// them: value k is the record at `records` + k × `stride` (its attribute word, then its double at
// `valueOffset`, to which `addend` is added) or, without records, double(`firstIndex` + k) × `step` +
// `start` with the attribute word `attributes`. A run is valid only during the call it is lent to.
struct ZDataValueRun
{
    const unsigned char* records = nullptr;
    unsigned int stride = 0;
    unsigned int valueOffset = 0;
    double addend = 0.0;
    unsigned int firstIndex = 0;
    double step = 0.0;
    double start = 0.0;
    unsigned int attributes = 0;
    unsigned int count = 0;

    // `count` stored records from `first`, each read plus `addend`.
    static ZDataValueRun OfStoredRecords(const unsigned char* first, unsigned int count, double addend = 0.0)
    {
        ZDataValueRun run;
        run.records = first;
        run.stride = ZStoredRecord::Size;
        run.valueOffset = ZStoredRecord::ValueOffset;
        run.addend = addend;
        run.count = count;
        return run;
    }

    // The `n` values from value k on.
    ZDataValueRun Part(unsigned int k, unsigned int n) const
    {
        ZDataValueRun part = *this;
        if (records != nullptr)
            part.records = records + std::size_t(k) * stride;
        part.firstIndex = firstIndex + k;
        part.count = n;
        return part;
    }

    // Whether the run holds stored records as the storage lays them out, which the vector paths read.
    bool HasStoredLayout() const
    {
        return records != nullptr && stride == ZStoredRecord::Size &&
               valueOffset == ZStoredRecord::ValueOffset;
    }

    // Stored records lie in mapped files, across whose pages the processor does not read ahead by itself:
    // asking for them a few lines ahead has copied blocks of them in about two thirds of the time. A hint,
    // also past the end of the run; a loop that takes more records a step asks further ahead.
    static constexpr std::uintptr_t ReadAheadBytes = 2048;
    static void ReadAhead(const unsigned char* record, std::uintptr_t bytes = ReadAheadBytes)
    {
        __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(record) + bytes));
    }

    // Value k as a read of its row answers it.
    ZDataValue At(unsigned int k) const
    {
        if (records == nullptr)
            return ZDataValue::MakeRaw(attributes, double(firstIndex + k) * step + start);
        // Either layout begins with the attribute word.
        const unsigned char* record = records + std::size_t(k) * stride;
        double number;
        std::memcpy(&number, record + valueOffset, sizeof number);
        return ZDataValue::MakeRaw(ZStoredRecord::ReadAttributes(record), number + addend);
    }

    // Every value as At gives it, into `out`.
    void CopyTo(ZDataValue* out) const;
    // The values of two runs of one count side by side, in one pass.
    static void CopyRows(const ZDataValueRun& first, const ZDataValueRun& second, ZDataValue* firstOut,
                         ZDataValue* secondOut);
};
