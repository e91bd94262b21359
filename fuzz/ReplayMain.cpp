#include "FuzzTarget.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

// Feeds every file of the folders named on the command line through the target's entry, the regression
// inputs first; a crash fails the test. A folder that does not exist holds no inputs.
int main(int argc, char** argv)
{
    KavriFuzz::EnsureApplication();
    int replayed = 0;
    for (int i = 1; i < argc; ++i)
    {
        const QDir folder(QString::fromLocal8Bit(argv[i]));
        const QFileInfoList files = folder.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
        for (const QFileInfo& info : files)
        {
            QFile file(info.absoluteFilePath());
            if (!file.open(QIODevice::ReadOnly))
            {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(info.absoluteFilePath()));
                return 1;
            }
            const QByteArray bytes = file.readAll();
            std::printf("%s\n", qPrintable(info.absoluteFilePath()));
            std::fflush(stdout);
            FuzzOne(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
            ++replayed;
        }
    }
    std::printf("%d inputs replayed\n", replayed);
    return replayed > 0 ? 0 : 1;
}
