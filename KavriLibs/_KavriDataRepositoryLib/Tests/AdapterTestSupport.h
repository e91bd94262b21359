/*
 * Builds adapter chains whose two ends are under the test's control: ProbeSource at the top
 * answers reads with preset values and records the queries and writes that come up, while
 * TestTerminal at the bottom records the notices that come down. Both derive from TestLink, which
 * also serves as a plain middle link. DebugLineCatcher and ApplicationNumberFormats change
 * process-wide state for as long as they live, so their scope must enclose the calls under test.
 * RanksUpstreamFrom and LinksAgree walk a finished chain to check its order and its back pointers.
 */
#pragma once
#include "ZDataAdapter.h"
#include "ZEvent.h"
#include "ZLocaleSettings.h"
#include "ZNumberFormatter.h"
#include "ZUnitType.h"

#include <QLocale>

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <vector>

namespace KavriTest
{
// The unit group is multiplied by 256 and the unit's number added, giving 4096, 4097 and 4098
// here. A unit catalogue used with these needs a group with ID 16 and matching unit IDs.
const auto Celsius = static_cast<ZData::UnitType::Enum>(16 * 256);
const auto Fahrenheit = static_cast<ZData::UnitType::Enum>(16 * 256 + 1);
const auto Kelvin = static_cast<ZData::UnitType::Enum>(16 * 256 + 2);

// A plain link of any rank and type, for building chains.
class TestLink : public ZDataAdapter
{
public:
    explicit TestLink(unsigned int rank,
                      ZData::DataAdapterType::Enum type = ZData::DataAdapterType::Selection)
        : ZDataAdapter(rank), mType(type)
    {
    }
    // Yields no copy, so a test that needs CopyAdapter must use a real adapter class.
    ZDataAdapter* CopyAdapter() override { return nullptr; }
    ZData::DataAdapterType::Enum GetAdapterType() const override { return mType; }
    ZAdapterToken GetAdapterToken() const override { return ZAdapterToken(0, mType, int(GetRank())); }
    bool IsOwnedByChain() const override { return true; }
    unsigned int GetAdapterCategory() const override { return PassThrough; }
    bool PreservesRegularInterval() const override { return true; }

private:
    ZData::DataAdapterType::Enum mType;
};

// The reader's end of a chain: records what reaches it.
class TestTerminal : public TestLink
{
public:
    // The largest 32-bit signed value keeps the terminal below links of ordinary rank, since a
    // link refuses an upstream rank that is not smaller than its own. It also still fits the int
    // cast in GetAdapterToken.
    TestTerminal() : TestLink(2147483647u, ZData::DataAdapterType::DataInput) {}
    bool IsOwnedByChain() const override { return false; }

    // Ends the relay here: nothing is raised further down. The address shows whether the same
    // argument object came through, and the copy keeps its contents for checks made after the
    // sender's object is gone.
    void OnDataValuesChanged(ZData::IDataRead& sender, ZData::ZDataChangedEventArgs& args) override
    {
        changeSenders.push_back(&sender);
        changes.push_back(&args);
        copies.push_back(args);
    }
    void OnFrameBegin(ZData::IDataRead&) override { ++frameBegins; }
    void OnFrameEnd(ZData::IDataRead&) override { ++frameEnds; }
    void OnStatsCalculationComplete(ZData::IDataRead&, ZData::ZDataStatsEventArgs&) override { ++stats; }

    std::vector<ZData::IDataRead*> changeSenders;
    // Compare these addresses only; the objects belong to whoever raised the change and may no
    // longer exist.
    std::vector<ZData::ZDataChangedEventArgs*> changes;
    std::vector<ZData::ZDataChangedEventArgs> copies;
    int frameBegins = 0;
    int frameEnds = 0;
    int stats = 0;
};

// A source end that answers fixed values and records what reaches it from below.
class ProbeSource : public TestLink
{
public:
    ProbeSource() : TestLink(0, ZData::DataAdapterType::DataSet) {}

