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
                  if (!in.isEmpty())
                      peer.Write(feed(in));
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
