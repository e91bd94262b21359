// The thinning's plain path, and the pass it takes on each vector path; the vector passes are in
// ZTraceThinningVectors.cpp.
#include "ZTraceThinning.h"

#include "ZDataValue.h"
#include "ZStoredRecord.h"
#include "ZTraceThinningVectors.h"
#include "ZVectorPath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

using namespace ZTraceThinningPasses;

namespace
{
// With GCC on x86-64 the passes of the scan get a VEX-encoded clone besides the plain one, chosen at load
// time: plain SSE code pays for a transition whenever a wider unit has left its upper halves in use, and has
// no rounding instruction for the pixel columns. AVX2 brings no fused multiply-add, so both clones round
// alike.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define TRACE_SCAN_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define TRACE_SCAN_CLONES
#endif

// Doubles in a cache line, the alignment of the block's pixels.
constexpr int PixelAlignment = 8;

bool IsPlainRow(const ZDataValue& x, const ZDataValue& y)
{
    return (x.GetAttributes() == ZDataValue::StateReal) & (y.GetAttributes() == ZDataValue::StateReal) &
           (std::fabs(x.GetValue()) <= std::numeric_limits<double>::max()) &
           (std::fabs(y.GetValue()) <= std::numeric_limits<double>::max());
}

// Maps every row of a block to its pixel in one pass, so that the rows stream through once and the thinning
// after it carries only its rule.
quint64 MapRowsPortably(const ZValuePixelMap& xMap, const ZValuePixelMap& yMap, const ZDataValue* xs,
                        const ZDataValue* ys, int rows, double* pixels)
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

// The pixels of a lent run's values, the `i`th at pixels[`spacing` × i]; answers whether all of them were
// plain. Stored records are read where they lie, a computed run is computed here.
bool MapLentRunPortably(const ZValuePixelMap& map, const ZDataValueRun& run, double* pixels, int spacing)
{
    bool plain = true;
    for (unsigned int k = 0; k < run.count; ++k)
    {
        const ZDataValue value = run.At(k);
        plain &= value.GetAttributes() == ZDataValue::StateReal &&
                 std::fabs(value.GetValue()) <= std::numeric_limits<double>::max();
        pixels[size_t(spacing) * k] = map.ValueToPixel(value.GetValue());
    }
    return plain;
}

inline int KeepDistantRowsInline(const double* pixels, int k, int end, double minimumDistance, double& lastX,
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
    return KeepDistantRowsInline(pixels, k, end, minimumDistance, lastX, lastY, keptXs, keptYs);
}

int KeepDistantRows(const double* pixels, int k, int end, double minimumDistance, double& lastX,
                    double& lastY, double* keptXs, double* keptYs)
{
#ifdef KAVRI_VECTOR_PATHS
    // With AVX-512, Thin takes long stretches to the chains that gather as they go.
    if (ZVectorPath::InEffect() >= ZVectorPath::Avx2 && end - k >= ChainSpanRows)
        return KeepDistantRowsInChainsAvx2(pixels, k, end, minimumDistance, lastX, lastY, keptXs, keptYs);
#endif
    return KeepDistantRowsPortably(pixels, k, end, minimumDistance, lastX, lastY, keptXs, keptYs);
}

// The straight-line gathering of kept pixels with closed segments going to `out`; answers the pixels taken,
// fewer than `count` once `out` has room for fewer than two segments. Calls nothing, so that the compiler
// keeps the state in registers.
TRACE_SCAN_CLONES Q_NEVER_INLINE int GatherStraightLines(const double* keptXs, const double* keptYs,
                                                         int count, Gathering& gathering, QLineF* out,
                                                         int outCapacity, int& outCount)
{
    Gathering g = gathering;
    int written = 0;
    int i = 0;
    while (i < count && written <= outCapacity - 2)
    {
        if (g.spanOpen)
        {
            // Pixels that stay in the open span's column only widen it: four at a time.
            typedef double Quad __attribute__((vector_size(32)));
            const Quad low = {g.column, g.column, g.column, g.column};
            const Quad high = {g.columnEnd, g.columnEnd, g.columnEnd, g.columnEnd};
            Quad lows = {g.spanLow, g.spanLow, g.spanLow, g.spanLow};
            Quad highs = {g.spanHigh, g.spanHigh, g.spanHigh, g.spanHigh};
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
                g.Widen(std::min({lows[0], lows[1], lows[2], lows[3]}),
                        std::max({highs[0], highs[1], highs[2], highs[3]}), keptXs[next - 1],
                        keptYs[next - 1]);
                i = next;
                continue;
            }
        }
        g.Take(keptXs[i], keptYs[i], [&](const QLineF& segment) { out[written++] = segment; });
        ++i;
    }
    gathering = g;
    outCount = written;
    return i;
}
} // namespace

bool ZTraceThinningPasses::MapRows(const ZValuePixelMap& xMap, const ZValuePixelMap& yMap,
                                   const ZDataValue* xs, const ZDataValue* ys, int k, int end, double* pixels)
{
    bool plain = true;
    for (; k < end; ++k)
    {
        plain &= IsPlainRow(xs[k], ys[k]);
        pixels[2 * k] = xMap.ValueToPixel(xs[k].GetValue());
        pixels[2 * k + 1] = yMap.ValueToPixel(ys[k].GetValue());
    }
    return plain;
}

