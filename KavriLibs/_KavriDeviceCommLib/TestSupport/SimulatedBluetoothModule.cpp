/*
 * Emulates the command line of a Bluetooth module on a pseudo-terminal. The responder passes
 * incoming bytes to Feed, which cuts them into lines, has Handle answer each and writes the joined
 * answers to the peer itself. Handle and Listing work on the settings without locking, so they
 * must be called with the mutex held. The two byte counters are atomic and are read without it.
 */
#include "SimulatedBluetoothModule.h"

#include "PtyResponder.h"

#include <QMutexLocker>

namespace KavriTest
{
namespace
{
const QByteArray kLineEnd("\r\n");
}

SimulatedBluetoothModule::SimulatedBluetoothModule()
    : mSettings{{"BT NAME", "WT12"},
                {"BT AUTH", "* 0000"},
                {"BT CLASS", "001f00"},
                {"BT SSP", "3 0"},
                {"CONTROL ECHO", "7"}}
{
    mResponder =
        std::make_unique<PtyResponder>(mPeer, [this](const QByteArray& received) { return Feed(received); });
}

SimulatedBluetoothModule::~SimulatedBluetoothModule()
{
    // The handler uses the peer, the mutex and the settings, so the responder goes while they
    // still exist.
    mResponder.reset();
}

void SimulatedBluetoothModule::SetBanner(const QByteArray& banner)
{
    QMutexLocker lock(&mMutex);
    mBanner = banner;
}

void SimulatedBluetoothModule::SetAddress(const QByteArray& address)
{
    QMutexLocker lock(&mMutex);
    mAddress = address;
}

void SimulatedBluetoothModule::IgnoreSetting(const QByteArray& key)
{
    QMutexLocker lock(&mMutex);
    mIgnored.push_back(key);
    // Also drops a value already present, so the key disappears from the listing as well.
    mSettings.erase(key);
}

QByteArray SimulatedBluetoothModule::Setting(const QByteArray& key) const
{
    QMutexLocker lock(&mMutex);
    const auto found = mSettings.find(key);
    return found == mSettings.end() ? QByteArray() : found->second;
}

// Does not consult the ignored keys, so a value set here is listed even for a key the host cannot
// change.
void SimulatedBluetoothModule::SetSetting(const QByteArray& key, const QByteArray& value)
{
    QMutexLocker lock(&mMutex);
    mSettings[key] = value;
}

std::vector<QByteArray> SimulatedBluetoothModule::Lines() const
{
    QMutexLocker lock(&mMutex);
    return mLines;
}

int SimulatedBluetoothModule::PairingClears() const
{
    QMutexLocker lock(&mMutex);
    return mPairingClears;
}

QByteArray SimulatedBluetoothModule::Feed(const QByteArray& received)
{
    QByteArray answer;
    {
        QMutexLocker lock(&mMutex);
        mPending.append(received);
        // An unfinished line waits in mPending: "INF" followed by "O\r\n" is handled as one INFO.
        for (int end = mPending.indexOf('\n'); end >= 0; end = mPending.indexOf('\n'))
        {
            QByteArray line = mPending.left(end);
            mPending.remove(0, end + 1);
            line.replace('\r', QByteArray());
            if (line.trimmed().isEmpty())
                continue;
            mLines.push_back(line);
            answer.append(Handle(line));
        }
    }
    // The counts move only once the answer is on the line.
    if (!answer.isEmpty() && mPeer.Write(answer))
        mAnswered += answer.size();
    // Raised after mAnswered, so whoever reads Received first and Answered second finds the
    // answers to those bytes already counted.
    mReceived += received.size();
    // Empty because the answer has already been written; returning it would send it twice.
    return QByteArray();
}

QByteArray SimulatedBluetoothModule::Handle(const QByteArray& line)
{
    // Runs of spaces collapse, so "SET  BT NAME My  Unit" yields key "BT NAME" and value "My
    // Unit". With only three words the value is stored empty.
    const QList<QByteArray> words = line.simplified().split(' ');
    if (words.front() == "INFO" && words.size() == 1)
        return mBanner;
    if (words.front() != "SET")
        return QByteArrayLiteral("SYNTAX ERROR") + kLineEnd;
    if (words.size() == 1)
        return Listing();
    if (words.size() < 3)
        return QByteArrayLiteral("SYNTAX ERROR") + kLineEnd;
    const QByteArray key = words[1] + ' ' + words[2];
    const QByteArray value = words.mid(3).join(' ');
    if (key == "BT PAIR")
    {
        if (value == "*")
            ++mPairingClears;
        return QByteArray();
    }
    // The host gets the same silence as for a stored setting and can tell the difference only from
    // the listing.
    for (const QByteArray& ignored : mIgnored)
        if (key == ignored)
            return QByteArray();
    mSettings[key] = value;
    return QByteArray();
}

QByteArray SimulatedBluetoothModule::Listing() const
{
    QByteArray listing = "SET BT BDADDR " + mAddress + kLineEnd;
    const auto name = mSettings.find("BT NAME");
    if (name != mSettings.end())
        listing += "SET BT NAME " + name->second + kLineEnd;
    // The map iterates in key order, so by default BT AUTH, BT CLASS, BT SSP and CONTROL ECHO
    // follow the name.
    for (const auto& setting : mSettings)
        if (setting.first != "BT NAME")
            listing += "SET " + setting.first +
                       (setting.second.isEmpty() ? QByteArray() : ' ' + setting.second) + kLineEnd;
    return listing + "SET" + kLineEnd;
}
} // namespace KavriTest
