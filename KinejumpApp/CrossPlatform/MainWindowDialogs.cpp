#include "MainWindow.h"

#include "Dialogs/KJHighScores.h"
#include "Dialogs/KJLanguagePicker.h"
#include "KJController.h"
#include "KJStrings.h"
#include "ZLocaleSettings.h"
#include "ZSettings.h"

#include <QMultiMap>

using KJStrings::Text;

void MainWindow::ShowHighScores()
{
    KJController* controller = GetController();
    if (controller == nullptr)
        return;
    // Best first: an earlier entry of an equal score is inserted first and so stays above.
    QMultiMap<double, QString> scores;
    for (const auto& entry : controller->GetHighScores())
        scores.insert(entry.first, entry.second);
    KJHighScores dialog(scores, mEngine, this);
    if (ExecClosable(dialog) == KJHighScores::kResetConfirmed)
        controller->ResetHighScores();
}

void MainWindow::SlotShowPickLanguage()
{
    KJLanguagePicker dialog(mEngine, this);
    if (ExecClosable(dialog) != 1)
        return;
    // The running program keeps its language; the choice takes effect at the next start.
    const QString abbreviation =
        ZLocaleSettings::sLocaleSettingsInstance.GetLanguageAbbreviation(dialog.GetSelectedLanguageIndex());
    if (!abbreviation.isEmpty())
        ZSettings().setValue(QStringLiteral("Language"), abbreviation);
}
