#pragma once
// Blocks of stored records (ZStoredRecord.h) and of values in memory for the vector paths: four records with
// AVX2, eight with AVX-512. Only sources with such loops include this; each calls the functions of a width
// only where ZVectorPath::InEffect allows it.
#include "ZDataValue.h"
#include "ZStoredRecord.h"
#include "ZVectorPath.h"

#include <type_traits>

#ifdef KAVRI_VECTOR_PATHS
#include <immintrin.h>

// The loops over values in memory read a value's attribute word from its first four bytes and its double
// from its last eight, as ZDataValue declares them.
static_assert(sizeof(ZDataValue) == 16 && alignof(ZDataValue) == 8 &&
                  std::is_standard_layout<ZDataValue>::value,
              "a value in memory is its attribute word, padding, then its double");

class ZStoredRecordBlocks
{
public:
    static_assert(ZStoredRecord::Size == 12 && ZStoredRecord::AttributesOffset == 0 &&
                      ZStoredRecord::ValueOffset == 4,
                  "the shuffles below place 12-byte records, the word first");

    // Four records: their doubles' bits, and their words in the four dwords.
    struct Quad
    {
        __m256i bits;
        __m128i words;
    };

    // From two overlapping 32-byte loads, which read no byte past the 48 of the four records. Bytes 0 to
    // 31 hold the words of records 0 to 2 at dwords 0, 3 and 6 and the doubles of records 0 and 1 at
    // dwords 1-2 and 4-5; bytes 16 to 47 the word of record 3 at dword 5 and the doubles of records 2 and
    // 3 at dwords 3-4 and 6-7.
    [[gnu::target("avx2")]] static Quad LoadQuad(const unsigned char* records)
    {
        const __m256i front = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(records));
        const __m256i back = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(records + 16));
        Quad quad;
        quad.bits = _mm256_blend_epi32(
            _mm256_permutevar8x32_epi32(front, _mm256_setr_epi32(1, 2, 4, 5, 1, 2, 4, 5)),
            _mm256_permutevar8x32_epi32(back, _mm256_setr_epi32(3, 4, 6, 7, 3, 4, 6, 7)), 0xF0);
        quad.words = _mm_blend_epi32(
            _mm256_castsi256_si128(
                _mm256_permutevar8x32_epi32(front, _mm256_setr_epi32(0, 3, 6, 5, 0, 0, 0, 0))),
            _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(back, _mm256_set1_epi32(5))), 0x8);
        return quad;
    }

    // Four records of doubles 0, 2, 4 and 6 from `doubles` (every other one, as points hold a column of
    // their values) with the attribute word `word`, in a 32-byte and a 16-byte store. Unpacking the two
    // halves leaves the doubles in the order 0, 4, 2, 6 (dwords 0-1, 4-5, 2-3, 6-7 of the records' x0 to
    // x3); dwords 0 to 7 of the records are [w x0 x0 w x1 x1 w x2], dwords 8 to 11 [x2 w x3 x3].
    [[gnu::target("avx2")]] static void StoreEveryOtherQuad(unsigned char* records, const double* doubles,
                                                            unsigned int word)
    {
        const __m256i bits =
            _mm256_castpd_si256(_mm256_unpacklo_pd(_mm256_loadu_pd(doubles), _mm256_loadu_pd(doubles + 4)));
        const __m256i words = _mm256_set1_epi32(int(word));
        const __m256i front = _mm256_blend_epi32(
            _mm256_permutevar8x32_epi32(bits, _mm256_setr_epi32(0, 0, 1, 0, 4, 5, 0, 2)), words, 0x49);
        const __m128i back = _mm_blend_epi32(_mm256_castsi256_si128(_mm256_permutevar8x32_epi32(
                                                 bits, _mm256_setr_epi32(3, 0, 6, 7, 0, 0, 0, 0))),
                                             _mm256_castsi256_si128(words), 0x2);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(records), front);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(records + 32), back);
    }

    // Four values as ZDataValue holds them in memory, each word zero-extended before its double.
    [[gnu::target("avx2")]] static void StoreValueQuad(__m128i words, __m256d values, ZDataValue* out)
    {
        const __m256i wide = _mm256_cvtepu32_epi64(words);
        const __m256i low = _mm256_unpacklo_epi64(wide, _mm256_castpd_si256(values));
        const __m256i high = _mm256_unpackhi_epi64(wide, _mm256_castpd_si256(values));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(low, high, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out) + 1, _mm256_permute2x128_si256(low, high, 0x31));
    }

    // Eight records: their doubles' bits, and their words in the eight dwords.
    struct Octet
    {
        __m512i bits;
        __m256i words;
    };

// GCC 12 warns of its own AVX-512 headers' undefined operands.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
    // From two overlapping 64-byte loads, which read no byte past the 96 of the eight records: dwords 0 to
    // 15 and 8 to 23, of which index 16 + j picks dword 8 + j. Record r holds its word at dword 3r and its
    // double at dwords 3r + 1 and 3r + 2.
    [[gnu::target("avx512f")]] static Octet LoadOctet(const unsigned char* records)
    {
        const __m512i front = _mm512_loadu_si512(records);
        const __m512i back = _mm512_loadu_si512(records + 32);
        Octet octet;
        octet.bits = _mm512_permutex2var_epi32(
            front, _mm512_setr_epi32(1, 2, 4, 5, 7, 8, 10, 11, 13, 14, 24, 25, 27, 28, 30, 31), back);
        octet.words = _mm512_castsi512_si256(_mm512_permutex2var_epi32(
            front, _mm512_setr_epi32(0, 3, 6, 9, 12, 15, 26, 29, 0, 0, 0, 0, 0, 0, 0, 0), back));
        return octet;
    }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
};
#endif
