// The keyboard and the mouse as the game reads them, once per frame.
#include "key_codes.h"
#include "kit.h"
#include "window.h"

#include <SDL.h>

namespace {

// Where the pointer is, in the window's client pixels, and which buttons are
// down. Over the window SDL's own tracking is exact; elsewhere the pointer is
// asked of the display directly, so positions beyond the window's edges are
// real, not clamped.
Uint32 PointerState(int* x, int* y)
{
    SDL_Window* window = kit::CurrentWindow();
    if (SDL_GetMouseFocus() == window) return SDL_GetMouseState(x, y);
    int windowX = 0;
    int windowY = 0;
    SDL_GetWindowPosition(window, &windowX, &windowY);
    const Uint32 buttons = SDL_GetGlobalMouseState(x, y);
    *x -= windowX;
    *y -= windowY;
    return buttons;
}

}  // namespace

int ReadKeyboardState(signed char* table)
{
    if (table == nullptr) return -1;
    int length = 0;
    const Uint8* state = kit::CurrentWindow() != nullptr ? SDL_GetKeyboardState(&length) : nullptr;
    kit::FillKeyTable(state, length, table);
    return 0;
}

int ReadMouseButtons()
{
    if (kit::CurrentWindow() == nullptr) return 0;
    int x = 0;
    int y = 0;
    return kit::ButtonMaskFor(PointerState(&x, &y));
}

int ReadMousePosition(int* x, int* y)
{
    int px = 0;
    int py = 0;
    if (kit::CurrentWindow() == nullptr) {
        if (x != nullptr) *x = 0;
        if (y != nullptr) *y = 0;
        return -1;
    }
    PointerState(&px, &py);
    if (x != nullptr) *x = px;
    if (y != nullptr) *y = py;
    return 0;
}
