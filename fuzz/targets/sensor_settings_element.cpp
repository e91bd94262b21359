#include "FuzzTarget.h"

#include "ZSensorSettings.h"

#include <QDomElement>

// A sensor-settings element from a document, opened without a sensor, then saved again; the saved element
// must open to the same attributes.
int FuzzOne(const uint8_t* data, size_t size)
{
    QDomDocument doc;
    QDomElement root = KavriFuzz::ParseRoot(data, size, doc);
    if (root.isNull())
        return 0;
    ExperimentControls::ZSensorSettings settings{1, nullptr};
    settings.Open(root);
    QDomElement saved = doc.createElement(root.tagName());
    settings.Save(saved);
    ExperimentControls::ZSensorSettings reopened{1, nullptr};
    reopened.Open(saved);
    QDomElement again = doc.createElement(root.tagName());
    reopened.Save(again);
    const QDomNamedNodeMap attributes = saved.attributes();
    for (int i = 0; i < attributes.count(); ++i)
    {
        const QString name = attributes.item(i).nodeName();
        if (saved.attribute(name) != again.attribute(name))
            KavriFuzz::Fail("attribute changed on reopening");
    }
    return 0;
}
