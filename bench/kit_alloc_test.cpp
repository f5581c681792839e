// The real kit and game together, in a real window (SDL's dummy driver
// unless SDL_VIDEODRIVER names another): once start-up is over, a pass of
// the game loop must not reach operator new, so neither the game nor the
// platform layer allocates per pass. What SDL and the other C libraries
// allocate inside their own calls is counted apart and printed.
//
// The program is linked with ld's --wrap for the kit's ProcessMessage (its
// C++ name _Z14ProcessMessagev), so the game's every call to it comes here
// first: that marks where each pass begins and ends the run after a set
// number of passes.
#include "alloc_counter.h"
#include "kit.h"
#include "kit_process.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int RealProcessMessage() asm("__real__Z14ProcessMessagev");
int WrappedProcessMessage() asm("__wrap__Z14ProcessMessagev");

namespace {

struct Run {
    const char* driver = nullptr;
    int countedPasses = 0;
    int pass = 0;
    alloc::Tally startUp;
    alloc::Tally firstPass;
    alloc::Tally laterPasses;
};

Run run;

int PassesToCount()
{
    const char* text = std::getenv("HONO_ALLOC_PASSES");
    const int passes = text != nullptr ? std::atoi(text) : 0;
    return passes > 0 ? passes : 60;
}

void Print(const char* when, const alloc::Tally& t)
{
    std::printf("allocations %s: platform layer and game (operator new) %ld, SDL %ld, other C callers %ld\n", when,
                t.cpp, t.sdl, t.c);
}

TEST(KitAllocations, NoneByTheGameOrThePlatformLayerPerPass)
{
    run = {};
    run.countedPasses = PassesToCount();
    char commandLine[] = "";
    alloc::Start();
    const int exitCode = WinMain(nullptr, nullptr, commandLine, 1);
    alloc::Stop();

    ASSERT_EQ(exitCode, 0) << "the kit did not start: " << SDL_GetError();
    ASSERT_EQ(run.pass, run.countedPasses + 2) << "the game left its loop early";
    std::printf("video driver %s, %d passes counted after the first\n", run.driver ? run.driver : "(none)",
                run.countedPasses);
    Print("in start-up", run.startUp);
    Print("in the first pass", run.firstPass);
    Print("in the later passes", run.laterPasses);
    EXPECT_EQ(run.firstPass.cpp, 0) << "operator new calls in the first pass";
    EXPECT_EQ(run.laterPasses.cpp, 0) << "operator new calls in " << run.countedPasses << " passes";
}

}  // namespace

int WrappedProcessMessage()
{
    ++run.pass;
    if (run.pass == 1) {
        run.startUp = alloc::Stop();
        run.driver = SDL_GetCurrentVideoDriver();
        alloc::Start();
    } else if (run.pass == 2) {
        run.firstPass = alloc::Stop();
        alloc::Start();
    } else if (run.pass == run.countedPasses + 2) {
        run.laterPasses = alloc::Stop();
        return -1;
    }
    return RealProcessMessage();
}

int main(int argc, char** argv)
{
    if (!alloc::RouteSdlAllocations()) {
        std::fprintf(stderr, "kit_alloc_test: SDL refused the counting allocator\n");
        return 2;
    }
    bench::PrepareKitProcess(argv[0]);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
