#pragma once
#include "ZAppDialog.h"

// The journal: the document's snapshots one at a time, to save, print, copy or delete. It closes only
// through its close button or Escape (-1).
class KJSnapshotDialog : public ZAppDialog
{
    Q_OBJECT
public:
    static const QString kSource;

    KJSnapshotDialog(QQmlEngine* engine, QWidget* parent);

signals:
    // Once per snapshot deleted.
    void UpdateSnapshotCount();
};