    // The value is written even when code reports a failure, so a test can see whether the adapter
    // below altered the result of a failed read.
    unsigned int GetDataAtIndex(unsigned int, ZDataValue& value) const override
    {
        value = answer;
        return code;
    }
    using TestLink::GetDataAtIndex;
    // Fills as many entries as were asked for and leaves count as it was; the start index plays no
    // part.
    unsigned int GetDataRangeAtIndex(unsigned int, unsigned int& count,
                                     QVector<ZDataValue>& values) const override
    {
        values.fill(answer, int(count));
        return code;
    }
    using TestLink::GetDataRangeAtIndex;
    unsigned int GetCurrentDataValue(ZDataValue& value) const override
    {
        value = answer;
        return code;
    }
    using TestLink::GetCurrentDataValue;
    // Answers from its own field, so a test can tell a preview read from a read of the current
    // value.
    unsigned int GetCurrentPreviewDataValue(ZDataValue& value) const override
    {
        value = previewAnswer;
        return code;
    }
    using TestLink::GetCurrentPreviewDataValue;
    unsigned int EvaluateAt(const ZDataValue& x, ZDataValue& value) const override
    {
        query = x;
        value = answer;
        return code;
    }
    // The fixed 4 lets a test see that the index comes back down unchanged, whatever was asked.
    unsigned int GetIndexOfNearestIndependentValue(const ZDataValue& x, bool, bool) const override
    {
        query = x;
        return 4;
    }
    unsigned int GetIndexOfIndependentData(const ZDataValue& x) const override
    {
        query = x;
        return 0;
    }
    // Records the values even when code is an error, so a refused write still shows what arrived.
    unsigned int SetDataAtIndex(unsigned int, const ZDataValue& independent,
                                const ZDataValue& dependent) override
    {
        writtenX = independent;
        written = dependent;
        return code;
    }
    unsigned int SetDataAtIndex(unsigned int, const ZDataValue& independent,
                                const ZStringValue& dependent) override
    {
        writtenX = independent;
        writtenText = dependent;
        return code;
    }
    unsigned int AppendDataRange(QVector<ZDataValue>& independent, QVector<ZDataValue>& dependent) override
    {
        writtenXs = independent;
        writtenRange = dependent;
        return code;
    }

    ZDataValue answer;
    ZDataValue previewAnswer;
    // Result code shared by the reads, EvaluateAt and the writes; 0 is success. The two index
    // lookups ignore it.
    unsigned int code = 0;
    // Mutable because the lookups that record it are const. Each one overwrites it, so check it
    // before the next query.
    mutable ZDataValue query;
    ZDataValue writtenX;
    ZDataValue written;
    ZStringValue writtenText;
    QVector<ZDataValue> writtenXs;
    QVector<ZDataValue> writtenRange;
};

// Collects the debug lines written while it lives.
class DebugLineCatcher
{
public:
    // Clears the shared list, so a catcher created inside the life of another also wipes the lines
    // the outer one had gathered.
    DebugLineCatcher()
    {
        sLines = QStringList();
        mPrevious = qInstallMessageHandler(&DebugLineCatcher::Handle);
    }
    // Puts back the handler found at construction, so nested catchers must end in reverse order.
    ~DebugLineCatcher() { qInstallMessageHandler(mPrevious); }
    const QStringList& Lines() const { return sLines; }

private:
    // Static because Qt takes a plain function pointer. It keeps messages of every severity and
    // does not pass them on to the previous handler.
    static void Handle(QtMsgType, const QMessageLogContext&, const QString& text) { sLines.append(text); }
    static QStringList sLines;
    QtMessageHandler mPrevious;
};

// Inline, so that several test sources can include this header and still share one definition.
inline QStringList DebugLineCatcher::sLines;

// Number texts are read and written with the application's decimal point, which start-up sets; this sets
// the plain "C" formats while it lives and resets the locale singleton afterwards.
class ApplicationNumberFormats
{
public:
    // The language source and the system locale are set before Initialize, and the formatter is
    // refreshed last, once the singleton holds the new settings.
    ApplicationNumberFormats()
    {
        ZLocaleSettings& locale = ZLocaleSettings::sLocaleSettingsInstance;
        locale.SetPreferredLanguagesSource([] { return QStringList{QStringLiteral("en-US")}; });
        locale.SetSystemLocale(QLocale::c());
        locale.Initialize(QStringLiteral("enu"), true);
        ZNumberFormatter::UpdateCurrentLocaleSettings();
    }
    // Puts a default-constructed object in place rather than the settings found at construction,
    // then refreshes the formatter to match.
    ~ApplicationNumberFormats()
    {
        ZLocaleSettings::sLocaleSettingsInstance = ZLocaleSettings();
        ZNumberFormatter::UpdateCurrentLocaleSettings();
    }
    // A copy's destructor would reset the locale while the first object still lives.
    ApplicationNumberFormats(const ApplicationNumberFormats&) = delete;
    ApplicationNumberFormats& operator=(const ApplicationNumberFormats&) = delete;
};

// The chain from the given link upstream, as ranks.
inline std::vector<unsigned int> RanksUpstreamFrom(ZDataAdapter* link)
{
    // Inserting at the front puts the source end first, although the walk starts at the bottom:
    // links 300, 50, 0 met in that order give {0, 50, 300}. A null link gives an empty list.
    std::vector<unsigned int> ranks;
    for (; link != nullptr; link = link->GetUpstreamAdapter())
        ranks.insert(ranks.begin(), link->GetRank());
    return ranks;
}

// True when every link's upstream records it as its downstream.
inline bool LinksAgree(ZDataAdapter* bottom)
{
    // The starting link must not be null. A link with nothing upstream passes at once, and what
    // lies below the starting link is not checked.
    for (ZDataAdapter* link = bottom; link->GetUpstreamAdapter() != nullptr;
         link = link->GetUpstreamAdapter())
    {
        if (link->GetUpstreamAdapter()->GetDownstreamAdapter() != link)
            return false;
    }
    return true;
}
} // namespace KavriTest
