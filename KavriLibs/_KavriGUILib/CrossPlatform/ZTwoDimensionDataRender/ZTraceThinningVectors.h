#pragma once
// The thinning's passes as the plain and the vector paths share them; only the thinning includes this.
#include "ZTraceThinning.h"
#include "ZValuePixelMap.h"
#include "ZVectorPath.h"

#include <QLineF>
#include <QVector>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <cstdint>

class ZDataValue;
struct ZDataValueRun;

namespace ZTraceThinningPasses
{
// Rows of a block whose plainness one bit answers.
constexpr int PlainChunkRows = 128;
// Room the kept lists need past their last kept row: the vector emission stores eight at a time.
constexpr int KeptSlack = 8;
// Rows of the parallel chains that the vector thinning takes at once; shorter stretches go row by row.
constexpr int ChainSpanRows = 16 * 128;
// The same for the wider chains of AVX-512.
constexpr int WideChainCount = 32;
constexpr int WideChainSpanRows = WideChainCount * 128;

// How far ahead of its records the eight-record mapping asks for more: twice as far as the four-record
// loops, since it gets there in half the time.
constexpr std::uintptr_t OctetReadAheadBytes = 2 * ZDataValueRun::ReadAheadBytes;

// The records of the block after the one being thinned, most likely: a column keeps its records one after
// another, so they follow the last lent one. The wide chains ask for a few lines of them a step, which the
// mapping of that block then finds in the cache; asking for all of them slows the chains as much as it
// speeds the mapping. A hint only: the addresses need hold nothing.
struct NextRecords
{
    std::uintptr_t next = 0;
    std::uintptr_t end = 0;

    // Every other line: the second-level cache fetches each line's pair with it.
    void Step()
    {
        constexpr int Lines = 5;
        constexpr std::uintptr_t Apart = 128;
        for (int i = 0; i < Lines && next < end; ++i, next += Apart)
            __builtin_prefetch(reinterpret_cast<const void*>(next), 0, 1);
    }
};

// Maps rows [k, end) to their pixels, x and y side by side per row, and answers whether all of them are
// plain; a row that is not gets a meaningless pixel.
bool MapRows(const ZValuePixelMap& xMap, const ZValuePixelMap& yMap, const ZDataValue* xs,
             const ZDataValue* ys, int k, int end, double* pixels);

// The rule row by row over mapped rows [k, end): a row is kept when it lies more than `minimumDistance`
// from the last kept one, which starts as (`lastX`, `lastY`) and is left there. Appends the kept rows'
// pixels to `keptXs` and `keptYs`, in order, and answers their number.
int KeepDistantRowsInOrder(const double* pixels, int k, int end, double minimumDistance, double& lastX,
                           double& lastY, double* keptXs, double* keptYs);

// The straight-line gathering of kept pixels, one after another: a pixel in the last kept one's pixel column
// widens that column's span (opened by the first such pixel), and one in another column closes the span
// and adds the segment from the last kept one.
struct Gathering
{
    explicit Gathering(const ZTraceThinning::Scan& scan)
        : previousX(scan.previousX), previousY(scan.previousY), column(std::floor(previousX)),
          columnEnd(column + 1.0), spanOpen(scan.spanOpen), spanX(scan.spanX), spanLow(scan.spanLow),
          spanHigh(scan.spanHigh)
    {
    }
    ZTraceThinning::Scan ToScan() const
    {
        return ZTraceThinning::Scan{previousX, previousY, spanOpen, spanX, spanLow, spanHigh};
    }

    // Hands each segment the pixel closes to `close`, at most two.
    template <typename Close> void Take(double px, double py, Close&& close)
    {
        if ((px >= column && px < columnEnd) || px == column)
        {
            Widen(py, py, px, py);
            return;
        }
        if (spanOpen)
        {
            close(QLineF(spanX, spanLow, spanX, spanHigh));
            spanOpen = false;
        }
        close(QLineF(previousX, previousY, px, py));
        column = std::floor(px);
        columnEnd = column + 1.0;
        previousX = px;
        previousY = py;
    }

