/*
 * Writes the current run number, the monitor run's name and the settings sets into the caller's
 * DOM element, and reads them back through the same element and attribute names. Both directions
 * leave a set's content to the set itself: this code handles just the ID that tells one set from
 * another. Opening first drops the sets in memory, then picks the current run, then builds one set
 * for each new stored ID. mOpening is raised after the Opening event and lowered before Opened.
 */
#include "DocumentText.h"
#include "DomUtils.h"
#include "IExperimentSettings.h"
#include "Namespace.h"
#include "ZExperimentControl.h"
#include <QDomDocument>

namespace ExperimentControls
{
namespace
{
const QString kRunsElement = QStringLiteral("Runs");
const QString kCurrentRunIdAttribute = QStringLiteral("CurrentRunId");
const QString kMonitorRunNameAttribute = QStringLiteral("MonitorRunName");
const QString kCollectionElement = QStringLiteral("ExperimentSettingsCollection");
const QString kActiveSettingsIdAttribute = QStringLiteral("ActiveSettingsId");
const QString kSettingsElement = QStringLiteral("ExperimentSettings");
const QString kSettingsIdAttribute = QStringLiteral("SettingsId");
} // namespace

void ZExperimentControl::Save(QDomElement& element)
{
    // Elements have to be created by the document that owns the target element, because a
    // QDomElement belongs to the document that made it.
    QDomDocument document = element.ownerDocument();
    QDomElement runs = document.createElement(kRunsElement);
    DomUtils::SetAttribute(runs, kCurrentRunIdAttribute, QString::number(currentRun.GetValue()));
    DomUtils::SetAttribute(runs, kMonitorRunNameAttribute, monitorRunName);
    element.appendChild(runs);

    if (!settings.empty())
    {
        QDomElement collection = document.createElement(kCollectionElement);
        DomUtils::SetAttribute(collection, kActiveSettingsIdAttribute, QString::number(currentSettingsID));
        for (const auto& entry : settings)
        {
            QDomElement set = document.createElement(kSettingsElement);
            DomUtils::SetAttribute(set, kSettingsIdAttribute, QString::number(entry.first));
            entry.second->Save(set);
            collection.appendChild(set);
        }
        element.appendChild(collection);
    }
    mSaving = false;
}

void ZExperimentControl::Open(QDomElement& element)
{
    // Raised before anything is cleared, so handlers of Opening still find the previous sets in
    // place.
    Opening.Raise(*this, ZEventArgs());
    mOpening = true;
    // The old sets must go before the new ones are read: CreateSettings gives no set for an ID
    // already taken, so a leftover set 1 would make the stored set 1 be skipped.
    settings.clear();
    deletedSettings.clear();

    const QList<unsigned int> liveRuns = GetRunIDs();
    // Fallback for a document that names no current run. With live runs 3 and 5 in that order, a
    // missing attribute gives 3, a stored "5" gives 5, and with no live runs and no attribute the
    // result is 0.
    unsigned int run = liveRuns.isEmpty() ? 0 : liveRuns.first();
    const QDomElement runs = element.firstChildElement(kRunsElement);
    if (!runs.isNull())
    {
        const QString current = runs.attribute(kCurrentRunIdAttribute);
        if (!current.isEmpty())
            run = DocumentText::ReadUnsigned(current);
        const QString monitorName = runs.attribute(kMonitorRunNameAttribute);
        if (!monitorName.isEmpty())
            monitorRunName = monitorName;
    }
    currentRun = Namespaces::ZNumberedObjectID::FromValue(Namespaces::Namespace::Run, run);

    const QDomElement collection = element.firstChildElement(kCollectionElement);
    if (!collection.isNull())
    {
        for (QDomElement child = collection.firstChildElement(); !child.isNull();
             child = child.nextSiblingElement(kSettingsElement))
        {
            // A repeated ID gets no set; its content must not land anywhere else.
            IExperimentSettings* set =
                CreateSettings(DocumentText::ReadUnsigned(child.attribute(kSettingsIdAttribute)), false);
            if (set != nullptr)
                set->Open(child);
        }
        const QString active = collection.attribute(kActiveSettingsIdAttribute);
        if (active.isEmpty())
            currentSettingsID = settings.empty() ? 0 : settings.begin()->first;
        else
            currentSettingsID = DocumentText::ReadUnsigned(active);
    }

    mOpening = false;
    mSaving = false;
    Opened.Raise(*this, ZEventArgs());
}
} // namespace ExperimentControls
