/*
 * Gives catalogue tests a log capture, XML parsing shortcuts and a fixture that points
 * process-wide settings at a temporary folder. SetUp saves the old module name and paths before
 * replacing them, and TearDown frees the singletons and puts the values back. SetUp reads no
 * string file, so a test writes its own and then calls ZHWResourceInfo::Initialize.
 */
#pragma once
#include "DatasheetManager.h"
#include "TempFolderFixture.h"
#include "ZHWResourceInfo.h"
#include "ZLocaleSettings.h"
#include "ZModuleInstance.h"
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QStringList>
#include <ostream>

// Lets failed expectations show texts rather than bytes.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace CatalogueTest
{
// Collects the log lines written while it lives.
class LogCapture
{
public:
    // A message handler is a plain function, so lines go to one static list that captures share: a
    // nested capture empties the outer one's lines. Messages are not passed on to the previous
    // handler.
    LogCapture()
    {
        Lines().clear();
        mPrevious = qInstallMessageHandler(&LogCapture::Handle);
    }
    ~LogCapture() { qInstallMessageHandler(mPrevious); }
    const QStringList& lines() const { return Lines(); }

private:
    static QStringList& Lines()
    {
        static QStringList lines;
        return lines;
    }
    static void Handle(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        Lines().append(message);
    }
    QtMessageHandler mPrevious;
};

inline QDomDocument Parse(const char* xml)
{
    QDomDocument doc;
    doc.setContent(QByteArray(xml));
    return doc;
}

inline QDomElement ParseElement(const char* xml)
{
    // The element keeps its node by reference count, so it outlives the local document.
    return Parse(xml).documentElement();
}

// A temporary common resource folder, the language table of the built-in string tables in the
// language `language`, and fresh catalogue singletons; everything is put back afterwards.
class CatalogueFolderTest : public KavriTest::TempFolderFixture
{
protected:
    void SetUp() override
    {
        TempFolderFixture::SetUp();
        mOldCommon = ZModuleInstance::GetCommonResourcePath();
        mOldModule = ZModuleInstance::GetModuleName();
        mOldResources = ZModuleInstance::GetResourcePath();
        ZModuleInstance::SetModuleName(QStringLiteral("Kinejump"));
        ZModuleInstance::SetResourcePath(QDir(QStringLiteral(":/Resources")));
        ZModuleInstance::SetCommonResourcePath(TempPath());
        // WriteSensorFile needs this folder, since QFile creates no directories.
        QDir().mkpath(PathOf(QStringLiteral("Sensors")));
        UseLanguage(QStringLiteral("enu"));
    }
    void TearDown() override
    {
        // Freed so that the next test does not meet objects holding this folder's data.
        DatasheetManager::FreeInstance();
        ZHWResourceInfo::FreeInstance();
        ZLocaleSettings::sLocaleSettingsInstance.ResetSystemSources();
        ZModuleInstance::SetCommonResourcePath(mOldCommon);
        ZModuleInstance::SetModuleName(mOldModule);
        ZModuleInstance::SetResourcePath(mOldResources);
        TempFolderFixture::TearDown();
    }

    static void UseLanguage(const QString& language)
    {
        ZLocaleSettings& locale = ZLocaleSettings::sLocaleSettingsInstance;
        // A fixed list and the C locale stand in for the host's own settings, so results do not
        // vary by machine.
        locale.SetPreferredLanguagesSource([] { return QStringList{QStringLiteral("en")}; });
        locale.SetSystemLocale(QLocale::c());
        locale.Initialize(language, false);
    }

    void WriteSensorFile(const QString& name, const QByteArray& content) const
    {
        QFile file(PathOf(QStringLiteral("Sensors/") + name));
        // ASSERT_TRUE needs a void function and leaves only this helper; the calling test goes on
        // after a failed open.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

private:
    QString mOldCommon;
    QString mOldModule;
    QDir mOldResources;
};
} // namespace CatalogueTest
