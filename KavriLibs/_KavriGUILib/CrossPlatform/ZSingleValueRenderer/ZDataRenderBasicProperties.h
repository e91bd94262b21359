/*
 * Holds the shared drawing settings together with the table that describes them. The table
 * generates the enumerators here and the naming, saving and restoring code in the .cpp file, while
 * fields, getters, setters and hooks are written by hand. The two halves meet by name: a row's
 * stem must match the member, and, depending on its Save and Restore words, also the getter,
 * setter or hook. A change normally runs from a setter to the field and on to a virtual hook, but
 * restoring a document stores some fields without their hook, so a deriving class cannot count on
 * hooks alone after a restore.
 */
#pragma once
#include "ZDataSymbolRenderer.h"
#include "ZDataToken.h"

#include <QColor>
#include <QDomElement>
#include <QFont>
#include <QString>

// A forward declaration is enough because SetDataSymbol takes the symbol by reference. The symbol
// renderer is a member and the token is returned by value, so their headers are needed.
class ZDataSymbol;

// Every property an undo command names, once, in the order a document writes them:
// X(Name, Id, Type, Save, Key, Restore, Undo, UndoText)
//   Name      the stem of the getter, setter and member, and the enumerator
//   Id        the enumerator's value, which undo texts and documents of earlier builds know
//   Save      Flag, FlagViaGetter, Bool, Number, Color or None: how the document keeps it
//   Key       the attribute's name after "ZTDDRBP"
//   Restore   when reading a document sets it (the steps run in the order RestoreAttributes lists)
//   Undo      Plain, AtLeastOne, ClampedOpacity or None: how an undo command stores it
#define KAVRI_RENDER_BASIC_PROPERTIES(X)                                                                     \
    X(BaseColor, 2, QColor, Color, "BaseColor", First, None, "ZTDDR_BaseColor")                              \
    X(LineStyle, 3, int, Number, "LineStyle", Member, None, "ZTDDR_LineStyle")                               \
    X(ShowRenderer, 1, bool, Flag, "ShowRenderer", IfPresent, Plain, "ZTDDR_ShowRenderer")                   \
    X(LockRenderer, 38, bool, Flag, "LockRenderer", IfPresent, Plain, "ZTDDR_LockRenderer")                  \
    X(ShowCurveFits, 39, bool, Flag, "ShowCurveFits", IfPresent, Plain, "ZTDDR_NoneSelected")                \
    X(Active, 4, bool, Flag, "Active", MemberHookLast, Plain, "ZTDDR_Active")                                \
    X(ColorChoiceStrategy, 5, int, Number, "ColorChoiceStrategy", Member, None, "ZTDDR_ColorChoiceStrategy") \
    X(ShowConnectingLines, 6, bool, Flag, "ShowConnectingLines", Member, Plain, "ZTDDR_ShowConnectingLines") \
    X(ConnectingLineStyle, 7, int, Number, "ConnectingLineStyle", Member, None, "ZTDDR_ConnectingLineStyle") \
    X(LineThicknessSetting, 8, int, Number, "LineThicknessSetting", Size, Plain,                             \
      "ZTDDR_LineThicknessSetting")                                                                          \
    X(UseSolidLine, 9, bool, Flag, "UseSolidLine", Member, Plain, "ZTDDR_UseSolidLine")                      \
    X(ShowDataPoints, 10, bool, Flag, "ShowDataPoints", Member, Plain, "ZTDDR_ShowDataPoints")               \
    X(DataPointSize, 11, int, Number, "DataPointSize", SizeIfSet, Plain, "ZTDDR_DataPointSize")              \
    X(ShowDataSymbol, 12, bool, Flag, "ShowDataSymbol", Member, Plain, "ZTDDR_ShowDataSymbol")               \
    X(DataSymbolSize, 13, int, Number, "DataSymbolSize", SizeIfSet, None, "ZTDDR_DataSymbolSize")            \
    X(ApplyMasterOpacity, 14, bool, Flag, "ApplyMasterOpacity", Member, Plain, "ZTDDR_ApplyMasterOpacity")   \
    X(MasterOpacity, 15, double, Number, "MasterOpacity", Member, AtLeastOne, "ZTDDR_MasterOpacity")         \
    X(AntialiasedDrawing, 16, bool, Flag, "AntialiasedDrawing", Member, Plain, "ZTDDR_AntialiasedDrawing")   \
    X(ShowSelectedStatistics, 17, bool, Flag, "ShowSelectedStatistics", Setter, Plain,                       \
      "ZTDDR_ShowSelectedStatistics")                                                                        \
    X(ShowMinimumStatistic, 18, bool, Flag, "ShowMinimumStatistic", Setter, Plain,                           \
      "ZTDDR_ShowMinimumStatistic")                                                                          \
    X(ShowMaximumStatistic, 19, bool, Flag, "ShowMaximumStatistic", Setter, Plain,                           \
      "ZTDDR_ShowMaximumStatistic")                                                                          \
    X(ShowMeanStatistic, 20, bool, Flag, "ShowMeanStatistic", Setter, Plain, "ZTDDR_ShowMeanStatistic")      \
    X(ShowStandardDeviationStatistic, 21, bool, Flag, "ShowStandardDeviationStatistic", Setter, Plain,       \
      "ZTDDR_ShowStandardDeviationStatistic")                                                                \
    X(ShowStandardDeviationStatisticGradient, 22, bool, Flag, "ShowStandardDeviationStatisticGradient",      \
      Setter, Plain, "ZTDDR_ShowStandardDeviationStatisticGradient")                                         \
    X(ShowModeStatistic, 23, bool, Flag, "ShowModeStatistic", Setter, Plain, "ZTDDR_ShowModeStatistic")      \
    X(ShowMedianStatistic, 24, bool, Flag, "ShowMedianStatistic", Setter, Plain,                             \
      "ZTDDR_ShowMedianStatistic")                                                                           \
    X(StatisticsOpacity, 25, double, Number, "StatisticsOpacity", LateMember, ClampedOpacity,                \
      "ZTDDR_StatisticsOpacity")                                                                             \
    X(ShowNonTimeIndependentStatistic, 26, bool, None, "ShowNonTimeIndependentStatistic", LateSetter, Plain, \
      "ZTDDR_ShowNonTimeIndependentStatistics")                                                              \
    X(DataSmoothingSpan, 27, int, Number, "SmoothingPointCount", Deferred, Plain, "ZTDDR_DataSmoothingSpan") \
    X(IndependentOffset, 28, double, Number, "IndependentOffset", Deferred, Plain,                           \
      "ZTDDR_IndependentOffset")                                                                             \
    X(DependentOffset, 29, double, Number, "DependentOffset", Deferred, Plain, "ZTDDR_DependentOffset")      \
    X(ShowUncertainty, 30, bool, Flag, "ShowUncertainty", LastSetter, Plain, "ZTDDR_ZTDDR_ShowUncertainty")  \
    X(ShowIndependentUncertainty, 31, bool, FlagViaGetter, "ShowIndependentUncertainty", LastSetter, Plain,  \
      "ZTDDR_ShowIndependentUncertainty")                                                                    \
    X(ShowDependentUncertainty, 32, bool, FlagViaGetter, "ShowDependentUncertainty", LastSetter, Plain,      \
      "ZTDDR_ShowDependentUncertainty")                                                                      \
    X(ShowAreaUnderCurve, 33, bool, Flag, "ShowAreaUnderCurve", LastSetter, Plain,                           \
      "ZTDDR_ZTDDR_ShowAreaUnderCurve")                                                                      \
    X(DataPointAppearance, 34, int, Number, "DataPointAppearance", ZeroUnlessPresent, None,                  \
      "ZTDDR_DataPointAppearance")                                                                           \
    X(ShowHeadOfDataWhenRecording, 35, bool, None, "ShowHeadOfDataWhenRecording", None, Plain,               \
      "ZTDDR_ShowHeadOfDataWhenRecording")                                                                   \
    X(UseBlackForConnectingLine, 36, bool, Bool, "UseBlackForConnectingLine", FalseUnlessPresent, Plain,     \
      "ZTDDR_UseBlackForConnectingLine")                                                                     \
    X(FillDescenderOrRectangle, 37, bool, Bool, "FillDescenderOrRectangle", FalseUnlessPresent, Plain,       \
      "ZTDDR_FillDescenderOrRectangle")

