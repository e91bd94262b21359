// The statistics markers of a trace: which exist, how they are set up and what they show.
#include "IDataBundle2D.h"
#include "IDataInfo.h"
#include "ZNumberFormatter.h"
#include "ZStatisticsInfo.h"
#include "ZTwoDimensionDataRender.h"

namespace
{
using Marker = ZTwoDimensionDataRender::StatisticsMarker;
using Role = ZSingleValueRenderer::ZDataValueRole;

// The order in which each input's shown statistics are built or relabelled.
constexpr Marker kIndependentOrder[] = {Marker::MinimumMarker, Marker::MaximumMarker, Marker::MeanMarker,
                                        Marker::StandardDeviationMarker};
// Holds the same four markers as kIndependentOrder, with the deviation moved to the front. Mode
// and median appear in neither list, so CreateAllStatisticsRenderers does not pass them to
// SetUpStatisticsRenderer.
constexpr Marker kDependentOrder[] = {Marker::StandardDeviationMarker, Marker::MinimumMarker,
                                      Marker::MaximumMarker, Marker::MeanMarker};

// Input 0 is the independent axis and input 1 the dependent one. The role alone does not identify
// a marker: the dependent mean and the deviations of both inputs share SoftThreshold, so code that
// must tell them apart needs the marker index.
Role RoleOf(unsigned int input, Marker marker)
{
    switch (marker)
    {
    case Marker::MinimumMarker:
        return ZSingleValueRenderer::UpperLimit;
    case Marker::MaximumMarker:
        return ZSingleValueRenderer::LowerLimit;
    case Marker::MeanMarker:
        return input == 0 ? ZSingleValueRenderer::HardThreshold : ZSingleValueRenderer::SoftThreshold;
    default:
        return ZSingleValueRenderer::SoftThreshold;
    }
}
} // namespace

// True only with a bundle present, and the null test comes before the source type is read.
// OnShowSelectedStatisticsChanged and RefreshStatisticsValues rely on this when they use
// mDataBundle for input 0 after a true result. An independent input measured as time gets no
// statistics markers.
bool ZTwoDimensionDataRender::ShowsIndependentStatistics() const
{
    return GetShowNonTimeIndependentStatistic() && mDataBundle != nullptr &&
           mDataBundle->GetSourceTypeOfInput(0) != ZData::DataSourceType::TimeMeasurement;
}

// Falls back to black when there is no bundle or the bundle has no data info for input 0.
QColor ZTwoDimensionDataRender::IndependentStatisticsColor() const
{
    if (mDataBundle != nullptr)
        if (ZData::IDataInfo* set = mDataBundle->GetInputDataInfo(0))
            return RgbOf(set->GetDataSetColor());
    return QColor(Qt::black);
}

// Brings the marker widgets in line with the settings: build or delete first, then fill in values,
// then decide visibility. The order matters because the later steps work on whichever markers
// exist by then and skip null entries.
void ZTwoDimensionDataRender::OnShowSelectedStatisticsChanged()
{
    if (!GetShowSelectedStatistics())
    {
        DeleteAllStatisticsRenderers(true, true);
        UpdateStatisticsVisibility();
        return;
    }
    ZStatisticsInfo independent;
    const bool withIndependent = ShowsIndependentStatistics();
    if (withIndependent)
    {
        CreateAllStatisticsRenderers(true, true);
        mDataBundle->GetStatistics(0, independent);
    }
    else
    {
        // Independent markers may remain from a time when they were wanted, so they are removed
        // here rather than just not created.
        DeleteAllStatisticsRenderers(true, false);
        CreateAllStatisticsRenderers(false, true);
    }
    ZStatisticsInfo dependent;
    if (mDataBundle != nullptr)
        mDataBundle->GetStatistics(1, dependent);
    // The two lists fetched above only answer whether there is anything to show;
    // RefreshStatisticsValues asks the bundle again for the numbers it puts into the markers.
    if (!independent.statistics.isEmpty() || !dependent.statistics.isEmpty())
        RefreshStatisticsValues();
    UpdateStatisticsVisibility();
}

