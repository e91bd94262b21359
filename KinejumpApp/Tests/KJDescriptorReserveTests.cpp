/*
 * Checks how KJDescriptorReserve gives up and takes back file descriptors as the process's table
 * fills and empties. Both tests run their body in a child process, because it lowers the
 * descriptor limit and uses up the table; the value it returns tells which step failed. The limit
 * is lowered first, then the reserve is taken, and only then does TableFiller occupy what is left.
 * MakeRoom is judged both by what Held reports and by how many descriptors can really be opened.
 */
#include "ChildProcess.h"
#include "KJDescriptorReserve.h"

#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace
{
// Descriptors that fill the process's table, held as the data of a large document holds them.
class TableFiller
{
public:
    ~TableFiller() { Release(int(mHeld.size())); }
    void Fill()
    {
        for (int fd = Open(); fd >= 0; fd = Open())
            mHeld.push_back(fd);
    }
    void Release(int count)
    {
        for (; count > 0 && !mHeld.empty(); --count)
        {
            ::close(mHeld.back());
            mHeld.pop_back();
        }
    }
    // How many more descriptors the process could open, up to 100.
    static int Free()
    {
        std::vector<int> probes;
        // The size is tested before Open, so no descriptor is opened beyond the hundredth and
        // lost. A result of 100 means 100 or more, so a comparison with a larger number could not
        // hold.
        for (int fd = 0; probes.size() < 100 && (fd = Open()) >= 0;)
            probes.push_back(fd);
        for (const int fd : probes)
            ::close(fd);
        return int(probes.size());
    }

private:
    static int Open() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }
    std::vector<int> mHeld;
};

// A table of a few hundred, which the test fills in a moment.
void LowerTheLimit()
{
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    // The soft limit may not exceed the hard one: a hard limit of 4096 gives 512, one of 256 gives
    // 256.
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 512);
    setrlimit(RLIMIT_NOFILE, &limit);
}

// Were the reserve 32 and the share 8, this would be 4. The first test expects nothing to be left
// after this many shares, which needs a reserve that is a whole multiple of the share.
constexpr int kShares = KJDescriptorReserve::kCount / KJDescriptorReserve::kShare;
} // namespace

TEST(KJDescriptorReserveTest, WithEveryDescriptorInUseEachAskGetsAShareUntilTheReserveIsSpent)
{
    const int result = KavriTest::RunInChild(
        []
        {
            LowerTheLimit();
            if (KJDescriptorReserve::Take() != KJDescriptorReserve::kCount)
                return 1;
            // The table still has room here, so the call has to succeed without spending any of
            // the reserve.
            if (!KJDescriptorReserve::MakeRoom() ||
                KJDescriptorReserve::Held() != KJDescriptorReserve::kCount)
                return 2;
            TableFiller filler;
            for (int share = 1; share <= kShares; ++share)
            {
                // Uses up the room that the previous share gave, so that the next request has to
                // draw on the reserve again.
                filler.Fill();
                if (!KJDescriptorReserve::MakeRoom() || TableFiller::Free() != KJDescriptorReserve::kShare ||
                    KJDescriptorReserve::Held() !=
                        KJDescriptorReserve::kCount - share * KJDescriptorReserve::kShare)
                    return 10 + share;
            }
            filler.Fill();
            return KJDescriptorReserve::MakeRoom() ? 3 : 0;
        });
    EXPECT_EQ(result, 0) << "the step that failed; above 128, the signal that ended the child";
}

TEST(KJDescriptorReserveTest, TheReserveIsTakenAgainOnlyWhereAsMuchRoomStaysBeside)
{
    const int result = KavriTest::RunInChild(
        []
        {
            LowerTheLimit();
            KJDescriptorReserve::Take();
            TableFiller filler;
            filler.Fill();
            KJDescriptorReserve::MakeRoom();
            // Only the share's own room: what asked for room keeps it.
            KJDescriptorReserve::MakeRoom();
            const int spent = KJDescriptorReserve::kCount - KJDescriptorReserve::kShare;
            if (KJDescriptorReserve::Held() != spent || TableFiller::Free() != KJDescriptorReserve::kShare)
                return 1;
            // With a reserve of 32 and a share of 8, the 8 free descriptors become 40; taking the
            // spent share back leaves 32, as much as the reserve itself.
            filler.Release(KJDescriptorReserve::kCount);
            KJDescriptorReserve::MakeRoom();
            if (KJDescriptorReserve::Held() != KJDescriptorReserve::kCount ||
                TableFiller::Free() != KJDescriptorReserve::kCount)
                return 2;
            return 0;
        });
    EXPECT_EQ(result, 0) << "the step that failed; above 128, the signal that ended the child";
}
