/*
 * Describes one column of a parameter group. The identifier has no setter, so it stays equal to
 * the key under which the group files the column, while name and attributes may change.
 */
#pragma once
#include "ExperimentUID.h"
#include "ZDataParameter.h"
#include <QString>

// One defined run parameter.
class ZParameterColumn
{
public:
    ZParameterColumn(const ExperimentUID& id, const QString& name,
                     ZData::DataParameter::Attribute::Enum attributes)
        : mID(id), mAttributes(attributes), mName(name)
    {
    }

    const ExperimentUID& GetID() const { return mID; }
    ZData::DataParameter::Attribute::Enum GetAttributes() const { return mAttributes; }
    void SetAttributes(ZData::DataParameter::Attribute::Enum attributes) { mAttributes = attributes; }
    const QString& GetName() const { return mName; }
    void SetName(const QString& name) { mName = name; }
    bool HasAttribute(ZData::DataParameter::Attribute::Enum attribute) const
    {
        // A bit test: if the argument combines several bits, one shared bit is enough.
        return (mAttributes & attribute) != 0;
    }

private:
    ExperimentUID mID;
    ZData::DataParameter::Attribute::Enum mAttributes;
    QString mName;
};
