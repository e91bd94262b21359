/*
 * Names, saves, restores and copies the shared drawing settings, and works out the colour to draw
 * with. Naming, saving and restoring expand the property table from the header with a local macro,
 * so one row decides how a property behaves in each. The macros paste the row's words into member,
 * setter and hook names, which is why a wrong word in a row shows up as a compile error here.
 * Restoring walks the table once per step, because the order in which values are set and hooks run
 * matters.
 */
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
// The usage name is no row of the property table, so its attribute is written and read by hand.
const QString kUsageName = QStringLiteral("ZTDDRBPUsageName");
const char* const kNoneSelectedName = "ZTDDR_NoneSelected";

// A missing or unreadable attribute gives 0, so a property read this way loses its current value
// when the document lacks it.
int ReadIntOrZero(const QDomElement& element, const QString& name)
{
    return element.attribute(name).toInt();
}
double ReadDouble(const QDomElement& element, const QString& name)
{
    return element.attribute(name).toDouble();
}

// A member's value as the document writes it: flags through the plot's own spelling, numbers plainly.
template <typename T> T ReadValue(const QDomElement& element, const QString& name);
// The general template has no body, so a property type without a specialisation here fails at link
// time. Colours have none and are read in the First step instead.
template <> bool ReadValue<bool>(const QDomElement& element, const QString& name)
{
    return PlotAttributeFlags::Read(element, name);
}
template <> int ReadValue<int>(const QDomElement& element, const QString& name)
{
    return ReadIntOrZero(element, name);
}
template <> double ReadValue<double>(const QDomElement& element, const QString& name)
{
    return ReadDouble(element, name);
}

// A size in pixels from a document: an outside value that the drawing code would otherwise trust.
int ReadSize(const QDomElement& element, const QString& name)
{
    // For example -5 becomes 0 and 250 becomes 100, while text that is no number becomes 0.
    return std::min(std::max(ReadIntOrZero(element, name), 0),
                    ZDataRenderBasicProperties::MaximumRestoredSize);
}

// Brings an opacity to a visible fraction: 1.5 becomes 1.0 and 0 or -1 becomes 0.05. A small
// positive value such as 0.01 is kept as it is, since only zero and below are raised.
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

// Finds the text by a switch with one case per table row. NoneSelected has no row and takes the
// default branch, as does a number outside the enumeration. Two rows with the same Id would give a
// duplicate case and not compile.
QString ZDataRenderBasicProperties::GetUndoRedoName(AvailableProperties property) const
{
#define KAVRI_PROPERTY_UNDO_NAME(Name, Id, Type, Save, Key, Restore, Undo, UndoText)                         \
    case Name:                                                                                               \
        return QString::fromLatin1(UndoText);
    switch (property)
    {
        KAVRI_RENDER_BASIC_PROPERTIES(KAVRI_PROPERTY_UNDO_NAME)
    default:
        return QString::fromLatin1(kNoneSelectedName);
    }
#undef KAVRI_PROPERTY_UNDO_NAME
}

// Writes one attribute per table row, in table order, and appends the element to the parent only
// when it is complete.
void ZDataRenderBasicProperties::SaveAttributes(QDomElement& parent)
{
    QDomElement element = parent.ownerDocument().createElement(ElementName);
    if (element.isNull())
        return;
    DomUtils::SetAttribute(element, kUsageName, mUsageName);
// One macro per word of the Save column. Most read the member directly; FlagViaGetter goes through
// the virtual getter, so that a deriving class which keeps the flag itself has its own value
// written.
#define KAVRI_SAVE_Flag(Name, Key) PlotAttributeFlags::Write(element, Key, m##Name);
#define KAVRI_SAVE_FlagViaGetter(Name, Key) PlotAttributeFlags::Write(element, Key, Get##Name());
#define KAVRI_SAVE_Bool(Name, Key) DomUtils::WriteBool(element, Key, m##Name);
#define KAVRI_SAVE_Number(Name, Key) DomUtils::SetAttribute(element, Key, m##Name);
#define KAVRI_SAVE_Color(Name, Key) DomGuiUtils::WriteColor(element, Key, m##Name);
#define KAVRI_SAVE_None(Name, Key)
// The prefix and the key are joined as adjacent literals, so the LineStyle row is written as
// "ZTDDRBPLineStyle". RestoreAttributes builds its names the same way, and the two must stay
// alike.
#define KAVRI_PROPERTY_SAVE(Name, Id, Type, Save, Key, Restore, Undo, UndoText)                              \
    KAVRI_SAVE_##Save(Name, QStringLiteral("ZTDDRBP" Key))
    KAVRI_RENDER_BASIC_PROPERTIES(KAVRI_PROPERTY_SAVE)
#undef KAVRI_PROPERTY_SAVE
#undef KAVRI_SAVE_Flag
#undef KAVRI_SAVE_FlagViaGetter
#undef KAVRI_SAVE_Bool
#undef KAVRI_SAVE_Number
#undef KAVRI_SAVE_Color
#undef KAVRI_SAVE_None
    parent.appendChild(element);
}

