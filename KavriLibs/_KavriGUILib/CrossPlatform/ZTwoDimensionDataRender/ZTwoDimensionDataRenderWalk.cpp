// The walk of a drawing run over the bundle's rows and the mapping of each row to the rendered vectors.
#include "ZTwoDimensionDataRender.h"

#include "IDataBundle2D.h"
#include "ZDoubleHelper.h"
#include "ZLinearAxis.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace
{
// Connecting-line styles.
enum : int
{
    StraightLines = 0,
    VerticalFirst = 1,
    HorizontalFirst = 2,
    MidSteps = 3,
    MidStepsWithDescenders = 4,
    Bars = 5
};

// A value mapped by its axis; an infinite one lands beyond the visible end it points to.
double MapThroughAxis(const ZLinearAxis& axis, double value)
{
    if (std::isinf(value))
    {
        const double maximum = axis.GetUnitMaximum();
        value = value > 0.0 ? std::fabs(maximum) + maximum : axis.GetUnitMinimum() - std::fabs(maximum);
    }
    return axis.ValueToPixel(value);
}

// A real, finite pair without flags: the tight loop maps it as the general path would and nothing else of
// the general path applies to it.
bool IsPlainRow(const ZDataValue& x, const ZDataValue& y)
{
    return (x.GetAttributes() == ZDataValue::StateReal) & (y.GetAttributes() == ZDataValue::StateReal) &
           (std::fabs(x.GetValue()) <= std::numeric_limits<double>::max()) &
           (std::fabs(y.GetValue()) <= std::numeric_limits<double>::max());
}

// With GCC on x86-64 the passes of the scan get a VEX-encoded clone besides the plain one, chosen at load
// time: plain SSE code pays for a transition whenever a wider unit has left its upper halves in use, and has
// no rounding instruction for the pixel columns. AVX2 brings no fused multiply-add, so both clones round
// alike.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define TRACE_SCAN_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define TRACE_SCAN_CLONES
#endif

// Rows of a read block whose plainness one bit answers.
constexpr int PlainChunkRows = 64;

// PixelMapping::Map with the axis' direction taken into the scale, which rounds alike and leaves the mapping
// without a branch.
struct SignedPixelMapping
{
    explicit SignedPixelMapping(const ZLinearAxis::PixelMapping& mapping)
        : minimum(mapping.minimum), scale(mapping.horizontal ? mapping.scale : -mapping.scale),
          origin(mapping.origin), lowest(mapping.lowest), highest(mapping.highest)
    {
    }
    double Map(double value) const
    {
        return std::min(std::max(origin + (value - minimum) * scale, lowest), highest);
    }

    double minimum;
    double scale;
    double origin;
    double lowest;
    double highest;
};

// Maps rows [k, end) to their pixels, x and y side by side per row, and answers whether all of them are
// plain; a row that is not gets a meaningless pixel.
bool MapRows(const SignedPixelMapping& xMap, const SignedPixelMapping& yMap, const ZDataValue* xs,
             const ZDataValue* ys, int k, int end, double* pixels)
{
    bool plain = true;
    for (; k < end; ++k)
    {
        plain &= IsPlainRow(xs[k], ys[k]);
        pixels[2 * k] = xMap.Map(xs[k].GetValue());
        pixels[2 * k + 1] = yMap.Map(ys[k].GetValue());
    }
    return plain;
}

// Maps every row of a block to its pixel in one pass, so that the rows stream through once and the thinning
// after it carries only its rule. Bit c of the result is set when chunk c holds plain rows only.
quint64 MapRowsToPixelsPortably(const SignedPixelMapping& xMap, const SignedPixelMapping& yMap,
                                const ZDataValue* xs, const ZDataValue* ys, int rows, double* pixels)
{
    quint64 plainChunks = 0;
    for (int chunk = 0; chunk * PlainChunkRows < rows; ++chunk)
    {
        const int end = std::min(rows, (chunk + 1) * PlainChunkRows);
        if (MapRows(xMap, yMap, xs, ys, chunk * PlainChunkRows, end, pixels))
            plainChunks |= quint64(1) << chunk;
    }
    return plainChunks;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TRACE_MAP_AVX2
// The same with AVX2, four rows at a time: the compiler's own vectorisation of the interleaved attribute
// words and doubles cost twice as much. Rounds as the portable pass does (no fused multiply-add).
[[gnu::target("avx2")]] quint64 MapRowsToPixelsAvx2(const SignedPixelMapping& xMap,
                                                    const SignedPixelMapping& yMap, const ZDataValue* xs,
                                                    const ZDataValue* ys, int rows, double* pixels)
{
    const __m256d xMinimum = _mm256_set1_pd(xMap.minimum);
    const __m256d xScale = _mm256_set1_pd(xMap.scale);
    const __m256d xOrigin = _mm256_set1_pd(xMap.origin);
    const __m256d xLowest = _mm256_set1_pd(xMap.lowest);
    const __m256d xHighest = _mm256_set1_pd(xMap.highest);
    const __m256d yMinimum = _mm256_set1_pd(yMap.minimum);
    const __m256d yScale = _mm256_set1_pd(yMap.scale);
    const __m256d yOrigin = _mm256_set1_pd(yMap.origin);
    const __m256d yLowest = _mm256_set1_pd(yMap.lowest);
    const __m256d yHighest = _mm256_set1_pd(yMap.highest);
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
            const __m256d cx = _mm256_min_pd(_mm256_max_pd(px, xLowest), xHighest);
            const __m256d cy = _mm256_min_pd(_mm256_max_pd(py, yLowest), yHighest);
            _mm256_storeu_pd(pixels + 2 * k, _mm256_unpacklo_pd(cx, cy));
            _mm256_storeu_pd(pixels + 2 * k + 4, _mm256_unpackhi_pd(cx, cy));
        }
        const bool tailPlain = MapRows(xMap, yMap, xs, ys, k, end, pixels);
        if (tailPlain && _mm256_testz_si256(notPlain, notPlain))
            plainChunks |= quint64(1) << chunk;
    }
    return plainChunks;
}

