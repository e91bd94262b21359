// The thinning's vector passes: the mapping with AVX2 and AVX-512, and the rule in parallel chains: 16 with
// AVX2, whose kept rows AVX-512 gathers a 64-row word at a time, or 32 with AVX-512 over whole spans, which
// also note the extremes of the rows they keep. Each rounds as the plain path does (no fused multiply-add),
// so every path gives the same pixels.
#include "ZTraceThinningVectors.h"

#include "ZDataValue.h"
#include "ZDataValueRun.h"
#include "ZStoredRecordBlocks.h"
#include "ZTraceThinning.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

using namespace ZTraceThinningPasses;

#ifdef KAVRI_VECTOR_PATHS
namespace
{
// The rule as independent chains: a stretch is cut into parts and each part's chain starts as if the row
// before it had been kept where the part starts. The loop row by row carries a long chain of latencies and
// branches that a noisy trace mispredicts; the chains run side by side without a branch.
constexpr int ChainRegisters = 8;
constexpr int ChainCount = 2 * ChainRegisters;
constexpr int ChainPartRows = 128;
constexpr int ChainWords = ChainPartRows / 64;
static_assert(ChainSpanRows == ChainCount * ChainPartRows, "the span the chains take at once");

// Appends the rows of one part's 64-row word whose bits are set, eight rows at a time.
[[gnu::target("avx512f,avx2,popcnt")]] inline int EmitKeptRows(const double* pairs, quint64 word,
                                                               double* keptXs, double* keptYs, int kept)
{
    const __m512i xLanes = _mm512_set_epi64(14, 12, 10, 8, 6, 4, 2, 0);
    const __m512i yLanes = _mm512_set_epi64(15, 13, 11, 9, 7, 5, 3, 1);
    for (int eighth = 0; eighth < 8 && word != 0; ++eighth, word >>= 8)
    {
        const __mmask8 rows = __mmask8(word & 0xFFu);
        const __m512d low = _mm512_loadu_pd(pairs + 16 * eighth);
        const __m512d high = _mm512_loadu_pd(pairs + 16 * eighth + 8);
        _mm512_storeu_pd(keptXs + kept,
                         _mm512_maskz_compress_pd(rows, _mm512_permutex2var_pd(low, xLanes, high)));
        _mm512_storeu_pd(keptYs + kept,
                         _mm512_maskz_compress_pd(rows, _mm512_permutex2var_pd(low, yLanes, high)));
        kept += __builtin_popcount(unsigned(rows));
    }
    return kept;
}

// Where a chain meets the true rule: the rule row by row over a part's `rows` rows from the true last kept
// pixel (`trueX`, `trueY`, moved along), each row it keeps handed to `keep`, until it keeps a row whose bit
// in the chain's `words` is set; from there on both keep the same rows. Answers that row, or `rows`.
template <typename Keep>
inline int WalkToMeeting(const double* part, int rows, const quint64* words, double minimumDistance,
                         double& trueX, double& trueY, Keep&& keep)
{
    int j = 0;
    for (; j < rows; ++j)
    {
        const double px = part[2 * j];
        const double py = part[2 * j + 1];
        if (std::fabs(px - trueX) + std::fabs(py - trueY) <= minimumDistance)
            continue;
        trueX = px;
        trueY = py;
        keep(px, py);
        if ((words[j / 64] >> (j % 64) & 1u) != 0)
            break;
    }
    return j;
}

// The bits of a word after bit `bit`, all of them for -1.
inline quint64 BitsAfter(int bit)
{
    return bit == 63 ? 0u : ~quint64(0) << (bit + 1);
}
} // namespace

// Four rows at a time: the compiler's own vectorisation of the interleaved attribute words and doubles cost
// twice as much.
[[gnu::target("avx2")]] quint64 ZTraceThinningPasses::MapRowsAvx2(const ZValuePixelMap& xMap,
                                                                  const ZValuePixelMap& yMap,
                                                                  const ZDataValue* xs, const ZDataValue* ys,
                                                                  int rows, double* pixels)
{
    const __m256d xMinimum = _mm256_set1_pd(xMap.GetMinimum());
    const __m256d xScale = _mm256_set1_pd(xMap.GetSignedScale());
    const __m256d xOrigin = _mm256_set1_pd(xMap.GetOrigin());
    const __m256d yMinimum = _mm256_set1_pd(yMap.GetMinimum());
    const __m256d yScale = _mm256_set1_pd(yMap.GetSignedScale());
    const __m256d yOrigin = _mm256_set1_pd(yMap.GetOrigin());
    const __m256d lowest = _mm256_set1_pd(ZValuePixelMap::LowestPixel);
    const __m256d highest = _mm256_set1_pd(ZValuePixelMap::HighestPixel);
    const __m256i attributeWord = _mm256_set1_epi64x(0xFFFFFFFFLL);
    const __m256i real = _mm256_set1_epi64x(ZDataValue::StateReal);
    // All exponent bits set: an infinity or not a number.
    const __m256i exponent = _mm256_set1_epi64x(0x7FF0000000000000LL);
    quint64 plainChunks = 0;
    for (int chunk = 0; chunk * PlainChunkRows < rows; ++chunk)
    {
        const int end = std::min(rows, (chunk + 1) * PlainChunkRows);
        int k = chunk * PlainChunkRows;
        __m256i notPlain = _mm256_setzero_si256();
        for (; k + 4 <= end; k += 4)
        {
            // Two values per register: [attributes 0, double 0 | attributes 1, double 1].
            const char* x = reinterpret_cast<const char*>(xs + k);
            const char* y = reinterpret_cast<const char*>(ys + k);
            const __m256i x01 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x));
            const __m256i x23 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + 32));
            const __m256i y01 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y));
            const __m256i y23 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y + 32));
            // In the order 0, 2, 1, 3, which the unpacking into pairs puts back in order.
            const __m256i xAttributes = _mm256_unpacklo_epi64(x01, x23);
            const __m256i yAttributes = _mm256_unpacklo_epi64(y01, y23);
            const __m256i xBits = _mm256_unpackhi_epi64(x01, x23);
            const __m256i yBits = _mm256_unpackhi_epi64(y01, y23);
            notPlain = _mm256_or_si256(notPlain,
                                       _mm256_xor_si256(_mm256_and_si256(xAttributes, attributeWord), real));
            notPlain = _mm256_or_si256(notPlain,
                                       _mm256_xor_si256(_mm256_and_si256(yAttributes, attributeWord), real));
            notPlain =
                _mm256_or_si256(notPlain, _mm256_cmpeq_epi64(_mm256_and_si256(xBits, exponent), exponent));
            notPlain =
                _mm256_or_si256(notPlain, _mm256_cmpeq_epi64(_mm256_and_si256(yBits, exponent), exponent));
            const __m256d xValues = _mm256_castsi256_pd(xBits);
            const __m256d yValues = _mm256_castsi256_pd(yBits);
            const __m256d px =
                _mm256_add_pd(xOrigin, _mm256_mul_pd(_mm256_sub_pd(xValues, xMinimum), xScale));
            const __m256d py =
                _mm256_add_pd(yOrigin, _mm256_mul_pd(_mm256_sub_pd(yValues, yMinimum), yScale));
            // Clamped as std::max and std::min do for numbers; a row that is not a number is not plain.
            const __m256d cx = _mm256_min_pd(_mm256_max_pd(px, lowest), highest);
            const __m256d cy = _mm256_min_pd(_mm256_max_pd(py, lowest), highest);
            _mm256_storeu_pd(pixels + 2 * k, _mm256_unpacklo_pd(cx, cy));
            _mm256_storeu_pd(pixels + 2 * k + 4, _mm256_unpackhi_pd(cx, cy));
        }
        const bool tailPlain = MapRows(xMap, yMap, xs, ys, k, end, pixels);
        if (tailPlain && _mm256_testz_si256(notPlain, notPlain))
            plainChunks |= quint64(1) << chunk;
    }
    return plainChunks;
}