int ZTraceThinningPasses::KeepDistantRowsInOrder(const double* pixels, int k, int end, double minimumDistance,
                                                 double& lastX, double& lastY, double* keptXs, double* keptYs)
{
    return KeepDistantRowsInline(pixels, k, end, minimumDistance, lastX, lastY, keptXs, keptYs);
}

void ZTraceThinning::MapBlock(const ZValuePixelMap& xMap, const ZValuePixelMap& yMap, const ZDataValue* xs,
                              const ZDataValue* ys, int rows)
{
    static_assert(BlockRows <= 64 * PlainChunkRows, "one bit per chunk of a block");
    Q_ASSERT(rows >= 0 && rows <= BlockRows);
    EnsureBuffers();
    mXs = xs;
    mYs = ys;
    mRows = rows;
    mLentYsEnd = 0;
    double* pixels = Pixels();
#ifdef KAVRI_VECTOR_PATHS
    const ZVectorPath::Width vectors = ZVectorPath::InEffect();
    if (vectors >= ZVectorPath::Avx512)
        mPlainChunks = MapRowsAvx512(xMap, yMap, xs, ys, rows, pixels);
    else if (vectors >= ZVectorPath::Avx2)
        mPlainChunks = MapRowsAvx2(xMap, yMap, xs, ys, rows, pixels);
    else
        mPlainChunks = MapRowsPortably(xMap, yMap, xs, ys, rows, pixels);
#else
    mPlainChunks = MapRowsPortably(xMap, yMap, xs, ys, rows, pixels);
#endif
}

double* ZTraceThinning::Pixels()
{
    // The wide chains read four rows of a part at once, a whole cache line when it starts one.
    const auto address = reinterpret_cast<std::uintptr_t>(mPixelStorage.data());
    const std::uintptr_t line = PixelAlignment * sizeof(double);
    return mPixelStorage.data() + ((line - address % line) % line) / sizeof(double);
}

void ZTraceThinning::EnsureBuffers()
{
    if (mPixelStorage.size() < size_t(2 * BlockRows + PixelAlignment))
    {
        mPixelStorage.resize(2 * BlockRows + PixelAlignment);
        mKeptXs.resize(BlockRows + KeptSlack);
        mKeptYs.resize(BlockRows + KeptSlack);
        mLentXPixels.resize(BlockRows);
        // Columns lend a block in a few runs; more only grow the list once.
        mLentXRuns.reserve(16);
    }
}

void ZTraceThinning::BeginLentBlock(int rows)
{
    Q_ASSERT(rows >= 0 && rows <= BlockRows);
    EnsureBuffers();
    mXs = nullptr;
    mYs = nullptr;
    mRows = rows;
    mPlainChunks = 0;
    mLentXRows = 0;
    mLentYRows = 0;
    mLentNotPlain = false;
    mLentXRuns.clear();
    mLentYsEnd = 0;
}

void ZTraceThinning::MapLentXs(const ZValuePixelMap& xMap, unsigned int offset, const ZDataValueRun& run)
{
    if (quint64(offset) + run.count > quint64(mRows))
    {
        mLentNotPlain = true;
        return;
    }
    LentXs xs;
    xs.offset = offset;
    xs.count = run.count;
    xs.computed = run.records == nullptr;
    if (xs.computed)
    {
        // Computed with the y values of the same rows, so that the pixels are stored once.
        xs.run = run;
        mLentXMap = xMap;
    }
    else
    {
        mLentNotPlain |= !MapLentRunPortably(xMap, run, mLentXPixels.data() + offset, 1);
    }
    mLentXRuns.push_back(xs);
    mLentXRows += run.count;
}

void ZTraceThinning::MapLentYs(const ZValuePixelMap& yMap, unsigned int offset, const ZDataValueRun& run)
{
    if (quint64(offset) + run.count > quint64(mRows))
    {
        mLentNotPlain = true;
        return;
    }
    // The x runs lent before, each over its share of these rows.
    bool plain = true;
    quint64 paired = 0;
    for (const LentXs& xs : mLentXRuns)
    {
        const unsigned int from = std::max(offset, xs.offset);
        const unsigned int to = std::min(offset + run.count, xs.offset + xs.count);
        if (from >= to)
            continue;
        plain &= MapYsBesideXs(yMap, from, run.Part(from - offset, to - from), xs);
        paired += to - from;
    }
    mLentNotPlain |= !plain || paired != run.count;
    mLentYRows += run.count;
}

