/*
 * Runs one action of a logic file through the player and sends its clocks and delays to the JTAG
 * port. Setup must have been called first: RunAction restarts only the block count, so an earlier
 * failed transfer still makes it answer false.
 */
#include "CJam.h"

#include <QByteArray>
#include <QDebug>

bool CJam::RunAction(const QString& path, const char* action)
{
    SetBlockCount(0);
    const QByteArray actionArgument = QByteArray("-a") + action;
    const QByteArray pathArgument = path.toLocal8Bit();
    const char* const argv[] = {"exe", actionArgument.constData(), pathArgument.constData()};
    const int code = Run(3, argv);
    if (code != 0)
        qDebug().noquote() << QStringLiteral("Logic file %1, action %2: %3")
                                  .arg(path, QString::fromLatin1(action), GetErrorText());
    else if (!IsOK())
        qDebug().noquote() << QStringLiteral("Logic file %1, action %2: a JTAG transfer failed")
                                  .arg(path, QString::fromLatin1(action));
    // The file can exit with 0 after a failed transfer, which only leaves zeros, so both are
    // checked.
    return code == 0 && IsOK();
}

int CJam::jam_jtag_io(int tms, int tdi, int read_tdo)
{
    return CJamCommon::jam_jtag_io(tms, tdi, read_tdo);
}

int CJam::jam_jtag_block_io(int count, unsigned char* tms, unsigned char* tdi, unsigned char* tdo)
{
    return CJamCommon::jam_jtag_block_io(count, tms, tdi, tdo);
}

void CJam::jam_delay(int64_t microseconds)
{
    // The sleeps are whole milliseconds; a wait is never cut short.
    Sleep(int((microseconds + 999) / 1000));
}
