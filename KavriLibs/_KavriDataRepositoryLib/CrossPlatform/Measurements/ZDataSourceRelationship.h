/*
 * Holds one link as a plain value: both kinds start as Undefined, and two links are equal only
 * when both kinds and the related ID match.
 */
#pragma once
#include "ExperimentUID.h"
#include "ZDataRelationshipType.h"
#include "ZRelatedDataSourceType.h"

// One relationship of a data source to another source.
struct ZDataSourceRelationship
{
    ZDataRelationshipType::Enum relationshipType = ZDataRelationshipType::Undefined;
    ZRelatedDataSourceType::Enum relatedType = ZRelatedDataSourceType::Undefined;
    ExperimentUID relatedID;

    bool operator==(const ZDataSourceRelationship& o) const
    {
        return relationshipType == o.relationshipType && relatedType == o.relatedType &&
               relatedID == o.relatedID;
    }
};
