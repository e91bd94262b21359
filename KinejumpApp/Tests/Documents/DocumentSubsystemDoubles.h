/*
 * Provides doubles for the subsystems that receive XML elements, and records what reaches them. An
 * Open adds a line to one shared list through Note, while a Save appends a child to the element it
 * was given, so tests can compare both the order and the place of calls. NotingSubsystems puts
 * doubles into the program's global slots for its own lifetime and clears the list at both ends.
 */
#pragma once
#include "DataSourceTestSupport.h"
#include "DocumentTestSupport.h"
#include "IKJGameDocument.h"
#include "KJDocument.h"
#include "VorlanManagerTestDouble.h"
#include "ZExperimentControl.h"
#include "ZLocaleSettings.h"

#include <QDomElement>
#include <QStringList>

#include <functional>
#include <memory>

namespace KJDocTest
{
// What the subsystems were handed, in order: "<subsystem> <element's path> <stored-names flag>".
inline QStringList& Calls()
{
    // One list serves the whole process and outlives a test, so a test that loads twice has to
    // clear it in between.
    static QStringList calls;
    return calls;
}

// Climbs from the element to the root, stopping at the document node, which is no element. A
// calculator element inside the repository's gives "SubSystems/DataRepository/CalculationManager".
inline QString PathOf(const QDomElement& element)
{
    if (element.isNull())
        return QStringLiteral("null");
    QStringList names;
    for (QDomNode at = element; at.isElement(); at = at.parentNode())
        names.prepend(at.toElement().tagName());
    return names.join(QLatin1Char('/'));
}

inline void Note(const QString& who, const QDomElement& element)
{
    // Read at the moment of the call, so a flag switched only for the duration of a load still
    // shows up in the note.
    const bool names = ZLocaleSettings::sLocaleSettingsInstance.ReadSavedSensorMeasurementNamesFromFile();
    Calls() << QStringLiteral("%1 %2 %3").arg(who, PathOf(element), names ? "names" : "-");
}

// Each writes a child named after itself on save, so the saved document shows who wrote where.
inline void Mark(QDomElement& element, const QString& who)
{
    element.appendChild(element.ownerDocument().createElement(who + QStringLiteral("Content")));
}

class NotingHardware : public KavriTest::VorlanManagerTestDouble
{
public:
    bool Open(QDomElement& element) override
    {
        Note(QStringLiteral("Hardware"), element);
        return true;
    }
    bool Save(QDomElement& element) override
    {
        Mark(element, QStringLiteral("Hardware"));
        return false;
    }
};

class NotingRepository : public KavriTest::NeutralRepository
{
public:
    void Open(QDomElement& element) override { Note(QStringLiteral("Repository"), element); }
    void Save(QDomElement& element) override { Mark(element, QStringLiteral("Repository")); }
};

class NotingExperimentControl : public ExperimentControls::ZExperimentControl
{
public:
    // Made the process's experiment control; Uninstall lets the next use build a plain one.
    static NotingExperimentControl* Install()
    {
        // The installed instance is owned by the slot; the returned pointer is borrowed and must
        // not be deleted or used after Uninstall.
        auto* control = new NotingExperimentControl();
        InstallInstance(std::unique_ptr<ExperimentControls::ZExperimentControl>(control));
        return control;
    }
    static void Uninstall() { InstallInstance(nullptr); }
    void Open(QDomElement& element) override
    {
        Note(QStringLiteral("ExperimentControl"), element);
        if (onOpen)
            onOpen();
    }
    void Save(QDomElement& element) override { Mark(element, QStringLiteral("ExperimentControl")); }

    // Runs after the note is added, so the callback already finds this call in the list. Empty
    // unless a test sets it.
    std::function<void()> onOpen;
};

class NotingSavable : public IKJGameDocument
{
public:
    explicit NotingSavable(const QString& who) : mWho(who) {}
    void Open(QDomElement& element) override { Note(mWho, element); }
    void Save(QDomElement& element) override
    {
        // Uses the bare name, without the "Content" that Mark adds: "Calculator", not
        // "CalculatorContent".
        QDomElement child = element.ownerDocument().createElement(mWho);
        element.appendChild(child);
    }
    ExperimentUID GetCurrentMeasurementId() const override { return ExperimentUID(); }

private:
    QString mWho;
};

// NotingSubsystems holds none of these, so a test that wants workspace notes makes its own.
class NotingWorkspace : public KavriTest::RecordingWorkspace
{
public:
    void Open(QDomElement& element) override { Note(QStringLiteral("Workspace"), element); }
    void Save(QDomElement& element) override { Mark(element, QStringLiteral("Workspace")); }
};

// The four subsystems a document and the template reach, as doubles that note what they get; the
// calculator's hook is one of them.
class NotingSubsystems
{
public:
    NotingSubsystems() : calculator(QStringLiteral("Calculator"))
    {
        Calls().clear();
        ZData::SetRepository(&repository);
        control = NotingExperimentControl::Install();
        KJDocument::SetCalculationManager(&calculator);
    }
    // The slots are emptied here, before the members are destroyed, so that no global pointer is
    // left to a dead repository or calculator.
    ~NotingSubsystems()
    {
        KJDocument::SetCalculationManager(nullptr);
        NotingExperimentControl::Uninstall();
        ZData::SetRepository(nullptr);
        Calls().clear();
    }
    // The slots hold the addresses of this object's members; a copy's destructor would empty them
    // while the first object is still in use.
    NotingSubsystems(const NotingSubsystems&) = delete;
    NotingSubsystems& operator=(const NotingSubsystems&) = delete;

    NotingHardware hardware;
    NotingRepository repository;
    NotingExperimentControl* control = nullptr;
    NotingSavable calculator;
};
} // namespace KJDocTest
