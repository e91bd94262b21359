#pragma once
#include "ExperimentUID.h"
#include "ZDataEnums.h"
#include "ZDataError.h"
#include "ZDataToken.h"
#include <QList>

class ZDataInput;

namespace ZData
{
class IDataStore;
class IIndependentMeasurement;
class ZDataChangedEventArgs;
class ZDataSetAddedEventArgs;
class ZDataSetDeletedEventArgs;
class ZDataSourceDeletedEventArgs;
class ZDataSourceTypeChangingArgs;
class ZDataStatsEventArgs;
class ZErrorOptionsChangedEventArgs;
class ZIndependentVariableTypeChangedEventArgs;
class ZInputNumberFormatterChangedEventArgs;
class ZUnitChangedEventArgs;
class ZUserEnteredDataTypeChangedEventArgs;
} // namespace ZData

// What a data input calls on the bundle that owns it: every notification of the input's source, data set
// and chain arrives here, on the thread that raised it.
class IInputOwner
{
public:
    virtual void NotifyDataSetAdded(ZDataInput& input, ZData::ZDataSetAddedEventArgs& args) = 0;
    virtual void NotifyDataSetDeleted(ZDataInput& input, ZData::ZDataSetDeletedEventArgs& args) = 0;
    virtual void NotifyBaseUnitChanged(ZDataInput& input, ZData::ZUnitChangedEventArgs& args) = 0;
    virtual void NotifyDataSourceDeleted(ZDataInput& input, ZData::ZDataSourceDeletedEventArgs& args) = 0;
    virtual void NotifyDataSourceTypeChanging(ZDataInput& input,
                                              ZData::ZDataSourceTypeChangingArgs& args) = 0;
    virtual void NotifyDataValuesChanged(ZDataInput& input, ZData::ZDataChangedEventArgs& args) = 0;
    // The owner routes attribute changes here itself; the input never calls it.
    virtual void NotifyDataAttributeChanged(ZDataInput& input, ZData::ZDataChangedEventArgs& args) = 0;
    virtual void NotifyFrameStarted(ZDataInput& input) = 0;
    virtual void NotifyFrameDone(ZDataInput& input) = 0;
    virtual void NotifyUsageDataTypeChanged(ZDataInput& input,
                                            ZData::ZUserEnteredDataTypeChangedEventArgs& args) = 0;
    virtual void NotifyStatisticsChanged(ZDataInput& input, ZData::ZDataStatsEventArgs& args) = 0;
    virtual void NotifyNumberFormatterChanged(ZDataInput& input,
                                              ZData::ZInputNumberFormatterChangedEventArgs& args) = 0;
    virtual void NotifyMeasurementIndependentVariableTypeChanged(
        ZDataInput& input, ZData::ZIndependentVariableTypeChangedEventArgs& args) = 0;
    virtual void NotifyErrorOptionsChanged(ZDataInput& input, ZData::ZErrorOptionsChangedEventArgs& args) = 0;
    // After every binding: the independent columns (time and the like) that must learn of the input's column.
    virtual void GetListOfIndependentTypeMeasurements(QList<ZData::IIndependentMeasurement*>& list) const = 0;
    // The owner's own query; the input never calls it.
    virtual unsigned int GetOwnerValue() const = 0;
    // False while the owner's aligning pass has not yet covered all rows.
    virtual bool IsAligned() const = 0;
    virtual bool AnyInputHasSelections() const = 0;
    // The data set of an error column whose token names none.
    virtual ExperimentUID GetDataSetForErrorInput(unsigned int inputIndex,
                                                  ZData::ErrorUncertaintyValue::Enum which,
                                                  ZDataToken token) = 0;
    // Buffered values could not be written to the input's storage; they stay gathered and are written with
    // the next flush.
    virtual void NotifyBufferedWriteFailed(ZDataInput& input, ZData::DataError::Enum error) = 0;
    // The repository the input finds sources in and sizes its storage by; null outside any.
    virtual ZData::IDataStore* GetDataStore() const = 0;

protected:
    ~IInputOwner() = default;
};
