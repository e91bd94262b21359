#pragma once
#include "ICustomTimer.h"
#include "KavriMeasurementMacro.h"

// A user-defined timer: its own timer test over the digital events of the ports the user chose.
class KavriMacroCustomTimer : public KavriMeasurementMacro, public Vorlan::ICustomTimer
{
public:
    explicit KavriMacroCustomTimer(KavriMeasurement* owner = nullptr);

    KavriMacroKind GetKind() const override { return KavriMacroKind::CustomTimer; }

    int GetNumEvents() override;
    bool GetEvent(int i, Vorlan::IInterfaceChannel*& channel, Vorlan::DigitalTimer::EventType& kind) override;
    bool AppendEvent(Vorlan::IInterfaceChannel* channel, Vorlan::DigitalTimer::EventType kind) override;
    bool ClearEvents() override;
    Vorlan::IMeasurementInfo* GetMeasurement() override;
    void UpdateInterfaceChannel(int channelNumber, Vorlan::IInterfaceChannel* channel) override;
    bool IsConnected() const override;
};