// GCC 12 warns of its own AVX-512 headers' undefined operands.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// The same with AVX-512, eight rows at a time. The compiler would fuse the multiply and the add here, which
// rounds differently, so the product passes through a barrier first.
[[gnu::target("avx512f,avx512dq,avx2")]] quint64
MapRowsToPixelsAvx512(const SignedPixelMapping& xMap, const SignedPixelMapping& yMap, const ZDataValue* xs,
                      const ZDataValue* ys, int rows, double* pixels)
{
    const __m512d xMinimum = _mm512_set1_pd(xMap.minimum);
    const __m512d xScale = _mm512_set1_pd(xMap.scale);
    const __m512d xOrigin = _mm512_set1_pd(xMap.origin);
    const __m512d xLowest = _mm512_set1_pd(xMap.lowest);
    const __m512d xHighest = _mm512_set1_pd(xMap.highest);
    const __m512d yMinimum = _mm512_set1_pd(yMap.minimum);
    const __m512d yScale = _mm512_set1_pd(yMap.scale);
    const __m512d yOrigin = _mm512_set1_pd(yMap.origin);
    const __m512d yLowest = _mm512_set1_pd(yMap.lowest);
    const __m512d yHighest = _mm512_set1_pd(yMap.highest);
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
            __m512d xOffset = _mm512_mul_pd(_mm512_sub_pd(xValues, xMinimum), xScale);
            __m512d yOffset = _mm512_mul_pd(_mm512_sub_pd(yValues, yMinimum), yScale);
            asm("" : "+v"(xOffset), "+v"(yOffset));
            const __m512d px =
                _mm512_min_pd(_mm512_max_pd(_mm512_add_pd(xOrigin, xOffset), xLowest), xHighest);
            const __m512d py =
                _mm512_min_pd(_mm512_max_pd(_mm512_add_pd(yOrigin, yOffset), yLowest), yHighest);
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

// The AVX2 pass reads a value's attribute word from its first four bytes and its double from the last eight.
bool ValuesAreAttributeWordThenDouble()
{
    const ZDataValue probe(ZDataValue::SelectedFlag, 1.5);
    unsigned char bytes[sizeof(ZDataValue)];
    std::memcpy(bytes, &probe, sizeof(ZDataValue));
    unsigned int attributes = 0;
    double value = 0.0;
    std::memcpy(&attributes, bytes, sizeof(attributes));
    std::memcpy(&value, bytes + 8, sizeof(value));
    return sizeof(ZDataValue) == 16 && attributes == probe.GetAttributes() && value == probe.GetValue();
}
#endif

// Vector widths of the walk's paths, as LimitWalkVectors counts them.
enum : int
{
    NoVectors = 0,
    Avx2Vectors = 1,
    Avx512Vectors = 2
};

int gWalkVectorLimit = Avx512Vectors;

// The widest path this processor runs (the mapping needs the value layout it reads as words).
int SupportedWalkVectors()
{
#ifdef TRACE_MAP_AVX2
    static const int supported = !ValuesAreAttributeWordThenDouble() ? NoVectors
                                 : __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                                         __builtin_cpu_supports("popcnt")
                                     ? Avx512Vectors
                                 : __builtin_cpu_supports("avx2") ? Avx2Vectors
                                                                  : NoVectors;
    return supported;
#else
    return NoVectors;
#endif
}

int WalkVectors()
{
    return std::min(gWalkVectorLimit, SupportedWalkVectors());
}

quint64 MapRowsToPixels(const ZLinearAxis::PixelMapping& xMapping, const ZLinearAxis::PixelMapping& yMapping,
                        const ZDataValue* xs, const ZDataValue* ys, int rows, double* pixels)
{
    const SignedPixelMapping xMap(xMapping);
    const SignedPixelMapping yMap(yMapping);
#ifdef TRACE_MAP_AVX2
    const int vectors = WalkVectors();
    if (vectors >= Avx512Vectors)
        return MapRowsToPixelsAvx512(xMap, yMap, xs, ys, rows, pixels);
    if (vectors >= Avx2Vectors)
        return MapRowsToPixelsAvx2(xMap, yMap, xs, ys, rows, pixels);
#endif
    return MapRowsToPixelsPortably(xMap, yMap, xs, ys, rows, pixels);
}

// The first row from `k` that is not plain, or `rows`.
int PlainStretchEnd(const ZDataValue* xs, const ZDataValue* ys, int k, int rows, quint64 plainChunks)
{
    while (k < rows)
    {
        if (k % PlainChunkRows == 0 && (plainChunks >> (k / PlainChunkRows) & 1u) != 0)
        {
            k = std::min(rows, k + PlainChunkRows);
            continue;
        }
        if (!IsPlainRow(xs[k], ys[k]))
            break;
        ++k;
    }
    return k;
}

// The thinning rule over rows [k, end) of mapped pixel pairs: a row is kept when it lies more than
// `minimumDistance` from the last kept one, which starts as (`lastX`, `lastY`) and is left there. Appends the
// kept rows' pixels to `keptXs` and `keptYs`, in order, and answers their number.
inline int KeepDistantRowsInOrder(const double* pixels, int k, int end, double minimumDistance, double& lastX,
                                  double& lastY, double* keptXs, double* keptYs)
{
    double previousX = lastX;
    double previousY = lastY;
    int kept = 0;
    for (; k < end; ++k)
    {
        const double px = pixels[2 * k];
        const double py = pixels[2 * k + 1];
        if (std::fabs(px - previousX) + std::fabs(py - previousY) <= minimumDistance)
            continue;
        keptXs[kept] = px;
        keptYs[kept] = py;
        ++kept;
        previousX = px;
        previousY = py;
    }
    lastX = previousX;
    lastY = previousY;
    return kept;
}

// Mapping and gathering are passes of their own, so that this loop carries only the rule from row to row.
TRACE_SCAN_CLONES Q_NEVER_INLINE int KeepDistantRowsPortably(const double* pixels, int k, int end,
                                                             double minimumDistance, double& lastX,
                                                             double& lastY, double* keptXs, double* keptYs)
{
    return KeepDistantRowsInOrder(pixels, k, end, minimumDistance, lastX, lastY, keptXs, keptYs);
}

// Room the kept lists need past their last kept row: the chains' emission stores eight at a time.
constexpr int KeptSlack = 8;

#ifdef TRACE_MAP_AVX2
// The rule as independent chains: a stretch is cut into parts and each part's chain starts as if the row
// before it had been kept where the part starts. The loop row by row carries a long chain of latencies and
// branches that a noisy trace mispredicts; the chains run side by side without a branch.
constexpr int ChainRegisters = 8;
constexpr int ChainCount = 2 * ChainRegisters;
constexpr int ChainPartRows = 128;
constexpr int ChainSpanRows = ChainCount * ChainPartRows;
constexpr int ChainWords = ChainPartRows / 64;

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

// The same rule over whole spans of chains; the rows after the last whole span go row by row.
[[gnu::target("avx512f,avx2,popcnt")]] Q_NEVER_INLINE int
KeepDistantRowsInChains(const double* pixels, int k, int end, double minimumDistance, double& lastX,
                        double& lastY, double* keptXs, double* keptYs)
{
    alignas(32) unsigned char keepMasks[ChainRegisters * ChainPartRows];
    quint64 words[ChainCount][ChainWords];
    alignas(32) double lastKept[4 * ChainRegisters];
    const __m256d absolute = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFLL));
    const __m256d distance = _mm256_set1_pd(minimumDistance);
    double trueX = lastX;
    double trueY = lastY;
    int kept = 0;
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
            kept = EmitKeptRows(span + 2 * 64 * w, words[0][w], keptXs, keptYs, kept);
        trueX = lastKept[0];
        trueY = lastKept[1];
        for (int c = 1; c < ChainCount; ++c)
        {
            // The true rule from where the previous part really ended, until it keeps a row that the chain
            // kept too: from there on both keep the same rows.
            words[c][0] |= 1u;
            const double* part = span + 2 * c * ChainPartRows;
            int j = 0;
            for (; j < ChainPartRows; ++j)
            {
                const double px = part[2 * j];
                const double py = part[2 * j + 1];
                if (std::fabs(px - trueX) + std::fabs(py - trueY) <= minimumDistance)
                    continue;
                trueX = px;
                trueY = py;
                keptXs[kept] = px;
                keptYs[kept] = py;
                ++kept;
                if ((words[c][j / 64] >> (j % 64) & 1u) != 0)
                    break;
            }
            if (j == ChainPartRows)
                continue;
            const int bit = j % 64;
            const quint64 after = bit == 63 ? 0u : words[c][j / 64] & (~quint64(0) << (bit + 1));
            kept = EmitKeptRows(part + 2 * 64 * (j / 64), after, keptXs, keptYs, kept);
            for (int w = j / 64 + 1; w < ChainWords; ++w)
                kept = EmitKeptRows(part + 2 * 64 * w, words[c][w], keptXs, keptYs, kept);
            trueX = lastKept[4 * (c / 2) + 2 * (c % 2)];
            trueY = lastKept[4 * (c / 2) + 2 * (c % 2) + 1];
        }
    }
    lastX = trueX;
    lastY = trueY;
    return kept + KeepDistantRowsInOrder(pixels, k, end, minimumDistance, lastX, lastY, keptXs + kept,
                                         keptYs + kept);
}
#endif

