// The window, its events, and presenting the back buffer.
#include "window.h"

#include "back_buffer.h"
#include "instance_lock.h"
#include "kit.h"
#include "pacer.h"
#include "pictures.h"

#include <SDL.h>

#include <cstring>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace kit {
namespace {

struct KitState {
    bool windowed = true;
    SDL_Window* window = nullptr;
    InstanceLock lock;
    FramePacer pacer;
    bool closed = false;
    bool focusLost = false;
    bool minimised = false;
};

KitState state;

// Shows the last presented frame again. The back buffer holds it from a
// present until the next frame's first fill or draw, and the game waits in
// ProcessMessage in between. Once a new frame is begun nothing is shown:
// that would put a partly drawn frame in the window, or pay an owed clear
// straight into the window's framebuffer, where the back buffer lives; that
// frame's own present comes soon enough.
void ShowLastFrame()
{
    if (!ChangedSinceShown()) ShowBackBuffer();
}

void HandleEvent(const SDL_Event& event)
{
    if (event.type == SDL_QUIT) {
        state.closed = true;
        return;
    }
    if (event.type != SDL_WINDOWEVENT) return;
    switch (event.window.event) {
    case SDL_WINDOWEVENT_CLOSE: state.closed = true; break;
    // SDL makes a new framebuffer for a window of a new size, and frees the
    // old one: take the back buffer out of it first.
    case SDL_WINDOWEVENT_SIZE_CHANGED: MoveBackBuffer(nullptr); break;
    // The display lost what the window showed (it was covered, say): show
    // the frame again at once, also while the game stands still.
    case SDL_WINDOWEVENT_EXPOSED: ShowLastFrame(); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: state.focusLost = true; break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: state.focusLost = false; break;
    case SDL_WINDOWEVENT_MINIMIZED: state.minimised = true; break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_SHOWN: state.minimised = false; break;
    default: break;
    }
}

bool Inactive()
{
    return state.focusLost || state.minimised;
}

// True when the surface's pixels are laid out as the back buffer's:
// 32 bits, red, green and blue in the same places.
bool HasBackBufferPixels(const SDL_Surface& surface)
{
    const std::uint32_t format = surface.format->format;
    return format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
}

// True when the window's framebuffer can be the back buffer itself: the
// same size and pixels, rows 640 apart.
bool CanHoldBackBuffer(const SDL_Surface& surface)
{
    return surface.w == kScreenWidth && surface.h == kScreenHeight && surface.pitch == kScreenWidth * 4 &&
           HasBackBufferPixels(surface);
}

}  // namespace

// Shows the back buffer in the window at once; PresentFrame first waits for
// the next refresh, this does not. Where it can, the back buffer lives in
// the window's own framebuffer, so there is nothing to copy: copying a
// whole frame into memory the display server reads costs more than drawing
// most of it. Otherwise the frame is copied or converted into it.
void ShowBackBuffer()
{
    SDL_Surface* surface = SDL_GetWindowSurface(state.window);
    if (surface == nullptr || surface->w < kScreenWidth || surface->h < kScreenHeight) return;
    if (CanHoldBackBuffer(*surface)) MoveBackBuffer(static_cast<std::uint32_t*>(surface->pixels));
    const std::uint32_t* pixels = BackBuffer();
    if (pixels != surface->pixels && HasBackBufferPixels(*surface)) {
        const auto* src = reinterpret_cast<const unsigned char*>(pixels);
        auto* dst = static_cast<unsigned char*>(surface->pixels);
        for (int y = 0; y < kScreenHeight; ++y) {
            const auto row = static_cast<std::size_t>(y);
            std::memcpy(dst + row * surface->pitch, src + row * kScreenWidth * 4, std::size_t{kScreenWidth} * 4);
        }
    } else if (pixels != surface->pixels) {
        SDL_ConvertPixels(kScreenWidth, kScreenHeight, SDL_PIXELFORMAT_ARGB8888, pixels, kScreenWidth * 4,
                          surface->format->format, surface->pixels, surface->pitch);
    }
    SDL_UpdateWindowSurface(state.window);
    MarkShown();
}

namespace {

int DisplayRefreshRate()
{
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(state.window);
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0) return mode.refresh_rate;
    return 0;
}

// Whether two driver names are the same, as SDL compares them: in any case.
bool SameName(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// SDL's video drivers that put nothing on any screen.
bool ShowsNothing(std::string_view driver)
{
    for (std::string_view name : {"offscreen", "dummy", "evdev"})
        if (SameName(driver, name)) return true;
    return false;
}

// Whether SDL_VIDEODRIVER (a driver's name, or several split by commas)
// names the driver, as the kit's tests do with SDL's dummy driver.
bool AskedForByName(std::string_view driver)
{
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (asked == nullptr) return false;
    std::string_view names = asked;
    for (;;) {
        const std::size_t comma = names.find(',');
        if (SameName(names.substr(0, comma), driver)) return true;
        if (comma == std::string_view::npos) return false;
        names.remove_prefix(comma + 1);
    }
}

// Whether an environment variable is set to something.
bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

// Whether a Wayland display could be there to connect to. The Wayland
// library connects through the socket in WAYLAND_SOCKET, or to the one
// WAYLAND_DISPLAY names (wayland-0 where it is not set) in XDG_RUNTIME_DIR;
// with none of the three set it has nothing to connect to, and says so on
// standard error when it is asked to.
bool WaylandCouldBeThere()
{
    return IsSet("WAYLAND_SOCKET") || IsSet("WAYLAND_DISPLAY") || IsSet("XDG_RUNTIME_DIR");
}

// The video drivers SDL is to try for this start, split by commas, where
// the kit chooses them: all of SDL's, in SDL's order, but Wayland, when no
// Wayland display can be there and no driver is asked for by name (under
// su, in cron, in a bare container). Empty where SDL chooses as it would
// of itself.
std::string DriversToTry()
{
    if (SDL_GetHint(SDL_HINT_VIDEODRIVER) != nullptr || WaylandCouldBeThere()) return {};
    std::string drivers;
    bool leftOut = false;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* name = SDL_GetVideoDriver(i);
        if (name == nullptr) continue;
        if (SameName(name, "wayland")) {
            leftOut = true;
            continue;
        }
        if (!drivers.empty()) drivers += ',';
        drivers += name;
    }
    return leftOut ? drivers : std::string{};
}

