/*
 * Wraps its own copy of one digital event record for event handlers; the channel pointer inside is
 * shared, not owned.
 */
#pragma once
#include "DigitalEventRecord.h"
#include "VorlanTypes.h"
#include "ZEventArgs.h"

namespace Vorlan
{
// One digital edge or pulse.
class DigitalEventArgs : public ZEventArgs
{
public:
    explicit DigitalEventArgs(const DigitalEventRecord& record) : mRecord(record) {}

    const DigitalEventRecord& GetRecord() const { return mRecord; }

private:
    DigitalEventRecord mRecord;
};
} // namespace Vorlan
