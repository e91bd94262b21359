#pragma once
#include "ZCalcManager.h"
#include "ZCalcParser.h"
#include <gtest/gtest.h>

namespace CalcTest
{
// The calculation manager started and reset as the application does, so the parser has its table; over
// no repository unless the test names one.
class CalcManagerFixture : public ::testing::Test
{
protected:
    explicit CalcManagerFixture(ZData::IRepository* repository = nullptr) : mRepository(repository) {}

    void SetUp() override
    {
        ZCalcManager::Start(mRepository);
        ZCalcManager::Instance()->Reset();
    }
    void TearDown() override { ZCalcManager::Stop(); }

    static ZCalcParser& Parser() { return *ZCalcManager::Instance()->GetCalcParserObject(); }

private:
    ZData::IRepository* mRepository;
};
} // namespace CalcTest
