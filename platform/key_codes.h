// Translation of SDL's key and button numbering into the numbering the game
// reads: PC set-1 scan codes for keys (Escape 1, the digits 2 to 11, Q 16,
// the arrows 200, 203, 205, 208) and 1 left, 2 right, 4 middle, 8 and 16
// the side buttons, 32, 64 and 128 further ones for buttons.
#pragma once

#include <cstdint>

namespace kit {

// The game's code for an SDL scancode, or 0 for a key that has none.
int KeyCodeFor(int sdlScancode);

// Fills all 256 entries of the table from SDL's keyboard state array.
void FillKeyTable(const std::uint8_t* sdlState, int sdlStateLength, signed char* table);

// The game's button mask for SDL's: SDL puts middle at 2 and right at 4.
// SDL's buttons 6 and 7 give 32 and 64; the 8th and all beyond give 128.
int ButtonMaskFor(std::uint32_t sdlMask);

}  // namespace kit
