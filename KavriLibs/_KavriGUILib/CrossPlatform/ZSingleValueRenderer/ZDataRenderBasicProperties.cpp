#include "ZDataRenderBasicProperties.h"

#include "DomGuiUtils.h"
#include "DomUtils.h"
#include "PlotAttributeFlags.h"
#include "ZDataSymbol.h"

#include <QDomDocument>
#include <algorithm>

const QString ZDataRenderBasicProperties::ElementName =
    QStringLiteral("ZTwoDimensionDataRenderBasicProperties");

namespace
{
const QString kUsageName = QStringLiteral("ZTDDRBPUsageName");
const QString kBaseColor = QStringLiteral("ZTDDRBPBaseColor");
const QString kLineStyle = QStringLiteral("ZTDDRBPLineStyle");
const QString kShowRenderer = QStringLiteral("ZTDDRBPShowRenderer");
const QString kLockRenderer = QStringLiteral("ZTDDRBPLockRenderer");
const QString kShowCurveFits = QStringLiteral("ZTDDRBPShowCurveFits");
const QString kActive = QStringLiteral("ZTDDRBPActive");
const QString kColorChoiceStrategy = QStringLiteral("ZTDDRBPColorChoiceStrategy");
const QString kShowConnectingLines = QStringLiteral("ZTDDRBPShowConnectingLines");
const QString kConnectingLineStyle = QStringLiteral("ZTDDRBPConnectingLineStyle");
const QString kLineThicknessSetting = QStringLiteral("ZTDDRBPLineThicknessSetting");
const QString kUseSolidLine = QStringLiteral("ZTDDRBPUseSolidLine");
const QString kShowDataPoints = QStringLiteral("ZTDDRBPShowDataPoints");
const QString kDataPointSize = QStringLiteral("ZTDDRBPDataPointSize");
const QString kShowDataSymbol = QStringLiteral("ZTDDRBPShowDataSymbol");
const QString kDataSymbolSize = QStringLiteral("ZTDDRBPDataSymbolSize");
const QString kApplyMasterOpacity = QStringLiteral("ZTDDRBPApplyMasterOpacity");
const QString kMasterOpacity = QStringLiteral("ZTDDRBPMasterOpacity");
const QString kAntialiasedDrawing = QStringLiteral("ZTDDRBPAntialiasedDrawing");
const QString kShowSelectedStatistics = QStringLiteral("ZTDDRBPShowSelectedStatistics");
const QString kShowMinimumStatistic = QStringLiteral("ZTDDRBPShowMinimumStatistic");
const QString kShowMaximumStatistic = QStringLiteral("ZTDDRBPShowMaximumStatistic");
const QString kShowMeanStatistic = QStringLiteral("ZTDDRBPShowMeanStatistic");
const QString kShowStandardDeviationStatistic = QStringLiteral("ZTDDRBPShowStandardDeviationStatistic");
const QString kShowStandardDeviationStatisticGradient =
    QStringLiteral("ZTDDRBPShowStandardDeviationStatisticGradient");
const QString kShowModeStatistic = QStringLiteral("ZTDDRBPShowModeStatistic");
const QString kShowMedianStatistic = QStringLiteral("ZTDDRBPShowMedianStatistic");
const QString kStatisticsOpacity = QStringLiteral("ZTDDRBPStatisticsOpacity");
const QString kShowNonTimeIndependentStatistic = QStringLiteral("ZTDDRBPShowNonTimeIndependentStatistic");
const QString kSmoothingPointCount = QStringLiteral("ZTDDRBPSmoothingPointCount");
const QString kIndependentOffset = QStringLiteral("ZTDDRBPIndependentOffset");
const QString kDependentOffset = QStringLiteral("ZTDDRBPDependentOffset");
const QString kShowUncertainty = QStringLiteral("ZTDDRBPShowUncertainty");
const QString kShowIndependentUncertainty = QStringLiteral("ZTDDRBPShowIndependentUncertainty");
const QString kShowDependentUncertainty = QStringLiteral("ZTDDRBPShowDependentUncertainty");
const QString kShowAreaUnderCurve = QStringLiteral("ZTDDRBPShowAreaUnderCurve");
const QString kDataPointAppearance = QStringLiteral("ZTDDRBPDataPointAppearance");
const QString kUseBlackForConnectingLine = QStringLiteral("ZTDDRBPUseBlackForConnectingLine");
const QString kFillDescenderOrRectangle = QStringLiteral("ZTDDRBPFillDescenderOrRectangle");

// Index = AvailableProperties value; 39 has no text of its own.
const char* const kUndoRedoNames[] = {"ZTDDR_NoneSelected",
                                      "ZTDDR_ShowRenderer",
                                      "ZTDDR_BaseColor",
                                      "ZTDDR_LineStyle",
                                      "ZTDDR_Active",
                                      "ZTDDR_ColorChoiceStrategy",
                                      "ZTDDR_ShowConnectingLines",
                                      "ZTDDR_ConnectingLineStyle",
                                      "ZTDDR_LineThicknessSetting",
                                      "ZTDDR_UseSolidLine",
                                      "ZTDDR_ShowDataPoints",
                                      "ZTDDR_DataPointSize",
                                      "ZTDDR_ShowDataSymbol",
                                      "ZTDDR_DataSymbolSize",
                                      "ZTDDR_ApplyMasterOpacity",
                                      "ZTDDR_MasterOpacity",
                                      "ZTDDR_AntialiasedDrawing",
                                      "ZTDDR_ShowSelectedStatistics",
                                      "ZTDDR_ShowMinimumStatistic",
                                      "ZTDDR_ShowMaximumStatistic",
                                      "ZTDDR_ShowMeanStatistic",
                                      "ZTDDR_ShowStandardDeviationStatistic",
                                      "ZTDDR_ShowStandardDeviationStatisticGradient",
                                      "ZTDDR_ShowModeStatistic",
                                      "ZTDDR_ShowMedianStatistic",
                                      "ZTDDR_StatisticsOpacity",
                                      "ZTDDR_ShowNonTimeIndependentStatistics",
                                      "ZTDDR_DataSmoothingSpan",
                                      "ZTDDR_IndependentOffset",
                                      "ZTDDR_DependentOffset",
                                      "ZTDDR_ZTDDR_ShowUncertainty",
                                      "ZTDDR_ShowIndependentUncertainty",
                                      "ZTDDR_ShowDependentUncertainty",
                                      "ZTDDR_ZTDDR_ShowAreaUnderCurve",
                                      "ZTDDR_DataPointAppearance",
                                      "ZTDDR_ShowHeadOfDataWhenRecording",
                                      "ZTDDR_UseBlackForConnectingLine",
                                      "ZTDDR_FillDescenderOrRectangle",
                                      "ZTDDR_LockRenderer"};

int ReadInt(const QDomElement& element, const QString& name)
{
    return element.attribute(name).toInt();
}
double ReadDouble(const QDomElement& element, const QString& name)
{
    return element.attribute(name).toDouble();
}

// A size in pixels from a document: an outside value that the drawing code would otherwise trust.
int ReadSize(const QDomElement& element, const QString& name)
{
    return std::min(std::max(ReadInt(element, name), 0), ZDataRenderBasicProperties::MaximumRestoredSize);
}

double ClampStatisticsOpacity(double opacity)
{
    if (opacity > 1.0)
        return 1.0;
    if (opacity <= 0.0)
        return 0.05;
    return opacity;
}
} // namespace

