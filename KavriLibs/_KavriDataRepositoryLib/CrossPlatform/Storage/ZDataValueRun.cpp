#include "ZDataValueRun.h"

#include "ZStoredRecordBlocks.h"

namespace
{
#ifdef KAVRI_VECTOR_PATHS
// Four stored records as four values.
[[gnu::target("avx2")]] inline void CopyStoredQuad(const unsigned char* records, __m256d addend,
                                                   ZDataValue* out)
{
    ZDataValueRun::ReadAhead(records);
    const ZStoredRecordBlocks::Quad quad = ZStoredRecordBlocks::LoadQuad(records);
    ZStoredRecordBlocks::StoreValueQuad(quad.words, _mm256_add_pd(_mm256_castsi256_pd(quad.bits), addend),
                                        out);
}

// The stored records of a run four at a time; answers the values copied, a multiple of four.
[[gnu::target("avx2")]] unsigned int CopyStoredQuads(const ZDataValueRun& run, ZDataValue* out)
{
    const __m256d addend = _mm256_set1_pd(run.addend);
    unsigned int k = 0;
    for (; k + 4 <= run.count; k += 4)
        CopyStoredQuad(run.records + std::size_t(k) * ZStoredRecord::Size, addend, out + k);
    return k;
}

// Two runs of stored records of one count four rows at a time; answers the rows copied.
[[gnu::target("avx2")]] unsigned int CopyStoredRowQuads(const ZDataValueRun& first,
                                                        const ZDataValueRun& second, ZDataValue* firstOut,
                                                        ZDataValue* secondOut)
{
    const __m256d firstAddend = _mm256_set1_pd(first.addend);
    const __m256d secondAddend = _mm256_set1_pd(second.addend);
    unsigned int k = 0;
    for (; k + 4 <= first.count; k += 4)
    {
        CopyStoredQuad(first.records + std::size_t(k) * ZStoredRecord::Size, firstAddend, firstOut + k);
        CopyStoredQuad(second.records + std::size_t(k) * ZStoredRecord::Size, secondAddend, secondOut + k);
    }
    return k;
}

// The values of a computed run four at a time; answers the values written, a multiple of four. The row
// numbers are doubles, which hold them exactly, and the product and the sum are rounded apart, as At
// rounds them.
[[gnu::target("avx2")]] unsigned int CopyComputedQuads(const ZDataValueRun& run, ZDataValue* out)
{
    const __m128i words = _mm_set1_epi32(int(run.attributes));
    const __m256d step = _mm256_set1_pd(run.step);
    const __m256d start = _mm256_set1_pd(run.start);
    __m256d index = _mm256_setr_pd(double(run.firstIndex), double(run.firstIndex) + 1.0,
                                   double(run.firstIndex) + 2.0, double(run.firstIndex) + 3.0);
    unsigned int k = 0;
    for (; k + 4 <= run.count; k += 4)
    {
        ZStoredRecordBlocks::StoreValueQuad(words, _mm256_add_pd(_mm256_mul_pd(index, step), start), out + k);
        index = _mm256_add_pd(index, _mm256_set1_pd(4.0));
    }
    return k;
}
#endif

// Value k of a run of records, as At reads it; the run's fields are read once by the caller, since the
// values written could otherwise overwrite them as far as the compiler knows.
inline ZDataValue StoredValue(const unsigned char* record, unsigned int valueOffset, double addend)
{
    double number;
    std::memcpy(&number, record + valueOffset, sizeof number);
    return ZDataValue::MakeRaw(ZStoredRecord::ReadAttributes(record), number + addend);
}

bool TakesQuads()
{
#ifdef KAVRI_VECTOR_PATHS
    return ZVectorPath::InEffect() >= ZVectorPath::Avx2;
#else
    return false;
#endif
}
} // namespace

void ZDataValueRun::CopyTo(ZDataValue* out) const
{
    const unsigned int n = count;
    unsigned int k = 0;
    if (records == nullptr)
    {
#ifdef KAVRI_VECTOR_PATHS
        if (TakesQuads())
            k = CopyComputedQuads(*this, out);
#endif
        const unsigned int word = attributes;
        const unsigned int first = firstIndex;
        const double by = step;
        const double from = start;
        for (; k < n; ++k)
            out[k] = ZDataValue::MakeRaw(word, double(first + k) * by + from);
        return;
    }
#ifdef KAVRI_VECTOR_PATHS
    if (HasStoredLayout() && TakesQuads())
        k = CopyStoredQuads(*this, out);
#endif
    const unsigned int apart = stride;
    const unsigned int offset = valueOffset;
    const double add = addend;
    for (const unsigned char* record = records + std::size_t(k) * apart; k < n; ++k, record += apart)
    {
        ReadAhead(record);
        out[k] = StoredValue(record, offset, add);
    }
}

void ZDataValueRun::CopyRows(const ZDataValueRun& first, const ZDataValueRun& second, ZDataValue* firstOut,
                             ZDataValue* secondOut)
{
    if (first.records == nullptr || second.records == nullptr)
    {
        // A computed run reads no memory: each column on its own, without a test per value.
        first.CopyTo(firstOut);
        second.CopyTo(secondOut);
        return;
    }
    const unsigned int n = first.count;
    unsigned int k = 0;
#ifdef KAVRI_VECTOR_PATHS
    if (first.HasStoredLayout() && second.HasStoredLayout() && TakesQuads())
        k = CopyStoredRowQuads(first, second, firstOut, secondOut);
#endif
    const unsigned char* a = first.records + std::size_t(k) * first.stride;
    const unsigned char* b = second.records + std::size_t(k) * second.stride;
    for (; k < n; ++k, a += first.stride, b += second.stride)
    {
        ReadAhead(a);
        ReadAhead(b);
        firstOut[k] = StoredValue(a, first.valueOffset, first.addend);
        secondOut[k] = StoredValue(b, second.valueOffset, second.addend);
    }
}
