// The game keeps all of its state in WinMain's locals: over any number of
// passes, playing or cleared, it must not touch the heap at all.
#include "alloc_counter.h"
#include "kit.h"
#include "null_kit.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Where the test's own allocations go, so the compiler cannot drop them.
void* volatile sink = nullptr;

TEST(AllocationCounter, CountsOnlyWhileOn)
{
    sink = new int(1);
    delete static_cast<int*>(sink);

    alloc::Start();
    sink = new int(2);
    delete static_cast<int*>(sink);
    sink = new int[3];
    delete[] static_cast<int*>(sink);
    sink = std::malloc(16);
    std::free(sink);
    sink = std::calloc(2, 8);
    std::free(sink);
    const alloc::Tally tally = alloc::Stop();

    sink = std::malloc(16);
    std::free(sink);
    EXPECT_EQ(tally.cpp, 2);
    EXPECT_EQ(tally.c, 2);
    EXPECT_EQ(tally.sdl, 0);
    EXPECT_EQ(alloc::Stop().c, 2) << "an allocation after Stop was counted";
}

class GameAllocations : public testing::TestWithParam<int> {};

TEST_P(GameAllocations, NoneOverAWholeRun)
{
    const int passes = GetParam();
    nullkit::Reset(passes);
    char commandLine[] = "";
    alloc::Start();
    const int exitCode = WinMain(nullptr, nullptr, commandLine, 1);
    const alloc::Tally tally = alloc::Stop();

    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(nullkit::Seen().passes, passes);
    EXPECT_EQ(nullkit::Seen().presents, passes);
    EXPECT_EQ(tally.cpp, 0) << "operator new calls over " << passes << " passes";
    EXPECT_EQ(tally.c, 0) << "malloc-family calls over " << passes << " passes";
}

// One pass; ten seconds of play; and a run long enough for the walker to
// reach the goal (about 1750 passes at 60 per second), so the cleared
// screen's passes are covered too.
INSTANTIATE_TEST_SUITE_P(Passes, GameAllocations, testing::Values(1, 600, 3000));

TEST(GameAllocations, LongRunReachesTheClearedScreen)
{
    // Each play pass draws 366 pictures, each cleared pass one: fewer draws
    // than 366 a pass show that the 3000-pass run above left play.
    nullkit::Reset(3000);
    char commandLine[] = "";
    ASSERT_EQ(WinMain(nullptr, nullptr, commandLine, 1), 0);
    EXPECT_LT(nullkit::Seen().draws, 366 * 3000);
}

}  // namespace
