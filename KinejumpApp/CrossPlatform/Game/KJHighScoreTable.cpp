/*
 * Keeps one challenge's ranking in the settings, under a group path made of the measurement's ID
 * and the target's ID. No entries are held in memory: Enter and RenamePlayer read the stored list,
 * change the copy and write it back whole, so the settings are the only state between calls. Read
 * delivers the list sorted, and Enter relies on that order to find the new entry's place.
 */
#include "KJHighScoreTable.h"

#include "KJStrings.h"
#include "ZResourceManager.h"
#include "ZSettings.h"
#include "_GameDocumentNames.h"

#include <QUuid>
#include <algorithm>
#include <cmath>

namespace
{
const QString kScores = QStringLiteral("Scores");
const QString kScore = QStringLiteral("Score");
const QString kId = QStringLiteral("ID");
} // namespace

KJHighScoreTable::KJHighScoreTable(const ExperimentUID& measurementId, const ExperimentUID& targetId)
    : mMeasurementId(measurementId), mTargetId(targetId)
{
}

QString KJHighScoreTable::UnknownPlayerName()
{
    return ZResourceManager::sInstance.LoadStringResource(KJStrings::UnknownUser);
}

QString KJHighScoreTable::GroupPath() const
{
    return mMeasurementId.ToString() + QLatin1Char('/') + mTargetId.ToString();
}

QVector<KJHighScoreTable::Entry> KJHighScoreTable::Read() const
{
    // Groups and arrays nest in the settings object, so they are closed in the reverse order of
    // opening.
    ZSettings settings;
    settings.beginGroup(GroupPath());
    // A table written by hand or by an older build may hold more than ten: the first ten count.
    const int size = std::min(settings.beginReadArray(kScores), kMaxEntries);
    QVector<Entry> entries;
    for (int i = 0; i < size; ++i)
    {
        settings.setArrayIndex(i);
        Entry entry;
        bool ok = false;
        entry.score = settings.value(kScore).toDouble(&ok);
        // An unreadable score is skipped but still counts among the ten slots looked at, so a
        // damaged table can give fewer than ten.
        if (!ok || !std::isfinite(entry.score))
            continue;
        entry.name = settings.ReadText(kName);
        entry.id = settings.value(kId).toString();
        entries.append(entry);
    }
    settings.endArray();
    settings.endGroup();
    // Best first; a stable sort keeps the stored order of equal scores.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.score > b.score; });
    return entries;
}

void KJHighScoreTable::Write(const QVector<Entry>& entries)
{
    ZSettings settings;
    settings.beginGroup(GroupPath());
    // Entries past the new size would otherwise stay in the file.
    settings.remove(kScores);
    settings.beginWriteArray(kScores, std::min(int(entries.size()), kMaxEntries));
    for (int i = 0; i < entries.size() && i < kMaxEntries; ++i)
    {
        settings.setArrayIndex(i);
        settings.setValue(kName, entries[i].name);
        settings.setValue(kId, QUuid(entries[i].id));
        settings.setValue(kScore, entries[i].score);
    }
    settings.endArray();
    settings.endGroup();
}

bool KJHighScoreTable::Enter(double score, const QString& name, const ExperimentUID& playerId)
{
    // A missing or imaginary score would otherwise enter as 0 or break the order of the table.
    if (!std::isfinite(score) || name == UnknownPlayerName())
        return false;
    QVector<Entry> entries = Read();
    const auto below =
        std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.score < score; });
    const int at = int(below - entries.begin());
    if (at >= kMaxEntries)
        return false;
    entries.insert(at, Entry{score, name, playerId.ToString()});
    // The list may hold eleven entries here; Write stores the first ten, which drops the lowest.
    Write(entries);
    return true;
}

void KJHighScoreTable::Reset()
{
    // Removes this target's group only; other targets of the same measurement keep their scores.
    ZSettings settings;
    settings.beginGroup(mMeasurementId.ToString());
    settings.remove(mTargetId.ToString());
    settings.endGroup();
}

void KJHighScoreTable::RenamePlayer(const ExperimentUID& playerId, const QString& newName)
{
    QVector<Entry> entries = Read();
    const QString id = playerId.ToString();
    bool changed = false;
    for (Entry& entry : entries)
    {
        // The stored text goes through ExperimentUID first, so that both sides are compared in the
        // same written form.
        if (ExperimentUID(entry.id).ToString() == id && entry.name != newName)
        {
            entry.name = newName;
            changed = true;
        }
    }
    if (changed)
        Write(entries);
}
