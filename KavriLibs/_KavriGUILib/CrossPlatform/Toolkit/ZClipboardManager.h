#pragma once
#include <QByteArray>
#include <QClipboard>
#include <QObject>
#include <QStringList>

class QAction;

// Routes the application's Cut, Copy and Paste actions to the object that has the focus and registered
// itself, and keeps the actions enabled as that object and the system clipboard allow. Without the three
// actions it does nothing but exist.
class ZClipboardManager : public QObject
{
    Q_OBJECT
public:
    // Created on the first call and kept for the life of the process.
    static ZClipboardManager* Instance();

    // The application's actions; the router only enables, disables and connects them.
    void SetActions(QAction* cut, QAction* copy, QAction* paste);

    // The signatures are those of SIGNAL() and SLOT(); each but the copy-available signal may be null.
    void SetTarget(QObject* target, QStringList& formats, const char* copyAvailableSignal,
                   const char* cutSlot, const char* copySlot, const char* pasteSlot,
                   const char* pasteAvailableSignal, const char* cutAvailableSignal);
    void ClearTarget();
    QObject* GetTarget() const { return mTarget; }

    // True when the system clipboard holds one of the target's pasteable formats.
    bool ClipboardHasPasteableData() const;

public slots:
    void SlotCopyAvailable(bool isAvailable);
    void SlotCutAvailable(bool isAvailable);
    void SlotPasteAvailable(bool isAvailable);
    void SlotClipboardChanged(QClipboard::Mode mode);
    void SlotTargetDestroyed(QObject* object);
    void SlotActionDeleted(QObject* object);

private:
    ZClipboardManager();

    bool HasActions() const;
    void ConnectObject();
    void DisconnectObject();
    void ConnectAction(QAction* action, const QByteArray& slot);

    QObject* mTarget = nullptr;
    QStringList mPasteableFormats;
    QByteArray mCopyAvailableSignal;
    QByteArray mCutAvailableSignal;
    QByteArray mCutSlot;
    QByteArray mCopySlot;
    QByteArray mPasteSlot;
    QByteArray mPasteAvailableSignal;
    bool mPasteAllowed = false;
    QAction* mCutAction = nullptr;
    QAction* mCopyAction = nullptr;
    QAction* mPasteAction = nullptr;
};
