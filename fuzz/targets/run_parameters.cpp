#include "FuzzTarget.h"

#include "ZDataParameterManager.h"

#include <QVariant>

// The run parameters of a document (the element that holds "RunParameterGroup"), custom values in their
// streamed form included: opened into the repository's manager, queried and saved again.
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
    manager->Reset();
    return 0;
}