int KeepDistantRows(const double* pixels, int k, int end, double minimumDistance, double& lastX,
                    double& lastY, double* keptXs, double* keptYs)
{
#ifdef TRACE_MAP_AVX2
    if (WalkVectors() >= Avx512Vectors && end - k >= ChainSpanRows)
        return KeepDistantRowsInChains(pixels, k, end, minimumDistance, lastX, lastY, keptXs, keptYs);
#endif
    return KeepDistantRowsPortably(pixels, k, end, minimumDistance, lastX, lastY, keptXs, keptYs);
}

// What the straight-line gathering carries from kept row to kept row: the last kept pixel and the open pixel
// column's span (its x and its extremes).
struct StraightLineScan
{
    double previousX;
    double previousY;
    bool spanOpen;
    double spanX;
    double spanLow;
    double spanHigh;
};

// The straight-line gathering of kept pixels, as the general path does it: one in the last kept one's pixel
// column widens that column's span (opened by the first such pixel), and one in another column closes the
// span and adds the segment from the last kept one. Closed segments go to `out`; answers the pixels taken,
// fewer than `count` once `out` has room for fewer than two segments. Calls nothing, so that the compiler
// keeps the state in registers.
TRACE_SCAN_CLONES Q_NEVER_INLINE int GatherStraightLines(const double* keptXs, const double* keptYs,
                                                         int count, StraightLineScan& scan, QLineF* out,
                                                         int outCapacity, int& outCount)
{
    double previousX = scan.previousX;
    double previousY = scan.previousY;
    // The pixel column's bounds instead of a floor per pixel, with the same answer: where the column is too
    // large to add one exactly, only the column's own value lies within them.
    double column = std::floor(previousX);
    double columnEnd = column + 1.0;
    bool spanOpen = scan.spanOpen;
    double spanX = scan.spanX;
    double spanLow = scan.spanLow;
    double spanHigh = scan.spanHigh;
    int written = 0;
    int i = 0;
    while (i < count && written <= outCapacity - 2)
    {
        if (spanOpen)
        {
            // Pixels that stay in the open span's column only widen it: four at a time.
            typedef double Quad __attribute__((vector_size(32)));
            const Quad low = {column, column, column, column};
            const Quad high = {columnEnd, columnEnd, columnEnd, columnEnd};
            Quad lows = {spanLow, spanLow, spanLow, spanLow};
            Quad highs = {spanHigh, spanHigh, spanHigh, spanHigh};
            int next = i;
            for (; next + 4 <= count; next += 4)
            {
                Quad xs;
                Quad ys;
                std::memcpy(&xs, keptXs + next, sizeof(xs));
                std::memcpy(&ys, keptYs + next, sizeof(ys));
                const auto inColumn = ((xs >= low) & (xs < high)) | (xs == low);
                if ((inColumn[0] & inColumn[1] & inColumn[2] & inColumn[3]) == 0)
                    break;
                lows = ys < lows ? ys : lows;
                highs = highs < ys ? ys : highs;
            }
            if (next > i)
            {
                spanLow = std::min({lows[0], lows[1], lows[2], lows[3]});
                spanHigh = std::max({highs[0], highs[1], highs[2], highs[3]});
                previousX = keptXs[next - 1];
                previousY = keptYs[next - 1];
                i = next;
                continue;
            }
        }
        const double px = keptXs[i];
        const double py = keptYs[i];
        ++i;
        if ((px >= column && px < columnEnd) || px == column)
        {
            if (spanOpen)
            {
                spanLow = std::min(spanLow, py);
                spanHigh = std::max(spanHigh, py);
            }
            else
            {
                spanOpen = true;
                spanX = previousX;
                spanLow = std::min(previousY, py);
                spanHigh = std::max(previousY, py);
            }
        }
        else
        {
            if (spanOpen)
            {
                out[written++] = QLineF(spanX, spanLow, spanX, spanHigh);
                spanOpen = false;
            }
            out[written++] = QLineF(previousX, previousY, px, py);
            column = std::floor(px);
            columnEnd = column + 1.0;
        }
        previousX = px;
        previousY = py;
    }
    scan = StraightLineScan{previousX, previousY, spanOpen, spanX, spanLow, spanHigh};
    outCount = written;
    return i;
}

