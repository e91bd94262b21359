/*
 * Declares what can be asked about one column apart from its values: identity, times, regularity
 * and order, collection state, exclusions and offsets. The values are reached through GetDataRead
 * and the origin through GetDataSource, so this is the link between the two. Name and symbol
 * changes are announced by the two public events, which the implementing class has to raise, as
 * nothing here does.
 */
#pragma once
#include "ExperimentUID.h"
#include "ZColor.h"
#include "ZDataEnums.h"
#include "ZDataSetNameChangedEventArgs.h"
#include "ZDataSymbol.h"
#include "ZDataSymbolChangedEventArgs.h"
#include "ZDataToken.h"
#include "ZDateTime.h"
#include "ZEvent.h"
#include <QString>

namespace ZData
{
// Forward declarations are enough for pointers, and they avoid a circular include, since IDataRead
// refers back to IDataInfo.
class IDataSource;
class IDataRead;

// The description of a column of data (a data set, a file set, the index column).
class IDataInfo
{
public:
    ZEvent<IDataInfo&, ZDataSetNameChangedEventArgs&> DataSetNameChanged;
    ZEvent<IDataInfo&, ZDataSymbolChangedEventArgs&> DataSymbolChanged;

    virtual ~IDataInfo() = default;

    virtual ExperimentUID GetDataSetID() const = 0;
    virtual QString GetName() const = 0;
    virtual void SetName(const QString& name) = 0;
    virtual void SetStartTime(const ZDateTime& time) = 0;
    virtual ZDateTime GetStartTime() const = 0;
    virtual ZDateTime GetStopTime() const = 0;
    virtual bool IsReadOnly() const = 0;
    virtual bool IsDataSetARun() const = 0;
    // RunToken in the selection worker tests this for null and then answers an empty token.
    virtual IDataSource* GetDataSource() const = 0;
    // Not const, so the values cannot be reached through a const IDataInfo.
    virtual IDataRead* GetDataRead() = 0;
    // The selection code identifies a column by this token's data source and data set IDs.
    virtual ZDataToken GetDataToken() const = 0;
    virtual bool IsSameSet(const ZDataToken& token) const = 0;
    virtual ZColor GetDataSetColor() const = 0;
    virtual void SetDataSetSymbol(const ZDataSymbol& symbol) = 0;
    virtual ZDataSymbol* GetDataSetSymbol() = 0;
    virtual IndependentVariableType::Enum GetIndependentVariableType() const = 0;
    virtual bool IndependentDataHasRegularInterval() const = 0;
    virtual bool IndependentDataIsEverIncreasing() const = 0;
    virtual double GetIndependentDataInterval() const = 0;
    virtual bool IsDependentDataSortedAscending() const = 0;
    virtual bool DependentDataHasRegularInterval() const = 0;
    virtual double GetDependentDataInterval() const = 0;
    virtual bool IsSampled() const = 0;
    virtual double GetSampleRate() const = 0;
    virtual bool IsCollectingData() const = 0;
    virtual bool IsUpdatingData() const = 0;
    virtual bool IsReplaying() const = 0;
    virtual bool IsCollectingPreviewData() const = 0;
    virtual DataParameter::DataGroup::Enum GetDataGroup() const = 0;
    virtual unsigned int GetDataGroupNumber() const = 0;
    virtual unsigned long long GetFrameNumber() const = 0;
    virtual bool HasData() const = 0;
    virtual bool HasDeletedData() const = 0;
    virtual bool HasExcludedData() const = 0;
    // Not the opposite of the next query: a range with mixed marks has both kinds of data.
    virtual bool HasExcludedDataInRange(unsigned int first, unsigned int last) const = 0;
    virtual bool HasNonExcludedDataInRange(unsigned int first, unsigned int last) const = 0;
    virtual bool HasTransaction() const = 0;
    virtual bool HasOffsetTransaction() const = 0;
    virtual RecordingMode::Enum GetRecordingMode() const = 0;
    virtual bool CanOffsetIndependentValues() const = 0;
    virtual bool CanOffsetDependentValues() const = 0;
    virtual double GetCurrentIndependentValueOffset() const = 0;
    virtual double GetCurrentDependentValueOffset() const = 0;
};
} // namespace ZData
