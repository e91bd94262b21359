#pragma once
#include "ExperimentUID.h"
#include "ZDataSymbol.h"
#include "ZFixedUnitColumn.h"
#include "ZIndependentMeasurementFamily.h"
#include <QMap>
#include <QString>

class QDomElement;
class ZDataBundle;

// The time column, and with the date-time flag the date-time column. The repository keeps one master of
// each; a bundle's proxy shows its master's names, units and format, re-raises its naming events and
// owns the auto data set: the times of exactly the data sets the bundle shows.
class ZTimeMeasurement : public ZFixedUnitColumn<ZIndependentMeasurementFamily>
{
    typedef ZFixedUnitColumn<ZIndependentMeasurementFamily> Family;

public:
    static constexpr unsigned int AutoSetRunNumber = 0xFFFFFFFEu;

    // A master.
    ZTimeMeasurement(ZData::IDataStore* store, const ExperimentUID& id, bool dateTime);
    // A proxy of master for a bundle.
    ZTimeMeasurement(ZData::IDataStore* store, const ExperimentUID& id, bool dateTime,
                     ZTimeMeasurement* master, ZDataBundle* bundle);
    ~ZTimeMeasurement() override;

    // --- Class-wide texts (the repository sets the current language's) ---
    static void InitializeTimeEnvironment() {}
    static void SetAutoTimeName(const QString& name) { sAutoSetName = name; }
    static void SetDefaultLongName(const QString& name) { sDefaultLongName = name; }
    static void SetDefaultShortName(const QString& name) { sDefaultShortName = name; }
    static void SetDefaultMeasurementName(const QString& name) { sDefaultMeasurementName = name; }
    static void SetDefaultGenericName(const QString& name) { sDefaultGenericName = name; }
    static void SetDefaultSymbolName(const QString& name) { sDefaultSymbolName = name; }
    static QString GetAutoTimeName() { return sAutoSetName; }
    static QString GetDefaultLongName() { return sDefaultLongName; }
    static QString GetDefaultShortName() { return sDefaultShortName; }
    static QString GetDefaultMeasurementName() { return sDefaultMeasurementName; }
    static QString GetDefaultGenericName() { return sDefaultGenericName; }
    static QString GetDefaultSymbolName() { return sDefaultSymbolName; }

    bool IsDateTime() const { return mDateTime; }
    // A proxy without associations follows its master until a column of the bundle comes.
    void CheckAddMasterTimeAssociation();
    // The proxy goes on with the names, units and format it has.
    void DisconnectFromMasterTime();
    const QMap<unsigned int, ZDataSymbol>& GetSavedSymbols() const { return mSavedSymbols; }

    // --- ZData::IDataSource ---
    ZData::DataSourceType::Enum GetDataSourceType() const override
    {
        return ZData::DataSourceType::TimeMeasurement;
    }
    ZData::DataParameter::DataGroup::Enum GetDataGroup() const override
    {
        return ZDataMeasurement::GetDataGroup();
    }
    void SetNumberFormatter(ZNumberFormatter& formatter) override;
    void ResetDefaults() override;
    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;

    // --- ZData::IDataMeasurement ---
    ZData::IndependentVariableType::Enum GetIndependentVariableType() const override
    {
        return ZData::IndependentVariableType::Time;
    }
    double GetIndependentVariableDefaultAccuracy() override { return GetDefaultAccuracy(); }
    ZData::DataError::Enum GetDefaultDataRange(ZDataValue& minimum, ZDataValue& maximum) const override;
    void ResumeCollectingData(const ExperimentUID& setID, ZData::RecordingMode::Enum mode) override;

    // --- Hooks of the independent base ---
    void AboutToAddAssociation(ZDataAssociation& association) override;
    void AssociationRemoved(ZDataAssociation& association, bool notify) override;
    void CreatedNewDataSet(ZDataSet& set, unsigned int run) override;

    // The auto set's creation is never announced.
    void RaiseDataSetAddedEvent(ZData::ZDataSetAddedEventArgs& args) override;

    // --- Handlers of the master's events ---
    void OnDataSourceNameChanged(ZData::IDataSource& sender, ZData::ZNameChangedEventArgs& args);
    void OnDataSourceDeleted(ZData::IDataSource& sender, ZData::ZDataSourceDeletedEventArgs& args);
    void OnDefaultUnitChanged(ZData::IDataSource& sender, ZData::ZUnitChangedEventArgs& args);
    void OnDefaultNumberFormatterChanged(ZData::IDataSource& sender,
                                         ZData::ZNumberFormatterChangedEventArgs& args);
    void OnNamingConventionChanged(ZData::IDataSource& sender, ZData::ZNamingConventionEventArgs& args);
    void OnMeasurementShowUnitsChanged(ZData::IDataSource& sender, ZData::ZMeasurementShowUnitsArgs& args);

private:
    void CommonConstruction();
    void SetMasterNames();
    bool IsAssociatedOnlyWithMaster() const;

    bool mDateTime;
    QMap<unsigned int, ZDataSymbol> mSavedSymbols;

    static QString sAutoSetName;
    static QString sDefaultLongName;
    static QString sDefaultShortName;
    static QString sDefaultMeasurementName;
    static QString sDefaultGenericName;
    static QString sDefaultSymbolName;
};
