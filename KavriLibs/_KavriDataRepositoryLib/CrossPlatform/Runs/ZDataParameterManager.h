/*
 * Declares the singleton through which the program reads and writes run parameters, all of them
 * held in one ZParameterGroup. The overrides that read or write a value name a run by its number,
 * while the underscore methods name it by the identifier of its parameter set. The manager is also
 * the group's IGroupParameterOwner, so a change made in the group comes back through the two Raise
 * methods. The group pointer can be null, and code that uses GetRunParameterGroup has to allow for
 * that.
 */
#pragma once
#include "IDataParameterControl.h"
#include "IGroupParameterOwner.h"
#include "ISavable.h"
#include "ZParameterGroup.h"
#include <map>
#include <memory>

// The repository's run-parameter service: owns the document's parameter group with the seven system
// parameters, keeps their display names and relays the group's notifications as events. GUI thread only.
class ZDataParameterManager : public ZData::IDataParameterControl,
                              public IGroupParameterOwner,
                              public ISavable
{
public:
    ~ZDataParameterManager() override;

    static ZDataParameterManager* Instance();
    static void Initialize();
    static void Start();
    static void Stop();

    void Reset();
    void DeleteAllGroups();
    void CreateRunParameterGroup();

    void SetSystemParameterName(const ExperimentUID& id, const QString& name) override;
    QString GetSystemParameterName(const ExperimentUID& id) const override;
    int AddRunParameter(const ExperimentUID& id, const QString& name,
                        ZData::DataParameter::Attribute::Enum attributes) override;
    int SetRunParameterValue(unsigned int runNumber, const ExperimentUID& parameterId,
                             const QVariant& value) override;
    int GetRunParameterValue(QVariant& value, unsigned int runNumber,
                             const ExperimentUID& parameterId) const override;
    ExperimentUID GetUniqueRunGroupID(unsigned int runNumber) const override;
    unsigned int GetCorrespondingRunNumber(const ExperimentUID& setId) const override;
    int GetNumberOfParameterSets() const override;
    bool RunParameterSetExists(unsigned int runNumber) const override;
    std::vector<unsigned int> GetListOfRunParameterIDs() const override;
    QList<unsigned int> SimpleANDQuery(const QList<ZData::QueryParameter>& terms) const override;

    bool RunParameterSetExists(const ExperimentUID& setId) const;
    void CreateRunParameterSet(const ExperimentUID& setId);
    void DeleteRunParameterSet(const ExperimentUID& setId, bool keepForRecovery);
    void RecoverRunParameterSet(const ExperimentUID& setId);
    // `force` lets the caller write read-only parameters.
    int _SetRunParameterValue(const ExperimentUID& setId, const ExperimentUID& parameterId,
                              const QVariant& value, bool force);
    int _GetRunParameterValue(QVariant& value, const ExperimentUID& setId,
                              const ExperimentUID& parameterId) const;

    // The group, or null; for the repository's own checks and tests.
    const ZParameterGroup* GetRunParameterGroup() const { return mGroup.get(); }

    void Save(QDomElement& parent) override;
    void Open(QDomElement& element) override;

    // The arguments arrive by value, so the run number, which the group leaves at 0, can be set on
    // this copy without touching the raiser's object.
    void RaiseDataGroupParameterValueChangedEvent(ZData::ZDataParameterValueChangedEventArgs args) override;
    void RaiseDataGroupParameterAddedEvent(ZData::ZDataGroupParameterEventArgs args) override;

private:
    // Private, so that only the class's own static methods can create the instance.
    ZDataParameterManager();

    // Owned here and destroyed with the manager, so a pointer taken from GetRunParameterGroup must
    // not outlive the manager or a replacement of the group.
    std::unique_ptr<ZParameterGroup> mGroup;
    std::map<ExperimentUID, QString> mSystemParameterNames;

    static ZDataParameterManager* sInstance;
};
