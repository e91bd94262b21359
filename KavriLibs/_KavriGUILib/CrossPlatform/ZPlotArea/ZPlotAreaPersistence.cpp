/*
 * Saves a plot area as one child element of a document node and reads it back. Scalar settings
 * become attributes, ticked curve fits and render sets become child elements, and the data area,
 * horizontal axis and base class write into the same element. Restoring takes settings and curve
 * fits first, then the data area, horizontal axis and locks, then the dependent axes, and the
 * render sets last, so that the axes are in place before a render set is read.
 */
#include "ZPlotArea.h"

#include "DomUtils.h"
#include "IPlotAreaOwner.h"
#include "ZLinearAxis.h"
#include "ZRenderSet.h"

#include <QDomDocument>
#include <QDomElement>
#include <algorithm>

namespace
{
// These names are the saved format, shared by both directions: after renaming one, documents saved
// earlier would read as if that entry were absent.
const QString kElement = QStringLiteral("ZPlotArea");
const QString kDataPointBehaviour = QStringLiteral("ZPAAutoScalingBehaviorWhenDataPointChanges");
const QString kNewDataSetBehaviour = QStringLiteral("ZPAAutoScalingBehaviorWhenNewDataSetAdded");
const QString kRendererAction = QStringLiteral("ZPABehaviorWhenNewDataSetAdded");
const QString kLeftCount = QStringLiteral("ZPALeftSideDependentAxisCount");
const QString kRightCount = QStringLiteral("ZPARightSideDependentAxisCount");
const QString kOriginLocked = QStringLiteral("ZPAOriginLockedForMultiAxis");
const QString kScalesLocked = QStringLiteral("ZPAScalesLockedForMultiAxis");
const QString kTypesNotMenuIndices = QStringLiteral("ZPASavedCurveFitTypeNotMenuIndex");
const QString kSelections = QStringLiteral("ZPACurveFitSelections");
const QString kSelectionState = QStringLiteral("ZPACurveFitState");
const QString kChecked = QStringLiteral("ZPACurveFitChecked");
const QString kCheckedType = QStringLiteral("ZPACurveFitType");
const QString kRenderSet = QStringLiteral("ZPlotAreaRenderSet");

// Missing or unreadable reads as 0.
int ReadInt(const QDomElement& element, const QString& name)
{
    bool ok = false;
    const int value = element.attribute(name).toInt(&ok);
    return ok ? value : 0;
}
} // namespace

void ZPlotArea::SaveAttributes(QDomElement& parent)
{
    if (parent.isNull())
        return;
    QDomDocument document = parent.ownerDocument();
    QDomElement element = document.createElement(kElement);
    if (element.isNull())
        return;
    DomUtils::SetAttribute(element, kDataPointBehaviour,
                           static_cast<int>(mAutoScalingBehaviorWhenDataPointChanges));
    DomUtils::SetAttribute(element, kNewDataSetBehaviour, mAutoScalingBehaviorWhenNewDataSetAdded);
    DomUtils::SetAttribute(element, kRendererAction, static_cast<int>(mRendererActionWhenDataSetAdded));
    GetDataArea()->SaveAttributes(element);
    if (mHorizontalAxis != nullptr)
        mHorizontalAxis->SaveAttributes(element);
    DomUtils::SetAttribute(element, kLeftCount, mLeftAxes.size());
    DomUtils::SetAttribute(element, kRightCount, mRightAxes.size());
    DomUtils::WriteBool(element, kOriginLocked, mOriginLocked);
    DomUtils::WriteBool(element, kScalesLocked, mAllAxisScalesLocked);
    // Restoring tests only that this attribute exists, not its value; it tells that the selections
    // hold fit types instead of menu positions.
    DomUtils::SetAttribute(element, kTypesNotMenuIndices, 1);

    QDomElement selections = document.createElement(kSelections);
    DomUtils::WriteBool(selections, kSelectionState, mCurveFitCheckList.mEnabled);
    if (mOwner != nullptr)
    {
        // Only ticked entries are written, each as the fit type the owner gives for its menu
        // position. Without an owner there is no such mapping, and the selections element carries
        // just the show flag.
        for (int i = 0; i < mCurveFitCheckList.mNames.size(); ++i)
        {
            if (!mCurveFitCheckList.mStates.value(i, false))
                continue;
            QDomElement checked = document.createElement(kChecked);
            DomUtils::SetAttribute(checked, kCheckedType, mOwner->GetCurveFitTypeFromMenuIndex(i));
            selections.appendChild(checked);
        }
    }
    element.appendChild(selections);

    ZDataRenderBasicProperties::SaveAttributes(element);
    for (ZRenderSet* renderSet : mRenderSets)
    {
        // A null render set still gets an empty element, so the n-th child keeps standing for the
        // n-th render set.
        QDomElement child = document.createElement(kRenderSet);
        if (renderSet != nullptr)
            renderSet->SaveAttributes(child);
        element.appendChild(child);
    }
    parent.appendChild(element);
}

