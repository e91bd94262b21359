#include "IDataInfo.h"
#include "ZDataBundle.h"
#include "ZDataInput.h"
#include "ZDataToken.h"
#include "ZInputDataSetChangedEventArgs.h"
#include "ZInputDataSourceChangedEventArgs.h"

using namespace ZData;

void ZDataBundle::NotifyDataSourceChanged(ZDataInput& input, IDataSource* previous, bool replacing, bool)
{
    if (replacing)
        return;
    ZInputDataSourceChangedEventArgs args(input.GetInputIndex(), input.GetDataSource(), previous);
    RaiseInputDataSourceChangedEvent(args);
}

void ZDataBundle::NotifyDataSetChanged(ZDataInput& input, IDataInfo* previous)
{
    IDataInfo* set = input.GetDataInfo();
    ZInputDataSetChangedEventArgs args(input.GetInputIndex(),
                                       set != nullptr ? set->GetDataSetID() : NullSetID, set, previous);
    RaiseInputDataSetChangedEvent(args);
}

void ZDataBundle::NotifyDataSetAdded(ZDataInput&, ZDataSetAddedEventArgs&) {}
void ZDataBundle::NotifyDataSetDeleted(ZDataInput&, ZDataSetDeletedEventArgs&) {}
void ZDataBundle::NotifyBaseUnitChanged(ZDataInput&, ZUnitChangedEventArgs&) {}
void ZDataBundle::NotifyDataSourceDeleted(ZDataInput&, ZDataSourceDeletedEventArgs&) {}
void ZDataBundle::NotifyDataSourceTypeChanging(ZDataInput&, ZDataSourceTypeChangingArgs&) {}
void ZDataBundle::NotifyDataValuesChanged(ZDataInput& input, ZDataChangedEventArgs& args)
{
    mAligner.NotifyDataValuesChanged(input, args);
}

void ZDataBundle::NotifyDataAttributeChanged(ZDataInput& input, ZDataChangedEventArgs& args)
{
    mAligner.NotifyDataAttributeChanged(input, args);
}

void ZDataBundle::NotifyFrameStarted(ZDataInput& input)
{
    mAligner.NotifyFrameStarted(input);
}

void ZDataBundle::NotifyFrameDone(ZDataInput& input)
{
    mAligner.NotifyFrameDone(input);
}
void ZDataBundle::NotifyUsageDataTypeChanged(ZDataInput&, ZUserEnteredDataTypeChangedEventArgs&) {}
void ZDataBundle::NotifyStatisticsChanged(ZDataInput&, ZDataStatsEventArgs&) {}
void ZDataBundle::NotifyNumberFormatterChanged(ZDataInput&, ZInputNumberFormatterChangedEventArgs&) {}
void ZDataBundle::NotifyMeasurementIndependentVariableTypeChanged(ZDataInput&,
                                                                  ZIndependentVariableTypeChangedEventArgs&)
{
}
void ZDataBundle::NotifyErrorOptionsChanged(ZDataInput&, ZErrorOptionsChangedEventArgs&) {}

void ZDataBundle::NotifyBufferedWriteFailed(ZDataInput&, DataError::Enum) {}