// Makes one marker match its show setting, whether or not it already exists: it is deleted,
// relabelled or newly created. This makes repeated calls harmless, and each call also picks up a
// changed label.
void ZTwoDimensionDataRender::SetUpStatisticsRenderer(unsigned int input, Marker marker)
{
    bool shown = false;
    QString label;
    switch (marker)
    {
    case MinimumMarker:
        shown = GetShowMinimumStatistic();
        label = GetMinimumLabel();
        break;
    case MaximumMarker:
        shown = GetShowMaximumStatistic();
        label = GetMaximumLabel();
        break;
    case MeanMarker:
        shown = GetShowMeanStatistic();
        label = GetMeanLabel();
        break;
    default:
        shown = GetShowStandardDeviationStatistic();
        label = GetStandardDeviationLabel();
        break;
    }
    QPointer<ZSingleValueRenderer>& field = mStatisticsRenderers[input][marker];
    // Deleting a null pointer does nothing, so a marker that was not there needs no extra test.
    // The early return also keeps the styling code at the end from using a null field.
    if (!shown)
    {
        delete field.data();
        field = nullptr;
        return;
    }
    // An existing marker keeps its colour, opacity and font; those are changed through
    // UpdateAllStatisticsRenderersColor, OnStatisticsOpacityChanged and
    // UpdateAllStatisticsRenderersFont.
    if (field != nullptr)
    {
        field->SetLabel(label);
        field->UpdateValueAnnotation();
        field->UpdateGeometry();
    }
    else
    {
        // A flag left over from an earlier, deleted marker would otherwise keep the new one hidden
        // in UpdateStatisticsVisibility.
        mStatisticInvalid[input][marker] = false;
        // The value just gives the constructor something to hold; RefreshStatisticsValuesOfInput
        // replaces it once the bundle reports a valid statistic.
        const double placeholder = input == 1 && marker == MinimumMarker ? -3.2 : 4.3;
        field = new ZSingleValueRenderer(parentWidget(), this, input == 0 ? mIndependentAxis : mDependentAxis,
                                         mPlotArea, label, ZDataValue(placeholder), ZData::UnitType::Enum(0),
                                         RoleOf(input, marker),
                                         input == 0 ? IndependentStatisticsColor() : GetBaseColor(),
                                         GetStatisticsOpacity(), GetBaseFont());
    }
    // Runs for new and existing markers alike, so a changed gradient setting also reaches a
    // deviation marker that was merely relabelled.
    if (marker == StandardDeviationMarker)
    {
        field->SetShowBandGradient(GetShowStandardDeviationStatisticGradient());
        field->SetAnnotationValueChoice(ZSingleValueRenderer::AnnotateFirstBandValue);
        field->SetTextBeyondLine(true);
        field->update();
    }
    else if (marker == MeanMarker && input == 1)
    {
        field->SetShowBandGradient(false);
        field->SetTextBeyondLine(false);
        field->update();
    }
}

// Sets up the markers of the chosen inputs, then gives them the bundle's number format. The format
// step comes last because it reaches only markers that already exist.
void ZTwoDimensionDataRender::CreateAllStatisticsRenderers(bool independent, bool dependent)
{
    auto dropUnchosen = [this](unsigned int input)
    {
        if (!GetShowModeStatistic())
        {
            delete mStatisticsRenderers[input][ModeMarker].data();
            mStatisticsRenderers[input][ModeMarker] = nullptr;
        }
        if (!GetShowMedianStatistic())
        {
            delete mStatisticsRenderers[input][MedianMarker].data();
            mStatisticsRenderers[input][MedianMarker] = nullptr;
        }
    };
    if (independent)
    {
        for (Marker marker : kIndependentOrder)
            SetUpStatisticsRenderer(0, marker);
        dropUnchosen(0);
    }
    if (dependent)
    {
        for (Marker marker : kDependentOrder)
            SetUpStatisticsRenderer(1, marker);
        dropUnchosen(1);
    }
    UpdateAllStatisticsRenderersNumberFormats(independent, dependent);
}

// Clears every marker slot of the chosen inputs, mode and median included. Each entry is set to
// null after the delete, which is what the other methods test before they use a marker.
void ZTwoDimensionDataRender::DeleteAllStatisticsRenderers(bool independent, bool dependent)
{
    for (unsigned int input = 0; input < 2; ++input)
    {
        if ((input == 0 && !independent) || (input == 1 && !dependent))
            continue;
        for (QPointer<ZSingleValueRenderer>& field : mStatisticsRenderers[input])
        {
            delete field.data();
            field = nullptr;
        }
    }
}