bool SamePoint(const QPointF& a, const QPointF& b)
{
    return std::fabs(a.x() - b.x()) <= 1e-12 && std::fabs(a.y() - b.y()) <= 1e-12;
}
} // namespace

void ZTwoDimensionDataRender::ClearRenderedVectors()
{
    // Qt's clear keeps the capacity, so a restarted run appends without allocating.
    mSelectedRuns.clear();
    mConnectingSegments.clear();
    mRenderedPoints.clear();
    mDependentErrorBars.clear();
    mIndependentErrorBars.clear();
    mDependentErrorBarUpperCaps.clear();
    mDependentErrorBarLowerCaps.clear();
    mIndependentErrorBarRightCaps.clear();
    mIndependentErrorBarLeftCaps.clear();
    mBars.clear();
    mColumnSpanIndex = -1;
}

void ZTwoDimensionDataRender::BeginGetNextDataPoint()
{
    mSelectedRunOpen = false;
    mPreviousPointSelected = false;
    mHavePreviousPixel = false;
    mStepHaveFirstPoint = false;
    mSelectedRunIndex = 0;
    mSkippedPointCount = 0;
    mInvalidPointCount = 0;
    mBaselinePoint = QPointF(0.0, mDependentAxis != nullptr ? mDependentAxis->ValueToPixel(0.0) : 0.0);
    mPassShowsIndependentUncertainty = GetShowIndependentUncertainty();
    mPassShowsDependentUncertainty = GetShowDependentUncertainty();

    ZDataValue x0;
    ZDataValue y0;
    ZDataValue x1;
    ZDataValue y1;
    const bool twoRows = mDataBundle != nullptr &&
                         mDataBundle->GetDataPoint(0, x0, y0) == ZData::DataError::NoError &&
                         mDataBundle->GetDataPoint(1, x1, y1) == ZData::DataError::NoError;
    mBarHalfWidthValue = 0.0;
    mBarHalfWidthPixels = 0.0;
    if (twoRows && x0.IsValidNumber() && x1.IsValidNumber())
    {
        mBarHalfWidthValue = (x1.GetValue() - x0.GetValue()) / 2.3;
        if (mIndependentAxis != nullptr)
            mBarHalfWidthPixels = mIndependentAxis->ValueChangeToPixelChange(mBarHalfWidthValue);
    }
    else if (mIndependentAxis != nullptr)
    {
        int minorDivisions = 0;
        int majorDivisions = 0;
        double firstMajor = 0.0;
        double divisionSize = 0.0;
        double zeroTolerance = 0.0;
        int precision = 0;
        mIndependentAxis->GetDivisionSettings(&minorDivisions, &majorDivisions, &firstMajor, &divisionSize,
                                              &zeroTolerance, &precision);
        // Without divisions the width has nothing to be a share of.
        if (majorDivisions > 0)
        {
            mBarHalfWidthValue = divisionSize / majorDivisions;
            mBarHalfWidthPixels = mIndependentAxis->ValueChangeToPixelChange(mBarHalfWidthValue);
        }
        else
        {
            mBarHalfWidthPixels = FallbackBarHalfWidthPixels;
            mBarHalfWidthValue = mIndependentAxis->PixelChangeToValueChange(int(FallbackBarHalfWidthPixels));
        }
    }

    ClearRenderedVectors();
    mExcludedPoints.clear();
    mIsolatedSelectedPoints.clear();

    if (mDataBundle != nullptr && !mDataBundle->IsDiscreteData())
    {
        // An evaluated bundle has no rows to walk: an empty range.
        mIterationFirstIndex = 7;
        mIterationLastIndex = 6;
    }
    else
    {
        mIterationIndex = 0xFFFFFFFFu;
        mIterationFirstIndex = -1;
        mIterationLastIndex = -1;
        const unsigned int rows = mDataBundle != nullptr ? mDataBundle->GetAlignedDataSize() : 0u;
        if (rows > 0)
        {
            mIterationFirstIndex = 0;
            mIterationLastIndex = int(rows - 1);
            if (mIndependentAxis != nullptr && mDataBundle->BundleHasRegularInterval())
            {
                // Only the rows within the visible x range, plus one, when the interval can say which.
                const double interval = mDataBundle->GetBundleRegularInterval();
                if (ZDoubleHelper::IsValid(interval) && interval > 0.0 && x0.IsValidNumber() &&
                    ZDoubleHelper::IsValid(x0.GetValue()))
                {
                    const double start = x0.GetValue();
                    const double minimum = mIndependentAxis->GetUnitMinimum();
                    const double maximum = mIndependentAxis->GetUnitMaximum();
                    const double first = minimum > start ? std::trunc((minimum - start) / interval) : 0.0;
                    const double end = std::ceil((maximum - start) / interval) + 1.0;
                    if (ZDoubleHelper::IsValid(first) && first <= double(mIterationLastIndex))
                    {
                        mIterationFirstIndex = int(first);
                        if (ZDoubleHelper::IsValid(end))
                            mIterationLastIndex =
                                int(std::min(double(mIterationLastIndex), std::max(std::trunc(end), first)));
                        mIterationIndex = unsigned(mIterationFirstIndex);
                    }
                }
            }
        }
        if (unsigned(mIterationLastIndex - mIterationFirstIndex) > mPointsPerPass)
        {
            SetDrawOffScreen(true);
        }
        else if (mDrawOffScreen)
        {
            mDrawOffScreen = false;
            mOffScreenImage.reset();
        }
    }
    if (mDrawOffScreen && mOffScreenImage)
        mOffScreenImage->fill(Qt::transparent);
    update();
}

