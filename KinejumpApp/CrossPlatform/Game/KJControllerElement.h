#pragma once
#include "ExperimentUID.h"

#include <QList>
#include <QPair>
#include <QString>

class QDomElement;

// The game's state in a document: the "Controller" element below the workspace's element.
struct KJControllerElement
{
    QString currentUser;
    ExperimentUID currentMeasurement;
    ExperimentUID currentProfileId;
    // Older documents name the current profile by its position instead ("CurrentProfile"); -1 when absent.
    int currentProfileIndex = -1;
    ExperimentUID nameParameterId;
    ExperimentUID measurementParameterId;
    ExperimentUID profileParameterId;
    bool hasInitialConnection = true;
    QList<QPair<QString, ExperimentUID>> players;

    // Appends the element to `parent`.
    void Save(QDomElement& parent) const;
    // Reads the first "Controller" child of `parent`; false, and nothing read, when there is none.
    // Missing attributes take their defaults; `unknownName` is the default player's name.
    bool Open(const QDomElement& parent, const QString& unknownName);
};
