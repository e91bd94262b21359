/*
 * Runs the manager's polling loop on its own thread until mStop is set. Each pass chooses by the
 * manager's state: background with activity left, quiet background, sampling, or idle; it polls
 * and then waits. The background waits use the manager's condition, so Resume or shutdown can end
 * them early, while the other two are short delays.
 */
#include "HardwareIdleThread.h"
#include "KavriHardware.h"
#include <QMutexLocker>
#include <QtDebug>

void HardwareIdleThread::run()
{
    mHardware.Clock().DelayMs(KavriHardware::kConnectionPollMs);
    while (!mStop.load())
    {
        if (mHardware.IsActiveInBackground())
        {
            mHardware.PollForConnections();
            // ExitInstance sets mStop before it takes this mutex to wake the thread. Testing mStop
            // again under the mutex means the wake-up cannot fall between the test and the wait.
            QMutexLocker lock(&mHardware.mBackgroundMutex);
            if (!mStop.load())
                mHardware.mBackgroundCondition.wait(
                    &mHardware.mBackgroundMutex,
                    static_cast<unsigned long>(KavriHardware::kBackgroundKeepAliveMs));
        }
        else if (mHardware.IsInBackground())
        {
            mHardware.PollForConnections();
            QMutexLocker lock(&mHardware.mBackgroundMutex);
            // This wait has no timeout, so the background flag is tested again as well: if Resume
            // came during the poll, its wake-up is already past and the thread would sleep on.
            if (!mStop.load() && mHardware.mIsInBackground)
                mHardware.mBackgroundCondition.wait(&mHardware.mBackgroundMutex);
        }
        else if (mHardware.IsSampling())
        {
            mHardware.PollForData();
            mHardware.Clock().DelayMs(KavriHardware::kDataPollMs);
        }
        else
        {
            mHardware.PollForConnections();
            mHardware.Clock().DelayMs(KavriHardware::kConnectionPollMs);
        }
    }
    qDebug() << "HardwareIdleThread::exiting run()";
}