// Starts SDL's video on the drivers DriversToTry gives, where it gives any.
// The kit's choice holds for this start only: it is taken back at once, so
// that it never counts as a driver the user asked for by name.
bool StartVideo()
{
    const std::string drivers = DriversToTry();
    if (!drivers.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    const bool started = SDL_Init(SDL_INIT_VIDEO) == 0;
    if (!drivers.empty()) SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    return started;
}

// Why no display could be opened, as far as the environment tells.
std::string NoDisplayMessage()
{
    const bool x11 = IsSet("DISPLAY");
    const bool wayland = IsSet("WAYLAND_DISPLAY");
    const std::string start = "no display to open the window on (";
    if (!x11 && !wayland) return start + "DISPLAY is not set)";
    const char* named = x11 && wayland ? "DISPLAY or WAYLAND_DISPLAY" : x11 ? "DISPLAY" : "WAYLAND_DISPLAY";
    return start + "the display in " + named + " could not be opened)";
}

// What failed, with SDL's own word on why where it has one.
std::string WithSdlError(const char* what)
{
    const char* error = SDL_GetError();
    return error != nullptr && error[0] != '\0' ? std::string(what) + ": " + error : what;
}

// Says on standard error, in one line, why StartKit failed. The game itself
// reports nothing, and a run that starts prints nothing at all.
void ReportStartFailure(const std::string& why)
{
    std::string line = "honopiriemura: " + why;
    // One line, whatever SDL's message holds.
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    line += '\n';
    std::fputs(line.c_str(), stderr);
}

// Ends a failed start: SDL, where it was started, and the lock are let go
// before the reason is told.
int FailStart(const std::string& why, bool sdlStarted)
{
    if (sdlStarted) SDL_Quit();
    state.lock.Release();
    ReportStartFailure(why);
    return -1;
}

}  // namespace

SDL_Window* CurrentWindow()
{
    return state.window;
}

}  // namespace kit

using kit::state;

int ChangeWindowMode(int flag)
{
    state.windowed = flag != 0;
    return 0;
}

int StartKit()
{
    if (state.window != nullptr) {
        kit::ReportStartFailure("the kit is already started");
        return -1;
    }
    if (state.lock.Acquire() != kit::InstanceLock::Result::Acquired)
        return kit::FailStart("another copy is already running", false);

    // The window's own framebuffer is far cheaper than a GPU renderer where
    // there is no GPU (OpenGL in software), and costs little where there is.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!kit::StartVideo()) return kit::FailStart(kit::WithSdlError("cannot start the video"), false);
    // With no display to reach SDL falls back on a driver that shows
    // nothing, and the game would run unseen for ever, holding the lock.
    // Such a driver is only used when asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || (kit::ShowsNothing(driver) && !kit::AskedForByName(driver)))
        return kit::FailStart(kit::NoDisplayMessage(), true);
    const Uint32 flags = state.windowed ? 0 : SDL_WINDOW_FULLSCREEN;
    state.window = SDL_CreateWindow("DxLib", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kit::kScreenWidth,
                                    kit::kScreenHeight, flags);
    if (state.window == nullptr) return kit::FailStart(kit::WithSdlError("cannot open the window"), true);
    state.closed = false;
    state.focusLost = false;
    state.minimised = false;
    kit::FillBackBuffer(kit::kOpaqueBlack);
    kit::ShowBackBuffer();
    state.pacer.Start(kit::DisplayRefreshRate());
    return 0;
}

int SetCursorShown(int flag)
{
    return SDL_ShowCursor(flag != 0 ? SDL_ENABLE : SDL_DISABLE) < 0 ? -1 : 0;
}

int SetWindowCaption(const char* text)
{
    if (state.window == nullptr || text == nullptr) return -1;
    SDL_SetWindowTitle(state.window, text);
    return 0;
}

int SelectDrawTarget(int target)
{
    // The back buffer is the only target there is.
    return target == -2 ? 0 : -1;
}

int ProcessMessage()
{
    if (state.window == nullptr) return -1;
    // Pump, then take every queued event; unlike a polling loop this also
    // takes events that were queued behind the end of an earlier poll.
    SDL_Event event;
    SDL_PumpEvents();
    while (!state.closed && SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
        kit::HandleEvent(event);
    // While the window is inactive the game stands still here, asleep in
    // the event wait, until it is active again or closed.
    while (!state.closed && kit::Inactive()) {
        if (SDL_WaitEvent(&event) == 0) break;
        kit::HandleEvent(event);
    }
    return state.closed ? -1 : 0;
}

int ClearDrawTarget()
{
    kit::FillBackBuffer(kit::kOpaqueBlack);
    return 0;
}

int PresentFrame()
{
    if (state.window == nullptr) return -1;
    state.pacer.Wait();
    kit::ShowBackBuffer();
    return 0;
}

int EndKit()
{
    kit::ReleasePictures();
    if (state.window != nullptr) {
        SDL_ShowCursor(SDL_ENABLE);
        kit::MoveBackBuffer(nullptr);
        SDL_DestroyWindow(state.window);
        state.window = nullptr;
        SDL_Quit();
    }
    state.lock.Release();
    return 0;
}
