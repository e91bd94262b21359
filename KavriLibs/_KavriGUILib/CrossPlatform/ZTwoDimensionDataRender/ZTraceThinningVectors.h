#pragma once
// The thinning's passes as the plain and the vector paths share them; only the thinning includes this.
#include "ZValuePixelMap.h"

#include <QtGlobal>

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

// Maps rows [k, end) to their pixels, x and y side by side per row, and answers whether all of them are
// plain; a row that is not gets a meaningless pixel.
bool MapRows(const ZValuePixelMap& xMap, const ZValuePixelMap& yMap, const ZDataValue* xs,
             const ZDataValue* ys, int k, int end, double* pixels);

// The rule row by row over mapped rows [k, end): a row is kept when it lies more than `minimumDistance`
// from the last kept one, which starts as (`lastX`, `lastY`) and is left there. Appends the kept rows'
// pixels to `keptXs` and `keptYs`, in order, and answers their number.
int KeepDistantRowsInOrder(const double* pixels, int k, int end, double minimumDistance, double& lastX,
                           double& lastY, double* keptXs, double* keptYs);

// The widest path this processor runs.
int SupportedVectors();

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TRACE_THINNING_VECTORS
// MapRows over a whole block with AVX2 and with AVX-512; bit c of the answer is set when chunk c holds
// plain rows only.
quint64 MapRowsAvx2(const ZValuePixelMap& xMap, const ZValuePixelMap& yMap, const ZDataValue* xs,
                    const ZDataValue* ys, int rows, double* pixels);
quint64 MapRowsAvx512(const ZValuePixelMap& xMap, const ZValuePixelMap& yMap, const ZDataValue* xs,
                      const ZDataValue* ys, int rows, double* pixels);
// The y pixels of a run of stored 12-byte records with AVX2, written after the x pixels `xs` of the same
// rows as pairs; whether all were plain.
bool MapStoredRunBesideXsAvx2(const ZValuePixelMap& map, const ZDataValueRun& run, const double* xs,
                              double* pairs);
// The same pairs with the x values of a computed run beside them, computed in the same pass; whether all
// of both were plain. The runs have the same count.
bool MapStoredRunBesideComputedXsAvx2(const ZValuePixelMap& xMap, const ZDataValueRun& xRun,
                                      const ZValuePixelMap& yMap, const ZDataValueRun& yRun, double* pairs);
// KeepDistantRowsInOrder in parallel chains with AVX-512, and with AVX2 alone, for at least ChainSpanRows
// rows.
int KeepDistantRowsInChains(const double* pixels, int k, int end, double minimumDistance, double& lastX,
                            double& lastY, double* keptXs, double* keptYs);
int KeepDistantRowsInChainsAvx2(const double* pixels, int k, int end, double minimumDistance, double& lastX,
                                double& lastY, double* keptXs, double* keptYs);
#endif
} // namespace ZTraceThinningPasses
