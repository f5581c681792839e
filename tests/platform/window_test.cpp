// The kit's window on SDL's dummy driver: start, caption, events, present,
// the pause while inactive, and the single-copy lock.
#include "back_buffer.h"
#include "instance_lock.h"
#include "kit.h"
#include "kit_copies.h"
#include "pacer.h"
#include "test_system.h"
#include "window.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

namespace {

class Window : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(StartKit(), 0) << SDL_GetError(); }
    void TearDown() override { EndKit(); }

    static void Push(SDL_WindowEventID what)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        e.window.windowID = SDL_GetWindowID(kit::CurrentWindow());
        SDL_PushEvent(&e);
    }

    // What the window's framebuffer holds at (x, y), as 0xRRGGBB.
    static int WindowPixel(int x, int y)
    {
        SDL_Surface* surface = SDL_GetWindowSurface(kit::CurrentWindow());
        if (surface == nullptr) return -1;
        Uint8 r, g, b;
        const auto* row = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch;
        SDL_GetRGB(reinterpret_cast<const Uint32*>(row)[x], surface->format, &r, &g, &b);
        return (r << 16) | (g << 8) | b;
    }
};

TEST_F(Window, OpensA640By480FixedWindowNamedByTheCaption)
{
    SDL_Window* w = kit::CurrentWindow();
    ASSERT_NE(w, nullptr);
    int width = 0, height = 0;
    SDL_GetWindowSize(w, &width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(SDL_GetWindowFlags(w) & SDL_WINDOW_RESIZABLE, 0u);
    EXPECT_STREQ(SDL_GetWindowTitle(w), "DxLib");
    EXPECT_EQ(SetWindowCaption("ほのぴりえむら"), 0);
    EXPECT_STREQ(SDL_GetWindowTitle(w), "ほのぴりえむら");
    EXPECT_EQ(SelectDrawTarget(-2), 0);
    EXPECT_EQ(StartKit(), -1);   // already started
}

TEST_F(Window, ProcessMessageReportsAClosedWindowForGood)
{
    EXPECT_EQ(ProcessMessage(), 0);
    Push(SDL_WINDOWEVENT_CLOSE);
    EXPECT_EQ(ProcessMessage(), -1);
    EXPECT_EQ(ProcessMessage(), -1);
}

TEST_F(Window, AQuitRequestClosesToo)
{
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    EXPECT_EQ(ProcessMessage(), -1);
}

TEST_F(Window, InactiveWindowHoldsTheGameUntilActiveOrClosed)
{
    // Focus lost and regained before the call: it returns at once.
    Push(SDL_WINDOWEVENT_FOCUS_LOST);
    Push(SDL_WINDOWEVENT_FOCUS_GAINED);
    EXPECT_EQ(ProcessMessage(), 0);

    // Focus lost: the call waits until another thread gives it back.
    for (SDL_WindowEventID wake : {SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_RESTORED}) {
        Push(wake == SDL_WINDOWEVENT_RESTORED ? SDL_WINDOWEVENT_MINIMIZED : SDL_WINDOWEVENT_FOCUS_LOST);
        std::atomic<bool> returned{false};
        std::atomic<int> result{99};
        std::thread game([&] {
            result = ProcessMessage();
            returned = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(returned.load()) << wake;
        // The window shows its frame again when exposed, and waits on.
        Push(SDL_WINDOWEVENT_EXPOSED);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(returned.load()) << wake;
        Push(wake);
        game.join();
        EXPECT_EQ(result.load(), 0);
    }

    // Closing an inactive window ends the wait with -1.
    Push(SDL_WINDOWEVENT_FOCUS_LOST);
    Push(SDL_WINDOWEVENT_CLOSE);
    EXPECT_EQ(ProcessMessage(), -1);
}

TEST_F(Window, PresentCopiesTheBackBufferIntoTheWindow)
{
    kit::FillBackBuffer(0xFF336699u);
    kit::BackBuffer()[5 * kit::kScreenWidth + 7] = 0xFFFF0000u;
    ASSERT_EQ(PresentFrame(), 0);
    EXPECT_EQ(WindowPixel(0, 0), 0x336699);
    EXPECT_EQ(WindowPixel(639, 479), 0x336699);
    EXPECT_EQ(WindowPixel(7, 5), 0xFF0000);
}

TEST_F(Window, AnExposeShowsTheLastPresentedFrameNeverOneBegun)
{
    kit::FillBackBuffer(0xFF336699u);
    ASSERT_EQ(PresentFrame(), 0);
    Push(SDL_WINDOWEVENT_EXPOSED);
    EXPECT_EQ(ProcessMessage(), 0);
    EXPECT_EQ(WindowPixel(0, 0), 0x336699);

    // A frame begun, its clear still owed: an expose must not pay that
    // clear into the window, where the back buffer lives.
    ASSERT_EQ(ClearDrawTarget(), 0);
    Push(SDL_WINDOWEVENT_EXPOSED);
    EXPECT_EQ(ProcessMessage(), 0);
    EXPECT_EQ(WindowPixel(0, 0), 0x336699);
    EXPECT_EQ(WindowPixel(639, 479), 0x336699);
    // The begun frame is still the one presented next.
    ASSERT_EQ(PresentFrame(), 0);
    EXPECT_EQ(WindowPixel(0, 0), 0x000000);
    EXPECT_EQ(WindowPixel(639, 479), 0x000000);
}

TEST_F(Window, StartsAgainAfterEndKit)
{
    EndKit();
    EXPECT_EQ(kit::CurrentWindow(), nullptr);
    EXPECT_EQ(ReadMouseButtons(), 0);
    ASSERT_EQ(StartKit(), 0);
    EXPECT_EQ(ProcessMessage(), 0);
}

TEST(Pacer, RefreshInstantsFallOnAFixedGrid)
{
    using namespace std::chrono;
    kit::FramePacer pacer;
    pacer.Start(50);   // 20 ms
    const auto now = kit::FramePacer::Clock::now();
    const auto first = pacer.NextRefreshAfter(now);
    EXPECT_GT(first, now);
    EXPECT_LE(first - now, milliseconds(20));
    // The instant itself belongs to the next refresh; any time before the
    // next instant maps onto it.
    EXPECT_EQ(pacer.NextRefreshAfter(first), first + milliseconds(20));
    EXPECT_EQ(pacer.NextRefreshAfter(first + milliseconds(5)), first + milliseconds(20));
    EXPECT_EQ(pacer.NextRefreshAfter(first + milliseconds(47)), first + milliseconds(60));
    // An unknown or absurd rate falls back to 60 Hz.
    for (int rate : {0, -5, 100000}) {
        pacer.Start(rate);
        const auto a = pacer.NextRefreshAfter(kit::FramePacer::Clock::now());
        EXPECT_EQ(pacer.NextRefreshAfter(a) - a, duration_cast<kit::FramePacer::Clock::duration>(
                                                     duration<double>(1.0 / 60)));
    }
}

using testsupport::ChildProcess;
using testsupport::kStarted;
using testsupport::kStartUpTimeout;
using testsupport::RunKitCopy;

// The copies run in children, in the lock folder this test process was
// given; the parent itself never starts SDL, so every child begins clean.
TEST(InstanceLock, ASecondCopyIsRefusedWhileTheFirstRuns)
{
    ChildProcess first(testsupport::kKitHolder);
    ASSERT_TRUE(first.Started());
    ASSERT_EQ(first.NextReport(kStartUpTimeout), kStarted);

    EXPECT_EQ(RunKitCopy(), testsupport::kRefused) << "second copy must be refused";

    first.LetGo();
    const std::optional<testsupport::Ending> ending = first.Wait(kStartUpTimeout);
    ASSERT_TRUE(ending.has_value());
    EXPECT_FALSE(ending->killed);
    EXPECT_EQ(RunKitCopy(), kStarted) << "starts once the first has ended";
}

// A start that must fail, then the single-copy lock taken through a lock
// of the process's own: 0 where it could be, 1 where the start did not
// fail, 2 where the lock was still held.
int FailedStartThenLock()
{
    if (StartKit() != -1) return 1;
    kit::InstanceLock other;
    return other.Acquire() == kit::InstanceLock::Result::Acquired ? 0 : 2;
}
const char* const kFailedStartThenLock =
    testsupport::RegisterChildRole("failed start then lock", &FailedStartThenLock) ? "failed start then lock" : "";

// A child's environment on top of this process's: no display, and the
// video driver named as given (or none).
testsupport::Environment WithoutADisplay(const std::optional<std::string>& driver)
{
    testsupport::Environment environment;
    for (const std::string& name : testsupport::kDisplayVariables) environment.push_back({name, std::nullopt});
    environment.push_back({"SDL_VIDEODRIVER", driver});
    return environment;
}

TEST(StartKit, ADriverThatShowsNothingIsUsedOnlyWhenAskedForByName)
{
    // Each start is a child of its own with no display in its environment,
    // so SDL falls back on its offscreen driver unless one is named.
    const auto starts = [](std::optional<std::string> driver) { return RunKitCopy(WithoutADisplay(driver)); };
    EXPECT_EQ(starts("dummy"), kStarted);
    EXPECT_EQ(starts("OffScreen"), kStarted);
    if (testsupport::kDisplayVariables.empty())
        GTEST_SKIP() << "this system has no start without a display: its desktop is always there";
    EXPECT_EQ(starts(std::nullopt), testsupport::kRefused);
    EXPECT_EQ(starts(""), testsupport::kRefused);
    // A failed start lets the lock go at once: the process itself can
    // take it again through a lock of its own.
    ChildProcess failed(kFailedStartThenLock, WithoutADisplay(std::nullopt));
    const std::optional<testsupport::Ending> ending = failed.Wait(kStartUpTimeout);
    ASSERT_TRUE(ending.has_value());
    EXPECT_FALSE(ending->killed);
    EXPECT_EQ(ending->status, 0) << "1: the start did not fail, 2: the lock was still held";
}

// A start without a display says on standard error the kit's one line and
// nothing else, also where there is no runtime folder either (under su, in
// cron, in a bare container): the Wayland library complains of its own when
// SDL tries Wayland there. A driver asked for by name is used as ever, and
// says nothing. Without a runtime folder the lock lives in ~/.cache, so HOME
// is a scratch folder then.
TEST(StartKit, WithoutADisplayOnlyTheKitsOwnLineIsSaid)
{
    if (testsupport::kDisplayVariables.empty())
        GTEST_SKIP() << "this system has no start without a display: its desktop is always there";
    const testsupport::Scratch scratch("said-");
    ASSERT_FALSE(scratch.Path().empty());
    const std::string noDisplay = "honopiriemura: no display to open the window on (DISPLAY is not set)\n";
    struct Case {
        bool runtimeFolder;
        std::optional<std::string> driver;
        char report;
        std::string said;
    };
    const Case cases[] = {
        {true, std::nullopt, testsupport::kRefused, noDisplay},
        {false, std::nullopt, testsupport::kRefused, noDisplay},
        {true, "dummy", kStarted, ""},
        {false, "dummy", kStarted, ""},
        {false, "offscreen", kStarted, ""},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.runtimeFolder ? "with" : "without") + " a runtime folder, driver " +
                     c.driver.value_or("not named"));
        const std::filesystem::path errors = scratch.Path() / ("errors-" + std::to_string(number++));
        testsupport::Environment environment = WithoutADisplay(c.driver);
        environment.push_back({testsupport::kCopyErrorsVariable, testsupport::Utf8(errors)});
        if (!c.runtimeFolder) {
            environment.push_back({"XDG_RUNTIME_DIR", std::nullopt});
            environment.push_back({"HOME", testsupport::Utf8(scratch.Path())});
        }
        EXPECT_EQ(RunKitCopy(environment), c.report);
        std::ifstream said(errors, std::ios::binary);
        ASSERT_TRUE(said.is_open());
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(said), {}), c.said);
    }
}

