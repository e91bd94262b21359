/*
 * Joins the fixed XML limits with a node cap scaled by entries.
 */
#include "ZDocumentLimits.h"

#include "DomUtils.h"

ZXmlShape::Limits ZDocumentLimits::MainFileShape(quint64 entryCount)
{
    return {DomUtils::MaxElementDepth, DomUtils::MaxAttributesPerElement,
            qint64(MainFileNodeCap(entryCount))};
}
