// The translation of SDL's keys and buttons into the game's numbering.
#include "key_codes.h"

#include <SDL_keyboard.h>
#include <SDL_mouse.h>
#include <SDL_scancode.h>

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// Each SDL scancode must give the given PC scan code; SDL_SCANCODE_UNKNOWN gives 0, which means no
// key.
TEST(KeyCodes, KeysMapToPcScanCodes)
{
    const std::pair<SDL_Scancode, int> cases[] = {
        {SDL_SCANCODE_ESCAPE, 1},   {SDL_SCANCODE_1, 2},      {SDL_SCANCODE_0, 11},      {SDL_SCANCODE_Q, 16},
        {SDL_SCANCODE_RETURN, 28},  {SDL_SCANCODE_A, 30},     {SDL_SCANCODE_Z, 44},      {SDL_SCANCODE_SPACE, 57},
        {SDL_SCANCODE_F1, 59},      {SDL_SCANCODE_F12, 88},   {SDL_SCANCODE_KP_ENTER, 156},
        {SDL_SCANCODE_RCTRL, 157},  {SDL_SCANCODE_RALT, 184}, {SDL_SCANCODE_UP, 200},    {SDL_SCANCODE_LEFT, 203},
        {SDL_SCANCODE_RIGHT, 205},  {SDL_SCANCODE_DOWN, 208}, {SDL_SCANCODE_DELETE, 211}, {SDL_SCANCODE_LGUI, 219},
        {SDL_SCANCODE_UNKNOWN, 0},
    };
    for (auto [sdl, code] : cases) EXPECT_EQ(kit::KeyCodeFor(sdl), code) << SDL_GetScancodeName(sdl);
}

TEST(KeyCodes, NoTwoUnrelatedKeysShareACode)
{
    // Only keys that are one key on a PC keyboard may share a code.
    const std::set<std::set<int>> allowedShares = {{SDL_SCANCODE_BACKSLASH, SDL_SCANCODE_NONUSHASH},
                                                   {SDL_SCANCODE_PRINTSCREEN, SDL_SCANCODE_SYSREQ}};
    std::vector<std::set<int>> byCode(256);
    for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
        const int code = kit::KeyCodeFor(sc);
        ASSERT_GE(code, 0);
        ASSERT_LT(code, 256);
        // Code 0 is no key, so the many unmapped scancodes that share it are left out.
        if (code != 0) byCode[code].insert(sc);
    }
    for (int code = 0; code < 256; ++code) {
        if (byCode[code].size() > 1) {
            // Any group of two or more keys that is not listed fails, and so does a listed pair
            // with a third key added.
            EXPECT_TRUE(allowedShares.count(byCode[code]) != 0) << code;
        }
    }
}

TEST(KeyCodes, TheWholeTableIsRewrittenEveryTime)
{
    std::vector<Uint8> state(SDL_NUM_SCANCODES, 0);
    state[SDL_SCANCODE_ESCAPE] = 1;
    state[SDL_SCANCODE_A] = 1;
    state[SDL_SCANCODE_NONUSHASH] = 1;
    signed char table[256];
    // 7 is never a valid state, so any entry the call failed to write would show up.
    std::fill(std::begin(table), std::end(table), static_cast<signed char>(7));
    kit::FillKeyTable(state.data(), static_cast<int>(state.size()), table);
    for (int i = 0; i < 256; ++i) {
        // Escape is code 1, A is 0x1E (30), and the non-US hash key is 0x2B.
        const bool down = i == 1 || i == 0x1E || i == 0x2B;
        EXPECT_EQ(table[i], down ? 1 : 0) << i;
    }
    // A null state of length 0 still clears every entry.
    kit::FillKeyTable(nullptr, 0, table);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(table[i], 0);
}

TEST(ButtonMask, SdlButtonsMapToLeftOneRightTwoMiddleFourAndFurtherBitsUpTo128)
{
    // The first five buttons each keep a bit of their own, 6 and 7 take 32 and 64, and every
    // button from 8 up folds into 128; for example left with button 12 gives 1 + 128 = 129, and
    // all 32 bits give 255.
    const std::pair<Uint32, int> cases[] = {
        {0, 0},
        {SDL_BUTTON_LMASK, 1},
        {SDL_BUTTON_RMASK, 2},
        {SDL_BUTTON_MMASK, 4},
        {SDL_BUTTON_X1MASK, 8},
        {SDL_BUTTON_X2MASK, 16},
        {SDL_BUTTON(6), 32},
        {SDL_BUTTON(7), 64},
        {SDL_BUTTON(8), 128},
        {SDL_BUTTON(9), 128},
        {1u << 31, 128},   // SDL's 32nd and last
        {SDL_BUTTON(8) | SDL_BUTTON(20), 128},
        {SDL_BUTTON_LMASK | SDL_BUTTON_RMASK, 3},
        {SDL_BUTTON_LMASK | SDL_BUTTON_MMASK, 5},
        {SDL_BUTTON_LMASK | SDL_BUTTON(6), 33},
        {SDL_BUTTON_LMASK | SDL_BUTTON(7), 65},
        {SDL_BUTTON_LMASK | SDL_BUTTON(12), 129},
        {SDL_BUTTON(6) | SDL_BUTTON(7) | SDL_BUTTON(8), 224},
        {0xFFFFFFFFu, 255},
    };
    for (auto [sdl, mask] : cases) EXPECT_EQ(kit::ButtonMaskFor(sdl), mask) << std::hex << sdl;
}

TEST(ButtonMask, TheLeftButtonWithAnyOtherIsNeverExactlyOne)
{
    // The game counts only a mask of exactly 1 as a press.
    for (unsigned button = 2; button <= 32; ++button)
        EXPECT_NE(kit::ButtonMaskFor(SDL_BUTTON_LMASK | 1u << (button - 1)), 1) << button;
}

}  // namespace
