#include "ZClipboardManager.h"

#include <QAction>
#include <QGuiApplication>
#include <QMimeData>

namespace
{
QByteArray Signature(const char* text)
{
    return text != nullptr ? QByteArray(text) : QByteArray();
}
} // namespace

ZClipboardManager::ZClipboardManager() = default;

ZClipboardManager* ZClipboardManager::Instance()
{
    static ZClipboardManager* instance = nullptr;
    if (instance == nullptr)
    {
        instance = new ZClipboardManager();
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            connect(clipboard, &QClipboard::changed, instance, &ZClipboardManager::SlotClipboardChanged);
    }
    return instance;
}

bool ZClipboardManager::HasActions() const
{
    return mCutAction != nullptr && mCopyAction != nullptr && mPasteAction != nullptr;
}

void ZClipboardManager::SetActions(QAction* cut, QAction* copy, QAction* paste)
{
    DisconnectObject();
    for (QAction* old : {mCutAction, mCopyAction, mPasteAction})
    {
        if (old != nullptr)
            disconnect(old, &QObject::destroyed, this, &ZClipboardManager::SlotActionDeleted);
    }
    mCutAction = cut;
    mCopyAction = copy;
    mPasteAction = paste;
    for (QAction* action : {cut, copy, paste})
    {
        if (action != nullptr)
            connect(action, &QObject::destroyed, this, &ZClipboardManager::SlotActionDeleted);
    }
    if (HasActions() && mTarget != nullptr && !mCopyAvailableSignal.isEmpty())
        ConnectObject();
}

void ZClipboardManager::SetTarget(QObject* target, QStringList& formats, const char* copyAvailableSignal,
                                  const char* cutSlot, const char* copySlot, const char* pasteSlot,
                                  const char* pasteAvailableSignal, const char* cutAvailableSignal)
{
    if (!HasActions() || copyAvailableSignal == nullptr || target == nullptr)
        return;
    DisconnectObject();
    mTarget = target;
    mPasteableFormats = formats;
    mCopyAvailableSignal = Signature(copyAvailableSignal);
    mCutSlot = Signature(cutSlot);
    mCopySlot = Signature(copySlot);
    mPasteSlot = Signature(pasteSlot);
    mPasteAvailableSignal = Signature(pasteAvailableSignal);
    mCutAvailableSignal = Signature(cutAvailableSignal);
    mPasteAllowed = !mPasteSlot.isEmpty();
    ConnectObject();
}

void ZClipboardManager::ClearTarget()
{
    if (!HasActions() || mTarget == nullptr || mCopyAvailableSignal.isEmpty())
        return;
    DisconnectObject();
    mTarget = nullptr;
    mPasteableFormats.clear();
    mCopyAvailableSignal.clear();
    mCutAvailableSignal.clear();
    mCutSlot.clear();
    mCopySlot.clear();
    mPasteSlot.clear();
    mPasteAvailableSignal.clear();
    mPasteAllowed = false;
}

bool ZClipboardManager::ClipboardHasPasteableData() const
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr)
        return false;
    const QMimeData* data = clipboard->mimeData(QClipboard::Clipboard);
    if (data == nullptr)
        return false;
    for (const QString& format : mPasteableFormats)
    {
        if (data->hasFormat(format))
            return true;
    }
    return false;
}

void ZClipboardManager::ConnectAction(QAction* action, const QByteArray& slot)
{
    if (!slot.isEmpty())
        connect(action, SIGNAL(triggered()), mTarget, slot.constData());
}

void ZClipboardManager::ConnectObject()
{
    mPasteAction->setEnabled(ClipboardHasPasteableData() && mPasteAllowed && !mPasteSlot.isEmpty());
    connect(mTarget, &QObject::destroyed, this, &ZClipboardManager::SlotTargetDestroyed);
    connect(mTarget, mCopyAvailableSignal.constData(), this, SLOT(SlotCopyAvailable(bool)));
    ConnectAction(mCutAction, mCutSlot);
    ConnectAction(mCopyAction, mCopySlot);
    ConnectAction(mPasteAction, mPasteSlot);
    if (!mPasteAvailableSignal.isEmpty())
        connect(mTarget, mPasteAvailableSignal.constData(), this, SLOT(SlotPasteAvailable(bool)));
    if (!mCutAvailableSignal.isEmpty())
        connect(mTarget, mCutAvailableSignal.constData(), this, SLOT(SlotCutAvailable(bool)));
}

void ZClipboardManager::DisconnectObject()
{
    if (mTarget == nullptr || !HasActions())
        return;
    disconnect(mTarget, nullptr, this, nullptr);
    // Only what the router connected: the application's own connections of the actions stay.
    for (QAction* action : {mCutAction, mCopyAction, mPasteAction})
    {
        disconnect(action, nullptr, mTarget, nullptr);
        action->setEnabled(false);
    }
}

void ZClipboardManager::SlotCopyAvailable(bool isAvailable)
{
    if (!HasActions())
        return;
    mCopyAction->setEnabled(!mCopySlot.isEmpty() && isAvailable);
    // A target that cannot tell cutting apart from copying cuts whenever it can copy.
    if (mCutAvailableSignal.isEmpty())
        mCutAction->setEnabled(!mCutSlot.isEmpty() && isAvailable);
}

void ZClipboardManager::SlotCutAvailable(bool isAvailable)
{
    if (!HasActions())
        return;
    mCutAction->setEnabled(!mCutSlot.isEmpty() && isAvailable);
}

void ZClipboardManager::SlotPasteAvailable(bool isAvailable)
{
    if (!HasActions())
        return;
    mPasteAllowed = isAvailable;
    mPasteAction->setEnabled(ClipboardHasPasteableData() && isAvailable);
}

void ZClipboardManager::SlotClipboardChanged(QClipboard::Mode mode)
{
    if (mode != QClipboard::Clipboard || !HasActions())
        return;
    mPasteAction->setEnabled(ClipboardHasPasteableData() && mPasteAllowed && !mPasteSlot.isEmpty());
}

void ZClipboardManager::SlotTargetDestroyed(QObject* object)
{
    ClearTarget();
    // Without its actions the router kept the target; a destroyed one must not be kept.
    if (mTarget == object)
        mTarget = nullptr;
}

void ZClipboardManager::SlotActionDeleted(QObject* object)
{
    if (object == mCutAction)
        mCutAction = nullptr;
    if (object == mCopyAction)
        mCopyAction = nullptr;
    if (object == mPasteAction)
        mPasteAction = nullptr;
}
