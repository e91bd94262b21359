#pragma once
#include "ISavable.h"

class QImage;
class QMenu;
class QObject;
class QProgressDialog;
class QSignalMapper;
class QString;
class ZProgressTask;

// The application's workspace as the libraries see it; null where there is no main window. The widget
// types are only declared here, so that the foundation links no GUI module. Apart from the progress
// reports, every operation has a neutral answer, so a workspace overrides only what it serves.
class IWorkspace : public ISavable
{
public:
    ~IWorkspace() override = default;

    // The document's "Workspace" element.
    void Save(QDomElement& /*element*/) override {}
    void Open(QDomElement& /*element*/) override {}

    virtual void TaskStarted(ZProgressTask* task) = 0;
    virtual void TaskCompleted(ZProgressTask* task) = 0;
    // May throw ProgressCancelException when the user has cancelled.
    virtual void TaskUpdated(ZProgressTask* task) = 0;

    // Title and cancel text are filled in by the workspace; null without a progress dialog.
    virtual QProgressDialog* GetProgressDialog(bool /*cancellable*/, QString& /*title*/,
                                               QString& /*cancelText*/)
    {
        return nullptr;
    }
    virtual void RemoveProgressDialog() {}

    // Darkens the whole window while a progress dialog is up.
    virtual void ShowModalOverlay() {}
    virtual void HideModalOverlay() {}

    // Fills a text item's context menu in place of the item's own entries; menu actions mapped to a
    // character code through the mapper insert that character. The item is the GUI library's text item
    // widget, which a workspace that needs more than a QObject casts to.
    virtual void BuildTextItemContextMenu(QObject* /*item*/, QMenu* /*menu*/, QSignalMapper* /*mapper*/) {}

    virtual bool IsOpeningDocument() { return false; }

    // Fills `picture` with the window drawn at its size, for a document's thumbnail; false when there is
    // nothing to picture.
    virtual bool PictureWindow(QObject* /*window*/, QImage& /*picture*/) { return false; }

    // The document store's new-document and reset steps.
    virtual void InitializeNewDocument() {}
    virtual void ResetWorkspace() {}
    virtual void ResetCompleted() {}

    static IWorkspace* sInstance;
};
