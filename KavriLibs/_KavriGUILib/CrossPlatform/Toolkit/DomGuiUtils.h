#pragma once
#include <QColor>
#include <QDomElement>
#include <QString>

// Colours in documents: four integer attributes "R", "G", "B" and "A" of an element.
namespace DomGuiUtils
{
extern const QString RText;
extern const QString GText;
extern const QString BText;
extern const QString AText;

// A new child element of that name, or the parent itself when the name is empty.
QDomElement WriteSetup(QDomElement& parent, const QString& name);

// Writes the components in the order red, green, blue, alpha; false when there is no element to write on.
bool WriteColor(QDomElement& parent, const QString& name, const QColor& color);
// Reads the first child element of that name (an empty name finds none). Stops at the first component
// that is no integer, which is then set to 0, and answers false; true when all four read.
bool ReadColor(QDomElement& parent, const QString& name, QColor& color);
} // namespace DomGuiUtils
