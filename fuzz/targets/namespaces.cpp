#include "FuzzTarget.h"

#include "Namespace.h"
#include "ZNumberedObjectID.h"

#include <algorithm>

using Namespaces::ZNumberedObjectID;

// The numbering of a document ("NameFactory" element with its namespaces): opened, then numbers are
// created, deleted and restored. A new number is never 0 and never one in use.
int FuzzOne(const uint8_t* data, size_t size)
{
    QDomDocument doc;
    QDomElement root = KavriFuzz::ParseRoot(data, size, doc);
    if (root.isNull())
        return 0;
    ZNumberedObjectID::Open(root);
    for (const QString& ns : {Namespaces::Namespace::Run, Namespaces::Namespace::Trial})
    {
        for (int i = 0; i < 3; ++i)
        {
            const QList<unsigned int> before = ZNumberedObjectID::createdIDs(ns);
            const ZNumberedObjectID id = ZNumberedObjectID::Create(ns);
            if (id.GetValue() == 0 || before.contains(id.GetValue()))
                KavriFuzz::Fail("a new number is 0 or already in use");
            const QList<unsigned int> after = ZNumberedObjectID::createdIDs(ns);
            if (!std::is_sorted(after.begin(), after.end()))
                KavriFuzz::Fail("the created numbers are out of order");
            if (i == 1)
            {
                ZNumberedObjectID deleted(id);
                deleted.Delete(true);
                deleted.Restore();
            }
        }
    }
    QDomElement saved = doc.createElement(QStringLiteral("NameFactory"));
    ZNumberedObjectID::Save(saved);
    ZNumberedObjectID::Reset();
    return 0;
}
