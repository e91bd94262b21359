#pragma once
#include "ZCalcManager.h"
#include "ZCalcParser.h"
#include <gtest/gtest.h>

namespace CalcTest
{
// The calculation manager started and reset as the application does, so the parser has its table.
class CalcManagerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZCalcManager::Start();
        ZCalcManager::Instance()->Reset();
    }
    void TearDown() override { ZCalcManager::Stop(); }

    static ZCalcParser& Parser() { return *ZCalcManager::Instance()->GetCalcParserObject(); }
};
} // namespace CalcTest