// Sets the values in a fixed series of steps. Some kinds call the setter and so run its hook at
// once, others store the member silently, and a few store first and run the hook in a later step.
void ZDataRenderBasicProperties::RestoreAttributes(QDomElement& parent)
{
    QDomElement element = parent.firstChildElement(ElementName);
    if (element.isNull())
        return;

    // Stored directly, without SetUsageName, so an override of that setter is not told. A missing
    // attribute leaves the name empty.
    mUsageName = element.attribute(kUsageName);
    // The steps keep the order in which earlier builds set values and ran hooks, since a hook may read
    // values set before it.
    enum Step
    {
        // The enumerators are the loop's counter values, so their order here is the order of
        // execution. A new step has to stand before StepCount or the loop will not reach it.
        FirstStep,
        IfPresentStep,
        MemberStep,
        SetterStep,
        LateMemberStep,
        LateSetterStep,
        DeferredMemberStep,
        LastSetterStep,
        DeferredHookStep,
        TailStep,
        LastHookStep,
        StepCount
    };
    // Each restore kind acts in its steps only.
#define KAVRI_RESTORE_First(Name, Type, Key)                                                                 \
    if (step == FirstStep)                                                                                   \
    {                                                                                                        \
        Type value;                                                                                          \
        DomGuiUtils::ReadColor(element, Key, value);                                                         \
        m##Name = value;                                                                                     \
        On##Name##Changed();                                                                                 \
    }
// When the attribute is missing, the current value stays and no hook runs. The setters used here
// are virtual, so overrides take part.
#define KAVRI_RESTORE_IfPresent(Name, Type, Key)                                                             \
    if (step == IfPresentStep && element.hasAttribute(Key))                                                  \
        Set##Name(PlotAttributeFlags::Read(element, Key));
// Stores without running the hook. A missing number becomes 0 here and does not fall back to the
// default.
#define KAVRI_RESTORE_Member(Name, Type, Key)                                                                \
    if (step == MemberStep)                                                                                  \
        m##Name = ReadValue<Type>(element, Key);
// The value is in place from the member step on, but its hook waits for the very last step, when
// the other values have been read.
#define KAVRI_RESTORE_MemberHookLast(Name, Type, Key)                                                        \
    if (step == MemberStep)                                                                                  \
        m##Name = ReadValue<Type>(element, Key);                                                             \
    if (step == LastHookStep)                                                                                \
        On##Name##Changed();
#define KAVRI_RESTORE_Size(Name, Type, Key)                                                                  \
    if (step == MemberStep)                                                                                  \
        m##Name = ReadSize(element, Key);
// A missing or empty attribute keeps the current size, whereas a written "0" is taken as 0.
#define KAVRI_RESTORE_SizeIfSet(Name, Type, Key)                                                             \
    if (step == MemberStep && !element.attribute(Key).isEmpty())                                             \
        m##Name = ReadSize(element, Key);
#define KAVRI_RESTORE_Setter(Name, Type, Key)                                                                \
    if (step == SetterStep)                                                                                  \
        Set##Name(PlotAttributeFlags::Read(element, Key));
#define KAVRI_RESTORE_LateMember(Name, Type, Key)                                                            \
    if (step == LateMemberStep)                                                                              \
        m##Name = ReadValue<Type>(element, Key);
#define KAVRI_RESTORE_LateSetter(Name, Type, Key)                                                            \
    if (step == LateSetterStep)                                                                              \
        Set##Name(PlotAttributeFlags::Read(element, Key));
// The members of this kind are all stored before the first of their hooks runs, so a hook for one
// offset already sees the other offset and the smoothing span from the document.
#define KAVRI_RESTORE_Deferred(Name, Type, Key)                                                              \
    if (step == DeferredMemberStep)                                                                          \
        m##Name = ReadValue<Type>(element, Key);                                                             \
    if (step == DeferredHookStep)                                                                            \
        On##Name##Changed();
#define KAVRI_RESTORE_LastSetter(Name, Type, Key)                                                            \
    if (step == LastSetterStep)                                                                              \
        Set##Name(PlotAttributeFlags::Read(element, Key));
// Reading a document without this attribute resets the value to zero; what the object held before
// does not survive.
#define KAVRI_RESTORE_ZeroUnlessPresent(Name, Type, Key)                                                     \
    if (step == TailStep)                                                                                    \
        m##Name = element.hasAttribute(Key) ? ReadValue<Type>(element, Key) : Type(0);
// The local flag starts as false so that nothing of the old member value can carry over.
#define KAVRI_RESTORE_FalseUnlessPresent(Name, Type, Key)                                                    \
    if (step == TailStep)                                                                                    \
    {                                                                                                        \
        bool flag = false;                                                                                   \
        DomUtils::ReadBool(element, Key, flag);                                                              \
        m##Name = flag;                                                                                      \
    }
#define KAVRI_RESTORE_None(Name, Type, Key)
// Pastes the Restore word into the macro name. A kind's macro compares the loop's step variable,
// so this can expand only inside the loop below.
#define KAVRI_PROPERTY_RESTORE(Name, Id, Type, Save, Key, Restore, Undo, UndoText)                           \
    KAVRI_RESTORE_##Restore(Name, Type, QStringLiteral("ZTDDRBP" Key))
    // Each pass goes through the whole table, and rows of the same step act in table order.
    // Active, for example, is stored in pass 2 and its hook runs in pass 10.
    for (int step = FirstStep; step < StepCount; ++step)
    {
        KAVRI_RENDER_BASIC_PROPERTIES(KAVRI_PROPERTY_RESTORE)
    }
#undef KAVRI_PROPERTY_RESTORE
#undef KAVRI_RESTORE_First
#undef KAVRI_RESTORE_IfPresent
#undef KAVRI_RESTORE_Member
#undef KAVRI_RESTORE_MemberHookLast
#undef KAVRI_RESTORE_Size
#undef KAVRI_RESTORE_SizeIfSet
#undef KAVRI_RESTORE_Setter
#undef KAVRI_RESTORE_LateMember
#undef KAVRI_RESTORE_LateSetter
#undef KAVRI_RESTORE_Deferred
#undef KAVRI_RESTORE_LastSetter
#undef KAVRI_RESTORE_ZeroUnlessPresent
#undef KAVRI_RESTORE_FalseUnlessPresent
#undef KAVRI_RESTORE_None
}