// The appearance and behaviour settings that every drawable of a plot shares: the plot area, the trace
// renderer and the single-value renderer derive from it. It holds values and decides nothing about
// drawing; every setter stores and then calls the property's change hook, which deriving classes
// override to react.
class ZDataRenderBasicProperties
{
public:
    // One property, as the undo commands name it.
    enum AvailableProperties : int
    {
        // Stands for no property. No table row has the value 0, and GetUndoRedoName answers it in
        // its default branch.
        NoneSelected = 0,
// Uses only the first two columns and swallows the rest, giving for example "BaseColor = 2,". The
// table is in document order, not in order of value, so the numbers must stay explicit:
// ShowRenderer is third in the table but has the value 1.
#define KAVRI_PROPERTY_ENUMERATOR(Name, Id, ...) Name = Id,
        KAVRI_RENDER_BASIC_PROPERTIES(KAVRI_PROPERTY_ENUMERATOR)
#undef KAVRI_PROPERTY_ENUMERATOR
    };

    // The tag that saving writes and restoring looks for. With another text here, elements in
    // existing documents would no longer be found and their settings would be passed over.
    static const QString ElementName;
    // Sizes read from a document are bounded to this many pixels.
    static constexpr int MaximumRestoredSize = 100;

    // The starting values come from the field initialisers below, so no hook runs during
    // construction.
    ZDataRenderBasicProperties();
    virtual ~ZDataRenderBasicProperties() = default;
    // Copying is closed off so that settings move from one object to another through
    // CopyBasicProperties, which runs the hooks and leaves out what belongs to the object itself.
    ZDataRenderBasicProperties(const ZDataRenderBasicProperties&) = delete;
    ZDataRenderBasicProperties& operator=(const ZDataRenderBasicProperties&) = delete;

