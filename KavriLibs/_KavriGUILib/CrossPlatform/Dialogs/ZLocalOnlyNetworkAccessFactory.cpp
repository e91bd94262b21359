/*
 * Gives a QML engine network managers that hand "qrc" requests on to Qt and answer other requests
 * with a reply that has already failed. Secure sets one shared factory on the engine, the engine
 * calls create when it needs a manager, and createRequest then decides by the URL's scheme.
 */
#include "ZLocalOnlyNetworkAccessFactory.h"

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QQmlEngine>

namespace
{
// A reply that has failed before it started; it reports its error and its end from the event loop, as
// a network reply does.
class RefusedReply : public QNetworkReply
{
public:
    RefusedReply(QNetworkAccessManager::Operation operation, const QNetworkRequest& request, QObject* parent)
        : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(operation);
        open(QIODevice::ReadOnly);
        setError(ContentAccessDenied, QStringLiteral("Network access is not allowed"));
        setFinished(true);
        // The caller gets the reply after this constructor returns, so signals emitted here
        // directly would find no slot connected. Having the reply as context drops the queued call
        // if the reply is deleted first.
        QMetaObject::invokeMethod(
            this,
            [this]
            {
                emit errorOccurred(ContentAccessDenied);
                emit finished();
            },
            Qt::QueuedConnection);
    }

    void abort() override {}
    qint64 bytesAvailable() const override { return 0; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
};

class LocalOnlyNetworkAccessManager : public QNetworkAccessManager
{
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                                 QIODevice* outgoingData) override
    {
        // QUrl keeps schemes in lower case, so an exact comparison is enough; "file" and "https"
        // are refused alike.
        if (request.url().scheme() == QLatin1String("qrc"))
            return QNetworkAccessManager::createRequest(operation, request, outgoingData);
        return new RefusedReply(operation, request, this);
    }
};
} // namespace

QNetworkAccessManager* ZLocalOnlyNetworkAccessFactory::create(QObject* parent)
{
    return new LocalOnlyNetworkAccessManager(parent);
}

void ZLocalOnlyNetworkAccessFactory::Secure(QQmlEngine* engine)
{
    // The engine does not take ownership of the factory, so a static object has to outlive it.
    static ZLocalOnlyNetworkAccessFactory factory;
    if (engine != nullptr && engine->networkAccessManagerFactory() == nullptr)
        engine->setNetworkAccessManagerFactory(&factory);
}
