#pragma once

namespace KavriTest
{
// The maker's vendor number the device tests configure: no real vendor's.
constexpr int kMaker = 0x1F00;
} // namespace KavriTest
