/*
 * Wires a sensor's macros to their inputs and runs them in dependency order. BuildMacroList turns
 * input IDs into pointers and reorders the list so that inputs come before their users; the two
 * ComputeMacros overloads then walk that order, one for blocks of raw records and one for a single
 * digital event, and flush the data queues at the end. The current cursor, time and event are
 * static members of KavriMeasurementMacro, so only one evaluation can run at a time. Reset
 * prepares the macros for sampling and Finalize draws out the last derivative values.
 */
#include "KavriMacroManager.h"
#include "KavriCalibrationData.h"
#include "KavriMacroCalc.h"
#include "KavriMacroOperation.h"
#include "KavriMeasurement.h"
#include "KavriMeasurementMacro.h"
#include "KavriPolynomialOffsetCalibrationData.h"

namespace
{
// The ultrasound position takes its speed of sound from this constant at every reset.
constexpr int kUSoundPosMeasurementID = 1;
constexpr int kSpeedOfSoundMeasurementID = 100;

// The measurement IDs an equation names as "[n]".
void AppendEquationInputs(const QString& equation, std::vector<int>& ids)
{
    // Scans left to right: "[3]+[12]" appends 3, then 12. A bracket that is never closed ends the
    // scan, and the IDs found so far stay.
    int open = equation.indexOf(QLatin1Char('['));
    while (open >= 0 && open < equation.size() - 1)
    {
        const int close = equation.indexOf(QLatin1Char(']'), open + 1);
        if (close < 0)
            break;
        // toInt gives 0 for text that is not a number, so such a name becomes ID 0.
        ids.push_back(equation.mid(open + 1, close - open - 1).toInt());
        open = equation.indexOf(QLatin1Char('['), open + 1);
    }
}

bool DependenciesPlaced(KavriMeasurementMacro* macro)
{
    // A macro that names itself as input does not wait for itself, or it could never be placed.
    for (KavriMeasurementMacro* input : macro->Inputs())
        if (input != macro && !input->IsPlaced())
            return false;
    KavriPolynomialOffsetCalibrationData* cal = macro->GetPolynomialCalibration();
    // The macro a polynomial calibration depends on counts as an input too; an unresolved one
    // holds nothing back.
    return !cal || !cal->GetIndependentMacro() || cal->GetIndependentMacro()->IsPlaced();
}
} // namespace

bool KavriMacroManager::BuildMacroList(const KavriMeasurementVector& measurements)
{
    mList.clear();
    mSteps.clear();
    mSteps.reserve(measurements.size());
    for (KavriMeasurement* measurement : measurements)
    {
        KavriMeasurementMacro* macro = measurement ? measurement->GetMacro() : nullptr;
        if (!macro)
            continue;
        mList.push_back(macro);
        macro->Inputs().clear();
        if (KavriMacroCalc* calc = macro->GetCalculation())
        {
            AppendEquationInputs(calc->GetEquation(), macro->InputIDs());
            calc->ResolveInputs();
        }
    }

    // Wiring waits until mList holds every macro, because FindMacro searches that list and an
    // input may come after its user.
    for (KavriMeasurementMacro* macro : mList)
    {
        for (int id : macro->InputIDs())
        {
            KavriMeasurementMacro* input = FindMacro(id);
            if (!input)
            {
                // The partly wired macro stays out of every evaluation.
                macro->Inputs().clear();
                return false;
            }
            macro->Inputs().push_back(input);
        }
        if (KavriPolynomialOffsetCalibrationData* cal = macro->GetPolynomialCalibration())
            cal->SetIndependentMacro(FindMacro(cal->GetIndependentMacroID()));
    }

    // The list is emptied and refilled in evaluation order, starting with the macros that wait for
    // nothing.
    const std::vector<KavriMeasurementMacro*> pending = mList;
    mList.clear();
    for (KavriMeasurementMacro* macro : pending)
    {
        // Raw readers keep the record's layout order even when a polynomial waits on another value.
        const bool free =
            macro->Inputs().empty() && (!macro->GetPolynomialCalibration() || macro->IsRawDataMacro());
        macro->SetPlaced(free);
        if (free)
            mList.push_back(macro);
    }
    // Each pass places at least one macro unless the rest are stuck, so as many passes as macros
    // are enough. If C needs B, B needs A and the order is C, B, A, then A is free, the first pass
    // places B and the second C. Macros in a cycle are never placed, which leaves mList shorter
    // than pending and makes the result false.
    for (size_t pass = 0; pass < pending.size(); ++pass)
    {
        bool unready = false;
        for (KavriMeasurementMacro* macro : pending)
        {
            if (macro->IsPlaced())
                continue;
            if (DependenciesPlaced(macro))
            {
                macro->SetPlaced(true);
                mList.push_back(macro);
            }
            else
            {
                unready = true;
            }
        }
        if (!unready)
            return true;
    }
    return pending.size() == mList.size();
}

