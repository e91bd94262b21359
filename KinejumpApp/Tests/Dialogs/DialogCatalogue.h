/*
 * Builds the program's dialogs from a table, so that one loop can go through them without knowing
 * their classes or constructor arguments. Making the table creates no dialog: an entry's build
 * function does that when it is called, on the engine and parent it is given, and hands the dialog
 * to the caller. Reveal then takes the entry's reveal name, if it has one, and brings out the part
 * that is hidden at first.
 */
#pragma once
#include "KJAboutDialog.h"
#include "KJHighScores.h"
#include "KJLanguagePicker.h"
#include "KJMessageBox.h"
#include "KJNameInput.h"
#include "KJProfilePicker.h"
#include "KJProgressDialog.h"
#include "KJSaveWarningBox.h"
#include "KJSensorWarningDialog.h"
#include "KJSkyhopDialog.h"
#include "KJSnapshotDialog.h"
#include "KJStrings.h"
#include "KJWarningBox.h"
#include "MainWindow.h"

#include <QMetaObject>
#include <QQuickItem>
#include <functional>
#include <memory>
#include <vector>

namespace KJTest
{
// Every dialog of the program, each with the longest texts the program gives it in the current language.
struct CataloguedDialog
{
    // Points to a string literal, so the entry owns no text. No two entries share a name, which
    // lets it identify the dialog in messages or file names; keep it that way when adding one.
    const char* name;
    // Texts are looked up inside this call, not when the table is made, so one table serves
    // several languages if the language is switched before the dialog is built.
    std::function<std::unique_ptr<ZAppDialog>(QQmlEngine*, QWidget*)> build;
    // What the dialog only shows on request (a confirmation, a panel); null when there is none.
    const char* reveal = nullptr;
};

inline QString Words(unsigned int number)
{
    return KJStrings::Text(number);
}

// Presses a button of the markup by its signal, as a click would (also a disabled one), or shows an item
// that is no button.
inline void Reveal(ZAppDialog& dialog, const char* name)
{
    // The search goes by object name through the whole tree of children, so the dialog must have
    // loaded its markup before this runs.
    QObject* item = dialog.rootObject()->findChild<QObject*>(QString::fromLatin1(name));
    // An unknown name changes nothing and reports nothing, so a renamed item in the markup shows
    // up only as a dialog that looks the same as before.
    if (item == nullptr)
        return;
    // Only a signal without parameters matches this signature. Emitting it directly needs no
    // pointer position and no focus; an item without it is made visible instead.
    if (item->metaObject()->indexOfSignal("clicked()") >= 0)
        QMetaObject::invokeMethod(item, "clicked");
    else
        item->setProperty("visible", true);
}

// The functions capture nothing, so the returned list can be copied and kept for as long as the
// caller likes.
inline std::vector<CataloguedDialog> DialogCatalogue()
{
    using namespace KJStrings;
    return {
        {"FirmwareQuestion",
         [](QQmlEngine* engine, QWidget* parent)
         {
             // As the window writes it for a device with two items to update.
             QString message = Words(FirmwareUpdateFound) + QLatin1Char('\n');
             // Each item begins and ends with a line break. After the break that closes the
             // heading or the item before, this leaves one blank line above "Motion Detector" and
             // one above "Bluetooth Module".
             for (const char* item : {"Motion Detector", "Bluetooth Module"})
                 message += QLatin1Char('\n') + QLatin1String(item) + QLatin1Char('\n') +
                            Words(FirmwareExistingVersion).arg(QStringLiteral("1.12")) + QLatin1Char('\n') +
                            Words(FirmwareLatestVersion).arg(QStringLiteral("1.13")) + QLatin1Char('\n');
             // The last item has already ended its line, so this single break puts a blank line
             // above the duration.
             message += QLatin1Char('\n') + Words(FirmwareUpdateDuration);
             return std::make_unique<KJMessageBox>(Words(FirmwareUpdateTitle), message,
                                                   Words(FirmwareUpdateButton), Words(Cancel), engine,
                                                   parent);
         }},
        {"FirmwareDone",
         [](QQmlEngine* engine, QWidget* parent)
         {
             // One button text is passed here, where FirmwareQuestion passes two, and the message
             // stands between line breaks.
             return std::make_unique<KJMessageBox>(Words(FirmwareUpdateDoneTitle),
                                                   QLatin1Char('\n') + Words(FirmwareUpdateCompleted) +
                                                       QLatin1Char('\n'),
                                                   Words(OK), engine, parent);
         }},
        {"BluetoothFailed",
         [](QQmlEngine* engine, QWidget* parent) {
             // The first argument is left without text; FirmwareFailed passes its title there.
             return std::make_unique<KJWarningBox>(QString(), Words(BluetoothConnectFailed), engine, parent,
                                                   false);
         }},
        {"FirmwareFailed",
         [](QQmlEngine* engine, QWidget* parent)
         {
             return std::make_unique<KJWarningBox>(
                 Words(ErrorTitle), QLatin1Char('\n') + Words(FirmwareUpdateFailed) + QLatin1Char('\n'),
                 engine, parent, false);
         }},
        {"NewActivityQuestion",
         [](QQmlEngine* engine, QWidget* parent)
         {
             return std::make_unique<KJSaveWarningBox>(Words(NewActivity), Words(NewActivityQuestion), engine,
                                                       parent);
         }},
        {"SaveQuestion",
         [](QQmlEngine* engine, QWidget* parent)
         {
             return std::make_unique<KJSaveWarningBox>(Words(ExperimentWarning), Words(SaveChangesQuestion),
                                                       engine, parent);
         }},
        {"FirmwareProgress",
         [](QQmlEngine* engine, QWidget* parent)
         {
             return std::make_unique<KJProgressDialog>(Words(FirmwareProgressTitle),
                                                       Words(FirmwareDoNotDisconnect) +
                                                           QStringLiteral("\n\n") + Words(FirmwareUpdating),
                                                       engine, parent);
         }},
        {"About",
         [](QQmlEngine* engine, QWidget* parent) { return std::make_unique<KJAboutDialog>(engine, parent); }},
        {"RenamePlayer",
         [](QQmlEngine* engine, QWidget* parent)
         {
             // The longest name the field takes.
             const QString name = QStringLiteral("Maximiliane Wolkenstein-Hagedorn");
             // The name has 32 characters, so it must grow or shrink with the field's limit. It is
             // also in the list of names, next to a second player.
             return std::make_unique<KJNameInput>(name, QStringList{name, QStringLiteral("Ann")}, engine,
                                                  parent);
         }},
        {"Journal",
         [](QQmlEngine* engine, QWidget* parent)
         { return std::make_unique<KJSnapshotDialog>(engine, parent); },
         "deleteButton"},
        {"ProfilePicker",
         [](QQmlEngine* engine, QWidget* parent)
         {
             // With no entries and a default identifier, the picker is built without profile texts
             // of its own.
             return std::make_unique<KJProfilePicker>(QList<KJProfilePickerData::Entry>(), ExperimentUID(),
                                                      engine, parent);
         }},
        {"HighScores",
         [](QQmlEngine* engine, QWidget* parent)
         {
             QMultiMap<double, QString> scores;
             // Lengths run from 3 characters, as in "Ann", to 17 in "Dagmar Oberholzer", so that
             // short and long rows stand together.
             const QStringList names{"Ann", "Bartholomew", "Cid",    "Dagmar Oberholzer",
                                     "Eve", "Fritz",       "Gudrun", "Hannelore",
                                     "Ida", "Jasper"};
             // Scores fall from 100.0 for "Ann" by 7.25 a step to 34.75 for "Jasper". The map
             // sorts by ascending key, so iterating it meets "Jasper" first and "Ann" last.
             for (int i = 0; i < names.size(); ++i)
                 scores.insert(100.0 - 7.25 * i, names[i]);
             return std::make_unique<KJHighScores>(scores, engine, parent);
         },
         "resetButton"},
        {"WirelessChooser",
         [](QQmlEngine* engine, QWidget* parent) { return std::make_unique<KJSkyhopDialog>(engine, parent); },
         "connectingPanel"},
        {"LanguagePicker", [](QQmlEngine* engine, QWidget* parent)
         { return std::make_unique<KJLanguagePicker>(engine, parent); }},
        {"SensorNotFound",
         [](QQmlEngine* engine, QWidget* parent)
         {
             // The message comes from the main window's own function instead of Words, so the
             // dialog gets the same wording as that function returns.
             return std::make_unique<KJSensorWarningDialog>(ExperimentUID(), true,
                                                            MainWindow::GetWarningText(MotionSensorNotFound),
                                                            Words(SensorNotFoundTitle), engine, parent);
         }},
        {"SensorLost",
         [](QQmlEngine* engine, QWidget* parent)
         {
             return std::make_unique<KJSensorWarningDialog>(ExperimentUID(), true,
                                                            MainWindow::GetWarningText(GlideCartLost),
                                                            Words(LostSensorConnectionTitle), engine, parent);
         }},
    };
}
} // namespace KJTest
