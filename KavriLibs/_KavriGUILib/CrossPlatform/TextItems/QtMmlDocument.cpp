/*
 * Forwards reading and writing of MathML text to the MmlDocument created with the object, which
 * lives as long as the object does.
 */
#include "QtMmlDocument.h"

#include "MmlDocument.h"

QtMmlDocument::QtMmlDocument(QObject* parent) : QObject(parent), mDocument(std::make_unique<MmlDocument>()) {}

QtMmlDocument::~QtMmlDocument() = default;

bool QtMmlDocument::setContent(const QString& text, QString* errorMsg, int* errorLine, int* errorColumn)
{
    return mDocument->setContent(text, errorMsg, errorLine, errorColumn);
}

QString QtMmlDocument::toString() const
{
    return mDocument ? mDocument->toString() : QString();
}
