/*
 * Hands out numbers per namespace, turns numbered IDs into display names and keeps a separate
 * register of sensor names. Two process-wide maps hold the numbering: numbers in use, and numbers
 * deleted but restorable. Create adds to the first, Delete moves a number to the second or forgets
 * it, Restore moves it back, and Save and Open carry the numbers in use through an XML document.
 * The lists in use must stay ascending, because the next number is derived from the last entry.
 */
#include "Namespace.h"
#include "DomUtils.h"
#include "SensorNumberFactory.h"
#include "XTag.h"
#include "ZNamespaceFactory.h"
#include "ZNumberedObjectID.h"

#include <QDebug>
#include <QDomDocument>
#include <QDomElement>
#include <algorithm>
#include <limits>
#include <map>
#include <memory>

namespace Namespaces
{
// Defined before ZNumberedObjectID::Null in this file so that it is built first.
const QString Namespace::None = QStringLiteral("None");
const QString Namespace::Run = QStringLiteral("Run");
const QString Namespace::Trial = QStringLiteral("Trial");
const QString Namespace::RunParameter = QStringLiteral("RunParameter");
const QString Namespace::TrialParameter = QStringLiteral("TrialParameter");
const QString Namespace::CalibrationRun = QStringLiteral("CalibrationRun");

const QString XTag::Namespace = QStringLiteral("namespace");
const QString XTag::NameAttribute = QStringLiteral("name");
const QString XTag::NameID = QStringLiteral("nameID");
const QString XTag::ValueAttribute = QStringLiteral("value");

namespace
{
using NumberLists = std::map<QString, QList<unsigned int>>;

// Function-local so that the lists exist whenever another static asks for them; destroyed at exit.
NumberLists& CreatedLists()
{
    static NumberLists lists;
    return lists;
}

NumberLists& RecycledLists()
{
    static NumberLists lists;
    return lists;
}

QList<unsigned int>& Created(const QString& ns)
{
    // Indexing creates an empty list for an unknown namespace, so callers need no check. Even a
    // query leaves an entry behind, which Save then writes as an element without numbers.
    return CreatedLists()[ns];
}

QList<unsigned int>& Recycled(const QString& ns)
{
    return RecycledLists()[ns];
}

// A number in a document: an unsigned 32-bit decimal; anything else (negative, malformed, too large) is
// not a number that Create could have given.
bool ParseNumber(const QString& text, unsigned int& number)
{
    bool ok = false;
    // Parsed in 64 bits so that a value such as 4294967296 is seen to be too large instead of
    // wrapping to 0. On failure the output is left untouched.
    const qlonglong value = text.trimmed().toLongLong(&ok);
    if (!ok || value < 0 || value > qlonglong(std::numeric_limits<unsigned int>::max()))
        return false;
    number = static_cast<unsigned int>(value);
    return true;
}
} // namespace

const ZNumberedObjectID ZNumberedObjectID::Null;

// Spells the name out instead of using Namespace::None, so a static ID in another source file does
// not depend on that string having been built already.
ZNumberedObjectID::ZNumberedObjectID() : mNumber(0), mNamespace(QStringLiteral("None")) {}

// A negative number wraps around: -1 becomes 4294967295.
ZNumberedObjectID::ZNumberedObjectID(int n)
    : mNumber(static_cast<unsigned int>(n)), mNamespace(QStringLiteral("None"))
{
}

ZNumberedObjectID::ZNumberedObjectID(const QString& ns, unsigned int n) : mNumber(n), mNamespace(ns) {}

ZNumberedObjectID ZNumberedObjectID::Create(const QString& ns)
{
    const unsigned int number = GetNextObjectNumber(ns);
    // The lowest free number may lie below others: the list stays ascending.
    QList<unsigned int>& created = Created(ns);
    // Appending would do while numbers grow, but after the top is reached a gap is filled: with 1,
    // 3 and 4294967295 in use, 2 has to go between 1 and 3.
    created.insert(std::upper_bound(created.begin(), created.end(), number), number);
    // A number that comes back by creation can no longer be restored.
    Recycled(ns).removeAll(number);
    return ZNumberedObjectID(ns, number);
}

// Makes an ID without recording it. Delete therefore accepts it only if its number is in use
// through Create, Open or Restore.
ZNumberedObjectID ZNumberedObjectID::FromValue(const QString& ns, unsigned int n)
{
    return ZNumberedObjectID(ns, n);
}

// Gives one more than the highest number in use and leaves gaps alone: 1 and 5 give 6, not 2.
// Deleted numbers are not consulted, so deleting the highest one makes it available again. Nothing
// is reserved here; Create does that.
unsigned int ZNumberedObjectID::GetNextObjectNumber(const QString& ns)
{
    const QList<unsigned int>& created = Created(ns);
    if (created.isEmpty())
        return 1u;
    if (created.last() < std::numeric_limits<unsigned int>::max())
        return created.last() + 1u;
    // The numbering has reached the top (a document may say so): the lowest number not in use. The list
    // is ascending and unique, so the first gap is found in one walk.
    unsigned int candidate = 1u;
    // With 1, 2, 5 and the maximum in use, the candidate moves from 1 to 3, then 5 is larger and
    // ends the walk with 3. A 0 read from a document is below the candidate and changes nothing.
    for (unsigned int number : created)
    {
        if (number > candidate)
            break;
        if (number == candidate)
            ++candidate;
    }
    return candidate;
}

// Takes the number out of use. With recycle it can be brought back by Restore; without, it is
// forgotten.
void ZNumberedObjectID::Delete(bool recycle)
{
    // A repeated recycling delete ends quietly here; further down it would be reported as a number
    // never created.
    if (recycle && IsRecycled())
        return;
    QList<unsigned int>& created = Created(mNamespace);
    const int at = created.indexOf(mNumber);
    if (at < 0)
    {
        qDebug().noquote() << QStringLiteral("In %1, line %2: ZNumberedObjectID was not created by Create()")
                                  .arg(QStringLiteral(__FILE__))
                                  .arg(__LINE__);
        return;
    }
    if (recycle)
        Recycled(mNamespace).append(mNumber);
    else
        Recycled(mNamespace).removeAll(mNumber);
    // The index is still right, because the lines above change the recycled list, which lives in
    // another map.
    created.removeAt(at);
}

// Undoes a recycling Delete. It does nothing if the number was never recycled or has since been
// handed out again by Create.
void ZNumberedObjectID::Restore()
{
    QList<unsigned int>& recycled = Recycled(mNamespace);
    const int at = recycled.indexOf(mNumber);
    if (at < 0)
        return;
    recycled.removeAt(at);
    QList<unsigned int>& created = Created(mNamespace);
    // Inserted at its sorted place, so 2 returns between 1 and 3. At the end it would pass for the
    // highest number, and the next Create would repeat 3.
    const auto pos = std::upper_bound(created.begin(), created.end(), mNumber);
    created.insert(pos, mNumber);
}

bool ZNumberedObjectID::IsRecycled() const
{
    return IsRecycled(mNamespace, mNumber);
}

bool ZNumberedObjectID::IsRecycled(const QString& ns, unsigned int n)
{
    return Recycled(ns).contains(n);
}

// Both parts count: number 1 in Run and number 1 in Trial are different objects.
bool ZNumberedObjectID::operator==(const ZNumberedObjectID& other) const
{
    return mNumber == other.mNumber && mNamespace == other.mNamespace;
}

QList<unsigned int> ZNumberedObjectID::createdIDs(const QString& ns)
{
    // Returned by value, so a caller may change its list without touching the numbering.
    return Created(ns);
}

QList<unsigned int> ZNumberedObjectID::recycledIDs(const QString& ns)
{
    return Recycled(ns);
}

// Forgets the numbering of every namespace. IDs still held by callers keep their values, but
// Create starts again at 1 and may repeat them.
void ZNumberedObjectID::Reset()
{
    CreatedLists().clear();
    RecycledLists().clear();
}

// Writes one element per namespace with a child for each number in use. Recycled numbers are not
// written, so they cannot be restored after the document is opened again.
void ZNumberedObjectID::Save(QDomElement& parent)
{
    QDomDocument doc = parent.ownerDocument();
    for (const auto& entry : CreatedLists())
    {
        QDomElement nsElement = doc.createElement(XTag::Namespace);
        DomUtils::SetAttribute(nsElement, XTag::NameAttribute, entry.first);
        for (unsigned int number : entry.second)
        {
            QDomElement idElement = doc.createElement(XTag::NameID);
            DomUtils::SetAttribute(idElement, XTag::ValueAttribute, QString::number(number));
            nsElement.appendChild(idElement);
        }
        parent.appendChild(nsElement);
    }
}

void ZNumberedObjectID::Open(QDomElement& parent)
{
    // Replaces the current numbering instead of merging with it, and drops the recycled numbers
    // too.
    Reset();
    for (QDomElement nsElement = parent.firstChildElement(); !nsElement.isNull();
         nsElement = nsElement.nextSiblingElement(XTag::Namespace))
    {
        const QString ns = nsElement.attribute(XTag::NameAttribute);
        QList<unsigned int>& created = Created(ns);
        for (QDomElement idElement = nsElement.firstChildElement(); !idElement.isNull();
             idElement = idElement.nextSiblingElement(XTag::NameID))
        {
            unsigned int number = 0;
            // An unreadable value is skipped and the remaining numbers are still loaded.
            if (ParseNumber(idElement.attribute(XTag::ValueAttribute), number))
                created.append(number);
        }
        // The list must stay ascending and unique, or the next number created could repeat one in use.
        std::sort(created.begin(), created.end());
        // unique removes neighbouring duplicates, so it needs the sort before it: 3, 1, 3 becomes
        // 1, 3, 3 and then 1, 3.
        created.erase(std::unique(created.begin(), created.end()), created.end());
    }
}

namespace
{
// Deletes the installed factory at program exit.
struct FactoryOwner
{
    ~FactoryOwner() { ZNamespaceFactory::FreeInstance(); }
} sFactoryOwner;
} // namespace

ZNamespaceFactory* ZNamespaceFactory::sInstance = nullptr;

ZNamespaceFactory* ZNamespaceFactory::Instance()
{
    if (!sInstance)
        sInstance = new ZNamespaceFactory();
    return sInstance;
}

void ZNamespaceFactory::FreeInstance()
{
    delete sInstance;
    // Cleared so that a second call deletes nothing and a later Instance builds a new factory.
    sInstance = nullptr;
}

// Clears the numbering shared by all IDs; the name formats stay as they are.
void ZNamespaceFactory::Reset()
{
    ZNumberedObjectID::Reset();
}

// Looks up the format registered for the ID's namespace and puts the number in its place marker:
// "Run %1" with 3 would give "Run 3". A namespace without a format gives an empty name.
QString ZNamespaceFactory::GetDefaultName(const ZNumberedObjectID& id) const
{
    const auto it = mNameFormats.constFind(id.GetNamespace());
    if (it == mNameFormats.constEnd())
        return QString();
    return it.value().arg(id.GetValue());
}

// Without a number there is nothing to format, so this overload answers with a fixed text for any
// namespace.
QString ZNamespaceFactory::GetDefaultName(const QString&) const
{
    return QStringLiteral("Bad namespace type");
}

QString ZNamespaceFactory::GetNullObjectName(const QString&) const
{
    return QStringLiteral("*");
}

QString ZNamespaceFactory::GetCommonObjectName(const QString&) const
{
    return QStringLiteral("*");
}
} // namespace Namespaces

// The instance is a local static, built on first use; callers must not delete the pointer.
SensorNumberFactory* SensorNumberFactory::Instance()
{
    static SensorNumberFactory instance;
    return &instance;
}

// An exact comparison: names that differ in case are different names.
bool SensorNumberFactory::SensorNameUsed(const QString& name) const
{
    return mNames.contains(name);
}

void SensorNumberFactory::Reset()
{
    mNames.clear();
}

void SensorNumberFactory::AddSensorName(const QString& name)
{
    // Keeps the list free of duplicates, so adding a name again has no effect.
    if (!mNames.contains(name))
        mNames.append(name);
}