    // Kept pixels that all lie in the last kept one's column, with `low` and `high` their extremes in y and
    // the last of them at (`lastX`, `lastY`): they only widen the span.
    void Widen(double low, double high, double lastX, double lastY)
    {
        if (!spanOpen)
        {
            spanOpen = true;
            spanX = previousX;
            spanLow = previousY;
            spanHigh = previousY;
        }
        spanLow = std::min(spanLow, low);
        spanHigh = std::max(spanHigh, high);
        previousX = lastX;
        previousY = lastY;
    }

    double previousX;
    double previousY;
    // The pixel column's bounds instead of a floor per pixel, with the same answer: where the column is too
    // large to add one exactly, only the column's own value lies within them.
    double column;
    double columnEnd;
    bool spanOpen;
    double spanX;
    double spanLow;
    double spanHigh;
};

// Segments gather in a batch of this many between appends, so that the gathering calls nothing per pixel.
constexpr int GatherBatchSize = 64;

// Gathers `count` kept pixels and appends the segments they close; `batch` holds GatherBatchSize.
void GatherKeptRows(const double* keptXs, const double* keptYs, int count, Gathering& gathering,
                    QVector<QLineF>& segments, QLineF* batch);

#ifdef KAVRI_VECTOR_PATHS
// MapRows over a whole block with AVX2 and with AVX-512; bit c of the answer is set when chunk c holds
// plain rows only.
quint64 MapRowsAvx2(const ZValuePixelMap& xMap, const ZValuePixelMap& yMap, const ZDataValue* xs,
                    const ZDataValue* ys, int rows, double* pixels);
quint64 MapRowsAvx512(const ZValuePixelMap& xMap, const ZValuePixelMap& yMap, const ZDataValue* xs,
                      const ZDataValue* ys, int rows, double* pixels);
// The y pixels of a run of stored records with AVX2, written after the x pixels `xs` of the same
// rows as pairs; whether all were plain.
bool MapStoredRunBesideXsAvx2(const ZValuePixelMap& map, const ZDataValueRun& run, const double* xs,
                              double* pairs);
// The same pairs with the x values of a computed run beside them, computed in the same pass; whether all
// of both were plain. The runs have the same count.
bool MapStoredRunBesideComputedXsAvx2(const ZValuePixelMap& xMap, const ZDataValueRun& xRun,
                                      const ZValuePixelMap& yMap, const ZDataValueRun& yRun, double* pairs);
// The same two with AVX-512.
bool MapStoredRunBesideXsAvx512(const ZValuePixelMap& map, const ZDataValueRun& run, const double* xs,
                                double* pairs);
bool MapStoredRunBesideComputedXsAvx512(const ZValuePixelMap& xMap, const ZDataValueRun& xRun,
                                        const ZValuePixelMap& yMap, const ZDataValueRun& yRun, double* pairs);
// KeepDistantRowsInOrder in parallel chains with AVX2, for at least ChainSpanRows rows.
int KeepDistantRowsInChainsAvx2(const double* pixels, int k, int end, double minimumDistance, double& lastX,
                                double& lastY, double* keptXs, double* keptYs);
// The same chains with AVX-512, their kept rows gathered as they come: a 64-row word whose kept rows all
// stay in the open pixel column only widens its span. Answers the rows kept; `keptXs` and `keptYs` are
// scratch of the stretch's rows and KeptSlack.
int KeepAndGatherInChains(const double* pixels, int k, int end, double minimumDistance, Gathering& gathering,
                          double* keptXs, double* keptYs, QVector<QLineF>& segments);
// The rule in 32 chains with AVX-512 over whole spans of WideChainSpanRows from `k`, the kept rows gathered
// as they come; each chain notes the extremes in y of the rows it keeps, so that a word in the open pixel
// column costs its first and last row when the x pixels run one way (`xsRunOneWay`). Answers the rows kept
// and leaves the rows after the last whole span. Asks for `nextRecords` as it goes.
int KeepAndGatherInWideChains(const double* pixels, int k, int end, double minimumDistance, bool xsRunOneWay,
                              Gathering& gathering, double* keptXs, double* keptYs, QVector<QLineF>& segments,
                              NextRecords& nextRecords);
#endif
} // namespace ZTraceThinningPasses