void ZTwoDimensionDataRender::UpdateGetNextDataPointEnd(unsigned int lastRow)
{
    if (mDataBundle != nullptr && mDataBundle->IsDiscreteData())
    {
        if (mIterationFirstIndex == -1)
        {
            BeginGetNextDataPoint();
        }
        else
        {
            mIterationLastIndex = int(lastRow);
            // A recording that started within one pass would otherwise redraw all it gathered every pass. The
            // pass size may have grown far past what a recording adds between passes, so the smallest pass
            // is the measure here.
            if (!mDrawOffScreen &&
                unsigned(mIterationLastIndex - mIterationFirstIndex) > unsigned(mMinimumPointsPerPass))
                SeedOffScreenImage();
        }
    }
    update();
}

void ZTwoDimensionDataRender::SeedOffScreenImage()
{
    SetDrawOffScreen(true);
    if (!mOffScreenImage)
        return;
    QPainter painter(mOffScreenImage.get());
    painter.setBrush(Qt::NoBrush);
    DrawLinesPointsAndSymbols(painter);
}

int ZTwoDimensionDataRender::LimitWalkVectors(int widest)
{
    gWalkVectorLimit = std::max(int(NoVectors), std::min(widest, int(Avx512Vectors)));
    return WalkVectors();
}

