#pragma once
#include "ZDataEnums.h"
#include "ZDataValue.h"
#include <memory>

// One test on the values a condition watches, against a level.
class ConditionTester
{
public:
    // Values closer than this to the level count as equal to it.
    static constexpr double kTolerance = 2.220446049250313e-16;

    explicit ConditionTester(const ZDataValue& level) : mLevel(level) {}
    virtual ~ConditionTester() = default;

    virtual void Reset() {}
    virtual bool Test(const ZDataValue& value) = 0;

    const ZDataValue& GetLevel() const { return mLevel; }
    // Moves the level; an edge test keeps its previous value.
    void SetLevel(const ZDataValue& level) { mLevel = level; }

    // The test a behaviour uses; null for "Immediate" and unknown behaviours, which have none.
    static std::unique_ptr<ConditionTester> Create(ZData::TriggerMode::Enum behavior,
                                                   const ZDataValue& level);

protected:
    // -1 below, 0 within the tolerance, +1 above; an imaginary or NaN value compares as above.
    static int Compare(const ZDataValue& a, const ZDataValue& b);

    ZDataValue mLevel;
};