ZDataRenderBasicProperties::ZDataRenderBasicProperties() = default;

QString ZDataRenderBasicProperties::GetUndoRedoName(AvailableProperties property) const
{
    const int index = static_cast<int>(property);
    if (index < ShowRenderer || index > LockRenderer)
        return QString::fromLatin1(kUndoRedoNames[NoneSelected]);
    return QString::fromLatin1(kUndoRedoNames[index]);
}

void ZDataRenderBasicProperties::SaveAttributes(QDomElement& parent)
{
    QDomElement element = parent.ownerDocument().createElement(ElementName);
    if (element.isNull())
        return;
    DomUtils::SetAttribute(element, kUsageName, mUsageName);
    DomGuiUtils::WriteColor(element, kBaseColor, mBaseColor);
    DomUtils::SetAttribute(element, kLineStyle, mLineStyle);
    PlotAttributeFlags::Write(element, kShowRenderer, mShowRenderer);
    PlotAttributeFlags::Write(element, kLockRenderer, mLockRenderer);
    PlotAttributeFlags::Write(element, kShowCurveFits, mShowCurveFits);
    PlotAttributeFlags::Write(element, kActive, mActive);
    DomUtils::SetAttribute(element, kColorChoiceStrategy, mColorChoiceStrategy);
    PlotAttributeFlags::Write(element, kShowConnectingLines, mShowConnectingLines);
    DomUtils::SetAttribute(element, kConnectingLineStyle, mConnectingLineStyle);
    DomUtils::SetAttribute(element, kLineThicknessSetting, mLineThicknessSetting);
    PlotAttributeFlags::Write(element, kUseSolidLine, mUseSolidLine);
    PlotAttributeFlags::Write(element, kShowDataPoints, mShowDataPoints);
    DomUtils::SetAttribute(element, kDataPointSize, mDataPointSize);
    PlotAttributeFlags::Write(element, kShowDataSymbol, mShowDataSymbol);
    DomUtils::SetAttribute(element, kDataSymbolSize, mDataSymbolSize);
    PlotAttributeFlags::Write(element, kApplyMasterOpacity, mApplyMasterOpacity);
    DomUtils::SetAttribute(element, kMasterOpacity, mMasterOpacity);
    PlotAttributeFlags::Write(element, kAntialiasedDrawing, mAntialiasedDrawing);
    PlotAttributeFlags::Write(element, kShowSelectedStatistics, mShowSelectedStatistics);
    PlotAttributeFlags::Write(element, kShowMinimumStatistic, mShowMinimumStatistic);
    PlotAttributeFlags::Write(element, kShowMaximumStatistic, mShowMaximumStatistic);
    PlotAttributeFlags::Write(element, kShowMeanStatistic, mShowMeanStatistic);
    PlotAttributeFlags::Write(element, kShowStandardDeviationStatistic, mShowStandardDeviationStatistic);
    PlotAttributeFlags::Write(element, kShowStandardDeviationStatisticGradient,
                              mShowStandardDeviationStatisticGradient);
    PlotAttributeFlags::Write(element, kShowModeStatistic, mShowModeStatistic);
    PlotAttributeFlags::Write(element, kShowMedianStatistic, mShowMedianStatistic);
    DomUtils::SetAttribute(element, kStatisticsOpacity, mStatisticsOpacity);
    DomUtils::SetAttribute(element, kSmoothingPointCount, mDataSmoothingSpan);
    DomUtils::SetAttribute(element, kIndependentOffset, mIndependentOffset);
    DomUtils::SetAttribute(element, kDependentOffset, mDependentOffset);
    PlotAttributeFlags::Write(element, kShowUncertainty, mShowUncertainty);
    PlotAttributeFlags::Write(element, kShowIndependentUncertainty, GetShowIndependentUncertainty());
    PlotAttributeFlags::Write(element, kShowDependentUncertainty, GetShowDependentUncertainty());
    PlotAttributeFlags::Write(element, kShowAreaUnderCurve, mShowAreaUnderCurve);
    DomUtils::SetAttribute(element, kDataPointAppearance, mDataPointAppearance);
    DomUtils::WriteBool(element, kUseBlackForConnectingLine, mUseBlackForConnectingLine);
    DomUtils::WriteBool(element, kFillDescenderOrRectangle, mFillDescenderOrRectangle);
    parent.appendChild(element);
}

