#include "FuzzTarget.h"

#include "IRepository.h"
#include "ZCondition.h"
#include "ZDataValue.h"

#include <QDomElement>

// A condition's element from a document, opened inside a running repository, then saved again; the
// saved element must open to the same attributes.
int FuzzOne(const uint8_t* data, size_t size)
{
    KavriFuzz::StagingFolder();
    static const bool started = []
    {
        ZDataValue::InitializeEnvironment();
        ZData::StartRepository();
        return true;
    }();
    (void)started;
    QDomDocument doc;
    QDomElement root = KavriFuzz::ParseRoot(data, size, doc);
    if (root.isNull())
        return 0;
    ZCondition condition{ExperimentUID()};
    condition.Open(root);
    QDomElement saved = doc.createElement(root.tagName());
    condition.Save(saved);
    ZCondition reopened{ExperimentUID()};
    reopened.Open(saved);
    QDomElement again = doc.createElement(root.tagName());
    reopened.Save(again);
    for (const char* name : {"Active", "KeepPreData", "OneShot", "DataSource"})
    {
        if (saved.attribute(QLatin1String(name)) != again.attribute(QLatin1String(name)))
            KavriFuzz::Fail(name);
    }
    // A behaviour without a name is written so that it reads back as none.
    const QString behavior = saved.attribute(QStringLiteral("Behavior"));
    if (behavior != QLatin1String(ZCondition::kBadBehaviorName) &&
        behavior != again.attribute(QStringLiteral("Behavior")))
        KavriFuzz::Fail("Behavior");
    return 0;
}