KavriMeasurementMacro* KavriMacroManager::FindMacro(int measurementID) const
{
    for (KavriMeasurementMacro* macro : mList)
        if (macro->GetOwner() && macro->GetOwner()->GetMeasurementID() == measurementID)
            return macro;
    return nullptr;
}

int KavriMacroManager::GetRawSampleSize() const
{
    int size = 0;
    for (KavriMeasurementMacro* macro : mList)
        size += macro->GetRawSize();
    return size;
}

void KavriMacroManager::ComputeMacros(const unsigned char* data, int length, double period, double firstTime,
                                      bool discard)
{
    KavriMeasurementMacro::sRawCursor = data;
    // Null data or a length of zero or less puts the end at the start, so the loop below does not
    // run.
    KavriMeasurementMacro::sRawEnd = data && length > 0 ? data + length : data;
    KavriMeasurementMacro::sSamplePeriod = period;
    // The equation operations keep their own copy of the period, which must match the block before
    // any of them runs.
    KavriMacroOperation::sCurSamplePeriod = period;
    KavriMeasurementMacro::sSampleTime = firstTime;
    KavriMeasurementMacro::discardData = discard;
    if (discard)
        SetOneShotMode(true);

    PrepareSteps();
    while (KavriMeasurementMacro::sRawCursor < KavriMeasurementMacro::sRawEnd)
    {
        // Each pass uses up one record through the shared cursor: 18 bytes of 6-byte records give
        // three passes, at firstTime, firstTime + period and firstTime + 2 × period.
        const unsigned char* passStart = KavriMeasurementMacro::sRawCursor;
        for (const Step& step : mSteps)
        {
            // The time is set before the calculation, so a macro that computes only y already
            // carries the record's time.
            step.macro->Point().x = KavriMeasurementMacro::sSampleTime;
            if (step.plain)
                step.macro->DoPlainCalc(step.queued);
            else
                step.macro->DoCalc();
        }
        // A list that reads no bytes evaluates once per block.
        if (KavriMeasurementMacro::sRawCursor == passStart)
            break;
        KavriMeasurementMacro::sSampleTime += period;
    }

    FlushQueues();
    if (discard)
        SetOneShotMode(false);
    KavriMeasurementMacro::discardData = false;
}

void KavriMacroManager::PrepareSteps()
{
    mSteps.clear();
    for (KavriMeasurementMacro* macro : mList)
        if (macro->IsFullyWired())
            mSteps.push_back({macro, macro->IsPlain(), macro->IsQueued()});
}

void KavriMacroManager::ComputeMacros(DigitalEventRecord& event)
{
    // The pointer is set only while the macros run and cleared afterwards, because the event
    // belongs to the caller.
    KavriMeasurementMacro::sCurrentEvent = &event;
    for (KavriMeasurementMacro* macro : mList)
        if (macro->IsFullyWired())
            macro->DoCalc();
    FlushQueues();
    KavriMeasurementMacro::sCurrentEvent = nullptr;
}

void KavriMacroManager::FlushQueues()
{
    for (KavriMeasurementMacro* macro : mList)
        macro->DataQueue().CheckQueue(true);
}

