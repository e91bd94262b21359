#pragma once

namespace ZData
{
// The description of one object tracked by video analysis; supplied and kept by the analysis.
class IAnalysisObjectInfo
{
public:
    virtual ~IAnalysisObjectInfo() = default;
};
} // namespace ZData
