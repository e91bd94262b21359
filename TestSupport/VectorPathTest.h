#pragma once
// Suites that run once on every vector path (ZVectorPath): each test holds the loops to its path and is
// skipped, saying so, where this processor lacks that path's instructions. A narrower path is forced even
// where a wider one exists, so that a processor with AVX-512 runs the AVX2 and plain paths too.
#include "ZVectorPath.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace KavriTest
{
inline std::string VectorPathName(ZVectorPath::Width width)
{
    switch (width)
    {
    case ZVectorPath::Avx2:
        return "Avx2";
    case ZVectorPath::Avx512:
        return "Avx512";
    default:
        return "Plain";
    }
}

// Every path, for INSTANTIATE_TEST_SUITE_P with VectorPathNames.
inline auto VectorPaths()
{
    return ::testing::Values(ZVectorPath::Plain, ZVectorPath::Avx2, ZVectorPath::Avx512);
}

inline std::string VectorPathNames(const ::testing::TestParamInfo<ZVectorPath::Width>& info)
{
    return VectorPathName(info.param);
}

// What a test that cannot hold its path says as it skips.
inline std::string LacksVectorPath(ZVectorPath::Width width)
{
    return std::string("this processor lacks ") + ZVectorPath::Name(width) + ", the vector path under test";
}

// Holds the loops to the path of the test's parameter from SetUp to TearDown.
template <typename Param = ZVectorPath::Width> class VectorPathTestOf : public ::testing::TestWithParam<Param>
{
protected:
    virtual ZVectorPath::Width Path() const = 0;

    void SetUp() override
    {
        mLimit = std::make_unique<ZVectorPath::Limit>(Path());
        if (!mLimit->Holds())
            GTEST_SKIP() << LacksVectorPath(Path());
    }
    void TearDown() override { mLimit.reset(); }

private:
    std::unique_ptr<ZVectorPath::Limit> mLimit;
};

// A suite with one test per path.
class VectorPathTest : public VectorPathTestOf<>
{
protected:
    ZVectorPath::Width Path() const override { return GetParam(); }
};
} // namespace KavriTest