    // Returns the key text from the property's table row, or the none-selected text. Virtual, so a
    // deriving class can answer differently.
    virtual QString GetUndoRedoName(AvailableProperties property) const;
    // Appends one element of these values to the parent.
    virtual void SaveAttributes(QDomElement& parent);
    // Reads the parent's first element of these values; without one nothing changes.
    virtual void RestoreAttributes(QDomElement& parent);

    // Copies a fixed subset of another set, each followed by its hook.
    void CopyBasicProperties(const ZDataRenderBasicProperties& other);
    // The colour the renderers draw with, from the active state and the colour-choice strategy.
    QColor GetDrawingColor() const;

    // The plain stored colour. What is drawn may differ in alpha or be grey, which GetDrawingColor
    // works out.
    QColor GetBaseColor() const
    {
        return mBaseColor;
    }
    // Shows the pattern of the setters that follow: the field is stored first, so the hook can
    // read the new value through the getter. There is no comparison with the old value, so setting
    // an equal value runs the hook again, and a hook that calls its own setter would not end.
    void SetBaseColor(const QColor& value)
    {
        mBaseColor = value;
        OnBaseColorChanged();
    }
    int GetLineStyle() const
    {
        return mLineStyle;
    }
    // Restoring a document stores this value without running the hook.
    void SetLineStyle(int value)
    {
        mLineStyle = value;
        OnLineStyleChanged();
    }
    bool GetShowRenderer() const
    {
        return mShowRenderer;
    }
    // Virtual, so a deriving class can step in before the value is stored. Restoring calls it only
    // when the document has the attribute.
    virtual void SetShowRenderer(bool value)
    {
        mShowRenderer = value;
        OnShowRendererChanged();
    }
    bool GetLockRenderer() const
    {
        return mLockRenderer;
    }
    // Restored like the visibility: through this virtual setter, and only if the attribute is
    // there.
    virtual void SetLockRenderer(bool value)
    {
        mLockRenderer = value;
        OnLockRendererChanged();
    }
    bool GetUseSolidLine() const
    {
        return mUseSolidLine;
    }
    void SetUseSolidLine(bool value)
    {
        mUseSolidLine = value;
        OnUseSolidLineChanged();
    }
    bool GetShowConnectingLines() const
    {
        return mShowConnectingLines;
    }
    // Restoring stores this flag directly, so a class that prepares something in the hook has to
    // do so after a restore as well.
    void SetShowConnectingLines(bool value)
    {
        mShowConnectingLines = value;
        OnShowConnectingLinesChanged();
    }
    bool GetActive() const
    {
        return mActive;
    }
    // Decides in GetDrawingColor whether the strategy for inactive objects applies. The setter is
    // not virtual; deriving classes react in the hook, which a restore leaves until its last step.
    void SetActive(bool value)
    {
        mActive = value;
        OnActiveChanged();
    }
    int GetColorChoiceStrategy() const
    {
        return mColorChoiceStrategy;
    }
    // GetDrawingColor gives 1 and 2 a meaning of their own while the object is inactive. Other
    // numbers are accepted and leave the base colour as it is.
    void SetColorChoiceStrategy(int value)
    {
        mColorChoiceStrategy = value;
        OnColorChoiceStrategyChanged();
    }
    int GetConnectingLineStyle() const
    {
        return mConnectingLineStyle;
    }
    // The number is stored as given, with no check of its range.
    void SetConnectingLineStyle(int value)
    {
        mConnectingLineStyle = value;
        OnConnectingLineStyleChanged();
    }
    int GetLineThicknessSetting() const
    {
        return mLineThicknessSetting;
    }
    // No limit is applied here. Only a value read from a document is brought into the range 0 to
    // MaximumRestoredSize, so callers answer for their own values.
    void SetLineThicknessSetting(int value)
    {
        mLineThicknessSetting = value;
        OnLineThicknessSettingChanged();
    }
    bool GetShowDataPoints() const
    {
        return mShowDataPoints;
    }
    void SetShowDataPoints(bool value)
    {
        mShowDataPoints = value;
        OnShowDataPointsChanged();
    }
    int GetDataPointSize() const
    {
        return mDataPointSize;
    }
    // Also without a limit. When a document has no size, or an empty one, the current value stays.
    void SetDataPointSize(int value)
    {
        mDataPointSize = value;
        OnDataPointSizeChanged();
    }
    int GetDataPointAppearance() const
    {
        return mDataPointAppearance;
    }
    // A document without this attribute sets the appearance back to 0.
    void SetDataPointAppearance(int value)
    {
        mDataPointAppearance = value;
        OnDataPointAppearanceChanged();
    }
    bool GetShowDataSymbol() const
    {
        return mShowDataSymbol;
    }
    void SetShowDataSymbol(bool value)
    {
        mShowDataSymbol = value;
        OnShowDataSymbolChanged();
    }
    int GetDataSymbolSize() const
    {
        return mDataSymbolSize;
    }
    // Stores the number but does not touch the symbol renderer. The new size reaches the image
    // when SetDataSymbol runs, or when an override of the hook passes it on.
    void SetDataSymbolSize(int value)
    {
        mDataSymbolSize = value;
        OnDataSymbolSizeChanged();
    }
    bool GetApplyMasterOpacity() const
    {
        return mApplyMasterOpacity;
    }
    // While this is off, GetDrawingColor ignores the master opacity, and an inactive object under
    // strategy 2 gets its fixed alpha instead.
    void SetApplyMasterOpacity(bool value)
    {
        mApplyMasterOpacity = value;
        OnApplyMasterOpacityChanged();
    }
    double GetMasterOpacity() const
    {
        return mMasterOpacity;
    }
    // Counted on the alpha scale of 0 to 255, not as a fraction: 25.0 is about a tenth of full
    // opacity. The value is not limited here, and GetDrawingColor limits it only from below and
    // only for the faded inactive colour.
    void SetMasterOpacity(double value)
    {
        mMasterOpacity = value;
        OnMasterOpacityChanged();
    }
    bool GetAntialiasedDrawing() const
    {
        return mAntialiasedDrawing;
    }
    void SetAntialiasedDrawing(bool value)
    {
        mAntialiasedDrawing = value;
        OnAntialiasedDrawingChanged();
    }
    bool GetShowSelectedStatistics() const
    {
        return mShowSelectedStatistics;
    }
    // A restore calls this setter and those of the other statistics flags after the plain members
    // are stored, whether or not the document has the attributes. The hook therefore runs on each
    // restore.
    void SetShowSelectedStatistics(bool value)
    {
        mShowSelectedStatistics = value;
        OnShowSelectedStatisticsChanged();
    }
    bool GetShowMinimumStatistic() const
    {
        return mShowMinimumStatistic;
    }
    // During a restore the statistics setters run in table order, so this hook may still see the
    // old maximum and mean flags.
    void SetShowMinimumStatistic(bool value)
    {
        mShowMinimumStatistic = value;
        OnShowMinimumStatisticChanged();
    }
    bool GetShowMaximumStatistic() const
    {
        return mShowMaximumStatistic;
    }
    void SetShowMaximumStatistic(bool value)
    {
        mShowMaximumStatistic = value;
        OnShowMaximumStatisticChanged();
    }
    bool GetShowMeanStatistic() const
    {
        return mShowMeanStatistic;
    }
    void SetShowMeanStatistic(bool value)
    {
        mShowMeanStatistic = value;
        OnShowMeanStatisticChanged();
    }
    bool GetShowStandardDeviationStatistic() const
    {
        return mShowStandardDeviationStatistic;
    }
    void SetShowStandardDeviationStatistic(bool value)
    {
        mShowStandardDeviationStatistic = value;
        OnShowStandardDeviationStatisticChanged();
    }
    bool GetShowStandardDeviationStatisticGradient() const
    {
        return mShowStandardDeviationStatisticGradient;
    }
    // Kept apart from the standard deviation flag: neither setter changes the other, so a caller
    // that wants both sets both.
    void SetShowStandardDeviationStatisticGradient(bool value)
    {
        mShowStandardDeviationStatisticGradient = value;
        OnShowStandardDeviationStatisticGradientChanged();
    }
    bool GetShowModeStatistic() const
    {
        return mShowModeStatistic;
    }
    void SetShowModeStatistic(bool value)
    {
        mShowModeStatistic = value;
        OnShowModeStatisticChanged();
    }
    bool GetShowMedianStatistic() const
    {
        return mShowMedianStatistic;
    }
    void SetShowMedianStatistic(bool value)
    {
        mShowMedianStatistic = value;
        OnShowMedianStatisticChanged();
    }
    double GetStatisticsOpacity() const
    {
        return mStatisticsOpacity;
    }
    // A fraction where 1.0 is full, unlike the master opacity. This setter takes the value as
    // given; CopyBasicProperties limits it before calling. A restore stores it after the
    // statistics flags, without the hook.
    void SetStatisticsOpacity(double value)
    {
        mStatisticsOpacity = value;
        OnStatisticsOpacityChanged();
    }
    bool GetShowNonTimeIndependentStatistic() const
    {
        return mShowNonTimeIndependentStatistic;
    }
    void SetShowNonTimeIndependentStatistic(bool value)
    {
        mShowNonTimeIndependentStatistic = value;
        OnShowNonTimeIndependentStatisticChanged();
    }
    int GetDataSmoothingSpan() const
    {
        return mDataSmoothingSpan;
    }
    // In documents this is the attribute "ZTDDRBPSmoothingPointCount", the one row whose key
    // differs from its stem. Making the two alike would lose the value from existing documents.
    void SetDataSmoothingSpan(int value)
    {
        mDataSmoothingSpan = value;
        OnDataSmoothingSpanChanged();
    }
    double GetIndependentOffset() const
    {
        return mIndependentOffset;
    }
    // On a restore both offsets and the smoothing span are stored first and their hooks run later,
    // so the hook can rely on all three.
    void SetIndependentOffset(double value)
    {
        mIndependentOffset = value;
        OnIndependentOffsetChanged();
    }
    double GetDependentOffset() const
    {
        return mDependentOffset;
    }
    void SetDependentOffset(double value)
    {
        mDependentOffset = value;
        OnDependentOffsetChanged();
    }
    bool GetShowUncertainty() const
    {
        return mShowUncertainty;
    }
    // Independent of the two flags for the single directions; setting it leaves them unchanged.
    void SetShowUncertainty(bool value)
    {
        mShowUncertainty = value;
        OnShowUncertaintyChanged();
    }
    bool GetShowAreaUnderCurve() const
    {
        return mShowAreaUnderCurve;
    }
    // Restored through this setter near the end, after the offsets and the smoothing span are
    // stored but before their hooks run.
    void SetShowAreaUnderCurve(bool value)
    {
        mShowAreaUnderCurve = value;
        OnShowAreaUnderCurveChanged();
    }
    bool GetShowHeadOfDataWhenRecording() const
    {
        return mShowHeadOfDataWhenRecording;
    }
    // Its hook does not follow the stem of the property. This works because the table row restores
    // nothing and so never pastes a hook name; a Restore word that runs the hook by name would not
    // compile.
    void SetShowHeadOfDataWhenRecording(bool value)
    {
        mShowHeadOfDataWhenRecording = value;
        OnShowHeadOfLiveDataChanged();
    }
    bool GetUseBlackForConnectingLine() const
    {
        return mUseBlackForConnectingLine;
    }
    // A document without the attribute turns this off on a restore, and the hook does not run
    // then.
    void SetUseBlackForConnectingLine(bool value)
    {
        mUseBlackForConnectingLine = value;
        OnUseBlackForConnectingLineChanged();
    }
    bool GetFillDescenderOrRectangle() const
    {
        return mFillDescenderOrRectangle;
    }
    void SetFillDescenderOrRectangle(bool value)
    {
        mFillDescenderOrRectangle = value;
        OnFillDescenderOrRectangleChanged();
    }

