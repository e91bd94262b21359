#pragma once
#include <QDomElement>
#include <QString>

// One catalogue sensor as the selectable-sensor lists show it.
struct DatasheetSummaryItem
{
    int sensorID = 0;
    int iconID = 0;
    int numInputs = 1;
    QString name;
    // The Sensor element itself; it shares the nodes of the catalogue document.
    QDomElement element;
};
