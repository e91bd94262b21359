/*
 * Describes a single-valued data source that belongs to no run and is neither live nor calculated.
 * Most of its answers are fixed in the header, while two stored members vary: the user-defined
 * flag, set at construction or by Open, and the constant type, set by SetConstantType or by Open.
 */
#pragma once
#include "IExperimentalConstant.h"
#include "ZDataConstants.h"
#include "ZSingleValueDataSourceFamily.h"

// A named constant (data-source type 100). A system constant (user-defined flag false) carries the
// registered constant type that the repository made it from.
class ZExperimentalConstant : public ZSingleValueDataSourceFamily<ZData::IExperimentalConstant>
{
    typedef ZSingleValueDataSourceFamily<ZData::IExperimentalConstant> Family;

public:
    explicit ZExperimentalConstant(ZData::IDataStore* store);
    ZExperimentalConstant(ZData::IDataStore* store, const ExperimentUID& id, bool userDefined);
    ~ZExperimentalConstant() override;

    // Set by the repository right after building a system constant.
    void SetConstantType(ZData::ConfiguredSystemConstantType::Enum type) { mConstantType = type; }

    bool IsUserDefinedConstant() const override { return mUserDefined; }
    ZData::ConfiguredSystemConstantType::Enum GetConstantType() const override { return mConstantType; }

    ZData::DataSourceType::Enum GetDataSourceType() const override
    {
        return ZData::DataSourceType::ExperimentalConstant;
    }
    ZData::DataType::Enum GetDataType() const override { return ZData::DataType::Numbers; }
    // Reads the same flag as IsUserDefinedConstant, so the two answers cannot disagree.
    bool IsUserDefined() const override { return mUserDefined; }
    ZData::DataParameter::DataGroup::Enum GetDataGroup() const override
    {
        return ZData::DataParameter::DataGroup::Constant;
    }
    // All three unit setters are refused, for user-defined constants as well as system ones.
    bool CanSetCustomUnit() const override { return false; }
    bool CanSetGenericTypeAndBaseUnit() const override { return false; }
    bool CanSetGenericTypeAndCustomUnit() const override { return false; }
    bool IsLiveDataSource() const override { return false; }
    bool DataSetsTrackRuns() const override { return false; }
    bool IsCalculationDerived() const override { return false; }
    double GetResolution() const override { return ZData::MaxMeasurementResolution; }

    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;

private:
    // The constructor that takes only a store leaves this false, so such an object counts as a
    // system constant until Open reads the flag.
    bool mUserDefined = false;
    ZData::ConfiguredSystemConstantType::Enum mConstantType =
        ZData::ConfiguredSystemConstantType::UserConstant;
};