    const QString& GetUsageName() const
    {
        return mUsageName;
    }
    // Runs no hook, so a class that must notice a new name overrides the setter. A restore writes
    // the field directly and passes such an override by. The name has no table row and hence no
    // enumerator.
    virtual void SetUsageName(const QString& name)
    {
        mUsageName = name;
    }
    const QFont& GetBaseFont() const
    {
        return mBaseFont;
    }
    // The font is not part of the saved element; it passes between objects through
    // CopyBasicProperties. Virtual, and the hook runs after the font is stored.
    virtual void SetBaseFont(const QFont& font)
    {
        mBaseFont = font;
        OnFontChanged();
    }
    // Both this setter and its getter are virtual. Saving reads the field and not the getter, so
    // an override should still store the value here if it is to be saved.
    virtual void SetShowCurveFits(bool show)
    {
        mShowCurveFits = show;
        OnShowCurveFitsChanged();
    }
    virtual bool GetShowCurveFits() const
    {
        return mShowCurveFits;
    }

    // The reference stays good for the life of this object, but SetDataSymbol assigns a new
    // renderer into the same member, so what it shows can change.
    const ZDataSymbolRenderer& GetDataSymbolRenderer() const
    {
        return mDataSymbolRenderer;
    }
    // For changes in place. Changes made through this reference run no hook and are lost at the
    // next SetDataSymbol.
    ZDataSymbolRenderer& GetDataSymbolRenderer()
    {
        return mDataSymbolRenderer;
    }
    // Builds the symbol's image at the current DataSymbolSize.
    void SetDataSymbol(const ZDataSymbol& symbol);

