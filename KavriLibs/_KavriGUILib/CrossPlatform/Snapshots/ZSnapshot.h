#pragma once
#include "ISavable.h"

#include <QDateTime>
#include <QPixmap>
#include <QString>

// One picture of the journal, with its title, time and annotation, and the staged image file it is
// kept in.
class ZSnapshot : public ISavable
{
public:
    ZSnapshot() = default;
    ZSnapshot(const QPixmap& pixmap, const QString& title, const QDateTime& dateTime);
    ~ZSnapshot() override = default;

    QPixmap GetScaledPixmap(int width, int height, Qt::AspectRatioMode aspectMode,
                            Qt::TransformationMode transformMode) const;

    const QPixmap& GetPixmap() const { return mPixmap; }
    const QString& GetTitle() const { return mTitle; }
    void SetTitle(const QString& title) { mTitle = title; }
    const QDateTime& GetDateTime() const { return mDateTime; }
    const QString& GetAnnotation() const { return mAnnotation; }
    void SetAnnotation(const QString& annotation) { mAnnotation = annotation; }
    // The absolute path of the staged image.
    const QString& GetFileName() const { return mFileName; }
    void SetFileName(const QString& fileName) { mFileName = fileName; }

    void Save(QDomElement& element) override;
    // The image named in the document is read only from the staging folder's images folder; any other
    // name leaves the pixmap null.
    void Open(QDomElement& element) override;

    // The absolute path of a document's "FileName" in the staging images folder; empty for a name that
    // is not "images/" and a plain file name there.
    static QString StagedImagePath(const QString& relativeName);

private:
    QPixmap mPixmap;
    QString mTitle;
    QDateTime mDateTime;
    QString mAnnotation;
    QString mFileName;
};