namespace
{
// The map's pixel of each of four values, clamped as ValueToPixel clamps a number.
[[gnu::target("avx2")]] inline __m256d PixelsOf(__m256d values, __m256d minimum, __m256d scale,
                                                __m256d origin)
{
    const __m256d pixels = _mm256_add_pd(origin, _mm256_mul_pd(_mm256_sub_pd(values, minimum), scale));
    return _mm256_min_pd(_mm256_max_pd(pixels, _mm256_set1_pd(ZValuePixelMap::LowestPixel)),
                         _mm256_set1_pd(ZValuePixelMap::HighestPixel));
}

// All bits set in the lanes whose value is a finite number.
[[gnu::target("avx2")]] inline __m256d FiniteLanes(__m256d values)
{
    const __m256d magnitude =
        _mm256_and_pd(values, _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFLL)));
    return _mm256_cmp_pd(magnitude, _mm256_set1_pd(DBL_MAX), _CMP_LE_OQ);
}
} // namespace

namespace
{
// The x pixels beside stored y values: already mapped, from an array.
struct MappedXs
{
    const double* xs;
    [[gnu::target("avx2")]] __m256d Four(unsigned int k) { return _mm256_loadu_pd(xs + k); }
    double One(unsigned int k) { return xs[k]; }
    bool Plain() const { return true; }
};

// With a finite step and start the values run one way and can only overflow, so that they are all finite
// when the first and the last are; any other step or start makes some row not a number or infinite.
bool ComputedRunIsPlain(const ZDataValueRun& run)
{
    const auto finite = [](double value) { return std::fabs(value) <= DBL_MAX; };
    return run.attributes == ZDataValue::StateReal && finite(run.step) && finite(run.start) &&
           (run.count == 0 || (finite(double(run.firstIndex) * run.step + run.start) &&
                               finite(double(run.firstIndex + run.count - 1) * run.step + run.start)));
}

// The x pixels beside stored y values: of a computed run, computed in the same pass, four at a time for
// k = 0, 4, 8 and so on. The row numbers are doubles, which hold them exactly.
struct ComputedXs
{
    [[gnu::target("avx2")]] ComputedXs(const ZValuePixelMap& map, const ZDataValueRun& run)
        : map(map), run(run), minimum(_mm256_set1_pd(map.GetMinimum())),
          scale(_mm256_set1_pd(map.GetSignedScale())), origin(_mm256_set1_pd(map.GetOrigin())),
          step(_mm256_set1_pd(run.step)), start(_mm256_set1_pd(run.start)),
          index(_mm256_setr_pd(double(run.firstIndex), double(run.firstIndex) + 1.0,
                               double(run.firstIndex) + 2.0, double(run.firstIndex) + 3.0))
    {
    }
    [[gnu::target("avx2")]] __m256d Four(unsigned int)
    {
        const __m256d values = _mm256_add_pd(_mm256_mul_pd(index, step), start);
        index = _mm256_add_pd(index, _mm256_set1_pd(4.0));
        return PixelsOf(values, minimum, scale, origin);
    }
    double One(unsigned int k) const
    {
        return map.ValueToPixel(double(run.firstIndex + k) * run.step + run.start);
    }
    bool Plain() const { return ComputedRunIsPlain(run); }

