/*
 * Writes experiment settings to a DOM element and reads them back, using one set of element names
 * for both directions. Most values sit in a child element of their own as a Value attribute, while
 * the conditions and the sensor collection save and open themselves inside elements made for them.
 * Reading follows its own order: the common-rate values come before the sensors, whose arrival can
 * adjust the common rate, and the active sensor comes last. What an absent element means differs
 * by field: some keep their present value, others are reset.
 */
#include "DocumentText.h"
#include "DomUtils.h"
#include "IExperimentControl.h"
#include "Namespace.h"
#include "ZExperimentSettings.h"
#include "ZSensorSettings.h"
#include "_ControlNames.h"
#include <QDomDocument>

namespace ExperimentControls
{
namespace
{
// Save and Open share these names, so changing a string changes both at once, but elements in
// documents already written under the former name are then no longer found.
const QString kValueAttribute = QStringLiteral("Value");
const QString kRecordingModeElement = QStringLiteral("RecordingMode");
const QString kUseCommonSamplingRateElement = QStringLiteral("UseCommonSamplingRate");
const QString kCommonSamplingRateElement = QStringLiteral("CommonSamplingRate");
const QString kTargetSensorElement = QStringLiteral("TargetSensor");
const QString kPlaybackRunsElement = QStringLiteral("PlaybackRuns");
const QString kPlaybackRunElement = QStringLiteral("PlaybackRun");
const QString kIdAttribute = QStringLiteral("Id");
const QString kPositionAttribute = QStringLiteral("Position");
const QString kPlaybackSpeedElement = QStringLiteral("PlaybackSpeed");
const QString kPlaybackRepeatElement = QStringLiteral("PlaybackRepeat");
const QString kToolModeElement = QStringLiteral("ToolMode");
const QString kActiveSensorSettingsElement = QStringLiteral("ActiveSensorSettings");
const QString kStartStopConditionsElement = QStringLiteral("StartStopConditions");
const QString kStartConditionElement = QStringLiteral("StartCondition");
const QString kStopConditionElement = QStringLiteral("StopCondition");
const QString kSensorSettingsCollectionElement = QStringLiteral("SensorSettingsCollection");

// QDomElement is a handle to a shared node, so attributes and children added to the returned
// element after this call still land in the parent's tree.
QDomElement AppendChild(QDomElement& parent, const QString& name)
{
    QDomElement child = parent.ownerDocument().createElement(name);
    parent.appendChild(child);
    return child;
}

void AppendValue(QDomElement& parent, const QString& name, const QString& value)
{
    QDomElement child = AppendChild(parent, name);
    DomUtils::SetAttribute(child, kValueAttribute, value);
}
} // namespace

void ZExperimentSettings::Save(QDomElement& element)
{
    AppendValue(element, kRecordingModeElement, DocumentText::RecordingModeName(mRecordingMode));
    // Asks the getter and not the field that Open sets, so the document records what the getter
    // reports.
    AppendValue(element, kUseCommonSamplingRateElement, DocumentText::Flag(GetUseCommonSamplingRate()));
    QDomElement rate = AppendChild(element, kCommonSamplingRateElement);
    DocumentText::WriteRate(rate, kValueAttribute, kUnitsAttribute, mCommonSamplingRate);
    AppendValue(element, kTargetSensorElement, mTargetSensor.toString());

    QDomElement runs = AppendChild(element, kPlaybackRunsElement);
    DomUtils::SetAttribute(runs, kValueAttribute, QString::number(mPlaybackRun.GetValue()));
    // One child for each stored position: run 3 becomes a PlaybackRun with Id 3 and its position.
    // The chosen run is kept apart, on the parent element.
    for (auto it = mPlaybackPositions.constBegin(); it != mPlaybackPositions.constEnd(); ++it)
    {
        QDomElement run = AppendChild(runs, kPlaybackRunElement);
        DomUtils::SetAttribute(run, kIdAttribute, QString::number(it.key()));
        DomUtils::SetAttribute(run, kPositionAttribute, DocumentText::Number(it.value()));
    }

    AppendValue(element, kPlaybackSpeedElement, QString::number(mPlaybackSpeed));
    AppendValue(element, kPlaybackRepeatElement, DocumentText::Flag(mPlaybackRepeat));
    AppendValue(element, kToolModeElement, DocumentText::ToolModeName(mToolMode));
    // Written even when the common rate is in use, although Open then ignores it and clears the
    // active sensor.
    QDomElement active = AppendChild(element, kActiveSensorSettingsElement);
    DomUtils::SetAttribute(active, kSensorUidAttribute, mActiveSensor.toString());

    QDomElement conditions = AppendChild(element, kStartStopConditionsElement);
    QDomElement start = AppendChild(conditions, kStartConditionElement);
    mStartCondition.Save(start);
    QDomElement stop = AppendChild(conditions, kStopConditionElement);
    mStopCondition.Save(stop);

    QDomElement sensors = element.ownerDocument().createElement(kSensorSettingsCollectionElement);
    mSensorSettings.Save(sensors);
    element.appendChild(sensors);
}

void ZExperimentSettings::Open(QDomElement& element)
{
    QDomElement child = element.firstChildElement(kRecordingModeElement);
    if (!child.isNull())
    {
        const QString text = child.attribute(kValueAttribute);
        // Starts as the present mode, so text that is neither a known name nor a number in range
        // changes nothing.
        ZData::RecordingMode::Enum mode = mRecordingMode;
        const unsigned int number = DocumentText::ReadUnsigned(text);
        // A number outside the modes would leave a mode that nothing handles: the mode stays.
        if (!DocumentText::RecordingModeFromName(text, mode) &&
            number <= unsigned(ZData::RecordingMode::PreStart))
            mode = static_cast<ZData::RecordingMode::Enum>(number);
        mRecordingMode = mode;
    }

    child = element.firstChildElement(kUseCommonSamplingRateElement);
    if (!child.isNull())
        mUseCommonSamplingRate = DocumentText::ReadFlag(child.attribute(kValueAttribute));

    child = element.firstChildElement(kCommonSamplingRateElement);
    if (!child.isNull())
        mCommonSamplingRate = DocumentText::ReadRate(child, kValueAttribute, kUnitsAttribute);

    child = element.firstChildElement(kTargetSensorElement);
    // Unlike the fields around it, the target sensor is cleared when its element is absent, so no
    // earlier target survives the reading.
    mTargetSensor =
        child.isNull() ? ExperimentUID() : ExperimentUID::FromString(child.attribute(kValueAttribute));

    child = element.firstChildElement(kPlaybackSpeedElement);
    if (!child.isNull())
        mPlaybackSpeed = DocumentText::ReadInt(child.attribute(kValueAttribute));

    child = element.firstChildElement(kPlaybackRepeatElement);
    if (!child.isNull())
        mPlaybackRepeat = DocumentText::ReadFlag(child.attribute(kValueAttribute));

    child = element.firstChildElement(kPlaybackRunsElement);
    unsigned int playbackRun = DocumentText::ReadUnsigned(child.attribute(kValueAttribute));
    // Zero counts as no run chosen, and the last id in the run list is taken: with runs 1, 2 and 5
    // that is 5. With no runs it stays 0. The run list must therefore be in place before settings
    // are opened.
    if (playbackRun == 0)
    {
        const QList<unsigned int> runs = ExperimentControl()->GetRunIDs();
        if (!runs.isEmpty())
            playbackRun = runs.last();
    }
    mPlaybackRun = Namespaces::ZNumberedObjectID::FromValue(Namespaces::Namespace::Run, playbackRun);
    // If the PlaybackRuns element is absent, child is null and has no children, so the loop body
    // does not run.
    for (QDomElement run = child.firstChildElement(kPlaybackRunElement); !run.isNull();
         run = run.nextSiblingElement(kPlaybackRunElement))
        mPlaybackPositions.insert(DocumentText::ReadUnsigned(run.attribute(kIdAttribute)),
                                  DocumentText::ReadDouble(run.attribute(kPositionAttribute)));

    child = element.firstChildElement(kToolModeElement);
    // Starts from Record and not from the present mode, so the tool mode in force before the
    // reading does not carry over.
    ToolMode::Enum toolMode = ToolMode::Record;
    DocumentText::ToolModeFromName(child.attribute(kValueAttribute), toolMode);
    mToolMode = toolMode;

    child = element.firstChildElement(kStartStopConditionsElement);
    if (!child.isNull())
    {
        QDomElement start = child.firstChildElement(kStartConditionElement);
        mStartCondition.Open(start);
        QDomElement stop = child.firstChildElement(kStopConditionElement);
        mStopCondition.Open(stop);
    }

    // Has to come before the collection is opened, while it still holds the entries to which the
    // handlers were attached.
    UnsubscribeSensorSettings(mSensorSettings);
    child = element.firstChildElement(kSensorSettingsCollectionElement);
    // Called even when the element is absent, so the collection's Open has to accept a null
    // element.
    mSensorSettings.Open(child);
    // The const view keeps the loop from detaching, and so copying, a shared Qt container.
    for (ISensorSettings* entry : qAsConst(mSensorSettings.mSettings))
    {
        SubscribeSensorSettings(entry);
        entry->SamplingRateChanging.AddDelegate(
            MakeDelegate(this, &ZExperimentSettings::OnSensorSamplingRateChanging));
        // The cast is unchecked: each entry in the collection must really be a ZSensorSettings. It
        // gives the entry the id of the settings that now hold it.
        static_cast<ZSensorSettings*>(entry)->SetSettingsID(mID);
        // Treats each sensor read as newly added. The common rate and its flag must already be
        // read, or the adjustment would work from the former values.
        AdjustCommonSamplingRate(CommonRateAdjustmentReason::SensorAdded, entry->GetSensorinfo());
    }

    // An active sensor applies only when sensors have separate rates. With separate rates but no
    // element for it, the present active sensor stays.
    if (mUseCommonSamplingRate)
        mActiveSensor = ExperimentUID();
    else if (const QDomElement active = element.firstChildElement(kActiveSensorSettingsElement);
             !active.isNull())
        mActiveSensor = ExperimentUID::FromString(active.attribute(kSensorUidAttribute));
}
} // namespace ExperimentControls
