// A stand-in for the kit that serves the clock, the keyboard and the mouse
// from a script and records every call, so the whole game runs headless and
// deterministic inside a test.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace script {

enum class Op {
    ChangeWindowMode,
    StartKit,
    SetCursorShown,
    SetWindowCaption,
    SelectDrawTarget,
    LoadImageHandle,
    ReadMillisecondClock,
    ProcessMessage,
    ClearDrawTarget,
    ReadKeyboardState,
    DrawImageAt,
    ReadMouseButtons,
    ReadMousePosition,
    PresentFrame,
    EndKit,
};

const char* Name(Op op);

// One recorded call: its arguments in order, its text argument if any, and
// what the kit returned. pass is 0 during start-up and counts the loop's
// passes from 1, each pass beginning at its ProcessMessage call.
struct Call {
    Op op;
    int pass;
    int args[4];
    std::string text;
    int result;
};

// What the outside world looks like during one pass.
struct World {
    int clock = 0;                 // what every clock read returns...
    std::vector<int> clockReads;   // ...unless these are given: one per read, the last repeating
    std::set<int> keysDown;        // key codes that are down
    int mouseX = 0;
    int mouseY = 0;
    int buttons = 0;
    int processMessage = 0;        // results of the loop's three tested calls
    int clearDrawTarget = 0;
    int readKeyboardState = 0;
};

struct Script {
    int changeWindowMode = 0;
    int startKit = 0;
    std::set<std::string> missingPictures;        // these paths fail to load (-1)
    // Fills in the world of a pass: 0 is start-up, then 1, 2, ...; it starts
    // out as the previous pass left it.
    std::function<void(int pass, World&)> world;
    int maxPasses = 200000;                       // ProcessMessage reports a closed window after these
    bool record = true;                           // keep every call in Trace::calls
    std::function<void(const Call&)> observe;     // sees every call as it is made
};

struct Trace {
    int exitCode = 0;
    int passes = 0;   // loop passes begun
    std::vector<Call> calls;

    std::vector<Call> CallsIn(int pass) const;
    std::vector<Call> Draws(int pass) const;
    std::vector<Op> Ops() const;
    int Count(Op op) const;
};

// Runs the game once under the script.
Trace RunGame(const Script& script);

// The handle the scripted kit gives a picture path that loads; pictures that
// the game does not know get handles from 100 up.
int HandleOf(const std::string& path);

// Lets a test call single game functions under a script: the clock and the
// mouse are served from the given world, calls are recorded into calls.
struct Session {
    explicit Session(Script script);
    ~Session();
    World& world();
    std::vector<Call>& calls();
};

}  // namespace script
