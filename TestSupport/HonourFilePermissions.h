#pragma once
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace KavriTest
{
// While it lives, the calling thread obeys file permissions even when it runs as root, as a user's
// program does: the capabilities that override them leave its effective set (they stay permitted and
// come back at the end). Capabilities belong to each thread, so the rest of the process is untouched.
class HonourFilePermissions
{
public:
    HonourFilePermissions()
    {
        mHeader.version = _LINUX_CAPABILITY_VERSION_3;
        mHeader.pid = 0;
        if (syscall(SYS_capget, &mHeader, mSaved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {mSaved[0], mSaved[1]};
        reduced[0].effective &=
            ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        mChanged = syscall(SYS_capset, &mHeader, reduced) == 0;
    }
    ~HonourFilePermissions()
    {
        if (mChanged)
            syscall(SYS_capset, &mHeader, mSaved);
    }
    HonourFilePermissions(const HonourFilePermissions&) = delete;
    HonourFilePermissions& operator=(const HonourFilePermissions&) = delete;

private:
    __user_cap_header_struct mHeader{};
    __user_cap_data_struct mSaved[2]{};
    bool mChanged = false;
};
} // namespace KavriTest
