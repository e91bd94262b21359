#pragma once
#include "FileException.h"
#include "KinejumpApp.h"
#include "ProgressCancelException.h"
#include "ZAppDocument.h"
#include "ZAppDocumentManager.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <functional>

namespace KJTest
{
// A document that never reads: an open fails as for a file that holds no activity.
class EmptyDocument : public ZAppDocument
{
public:
    using ZAppDocument::ZAppDocument;
    bool Save(QDomDocument&) override { return true; }
    bool Open(QDomDocument&) override { return false; }
    void WriteHeader(QDomElement&) override {}
    void ReadHeader(QDomElement&) override {}
};

// The document store in single-document mode with one current document.
class StoreManager : public ZAppDocumentManager
{
public:
    StoreManager() : ZAppDocumentManager(false, false, nullptr)
    {
        SetDocumentExtension(QStringLiteral(".kj"));
        CreateDocument();
    }
    ZAppDocument* CreateDocumentObject(const QString& name) override { return new EmptyDocument(name); }
};

// A store that answers an open or a save with what `fail` throws, else with `answer`.
template <class Store> class Throwing : public Store
{
public:
    using Store::Store;
    std::function<void()> fail;
    bool answer = true;
    bool OpenDocument(const QString&) override { return Call(); }
    bool SaveDocument(const QString&) override { return Call(); }

private:
    bool Call()
    {
        if (fail)
            fail();
        return answer;
    }
};
using ThrowingManager = Throwing<StoreManager>;

// The message boxes shown while it lives, as (title, text); each is answered with OK.
class MessageBoxCatcher : public QObject
{
public:
    MessageBoxCatcher()
    {
        auto* timer = new QTimer(this);
        QObject::connect(timer, &QTimer::timeout, this,
                         [this]
                         {
                             auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                             if (box == nullptr)
                                 return;
                             boxes.append({box->windowTitle(), box->text()});
                             box->accept();
                         });
        timer->start(10);
    }
    QList<QPair<QString, QString>> boxes;
};

inline KinejumpApp& App()
{
    return *KinejumpApp::Instance();
}
} // namespace KJTest
