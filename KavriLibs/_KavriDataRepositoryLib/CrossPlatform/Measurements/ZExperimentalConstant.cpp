#include "ZExperimentalConstant.h"
#include "DomUtils.h"
#include "ZDataIdentifiers.h"

#include <QDomElement>

ZExperimentalConstant::ZExperimentalConstant() : Family(ZData::NullDataSourceID) {}

ZExperimentalConstant::ZExperimentalConstant(const ExperimentUID& id, bool userDefined)
    : Family(id), mUserDefined(userDefined)
{
}

ZExperimentalConstant::~ZExperimentalConstant()
{
    if (SourceDeleted.HasDelegates())
    {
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
    mConstantType = static_cast<ZData::ConfiguredSystemConstantType::Enum>(ok ? type : 0);
}