void ZDataRenderBasicProperties::RestoreAttributes(QDomElement& parent)
{
    QDomElement element = parent.firstChildElement(ElementName);
    if (element.isNull())
        return;

    mUsageName = element.attribute(kUsageName);
    QColor color;
    DomGuiUtils::ReadColor(element, kBaseColor, color);
    mBaseColor = color;
    OnBaseColorChanged();

    if (element.hasAttribute(kShowRenderer))
        SetShowRenderer(PlotAttributeFlags::Read(element, kShowRenderer));
    if (element.hasAttribute(kLockRenderer))
        SetLockRenderer(PlotAttributeFlags::Read(element, kLockRenderer));
    if (element.hasAttribute(kShowCurveFits))
        SetShowCurveFits(PlotAttributeFlags::Read(element, kShowCurveFits));

    mLineStyle = ReadInt(element, kLineStyle);
    mActive = PlotAttributeFlags::Read(element, kActive);
    mColorChoiceStrategy = ReadInt(element, kColorChoiceStrategy);
    mShowConnectingLines = PlotAttributeFlags::Read(element, kShowConnectingLines);
    mConnectingLineStyle = ReadInt(element, kConnectingLineStyle);
    mLineThicknessSetting = ReadSize(element, kLineThicknessSetting);
    mUseSolidLine = PlotAttributeFlags::Read(element, kUseSolidLine);
    mShowDataPoints = PlotAttributeFlags::Read(element, kShowDataPoints);

    if (!element.attribute(kDataPointSize).isEmpty())
        mDataPointSize = ReadSize(element, kDataPointSize);
    if (!element.attribute(kDataSymbolSize).isEmpty())
        mDataSymbolSize = ReadSize(element, kDataSymbolSize);

    mShowDataSymbol = PlotAttributeFlags::Read(element, kShowDataSymbol);
    mApplyMasterOpacity = PlotAttributeFlags::Read(element, kApplyMasterOpacity);
    mMasterOpacity = ReadDouble(element, kMasterOpacity);
    mAntialiasedDrawing = PlotAttributeFlags::Read(element, kAntialiasedDrawing);

    SetShowSelectedStatistics(PlotAttributeFlags::Read(element, kShowSelectedStatistics));
    SetShowMinimumStatistic(PlotAttributeFlags::Read(element, kShowMinimumStatistic));
    SetShowMaximumStatistic(PlotAttributeFlags::Read(element, kShowMaximumStatistic));
    SetShowMeanStatistic(PlotAttributeFlags::Read(element, kShowMeanStatistic));
    SetShowStandardDeviationStatistic(PlotAttributeFlags::Read(element, kShowStandardDeviationStatistic));
    SetShowStandardDeviationStatisticGradient(
        PlotAttributeFlags::Read(element, kShowStandardDeviationStatisticGradient));
    SetShowModeStatistic(PlotAttributeFlags::Read(element, kShowModeStatistic));
    SetShowMedianStatistic(PlotAttributeFlags::Read(element, kShowMedianStatistic));

    mStatisticsOpacity = ReadDouble(element, kStatisticsOpacity);
    SetShowNonTimeIndependentStatistic(PlotAttributeFlags::Read(element, kShowNonTimeIndependentStatistic));

    mDataSmoothingSpan = ReadInt(element, kSmoothingPointCount);
    mIndependentOffset = ReadDouble(element, kIndependentOffset);
    mDependentOffset = ReadDouble(element, kDependentOffset);
    SetShowUncertainty(PlotAttributeFlags::Read(element, kShowUncertainty));
    SetShowIndependentUncertainty(PlotAttributeFlags::Read(element, kShowIndependentUncertainty));
    SetShowDependentUncertainty(PlotAttributeFlags::Read(element, kShowDependentUncertainty));
    SetShowAreaUnderCurve(PlotAttributeFlags::Read(element, kShowAreaUnderCurve));
    OnDataSmoothingSpanChanged();
    OnIndependentOffsetChanged();
    OnDependentOffsetChanged();

    mDataPointAppearance = 0;
    if (element.hasAttribute(kDataPointAppearance))
        mDataPointAppearance = ReadInt(element, kDataPointAppearance);

    bool flag = false;
    DomUtils::ReadBool(element, kUseBlackForConnectingLine, flag);
    mUseBlackForConnectingLine = flag;
    flag = false;
    DomUtils::ReadBool(element, kFillDescenderOrRectangle, flag);
    mFillDescenderOrRectangle = flag;

    OnActiveChanged();
}