// Needs a bundle; RefreshStatisticsValues checks that before calling. An empty list returns early
// and leaves values, flags and visibility as they were.
void ZTwoDimensionDataRender::RefreshStatisticsValuesOfInput(unsigned int input)
{
    ZStatisticsInfo info;
    mDataBundle->GetStatistics(input, info);
    const QList<ZPhysicalQuantity>& list = info.statistics;
    if (list.isEmpty())
        return;
    const bool show = GetActive() && GetShowSelectedStatistics() && GetShowRenderer();
    // The marker's enum value doubles as the index into the bundle's list, so minimum, maximum and
    // mean must keep the same positions in both. A list that is too short counts as not valid
    // instead of being read past its end.
    auto valid = [&list](int index) { return index < list.size() && list[index].IsValid(); };
    for (Marker marker : {MinimumMarker, MaximumMarker, MeanMarker})
    {
        ZSingleValueRenderer* field = mStatisticsRenderers[input][marker];
        if (field == nullptr)
            continue;
        // Recorded so that UpdateStatisticsVisibility can later show or hide the markers without
        // asking the bundle again.
        mStatisticInvalid[input][marker] = !valid(marker);
        if (valid(marker))
        {
            field->SetDataValue(ZDataValue(list[marker].GetValue()));
            field->setVisible(show);
        }
        else
            field->setVisible(false);
    }
    if (ZSingleValueRenderer* deviation = mStatisticsRenderers[input][StandardDeviationMarker])
    {
        // The deviation is drawn around the mean, so both are needed. With a valid mean but no
        // valid deviation, the mean marker can be shown while this one is hidden.
        const bool usable = valid(ZStatisticsInfo::StandardDeviation) && valid(ZStatisticsInfo::Mean);
        mStatisticInvalid[input][StandardDeviationMarker] = !usable;
        if (usable)
        {
            deviation->SetDataValue(ZDataValue(list[ZStatisticsInfo::Mean].GetValue()));
            deviation->SetDeviation(ZDataValue(list[ZStatisticsInfo::StandardDeviation].GetValue()));
            deviation->setVisible(show);
        }
        else
            deviation->setVisible(false);
    }
}

void ZTwoDimensionDataRender::RefreshStatisticsValues()
{
    if (mDataBundle == nullptr)
        return;
    RefreshStatisticsValuesOfInput(1);
    if (ShowsIndependentStatistics())
        RefreshStatisticsValuesOfInput(0);
}

void ZTwoDimensionDataRender::UpdateStatisticsVisibility()
{
    // A statistic the bundle reported as not valid stays hidden rather than show a stale value.
    const bool show = GetActive() && GetShowSelectedStatistics() && GetShowRenderer();
    for (unsigned int input = 0; input < 2; ++input)
        for (int marker = 0; marker < StatisticsMarkerCount; ++marker)
            if (ZSingleValueRenderer* field = mStatisticsRenderers[input][marker])
                field->setVisible(show && !mStatisticInvalid[input][marker]);
}

// The independent colour is looked up once, ahead of the loops, as it is the same for each marker
// of input 0. Markers of input 1 take the renderer's own base colour.
void ZTwoDimensionDataRender::UpdateAllStatisticsRenderersColor()
{
    const QColor independent = IndependentStatisticsColor();
    for (unsigned int input = 0; input < 2; ++input)
        for (ZSingleValueRenderer* marker : mStatisticsRenderers[input])
            if (marker != nullptr)
            {
                marker->SetBaseColor(input == 0 ? independent : GetBaseColor());
                marker->update();
            }
}

// Each input has its own formatter, taken from the bundle, so the two axes can show different
// formats. Without a bundle the markers keep the format they have.
void ZTwoDimensionDataRender::UpdateAllStatisticsRenderersNumberFormats(bool independent, bool dependent)
{
    if (mDataBundle == nullptr)
        return;
    for (unsigned int input = 0; input < 2; ++input)
    {
        if ((input == 0 && !independent) || (input == 1 && !dependent))
            continue;
        const ZNumberFormatter formatter = mDataBundle->GetCurrentNumberFormatterForInput(input);
        for (ZSingleValueRenderer* marker : mStatisticsRenderers[input])
            if (marker != nullptr)
                marker->SetNumberFormatter(formatter);
    }
}

void ZTwoDimensionDataRender::UpdateAllStatisticsRenderersFont()
{
    const QFont font = GetBaseFont();
    for (auto& markers : mStatisticsRenderers)
        for (ZSingleValueRenderer* marker : markers)
            if (marker != nullptr)
                marker->SetBaseFont(font);
}

void ZTwoDimensionDataRender::OnShowStandardDeviationStatisticGradientChanged()
{
    if (ZSingleValueRenderer* deviation = mStatisticsRenderers[1][StandardDeviationMarker])
    {
        deviation->SetShowBandGradient(GetShowStandardDeviationStatisticGradient());
        deviation->update();
    }
}

// The same opacity setting also drives mSingleValueDataRenderer, which lies outside the marker
// array and so needs its own null check and update.
void ZTwoDimensionDataRender::OnStatisticsOpacityChanged()
{
    const double opacity = GetStatisticsOpacity();
    for (auto& markers : mStatisticsRenderers)
        for (ZSingleValueRenderer* marker : markers)
            if (marker != nullptr)
            {
                marker->SetOpacityFactor(opacity);
                marker->update();
            }
    if (mSingleValueDataRenderer != nullptr)
    {
        mSingleValueDataRenderer->SetOpacityFactor(opacity);
        mSingleValueDataRenderer->update();
    }
}
