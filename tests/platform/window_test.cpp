// The kit's window on SDL's dummy driver: start, caption, events, present,
// the pause while inactive, and the single-copy lock.
#include "back_buffer.h"
#include "instance_lock.h"
#include "kit.h"
#include "pacer.h"
#include "window.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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

// Runs body in a child process and returns its exit status.
template <typename Body>
int InChild(Body body)
{
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(InstanceLock, ASecondCopyIsRefusedWhileTheFirstRuns)
{
    // The first copy runs in a child that starts the kit and waits; the
    // parent itself never starts SDL, so every child begins clean.
    int ready[2];
    int quit[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(quit), 0);
    const pid_t first = fork();
    if (first == 0) {
        const char ok = StartKit() == 0 ? 'y' : 'n';
        (void)!write(ready[1], &ok, 1);
        char c;
        (void)!read(quit[0], &c, 1);
        EndKit();
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');

    EXPECT_EQ(InChild([] { return StartKit() == -1 ? 0 : 1; }), 0) << "second copy must be refused";

    (void)!write(quit[1], "q", 1);
    int status = 0;
    waitpid(first, &status, 0);
    EXPECT_EQ(InChild([] { return StartKit() == 0 ? 0 : 1; }), 0) << "starts once the first has ended";
}

TEST(StartKit, ADriverThatShowsNothingIsUsedOnlyWhenAskedForByName)
{
    // Each start is a child of its own with no display in its environment,
    // so SDL falls back on its offscreen driver unless one is named.
    const auto starts = [](const char* driver) {
        return InChild([driver] {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            if (driver != nullptr) {
                setenv("SDL_VIDEODRIVER", driver, 1);
            } else {
                unsetenv("SDL_VIDEODRIVER");
            }
            const int result = StartKit();
            if (result == 0) EndKit();
            return result == 0 ? 0 : 1;
        });
    };
    EXPECT_EQ(starts(nullptr), 1);
    EXPECT_EQ(starts(""), 1);
    EXPECT_EQ(starts("dummy"), 0);
    EXPECT_EQ(starts("OffScreen"), 0);
    // A failed start lets the lock go at once: the process itself can
    // take it again through a lock of its own.
    EXPECT_EQ(InChild([] {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
        if (StartKit() != -1) return 1;
        kit::InstanceLock other;
        return other.Acquire() == kit::InstanceLock::Result::Acquired ? 0 : 2;
    }), 0);
}

TEST(InstanceLock, ACrashedCopyLeavesNothingThatBlocks)
{
    const pid_t crashed = fork();
    if (crashed == 0) {
        kit::InstanceLock lock;
        lock.Acquire();
        raise(SIGKILL);
    }
    int status = 0;
    waitpid(crashed, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(InChild([] { return StartKit() == 0 ? 0 : 1; }), 0);
}

TEST(InstanceLock, LivesOnlyInAFolderPrivateToTheUser)
{
    const std::string saved = getenv("XDG_RUNTIME_DIR");
    const std::string shared = testing::TempDir() + "/shared-" + std::to_string(getpid());
    ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
    chmod(shared.c_str(), 0777);
    setenv("XDG_RUNTIME_DIR", shared.c_str(), 1);
    EXPECT_NE(kit::InstanceLock::Folder(), shared);   // others could write there: not used
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    EXPECT_EQ(kit::InstanceLock::Folder(), saved);
    rmdir(shared.c_str());
}

}  // namespace