bool ZTraceThinning::MapYsBesideXs(const ZValuePixelMap& yMap, unsigned int offset, const ZDataValueRun& yRun,
                                   const LentXs& xs)
{
    double* pairs = Pixels() + 2 * size_t(offset);
    const bool storedYs = yRun.HasStoredLayout();
    if (storedYs)
        mLentYsEnd = reinterpret_cast<std::uintptr_t>(yRun.records) + size_t(yRun.count) * yRun.stride;
    if (xs.computed)
    {
        const ZDataValueRun xRun = xs.run.Part(offset - xs.offset, yRun.count);
#ifdef KAVRI_VECTOR_PATHS
        if (ZVectorPath::InEffect() >= ZVectorPath::Avx512 && storedYs)
            return MapStoredRunBesideComputedXsAvx512(mLentXMap, xRun, yMap, yRun, pairs);
        if (ZVectorPath::InEffect() >= ZVectorPath::Avx2 && storedYs)
            return MapStoredRunBesideComputedXsAvx2(mLentXMap, xRun, yMap, yRun, pairs);
#endif
        bool plain = MapLentRunPortably(mLentXMap, xRun, pairs, 2);
        plain &= MapLentRunPortably(yMap, yRun, pairs + 1, 2);
        return plain;
    }
    const double* xPixels = mLentXPixels.data() + offset;
#ifdef KAVRI_VECTOR_PATHS
    if (ZVectorPath::InEffect() >= ZVectorPath::Avx512 && storedYs)
        return MapStoredRunBesideXsAvx512(yMap, yRun, xPixels, pairs);
    if (ZVectorPath::InEffect() >= ZVectorPath::Avx2 && storedYs)
        return MapStoredRunBesideXsAvx2(yMap, yRun, xPixels, pairs);
#endif
    const bool plain = MapLentRunPortably(yMap, yRun, pairs + 1, 2);
    for (unsigned int k = 0; k < yRun.count; ++k)
        pairs[2 * size_t(k)] = xPixels[k];
    return plain;
}

bool ZTraceThinning::LentBlockIsPlain() const
{
    return !mLentNotPlain && mLentXRows == quint64(mRows) && mLentYRows == quint64(mRows);
}

int ZTraceThinning::PlainStretchEnd(int k) const
{
    if (mXs == nullptr || mYs == nullptr)
        return LentBlockIsPlain() ? mRows : k;
    while (k < mRows)
    {
        if (k % PlainChunkRows == 0 && (mPlainChunks >> (k / PlainChunkRows) & 1u) != 0)
        {
            k = std::min(mRows, k + PlainChunkRows);
            continue;
        }
        if (!IsPlainRow(mXs[k], mYs[k]))
            break;
        ++k;
    }
    return k;
}

int ZTraceThinning::Thin(int k, int end, double minimumDistance, Scan& scan, QVector<QLineF>& segments)
{
    Q_ASSERT(k >= 0 && k <= end && end <= mRows);
    double* keptXs = mKeptXs.data();
    double* keptYs = mKeptYs.data();
    Gathering gathering(scan);
    int kept = 0;
#ifdef KAVRI_VECTOR_PATHS
    if (ZVectorPath::InEffect() >= ZVectorPath::Avx512 && end - k >= WideChainSpanRows)
    {
        // A block lent with one computed run of x has its x pixels running one way.
        const bool xsRunOneWay = mXs == nullptr && mLentXRuns.size() == 1 && mLentXRuns.front().computed;
        const int wideEnd = k + (end - k) / WideChainSpanRows * WideChainSpanRows;
        // The next block's first records were asked for as this one's last were mapped.
        NextRecords nextRecords;
        if (mLentYsEnd != 0)
            nextRecords = {mLentYsEnd + OctetReadAheadBytes,
                           mLentYsEnd + std::uintptr_t(BlockRows) * ZStoredRecord::Size};
        kept = KeepAndGatherInWideChains(Pixels(), k, wideEnd, minimumDistance, xsRunOneWay, gathering,
                                         keptXs, keptYs, segments, nextRecords);
        mLentYsEnd = 0;
        k = wideEnd;
    }
    if (ZVectorPath::InEffect() >= ZVectorPath::Avx512 && end - k >= ChainSpanRows)
    {
        kept += KeepAndGatherInChains(Pixels(), k, end, minimumDistance, gathering, keptXs, keptYs, segments);
        scan = gathering.ToScan();
        return kept;
    }
#endif
    double lastX = gathering.previousX;
    double lastY = gathering.previousY;
    const int rest = KeepDistantRows(Pixels(), k, end, minimumDistance, lastX, lastY, keptXs, keptYs);
    QLineF batch[GatherBatchSize];
    GatherKeptRows(keptXs, keptYs, rest, gathering, segments, batch);
    scan = gathering.ToScan();
    return kept + rest;
}

void ZTraceThinningPasses::GatherKeptRows(const double* keptXs, const double* keptYs, int count,
                                          Gathering& gathering, QVector<QLineF>& segments, QLineF* batch)
{
    for (int taken = 0; taken < count;)
    {
        int written = 0;
        taken += GatherStraightLines(keptXs + taken, keptYs + taken, count - taken, gathering, batch,
                                     GatherBatchSize, written);
        for (int i = 0; i < written; ++i)
            segments.append(batch[i]);
    }
}

// Ends with the file, as the next source of a batch may spell it too.
#undef TRACE_SCAN_CLONES
