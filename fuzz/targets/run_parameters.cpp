#include "FuzzTarget.h"

#include "ZDataParameterManager.h"

#include <QTextStream>
#include <QVariant>

namespace
{
QString Text(const QDomElement& element)
{
    QString text;
    QTextStream stream(&text);
    element.save(stream, 0);
    return text;
}
} // namespace

// The run parameters of a document (the element that holds "RunParameterGroup"), custom values in their
// streamed form included: opened into the repository's manager, queried, saved, and the saved form
// opened and saved again.
int FuzzOne(const uint8_t* data, size_t size)
{
    QDomDocument doc;
    QDomElement root = KavriFuzz::ParseRoot(data, size, doc);
    if (root.isNull())
        return 0;
    ZDataParameterManager::Start();
    ZDataParameterManager* manager = ZDataParameterManager::Instance();
    manager->Reset();
    manager->Open(root);

    const ZParameterGroup* group = manager->GetRunParameterGroup();
    const QList<ExperimentUID> columns = group->GetColumnIDs();
    for (unsigned int run : manager->GetListOfRunParameterIDs())
    {
        const ExperimentUID set = manager->GetUniqueRunGroupID(run);
        for (const ExperimentUID& column : columns)
        {
            QVariant value;
            manager->_GetRunParameterValue(value, set, column);
            value.toString();
        }
        manager->SetRunParameterValue(run, ZData::DataParameter::RunName, QStringLiteral("renamed"));
    }
    QDomElement saved = doc.createElement(QStringLiteral("Saved"));
    manager->Save(saved);

    // What was saved opens to the same values: saving it again gives the same bytes.
    manager->Reset();
    manager->Open(saved);
    QDomElement again = doc.createElement(QStringLiteral("Saved"));
    manager->Save(again);
    if (Text(saved) != Text(again))
        KavriFuzz::Fail("saved run parameters open to other values");
    manager->Reset();
    return 0;
}
