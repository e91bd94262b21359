#pragma once
#include "IRepository.h"
#include "ZDataRepository.h"
#include "ZDataValue.h"
#include "ZModuleInstance.h"
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace KavriSensorTest
{
// A fixture whose runs are recorded by a repository staged in a folder that goes with the test.
template <typename Base> class RepositoryRunFixture : public Base
{
protected:
    void SetUp() override
    {
        Base::SetUp();
        ASSERT_TRUE(staging.isValid());
        ZModuleInstance::SetExperimentStagingPath(QDir(staging.path()));
        ZModuleInstance::CreateStagingSubDirectories();
        ZDataValue::InitializeEnvironment();
        ZData::StartRepository();
        repo = dynamic_cast<ZDataRepository*>(ZData::Repository());
    }
    void TearDown() override
    {
        ZData::StopRepository();
        Base::TearDown();
    }

    QTemporaryDir staging;
    ZDataRepository* repo = nullptr;
};
} // namespace KavriSensorTest
