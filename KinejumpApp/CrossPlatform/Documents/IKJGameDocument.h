#pragma once
#include "ExperimentUID.h"
#include "ISavable.h"

// What the documents need of the game controller: its "Controller" element (Save and Open write and
// read that child of the element they are given) and the measurement its current profile is matched
// against, which the Glintora page shows.
class IKJGameDocument : public ISavable
{
public:
    ~IKJGameDocument() override = default;
    // The null identifier when no profile is current.
    virtual ExperimentUID GetCurrentMeasurementId() const = 0;
};
