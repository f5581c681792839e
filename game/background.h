// The backdrop: one picture repeated on a 300-pixel grid that drifts one
// pixel up and left in every play frame, back to its start every 300 frames.
#pragma once

// Draws the twelve copies at offset intScroll, then moves the offset on.
void DrawBackground(int img_bg, int& intScroll);