void ZTwoDimensionDataRender::WalkOnePass()
{
    const bool started = mIterationIndex != 0xFFFFFFFFu;
    if (mIterationFirstIndex == -1 || mIterationLastIndex == -1 ||
        (started && qint64(mIterationIndex) > mIterationLastIndex))
    {
        mSuppressRedraw = true;
        StopRedrawTimer();
        return;
    }
    mPassShowsIndependentUncertainty = GetShowIndependentUncertainty();
    mPassShowsDependentUncertainty = GetShowDependentUncertainty();
    const qint64 start = started ? qint64(mIterationIndex) : mIterationFirstIndex;
    const qint64 count = std::min<qint64>(mIterationLastIndex - start + 1, mPointsPerPass);
    mIterationIndex = unsigned(start);
    // Reserved, so that reading a shorter block never gives the memory back.
    if (mPassXs.capacity() < PassReadBlock)
    {
        mPassXs.reserve(PassReadBlock);
        mPassYs.reserve(PassReadBlock);
    }
    qint64 left = count;
    while (left > 0)
    {
        unsigned int read = unsigned(std::min<qint64>(left, PassReadBlock));
        if (mDataBundle->GetDataPointRangeAtIndex(mIterationIndex, read, mPassXs, mPassYs) !=
            ZData::DataError::NoError)
            break;
        const int rows = std::min({mPassXs.size(), mPassYs.size(), int(read)});
        if (rows <= 0)
            break;
        AddDataPointsToRenderedVectors(mIterationIndex, mPassXs.data(), mPassYs.data(), rows);
        mIterationIndex += unsigned(rows);
        left -= rows;
    }
    if (qint64(mIterationIndex) > mIterationLastIndex)
    {
        // While data is collected the timer keeps running, so rows appended later are walked later.
        if (!mDataBundle->IsActivelyCollectingData())
        {
            mSuppressRedraw = true;
            StopRedrawTimer();
        }
        CheckForIsolatedSelectedPoint();
    }
}

bool ZTwoDimensionDataRender::ComputeEffectivePixelLocation(const ZDataValue& x, const ZDataValue& y,
                                                            QPointF& pixel) const
{
    if (mIndependentAxis == nullptr || mDependentAxis == nullptr || !x.IsValidNumber() || !y.IsValidNumber())
        return false;
    pixel = QPointF(MapThroughAxis(*mIndependentAxis, x.GetValue()),
                    MapThroughAxis(*mDependentAxis, y.GetValue()));
    return true;
}

void ZTwoDimensionDataRender::AddDataPointToRenderedVectors(const unsigned int& row, ZDataValue& x,
                                                            ZDataValue& y)
{
    QPointF pixel;
    if (!ComputeEffectivePixelLocation(x, y, pixel))
    {
        ++mInvalidPointCount;
        return;
    }
    if (mHavePreviousPixel &&
        std::fabs(pixel.x() - mPreviousPixel.x()) + std::fabs(pixel.y() - mPreviousPixel.y()) <=
            mMinimumPixelDistance)
    {
        ++mSkippedPointCount;
        return;
    }
    if (x.HasFlag(ZDataValue::ExcludedFlag) || y.HasFlag(ZDataValue::ExcludedFlag))
    {
        // Not a kept point: the line joins its neighbours.
        mExcludedPoints.append(pixel);
        return;
    }
    const bool selected = x.HasFlag(ZDataValue::SelectedFlag) || y.HasFlag(ZDataValue::SelectedFlag);
    AddPixelLocationToRenderedVectors(pixel, selected);
    AddAccuracyErrorBarsToRenderedVectors(row, pixel);
}