    // The grey that GetDrawingColor uses for an inactive object under strategy 1.
    QColor GetInactiveColor() const
    {
        return mInactiveColor;
    }
    // Not used by GetDrawingColor; code that draws lines has to ask for it.
    QColor GetInactiveLineColor() const
    {
        return mInactiveLineColor;
    }

    // Change hooks, empty here.
    virtual void OnBaseColorChanged() {}
    virtual void OnLineStyleChanged() {}
    virtual void OnShowConnectingLinesChanged() {}
    virtual void OnShowRendererChanged() {}
    virtual void OnLockRendererChanged() {}
    // On a restore this runs after the other hooks, so an override can read the whole restored
    // set.
    virtual void OnActiveChanged() {}
    virtual void OnColorChoiceStrategyChanged() {}
    virtual void OnConnectingLineStyleChanged() {}
    virtual void OnLineThicknessSettingChanged() {}
    virtual void OnUseSolidLineChanged() {}
    virtual void OnUseBlackForConnectingLineChanged() {}
    virtual void OnFillDescenderOrRectangleChanged() {}
    virtual void OnShowDataPointsChanged() {}
    virtual void OnDataPointSizeChanged() {}
    virtual void OnDataPointAppearanceChanged() {}
    virtual void OnShowDataSymbolChanged() {}
    // Runs when the new symbol renderer is in place and already has the current symbol size.
    virtual void OnDataSymbolChanged() {}
    // Runs after the number is stored, while the symbol renderer may still have its former size.
    virtual void OnDataSymbolSizeChanged() {}
    virtual void OnApplyMasterOpacityChanged() {}
    virtual void OnAntialiasedDrawingChanged() {}
    virtual void OnMasterOpacityChanged() {}
    virtual void OnShowSelectedStatisticsGroupChanged() {}
    virtual void OnShowSelectedStatisticsChanged() {}
    virtual void OnShowMinimumStatisticChanged() {}
    virtual void OnShowMaximumStatisticChanged() {}
    virtual void OnShowMeanStatisticChanged() {}
    virtual void OnShowStandardDeviationStatisticChanged() {}
    virtual void OnShowStandardDeviationStatisticGradientChanged() {}
    virtual void OnShowModeStatisticChanged() {}
    virtual void OnShowMedianStatisticChanged() {}
    virtual void OnStatisticsOpacityChanged() {}
    virtual void OnShowNonTimeIndependentStatisticChanged() {}
    // On a restore this runs first of the deferred hooks, followed by those of the independent and
    // the dependent offset, when all three values are in place.
    virtual void OnDataSmoothingSpanChanged() {}
    virtual void OnIndependentOffsetChanged() {}
    virtual void OnDependentOffsetChanged() {}
    virtual void OnShowUncertaintyChanged() {}
    virtual void OnShowAreaUnderCurveChanged() {}
    virtual void OnShowHeadOfLiveDataChanged() {}
    // Called by SetBaseFont, and so also during CopyBasicProperties, but not by a restore.
    virtual void OnFontChanged() {}
    virtual void OnShowCurveFitsChanged() {}

