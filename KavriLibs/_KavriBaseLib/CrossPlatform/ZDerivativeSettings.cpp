/*
 * Writes the derivative settings to a child element of the caller's XML element and reads them
 * back.
 */
#include "ZDerivativeSettings.h"

#include "DomUtils.h"

#include <QDomDocument>
#include <QDomElement>

namespace
{
// These names are the stored format; changing one makes Open miss values that were saved before.
const QString kDerivative = QStringLiteral("Derivative");
const QString kAlgorithm = QStringLiteral("Algorithm");
const QString kSpan = QStringLiteral("Span");
const QString kIsAdaptive = QStringLiteral("IsAdaptive");
} // namespace

void ZDerivativeSettings::Save(QDomElement& element)
{
    // Created by the parent's own document, so the parent must already belong to one.
    QDomElement child = element.ownerDocument().createElement(kDerivative);
    DomUtils::SetAttribute(child, kAlgorithm, mAlgorithm);
    DomUtils::SetAttribute(child, kSpan, mSpan);
    DomUtils::WriteBool(child, kIsAdaptive, mIsAdaptive);
    element.appendChild(child);
}

void ZDerivativeSettings::Open(QDomElement& element)
{
    QDomElement child = element.firstChildElement(kDerivative);
    if (child.isNull())
    {
        // Without the child element the current settings stay as they are.
        return;
    }
    // A missing attribute falls back to the member's default, while text that is not a number
    // gives 0.
    mAlgorithm = child.attribute(kAlgorithm, QStringLiteral("0")).toInt();
    mSpan = child.attribute(kSpan, QStringLiteral("5")).toInt();
    DomUtils::ReadBool(child, kIsAdaptive, mIsAdaptive);
}
