/*
 * Runs a loop on its own thread that polls the peer every 10 ms, so the destructor's stop is
 * noticed soon. The peer must outlive the responder, and `feed` runs on that thread.
 */
#include "PtyResponder.h"

#include "PtyPeer.h"

namespace KavriTest
{
PtyResponder::PtyResponder(PtyPeer& peer, Feed feed)
    : mThread(QThread::create(
          [this, &peer, feed]
          {
              while (!mStop)
              {
                  const QByteArray in = peer.Read(1, 10);
                  if (in.isEmpty())
                      continue;
                  const QByteArray answer = feed(in);
                  if (!answer.isEmpty())
                  {
                      peer.Write(answer);
                      ++mWrites;
                  }
              }
          }))
{
    mThread->start();
}

PtyResponder::~PtyResponder()
{
    mStop = true;
    mThread->wait();
}
} // namespace KavriTest
