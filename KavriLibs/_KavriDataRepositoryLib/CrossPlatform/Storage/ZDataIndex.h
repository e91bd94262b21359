#pragma once

namespace ZData
{
// Row index of data; NoDataIndex stands for "no index" wherever an index is answered.
typedef unsigned int ZDataIndex;
constexpr ZDataIndex NoDataIndex = 0xFFFFFFFFu;
} // namespace ZData
