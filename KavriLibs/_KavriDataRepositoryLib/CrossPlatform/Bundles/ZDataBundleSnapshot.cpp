/*
 * Saves a snapshot of a dependent and an independent input as two linked measurement columns
 * related to a source. SaveSnapshotData first reads and checks both inputs, so bad input is turned
 * away before the store is changed. It then finds the source's column pair for the snapshot type,
 * or makes what is absent, and adds a data set to both columns under one set ID. Values are
 * shifted, converted and appended last, and the x rows are taken out again if the y rows cannot be
 * stored.
 */
#include "IDataStore.h"
#include "QStringHelper.h"
#include "ZDataBundle.h"
#include "ZDataInput.h"
#include "ZDataSet.h"
#include "ZNumberFormatter.h"
#include "ZSnapshotMeasurement.h"
#include "ZUnitConverter.h"

#include <QRegularExpression>

namespace
{
using DataError = ZData::DataError;
using SnapshotType = ZData::MeasurementSnapshotType;

// The source lists its snapshot columns under relationship 0, the independent one as related type 0 and the
// dependent one as 1; the two columns list each other under relationship 2, which removes them together.
const auto kSourceToSnapshot = static_cast<ZDataRelationshipType::Enum>(0);
const auto kSnapshotPair = static_cast<ZDataRelationshipType::Enum>(2);
const auto kIndependentColumn = static_cast<ZRelatedDataSourceType::Enum>(0);
const auto kDependentColumn = static_cast<ZRelatedDataSourceType::Enum>(1);

const auto kFrequencyType = static_cast<ZData::GenericMeasurementType::Enum>(3);
const auto kCountType = static_cast<ZData::GenericMeasurementType::Enum>(69);
const auto kHertz = static_cast<ZData::UnitType::Enum>(0x1F00);
const auto kNoUnit = static_cast<ZData::UnitType::Enum>(0);
const auto kUnsetUnit = static_cast<ZData::UnitType::Enum>(0xFFFFFFFF);
const auto kNoGenericType = static_cast<ZData::GenericMeasurementType::Enum>(0);

// The defaults stand for snapshot types other than Histogram and FFT: an empty name template, no
// generic type and unset units.
struct SnapshotColumnSettings
{
    QString nameTemplate;
    ZData::GenericMeasurementType::Enum genericType = kNoGenericType;
    ZData::UnitType::Enum baseUnit = kUnsetUnit;
    ZData::UnitType::Enum defaultUnit = kUnsetUnit;
};

// Decides which column of the pair inherits the source's type and units. Histogram bins are values
// of the source, so there the independent column inherits and the counts have no unit. For an FFT
// it is the other way round: the dependent column inherits and the independent one is a frequency
// in hertz.
SnapshotColumnSettings ColumnSettings(const ZData::IDataStore& store, SnapshotType::Enum type, bool dependent,
                                      const ZDataSource& source)
{
    const SnapshotColumnSettings asSource{QString(), source.GetGenericMeasurementType(), source.GetBaseUnit(),
                                          source.GetDefaultUnit()};
    SnapshotColumnSettings settings;
    if (type == SnapshotType::Histogram)
    {
        settings = dependent ? SnapshotColumnSettings{QString(), kCountType, kNoUnit, kNoUnit} : asSource;
        settings.nameTemplate =
            dependent ? store.GetHistogramCountsDefaultName() : store.GetHistogramBinsDefaultName();
    }
    else if (type == SnapshotType::FFT)
    {
        settings = dependent ? asSource : SnapshotColumnSettings{QString(), kFrequencyType, kHertz, kHertz};
        settings.nameTemplate = dependent ? store.GetFFTDefaultName() : store.GetFFTFrequencyDefaultName();
    }
    return settings;
}

QString FillTemplate(const QString& nameTemplate, const QString& name)
{
    // An empty template gives an empty name, without calling arg on a string that has no
    // placeholder.
    return nameTemplate.isEmpty() ? QString() : nameTemplate.arg(name);
}

// The first snapshot measurement of the type among the source's related columns of that kind.
ZSnapshotMeasurement* FindSnapshotColumn(const ZData::IDataStore& store, const ZDataSource& source,
                                         ZRelatedDataSourceType::Enum column, SnapshotType::Enum type)
{
    for (const ExperimentUID& id : source.GetRelatedDataSourceIDs(kSourceToSnapshot, column))
    {
        // The cast gives null both for an ID the store no longer resolves and for a source of
        // another class, so either is passed over.
        auto* found = dynamic_cast<ZSnapshotMeasurement*>(store.GetDataSource(id));
        if (found != nullptr && found->GetMeasurementSnapshotType() == type)
            return found;
    }
    return nullptr;
}

// Adds a column to the store and then sets its names, type and units from ColumnSettings. Returns
// null if the new token does not lead to a snapshot measurement. Relating the column to the source
// is left to the caller.
ZSnapshotMeasurement* MakeSnapshotColumn(ZData::IDataStore& store, ZDataSource& source,
                                         SnapshotType::Enum type, bool dependent)
{
    const SnapshotColumnSettings settings = ColumnSettings(store, type, dependent, source);
    const ZDataToken token = store.AddSnapshotMeasurement(
        dependent ? kCountType : source.GetGenericMeasurementType(),
        FillTemplate(settings.nameTemplate, source.GetLongName()), source.GetDataSourceID(), type);
    auto* made = dynamic_cast<ZSnapshotMeasurement*>(store.GetDataSource(token.GetDataSourceID()));
    if (made == nullptr)
        return nullptr;
    QString symbol;
    // The filled template may contain characters that a calculator expression cannot take, so the
    // symbol is made valid before it is set.
    QStringHelper::ForceStringToValidCalculatorToken(
        FillTemplate(settings.nameTemplate, source.GetSymbolName()), symbol);
    made->SetSymbolName(symbol);
    made->SetShortName(FillTemplate(settings.nameTemplate, source.GetShortName()));
    // This replaces the type given at creation, where any dependent column starts with kCountType;
    // an FFT's dependent column gets the source's type here. The default unit follows once the
    // base unit is in place.
    made->_SetGenericTypeAndBaseUnit(settings.genericType, settings.baseUnit, false, false, false);
    made->SetDefaultUnit(settings.defaultUnit);
    return made;
}

// The data-set name: the name's lowest-numbered placeholder holds the run.
QString DataSetName(const QString& name, unsigned int run)
{
    static const QRegularExpression placeholder(QStringLiteral("%L?[0-9]"));
    // QString::arg warns when there is nothing to replace, so a name without a placeholder is
    // returned unchanged. "Run %1" with run 3 becomes "Run 3".
    return name.contains(placeholder) ? name.arg(run) : name;
}
} // namespace

