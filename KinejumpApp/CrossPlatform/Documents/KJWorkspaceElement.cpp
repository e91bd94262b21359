/*
 * Joins the game controller's state and the snapshot journal below one XML element, and hands that
 * element back to the controller on opening.
 */
#include "KJWorkspaceElement.h"

#include "DomUtils.h"
#include "ISavable.h"
#include "ZSnapshotManager.h"

#include <QDomDocument>
#include <QDomElement>

void KJWorkspaceElement::Save(QDomElement& workspace, ISavable* controller)
{
    if (controller != nullptr)
        controller->Save(workspace);
    QDomElement journal = workspace.ownerDocument().createElement(QStringLiteral("Journal"));
    // A snapshot manager must exist by now; the controller alone may be null.
    ZSnapshotManager* snapshots = SnapshotManager();
    DomUtils::SetAttribute(journal, QStringLiteral("SnapshotCount"),
                           QString::number(snapshots->GetSnapshotCount()));
    snapshots->Save(journal);
    workspace.appendChild(journal);
}

void KJWorkspaceElement::Open(QDomElement& workspace, ISavable* controller)
{
    if (controller != nullptr)
        controller->Open(workspace);
}
