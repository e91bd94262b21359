#pragma once

// The handheld logger's file-information record as its file system sends it; the device interface
// reads the fields.
struct _FSFileInfo
{
    static constexpr int kSize = 540;
    unsigned char bytes[kSize];
};