void ZTwoDimensionDataRender::AddDataPointsToRenderedVectors(unsigned int firstRow, ZDataValue* xs,
                                                             ZDataValue* ys, int rows)
{
    const bool plainLines = GetShowConnectingLines() && GetConnectingLineStyle() == StraightLines &&
                            !GetShowDataPoints() && !GetShowAreaUnderCurve() &&
                            !mPassShowsIndependentUncertainty && !mPassShowsDependentUncertainty;
    if (!plainLines)
    {
        for (int k = 0; k < rows; ++k)
            AddDataPointToRenderedVectors(firstRow + unsigned(k), xs[k], ys[k]);
        return;
    }
    static_assert(PassReadBlock <= 64 * PlainChunkRows, "one bit per chunk of a read block");
    if (rows > PassReadBlock)
    {
        for (int k = 0; k < rows; k += PassReadBlock)
            AddDataPointsToRenderedVectors(firstRow + unsigned(k), xs + k, ys + k,
                                           std::min(rows - k, int(PassReadBlock)));
        return;
    }
    if (mPassPixels.size() < size_t(2 * PassReadBlock))
    {
        mPassPixels.resize(2 * PassReadBlock);
        mPassKeptXs.resize(PassReadBlock + KeptSlack);
        mPassKeptYs.resize(PassReadBlock + KeptSlack);
    }
    double* pixels = mPassPixels.data();
    double* keptXs = mPassKeptXs.data();
    double* keptYs = mPassKeptYs.data();
    const quint64 plainChunks = MapRowsToPixels(mIndependentAxis->GetPixelMapping(),
                                                mDependentAxis->GetPixelMapping(), xs, ys, rows, pixels);
    int k = 0;
    while (k < rows)
    {
        // The general path takes the first row, rows after a selection and rows that are not plain.
        const bool spanIsLast = mColumnSpanIndex < 0 || mColumnSpanIndex == mConnectingSegments.size() - 1;
        const int end = mHavePreviousPixel && !mSelectedRunOpen && !mPreviousPointSelected && spanIsLast
                            ? PlainStretchEnd(xs, ys, k, rows, plainChunks)
                            : k;
        if (end > k)
        {
            StraightLineScan scan{mPreviousPixel.x(), mPreviousPixel.y(), false, 0.0, 0.0, 0.0};
            if (mColumnSpanIndex >= 0)
            {
                // The open span stays with the scan until it ends, so that what it closes keeps its place.
                const QLineF span = mConnectingSegments.takeLast();
                scan.spanOpen = true;
                scan.spanX = span.x1();
                scan.spanLow = span.y1();
                scan.spanHigh = span.y2();
                mColumnSpanIndex = -1;
            }
            double lastX = scan.previousX;
            double lastY = scan.previousY;
            const int kept =
                KeepDistantRows(pixels, k, end, mMinimumPixelDistance, lastX, lastY, keptXs, keptYs);
            // Few kept rows of a dense trace add a segment, so a small batch collects them between appends.
            constexpr int BatchSize = 64;
            QLineF batch[BatchSize];
            for (int taken = 0; taken < kept;)
            {
                int written = 0;
                taken += GatherStraightLines(keptXs + taken, keptYs + taken, kept - taken, scan, batch,
                                             BatchSize, written);
                for (int i = 0; i < written; ++i)
                    mConnectingSegments.append(batch[i]);
            }
            if (scan.spanOpen)
            {
                mConnectingSegments.append(QLineF(scan.spanX, scan.spanLow, scan.spanX, scan.spanHigh));
                mColumnSpanIndex = mConnectingSegments.size() - 1;
            }
            mPreviousPixel = QPointF(scan.previousX, scan.previousY);
            mCurrentPixel = mPreviousPixel;
            mSkippedPointCount += quint64(end - k - kept);
            k = end;
            continue;
        }
        AddDataPointToRenderedVectors(firstRow + unsigned(k), xs[k], ys[k]);
        ++k;
    }
}

void ZTwoDimensionDataRender::AddPixelLocationToRenderedVectors(const QPointF& pixel, const bool& selected)
{
    mCurrentPixel = pixel;
    const QPointF& previous = mPreviousPixel;
    if (!selected)
    {
        CheckForIsolatedSelectedPoint();
        mSelectedRunOpen = false;
        mPreviousPointSelected = false;
    }
    else
    {
        if (!mSelectedRunOpen)
        {
            mSelectedRuns.append(QVector<QLineF>());
            mSelectedRunIndex = mSelectedRuns.size() - 1;
            mSelectedRunOpen = true;
        }
        if (mPreviousPointSelected)
            mSelectedRuns[mSelectedRunIndex].append(QLineF(previous, pixel));
        mPreviousPointSelected = true;
    }

    if (GetShowDataPoints() || GetShowAreaUnderCurve())
        mRenderedPoints.append(pixel);

    if (GetShowConnectingLines())
    {
        const double base = mBaselinePoint.y();
        switch (GetConnectingLineStyle())
        {
        case StraightLines:
            if (!mHavePreviousPixel)
                break;
            if (std::floor(pixel.x()) == std::floor(previous.x()))
            {
                // Points within one pixel column draw one vertical span between their extremes, so that a
                // dense trace costs a few segments per column however many rows it holds.
                if (mColumnSpanIndex < 0)
                {
                    mConnectingSegments.append(QLineF(previous.x(), std::min(previous.y(), pixel.y()),
                                                      previous.x(), std::max(previous.y(), pixel.y())));
                    mColumnSpanIndex = mConnectingSegments.size() - 1;
                }
                else
                {
                    QLineF& span = mConnectingSegments[mColumnSpanIndex];
                    span.setP1(QPointF(span.x1(), std::min(span.y1(), pixel.y())));
                    span.setP2(QPointF(span.x2(), std::max(span.y2(), pixel.y())));
                }
            }
            else
            {
                mColumnSpanIndex = -1;
                mConnectingSegments.append(QLineF(previous, pixel));
            }
            break;
        case VerticalFirst:
            if (!mHavePreviousPixel)
                break;
            mConnectingSegments.append(QLineF(previous, QPointF(previous.x(), pixel.y())));
            mConnectingSegments.append(QLineF(QPointF(previous.x(), pixel.y()), pixel));
            break;
        case HorizontalFirst:
            if (!mHavePreviousPixel)
                break;
            mConnectingSegments.append(QLineF(previous, QPointF(pixel.x(), previous.y())));
            mConnectingSegments.append(QLineF(QPointF(pixel.x(), previous.y()), pixel));
            break;
        case MidSteps:
        case MidStepsWithDescenders:
            if (!mStepHaveFirstPoint)
            {
                mStepPreviousCorner = pixel;
                mStepHaveFirstPoint = true;
                break;
            }
            mStepMidPoint = QPointF(previous.x() + (pixel.x() - previous.x()) * 0.5, previous.y());
            mConnectingSegments.append(QLineF(mStepPreviousCorner, mStepMidPoint));
            if (GetConnectingLineStyle() == MidStepsWithDescenders)
            {
                mBaselinePoint.setX(mStepPreviousCorner.x());
                mConnectingSegments.append(QLineF(mStepPreviousCorner, mBaselinePoint));
                mBaselinePoint.setX(mStepMidPoint.x());
                mConnectingSegments.append(QLineF(mStepMidPoint, mBaselinePoint));
                if (GetFillDescenderOrRectangle())
                    mBars.append(QRectF(mStepPreviousCorner.x(), mStepPreviousCorner.y(),
                                        mStepMidPoint.x() - mStepPreviousCorner.x(),
                                        base - mStepPreviousCorner.y()));
            }
            mStepPreviousCorner = mStepMidPoint;
            mStepMidPoint.setY(pixel.y());
            mConnectingSegments.append(
                QLineF(QPointF(mStepMidPoint.x(), previous.y()), QPointF(mStepMidPoint.x(), pixel.y())));
            mStepPreviousCorner = QPointF(mStepMidPoint.x(), pixel.y());
            break;
        case Bars:
        {
            const double left = pixel.x() - mBarHalfWidthPixels;
            const double width = 2.0 * mBarHalfWidthPixels;
            const double top = std::min(pixel.y(), base);
            const double height = std::fabs(pixel.y() - base);
            mConnectingSegments.append(QLineF(left, top, left + width, top));
            mConnectingSegments.append(QLineF(left + width, top, left + width, top + height));
            mConnectingSegments.append(QLineF(left + width, top + height, left, top + height));
            mConnectingSegments.append(QLineF(left, top + height, left, top));
            mBars.append(QRectF(left, top, width, height));
            break;
        }
        default:
            break;
        }
    }
    mPreviousPixel = pixel;
    mHavePreviousPixel = true;
}