    const ZValuePixelMap& map;
    const ZDataValueRun& run;
    const __m256d minimum;
    const __m256d scale;
    const __m256d origin;
    const __m256d step;
    const __m256d start;
    __m256d index;
};

// Four records (48 bytes) at a time: their attribute words are compared with the real state alone.
template <typename Xs>
[[gnu::target("avx2")]] inline bool MapStoredRunBeside(const ZValuePixelMap& map, const ZDataValueRun& run,
                                                       Xs& xs, double* pairs)
{
    const __m256d minimum = _mm256_set1_pd(map.GetMinimum());
    const __m256d scale = _mm256_set1_pd(map.GetSignedScale());
    const __m256d origin = _mm256_set1_pd(map.GetOrigin());
    const __m256d addend = _mm256_set1_pd(run.addend);
    __m256d finite = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    const __m128i real = _mm_set1_epi32(int(ZDataValue::StateReal));
    __m128i notReal = _mm_setzero_si128();
    const unsigned char* record = run.records;
    constexpr unsigned int Size = ZStoredRecord::Size;
    const unsigned int n = run.count;
    unsigned int k = 0;
    for (; k + 4 <= n; k += 4, record += 4 * Size)
    {
        ZDataValueRun::ReadAhead(record);
        const ZStoredRecordBlocks::Quad quad = ZStoredRecordBlocks::LoadQuad(record);
        notReal = _mm_or_si128(notReal, _mm_xor_si128(quad.words, real));
        const __m256d values = _mm256_add_pd(_mm256_castsi256_pd(quad.bits), addend);
        finite = _mm256_and_pd(finite, FiniteLanes(values));
        const __m256d ys = PixelsOf(values, minimum, scale, origin);
        const __m256d x = xs.Four(k);
        const __m256d low = _mm256_unpacklo_pd(x, ys);
        const __m256d high = _mm256_unpackhi_pd(x, ys);
        _mm256_storeu_pd(pairs + 2 * k, _mm256_permute2f128_pd(low, high, 0x20));
        _mm256_storeu_pd(pairs + 2 * k + 4, _mm256_permute2f128_pd(low, high, 0x31));
    }
    bool plain = _mm256_movemask_pd(finite) == 0xF && _mm_testz_si128(notReal, notReal);
    for (; k < n; ++k, record += Size)
    {
        plain &= ZStoredRecord::ReadAttributes(record) == ZDataValue::StateReal;
        const double value = ZStoredRecord::ReadValue(record) + run.addend;
        plain &= std::fabs(value) <= DBL_MAX;
        pairs[2 * k] = xs.One(k);
        pairs[2 * k + 1] = map.ValueToPixel(value);
    }
    return plain && xs.Plain();
}
} // namespace

[[gnu::target("avx2")]] bool ZTraceThinningPasses::MapStoredRunBesideXsAvx2(const ZValuePixelMap& map,
                                                                            const ZDataValueRun& run,
                                                                            const double* xs, double* pairs)
{
    MappedXs mapped{xs};
    return MapStoredRunBeside(map, run, mapped, pairs);
}

[[gnu::target("avx2")]] bool
ZTraceThinningPasses::MapStoredRunBesideComputedXsAvx2(const ZValuePixelMap& xMap, const ZDataValueRun& xRun,
                                                       const ZValuePixelMap& yMap, const ZDataValueRun& yRun,
                                                       double* pairs)
{
    ComputedXs computed(xMap, xRun);
    return MapStoredRunBeside(yMap, yRun, computed, pairs);
}

// GCC 12 warns of its own AVX-512 headers' undefined operands.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace
{
// PixelsOf for eight values. The compiler would fuse the multiply and the add, which rounds differently, so
// the product passes through a barrier first, as on the other paths.
[[gnu::target("avx512f")]] inline __m512d PixelsOf8(__m512d values, __m512d minimum, __m512d scale,
                                                    __m512d origin)
{
    __m512d offset = _mm512_mul_pd(_mm512_sub_pd(values, minimum), scale);
    asm("" : "+v"(offset));
    return _mm512_min_pd(
        _mm512_max_pd(_mm512_add_pd(origin, offset), _mm512_set1_pd(ZValuePixelMap::LowestPixel)),
        _mm512_set1_pd(ZValuePixelMap::HighestPixel));
}

// MappedXs and ComputedXs eight rows at a time.
struct MappedXs8
{
    const double* xs;
    [[gnu::target("avx512f")]] __m512d Eight(unsigned int k) { return _mm512_loadu_pd(xs + k); }
};

struct ComputedXs8
{
    [[gnu::target("avx512f")]] ComputedXs8(const ZValuePixelMap& map, const ZDataValueRun& run)
        : minimum(_mm512_set1_pd(map.GetMinimum())), scale(_mm512_set1_pd(map.GetSignedScale())),
          origin(_mm512_set1_pd(map.GetOrigin())), step(_mm512_set1_pd(run.step)),
          start(_mm512_set1_pd(run.start)),
          index(_mm512_add_pd(_mm512_set1_pd(double(run.firstIndex)),
                              _mm512_setr_pd(0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0)))
    {
    }
    [[gnu::target("avx512f")]] __m512d Eight(unsigned int)
    {
        __m512d product = _mm512_mul_pd(index, step);
        asm("" : "+v"(product));
        index = _mm512_add_pd(index, _mm512_set1_pd(8.0));
        return PixelsOf8(_mm512_add_pd(product, start), minimum, scale, origin);
    }

    const __m512d minimum;
    const __m512d scale;
    const __m512d origin;
    const __m512d step;
    const __m512d start;
    __m512d index;
};

// MapStoredRunBeside eight records at a time: answers the rows mapped, a multiple of eight, and whether their
// values were plain. Eight records take two shuffles to load and two to pair, where four take eight there;
// from the cache this loop takes about two thirds of that one's time.
template <typename Xs>
[[gnu::target("avx512f,avx512dq,avx2")]] inline unsigned int
MapStoredOctetsBeside(const ZValuePixelMap& map, const ZDataValueRun& run, Xs& xs, double* pairs, bool& plain)
{
    const __m512d minimum = _mm512_set1_pd(map.GetMinimum());
    const __m512d scale = _mm512_set1_pd(map.GetSignedScale());
    const __m512d origin = _mm512_set1_pd(map.GetOrigin());
    const __m512d addend = _mm512_set1_pd(run.addend);
    const __m256i real = _mm256_set1_epi32(int(ZDataValue::StateReal));
    // Each x beside its y: of the first four rows, then of the last four.
    const __m512i low = _mm512_setr_epi64(0, 8, 1, 9, 2, 10, 3, 11);
    const __m512i high = _mm512_setr_epi64(4, 12, 5, 13, 6, 14, 7, 15);
    // Not a number or infinite.
    constexpr int NotFinite = 0x01 | 0x08 | 0x10 | 0x80;
    __m256i notReal = _mm256_setzero_si256();
    __mmask8 notFinite = 0;
    const unsigned char* record = run.records;
    constexpr unsigned int Size = ZStoredRecord::Size;
    const unsigned int n = run.count;
    unsigned int k = 0;
    for (; k + 8 <= n; k += 8, record += 8 * Size)
    {
        ZDataValueRun::ReadAhead(record, OctetReadAheadBytes);
        ZDataValueRun::ReadAhead(record + 64, OctetReadAheadBytes);
        const ZStoredRecordBlocks::Octet octet = ZStoredRecordBlocks::LoadOctet(record);
        notReal = _mm256_or_si256(notReal, _mm256_xor_si256(octet.words, real));
        const __m512d values = _mm512_add_pd(_mm512_castsi512_pd(octet.bits), addend);
        notFinite |= _mm512_fpclass_pd_mask(values, NotFinite);
        const __m512d ys = PixelsOf8(values, minimum, scale, origin);
        const __m512d x = xs.Eight(k);
        _mm512_storeu_pd(pairs + 2 * size_t(k), _mm512_permutex2var_pd(x, low, ys));
        _mm512_storeu_pd(pairs + 2 * size_t(k) + 8, _mm512_permutex2var_pd(x, high, ys));
    }
    plain = notFinite == 0 && _mm256_testz_si256(notReal, notReal);
    return k;
}
} // namespace

