/*
 * Supplies the wording for render set undo entries, error messages and labels for unknown items.
 * The getters hold no state and depend on no earlier call, so they can be used in any order. They
 * are virtual, so a subclass can replace a text without a change to the callers. A replacement has
 * to keep the same placeholder numbers with the same meaning, because QString::arg fills them by
 * number and not by the words around them.
 */
#pragma once
#include <QString>

// The render set's fixed undo and diagnostic texts, used as they stand; callers fill the placeholders.
class ZRenderSetUITextProvider
{
public:
    // Virtual so that a subclass with its own texts can be deleted through a pointer to this base.
    virtual ~ZRenderSetUITextProvider() = default;

    virtual QString GetUnknownDependentAxisText() const
    {
        return QStringLiteral("ZRS Unknown Dependent Axis");
    }
    virtual QString GetUnknownIndependentAxisText() const
    {
        return QStringLiteral("ZRS Unknown Independent Axis");
    }
    virtual QString GetDependentAxisNotAvailableText() const
    {
        return QStringLiteral("ZRS Error: Dependent Axis Not Available");
    }
    virtual QString GetIndependentAxisNotAvailableText() const
    {
        return QStringLiteral("ZRS Error: Independent Axis Not Available");
    }
    virtual QString GetPlotAreaNotAvailableText() const
    {
        return QStringLiteral("ZRS Error: Plot Area Not Available");
    }
    virtual QString GetAdjustScalesToFitDataText() const
    {
        return QStringLiteral("ZRS UICommandToAdjustScalesToFitData");
    }
    virtual QString GetUnknownDataSourceText() const { return QStringLiteral("ZRS Unknown Data Source"); }
    virtual QString GetRenderSetCreationText() const { return QStringLiteral("ZRS Render Set Creation"); }
    virtual QString GetRenderSetDeletionText() const { return QStringLiteral("ZRS Render Set Deletion"); }
    // The old axis goes into %1 and the new one into %2; swapping them would make the undo entry
    // describe the reverse change.
    virtual QString GetChangeDependentAxisText() const
    {
        return QStringLiteral("ZRS Change Dependent Axis from '%1' to '%2'");
    }
    virtual QString GetChangeDependentQuickCalcText() const
    {
        return QStringLiteral("ZRS Change Dependent QuickCalc from '%1' to '%2'");
    }
    virtual QString GetAddQuickCalcText() const { return QStringLiteral("ZRS Add '%1' QuickCalc:'%2'"); }
    virtual QString GetRemoveQuickCalcText() const
    {
        return QStringLiteral("ZRS Remove '%1' QuickCalc:'%2'");
    }
    // The count sits between the two names here, so the new axis moves from %2 to %3. The L in %L2
    // asks for the locale's number format: a count of 1234 reads "1,234" under an English (US)
    // default locale.
    virtual QString GetChangeDependentAxisShowingDataSetsText() const
    {
        return QStringLiteral("ZRS Change Dependent Axis from '%1' (Showing %L2 Data Sets) to '%3'");
    }
    virtual QString GetChangeIndependentAxisText() const
    {
        return QStringLiteral("ZRS Change Independent Axis from '%1' to '%2'");
    }
    virtual QString GetChangeIndependentAxisShowingDataSetsText() const
    {
        return QStringLiteral("ZRS Change Independent Axis from '%1' (Showing %L2 Data Sets) to '%3'");
    }
    virtual QString GetDoNotAddNewDataSetsText() const
    {
        return QStringLiteral("ZRS Change Graph Mode: DoNotAddNewDataSetsAutomatically");
    }
    virtual QString GetShowLatestDataSetOnlyText() const
    {
        return QStringLiteral("ZRS Change Graph Mode: Show Latest Data Set Only");
    }
    virtual QString GetShowAllDataSetsText() const
    {
        return QStringLiteral("ZRS Change Graph Mode: Show ALL Data Sets");
    }
    // Here %2 identifies one data set and has no L, while in the "Data Sets" variant below %L2 is
    // a count.
    virtual QString GetAddingDataSetOnlyText() const
    {
        return QStringLiteral("ZRS Render Set Adding %1, Data Set %2 ONLY");
    }
    virtual QString GetAddingDataSetsText() const
    {
        return QStringLiteral("ZRS Render Set Adding Data For %1, %L2 Data Sets");
    }
    virtual QString GetAddingText() const { return QStringLiteral("ZRS Render Set Adding %1"); }
    virtual QString GetRemovingDataSetOnlyText() const
    {
        return QStringLiteral("ZRS Render Set Removing %1, Data Set %2 ONLY");
    }
    virtual QString GetRemovingDataSetsText() const
    {
        return QStringLiteral("ZRS Render Set Removing Data For %1, %L2 Data Sets");
    }
    virtual QString GetRemovingText() const { return QStringLiteral("ZRS Render Set Removing %1"); }
    // Takes three values: what the unit belongs to, the old unit, then the new unit.
    virtual QString GetChangeDependentUnitText() const
    {
        return QStringLiteral("ZRS Change Dependent Axis Unit of Measure for '%1' from '%2' to '%3'");
    }
    // Same wording as GetUnknownDataSourceText but a separate virtual, so overriding one leaves
    // the other unchanged.
    virtual QString GetUnknownDataSourceAgainText() const
    {
        return QStringLiteral("ZRS Unknown Data Source");
    }
    virtual QString GetEmptyText() const { return QString(); }
};