void ZDataRenderBasicProperties::CopyBasicProperties(const ZDataRenderBasicProperties& other)
{
    SetLineThicknessSetting(other.mLineThicknessSetting);
    SetShowConnectingLines(other.mShowConnectingLines);
    SetConnectingLineStyle(other.mConnectingLineStyle);
    SetColorChoiceStrategy(other.mColorChoiceStrategy);
    SetShowDataPoints(other.mShowDataPoints);
    SetDataPointSize(other.mDataPointSize);
    SetShowHeadOfDataWhenRecording(other.mShowHeadOfDataWhenRecording);
    SetDataPointAppearance(other.mDataPointAppearance);
    SetUseSolidLine(other.mUseSolidLine);
    SetApplyMasterOpacity(other.mApplyMasterOpacity);
    SetAntialiasedDrawing(other.mAntialiasedDrawing);
    SetShowDataSymbol(other.mShowDataSymbol);
    SetDataSymbolSize(other.mDataSymbolSize);
    SetShowSelectedStatistics(other.mShowSelectedStatistics);
    SetShowMinimumStatistic(other.mShowMinimumStatistic);
    SetShowMaximumStatistic(other.mShowMaximumStatistic);
    SetShowMeanStatistic(other.mShowMeanStatistic);
    SetShowStandardDeviationStatistic(other.mShowStandardDeviationStatistic);
    SetShowStandardDeviationStatisticGradient(other.mShowStandardDeviationStatisticGradient);
    SetStatisticsOpacity(ClampStatisticsOpacity(other.mStatisticsOpacity));
    SetShowNonTimeIndependentStatistic(other.mShowNonTimeIndependentStatistic);
    SetBaseFont(QFont(other.mBaseFont));
    SetUseBlackForConnectingLine(other.mUseBlackForConnectingLine);
    SetFillDescenderOrRectangle(other.mFillDescenderOrRectangle);
    SetShowIndependentUncertainty(other.GetShowIndependentUncertainty());
    SetShowDependentUncertainty(other.GetShowDependentUncertainty());
}

QColor ZDataRenderBasicProperties::GetDrawingColor() const
{
    QColor color = mBaseColor;
    if (mActive)
    {
        if (mApplyMasterOpacity)
            color.setAlpha(static_cast<int>(mMasterOpacity));
        return color;
    }
    switch (mColorChoiceStrategy)
    {
    case 2:
        color.setAlpha(mApplyMasterOpacity ? static_cast<int>(std::max(mMasterOpacity * 0.5, 1.0)) : 80);
        return color;
    case 1:
        color = mInactiveColor;
        if (mApplyMasterOpacity)
            color.setAlpha(static_cast<int>(mMasterOpacity));
        return color;
    default:
        return color;
    }
}

void ZDataRenderBasicProperties::SetDataSymbol(const ZDataSymbol& symbol)
{
    mDataSymbolRenderer = ZDataSymbolRenderer(symbol);
    mDataSymbolRenderer.GetDataSymbol().SetSize(mDataSymbolSize);
    OnDataSymbolChanged();
}
