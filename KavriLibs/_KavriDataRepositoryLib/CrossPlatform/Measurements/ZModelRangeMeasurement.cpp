/*
 * Turns a start, an end and a step or count into a computed data set, and keeps it in line with
 * the expression bound to the column. SetCalculationExpression binds the expression and reads its
 * range through UpdateModelRange. Each form of setting the range ends in InstallStorages, which
 * swaps the storages of the existing data set or adds that set if there is none. Changes reported
 * by the expression come back through OnExpressionChanged. Open rebuilds the set with a
 * placeholder range, which stays until a range is set again.
 */
#include "ZModelRangeMeasurement.h"
#include "DomUtils.h"
#include "IDataStore.h"
#include "ZDataSet.h"
#include "ZDataSourceTypeChangingArgs.h"
#include "ZExperimentUIDManager.h"
#include "ZIndexCache.h"
#include "ZModelRangeCache.h"
#include <QDomElement>

namespace
{
QString sRangeDataSetDefaultName = QStringLiteral("!Range!");

// The range an opened document shows until the calculator binds the expression.
const double kPlaceholderStart = 0.0;
const double kPlaceholderEnd = 10.0;
const double kPlaceholderStep = 1.0;
} // namespace

ZModelRangeMeasurement::ZModelRangeMeasurement(ZData::IDataStore* store, const ExperimentUID& id)
    : Family(store, id), mRangeDataSetID(ZExperimentUIDManager::Instance()->GetNextExperimentUniqueID())
{
    SetDataGroup(ZData::DataParameter::DataGroup::Measurement);
}

ZModelRangeMeasurement::~ZModelRangeMeasurement()
{
    // The expression can outlive this column, so its delegate is taken off before the object goes
    // away. The deletion event is raised from the destructor body, while the members and the base
    // still exist.
    BindExpression(nullptr);
    ClearDataSetList();
    if (SourceDeleted.HasDelegates())
    {
        ZData::ZDataSourceDeletedEventArgs args(this, false);
        RaiseSourceDeletedEvent(args);
    }
}

void ZModelRangeMeasurement::SetRangeDataSetDefaultName(const QString& name)
{
    sRangeDataSetDefaultName = name;
}

QString ZModelRangeMeasurement::GetRangeDataSetDefaultName()
{
    return sRangeDataSetDefaultName;
}

void ZModelRangeMeasurement::SetModelRange(double start, double end, double step)
{
    mStepMode = true;
    InstallStorages(new ZModelRangeCache(start, end, step));
}

void ZModelRangeMeasurement::SetModelRange(double start, double end, int count)
{
    mStepMode = false;
    // The unsigned cast selects the count form of the cache rather than the step form, which takes
    // a double. count must be zero or more, since -1 would turn into the largest unsigned value.
    InstallStorages(new ZModelRangeCache(start, end, static_cast<unsigned int>(count)));
}

void ZModelRangeMeasurement::SetModelRangeBounds(double start, double end)
{
    mStepMode = false;
    // A count of zero marks a range with bounds only; UpdateModelRange takes this path for a
    // continuous range.
    InstallStorages(new ZModelRangeCache(start, end, 0u));
}

void ZModelRangeMeasurement::InstallStorages(IDataStorage* range)
{
    // The index is sized from the range so that both columns have the same number of rows: a range
    // of 11 values gets an index of 11.
    auto* index = new ZIndexCache();
    index->SetDataCount(range->GetDataSize());
    // An existing set keeps its ID, number and name and only changes storages. Mind the argument
    // order: ReplaceStorage takes the range first, AddSpecialDataSet the index first.
    if (ZDataSet* set = GetDataSet(mRangeDataSetID))
    {
        set->ReplaceStorage(range, index);
        return;
    }
    AddSpecialDataSet(GetDataGroup(), mRangeDataSetNumber, mRangeDataSetID, sRangeDataSetDefaultName,
                      ZData::IndependentVariableType::RowIndex, false, index, range, 0.0);
}

void ZModelRangeMeasurement::UpdateModelRange()
{
    if (mExpression == nullptr)
        return;
    bool continuous = false;
    bool second = false;
    // Only the continuous flag is used from this call; whether there is a range at all is decided
    // by GetExpressionModelRangeInfo below, and without one the present data set stays as it is.
    mExpression->IsModelRange(continuous, second);
    bool byStep = false;
    double start = 0.0;
    double end = 0.0;
    double step = 0.0;
    int count = 0;
    if (!mExpression->GetExpressionModelRangeInfo(byStep, start, end, step, count))
        return;
    if (continuous)
    {
        SetModelRangeBounds(start, end);
        return;
    }
    if (byStep)
        SetModelRange(start, end, step);
    else
        SetModelRange(start, end, count);
    SetCollectingDataSet(GetDataSet(mRangeDataSetID));
}

