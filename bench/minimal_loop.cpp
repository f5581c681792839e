// A reference for what the game costs while it runs: about the least a
// program can do that opens the game's window the same way and shows frames
// at the same pace. It opens a 640 x 480 window on SDL's own window
// framebuffer (no renderer, framebuffer acceleration off, as the kit does),
// and in every pass takes the events, clears the framebuffer to black, shows
// it, and sleeps to the next refresh on the kit's 60 Hz clock grid.
//
//   minimal_loop [--renderer] [--seconds S]
//   --renderer   clear and present through SDL's accelerated renderer instead
//   --seconds S  end after S seconds; without it, run until closed (a SIGTERM
//                closes it too, as SDL turns it into a quit event)
#include "pacer.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Options {
    bool renderer = false;
    double seconds = 0;
};

bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--renderer") == 0) {
            options.renderer = true;
        } else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            options.seconds = std::atof(argv[++i]);
        } else {
            return false;
        }
    }
    return true;
}

// Takes the waiting events; false once the window is closed or Escape is down.
bool TakeEvents()
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) return false;
        if (event.type == SDL_KEYDOWN && event.key.keysym.scancode == SDL_SCANCODE_ESCAPE) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: minimal_loop [--renderer] [--seconds S]\n");
        return 2;
    }
    if (!options.renderer) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "minimal_loop: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window =
        SDL_CreateWindow("minimal loop", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480, 0);
    SDL_Renderer* renderer =
        window != nullptr && options.renderer ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    if (window == nullptr || (options.renderer && renderer == nullptr)) {
        std::fprintf(stderr, "minimal_loop: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }

    kit::FramePacer pacer;
    pacer.Start(60);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(options.seconds);
    while (TakeEvents() && (options.seconds <= 0 || std::chrono::steady_clock::now() < end)) {
        if (renderer != nullptr) {
            SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
            SDL_RenderClear(renderer);
            pacer.Wait();
            SDL_RenderPresent(renderer);
        } else {
            SDL_Surface* surface = SDL_GetWindowSurface(window);
            if (surface == nullptr) break;
            SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
            pacer.Wait();
            SDL_UpdateWindowSurface(window);
        }
    }

    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
