/*
 * Connects three shared actions to one target object at a time and works out when each action is
 * enabled. Both ways of setting a target end in SetTargetMethods, which unhooks the old target,
 * stores the new one as meta-methods and callables, and lets ConnectObject wire it. From then on
 * the target's signals and the system clipboard drive the enabled states. The three actions must
 * be set before a target, because a target offered without them is dropped, not remembered.
 */
#include "ZClipboardManager.h"

#include <QAction>
#include <QGuiApplication>
#include <QMimeData>

namespace
{
// A signature as the signal and slot macros spell it: a code digit, then the signature.
int MethodIndex(const QObject* target, const char* text, bool signal)
{
    // The macros put one digit in front, so "1paste()" is looked up as "paste()". Null or empty
    // text gives -1, the same answer as a signature the target does not have.
    if (text == nullptr || text[0] == '\0')
        return -1;
    const QByteArray signature = QMetaObject::normalizedSignature(text + 1);
    const QMetaObject* meta = target->metaObject();
    return signal ? meta->indexOfSignal(signature.constData()) : meta->indexOfMethod(signature.constData());
}

QMetaMethod Signal(const QObject* target, const char* text)
{
    const int index = MethodIndex(target, text, true);
    // An invalid QMetaMethod stands for a missing signal; later code tests it with isValid().
    return index >= 0 ? target->metaObject()->method(index) : QMetaMethod();
}

std::function<void()> Slot(QObject* target, const char* text)
{
    const int index = MethodIndex(target, text, false);
    // An empty function marks a missing slot, which ConnectAction then skips.
    if (index < 0)
        return {};
    const QMetaMethod method = target->metaObject()->method(index);
    return [target, method] { method.invoke(target); };
}
} // namespace

ZClipboardManager::ZClipboardManager() = default;

ZClipboardManager* ZClipboardManager::Instance()
{
    static ZClipboardManager* instance = nullptr;
    if (instance == nullptr)
    {
        instance = new ZClipboardManager();
        // Connected once, from the clipboard to the router, so that a change of target does not
        // touch it.
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            connect(clipboard, &QClipboard::changed, instance, &ZClipboardManager::SlotClipboardChanged);
    }
    return instance;
}

bool ZClipboardManager::HasActions() const
{
    // Two actions out of three count as none, so a caller that passed this test may use all three
    // pointers.
    return mCutAction != nullptr && mCopyAction != nullptr && mPasteAction != nullptr;
}

