#pragma once
// Suites that run once on every vector path (ZVectorPath): each test holds the loops to its path and is
// skipped, saying so, where this processor lacks that path's instructions. A narrower path is forced even
// where a wider one exists, so that a processor with AVX-512 runs the AVX2 and plain paths too.
#include "ZVectorPath.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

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

// The paths up to the widest that the code under test has, for INSTANTIATE_TEST_SUITE_P with
// VectorPathNames.
inline auto VectorPaths(ZVectorPath::Width widest = ZVectorPath::Avx512)
{
    std::vector<ZVectorPath::Width> paths;
    for (int width = ZVectorPath::Plain; width <= widest; ++width)
        paths.push_back(ZVectorPath::Width(width));
    return ::testing::ValuesIn(paths);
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

// The path of a test's parameter: the parameter itself, or the second of a pair.
inline ZVectorPath::Width PathOf(ZVectorPath::Width width)
{
    return width;
}
template <typename First> ZVectorPath::Width PathOf(const std::tuple<First, ZVectorPath::Width>& param)
{
    return std::get<1>(param);
}

// A suite with one test per path, on the fixture `Base`: the path holds from after the fixture's SetUp to
// before its TearDown.
template <typename Base = ::testing::Test, typename Param = ZVectorPath::Width>
class OnEachVectorPath : public Base, public ::testing::WithParamInterface<Param>
{
protected:
    void SetUp() override
    {
        Base::SetUp();
        const ZVectorPath::Width path = PathOf(this->GetParam());
        mLimit = std::make_unique<ZVectorPath::Limit>(path);
        if (!mLimit->Holds())
            GTEST_SKIP() << LacksVectorPath(path);
    }
    void TearDown() override
    {
        mLimit.reset();
        Base::TearDown();
    }

private:
    std::unique_ptr<ZVectorPath::Limit> mLimit;
};

using VectorPathTest = OnEachVectorPath<>;
} // namespace KavriTest