void ZModelRangeMeasurement::BindExpression(ZCalculationSupport::ICalculationExpression* expression)
{
    // Binding the same expression again changes nothing, so its delegate is never added twice.
    if (expression == mExpression)
        return;
    if (mExpression != nullptr)
        mExpression->ExpressionChanged.RemoveDelegate(
            MakeDelegate(this, &ZModelRangeMeasurement::OnExpressionChanged));
    mExpression = expression;
    if (mExpression != nullptr)
        mExpression->ExpressionChanged.AddDelegate(
            MakeDelegate(this, &ZModelRangeMeasurement::OnExpressionChanged));
}

void ZModelRangeMeasurement::SetCalculationExpression(ZCalculationSupport::ICalculationExpression* expression,
                                                      bool, bool)
{
    // The range and number format are in place before the events go out, so handlers see the new
    // state. A null expression unbinds, keeps the last range and still raises both events.
    BindExpression(expression);
    UpdateModelRange();
    if (mExpression != nullptr)
        mExpression->GetNumberFormatterHint(NumberFormatter());
    if (CalculationExpressionSet.HasDelegates())
        CalculationExpressionSet.Raise(*this);
    if (ModelRangeExpressionSet.HasDelegates())
        ModelRangeExpressionSet.Raise(*this);
}

void ZModelRangeMeasurement::OnExpressionChanged(ZCalculationSupport::ICalculationExpression& expression,
                                                 ZExpressionChangedEventArgs& args)
{
    if (args.Reason != ZExpressionChangedEventArgs::ConfigurationChanged)
        return;
    bool byStep = false;
    double start = 0.0;
    double end = 0.0;
    double step = 0.0;
    int count = 0;
    // Only a switch between step and count rebuilds the storages here. With mStepMode true, byStep
    // true returns, while byStep false goes on to the count form.
    if (!expression.GetExpressionModelRangeInfo(byStep, start, end, step, count) || byStep == mStepMode)
        return;
    if (byStep)
        SetModelRange(start, end, step);
    else
        SetModelRange(start, end, count);
}

bool ZModelRangeMeasurement::IsDiscreteData() const
{
    if (mExpression == nullptr)
        return true;
    bool continuous = false;
    bool second = false;
    return !(mExpression->IsModelRange(continuous, second) && continuous);
}

void ZModelRangeMeasurement::NotifyCalculationMorphing(const ExperimentUID& sourceID, bool flag)
{
    ZData::IDataStore* store = GetDataStore();
    // The event is raised by this column but describes the source found under sourceID; an unknown
    // ID raises nothing.
    ZData::IDataSource* source = store != nullptr ? store->GetDataSource(sourceID) : nullptr;
    if (source == nullptr)
        return;
    ZData::ZDataSourceTypeChangingArgs args(source->GetDataSourceType(), source->GetDataToken(), flag);
    RaiseDataSourceTypeChangingEvent(args);
}

void ZModelRangeMeasurement::NotifyExpressionTextChanged()
{
    if (ExpressionTextChanged.HasDelegates())
        ExpressionTextChanged.Raise(*this);
}

void ZModelRangeMeasurement::Save(QDomElement& e)
{
    ZDataSource::Save(e);
    DomUtils::SetAttribute(e, "DataGroup", static_cast<int>(GetDataGroup()));
    if (ZDataSet* set = GetDataSet(mRangeDataSetID))
    {
        QDomElement child = e.ownerDocument().createElement("DataSetAttributes");
        set->SaveAttributes(child);
        e.appendChild(child);
    }
}

void ZModelRangeMeasurement::Open(QDomElement& e)
{
    ZDataSource::Open(e);
    // A missing group keeps the column's own, as every other attribute does.
    bool valid = false;
    const int group = e.attribute("DataGroup").toInt(&valid);
    // Testing the flag rather than the number lets a stored 0 through, while text that is not a
    // number is passed over.
    if (valid)
        SetDataGroup(static_cast<ZData::DataParameter::DataGroup::Enum>(group));
    // The list is emptied before the child is looked for, so an element without DataSetAttributes
    // leaves the column with no data set.
    ClearDataSetList();
    QDomElement attributes = e.firstChildElement("DataSetAttributes");
    if (attributes.isNull())
        return;
    auto* range = new ZModelRangeCache(kPlaceholderStart, kPlaceholderEnd, kPlaceholderStep);
    auto* index = new ZIndexCache();
    index->SetDataCount(range->GetDataSize());
    auto* set = new ZDataSet(mRangeDataSetID, mRangeDataSetNumber, GetDataGroup(), false,
                             ZData::IndependentVariableType::RowIndex, index, range, this);
    set->SetName(sRangeDataSetDefaultName);
    set->OpenAttributes(attributes);
    AddDataSetToList(set);
    // The attributes may have given the set another ID and number. Copying them back lets
    // InstallStorages find this set later and replace its storages instead of adding a second one.
    mRangeDataSetID = set->GetDataSetID();
    mRangeDataSetNumber = set->GetDataGroupNumber();
}
