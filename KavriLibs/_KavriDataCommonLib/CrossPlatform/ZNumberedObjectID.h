#pragma once
#include <QList>
#include <QString>

class QDomElement;

namespace Namespaces
{
// A number within a named namespace. The class keeps, per namespace, the numbers created and not deleted
// (ascending) and the numbers deleted with recycling, so that undo can bring them back. GUI thread only.
class ZNumberedObjectID
{
public:
    ZNumberedObjectID();
    explicit ZNumberedObjectID(int n);
    ZNumberedObjectID(const QString& ns, unsigned int n);
    ZNumberedObjectID(const ZNumberedObjectID&) = default;
    ZNumberedObjectID& operator=(const ZNumberedObjectID&) = default;

    static const ZNumberedObjectID Null;

    static ZNumberedObjectID Create(const QString& ns);
    static ZNumberedObjectID FromValue(const QString& ns, unsigned int n);
    static unsigned int GetNextObjectNumber(const QString& ns);

    void Delete(bool recycle);
    void Restore();
    bool IsRecycled() const;
    static bool IsRecycled(const QString& ns, unsigned int n);

    bool operator==(const ZNumberedObjectID& other) const;
    bool operator!=(const ZNumberedObjectID& other) const { return !(*this == other); }

    unsigned int GetValue() const { return mNumber; }
    operator unsigned int() const { return mNumber; }
    QString GetNamespace() const { return mNamespace; }

    // Copies of the lists of ns; asking creates an empty list for ns.
    static QList<unsigned int> createdIDs(const QString& ns);
    static QList<unsigned int> recycledIDs(const QString& ns);

    static void Reset();
    static void Save(QDomElement& parent);
    static void Open(QDomElement& parent);

private:
    unsigned int mNumber;
    QString mNamespace;
};
} // namespace Namespaces
