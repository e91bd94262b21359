/*
 * Turns a compact option text into an ordered list of expected events and steps through it as
 * events arrive. SetTests or AddTest fills the list, ResolveChannels then ties its numbers to real
 * channels, and TestEvent is called for each event. mPosition marks the test awaited next; when
 * the last one matches, the times, the delta and the value are computed and mResultCount rises.
 * That count also drives the result limit, the automatic restart and the parity filter.
 */
#include "DigitalEventDetector.h"
#include "IInterfaceChannel.h"
#include "ISensor.h"
#include "KavriMeasurement.h"
#include <QDebug>

namespace
{
// The argument of a letter: "*" is -1, a missing one -48, else the character's code minus '0'.
constexpr int kAnyArgument = -1;
constexpr int kDigitZero = 48;

// Characters outside Latin-1 become 0, and the unsigned cast keeps codes above 127 positive.
int CharacterCode(QChar c)
{
    return static_cast<unsigned char>(c.toLatin1());
}
} // namespace

// Assigning a fresh object resets all members at once, so owner and value are carried across in
// locals.
void DigitalEventDetector::Init()
{
    KavriMeasurement* owner = mOwner;
    double value = mValue;
    *this = DigitalEventDetector();
    mOwner = owner;
    mValue = value;
}

bool DigitalEventDetector::SetTests(const QString& text)
{
    Init();
    const QString upper = text.toUpper();
    // Read in pairs of letter and one-character argument. "B0U1S3" expects Blocked on number 0,
    // then Unblocked on number 1, and stops after three results. "S12" sets a limit of 1 and then
    // logs "2" as an unknown letter.
    for (int i = 0; i < upper.size(); i += 2)
    {
        const QChar letter = upper.at(i);
        // A last letter without an argument keeps -48, so a bare "K" still switches chaining on,
        // and a bare "B" gets a negative number, which ResolveChannels leaves open to any channel.
        int n = -kDigitZero;
        if (i + 1 < upper.size())
            n = upper.at(i + 1) == QLatin1Char('*') ? kAnyArgument
                                                    : CharacterCode(upper.at(i + 1)) - kDigitZero;
        switch (CharacterCode(letter))
        {
        case 'A':
            mRestartEvery = n;
            break;
        case 'B':
            AddTest(Vorlan::DigitalTimer::Blocked, n);
            break;
        case 'C':
            AddTest(Vorlan::DigitalTimer::ValueEvent, n);
            break;
        case 'G':
            mSignMode = n;
            break;
        case 'I':
            mParity = n;
            break;
        case 'K':
            mChained = n != 0;
            break;
        case 'N':
            mNFlag = n != 0;
            break;
        case 'Q':
            mAutoAssign = n != 0;
            break;
        case 'S':
            mMaximumResults = n;
            break;
        case 'T':
            mTimeMode = n;
            break;
        case 'U':
            AddTest(Vorlan::DigitalTimer::Unblocked, n);
            break;
        case 'Y':
            mValueMode = n;
            break;
        case 'Z':
            AddTest(kAnyKind, n);
            break;
        default:
            qDebug().noquote() << QStringLiteral("SetTests: Unrecognized test '%1'").arg(letter);
            break;
        }
    }
    return true;
}

// The test starts with no channel but counts as bound, so until it is resolved it accepts any
// channel.
void DigitalEventDetector::AddTest(int kind, int channelNumber)
{
    mTests.push_back(Test{kind, channelNumber, nullptr, true});
}

void DigitalEventDetector::AddTest(int kind, Vorlan::IInterfaceChannel* channel)
{
    mTests.push_back(Test{kind, channel != nullptr ? channel->GetChannelID() : 0, channel, true});
}

bool DigitalEventDetector::GetTest(int i, int& kind, Vorlan::IInterfaceChannel*& channel) const
{
    if (i < 0 || i >= GetTestCount())
        return false;
    kind = mTests[i].kind;
    channel = mTests[i].channel;
    return true;
}

bool DigitalEventDetector::ResolveChannels(bool force)
{
    Vorlan::ISensor* sensor = mOwner != nullptr ? mOwner->GetSensor() : nullptr;
    const Vorlan::InterfaceChannelCollection inputs =
        sensor != nullptr && !mAutoAssign ? sensor->GetInputChannels() : Vorlan::InterfaceChannelCollection();
    for (Test& test : mTests)
    {
        // Unbound tests match nothing until TestEvent hands them a channel, whereas a null channel
        // alone would match all.
        if (mAutoAssign)
        {
            test.channel = nullptr;
            test.bound = false;
            continue;
        }
        if (sensor == nullptr || (test.channel != nullptr && !force))
            continue;
        // A negative number, from "*" or a missing argument, means any channel. A number past the
        // end of the inputs leaves the channel unchanged.
        if (test.channelNumber < 0)
            test.channel = nullptr;
        else if (test.channelNumber < inputs.size())
            test.channel = inputs[test.channelNumber];
    }
    return true;
}

void DigitalEventDetector::UpdateInterfaceChannel(int channelNumber, Vorlan::IInterfaceChannel* channel)
{
    if (channel == nullptr)
        return;
    const int id = channel->GetChannelID();
    for (Test& test : mTests)
        if (test.channelNumber == channelNumber)
        {
            test.channel = channel;
            // The test now carries the channel's own ID, so a later update must name that ID to
            // find it.
            test.channelNumber = id;
        }
}