// The rows after the last eight go to the four-record loop, which also maps single rows.
[[gnu::target("avx512f,avx512dq,avx2")]] bool
ZTraceThinningPasses::MapStoredRunBesideXsAvx512(const ZValuePixelMap& map, const ZDataValueRun& run,
                                                 const double* xs, double* pairs)
{
    MappedXs8 mapped{xs};
    bool plain = true;
    const unsigned int k = MapStoredOctetsBeside(map, run, mapped, pairs, plain);
    return MapStoredRunBesideXsAvx2(map, run.Part(k, run.count - k), xs + k, pairs + 2 * size_t(k)) && plain;
}

[[gnu::target("avx512f,avx512dq,avx2")]] bool ZTraceThinningPasses::MapStoredRunBesideComputedXsAvx512(
    const ZValuePixelMap& xMap, const ZDataValueRun& xRun, const ZValuePixelMap& yMap,
    const ZDataValueRun& yRun, double* pairs)
{
    ComputedXs8 computed(xMap, xRun);
    bool plain = true;
    const unsigned int k = MapStoredOctetsBeside(yMap, yRun, computed, pairs, plain);
    return MapStoredRunBesideComputedXsAvx2(xMap, xRun.Part(k, xRun.count - k), yMap,
                                            yRun.Part(k, yRun.count - k), pairs + 2 * size_t(k)) &&
           plain && ComputedRunIsPlain(xRun);
}
// Eight rows at a time, each pixel as PixelsOf8 rounds it.
[[gnu::target("avx512f,avx512dq,avx2")]] quint64
ZTraceThinningPasses::MapRowsAvx512(const ZValuePixelMap& xMap, const ZValuePixelMap& yMap,
                                    const ZDataValue* xs, const ZDataValue* ys, int rows, double* pixels)
{
    const __m512d xMinimum = _mm512_set1_pd(xMap.GetMinimum());
    const __m512d xScale = _mm512_set1_pd(xMap.GetSignedScale());
    const __m512d xOrigin = _mm512_set1_pd(xMap.GetOrigin());
    const __m512d yMinimum = _mm512_set1_pd(yMap.GetMinimum());
    const __m512d yScale = _mm512_set1_pd(yMap.GetSignedScale());
    const __m512d yOrigin = _mm512_set1_pd(yMap.GetOrigin());
    const __m512i attributeWord = _mm512_set1_epi64(0xFFFFFFFFLL);
    const __m512i real = _mm512_set1_epi64(ZDataValue::StateReal);
    // From two registers of four values each: the doubles in the order 0, 4, 1, 5, 2, 6, 3, 7, which the
    // unpacking into pairs puts back in order, and the attribute words.
    const __m512i valueLanes = _mm512_set_epi64(15, 7, 13, 5, 11, 3, 9, 1);
    const __m512i attributeLanes = _mm512_set_epi64(14, 6, 12, 4, 10, 2, 8, 0);
    // Not a number or infinite.
    constexpr int NotFinite = 0x01 | 0x08 | 0x10 | 0x80;
    quint64 plainChunks = 0;
    for (int chunk = 0; chunk * PlainChunkRows < rows; ++chunk)
    {
        const int end = std::min(rows, (chunk + 1) * PlainChunkRows);
        int k = chunk * PlainChunkRows;
        __m512i notPlain = _mm512_setzero_si512();
        __mmask8 notFinite = 0;
        for (; k + 8 <= end; k += 8)
        {
            const __m512i x0 = _mm512_loadu_si512(xs + k);
            const __m512i x1 = _mm512_loadu_si512(xs + k + 4);
            const __m512i y0 = _mm512_loadu_si512(ys + k);
            const __m512i y1 = _mm512_loadu_si512(ys + k + 4);
            const __m512i xAttributes = _mm512_permutex2var_epi64(x0, attributeLanes, x1);
            const __m512i yAttributes = _mm512_permutex2var_epi64(y0, attributeLanes, y1);
            notPlain = _mm512_or_si512(notPlain,
                                       _mm512_xor_si512(_mm512_and_si512(xAttributes, attributeWord), real));
            notPlain = _mm512_or_si512(notPlain,
                                       _mm512_xor_si512(_mm512_and_si512(yAttributes, attributeWord), real));
            const __m512d xValues =
                _mm512_permutex2var_pd(_mm512_castsi512_pd(x0), valueLanes, _mm512_castsi512_pd(x1));
            const __m512d yValues =
                _mm512_permutex2var_pd(_mm512_castsi512_pd(y0), valueLanes, _mm512_castsi512_pd(y1));
            notFinite |=
                _mm512_fpclass_pd_mask(xValues, NotFinite) | _mm512_fpclass_pd_mask(yValues, NotFinite);
            const __m512d px = PixelsOf8(xValues, xMinimum, xScale, xOrigin);
            const __m512d py = PixelsOf8(yValues, yMinimum, yScale, yOrigin);
            _mm512_storeu_pd(pixels + 2 * k, _mm512_unpacklo_pd(px, py));
            _mm512_storeu_pd(pixels + 2 * k + 8, _mm512_unpackhi_pd(px, py));
        }
        const bool tailPlain = MapRows(xMap, yMap, xs, ys, k, end, pixels);
        if (tailPlain && notFinite == 0 && _mm512_test_epi64_mask(notPlain, notPlain) == 0)
            plainChunks |= quint64(1) << chunk;
    }
    return plainChunks;
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace
{
// The kept rows of a 64-row word appended one at a time, where no compressing store is at hand.
struct AppendKeptRows
{
    void Word(const double* pairs, quint64 word)
    {
        for (; word != 0; word &= word - 1)
        {
            const int row = __builtin_ctzll(word);
            One(pairs[2 * row], pairs[2 * row + 1]);
        }
    }
    void One(double px, double py)
    {
        keptXs[kept] = px;
        keptYs[kept] = py;
        ++kept;
    }
    int Finish(const double* pixels, int k, int end, double minimumDistance, double& lastX, double& lastY)
    {
        return kept + KeepDistantRowsInOrder(pixels, k, end, minimumDistance, lastX, lastY, keptXs + kept,
                                             keptYs + kept);
    }

    double* keptXs;
    double* keptYs;
    int kept = 0;
};

// The lowest and the highest x and y of a word's kept rows.
struct WordExtremes
{
    double lowX;
    double lowY;
    double highX;
    double highY;
};

// GCC 12 warns of its own AVX-512 headers' undefined operands.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// Eight lanes at a time, x in the even lanes and y in the odd ones, as the pairs lie.
[[gnu::target("avx512f,avx512dq,avx2,bmi2")]] inline WordExtremes ExtremesOfWord(const double* pairs,
                                                                                 quint64 word)
{
    const __m512d infinity = _mm512_set1_pd(std::numeric_limits<double>::infinity());
    __m512d lows = infinity;
    __m512d highs = _mm512_sub_pd(_mm512_setzero_pd(), infinity);
    for (int half = 0; half < 2; ++half)
    {
        // Both lanes of each kept row of 32 rows.
        const quint64 lanes = _pdep_u64(quint64(quint32(word >> (32 * half))), 0x5555555555555555ull) * 3u;
#pragma GCC unroll 8
        for (int eighth = 0; eighth < 8; ++eighth)
        {
            const __mmask8 rows = __mmask8(lanes >> (8 * eighth));
            const __m512d pixels = _mm512_loadu_pd(pairs + 64 * half + 8 * eighth);
            lows = _mm512_mask_min_pd(lows, rows, pixels, lows);
            highs = _mm512_mask_max_pd(highs, rows, pixels, highs);
        }
    }
    const __m256d lows4 = _mm256_min_pd(_mm512_castpd512_pd256(lows), _mm512_extractf64x4_pd(lows, 1));
    const __m256d highs4 = _mm256_max_pd(_mm512_castpd512_pd256(highs), _mm512_extractf64x4_pd(highs, 1));
    const __m128d lows2 = _mm_min_pd(_mm256_castpd256_pd128(lows4), _mm256_extractf128_pd(lows4, 1));
    const __m128d highs2 = _mm_max_pd(_mm256_castpd256_pd128(highs4), _mm256_extractf128_pd(highs4, 1));
    return {_mm_cvtsd_f64(lows2), _mm_cvtsd_f64(_mm_unpackhi_pd(lows2, lows2)), _mm_cvtsd_f64(highs2),
            _mm_cvtsd_f64(_mm_unpackhi_pd(highs2, highs2))};
}

// The kept rows gathered as the chains hand them over. A dense trace keeps most words within one pixel
// column, and such a word only widens the column's span by its extremes; the others gather row by row.
struct GatherKeptRowsInPlace
{
    GatherKeptRowsInPlace(Gathering& gathering, double* keptXs, double* keptYs, QVector<QLineF>& segments,
                          QLineF* batch)
        : gathering(gathering), keptXs(keptXs), keptYs(keptYs), segments(segments), batch(batch)
    {
    }

    // Called once a word, so that the chains themselves need no more than AVX2.
    [[gnu::target("avx512f,avx512dq,avx2,bmi2,popcnt")]] Q_NEVER_INLINE void Word(const double* pairs,
                                                                                  quint64 word)
    {
        if (word == 0)
            return;
        const WordExtremes extremes = ExtremesOfWord(pairs, word);
        WidenOrGather(pairs, word, extremes);
    }
    // A word's kept rows whose lowest and highest y the chains have noted. With x running one way, the
    // first and the last kept row bound the others in x, so only they are read.
    [[gnu::target("avx512f,avx512dq,avx2,bmi2,popcnt")]] void
    Noted(const double* pairs, quint64 word, double lowY, double highY, bool xsRunOneWay)
    {
        if (word == 0)
            return;
        if (!xsRunOneWay)
        {
            Word(pairs, word);
            return;
        }
        const double firstX = pairs[2 * __builtin_ctzll(word)];
        const double lastX = pairs[2 * (63 - __builtin_clzll(word))];
        WidenOrGather(pairs, word, {std::min(firstX, lastX), lowY, std::max(firstX, lastX), highY});
    }
    void One(double px, double py)
    {
        ++kept;
        gathering.Take(px, py, [this](const QLineF& segment) { segments.append(segment); });
    }
    int Finish(const double* pixels, int k, int end, double minimumDistance, double& lastX, double& lastY)
    {
        const int tail =
            KeepDistantRowsInOrder(pixels, k, end, minimumDistance, lastX, lastY, keptXs, keptYs);
        GatherKeptRows(keptXs, keptYs, tail, gathering, segments, batch);
        return kept + tail;
    }

    // The kept rows of a word, not empty, with their extremes: a word within the open pixel column only
    // widens its span, any other gathers row by row.
    [[gnu::target("avx512f,avx512dq,avx2,bmi2,popcnt")]] void WidenOrGather(const double* pairs, quint64 word,
                                                                            const WordExtremes& extremes)
    {
        kept += __builtin_popcountll(word);
        // A column too large to hold a next one has only its own value in it, which fails this test.
        if (extremes.lowX >= gathering.column && extremes.highX < gathering.columnEnd)
        {
            const int last = 63 - __builtin_clzll(word);
            gathering.Widen(extremes.lowY, extremes.highY, pairs[2 * last], pairs[2 * last + 1]);
            return;
        }
        GatherKeptRows(keptXs, keptYs, EmitKeptRows(pairs, word, keptXs, keptYs, 0), gathering, segments,
                       batch);
    }

    Gathering& gathering;
    double* keptXs;
    double* keptYs;
    QVector<QLineF>& segments;
    QLineF* batch;
    int kept = 0;
};

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Hands the kept rows to `sink` in order: as words of the pairs with a bit per kept row, and as single rows
// where the chains meet. The sink is a copy, so that a count it keeps can stay in a register.
template <typename Sink>
[[gnu::target("avx2")]] int KeepInChains(const double* pixels, int k, int end, double minimumDistance,
                                         double& lastX, double& lastY, Sink sink)
{
    alignas(32) unsigned char keepMasks[ChainRegisters * ChainPartRows];
    quint64 words[ChainCount][ChainWords];
    alignas(32) double lastKept[4 * ChainRegisters];
    const __m256d absolute = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFLL));
    const __m256d distance = _mm256_set1_pd(minimumDistance);
    double trueX = lastX;
    double trueY = lastY;
    for (; end - k >= ChainSpanRows; k += ChainSpanRows)
    {
        // Register r holds chains 2r and 2r + 1 as (x, y, x, y). Chain 0 starts from the true last kept
        // pixel.
        const double* span = pixels + 2 * k;
        __m256d previous[ChainRegisters];
        for (int r = 0; r < ChainRegisters; ++r)
            previous[r] = _mm256_loadu2_m128d(span + 2 * (2 * r + 1) * ChainPartRows,
                                              span + 2 * (2 * r) * ChainPartRows);
        previous[0] = _mm256_insertf128_pd(previous[0], _mm_set_pd(trueY, trueX), 0);
        for (int j = 0; j < ChainPartRows; ++j)
        {
#pragma GCC unroll 8
            for (int r = 0; r < ChainRegisters; ++r)
            {
                const __m256d pixel = _mm256_loadu2_m128d(span + 2 * ((2 * r + 1) * ChainPartRows + j),
                                                          span + 2 * (2 * r * ChainPartRows + j));
                const __m256d apart = _mm256_and_pd(_mm256_sub_pd(pixel, previous[r]), absolute);
                // |dx| + |dy| in both lanes of a chain: the sum is the same either way round.
                const __m256d sum = _mm256_add_pd(apart, _mm256_permute_pd(apart, 5));
                // Kept unless at most the distance away, as the row-by-row rule has it.
                const __m256d keep = _mm256_cmp_pd(sum, distance, _CMP_NLE_UQ);
                previous[r] = _mm256_blendv_pd(previous[r], pixel, keep);
                keepMasks[r * ChainPartRows + j] = static_cast<unsigned char>(_mm256_movemask_pd(keep));
            }
        }
        for (int r = 0; r < ChainRegisters; ++r)
            _mm256_store_pd(lastKept + 4 * r, previous[r]);
        // One bit per row and chain: chain 2r has its keeps in mask bit 0, chain 2r + 1 in bit 2.
        for (int r = 0; r < ChainRegisters; ++r)
            for (int w = 0; w < ChainWords; ++w)
            {
                const unsigned char* masks = keepMasks + r * ChainPartRows + 64 * w;
                const __m256i first = _mm256_load_si256(reinterpret_cast<const __m256i*>(masks));
                const __m256i second = _mm256_load_si256(reinterpret_cast<const __m256i*>(masks + 32));
                words[2 * r][w] = quint64(quint32(_mm256_movemask_epi8(_mm256_slli_epi16(first, 7)))) |
                                  quint64(quint32(_mm256_movemask_epi8(_mm256_slli_epi16(second, 7)))) << 32;
                words[2 * r + 1][w] = quint64(quint32(_mm256_movemask_epi8(_mm256_slli_epi16(first, 5)))) |
                                      quint64(quint32(_mm256_movemask_epi8(_mm256_slli_epi16(second, 5))))
                                          << 32;
            }
        for (int w = 0; w < ChainWords; ++w)
            sink.Word(span + 2 * 64 * w, words[0][w]);
        trueX = lastKept[0];
        trueY = lastKept[1];
        for (int c = 1; c < ChainCount; ++c)
        {
            // The true rule from where the previous part really ended, until it keeps a row that the chain
            // kept too: from there on both keep the same rows.
            words[c][0] |= 1u;
            const double* part = span + 2 * c * ChainPartRows;
            const int j = WalkToMeeting(part, ChainPartRows, words[c], minimumDistance, trueX, trueY,
                                        [&sink](double px, double py) { sink.One(px, py); });
            if (j == ChainPartRows)
                continue;
            sink.Word(part + 2 * 64 * (j / 64), words[c][j / 64] & BitsAfter(j % 64));
            for (int w = j / 64 + 1; w < ChainWords; ++w)
                sink.Word(part + 2 * 64 * w, words[c][w]);
            trueX = lastKept[4 * (c / 2) + 2 * (c % 2)];
            trueY = lastKept[4 * (c / 2) + 2 * (c % 2) + 1];
        }
    }
    lastX = trueX;
    lastY = trueY;
    return sink.Finish(pixels, k, end, minimumDistance, lastX, lastY);
}
} // namespace

