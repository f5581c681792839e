// The walker: where she is on the stage, how she is drawn, her animation.
#pragma once

#include "stage.h"

// Her movement record, in cell units.
struct CharPosition {
    double x;
    double y;
    bool left;      // set while she walks left
    int interval;   // milliseconds between movement steps
};

// Her drawing record, in back-buffer pixels.
struct CharGraphic {
    int x;
    int y;
    int frame;      // 0 and 1 walking left, 2 and 3 walking right
};

// Her drawing position from her stage position: the image's top-left corner
// lies 15 pixels left of her position point, at the top of her cell.
void SetScreenPosition(const CharPosition& cp_lumora, CharGraphic& cg_lumora);

// The next frame of the pair that belongs to her direction; from any frame
// outside that pair she goes to the pair's first frame.
void ToggleFrame(const CharPosition& cp_lumora, CharGraphic& cg_lumora);

// Places her on every start cell in turn, rows top to bottom and columns left
// to right; with one start cell she ends up standing on it.
void PlaceOnStart(const StageGrid& intStage, int intStart, CharPosition& cp_lumora, CharGraphic& cg_lumora);

// Advances her frame once more than 500 ms have passed since intAnimTime.
void RunAnimationTimer(int& intAnimTime, const CharPosition& cp_lumora, CharGraphic& cg_lumora);
