// The game: start-up, the frame loop, and shutdown. All of the game's state
// lives in this function's locals for the whole run.
#include "background.h"
#include "kit.h"
#include "movement.h"
#include "pointer.h"
#include "stage.h"
#include "walker.h"

// Sets up the kit and window, fills the stage and loads the pictures, then runs one frame per pass
// until the kit, the key state or a click on the clear picture ends the run.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    // A failure in either start-up call returns -1 before anything else runs.
    if (ChangeWindowMode(1) != 0) return -1;
    if (StartKit() == -1) return -1;
    SetCursorShown(0);
    SetWindowCaption("ほのぴりえむら");
    SelectDrawTarget(-2);

    StageGrid intStage;
    int intStart = 0;
    int intGoal = 0;
    FillStage(intStage, intStart, intGoal);

    CharPosition cp_lumora{};
    CharGraphic cg_lumora{};
    cg_lumora.frame = 0;
    cp_lumora.left = false;
    // Movement steps come more than 50 ms apart.
    cp_lumora.interval = 50;

    int img_lumora[4];
    int img_pirom[2];
    int img_block[4];
    img_lumora[0] = LoadImageHandle("data/image/lumora0.png", 1);
    img_lumora[1] = LoadImageHandle("data/image/lumora1.png", 1);
    img_lumora[2] = LoadImageHandle("data/image/lumora2.png", 1);
    img_lumora[3] = LoadImageHandle("data/image/lumora3.png", 1);
    img_pirom[0] = LoadImageHandle("data/image/pirom0.png", 1);
    img_pirom[1] = LoadImageHandle("data/image/pirom1.png", 1);
    const int img_bg = LoadImageHandle("data/image/bg.png", 1);
    img_block[0] = LoadImageHandle("data/image/block0.png", 1);
    img_block[1] = LoadImageHandle("data/image/block1.png", 1);
    // Slots 2 and 3 are named by the start and goal codes, so FillStage must run before these two
    // loads.
    img_block[intStart] = LoadImageHandle("data/image/start.png", 1);
    img_block[intGoal] = LoadImageHandle("data/image/goal.png", 1);

    int intScroll = 0;
    // Both timers start now, so the first step waits over 50 ms and the first frame change waits
    // over 500 ms.
    int intMoveTime = ReadMillisecondClock(0);
    int intAnimTime = ReadMillisecondClock(0);
    int intPressOld = 0;
    PlaceOnStart(intStage, intStart, cp_lumora, cg_lumora);
    bool boolClear = false;
    const int img_clear = LoadImageHandle("data/image/clear.png", 1);

    signed char Key[256] = {};
    int intMouseX = 0;
    int intMouseY = 0;
    int intMouseButton = 0;
    int intPress = 0;

    // The conditions are checked left to right and stop at the first that fails, so ProcessMessage
    // runs first on each pass; a nonzero Key[1] also ends the loop.
    while (ProcessMessage() == 0 && ClearDrawTarget() == 0 && ReadKeyboardState(Key) == 0 && Key[1] == 0) {
        if (boolClear) {
            // Cleared: the clear picture, until the left button alone is down.
            DrawImageAt(0, 0, img_clear, 1);
            intMouseButton = ReadMouseButtons();
            // Leaving here skips PresentFrame and goes straight to EndKit.
            if (intMouseButton == 1) break;
            PresentFrame();
            continue;
        }

        // One play frame, bottom layer first.
        DrawBackground(img_bg, intScroll);
        DrawTiles(intStage, img_block);
        RunAnimationTimer(intAnimTime, cp_lumora, cg_lumora);
        RunMovementTick(intMoveTime, intStage, intStart, intGoal, cp_lumora, cg_lumora);
        DrawImageAt(cg_lumora.x, cg_lumora.y, img_lumora[cg_lumora.frame], 1);
        // The pointer is drawn after the walker, so it lies on top of her.
        RunPointerStep(intMouseX, intMouseY, intMouseButton, intPress, intPressOld, img_pirom, cg_lumora, cp_lumora);
        // The clear picture appears from the next pass; this frame is still presented.
        if (IsInGoal(intStage, intGoal, cp_lumora)) boolClear = true;
        PresentFrame();
    }

    EndKit();
    return 0;
}
