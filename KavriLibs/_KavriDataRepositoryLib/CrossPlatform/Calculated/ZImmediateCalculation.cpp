/*
 * Keeps a single data value in step with the expression bound to it. Binding takes the
 * expression's current value at once and then subscribes to its change event, which overwrites the
 * value on each later change. The subscription has to end before the expression is replaced or
 * this object goes away.
 */
#include "ZImmediateCalculation.h"
#include "ICalculationExpression.h"
#include "IDataStore.h"
#include "ZDataSourceTypeChangingArgs.h"
#include "ZDataToken.h"
#include "ZImmediateCalculationValueChangedEventArgs.h"
#include "ZNumberFormatter.h"

ZImmediateCalculation::ZImmediateCalculation(ZData::IDataStore* store, const ExperimentUID& id)
    : Family(store, id)
{
}

ZImmediateCalculation::~ZImmediateCalculation()
{
    // The expression's event would otherwise still call into this object after its destruction. A
    // bound expression must still be alive here.
    Unsubscribe();
    if (SourceDeleted.HasDelegates())
    {
        ZData::ZDataSourceDeletedEventArgs args(this, false);
        RaiseSourceDeletedEvent(args);
    }
}

void ZImmediateCalculation::Unsubscribe()
{
    if (ZCalculationSupport::ICalculationExpression* bound = GetCalculationExpression())
        bound->ImmediateCalculationValueChanged.RemoveDelegate(
            MakeDelegate(this, &ZImmediateCalculation::OnImmedValueChanged));
}

void ZImmediateCalculation::SetCalculationExpression(ZCalculationSupport::ICalculationExpression* expression,
                                                     bool first, bool second)
{
    // Has to come before the family swaps the pointer: Unsubscribe finds the old expression
    // through GetCalculationExpression and would otherwise leave its delegate in place.
    Unsubscribe();
    // The family keeps the pointer and raises the common side's event; ours follows it.
    Family::SetCalculationExpression(expression, first, second);
    if (expression)
    {
        bool valid = false;
        ZDataValue value;
        expression->IsImmediateCalculation(valid, value);
        ZSingleValueDataSource::SetDataValue(value);
        ZNumberFormatter formatter = GetNumberFormatter();
        if (expression->GetNumberFormatterHint(formatter))
            SetNumberFormatter(formatter);
        expression->ImmediateCalculationValueChanged.AddDelegate(
            MakeDelegate(this, &ZImmediateCalculation::OnImmedValueChanged));
    }
    // Raised through the interface once value and subscription are in place, and also when the
    // expression is null.
    ZData::IImmediateCalculation& sender = *this;
    if (sender.CalculationExpressionSet.HasDelegates())
        sender.CalculationExpressionSet.Raise(sender);
}

void ZImmediateCalculation::OnImmedValueChanged(ZCalculationSupport::ICalculationExpression&,
                                                ZImmediateCalculationValueChangedEventArgs& args)
{
    ZSingleValueDataSource::SetDataValue(args.NewValue);
}

void ZImmediateCalculation::NotifyCalculationMorphing(const ExperimentUID& sourceID, bool flag)
{
    // Recorded even when the source cannot be found; only the event below is then skipped.
    RecordMorphing(sourceID, flag);
    ZData::IDataStore* store = GetDataStore();
    ZData::IDataSource* source = store ? store->GetDataSource(sourceID) : nullptr;
    if (!source)
        return;
    const ZDataToken token = source->GetDataToken();
    ZData::ZDataSourceTypeChangingArgs args(token.GetDataSourceType(), token, flag);
    RaiseDataSourceTypeChangingEvent(args);
}