ZData::DataError::Enum ZDataBundle::SaveSnapshotData(
    ExperimentUID& set, ZData::MeasurementSnapshotType::Enum type, unsigned int run, const QString& name,
    ZDataSource& source, double shift, const ZDataInput& dependent, const ZDataInput& independent,
    const ZUnitConverter* dependentConverter, const ZUnitConverter* independentConverter)
{
    if (type == SnapshotType::None)
        return DataError::InvalidValue;
    ZData::IDataStore* store = mStore;
    if (store == nullptr)
        return DataError::NoDataConnection;

    const unsigned int n = dependent.GetDataSize();
    // Columns of unequal length cannot make a pair.
    if (independent.GetDataSize() != n)
        return DataError::InvalidValue;
    QVector<ZDataValue> positions;
    QVector<ZDataValue> values;
    if (n > 0)
    {
        unsigned int count = n;
        if (const unsigned int error = independent.GetDataRangeAtIndex(0, count, positions))
            return static_cast<DataError::Enum>(error);
        // A read may succeed and still deliver fewer rows than asked for. That is rejected, since
        // the loops below index both vectors up to n.
        if (count != n || unsigned(positions.size()) != n)
            return DataError::InvalidValue;
        count = n;
        if (const unsigned int error = dependent.GetDataRangeAtIndex(0, count, values))
            return static_cast<DataError::Enum>(error);
        if (count != n || unsigned(values.size()) != n)
            return DataError::InvalidValue;
    }
    QVector<ZDataValue> indexes = QVector<ZDataValue>(static_cast<int>(n));
    for (unsigned int i = 0; i < n; ++i)
    {
        // Both columns are stored against row indexes 0 to n - 1. The shift is added before unit
        // conversion, so it is in the independent input's unit: 2.5 with a shift of 0.5 becomes
        // 3.0. Positions that are not real numbers stay as they are.
        indexes[int(i)] = ZDataValue(double(i));
        if (positions[int(i)].IsReal())
            positions[int(i)] = ZDataValue(positions[int(i)].GetRealOrNaN() + shift);
    }

    ZSnapshotMeasurement* x = FindSnapshotColumn(*store, source, kIndependentColumn, type);
    const bool newPair = x == nullptr;
    if (newPair)
    {
        x = MakeSnapshotColumn(*store, source, type, false);
        if (x == nullptr)
            return DataError::StorageBufferError;
        x->SetNaturalIndependentDataType(ZData::IndependentVariableType::RowIndex);
        // The x column is related to the source before y is made. If making y fails, the next call
        // finds this x and adds just the absent y.
        source.AddDataSourceRelationship(kSourceToSnapshot, kIndependentColumn, x->GetDataSourceID());
    }
    ZSnapshotMeasurement* y = FindSnapshotColumn(*store, source, kDependentColumn, type);
    // The two columns are linked to each other when either is new; a pair found complete already
    // has its links.
    bool link = newPair;
    if (y == nullptr)
    {
        y = MakeSnapshotColumn(*store, source, type, true);
        if (y == nullptr)
            return DataError::StorageBufferError;
        y->SetNaturalIndependentDataSourceID(x->GetDataSourceID());
        if (type == SnapshotType::Histogram)
        {
            ZNumberFormatter formatter = y->GetNumberFormatter();
            formatter.SetNumericOutputFormatMode(ZNumberFormatter::FixedDecimalsMode);
            // Counts are whole numbers, so they are shown without decimals.
            formatter.SetFixedPrecision(0);
            y->SetNumberFormatter(formatter);
        }
        source.AddDataSourceRelationship(kSourceToSnapshot, kDependentColumn, y->GetDataSourceID());
        link = true;
    }
    if (link)
    {
        y->AddDataSourceRelationship(kSnapshotPair, kIndependentColumn, x->GetDataSourceID());
        x->AddDataSourceRelationship(kSnapshotPair, kDependentColumn, y->GetDataSourceID());
    }

    const QString setName = DataSetName(name, run);
    set = ZData::NullSetID;
    x->CreateDataSet(setName, set, run);
    ZDataSet* xSet = x->GetDataSet(set);
    if (xSet == nullptr)
        return DataError::StorageBufferError;
    // The same set variable is passed for both columns, x first, so that the two data sets share
    // one ID, which the caller also receives.
    y->CreateDataSet(setName, set, run);
    ZDataSet* ySet = y->GetDataSet(set);
    if (ySet == nullptr)
        return DataError::StorageBufferError;

    // Converters are optional; without one, the values are stored as they were read.
    if (dependentConverter != nullptr)
        for (ZDataValue& v : values)
            dependentConverter->ConvertDataValueIn(v);
    if (independentConverter != nullptr)
        for (ZDataValue& v : positions)
            independentConverter->ConvertDataValueIn(v);

    // The y append gets its own copy of the indexes, taken before the x append, so nothing that
    // call does to its vectors can affect it.
    QVector<ZDataValue> yIndexes = indexes;
    if (const unsigned int error = xSet->_AppendDataRange(indexes, positions, true))
        return static_cast<DataError::Enum>(error);
    const unsigned int error = ySet->_AppendDataRange(yIndexes, values, true);
    if (error != DataError::NoError)
    {
        // The x rows are already stored when the y append fails, so they are removed to keep the
        // columns the same length. The size test stops size - 1 from wrapping for an empty set.
        // The caller gets the append's error, not the outcome of this removal.
        const unsigned int size = xSet->GetDataSizeFullAccess();
        if (size > 0)
        {
            ZData::ZDeletedDataTransactionID transaction;
            xSet->_DeleteDataRange(transaction, 0, size - 1, false, false, true);
        }
    }
    return static_cast<DataError::Enum>(error);
}
