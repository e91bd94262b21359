#pragma once
#include <cstdlib>
#include <dirent.h>
#include <sys/resource.h>

namespace KavriTest
{
// The descriptors the process has open now, as the kernel lists them, without the one that reads the list.
inline int OpenDescriptorCount()
{
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr)
        return -1;
    int count = 0;
    while (const dirent* entry = ::readdir(folder))
    {
        if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != ::dirfd(folder))
            ++count;
    }
    ::closedir(folder);
    return count;
}

// A lower soft limit of open descriptors for the process while it lives: opening one more than `count`
// then fails with EMFILE, as in a process that ran out.
class DescriptorLimit
{
public:
    explicit DescriptorLimit(rlim_t count)
    {
        getrlimit(RLIMIT_NOFILE, &mOld);
        rlimit limit = mOld;
        limit.rlim_cur = count;
        mSet = setrlimit(RLIMIT_NOFILE, &limit) == 0;
    }
    ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &mOld); }
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;

    bool IsSet() const { return mSet; }

private:
    rlimit mOld{};
    bool mSet = false;
};
} // namespace KavriTest