void ZTwoDimensionDataRender::CheckForIsolatedSelectedPoint()
{
    if (!mSelectedRunOpen || !mPreviousPointSelected || mSelectedRunIndex >= mSelectedRuns.size())
        return;
    const QVector<QLineF>& run = mSelectedRuns[mSelectedRunIndex];
    if (run.isEmpty() || !SamePoint(run.last().p2(), mPreviousPixel))
        mIsolatedSelectedPoints.append(mPreviousPixel);
}

void ZTwoDimensionDataRender::AddAccuracyErrorBarsToRenderedVectors(const unsigned int& row,
                                                                    const QPointF& pixel)
{
    if (mDataBundle == nullptr || mIndependentAxis == nullptr || mDependentAxis == nullptr)
        return;
    // Crossbars: a fifth of the smaller non-zero amount, at most 15 pixels.
    auto amounts = [this, row](unsigned int input, const ZLinearAxis& axis, double& upper, double& lower,
                               double& upperHalf, double& lowerHalf)
    {
        const double up = mDataBundle->GetErrorUncertaintyValueAtIndexFromInput(
            input, row, ZData::ErrorUncertaintyValue::Maximum);
        const double down = mDataBundle->GetErrorUncertaintyValueAtIndexFromInput(
            input, row, ZData::ErrorUncertaintyValue::Minimum);
        upper = axis.ValueChangeToPixelChange(up);
        lower = axis.ValueChangeToPixelChange(down);
        const double basis = down == 0.0 ? up : (up != 0.0 ? std::min(up, down) : down);
        const double half = std::min(axis.ValueChangeToPixelChange(basis / 5.0), 15.0);
        upperHalf = up != 0.0 ? half : 0.0;
        lowerHalf = down != 0.0 ? half : 0.0;
    };
    double upper = 0.0;
    double lower = 0.0;
    double upperHalf = 0.0;
    double lowerHalf = 0.0;
    const double x = pixel.x();
    const double y = pixel.y();
    if (mPassShowsIndependentUncertainty)
    {
        amounts(0, *mIndependentAxis, upper, lower, upperHalf, lowerHalf);
        mIndependentErrorBars.append(QLineF(x + upper, y, x - lower, y));
        mIndependentErrorBarRightCaps.append(QLineF(x + upper, y - upperHalf, x + upper, y + upperHalf));
        mIndependentErrorBarLeftCaps.append(QLineF(x - lower, y - lowerHalf, x - lower, y + lowerHalf));
    }
    if (mPassShowsDependentUncertainty)
    {
        amounts(1, *mDependentAxis, upper, lower, upperHalf, lowerHalf);
        mDependentErrorBars.append(QLineF(x, y + lower, x, y - upper));
        mDependentErrorBarUpperCaps.append(QLineF(x - upperHalf, y - upper, x + upperHalf, y - upper));
        mDependentErrorBarLowerCaps.append(QLineF(x - lowerHalf, y + lower, x + lowerHalf, y + lower));
    }
}
