// The game's own mouse pointer, and the click on the walker that turns her.
#pragma once

#include "walker.h"

// Whether a pointer at (intMouseX, intMouseY) points at the walker: the
// pointer's tip, 15 pixels right of and 8 below its top-left corner, lies in
// the closed 30 x 30 box from her drawn top-left corner.
bool PointsAtWalker(int intMouseX, int intMouseY, const CharGraphic& cg_lumora);

// Reads the mouse; a left button (alone) newly down on the walker reverses
// her; then draws the pointer, pressed or not, and remembers the press.
void RunPointerStep(int& intMouseX, int& intMouseY, int& intMouseButton, int& intPress, int& intPressOld,
                    const int (&img_pirom)[2], const CharGraphic& cg_lumora, CharPosition& cp_lumora);
