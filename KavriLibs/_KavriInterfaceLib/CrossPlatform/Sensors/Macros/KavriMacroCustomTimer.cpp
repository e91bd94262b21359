/*
 * Lets a user-built list of event kinds and channels drive a timer measurement. The constructor
 * installs a DigitalEventDetector as the macro's timer test, and the event methods read, extend or
 * clear that one test, so the list lives there and not in this class.
 */
#include "KavriMacroCustomTimer.h"
#include "DigitalEventDetector.h"
#include "ISensorHardware.h"
#include "KavriMeasurement.h"

KavriMacroCustomTimer::KavriMacroCustomTimer(KavriMeasurement* owner) : KavriMeasurementMacro(owner)
{
    auto* test = new DigitalEventDetector();
    test->SetOwner(owner);
    SetTimerTest(test);
}

int KavriMacroCustomTimer::GetNumEvents()
{
    return mTimerTest->GetTestCount();
}

bool KavriMacroCustomTimer::GetEvent(int i, Vorlan::IInterfaceChannel*& channel,
                                     Vorlan::DigitalTimer::EventType& kind)
{
    // The test reports the kind as a plain int, so it goes through a local, and the caller's kind
    // changes only on success.
    int testKind = 0;
    if (!mTimerTest->GetTest(i, testKind, channel))
        return false;
    kind = static_cast<Vorlan::DigitalTimer::EventType>(testKind);
    return true;
}

bool KavriMacroCustomTimer::AppendEvent(Vorlan::IInterfaceChannel* channel,
                                        Vorlan::DigitalTimer::EventType kind)
{
    mTimerTest->AddTest(kind, channel);
    // A new event can change whether the measurement is valid, so the hardware is told after the
    // event is in the test.
    if (ISensorHardware* hardware = mOwner != nullptr ? mOwner->GetHardware() : nullptr)
        hardware->UpdateCustomTimerMeasurementValidity();
    return true;
}

bool KavriMacroCustomTimer::ClearEvents()
{
    mTimerTest->Init();
    return true;
}

Vorlan::IMeasurementInfo* KavriMacroCustomTimer::GetMeasurement()
{
    return mOwner;
}

void KavriMacroCustomTimer::UpdateInterfaceChannel(int channelNumber, Vorlan::IInterfaceChannel* channel)
{
    mTimerTest->UpdateInterfaceChannel(channelNumber, channel);
}

bool KavriMacroCustomTimer::IsConnected() const
{
    return mOwner != nullptr && mOwner->IsValid();
}
