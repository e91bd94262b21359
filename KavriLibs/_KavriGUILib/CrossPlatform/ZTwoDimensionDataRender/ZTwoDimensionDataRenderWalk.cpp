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

// Maps rows [k, end) to their pixels and answers whether all of them are plain; a row that is not gets a
// meaningless pixel.
bool MapRows(const SignedPixelMapping& xMap, const SignedPixelMapping& yMap, const ZDataValue* xs,
             const ZDataValue* ys, int k, int end, double* pixelXs, double* pixelYs)
{
    bool plain = true;
    for (; k < end; ++k)
    {
        plain &= IsPlainRow(xs[k], ys[k]);
        pixelXs[k] = xMap.Map(xs[k].GetValue());
        pixelYs[k] = yMap.Map(ys[k].GetValue());
    }
    return plain;
}

// Maps every row of a block to its pixel in one pass, so that the rows stream through once and the thinning
// after it carries only its rule. Bit c of the result is set when chunk c holds plain rows only.
quint64 MapRowsToPixelsPortably(const SignedPixelMapping& xMap, const SignedPixelMapping& yMap,
                                const ZDataValue* xs, const ZDataValue* ys, int rows, double* pixelXs,
                                double* pixelYs)
{
    quint64 plainChunks = 0;
    for (int chunk = 0; chunk * PlainChunkRows < rows; ++chunk)
    {
        const int end = std::min(rows, (chunk + 1) * PlainChunkRows);
        if (MapRows(xMap, yMap, xs, ys, chunk * PlainChunkRows, end, pixelXs, pixelYs))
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
                                                    const ZDataValue* ys, int rows, double* pixelXs,
                                                    double* pixelYs)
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
            // In the order 0, 2, 1, 3; the doubles are put back in order before they are stored.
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
            const __m256d xValues = _mm256_permute4x64_pd(_mm256_castsi256_pd(xBits), 0xD8);
            const __m256d yValues = _mm256_permute4x64_pd(_mm256_castsi256_pd(yBits), 0xD8);
            const __m256d px =
                _mm256_add_pd(xOrigin, _mm256_mul_pd(_mm256_sub_pd(xValues, xMinimum), xScale));
            const __m256d py =
                _mm256_add_pd(yOrigin, _mm256_mul_pd(_mm256_sub_pd(yValues, yMinimum), yScale));
            // Clamped as std::max and std::min do for numbers; a row that is not a number is not plain.
            _mm256_storeu_pd(pixelXs + k, _mm256_min_pd(_mm256_max_pd(px, xLowest), xHighest));
            _mm256_storeu_pd(pixelYs + k, _mm256_min_pd(_mm256_max_pd(py, yLowest), yHighest));
        }
        const bool tailPlain = MapRows(xMap, yMap, xs, ys, k, end, pixelXs, pixelYs);
        if (tailPlain && _mm256_testz_si256(notPlain, notPlain))
            plainChunks |= quint64(1) << chunk;
    }
    return plainChunks;
}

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

quint64 MapRowsToPixels(const ZLinearAxis::PixelMapping& xMapping, const ZLinearAxis::PixelMapping& yMapping,
                        const ZDataValue* xs, const ZDataValue* ys, int rows, double* pixelXs,
                        double* pixelYs)
{
    const SignedPixelMapping xMap(xMapping);
    const SignedPixelMapping yMap(yMapping);
#ifdef TRACE_MAP_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2") && ValuesAreAttributeWordThenDouble();
    if (avx2)
        return MapRowsToPixelsAvx2(xMap, yMap, xs, ys, rows, pixelXs, pixelYs);
#endif
    return MapRowsToPixelsPortably(xMap, yMap, xs, ys, rows, pixelXs, pixelYs);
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

// The thinning rule over mapped rows [k, end): a row is kept when it lies more than `minimumDistance` from
// the last kept one, which starts as (`lastX`, `lastY`) and is left there. Moves the kept rows' pixels to the
// front of the range, in order, and answers their number. Mapping and gathering are passes of their own, so
// that this loop carries only the rule from row to row.
TRACE_SCAN_CLONES Q_NEVER_INLINE int KeepDistantRows(double* pixelXs, double* pixelYs, int k, int end,
                                                     double minimumDistance, double& lastX, double& lastY)
{
    double previousX = lastX;
    double previousY = lastY;
    int kept = k;
    for (; k < end; ++k)
    {
        const double px = pixelXs[k];
        const double py = pixelYs[k];
        if (std::fabs(px - previousX) + std::fabs(py - previousY) <= minimumDistance)
            continue;
        pixelXs[kept] = px;
        pixelYs[kept] = py;
        ++kept;
        previousX = px;
        previousY = py;
    }
    lastX = previousX;
    lastY = previousY;
    return kept;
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
    if (mPassPixelXs.size() < size_t(PassReadBlock))
    {
        mPassPixelXs.resize(PassReadBlock);
        mPassPixelYs.resize(PassReadBlock);
    }
    double* pixelXs = mPassPixelXs.data();
    double* pixelYs = mPassPixelYs.data();
    const quint64 plainChunks =
        MapRowsToPixels(mIndependentAxis->GetPixelMapping(), mDependentAxis->GetPixelMapping(), xs, ys, rows,
                        pixelXs, pixelYs);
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
                KeepDistantRows(pixelXs, pixelYs, k, end, mMinimumPixelDistance, lastX, lastY) - k;
            // Few kept rows of a dense trace add a segment, so a small batch collects them between appends.
            constexpr int BatchSize = 64;
            QLineF batch[BatchSize];
            for (int taken = 0; taken < kept;)
            {
                int written = 0;
                taken += GatherStraightLines(pixelXs + k + taken, pixelYs + k + taken, kept - taken, scan,
                                             batch, BatchSize, written);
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
