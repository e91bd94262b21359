/*
 * Keeps a selection's range in two forms: the ends as given, and the same ends sorted, which the
 * range test and the comparison use. Setting a range by value or by index resets the other kind's
 * ends, so the type says which fields count. Saving writes only the ends as given, and opening
 * sorts them again.
 */
#include "ZSelection.h"
#include "DomUtils.h"
#include "ZDataIdentifiers.h"
#include <QDomDocument>
#include <QDomElement>
#include <algorithm>
#include <limits>

const ZSelection ZSelection::EMPTY_SELECTION;

ZSelection::ZSelection() : selectionID(ZData::NullSelectionID), parentSelectionID(ZData::NullSelectionID) {}

// Active from the start but still of type None, so IsEmpty returns true until a range is set.
ZSelection::ZSelection(const ExperimentUID& id, const ZDataToken& token)
    : selectionID(id), dataToken(token), active(true), parentSelectionID(ZData::NullSelectionID)
{
}

// Derives the sorted bounds and leaves the given direction alone: begin 5 and end 2 give minimum 2
// and maximum 5. It must run after each change of the two ends.
void ZSelection::OrderValues()
{
    const bool ascending = beginValue < endValue;
    minimum = ascending ? beginValue : endValue;
    maximum = ascending ? endValue : beginValue;
}

void ZSelection::SetDataRange(const ZDataValue& begin, const ZDataValue& end)
{
    if (!IsUsable(begin) || !IsUsable(end))
        return;
    if (begin == beginValue && end == endValue)
        return;
    type = ValueRange;
    beginValue = begin;
    endValue = end;
    OrderValues();
    // The row indexes of an earlier index range no longer apply to the new values.
    beginIndex = endIndex = lowerIndex = upperIndex = 0xFFFFFFFFu;
}

void ZSelection::GetDataRange(ZDataValue& begin, ZDataValue& end) const
{
    begin = beginValue;
    end = endValue;
}

void ZSelection::SetIndexRange(unsigned int begin, unsigned int end)
{
    if (begin == beginIndex && end == endIndex)
        return;
    type = IndexRange;
    beginIndex = begin;
    endIndex = end;
    // A range given as 9 to 4 keeps that direction in its ends, while the ordered bounds become 4
    // and 9.
    lowerIndex = std::min(begin, end);
    upperIndex = std::max(begin, end);
    beginValue = endValue = minimum = maximum = ZDataValue();
    referenceIndexes = false;
}

void ZSelection::GetIndexRange(unsigned int& begin, unsigned int& end) const
{
    begin = beginIndex;
    end = endIndex;
}

void ZSelection::GetOrderedIndexRange(unsigned int& lower, unsigned int& upper) const
{
    lower = lowerIndex;
    upper = upperIndex;
}

void ZSelection::SetInfiniteRange()
{
    if (type == InfiniteRange)
        return;
    type = InfiniteRange;
    beginIndex = endIndex = lowerIndex = upperIndex = 0xFFFFFFFFu;
    // The ends are real infinities, so code reading the bounds gets an ordered pair, although
    // IsDataWithinSelectedDataRange still answers false for this type.
    beginValue = minimum = ZDataValue(-std::numeric_limits<double>::infinity());
    endValue = maximum = ZDataValue(std::numeric_limits<double>::infinity());
}

bool ZSelection::IsEmpty() const
{
    switch (type)
    {
    case ValueRange:
        return beginValue.IsEmpty() || endValue.IsEmpty();
    case IndexRange:
        // An index of 0xFFFFFFFF marks an end that is not set, and one such end is enough to make
        // the range empty.
        return beginIndex == 0xFFFFFFFFu || endIndex == 0xFFFFFFFFu;
    case InfiniteRange:
        return false;
    default:
        return true;
    }
}

bool ZSelection::IsDataWithinSelectedDataRange(const ZDataValue& value) const
{
    // Both bounds belong to the range: with 2 and 5 as bounds, 2 and 5 are inside and 5.1 is not.
    return type == ValueRange && IsUsable(value) && !(value < minimum) && !(maximum < value);
}

bool ZSelection::operator==(const ZSelection& other) const
{
    if (selectionID != other.selectionID || type != other.type)
        return false;
    // Comparing sorted bounds makes 2 to 5 equal to 5 to 2. The token and the active flag play no
    // part.
    if (type == ValueRange)
        return minimum == other.minimum && maximum == other.maximum;
    if (type == IndexRange)
        return referenceIndexes != other.referenceIndexes ||
               (lowerIndex == other.lowerIndex && upperIndex == other.upperIndex);
    return true;
}

void ZSelection::Save(QDomElement& element)
{
    DomUtils::SetAttribute(element, "SelectionID", selectionID.ToString());
    // The token's raw bytes go through Base64 because an XML attribute can hold only text.
    DomUtils::SetAttribute(element, "SelectionDataToken",
                           QString::fromLatin1(dataToken.ToArray().toBase64()));
    DomUtils::WriteBool(element, "SelectionActive", active);
    DomUtils::WriteBool(element, "SelectionInternal", internal);
    DomUtils::SetAttribute(element, "SelectionType", QString::number(int(type)));
    QDomDocument document = element.ownerDocument();
    QDomElement begin = document.createElement("SelectionBeginValue");
    ZDataValue::Save(beginValue, begin);
    element.appendChild(begin);
    QDomElement end = document.createElement("SelectionEndValue");
    ZDataValue::Save(endValue, end);
    element.appendChild(end);
    DomUtils::SetAttribute(element, "SelectionBeginIndex", QString::number(beginIndex));
    DomUtils::SetAttribute(element, "SelectionEndIndex", QString::number(endIndex));
}

void ZSelection::Open(QDomElement& element)
{
    selectionID = ExperimentUID(QUuid(element.attribute("SelectionID")));
    dataToken =
        ZDataToken::FromArray(QByteArray::fromBase64(element.attribute("SelectionDataToken").toLatin1()));
    DomUtils::ReadBool(element, "SelectionActive", active);
    if (element.hasAttribute("SelectionInternal"))
        DomUtils::ReadBool(element, "SelectionInternal", internal);
    else
        internal = false;
    // A type this program does not know selects nothing rather than acting as some other kind.
    const int savedType = element.attribute("SelectionType").toInt();
    // A missing or unreadable attribute converts to 0, which is None. A saved 7 lies outside the
    // known types and becomes None too.
    type = savedType >= int(None) && savedType <= int(InfiniteRange) ? unsigned(savedType) : unsigned(None);
    QDomElement begin = element.firstChildElement("SelectionBeginValue");
    if (!begin.isNull())
        ZDataValue::Open(beginValue, begin);
    QDomElement end = element.firstChildElement("SelectionEndValue");
    if (!end.isNull())
        ZDataValue::Open(endValue, end);
    // The sorted bounds are not in the document, so they are rebuilt here once both ends are read.
    OrderValues();
    beginIndex = element.attribute("SelectionBeginIndex").toUInt();
    endIndex = element.attribute("SelectionEndIndex").toUInt();
    lowerIndex = std::min(beginIndex, endIndex);
    upperIndex = std::max(beginIndex, endIndex);
    // Marks indexes that came from a document; setting a different index range clears the mark.
    referenceIndexes = true;
}