// GCC 12 warns of its own AVX-512 headers' undefined operands here too.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
namespace
{
// Four rows of eight chains from the pairs each holds per row, as 128-bit lanes: lane t of pairs[m] holds
// row t of chains 2m and 2m + 1; lane l of out[t] is chain l's row t.
[[gnu::target("avx512f")]] inline void LanesToRows(const __m512d* pairs, __m512d* out)
{
    const __m512d s0 = _mm512_shuffle_f64x2(pairs[0], pairs[1], _MM_SHUFFLE(1, 0, 1, 0));
    const __m512d s1 = _mm512_shuffle_f64x2(pairs[0], pairs[1], _MM_SHUFFLE(3, 2, 3, 2));
    const __m512d s2 = _mm512_shuffle_f64x2(pairs[2], pairs[3], _MM_SHUFFLE(1, 0, 1, 0));
    const __m512d s3 = _mm512_shuffle_f64x2(pairs[2], pairs[3], _MM_SHUFFLE(3, 2, 3, 2));
    out[0] = _mm512_shuffle_f64x2(s0, s2, _MM_SHUFFLE(2, 0, 2, 0));
    out[1] = _mm512_shuffle_f64x2(s0, s2, _MM_SHUFFLE(3, 1, 3, 1));
    out[2] = _mm512_shuffle_f64x2(s1, s3, _MM_SHUFFLE(2, 0, 2, 0));
    out[3] = _mm512_shuffle_f64x2(s1, s3, _MM_SHUFFLE(3, 1, 3, 1));
}

// Four rows of eight chains, `chainStride` doubles apart, from their pixel pairs: lane l of X[t] and Y[t]
// is chain l's row t. Chain 0's rows are read from `chain0` instead.
[[gnu::target("avx512f")]] inline void TransposeFourRows(const double* first, int chainStride,
                                                         const double* chain0, __m512d* X, __m512d* Y)
{
    __m512d xPairs[4];
    __m512d yPairs[4];
    for (int m = 0; m < 4; ++m)
    {
        const __m512d a = _mm512_loadu_pd(m == 0 ? chain0 : first + 2 * m * chainStride);
        const __m512d b = _mm512_loadu_pd(first + (2 * m + 1) * chainStride);
        xPairs[m] = _mm512_unpacklo_pd(a, b);
        yPairs[m] = _mm512_unpackhi_pd(a, b);
    }
    LanesToRows(xPairs, X);
    LanesToRows(yPairs, Y);
}

constexpr int WideRegisters = WideChainCount / 8;
constexpr int WidePartRows = WideChainSpanRows / WideChainCount;
// Rows of the previous part that each chain but the first runs before its own, so that it has most likely
// kept a row that the previous chain kept too, and from there on keeps what the rule row by row does.
constexpr int WideLeadRows = 16;

// Four rows of every wide chain from row `j` of each part on, j < 0 reading the previous part: the rule in
// each lane, the keeps in `keepMasks`, and with `Note` the lowest and highest y kept. Chain 0 stays as it
// is while it leads.
template <bool Note>
[[gnu::target("avx512f")]] inline void WideSteps(const double* span, int j, __m512d distance, __m512d* xs,
                                                 __m512d* ys, __m512d* lowYs, __m512d* highYs,
                                                 unsigned char* keepMasks)
{
    const bool leading = j < 0;
#pragma GCC unroll 4
    for (int r = 0; r < WideRegisters; ++r)
    {
        __m512d X[4];
        __m512d Y[4];
        const double* first = span + 2 * (8 * r * WidePartRows + j);
        TransposeFourRows(first, 2 * WidePartRows, r == 0 && leading ? span : first, X, Y);
        const __mmask8 lanes = r == 0 && leading ? 0xFE : 0xFF;
#pragma GCC unroll 4
        for (int t = 0; t < 4; ++t)
        {
            const __m512d apart = _mm512_add_pd(_mm512_abs_pd(_mm512_sub_pd(X[t], xs[r])),
                                                _mm512_abs_pd(_mm512_sub_pd(Y[t], ys[r])));
            // Kept unless at most the distance away, as the row-by-row rule has it.
            const __mmask8 keep = _mm512_mask_cmp_pd_mask(lanes, apart, distance, _CMP_NLE_UQ);
            xs[r] = _mm512_mask_mov_pd(xs[r], keep, X[t]);
            ys[r] = _mm512_mask_mov_pd(ys[r], keep, Y[t]);
            if (Note)
            {
                lowYs[r] = _mm512_mask_min_pd(lowYs[r], keep, Y[t], lowYs[r]);
                highYs[r] = _mm512_mask_max_pd(highYs[r], keep, Y[t], highYs[r]);
            }
            keepMasks[r * (WideLeadRows + WidePartRows) + WideLeadRows + j + t] =
                static_cast<unsigned char>(keep);
        }
    }
}
} // namespace