void ZPlotArea::RestoreAttributes(QDomElement& parent)
{
    QDomElement element = parent.firstChildElement(kElement);
    if (element.isNull())
        return;

    // An absent attribute gives 0, so the behaviour becomes enum value 0 rather than keeping its
    // current value. The field is set directly, hence the explicit call of the handler after it.
    mAutoScalingBehaviorWhenDataPointChanges =
        static_cast<AutoScalingBehaviors>(ReadInt(element, kDataPointBehaviour));
    OnAutoScalingBehaviorWhenDataPointChangesModified(mAutoScalingBehaviorWhenDataPointChanges);
    mAutoScalingBehaviorWhenNewDataSetAdded = ReadInt(element, kNewDataSetBehaviour);
    OnAutoScalingBehaviorWhenNewDataSetAddedModified(
        static_cast<AutoScalingBehaviors>(mAutoScalingBehaviorWhenNewDataSetAdded));
    SetBehaviorWhenNewDataSetAdded(
        static_cast<RendererActionWhenDataSetAdded>(ReadInt(element, kRendererAction)));

    if (element.hasAttribute(kTypesNotMenuIndices))
    {
        QDomElement selections = element.firstChildElement(kSelections);
        // Preset with the current flag; SetShowCurveFits runs only if the read succeeds.
        bool show = mCurveFitCheckList.mEnabled;
        if (DomUtils::ReadBool(selections, kSelectionState, show))
            SetShowCurveFits(show);
        for (QDomElement checked = selections.firstChildElement(kChecked); !checked.isNull();
             checked = checked.nextSiblingElement(kChecked))
        {
            // Types are turned back into positions of the owner's present menu, so a fit saved as
            // type 5 is ticked wherever that menu now lists type 5.
            if (mOwner != nullptr)
                mCurveFitCheckList
                    .mStates[mOwner->GetCurveFitMenuIndexFromType(ReadInt(checked, kCheckedType))] = true;
        }
    }
    else
    {
        // Without the marker the entries are saved menu positions, which the owner translates to
        // present ones; unticked and negative entries are skipped. If no list can be read, the
        // owner initializes the check list instead.
        ZCheckListWithStateType saved;
        if (DomUtils::ReadCheckListWithStateType(element, kSelections, saved))
        {
            SetShowCurveFits(saved.mEnabled);
            for (auto entry = saved.mStates.cbegin(); entry != saved.mStates.cend(); ++entry)
            {
                if (entry.value() && entry.key() >= 0 && mOwner != nullptr)
                    mCurveFitCheckList.mStates[mOwner->GetCurveFitMenuIndexFromSavedIndex(entry.key())] =
                        true;
            }
        }
        else if (mOwner != nullptr)
        {
            mOwner->InitializeCurveFitCheckList(mCurveFitCheckList);
        }
    }

    GetDataArea()->RestoreAttributes(element);
    if (mHorizontalAxis != nullptr)
        mHorizontalAxis->RestoreAttributes(element);

    bool lock = false;
    // A document without the attribute leaves the current lock alone, and the setter isn't called.
    if (element.hasAttribute(kOriginLocked) && DomUtils::ReadBool(element, kOriginLocked, lock))
        SetLockOrigin(lock);
    if (element.hasAttribute(kScalesLocked) && DomUtils::ReadBool(element, kScalesLocked, lock))
        SetLockAllAxisScales(lock);

    ZDataRenderBasicProperties::RestoreAttributes(element);

    RestoreDependentAxes(element, kLeftCount, ZAxisUsage::LeftDependentAxis);
    RestoreDependentAxes(element, kRightCount, ZAxisUsage::RightDependentAxis);

    int position = 0;
    for (QDomElement child = element.firstChildElement(kRenderSet); !child.isNull();
         child = child.nextSiblingElement(kRenderSet), ++position)
    {
        // A first render set that the plot already has is filled in place; the other children each
        // get a newly created one.
        if (position == 0 && !mRenderSets.isEmpty() && mRenderSets.first() != nullptr)
        {
            mRenderSets.first()->RestoreAttributes(child);
            mRenderSets.first()->SetPlotArea(this);
        }
        else if (ZRenderSet* renderSet = CreateRenderSet())
        {
            renderSet->RestoreAttributes(child);
            AddRenderSet(renderSet);
        }
        if (mOwner != nullptr && mRenderSets.size() > position && mRenderSets[position] != nullptr)
            mOwner->PlotAreaPrimaryDataSourceAdded(this, mRenderSets[position]->GetPrimaryDataSourceToken());
    }
}

void ZPlotArea::RestoreDependentAxes(const QDomElement& element, const QString& attribute,
                                     ZAxisUsage::AxisRole role)
{
    // The count comes from the document: a hostile one must not make the plot build axes without end.
    const int wanted = std::clamp(ReadInt(element, attribute), 0, MaximumRestoredAxesPerSide);
    // A reference, so side.size() in the loop sees the list as it stands after each
    // AddVerticalAxis call.
    const QList<ZLinearAxis*>& side = role == ZAxisUsage::RightDependentAxis ? mRightAxes : mLeftAxes;
    // With 3 axes saved and 1 present, missing is 2 and two are built; with more present than
    // saved it is negative, and no axis is removed.
    for (int missing = wanted - side.size(); missing > 0; --missing)
    {
        ZLinearAxis* axis = CreateLinearAxis(false);
        if (axis == nullptr)
            return;
        AddVerticalAxis(axis, ZAxisUsage(this, role, side.size() - 1));
    }
}
