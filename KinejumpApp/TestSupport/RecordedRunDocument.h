#pragma once
#include "FakeUsbBus.h"
#include "FakeVantixDevice.h"

#include <QString>
#include <memory>

class MainWindow;

namespace KJTest
{
// A class's activity after one player's run, as the program saves it: the motion detector on a simulated
// data logger, one challenge recorded through the game and the activity saved through the application.
// It puts the simulated bus in place while it lives, so it is made before the program starts and goes
// once the program has ended.
class RecordedRunDocument
{
public:
    RecordedRunDocument();
    ~RecordedRunDocument();
    RecordedRunDocument(const RecordedRunDocument&) = delete;
    RecordedRunDocument& operator=(const RecordedRunDocument&) = delete;

    // In the running program: plugs the logger in, adds a player, records one challenge and saves the
    // activity at `path`. False, with Problem set, when any step failed.
    bool Save(MainWindow& window, const QString& path);
    QString Problem() const { return mProblem; }

private:
    KavriTest::FakeUsbBus mBus;
    std::unique_ptr<KavriTest::FakeVantixDevice> mLogger;
    QString mProblem;
};
} // namespace KJTest
