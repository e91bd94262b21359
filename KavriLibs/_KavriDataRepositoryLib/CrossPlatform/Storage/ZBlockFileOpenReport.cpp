/*
 * Links the reports of a thread into a chain: a new one becomes current and its destructor
 * restores the one before, so they must be destroyed in reverse order.
 */
#include "ZBlockFileOpenReport.h"

namespace
{
thread_local ZBlockFileOpenReport* tCurrent = nullptr;
} // namespace

ZBlockFileOpenReport::ZBlockFileOpenReport() : mOuter(tCurrent)
{
    tCurrent = this;
}

ZBlockFileOpenReport::~ZBlockFileOpenReport()
{
    tCurrent = mOuter;
}

void ZBlockFileOpenReport::NoteRefused(const QString& fileName)
{
    ZBlockFileOpenReport* report = tCurrent;
    if (report == nullptr || report->mNoted.contains(fileName))
        return;
    report->mNoted.insert(fileName);
    report->mRefused.append(fileName);
}
