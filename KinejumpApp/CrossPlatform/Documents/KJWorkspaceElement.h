#pragma once

class ISavable;
class QDomElement;

// The content of the document's "Workspace" element, which the main window saves and opens as the
// workspace: the game controller's "Controller" child, then a "Journal" with the snapshots. Only the
// controller's part is read back; the snapshots are opened from the document's own element.
class KJWorkspaceElement
{
public:
    // Without a controller only the journal is written.
    static void Save(QDomElement& workspace, ISavable* controller);
    static void Open(QDomElement& workspace, ISavable* controller);
};
