/*
 * Defines a kit whose calls do nothing, so the game's logic can run headless. It counts passes,
 * draws and presents in counts, and the clock and pass limit both derive from the pass count.
 * Reset must run before each game run.
 */
#include "null_kit.h"

#include "kit.h"

namespace nullkit {
namespace {

int passLimit = 0;
Counts counts;

}  // namespace

void Reset(int passes)
{
    passLimit = passes;
    counts = {};
}

const Counts& Seen()
{
    return counts;
}

}  // namespace nullkit

using nullkit::counts;

int ChangeWindowMode(int) { return 0; }
int StartKit() { return 0; }
int SetCursorShown(int) { return 0; }
int SetWindowCaption(const char*) { return 0; }
int SelectDrawTarget(int) { return 0; }

int LoadImageHandle(const char*, int)
{
    return 1;
}

int ReadMillisecondClock(int)
{
    // Time advances 1000/60 ms per pass with integer division: 3 passes read 50, and 60 read 1000.
    return counts.passes * 1000 / 60;
}

int ProcessMessage()
{
    // Once passLimit passes are counted, it returns -1 without counting more; a limit of 0 ends
    // the loop at the first call.
    if (counts.passes >= nullkit::passLimit) return -1;
    ++counts.passes;
    return 0;
}

int ClearDrawTarget() { return 0; }

int ReadKeyboardState(signed char* table)
{
    for (int i = 0; i < 256; ++i) table[i] = 0;
    return 0;
}

int DrawImageAt(int, int, int, int)
{
    ++counts.draws;
    return 0;
}

int ReadMouseButtons() { return 0; }

int ReadMousePosition(int* x, int* y)
{
    // Resting far from the walker's path, so clicks never matter.
    *x = 600;
    *y = 450;
    return 0;
}

int PresentFrame()
{
    ++counts.presents;
    return 0;
}

int EndKit() { return 0; }