[[gnu::target("avx512f,avx512dq,avx2,bmi2,popcnt")]] int ZTraceThinningPasses::KeepAndGatherInWideChains(
    const double* pixels, int k, int end, double minimumDistance, bool xsRunOneWay, Gathering& gathering,
    double* keptXs, double* keptYs, QVector<QLineF>& segments, NextRecords& nextRecords)
{
    constexpr int Registers = WideRegisters;
    constexpr int PartRows = WidePartRows;
    constexpr int Lead = WideLeadRows;
    constexpr int MaskRows = Lead + PartRows;
    static_assert(PartRows == 128 && Registers == 4, "two words a part, eight chains a register");
    static_assert(Lead % 4 == 0 && Lead <= 16, "the lead is whole steps, its keeps one 16-byte load");
    QLineF batch[GatherBatchSize];
    GatherKeptRowsInPlace sink(gathering, keptXs, keptYs, segments, batch);
    // Per register, the keeps of its lead and of its part.
    alignas(64) unsigned char keepMasks[Registers * MaskRows];
    alignas(64) double lows[2][WideChainCount];
    alignas(64) double highs[2][WideChainCount];
    alignas(64) double lastXs[WideChainCount];
    alignas(64) double lastYs[WideChainCount];
    quint64 words[WideChainCount][2];
    quint32 leads[WideChainCount];
    const __m512d distance = _mm512_set1_pd(minimumDistance);
    const __m512d infinity = _mm512_set1_pd(std::numeric_limits<double>::infinity());
    const __m512d negativeInfinity = _mm512_set1_pd(-std::numeric_limits<double>::infinity());
    const __m512i leadRows =
        _mm512_set_epi64(2 * (7 * PartRows - Lead), 2 * (6 * PartRows - Lead), 2 * (5 * PartRows - Lead),
                         2 * (4 * PartRows - Lead), 2 * (3 * PartRows - Lead), 2 * (2 * PartRows - Lead),
                         2 * (PartRows - Lead), -2 * Lead);
    double trueX = gathering.previousX;
    double trueY = gathering.previousY;
    for (; end - k >= WideChainSpanRows; k += WideChainSpanRows)
    {
        // Register r holds chains 8r to 8r + 7, x and y apart. Each starts as if the first row of its lead
        // were the last kept one; chain 0 has no lead and starts from the true last kept pixel.
        const double* span = pixels + 2 * k;
        __m512d xs[Registers];
        __m512d ys[Registers];
        __m512d lowYs[Registers];
        __m512d highYs[Registers];
        for (int r = 0; r < Registers; ++r)
        {
            const __mmask8 lanes = r == 0 ? 0xFE : 0xFF;
            const double* first = span + 2 * 8 * r * PartRows;
            xs[r] = _mm512_mask_i64gather_pd(_mm512_set1_pd(trueX), lanes, leadRows, first, 8);
            ys[r] = _mm512_mask_i64gather_pd(_mm512_set1_pd(trueY), lanes, leadRows, first + 1, 8);
            lowYs[r] = infinity;
            highYs[r] = negativeInfinity;
        }
        for (int j = -Lead; j < 0; j += 4)
        {
            nextRecords.Step();
            WideSteps<false>(span, j, distance, xs, ys, lowYs, highYs, keepMasks);
        }
        for (int j = 0; j < 64; j += 4)
        {
            nextRecords.Step();
            WideSteps<true>(span, j, distance, xs, ys, lowYs, highYs, keepMasks);
        }
        for (int r = 0; r < Registers; ++r)
        {
            _mm512_store_pd(lows[0] + 8 * r, lowYs[r]);
            _mm512_store_pd(highs[0] + 8 * r, highYs[r]);
            lowYs[r] = infinity;
            highYs[r] = negativeInfinity;
        }
        for (int j = 64; j < PartRows; j += 4)
        {
            nextRecords.Step();
            WideSteps<true>(span, j, distance, xs, ys, lowYs, highYs, keepMasks);
        }
        for (int r = 0; r < Registers; ++r)
        {
            _mm512_store_pd(lows[1] + 8 * r, lowYs[r]);
            _mm512_store_pd(highs[1] + 8 * r, highYs[r]);
            _mm512_store_pd(lastXs + 8 * r, xs[r]);
            _mm512_store_pd(lastYs + 8 * r, ys[r]);
        }
        // Chain 8r + l has its keeps in bit l of register r's masks.
        for (int r = 0; r < Registers; ++r)
        {
            const unsigned char* masks = keepMasks + r * MaskRows;
            const __m128i lead = _mm_loadu_si128(reinterpret_cast<const __m128i*>(masks));
            for (int w = 0; w < 2; ++w)
            {
                const unsigned char* partMasks = masks + Lead + 64 * w;
                const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(partMasks));
                const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(partMasks + 32));
                for (int l = 0; l < 8; ++l)
                    words[8 * r + l][w] =
                        quint64(quint32(_mm256_movemask_epi8(_mm256_slli_epi16(first, 7 - l)))) |
                        quint64(quint32(_mm256_movemask_epi8(_mm256_slli_epi16(second, 7 - l)))) << 32;
            }
            for (int l = 0; l < 8; ++l)
                leads[8 * r + l] =
                    quint32(_mm_movemask_epi8(_mm_slli_epi16(lead, 7 - l))) & ((1u << Lead) - 1u);
        }
        // The row of each part from which its chain keeps what the rule row by row does; PartRows when
        // it never does.
        int trueFrom = 0;
        for (int c = 0; c < WideChainCount; ++c)
        {
            const double* part = span + 2 * c * PartRows;
            // Whether the chain kept a row of its lead that the previous one truly kept: then the two keep
            // the same rows from there on, and all of this part's keeps are true.
            const bool joined =
                c == 0 || (trueFrom <= PartRows - Lead && (words[c - 1][1] >> (64 - Lead) & leads[c]) != 0);
            int meeting = -1;
            if (!joined)
            {
                // The true rule from where the previous part really ended; its rows are noted first and
                // handed over after, so that the walk calls nothing and keeps its state in registers.
                int taken = 0;
                const int j = WalkToMeeting(part, PartRows, words[c], minimumDistance, trueX, trueY,
                                            [&](double px, double py)
                                            {
                                                keptXs[taken] = px;
                                                keptYs[taken] = py;
                                                ++taken;
                                            });
                for (int i = 0; i < taken; ++i)
                    sink.One(keptXs[i], keptYs[i]);
                if (j == PartRows)
                {
                    trueFrom = PartRows;
                    continue;
                }
                meeting = j;
            }
            trueFrom = std::max(meeting, 0);
            const quint64 after = BitsAfter(meeting < 0 ? -1 : meeting % 64);
            if (meeting < 0)
            {
                sink.Noted(part, words[c][0], lows[0][c], highs[0][c], xsRunOneWay);
                sink.Noted(part + 2 * 64, words[c][1], lows[1][c], highs[1][c], xsRunOneWay);
            }
            else if (meeting < 64)
            {
                sink.Word(part, words[c][0] & after);
                sink.Noted(part + 2 * 64, words[c][1], lows[1][c], highs[1][c], xsRunOneWay);
            }
            else
            {
                sink.Word(part + 2 * 64, words[c][1] & after);
            }
            trueX = lastXs[c];
            trueY = lastYs[c];
        }
    }
    return sink.kept;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

int ZTraceThinningPasses::KeepDistantRowsInChainsAvx2(const double* pixels, int k, int end,
                                                      double minimumDistance, double& lastX, double& lastY,
                                                      double* keptXs, double* keptYs)
{
    return KeepInChains(pixels, k, end, minimumDistance, lastX, lastY, AppendKeptRows{keptXs, keptYs});
}

int ZTraceThinningPasses::KeepAndGatherInChains(const double* pixels, int k, int end, double minimumDistance,
                                                Gathering& gathering, double* keptXs, double* keptYs,
                                                QVector<QLineF>& segments)
{
    QLineF batch[GatherBatchSize];
    double lastX = gathering.previousX;
    double lastY = gathering.previousY;
    return KeepInChains(pixels, k, end, minimumDistance, lastX, lastY,
                        GatherKeptRowsInPlace(gathering, keptXs, keptYs, segments, batch));
}

#endif
