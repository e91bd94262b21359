/*
 * SetUp saves XDG_DATA_HOME before redirecting it, and TearDown restores it before deleting the
 * folder; the path helpers dereference the folder, so they work only between the two.
 */
#include "TempFolderFixture.h"

#include <QDir>

namespace KavriTest
{
void TempFolderFixture::SetUp()
{
    mDir = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(mDir->isValid());
    // qgetenv alone cannot tell an unset variable from an empty one.
    mHadDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    mOldDataHome = qgetenv("XDG_DATA_HOME");
    QDir().mkpath(PathOf("xdg-data"));
    qputenv("XDG_DATA_HOME", PathOf("xdg-data").toLocal8Bit());
}

void TempFolderFixture::TearDown()
{
    if (mHadDataHome)
        qputenv("XDG_DATA_HOME", mOldDataHome);
    else
        qunsetenv("XDG_DATA_HOME");
    mDir.reset();
}

QString TempFolderFixture::TempPath() const
{
    return mDir->path();
}

QString TempFolderFixture::PathOf(const QString& relative) const
{
    return QDir(mDir->path()).filePath(relative);
}
} // namespace KavriTest
