/*
 * Draws the 4 by 3 backdrop grid, with both axes shifted by one offset, then moves that offset on.
 */
#include "background.h"

#include "kit.h"

namespace {

constexpr int intBgStep = 300;
constexpr int intBgColumns = 4;
constexpr int intBgRows = 3;

}  // namespace

void DrawBackground(int img_bg, int& intScroll)
{
    for (int intColumn = 0; intColumn < intBgColumns; ++intColumn) {
        for (int intRow = 0; intRow < intBgRows; ++intRow) {
            DrawImageAt(intScroll + intBgStep * intColumn, intScroll + intBgStep * intRow, img_bg, 1);
        }
    }
    intScroll = intScroll - 1;
    // At -300 the grid has moved one whole step, so 0 looks the same; the offset stays within
    // -299..0.
    if (intScroll <= -intBgStep) intScroll = 0;
}
