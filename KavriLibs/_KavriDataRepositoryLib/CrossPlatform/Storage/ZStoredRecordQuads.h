#pragma once
// Lent runs read four values at a time with AVX2: stored records, and the values of a computed run. Only the
// sources of such loops include this; each calls its AVX2 code only where HasStoredRecordQuads says so.
#include "ZDataValue.h"
#include "ZDataValueRun.h"

#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KAVRI_STORED_RECORD_QUADS
#include <immintrin.h>

// Four records of ZDataValue::StoredSize bytes (an attribute word, then a double): the doubles' bits, and
// the words in the low four dwords.
struct ZStoredRecordQuad
{
    __m256i bits;
    __m128i words;
};

// From two overlapping 32-byte loads, which read no byte past the 48 of the four records. Bytes 0 to 31
// hold the words of records 0 to 2 at dwords 0, 3 and 6 and the doubles of records 0 and 1 at dwords 1-2
// and 4-5; bytes 16 to 47 the word of record 3 at dword 5 and the doubles of records 2 and 3 at dwords 3-4
// and 6-7.
[[gnu::target("avx2")]] inline ZStoredRecordQuad LoadStoredRecordQuad(const unsigned char* records)
{
    const __m256i front = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(records));
    const __m256i back = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(records + 16));
    ZStoredRecordQuad quad;
    quad.bits = _mm256_blend_epi32(
        _mm256_permutevar8x32_epi32(front, _mm256_setr_epi32(1, 2, 4, 5, 1, 2, 4, 5)),
        _mm256_permutevar8x32_epi32(back, _mm256_setr_epi32(3, 4, 6, 7, 3, 4, 6, 7)), 0xF0);
    quad.words = _mm_blend_epi32(
        _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(front, _mm256_setr_epi32(0, 3, 6, 5, 0, 0, 0, 0))),
        _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(back, _mm256_set1_epi32(5))), 0x8);
    return quad;
}

// Four values stored as ZDataValue holds them in memory, each word zero-extended before its double.
[[gnu::target("avx2")]] inline void StoreDataValueQuad(__m128i words, __m256d values, void* out)
{
    const __m256i wide = _mm256_cvtepu32_epi64(words);
    const __m256i low = _mm256_unpacklo_epi64(wide, _mm256_castpd_si256(values));
    const __m256i high = _mm256_unpackhi_epi64(wide, _mm256_castpd_si256(values));
    _mm256_storeu_si256(static_cast<__m256i*>(out), _mm256_permute2x128_si256(low, high, 0x20));
    _mm256_storeu_si256(static_cast<__m256i*>(out) + 1, _mm256_permute2x128_si256(low, high, 0x31));
}

// The values of a computed run as ZDataValueRun::At gives them, four at a time: answers the values written,
// a multiple of four. The row numbers are doubles, which hold them exactly, and the product and the sum
// are rounded apart, as At rounds them.
[[gnu::target("avx2")]] inline unsigned int StoreComputedRunQuads(const ZDataValueRun& run, ZDataValue* out)
{
    const __m128i words = _mm_set1_epi32(int(run.attributes));
    const __m256d step = _mm256_set1_pd(run.step);
    const __m256d start = _mm256_set1_pd(run.start);
    __m256d index = _mm256_setr_pd(double(run.firstIndex), double(run.firstIndex) + 1.0,
                                   double(run.firstIndex) + 2.0, double(run.firstIndex) + 3.0);
    unsigned int k = 0;
    for (; k + 4 <= run.count; k += 4)
    {
        StoreDataValueQuad(words, _mm256_add_pd(_mm256_mul_pd(index, step), start), out + k);
        index = _mm256_add_pd(index, _mm256_set1_pd(4.0));
    }
    return k;
}

// Whether this processor runs AVX2 and a ZDataValue lies in memory as StoreDataValueQuad writes it: its
// attribute word in its first four bytes, its double in its last eight.
inline bool HasStoredRecordQuads()
{
    static const bool has = []
    {
        const ZDataValue probe = ZDataValue::MakeRaw(ZDataValue::SelectedFlag | ZDataValue::StateReal, 1.5);
        unsigned char bytes[sizeof(ZDataValue)];
        std::memcpy(bytes, &probe, sizeof(ZDataValue));
        unsigned int word = 0;
        double value = 0.0;
        std::memcpy(&word, bytes, sizeof(word));
        std::memcpy(&value, bytes + 8, sizeof(value));
        return __builtin_cpu_supports("avx2") && sizeof(ZDataValue) == 16 && word == probe.GetAttributes() &&
               value == probe.GetValue();
    }();
    return has;
}
#endif

// The values of a computed run as ZDataValueRun::At gives them, four at a time where the processor can.
inline void CopyComputedRun(const ZDataValueRun& run, ZDataValue* out)
{
    unsigned int k = 0;
#ifdef KAVRI_STORED_RECORD_QUADS
    if (HasStoredRecordQuads())
        k = StoreComputedRunQuads(run, out);
#endif
    for (; k < run.count; ++k)
        out[k] = ZDataValue::MakeRaw(run.attributes, double(run.firstIndex + k) * run.step + run.start);
}
