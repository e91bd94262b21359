/*
 * Builds a constant with or without a given identifier, announces its destruction to listeners,
 * and adds the constant type and the user-defined flag to what the base class saves and reads.
 */
#include "ZExperimentalConstant.h"
#include "DomUtils.h"
#include "ZDataIdentifiers.h"

#include <QDomElement>

ZExperimentalConstant::ZExperimentalConstant(ZData::IDataStore* store)
    : Family(store, ZData::NullDataSourceID)
{
}

ZExperimentalConstant::ZExperimentalConstant(ZData::IDataStore* store, const ExperimentUID& id,
                                             bool userDefined)
    : Family(store, id), mUserDefined(userDefined)
{
}

ZExperimentalConstant::~ZExperimentalConstant()
{
    if (SourceDeleted.HasDelegates())
    {
        // Raised in this destructor while the object is still a whole ZExperimentalConstant; in a
        // base destructor its overrides would no longer be reached.
        ZData::ZDataSourceDeletedEventArgs args(this, false);
        RaiseSourceDeletedEvent(args);
    }
}

void ZExperimentalConstant::Save(QDomElement& element)
{
    ZSingleValueDataSource::Save(element);
    DomUtils::SetAttribute(element, "ConstantType", static_cast<int>(mConstantType));
    DomUtils::WriteBool(element, "IsUserDefined", mUserDefined);
}

void ZExperimentalConstant::Open(QDomElement& element)
{
    ZSingleValueDataSource::Open(element);
    DomUtils::ReadBool(element, "IsUserDefined", mUserDefined);
    bool ok = false;
    const int type = element.attribute("ConstantType").toInt(&ok);
    // A missing or non-numeric attribute leaves ok false, so the type becomes 0.
    mConstantType = static_cast<ZData::ConfiguredSystemConstantType::Enum>(ok ? type : 0);
}
