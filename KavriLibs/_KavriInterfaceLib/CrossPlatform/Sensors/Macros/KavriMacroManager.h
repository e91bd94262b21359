#pragma once
#include <vector>

class KavriMeasurement;
class KavriMeasurementMacro;
struct DigitalEventRecord;
using KavriMeasurementVector = std::vector<KavriMeasurement*>;

// A sensor's macros in evaluation order, wired to their inputs, run over every raw record and digital
// event. The macros belong to their measurements.
class KavriMacroManager
{
public:
    KavriMacroManager() = default;

    // Orders and wires the measurements' macros; false on a missing input, a cycle or a dependency never
    // placed. Macros not fully wired stay out of every evaluation.
    bool BuildMacroList(const KavriMeasurementVector& measurements);
    KavriMeasurementMacro* FindMacro(int measurementID) const;
    // Bytes of one raw record of the sensor.
    int GetRawSampleSize() const;
    // Evaluates a block of whole records: record k at firstTime + k × period.
    void ComputeMacros(const unsigned char* data, int length, double period, double firstTime, bool discard);
    void ComputeMacros(DigitalEventRecord& event);
    void Reset();
    // Drains the derivative macros at the end of sampling.
    void Finalize();
    void SetZeroOnStart(bool zero);
    bool GetZeroOnStart() const;
    bool ZeroMacros();
    bool UnzeroMacros();
    void SetOneShotMode(bool oneShot);
    // Measurements whose values depend on the raw macros flagged in bits (bit k: the k-th raw macro).
    bool GetAffectedMacrosFromValidityBits(int bits, KavriMeasurementVector& affected);

    const std::vector<KavriMeasurementMacro*>& GetMacroList() const { return mList; }

private:
    // A fully wired macro of the list as one block evaluates it.
    struct Step
    {
        KavriMeasurementMacro* macro;
        bool plain;
        bool queued;
    };

    void FlushQueues();
    // Fills mSteps for the block about to be evaluated.
    void PrepareSteps();

    std::vector<KavriMeasurementMacro*> mList;
    // Asked once per block rather than per record; reserved with the list, so a block never allocates.
    std::vector<Step> mSteps;
};
