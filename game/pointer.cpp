/*
 * Draws the game's pointer, and turns the walker when a click begins on her.
 */
#include "pointer.h"

#include "kit.h"

bool PointsAtWalker(int intMouseX, int intMouseY, const CharGraphic& cg_lumora)
{
    return cg_lumora.x - 15 <= intMouseX && intMouseX <= cg_lumora.x + 15 && cg_lumora.y <= intMouseY + 8 &&
           intMouseY + 8 <= cg_lumora.y + 30;
}

void RunPointerStep(int& intMouseX, int& intMouseY, int& intMouseButton, int& intPress, int& intPressOld,
                    const int (&img_pirom)[2], const CharGraphic& cg_lumora, CharPosition& cp_lumora)
{
    // Only a button state of exactly 1 counts as pressed.
    intPress = 0;
    ReadMousePosition(&intMouseX, &intMouseY);
    intMouseButton = ReadMouseButtons();
    if (intMouseButton == 1) intPress = 1;
    // With intPressOld at 0, the inequality means intPress is 1, so only the first frame of a
    // press acts and holding the button turns her once.
    if (intPressOld == 0 && intPressOld != intPress && PointsAtWalker(intMouseX, intMouseY, cg_lumora)) {
        cp_lumora.left = !cp_lumora.left;
    }
    DrawImageAt(intMouseX, intMouseY, img_pirom[intPress], 1);
    intPressOld = intPress;
}
