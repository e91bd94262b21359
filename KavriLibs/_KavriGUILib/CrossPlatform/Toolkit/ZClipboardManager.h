#pragma once
#include <QClipboard>
#include <QMetaMethod>
#include <QObject>
#include <QStringList>

#include <functional>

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

    // The target's own signals and slots; each but the copy-available signal may be null.
    template <typename T>
    void SetTarget(T* target, QStringList& formats, void (T::*copyAvailableSignal)(bool),
                   void (T::*cutSlot)(), void (T::*copySlot)(), void (T::*pasteSlot)(),
                   void (T::*pasteAvailableSignal)(bool) = nullptr,
                   void (T::*cutAvailableSignal)(bool) = nullptr)
    {
        auto call = [target](void (T::*slot)()) -> std::function<void()>
        {
            if (slot == nullptr)
                return {};
            return [target, slot] { (target->*slot)(); };
        };
        auto signal = [](void (T::*member)(bool))
        { return member != nullptr ? QMetaMethod::fromSignal(member) : QMetaMethod(); };
        SetTargetMethods(target, formats, signal(copyAvailableSignal), call(cutSlot), call(copySlot),
                         call(pasteSlot), signal(pasteAvailableSignal), signal(cutAvailableSignal));
    }
    // The same by the signatures the signal and slot macros give, for targets known by name only.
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
    void SetTargetMethods(QObject* target, QStringList& formats, const QMetaMethod& copyAvailableSignal,
                          std::function<void()> cut, std::function<void()> copy, std::function<void()> paste,
                          const QMetaMethod& pasteAvailableSignal, const QMetaMethod& cutAvailableSignal);
    void ConnectAction(QAction* action, const std::function<void()>& slot);
    void ConnectSignal(const QMetaMethod& signal, const char* slot);

    QObject* mTarget = nullptr;
    QStringList mPasteableFormats;
    QMetaMethod mCopyAvailableSignal;
    QMetaMethod mCutAvailableSignal;
    std::function<void()> mCutSlot;
    std::function<void()> mCopySlot;
    std::function<void()> mPasteSlot;
    QMetaMethod mPasteAvailableSignal;
    bool mPasteAllowed = false;
    QAction* mCutAction = nullptr;
    QAction* mCopyAction = nullptr;
    QAction* mPasteAction = nullptr;
};
