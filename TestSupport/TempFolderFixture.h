#pragma once
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace KavriTest
{
// A fresh temporary folder per test; also points the per-user data location (XDG_DATA_HOME)
// into it, so code that files things under the standard paths stays inside the test.
class TempFolderFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    QString TempPath() const;
    QString PathOf(const QString& relative) const;

private:
    std::unique_ptr<QTemporaryDir> mDir;
    QByteArray mOldDataHome;
    bool mHadDataHome = false;
};
} // namespace KavriTest
