#pragma once
#include "FileException.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class ISavable;
class QDomDocument;
class QDomElement;

// One document of the store, bound to the staging folder of its name. The application's subclass moves
// the content between the subsystems and "main.xml"; Save always writes the current content into the
// current staging folder, whichever document it is called on.
class ZAppDocument : public QObject
{
    Q_OBJECT
public:
    ZAppDocument(const QString& name, QObject* parent = nullptr);
    ~ZAppDocument() override;

    // Fills `xml` with the subsystems' content and writes it as "main.xml"; false when it is not written.
    virtual bool Save(QDomDocument& xml) = 0;
    // Reads "main.xml" of the staging folder into the subsystems; false when it cannot be read.
    virtual bool Open(QDomDocument& xml) = 0;
    virtual void WriteHeader(QDomElement& header) = 0;
    virtual void ReadHeader(QDomElement& header) = 0;

    // Writes the document as "main.xml" of the current staging folder; false, with the system error
    // number kept, when the file is not complete.
    bool WriteDocumentToMainFile(QDomDocument& xml);
    // Reads "main.xml" of the current staging folder into `xml` as an open must: within the document
    // limits for the files the folder holds. False, with the problem and the line and column where the
    // reading stopped, when it is missing, damaged or beyond them; a tree larger than the limits allow is
    // also kept as the open's refusal.
    bool ReadMainFile(QDomDocument& xml, QString& problem, int& line, int& column);
    // Why the last ReadMainFile refused a document, told in the user's language where it is shown; null
    // when it did not.
    const FileException::Refusal* GetOpenRefusal() const { return mOpenRefusal ? &*mOpenRefusal : nullptr; }
    // The entries an archive of the current staging folder holds: "main.xml" and each file below "data",
    // "images" and "videos".
    static quint64 CountArchiveEntries();
    // The header attributes every document of this system carries: version "1.0", the application's
    // language, its identifier and its separators and digits.
    static void WriteLanguageHeader(QDomElement& header);
    // Takes out of the elements below `root` every "FileName" that names no regular file below "data",
    // "images" or "videos" of the current staging folder (a path leading elsewhere, a link, a missing
    // file), each with a log line: kept, it would make every later save of the document fail. Answers
    // the names taken out.
    static QStringList DropBrokenFileReferences(QDomElement& root);
    // What the last open took out of the document to make it whole; empty when it was whole.
    QStringList GetRepairs() const { return mRepairs; }
    void SetRepairs(const QStringList& repairs) { mRepairs = repairs; }

    // A new element of that name, appended to `parent`.
    static QDomElement AppendElement(QDomElement& parent, const QString& name);

    // The calculator's saved state ("CalculationManager") in documents, the template and the exports;
    // the calculator's library lies above this one, so the application hands it over at start-up
    // (null to forget it).
    static void SetCalculationManager(ISavable* manager);
    static ISavable* GetCalculationManager();

    // The system error number of the last failed write; 0 when none failed.
    int GetLastFileError() const { return mLastFileError; }

    QString GetName() const { return mName; }
    void SetName(const QString& name) { mName = name; }
    QDateTime GetCreated() const { return mCreated; }
    bool IsSelected() const { return mSelected; }
    void SetSelected(bool selected) { mSelected = selected; }

    static const QString sMainFileName;

private:
    QString mName;
    QDateTime mCreated;
    bool mSelected = false;
    int mLastFileError = 0;
    QStringList mRepairs;
    std::optional<FileException::Refusal> mOpenRefusal;
};
