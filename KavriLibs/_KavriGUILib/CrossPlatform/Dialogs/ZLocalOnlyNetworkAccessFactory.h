#pragma once
#include <QQmlNetworkAccessManagerFactory>

class QNetworkAccessManager;
class QObject;
class QQmlEngine;

// Network access for a declarative engine that reaches nothing beyond the program's own resources: every
// request other than a "qrc:" one fails at once with ContentAccessDeniedError.
class ZLocalOnlyNetworkAccessFactory : public QQmlNetworkAccessManagerFactory
{
public:
    QNetworkAccessManager* create(QObject* parent) override;

    // Gives the engine this factory unless it already has one; the factory lives as long as the program.
    static void Secure(QQmlEngine* engine);
};
