/*
 * Manages the lifetime of a display's bundle and plot area. The constructor obtains the bundle
 * from the repository; CreatePlotArea later asks the derived class for a plot area and hands it to
 * SetPlotArea, which configures it and carries over the horizontal scale of its predecessor. The
 * destructor takes the two apart in reverse order. The repository can be absent, in which case the
 * display runs without a bundle.
 */
#include "KJPlotAreaDisplay.h"
#include "IDataBundle2D.h"
#include "IGUIAppearance.h"
#include "IRepository.h"
#include "KJPlotArea.h"
#include "UndoLinearAxisChange.h"
#include "ZLinearAxis.h"
#include "ZLinearScaleValuesStateControls.h"

KJPlotAreaDisplay::KJPlotAreaDisplay()
{
    // A virtual call in a constructor runs this class's version, so an override in a derived class
    // is not reached from here.
    CreateDisplayBundle();
}

KJPlotAreaDisplay::~KJPlotAreaDisplay()
{
    if (mPlotArea != nullptr)
    {
        // The derived part of the display is already destroyed at this point. Detaching the owner
        // first keeps the plot area's destruction from calling back into it.
        mPlotArea->SetOwner(nullptr);
        delete mPlotArea;
        mPlotArea = nullptr;
    }
    // Released only after the plot area is deleted, because the plot area was constructed with
    // this bundle.
    if (mBundle != nullptr)
        if (ZData::IRepository* repository = ZData::Repository())
            repository->ReleaseBundleInterface(mBundle);
}

void KJPlotAreaDisplay::CreateDisplayBundle()
{
    ZData::IRepository* repository = ZData::Repository();
    if (repository == nullptr)
        return;
    ZData::IDataBundle* made = repository->CreateDataBundle2D(this);
    mBundle = dynamic_cast<ZData::IDataBundle2D*>(made);
    if (mBundle == nullptr)
    {
        // A bundle of another kind fails the cast and would be lost with this local pointer, so it
        // goes straight back and mBundle stays null.
        if (made != nullptr)
            repository->ReleaseBundleInterface(made);
        return;
    }
    mBundle->DisableBundleStatistics(true);
}

void KJPlotAreaDisplay::SetBaseFont(const QFont& font)
{
    // Kept even when there is no plot area yet, so that CreatePlotArea can apply it later.
    mBaseFont = font;
    if (mPlotArea != nullptr)
        mPlotArea->ZPlotAreaAppearanceControl::SetBaseFont(font);
}

void KJPlotAreaDisplay::CreatePlotArea(bool withRenderSet)
{
    KJPlotArea* plotArea =
        CreatePlotAreaObject(GetDisplayWidget(), GetPlotAreaOwner(), mBundle, withRenderSet);
    // The factory must not return null: the assertion is active in debug builds only, and the next
    // line uses the pointer.
    Q_ASSERT_X(plotArea != nullptr, "KJPlotAreaDisplay", "newPlotArea");
    plotArea->ZPlotAreaAppearanceControl::SetBaseFont(mBaseFont);
    SetPlotArea(plotArea);
    UpdateLayout();
}

bool KJPlotAreaDisplay::SetPlotArea(KJPlotArea* plotArea)
{
    if (plotArea == nullptr)
        return false;
    ZLinearScaleValuesStateControls remembered;
    // The old axis state has to be copied before mPlotArea is overwritten, since the old axis is
    // reached only through that pointer.
    const bool hadPrevious = mPlotArea != nullptr && mPlotArea->GetHorizontalAxis() != nullptr;
    if (hadPrevious)
        remembered = mPlotArea->GetHorizontalAxis()->GetScaleValues().State();
    mPlotArea = plotArea;
    IGUIAppearance* appearance = IGUIAppearance::Instance();
    mPlotArea->ZPlotAreaAppearanceControl::SetBaseFont(
        appearance != nullptr ? appearance->GetBaseFont() : QFont(QStringLiteral("DejaVu Sans"), 12));
    mPlotArea->SetOwner(GetPlotAreaOwner());
    mPlotArea->setVisible(true);
    mPlotArea->SetSelfLayout(false);
    mPlotArea->SetShowIndependentAxis(true);
    mPlotArea->SetMasterSynchronizedIndependentAxis(nullptr, ZLinearAxisEnums::SameScale);
    mPlotArea->SetMasterSynchronizedIndependentAxis(mPlotArea->GetHorizontalAxis(),
                                                    ZLinearAxisEnums::SameScale);
    UpdateLayout();
    // Restored after the new area has been configured and laid out once; the layout that follows
    // then works with the restored scale.
    if (hadPrevious && mPlotArea->GetHorizontalAxis() != nullptr)
        mPlotArea->GetHorizontalAxis()->ApplyUndoRedoSettings(remembered);
    UpdateLayout();
    return true;
}