TEST(InstanceLock, ACrashedCopyLeavesNothingThatBlocks)
{
    ChildProcess crashed(testsupport::kLockThenCrash);
    ASSERT_EQ(crashed.NextReport(kStartUpTimeout), kStarted);
    const std::optional<testsupport::Ending> ending = crashed.Wait(kStartUpTimeout);
    ASSERT_TRUE(ending.has_value());
    ASSERT_TRUE(ending->killed);
    EXPECT_EQ(RunKitCopy(), kStarted);
}

// Folders the lock's variable may name that are not private to the user
// (links, folders others may write to or that are not ours, by the
// system's rules), and on every system a file and a relative path, which
// means another folder wherever the program starts: none is used.
TEST(InstanceLock, LivesOnlyInAFolderPrivateToTheUser)
{
    namespace fs = std::filesystem;
    const char* variable = testsupport::kLockFolderVariable;
    const std::string saved = testsupport::EnvironmentValue(variable);
    ASSERT_EQ(kit::InstanceLock::Folder(), saved);
    const fs::path scratch = testsupport::MakePrivateFolder("unfit-");
    ASSERT_FALSE(scratch.empty());
    testsupport::CasesMade unfit = testsupport::MakeUnfitLockFolders(scratch, testsupport::PathFromUtf8(saved));
    std::ofstream(scratch / "file") << "not a folder";
    unfit.made.push_back({"a file", scratch / "file"});
    const fs::path relative = "unfit-relative-" + std::to_string(testsupport::ProcessId());
    ASSERT_TRUE(fs::create_directory(relative));
    unfit.made.push_back({"a relative path", relative});
    for (const std::string& note : unfit.notMade) std::printf("not checked here: %s\n", note.c_str());
    for (const testsupport::Case& folder : unfit.made) {
        testsupport::SetEnvironment(variable, testsupport::Utf8(folder.path));
        const std::string chosen = kit::InstanceLock::Folder();
        std::error_code error;
        EXPECT_FALSE(!chosen.empty() && fs::equivalent(testsupport::PathFromUtf8(chosen), folder.path, error))
            << folder.what << " must not be used, but the lock is in " << chosen;
    }
    testsupport::SetEnvironment(variable, saved);
    EXPECT_EQ(kit::InstanceLock::Folder(), saved);
    fs::remove_all(scratch);
    fs::remove(relative);
}

}  // namespace