    // Uncertainty (error bar) settings: only the trace renderer keeps them; here setters store nothing
    // but the two show flags, and getters answer 0 or the empty token.
    virtual void SetShowDependentUncertainty(bool show)
    {
        // Stores without running OnShowDependentUncertaintyChanged, unlike the setters above. An
        // override that wants the hook has to call it.
        mShowDependentUncertainty = show;
    }
    // Saving and copying ask this getter, so a class that keeps the flag elsewhere must override
    // it along with the setter, or the base value would be written instead.
    virtual bool GetShowDependentUncertainty() const
    {
        return mShowDependentUncertainty;
    }
    virtual void OnShowDependentUncertaintyChanged() {}
    virtual void SetShowIndependentUncertainty(bool show)
    {
        // As for the dependent flag, the hook is not run from here.
        mShowIndependentUncertainty = show;
    }
    virtual bool GetShowIndependentUncertainty() const
    {
        return mShowIndependentUncertainty;
    }
    virtual void OnShowIndependentUncertaintyChanged() {}
    // The argument is dropped, so the getter still answers 0 after a call. A class that supports
    // the type overrides both.
    virtual void SetDependentUncertaintyType(int) {}
    virtual int GetDependentUncertaintyType() const
    {
        return 0;
    }
    virtual void OnDependentUncertaintyTypeChanged() {}
    virtual void SetIndependentUncertaintyType(int) {}
    virtual int GetIndependentUncertaintyType() const
    {
        return 0;
    }
    virtual void OnIndependentUncertaintyTypeChanged() {}
    // There is no setter for this value; a class that has such a maximum overrides the getter.
    virtual double GetMaxDefaultDependentUncertainty() const
    {
        return 0.0;
    }
    virtual double GetMaxDefaultIndependentUncertainty() const
    {
        return 0.0;
    }
    // The maximum and the minimum are separate pairs of setter and getter, and the base class does
    // not compare them. These values have no table rows, so a class that keeps them must also
    // extend SaveAttributes and RestoreAttributes to have them in the document.
    virtual void SetMaxPercentDependentUncertainty(double) {}
    virtual double GetMaxPercentDependentUncertainty() const
    {
        return 0.0;
    }
    virtual void OnMaxPercentDependentUncertaintyChanged() {}
    virtual void SetMinPercentDependentUncertainty(double) {}
    virtual double GetMinPercentDependentUncertainty() const
    {
        return 0.0;
    }
    virtual void OnMinPercentDependentUncertaintyChanged() {}
    // Dropped here like the percentages, so code holding only a base reference can call it on any
    // drawable without checking its kind.
    virtual void SetMaxSpecificDependentUncertainty(double) {}
    virtual double GetMaxSpecificDependentUncertainty() const
    {
        return 0.0;
    }
    virtual void OnMaxSpecificDependentUncertaintyChanged() {}
    virtual void SetMinSpecificDependentUncertainty(double) {}
    virtual double GetMinSpecificDependentUncertainty() const
    {
        return 0.0;
    }
    virtual void OnMinSpecificDependentUncertaintyChanged() {}
    // The token is taken by reference and not kept, so the caller's object need not outlive the
    // call.
    virtual void SetMaxDataSourceDependentUncertainty(const ZDataToken&) {}
    virtual ZDataToken GetMaxDataSourceDependentUncertainty() const
    {
        // Returned by value, so the caller gets its own token and not a reference to the shared
        // empty one.
        return ZDataToken::EMPTY_TOKEN;
    }
    virtual void OnMaxDataSourceDependentUncertaintyChanged() {}
    virtual void SetMinDataSourceDependentUncertainty(const ZDataToken&) {}
    virtual ZDataToken GetMinDataSourceDependentUncertainty() const
    {
        return ZDataToken::EMPTY_TOKEN;
    }
    virtual void OnMinDataSourceDependentUncertaintyChanged() {}
    // From here the same set of calls is repeated for the independent direction. The two
    // directions share nothing, so an override of one has no effect on the other.
    virtual void SetMaxPercentIndependentUncertainty(double) {}
    virtual double GetMaxPercentIndependentUncertainty() const
    {
        return 0.0;
    }
    virtual void OnMaxPercentIndependentUncertaintyChanged() {}
    virtual void SetMinPercentIndependentUncertainty(double) {}
    virtual double GetMinPercentIndependentUncertainty() const
    {
        return 0.0;
    }
    virtual void OnMinPercentIndependentUncertaintyChanged() {}
    virtual void SetMaxSpecificIndependentUncertainty(double) {}
    virtual double GetMaxSpecificIndependentUncertainty() const
    {
        return 0.0;
    }
    virtual void OnMaxSpecificIndependentUncertaintyChanged() {}
    virtual void SetMinSpecificIndependentUncertainty(double) {}
    virtual double GetMinSpecificIndependentUncertainty() const
    {
        return 0.0;
    }
    virtual void OnMinSpecificIndependentUncertaintyChanged() {}
    // Nothing is stored here either; the getter goes on answering the empty token.
    virtual void SetMaxDataSourceIndependentUncertainty(const ZDataToken&) {}
    virtual ZDataToken GetMaxDataSourceIndependentUncertainty() const
    {
        return ZDataToken::EMPTY_TOKEN;
    }
    virtual void OnMaxDataSourceIndependentUncertaintyChanged() {}
    virtual void SetMinDataSourceIndependentUncertainty(const ZDataToken&) {}
    virtual ZDataToken GetMinDataSourceIndependentUncertainty() const
    {
        return ZDataToken::EMPTY_TOKEN;
    }
    virtual void OnMinDataSourceIndependentUncertaintyChanged() {}
    // Does nothing in the base class, so it can be called on any drawable whether or not it keeps
    // uncertainties.
    virtual void InitializeUncertainty() {}
    virtual void InitializeDefaultUncertainty() {}

private:
    // These initialisers are the state of a new object. They are no fallback for a restore: a
    // document that lacks an attribute may set zero, keep the current value or use it, depending
    // on the row's Restore word.
    QColor mBaseColor = QColor(Qt::black);
    int mLineStyle = 1;
    bool mShowRenderer = true;
    bool mLockRenderer = false;
    bool mUseSolidLine = true;
    bool mShowConnectingLines = true;
    bool mActive = true;
    // With this default a new object fades its base colour to alpha 80 once it becomes inactive.
    int mColorChoiceStrategy = 2;
    int mConnectingLineStyle = 0;
    int mLineThicknessSetting = 1;
    bool mShowDataPoints = true;
    // Kept on a restore when the document gives no size.
    int mDataPointSize = 2;
    int mDataPointAppearance = 0;
    bool mShowDataSymbol = false;
    // Used by SetDataSymbol for the first symbol if no other size was set before.
    int mDataSymbolSize = 13;
    bool mApplyMasterOpacity = false;
    // An alpha out of 255, without effect until mApplyMasterOpacity is on.
    double mMasterOpacity = 25.0;
    bool mAntialiasedDrawing = true;
    bool mShowSelectedStatistics = false;
    bool mShowMinimumStatistic = false;
    bool mShowMaximumStatistic = false;
    bool mShowMeanStatistic = true;
    bool mShowStandardDeviationStatistic = false;
    // On by default although the standard deviation itself is off, so switching that on needs no
    // second call for the gradient.
    bool mShowStandardDeviationStatisticGradient = true;
    bool mShowModeStatistic = false;
    bool mShowMedianStatistic = false;
    // A fraction, so 1.0 is fully opaque.
    double mStatisticsOpacity = 1.0;
    bool mShowNonTimeIndependentStatistic = false;
    int mDataSmoothingSpan = 0;
    double mIndependentOffset = 0.0;
    double mDependentOffset = 0.0;
    bool mShowUncertainty = true;
    bool mShowAreaUnderCurve = false;
    // Neither saved nor restored, so a restore leaves it as it is and a new object starts with
    // true.
    bool mShowHeadOfDataWhenRecording = true;
    bool mUseBlackForConnectingLine = false;
    bool mFillDescenderOrRectangle = false;
    // This and the next flag count only while the virtual getters are not overridden.
    bool mShowIndependentUncertainty = false;
    bool mShowDependentUncertainty = false;
    bool mShowCurveFits = false;
    QString mUsageName;
    QFont mBaseFont;
    // Starts without a symbol from a caller; SetDataSymbol replaces the object as a whole.
    ZDataSymbolRenderer mDataSymbolRenderer;
    // Constant and the same in each object. Constant members also mean the class could not have a
    // generated assignment operator.
    const QColor mInactiveColor{235, 235, 235};
    const QColor mInactiveLineColor{200, 200, 200};
};