void ZClipboardManager::SetActions(QAction* cut, QAction* copy, QAction* paste)
{
    // Must run while the members still hold the old actions, since those are the ones it
    // disconnects and disables.
    DisconnectObject();
    for (QAction* old : {mCutAction, mCopyAction, mPasteAction})
    {
        // Without this, an action that is passed in again would be connected to SlotActionDeleted
        // twice.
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
    // A target kept from before is wired to the new actions without having to register again.
    if (HasActions() && mTarget != nullptr && mCopyAvailableSignal.isValid())
        ConnectObject();
}

void ZClipboardManager::SetTarget(QObject* target, QStringList& formats, const char* copyAvailableSignal,
                                  const char* cutSlot, const char* copySlot, const char* pasteSlot,
                                  const char* pasteAvailableSignal, const char* cutAvailableSignal)
{
    if (target == nullptr)
        return;
    SetTargetMethods(target, formats, Signal(target, copyAvailableSignal), Slot(target, cutSlot),
                     Slot(target, copySlot), Slot(target, pasteSlot), Signal(target, pasteAvailableSignal),
                     Signal(target, cutAvailableSignal));
}

void ZClipboardManager::SetTargetMethods(QObject* target, QStringList& formats,
                                         const QMetaMethod& copyAvailableSignal, std::function<void()> cut,
                                         std::function<void()> copy, std::function<void()> paste,
                                         const QMetaMethod& pasteAvailableSignal,
                                         const QMetaMethod& cutAvailableSignal)
{
    // A refused call returns before DisconnectObject, so the previous target stays connected.
    if (!HasActions() || !copyAvailableSignal.isValid() || target == nullptr)
        return;
    // Works on mTarget, so it has to come before the new target is stored.
    DisconnectObject();
    mTarget = target;
    mPasteableFormats = formats;
    mCopyAvailableSignal = copyAvailableSignal;
    mCutSlot = std::move(cut);
    mCopySlot = std::move(copy);
    mPasteSlot = std::move(paste);
    mPasteAvailableSignal = pasteAvailableSignal;
    mCutAvailableSignal = cutAvailableSignal;
    // Until SlotPasteAvailable is called, having a paste slot is enough; this also serves a target
    // with no paste-available signal.
    mPasteAllowed = static_cast<bool>(mPasteSlot);
    ConnectObject();
}

void ZClipboardManager::ClearTarget()
{
    if (!HasActions() || mTarget == nullptr || !mCopyAvailableSignal.isValid())
        return;
    // Needs mTarget still set: with a null target it would return at once and leave the actions
    // connected.
    DisconnectObject();
    mTarget = nullptr;
    mPasteableFormats.clear();
    mCopyAvailableSignal = QMetaMethod();
    mCutAvailableSignal = QMetaMethod();
    mCutSlot = nullptr;
    mCopySlot = nullptr;
    mPasteSlot = nullptr;
    mPasteAvailableSignal = QMetaMethod();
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
    // One matching format is enough. An empty list gives false and so keeps paste disabled.
    for (const QString& format : mPasteableFormats)
    {
        if (data->hasFormat(format))
            return true;
    }
    return false;
}

void ZClipboardManager::ConnectAction(QAction* action, const std::function<void()>& slot)
{
    // The target is the context, so that disconnecting it from the action undoes this.
    if (slot)
        connect(action, &QAction::triggered, mTarget, [slot] { slot(); });
}

// The slot must be spelled in the normalised form of the meta-object, as in
// "SlotCutAvailable(bool)"; the compiler does not check it, and a name that is not found connects
// nothing.
void ZClipboardManager::ConnectSignal(const QMetaMethod& signal, const char* slot)
{
    // A signal known at run time only reaches a slot as a meta-method too.
    if (signal.isValid())
        connect(mTarget, signal, this, metaObject()->method(metaObject()->indexOfSlot(slot)));
}

// Needs a target and all three actions, which both callers check first. Only paste gets its state
// here; after SetTargetMethods cut and copy stay disabled until the target signals.
void ZClipboardManager::ConnectObject()
{
    mPasteAction->setEnabled(ClipboardHasPasteableData() && mPasteAllowed && mPasteSlot);
    connect(mTarget, &QObject::destroyed, this, &ZClipboardManager::SlotTargetDestroyed);
    ConnectSignal(mCopyAvailableSignal, "SlotCopyAvailable(bool)");
    ConnectAction(mCutAction, mCutSlot);
    ConnectAction(mCopyAction, mCopySlot);
    ConnectAction(mPasteAction, mPasteSlot);
    ConnectSignal(mPasteAvailableSignal, "SlotPasteAvailable(bool)");
    ConnectSignal(mCutAvailableSignal, "SlotCutAvailable(bool)");
}

void ZClipboardManager::DisconnectObject()
{
    if (mTarget == nullptr || !HasActions())
        return;
    // The null signal and slot are wildcards: this cuts every connection from the target to the
    // router, the one for its destruction included.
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
    mCopyAction->setEnabled(mCopySlot && isAvailable);
    // A target that cannot tell cutting apart from copying cuts whenever it can copy.
    if (!mCutAvailableSignal.isValid())
        mCutAction->setEnabled(mCutSlot && isAvailable);
}

void ZClipboardManager::SlotCutAvailable(bool isAvailable)
{
    if (!HasActions())
        return;
    mCutAction->setEnabled(mCutSlot && isAvailable);
}

void ZClipboardManager::SlotPasteAvailable(bool isAvailable)
{
    if (!HasActions())
        return;
    // Remembered because the clipboard may change later: if the target allows pasting while no
    // format matches, SlotClipboardChanged can enable the action once one does.
    mPasteAllowed = isAvailable;
    mPasteAction->setEnabled(ClipboardHasPasteableData() && isAvailable);
}

void ZClipboardManager::SlotClipboardChanged(QClipboard::Mode mode)
{
    // Changes of the mouse selection or the find buffer do not count, since
    // ClipboardHasPasteableData reads the Clipboard mode only.
    if (mode != QClipboard::Clipboard || !HasActions())
        return;
    mPasteAction->setEnabled(ClipboardHasPasteableData() && mPasteAllowed && mPasteSlot);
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
    // Each member is compared on its own, as one action may fill several roles. With one pointer
    // cleared HasActions turns false, and the router rests until SetActions supplies a full set.
    if (object == mCutAction)
        mCutAction = nullptr;
    if (object == mCopyAction)
        mCopyAction = nullptr;
    if (object == mPasteAction)
        mPasteAction = nullptr;
}
