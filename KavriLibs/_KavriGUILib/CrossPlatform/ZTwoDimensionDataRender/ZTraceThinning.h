#pragma once
#include "ZDataValueRun.h"
#include "ZValuePixelMap.h"

#include <QLineF>
#include <QVector>
#include <QtGlobal>
#include <cstdint>
#include <vector>

class ZDataValue;

// The thinning of a straight-line trace, a block of rows at a time: each row is mapped to its pixel, a row
// within the minimum distance (|dx| + |dy|) of the last kept one is dropped, and a kept pixel in the last
// kept one's pixel column widens that column's vertical span instead of adding a segment, so that a dense
// trace costs a few segments per column. Only plain rows (real, finite, without flags) are thinned here; the
// caller takes the others one by one. The vector paths (ZVectorPath) give exactly the pixels and segments of
// the plain one.
class ZTraceThinning
{
public:
    // The most rows one mapped block holds: each block is lent and locked once, and its pixels (128 KB)
    // stay in the processor's second-level cache until they are thinned.
    static constexpr int BlockRows = 8192;

    // What the thinning carries from kept row to kept row and from block to block: the last kept pixel and
    // the open pixel column's span (its x and its extremes).
    struct Scan
    {
        double previousX = 0.0;
        double previousY = 0.0;
        bool spanOpen = false;
        double spanX = 0.0;
        double spanLow = 0.0;
        double spanHigh = 0.0;
    };

    // Maps rows [0, rows) of a block, `rows` at most BlockRows, and notes which of them are plain. The rows
    // must outlive the thinning of the block.
    void MapBlock(const ZValuePixelMap& xMap, const ZValuePixelMap& yMap, const ZDataValue* xs,
                  const ZDataValue* ys, int rows);
    // Maps a block of `rows` rows, at most BlockRows, from runs its columns lend: every run of x, then
    // every run of y, each at the place of its first row in the block. The runs need not outlive their
    // mapping; the block can be thinned only when LentBlockIsPlain, every row having been mapped. A
    // computed run of x is kept as it is lent and mapped with the y values of its rows, in their pass.
    void BeginLentBlock(int rows);
    void MapLentXs(const ZValuePixelMap& xMap, unsigned int offset, const ZDataValueRun& run);
    void MapLentYs(const ZValuePixelMap& yMap, unsigned int offset, const ZDataValueRun& run);
    bool LentBlockIsPlain() const;
    // The first row of the mapped block from `k` on that is not plain, or the block's end.
    int PlainStretchEnd(int k) const;
    // Thins the plain rows [k, end) of the mapped block after `scan`, appends the segments it closes to
    // `segments` and answers the number of rows kept. An open span stays in `scan`.
    int Thin(int k, int end, double minimumDistance, Scan& scan, QVector<QLineF>& segments);

private:
    // The x values of rows [offset, offset + count) of a lent block: a computed run, or stored values
    // already mapped to mLentXPixels.
    struct LentXs
    {
        unsigned int offset = 0;
        unsigned int count = 0;
        bool computed = false;
        ZDataValueRun run;
    };

    void EnsureBuffers();
    // Maps the y values of `yRun` beside the x values of the same rows, which `xs` holds from `offset`
    // on; whether all of them were plain.
    bool MapYsBesideXs(const ZValuePixelMap& yMap, unsigned int offset, const ZDataValueRun& yRun,
                       const LentXs& xs);

    const ZDataValue* mXs = nullptr;
    const ZDataValue* mYs = nullptr;
    int mRows = 0;
    // Of a lent block: the rows mapped from each column, and whether one was not plain.
    quint64 mLentXRows = 0;
    quint64 mLentYRows = 0;
    bool mLentNotPlain = false;
    // Bit c is set when chunk c of the block holds plain rows only.
    quint64 mPlainChunks = 0;
    // The block's pixels, x and y side by side per row, from a cache line's start (Pixels()), and the pixels
    // kept; sized at the first block.
    double* Pixels();
    std::vector<double> mPixelStorage;
    std::vector<double> mKeptXs;
    std::vector<double> mKeptYs;
    // The x pixels of a lent block's stored x values, until its y pixels join them.
    std::vector<double> mLentXPixels;
    // The x runs of a lent block in the order lent, and the map of the computed ones.
    std::vector<LentXs> mLentXRuns;
    ZValuePixelMap mLentXMap;
    // Where the stored y values lent last ended, from which the next block's most likely follow; 0 when
    // not known.
    std::uintptr_t mLentYsEnd = 0;
};
