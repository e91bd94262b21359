#include "ZSingleValueDataRenderer.h"

#include "IDataBundle.h"
#include "IDataBundle1D.h"
#include "IRepository.h"
#include "ISingleValueDataSource.h"
#include "ZAdapterToken.h"
#include "ZBundleDataChangedEventArgs.h"
#include "ZDataBundleDeletedEventArgs.h"
#include "ZDataSymbol.h"
#include "ZDataSymbolChangedEventArgs.h"
#include "ZLinearAxis.h"
#include "ZNameChangedEventArgs.h"
#include "ZTwoDimensionDataRender.h"

#include <limits>

ZSingleValueDataRenderer::ZSingleValueDataRenderer(QGraphicsWidget* parent, ZTwoDimensionDataRender* owner,
                                                   ZLinearAxis* axis, ZPlotArea* plotArea, QString label,
                                                   ZDataValue value, ZDataValueRole role, QColor colour,
                                                   double opacity, QFont font,
                                                   ZData::ISingleValueDataSource& source)
    : ZSingleValueRenderer(parent, owner, axis, plotArea, label, value, ZData::UnitType::Enum(-1), role,
                           colour, opacity, font),
      mSource(source)
{
    if (ZData::IRepository* repository = ZData::Repository())
        mBundle = repository->CreateDataBundle1D(this);
    if (mBundle != nullptr)
    {
        mBundle->ConnectInputToData(0, source.GetDataToken());
        AddDataBundle1DEvents();
    }
    AddSingleValueDataSourceEvents();
    mLabel = source.GetLongName();
    UpdateValueAnnotation();
    UpdateGeometry();
    TakeSymbolColour();
    mColourTaken = true;
    UpdateValueAnnotation();
    UpdateGeometry();
    UpdateDataValue();
}

ZSingleValueDataRenderer::~ZSingleValueDataRenderer()
{
    if (mOwner != nullptr)
        mOwner->SingleValueRendererBeingDestroyed(this);
    if (mSourceEventsSubscribed)
        RemoveSingleValueDataSourceEvents();
    RemoveDataBundle1DEvents();
    if (mBundle != nullptr)
        if (ZData::IRepository* repository = ZData::Repository())
            repository->ReleaseBundleInterface(mBundle);
}

void ZSingleValueDataRenderer::TakeSymbolColour()
{
    const ZDataSymbol symbol = mSource.GetDataSymbol();
    SetDataSymbol(symbol);
    const ZColor colour = symbol.GetColor();
    SetBaseColor(QColor(int(colour.Red()), int(colour.Green()), int(colour.Blue())));
}

void ZSingleValueDataRenderer::AddSingleValueDataSourceEvents()
{
    mSource.NameChanged.AddDelegate(MakeDelegate(this, &ZSingleValueDataRenderer::OnDataSourceNameChanged));
    mSource.DataSymbolChanged.AddDelegate(
        MakeDelegate(this, &ZSingleValueDataRenderer::OnSingleValueDataSymbolChanged));
    mSourceEventsSubscribed = true;
}

void ZSingleValueDataRenderer::RemoveSingleValueDataSourceEvents()
{
    mSource.NameChanged.RemoveDelegate(
        MakeDelegate(this, &ZSingleValueDataRenderer::OnDataSourceNameChanged));
    mSource.DataSymbolChanged.RemoveDelegate(
        MakeDelegate(this, &ZSingleValueDataRenderer::OnSingleValueDataSymbolChanged));
    mSourceEventsSubscribed = false;
}

void ZSingleValueDataRenderer::AddDataBundle1DEvents()
{
    if (mBundle == nullptr)
        return;
    mBundle->BundleDataChanged.AddDelegate(
        MakeDelegate(this, &ZSingleValueDataRenderer::OnBundleDataChanged));
    mBundle->BundleDeleted.AddDelegate(MakeDelegate(this, &ZSingleValueDataRenderer::OnBundleDeleted));
}

void ZSingleValueDataRenderer::RemoveDataBundle1DEvents()
{
    if (mBundle == nullptr)
        return;
    mBundle->BundleDataChanged.RemoveDelegate(
        MakeDelegate(this, &ZSingleValueDataRenderer::OnBundleDataChanged));
    mBundle->BundleDeleted.RemoveDelegate(MakeDelegate(this, &ZSingleValueDataRenderer::OnBundleDeleted));
}

void ZSingleValueDataRenderer::UpdateDataValue()
{
    ZDataValue read;
    if (auto* bundle = dynamic_cast<ZData::IDataBundle1D*>(mBundle))
        bundle->GetCurrentDataValue(read);
    const double v = read.IsImaginary() ? std::numeric_limits<double>::quiet_NaN() : read.GetValue();
    SetDataValue(ZDataValue(v));
    if (mControllingAxis != nullptr)
        mControllingAxis->BringUnitMinimumAndMaximumValuesIntoView(v, v);
}

void ZSingleValueDataRenderer::SetUnitOfMeasure(ZData::UnitType::Enum unit)
{
    if (mBundle != nullptr)
        mBundle->SetUnitForInput(0, unit);
    mUnit = unit;
    UpdateValueAnnotation();
    UpdateGeometry();
}

void ZSingleValueDataRenderer::SetAdapterToken(const ZAdapterToken& token)
{
    if (mBundle != nullptr)
        mBundle->ProcessAdapterToken(0, token);
    ZSingleValueRenderer::SetAdapterToken(token);
}

ZDataToken ZSingleValueDataRenderer::GetDataTokenForDisplayedDataSource() const
{
    if (mBundle != nullptr)
        return mBundle->GetDataTokenForInput(0);
    return ZDataToken::EMPTY_TOKEN;
}

bool ZSingleValueDataRenderer::IsUsingThisData(ZDataToken& token) const
{
    ZData::IRepository* repository = ZData::Repository();
    return repository != nullptr && repository->CompareTokens(GetDataTokenForDisplayedDataSource(), token,
                                                              ZData::MatchCriteria::MatchSource);
}

void ZSingleValueDataRenderer::OnDataSourceNameChanged(ZData::IDataSource&,
                                                       ZData::ZNameChangedEventArgs& args)
{
    mLabel = args.GetNewName();
    UpdateValueAnnotation();
    UpdateGeometry();
}

void ZSingleValueDataRenderer::OnSingleValueDataSymbolChanged(ZData::ISingleValueDataSource&,
                                                              ZData::ZDataSymbolChangedEventArgs&)
{
    TakeSymbolColour();
}

void ZSingleValueDataRenderer::OnBundleDataChanged(ZData::IDataBundle&, ZData::ZBundleDataChangedEventArgs&)
{
    UpdateDataValue();
}

void ZSingleValueDataRenderer::OnBundleDeleted(ZData::IDataBundle&, ZData::ZDataBundleDeletedEventArgs&)
{
    mBundle = nullptr;
}