void KavriMacroManager::Reset()
{
    for (KavriMeasurementMacro* macro : mList)
    {
        macro->ClearSmoothingCount();
        macro->ResetMacro();
    }
    // Follows the reset loop so that the speed is read after its own macro was reset. If either
    // macro is absent, or ID 1 is of another kind, nothing is copied.
    KavriMeasurementMacro* position = FindMacro(kUSoundPosMeasurementID);
    KavriMeasurementMacro* speed = FindMacro(kSpeedOfSoundMeasurementID);
    if (position && speed && position->GetKind() == KavriMacroKind::USoundPos)
        position->SetParameter(0, speed->GetValue());
}

void KavriMacroManager::Finalize()
{
    bool produced;
    do
    {
        // Each round asks every fully wired derivative for one more point, and the rounds go on
        // until none of them gives any.
        produced = false;
        for (KavriMeasurementMacro* macro : mList)
        {
            // Clearing validity on the way makes a derivative see its input as ended. A derivative
            // fed by another still uses the point that one gave earlier in the same round.
            macro->SetValid(false);
            if (macro->GetKind() != KavriMacroKind::Derivative || !macro->IsFullyWired())
                continue;
            macro->SetFinalizing(true);
            macro->DoCalc();
            produced = produced || macro->IsValid();
            macro->SetFinalizing(false);
        }
    } while (produced);
    FlushQueues();
}

void KavriMacroManager::SetZeroOnStart(bool zero)
{
    for (KavriMeasurementMacro* macro : mList)
        if (macro->GetKind() == KavriMacroKind::RotaryPos)
            macro->SetZeroOnStart(zero);
}

bool KavriMacroManager::GetZeroOnStart() const
{
    // The first rotary macro answers for all, since SetZeroOnStart gives them the same flag;
    // without one the answer is false.
    for (KavriMeasurementMacro* macro : mList)
        if (macro->GetKind() == KavriMacroKind::RotaryPos)
            return macro->GetZeroOnStart();
    return false;
}

bool KavriMacroManager::ZeroMacros()
{
    for (KavriMeasurementMacro* macro : mList)
    {
        KavriCalibrationData* cal = macro->GetZeroCalibration();
        // Takes the present offset and scale back out of the value and uses the negated result as
        // the new offset, with scale 1. With scale 2, offset 1 and value 7 this is (7 - 1) / 2 =
        // 3, so -3 is set. A zero scale cannot be divided by and is skipped.
        if (cal && cal->GetScale() != 0.0)
            cal->SetCal(1.0, -((macro->GetValue() - cal->GetOffset()) / cal->GetScale()));
    }
    return true;
}

bool KavriMacroManager::UnzeroMacros()
{
    for (KavriMeasurementMacro* macro : mList)
        if (KavriCalibrationData* cal = macro->GetZeroCalibration())
            cal->SetCal(1.0, 0.0);
    return true;
}

void KavriMacroManager::SetOneShotMode(bool oneShot)
{
    for (KavriMeasurementMacro* macro : mList)
        macro->SetOneShot(oneShot);
}

bool KavriMacroManager::GetAffectedMacrosFromValidityBits(int bits, KavriMeasurementVector& affected)
{
    affected.clear();
    // Validity is used as scratch space here, so it starts true for every macro and overwrites
    // what the last evaluation left.
    for (KavriMeasurementMacro* macro : mList)
        macro->SetValid(true);
    unsigned int mask = 1;
    for (KavriMeasurementMacro* macro : mList)
    {
        if (!macro->IsRawDataMacro())
            continue;
        if (static_cast<unsigned int>(bits) & mask)
        {
            macro->SetValid(false);
            affected.push_back(macro->GetOwner());
        }
        // The mask moves only past raw macros, so bits = 5 flags the first and third of them
        // whatever lies between. After 32 raw macros the mask is 0 and the rest count as valid.
        mask <<= 1;
    }
    // One pass is enough for chains, because an input stands before its users and is already
    // marked when they are checked. The break keeps a macro with several invalid inputs from being
    // added twice.
    for (KavriMeasurementMacro* macro : mList)
    {
        if (macro->IsRawDataMacro())
            continue;
        for (KavriMeasurementMacro* input : macro->Inputs())
        {
            if (!input->IsValid())
            {
                macro->SetValid(false);
                affected.push_back(macro->GetOwner());
                break;
            }
        }
    }
    return true;
}
