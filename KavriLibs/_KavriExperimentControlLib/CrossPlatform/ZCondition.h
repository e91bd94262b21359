/*
 * Keeps the state that conditions share: the source they watch, their threshold, behaviour and
 * lengths, and the bundles they act on. Bundles have two roles: several can be gated, held in a
 * map, while a single switching bundle is paired with an input number. Setters answer with an
 * error code, and a restored source comes back through OnConditionDataSourceRestored. Subclasses
 * refine the outcome by overriding virtual members such as Test.
 */
#pragma once
#include "ICondition.h"
#include "IRecoverableConditionDataSourceListenerOwner.h"
#include "ZEventHandlerHost.h"
#include "ZUnitType.h"
#include <QMap>
#include <QVector>
#include <memory>
#include <vector>

class QDomElement;
class ZRecoverableConditionDataSourceListener;
namespace Vorlan
{
class IMeasurement;
class ISensor;
using SensorCollection = QVector<ISensor*>;
} // namespace Vorlan
namespace ZData
{
class IDataSource;
class IRepository;
class ZDataBundleDeletedEventArgs;
class ZDataSourceDeletedEventArgs;
class ZDataSourceEventArgs;
class ZUnitChangedEventArgs;
} // namespace ZData

// The common base of start and stop conditions and triggers: the settings, the binding to one data
// measurement (recovered when its deletion is undone) and to the bundles whose data it gates or switches.
// GUI thread only.
class ZCondition : public Conditions::ICondition,
                   public IRecoverableConditionDataSourceListenerOwner,
                   public ZEventHandlerHost
{
public:
    // The document's names of the behaviours, by value.
    static const int kBehaviorNameCount = 7;
    // Indexed by the behaviour's numeric value, so 0 to 6 are the usable positions; check a value
    // against kBehaviorNameCount before reading.
    static const char* const kBehaviorNames[kBehaviorNameCount];
    static const char* const kBadBehaviorName;
    // Two lengths are equal when they differ by less than this, in seconds.
    static constexpr double kLengthTolerance = 2.220446049250313e-16;

    explicit ZCondition(const ExperimentUID& dataSource);
    // Defined out of line because mListeners owns objects of a type only forward-declared here,
    // and unique_ptr needs the complete type to delete them.
    ~ZCondition() override;

    // A memberwise copy would share raw bundle pointers and could not duplicate the owned
    // listeners; Clone takes over another condition instead.
    ZCondition(const ZCondition&) = delete;
    ZCondition& operator=(const ZCondition&) = delete;

    void Save(QDomElement& element) override;
    // Outside input: anything that does not parse leaves its field at a harmless value.
    void Open(QDomElement& element) override;
    bool CheckIntegrity() const override { return true; }
    // This pair keeps no state, so it does not batch the setters called in between; callers get
    // Ignored, not a success code.
    ExperimentControls::Error::Enum BeginTriggerUpdate() override
    {
        return ExperimentControls::Error::Ignored;
    }
    ExperimentControls::Error::Enum EndTriggerUpdate() override { return ExperimentControls::Error::Ignored; }
    bool GetActive() const override { return mActive; }
    ExperimentControls::Error::Enum SetActive(bool active) override;
    ExperimentControls::Error::Enum SetOneShot(bool oneShot) override;
    bool GetOneShot() const override { return mOneShot; }
    ExperimentControls::Error::Enum SetFrameMode(ZData::FrameMode::Enum mode) override;
    ZData::FrameMode::Enum GetFrameMode() const override { return mFrameMode; }
    ZPhysicalQuantity GetValueThreshold() const override { return mThreshold; }
    ExperimentControls::Error::Enum SetValueThreshold(const ZPhysicalQuantity& threshold) override;
    ZPhysicalQuantity GetValueOffset() const override { return mOffset; }
    ExperimentControls::Error::Enum SetValueOffset(const ZPhysicalQuantity& offset) override;
    ZData::TriggerMode::Enum GetBehavior() const override { return mBehavior; }
    ExperimentControls::Error::Enum SetBehavior(ZData::TriggerMode::Enum behavior) override;
    ExperimentUID GetDataSource() override { return mDataSource; }
    ExperimentControls::Error::Enum SetDataSource(const ExperimentUID& source) override;
    ExperimentControls::Error::Enum AddGatedDataSource(ZData::IDataBundle* bundle) override;
    ExperimentControls::Error::Enum RemoveGatedDataSource(ZData::IDataBundle* bundle) override;
    ExperimentControls::Error::Enum SetSwitchingDataSource(ZData::IDataBundle* bundle,
                                                           unsigned int input) override;
    QList<ZData::IDataBundle*> GetDataSources() override;
    ExperimentControls::Error::Enum GetSwitchingDataSource(ZData::IDataBundle*& bundle,
                                                           unsigned int& input) override;
    ExperimentControls::Error::Enum SetSamplingRate(const SamplingRate& rate) override;
    SamplingRate GetSamplingRate() const override { return mSamplingRate; }
    // Lets every value through without reading it, so a subclass with a criterion must override
    // this.
    bool Test(const ZDataValue&) override { return true; }
    bool GetKeepPreTriggeredData() const override { return mKeepPreTriggeredData; }
    ExperimentControls::Error::Enum SetKeepPreTriggeredData(bool keep) override;
    ExperimentControls::Error::Enum SetDataLength(const Conditions::ConditionBuffers& buffers) override;
    Conditions::ConditionBuffers GetDataLength() const override { return mDataLength; }
    void Trigger(double time) override;
    QString toJSON() const override { return QString(); }

    virtual ExperimentControls::Error::Enum UpdateParticipatingSensors();
    virtual void Clone(const ZCondition& other);
    // Threshold and length arrive as bare doubles, whereas mThreshold pairs its number with a
    // unit, so the implementation has to supply that unit.
    void OnConditionDataSourceRestored(const ExperimentUID& source, ZData::TriggerMode::Enum behavior,
                                       double threshold, bool keepPreData, double dataLength) override;
    virtual void OnChanged();
    virtual void OnDataUnitsChanged(ZData::IDataSource& source, ZData::ZUnitChangedEventArgs& args);

    // Hands out the live member, not a snapshot. Copy it before calling something that may change
    // the list during a loop; QVector shares its data, so that is cheap.
    const Vorlan::SensorCollection& GetParticipatingSensors() const { return mParticipatingSensors; }
    // This method is const and mHasCalculations is not mutable, so it can only return its finding;
    // the flag that GetHasCalculations reads must be assigned elsewhere.
    bool UpdateHasCalculationsFlag() const;
    bool GetHasCalculations() const { return mHasCalculations; }
    ZData::UnitType::Enum GetDataSourceUnit() const { return mDataSourceUnit; }
    ExperimentControls::Error::Enum GetVorlanSensor(ZData::IDataBundle* bundle, int input,
                                                    Vorlan::ISensor*& sensor);
    ExperimentControls::Error::Enum GetVorlanMeasurement(ZData::IDataBundle* bundle, int input,
                                                         Vorlan::IMeasurement*& measurement);

    // Deletion is reported on two levels: here for a bundle, in the next handler for a single
    // repository source. Bundles are held by plain pointer, so an entry must be dropped before its
    // bundle is destroyed.
    void OnDataSourceToBeDeleted(ZData::IDataBundle& bundle, ZData::ZDataBundleDeletedEventArgs& args);
    void OnRepositoryDataSourceToBeDeleted(ZData::IDataSource& source,
                                           ZData::ZDataSourceDeletedEventArgs& args);
    void OnDataSourceAdded(ZData::IRepository& repository, ZData::ZDataSourceEventArgs& args);

    // The behaviour a document names: one of the names (case-sensitive), else the text as a number.
    static ZData::TriggerMode::Enum BehaviorFromName(const QString& text);
    static QString BehaviorName(ZData::TriggerMode::Enum behavior);

protected:
    // Forgets the switching bundle, which SetSwitchingDataSource refuses to do with a null one.
    void ClearSwitchingDataSource(unsigned int input);

    ZData::IDataBundle* mSwitchingDataSource = nullptr;
    unsigned int mSwitchingInput = 1;
    // Keyed by the bundle pointer, so one bundle cannot have two entries. QMap sorts by key, here
    // an address, so iteration order can differ between runs. The bundles are not owned.
    QMap<ZData::IDataBundle*, ZData::IDataBundle*> mGatedDataSources;
    Vorlan::SensorCollection mParticipatingSensors;
    ExperimentUID mDataSource;
    bool mKeepPreTriggeredData = false;
    // Under kLengthTolerance, 0.1 + 0.2 and 0.3 differ by about 5.6e-17 and count as equal. From 1
    // s upward neighbouring doubles lie at least 2.2e-16 apart, so there only identical lengths
    // match.
    Conditions::ConditionBuffers mDataLength;
    SamplingRate mSamplingRate;
    bool mActive = false;
    ZData::FrameMode::Enum mFrameMode = ZData::FrameMode::Off;
    bool mOneShot = false;
    // Threshold, offset and mDataSourceUnit all start out Unitless, so they agree before a source
    // supplies a real unit.
    ZPhysicalQuantity mThreshold{0.0, ZData::UnitType::Unitless};
    ZPhysicalQuantity mOffset{0.0, ZData::UnitType::Unitless};
    ZData::UnitType::Enum mDataSourceUnit = ZData::UnitType::Unitless;
    ZData::TriggerMode::Enum mBehavior = ZData::TriggerMode::None;
    bool mHasCalculations = false;
    std::vector<std::unique_ptr<ZRecoverableConditionDataSourceListener>> mListeners;

private:
    bool Accepts(ZData::IDataBundle* bundle, unsigned int input);
    void WatchBundle(ZData::IDataBundle* bundle);
    void UnwatchBundle(ZData::IDataBundle* bundle);
    void AddSensor(Vorlan::ISensor* sensor);
    void AddCalculationSensors(ZData::IDataBundle* bundle, unsigned int input);
    void SubscribeSource(ZData::IDataSource& source, bool withUnits);
    void UnsubscribeSource(ZData::IDataSource& source);
};