// Goes through the setters, so hooks run one by one while later values are still the old ones. The
// base colour, active flag, visibility, lock and offsets remain the target's own.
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
    // The setter does not limit its value, so the limit is applied here: a source holding 0
    // arrives as 0.05.
    SetStatisticsOpacity(ClampStatisticsOpacity(other.mStatisticsOpacity));
    SetShowNonTimeIndependentStatistic(other.mShowNonTimeIndependentStatistic);
    SetBaseFont(QFont(other.mBaseFont));
    SetUseBlackForConnectingLine(other.mUseBlackForConnectingLine);
    SetFillDescenderOrRectangle(other.mFillDescenderOrRectangle);
    // Read through the virtual getters, because a deriving class may keep these two flags in its
    // own members.
    SetShowIndependentUncertainty(other.GetShowIndependentUncertainty());
    SetShowDependentUncertainty(other.GetShowDependentUncertainty());
}

// An active object draws in its base colour. An inactive one is faded, greyed or left alone,
// depending on the strategy. Only the alpha is changed by the opacity settings, never the stored
// colour.
QColor ZDataRenderBasicProperties::GetDrawingColor() const
{
    QColor color = mBaseColor;
    if (mActive)
    {
        // The master opacity is used directly as an alpha from 0 to 255 and loses its fraction, so
        // the default 25.0 gives alpha 25.
        if (mApplyMasterOpacity)
            color.setAlpha(static_cast<int>(mMasterOpacity));
        return color;
    }
    switch (mColorChoiceStrategy)
    {
    // Strategy 2 fades the base colour to half the master opacity, at least 1 so that it does not
    // vanish: 25.0 gives 12.5 and then alpha 12. Without master opacity the alpha is a fixed 80.
    case 2:
        color.setAlpha(mApplyMasterOpacity ? static_cast<int>(std::max(mMasterOpacity * 0.5, 1.0)) : 80);
        return color;
    // Strategy 1 drops the base colour for the common inactive grey, opaque unless the master
    // opacity applies.
    case 1:
        color = mInactiveColor;
        if (mApplyMasterOpacity)
            color.setAlpha(static_cast<int>(mMasterOpacity));
        return color;
    // With another strategy an inactive object keeps its base colour, and the master opacity is
    // not applied.
    default:
        return color;
    }
}

void ZDataRenderBasicProperties::SetDataSymbol(const ZDataSymbol& symbol)
{
    // The new renderer replaces the old one whole, including its size, so the size setting has to
    // be put back before the hook runs and anyone uses the image.
    mDataSymbolRenderer = ZDataSymbolRenderer(symbol);
    mDataSymbolRenderer.GetDataSymbol().SetSize(mDataSymbolSize);
    OnDataSymbolChanged();
}
