#pragma once
#include "VantixInterface.h"

#include <QList>
#include <QString>
#include <QStringList>

// The handheld logger: a digital-sensor interface with a file system of recorded experiments, which
// it lists, copies both ways and deletes. Logger paths use backslashes; computer files carry the
// extension ".helvix".
class HelvixInterface : public VantixInterface
{
public:
    static constexpr int kMaxFolderEntries = 200;
    static constexpr int kDownloadPieceSize = 1024;
    static constexpr int kUploadLineSize = 1023;
    static constexpr const char* kExtension = ".helvix";
    static constexpr const char* kRoot = "\\\\";
    static constexpr const char* kExperimentsFolder = "\\experiments";
    static constexpr const char* kRamStorage = "__ram";
    static constexpr const char* kFlashStorage = "__flash";
    // FSOpen's last argument: create the file when missing.
    static constexpr uint32_t kOpenExisting = 0;
    static constexpr uint32_t kOpenCreate = 1;

    explicit HelvixInterface(IInterfaceHardware* hardware);

    void LoadHelvixFileTree() override;
    void GetFileList(QString storage, QList<QString>& names) override;
    bool DownloadHelvixFile(const QString& storage, const QString& name, const QString& localFolder,
                            bool appendName) override;
    bool UploadHelvixFile(const QString& storage, const QString& localFolder, const QString& name) override;
    bool DeleteHelvixFile(const QString& storage, const QString& name) override;
    QString GetFullFilePathForComputer(const QString& localFolder, const QString& name) override;
    QString GetFullFilePathForHelvix(const QString& storage, const QString& fileName) override;
    bool CheckFileExistsOnHelvix(const QString& path) override;

    // "\\" + storage + "\experiments".
    static QString ExperimentFolder(const QString& storage);
    // A logger file name is a single path part: no separator of either kind, no "..", no control
    // character, so that it names a file inside the folder it is joined to, here and on the logger.
    static bool IsPlainFileName(const QString& name);

private:
    // Appends the names of at most kMaxFolderEntries entries of the logger folder; false when the
    // folder cannot be opened.
    bool ListFolder(const QString& folder, QList<QString>* names);

    QStringList mTexts;
};
