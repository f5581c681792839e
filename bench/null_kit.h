// A kit that does nothing: every operation returns at once, so timing the
// game over it times the game's own logic. Its clock steps one 60 Hz frame
// (16 or 17 ms) per pass, so the game's timers fire as they do in play, and
// ProcessMessage reports a closed window once the set number of passes has
// run. It keeps no more than a few counters and allocates nothing.
#pragma once

namespace nullkit {

struct Counts {
    int passes = 0;      // loop passes begun and let run
    int draws = 0;       // DrawImageAt calls
    int presents = 0;    // PresentFrame calls
};

// Starts a fresh run of the given number of passes.
void Reset(int passes);

const Counts& Seen();

}  // namespace nullkit