bool DigitalEventDetector::TestEvent(DigitalEventRecord& event)
{
    // A maximum of 0 means no limit.
    if (mMaximumResults != 0 && mResultCount >= mMaximumResults)
        return false;
    // A single chained test would complete again on the same event inside the nested call and
    // recurse without end. With two or more tests the nested call can only fill the first
    // position.
    if (mTests.empty() || (mTests.size() == 1 && mChained))
        return false;
    if (mPosition >= GetTestCount())
        mPosition = 0;

    // Value events are compared with the awaited test but do not advance the sequence or the
    // count. Time and value are stored even when the answer is false.
    if (event.kind == DigitalEventRecord::ValueEvent)
    {
        const Test& test = mTests[mPosition];
        mEndTime = event.time;
        mValue = event.value;
        return test.kind == Vorlan::DigitalTimer::ValueEvent && test.channel == event.channel;
    }
    if (event.kind != DigitalEventRecord::Blocked && event.kind != DigitalEventRecord::Unblocked)
        return false;

    // The restart waits for the next Blocked or Unblocked event, so the last result can still be
    // read until then.
    if (mRestartEvery != 0 && mResultCount >= mRestartEvery)
        Restart();
    // Only a channel no test holds yet takes the next number. With "B0U0B1" the first blocked
    // channel serves both tests numbered 0, and the next new one becomes 1.
    if (mAutoAssign && event.kind == DigitalEventRecord::Blocked && event.channel != nullptr &&
        !IsChannelTaken(event.channel))
        AssignNextAutoChannel(event.channel);

    const Test& test = mTests[mPosition];
    const bool kindMatches = test.kind == kAnyKind || test.kind == event.kind;
    const bool channelMatches = test.channel == nullptr || test.channel == event.channel;
    // A mismatch leaves mPosition alone, so unrelated events in the middle of a sequence are
    // skipped rather than ending it.
    if (!kindMatches || !test.bound || !channelMatches)
        return false;

    if (mPosition == 0)
        mStartTime = event.time;
    if (++mPosition < GetTestCount())
        return false;

    mPosition = 0;
    mEndTime = event.time;
    mDelta = mEndTime - mStartTime;
    ++mResultCount;
    // The sign follows the channel IDs of the first and last test. With NegateWhenLastBelowFirst,
    // IDs 2 then 1 and times 1.0 and 1.5 give -0.5.
    if (mTests.size() >= 2 && mSignMode != NoSign)
    {
        const int first = ChannelID(mTests.front());
        const int last = ChannelID(mTests.back());
        if ((mSignMode == NegateWhenLastBelowFirst && last < first) ||
            (mSignMode == NegateWhenFirstBelowLast && first < last))
            mDelta = -mDelta;
    }
    // Must come before the chained call, which can overwrite the start time and the count this
    // value is made from.
    mValue = ResultValue(event);
    if (mChained)
    {
        // The event also opens the next sequence; a restart there must not wipe the result just made.
        const double endTime = mEndTime;
        const double delta = mDelta;
        TestEvent(event);
        mEndTime = endTime;
        mDelta = delta;
    }
    // Parity 0 reports each result, an odd parity those with an even count, and an even nonzero
    // parity those with an odd count: for parity 1 and count 2, (1 ^ 2) & 1 is 1. A held-back
    // result has still updated value and count.
    return mParity == 0 || ((mParity ^ mResultCount) & 1) != 0;
}

// Keeps the tests and the last value. Automatic channels are released, so the next blocked ones
// are numbered from 0 again.
void DigitalEventDetector::Restart()
{
    mPosition = 0;
    mResultCount = 0;
    mNextAutoChannel = 0;
    mStartTime = 0.0;
    mEndTime = 0.0;
    mDelta = 0.0;
    if (mAutoAssign)
        for (Test& test : mTests)
        {
            test.channel = nullptr;
            test.bound = false;
        }
}

double DigitalEventDetector::GetEventTime() const
{
    switch (mTimeMode)
    {
    case StartTime:
        return mStartTime;
    case MidTime:
        return (mStartTime + mEndTime) / 2.0;
    // Any mode other than start or middle reports the end time.
    default:
        return mEndTime;
    }
}

int DigitalEventDetector::ChannelID(const Test& test)
{
    return test.channel != nullptr ? test.channel->GetChannelID() : 0;
}

bool DigitalEventDetector::IsChannelTaken(Vorlan::IInterfaceChannel* channel) const
{
    for (const Test& test : mTests)
        if (test.channel == channel)
            return true;
    return false;
}

void DigitalEventDetector::AssignNextAutoChannel(Vorlan::IInterfaceChannel* channel)
{
    // Tests sharing a number receive the channel together. The number rises even if no test uses
    // it, so surplus channels change nothing.
    for (Test& test : mTests)
        if (test.channelNumber == mNextAutoChannel)
        {
            test.channel = channel;
            test.bound = true;
        }
    ++mNextAutoChannel;
}

double DigitalEventDetector::ResultValue(const DigitalEventRecord& event) const
{
    switch (mValueMode)
    {
    case DeltaValue:
        return mDelta;
    case EndTimeValue:
        return mEndTime;
    case StartTimeValue:
        return mStartTime;
    case ResultCountValue:
        return mResultCount;
    case GateStateValue:
        return event.kind == DigitalEventRecord::Blocked ? 1.0 : 0.0;
    case MidTimeValue:
        return (mStartTime + mEndTime) / 2.0;
    default:
        return 0.0;
    }
}
