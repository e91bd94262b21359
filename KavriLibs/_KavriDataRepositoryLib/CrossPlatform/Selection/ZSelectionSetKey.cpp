/*
 * Stores a selection set key as one base64 text attribute and hashes it from the same two IDs that
 * its equality compares, so equal keys hash alike.
 */
#include "ZSelectionSetKey.h"
#include "DomUtils.h"
#include "ZSelectionResult.h"
#include <QDomElement>

const ZSelectionResult ZSelectionResult::EMPTY_SELECTION_RESULT;

void ZSelectionSetKey::Save(QDomElement& element)
{
    DomUtils::SetAttribute(element, "SelectionDataToken", QString::fromLatin1(mToken.ToArray().toBase64()));
}

void ZSelectionSetKey::Open(QDomElement& element)
{
    // Without the attribute the key keeps the token it already had.
    if (element.hasAttribute("SelectionDataToken"))
        mToken =
            ZDataToken::FromArray(QByteArray::fromBase64(element.attribute("SelectionDataToken").toLatin1()));
}

uint qHash(const ZSelectionSetKey& key, uint seed)
{
    const ZDataToken& token = key.GetDataToken();
    return qHash(token.GetDataSourceID().ToString() + token.GetDataSetID().ToString(), seed);
}
