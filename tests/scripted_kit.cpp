/*
 * Stands in for the kit the game calls. Each kit function builds a Call from its arguments and a
 * result taken from the Script or its World, hands it to the script's observe hook and keeps it
 * when recording is on. A Session installs the single global Kit for one run and refuses to nest.
 * RunGame opens a Session, runs WinMain and returns the pass count and kept calls as a Trace.
 * ProcessMessage advances the pass first, so the script's world callback can update the World
 * before that pass's calls read it.
 */
#include "scripted_kit.h"

#include "kit.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace script {
namespace {

// HandleOf numbers these from 10 in list order, so lumora0..3 get 10..13 in a row;
// "data/image/bg.png" is index 6, handle 16.
const std::vector<std::string> kKnownPictures = {
    "data/image/lumora0.png", "data/image/lumora1.png", "data/image/lumora2.png", "data/image/lumora3.png",
    "data/image/pirom0.png",  "data/image/pirom1.png",  "data/image/bg.png",      "data/image/block0.png",
    "data/image/block1.png",  "data/image/start.png",   "data/image/goal.png",    "data/image/clear.png",
};

// Pass 0 is start-up, before the first ProcessMessage.
struct Kit {
    Script script;
    World world;
    int pass = 0;
    // Counts clock reads since the pass began, to pick the matching entry of world.clockReads.
    std::size_t clockReadsInPass = 0;
    std::vector<Call> calls;
    bool active = false;
};

// Set only while a Session lives; every kit function reaches the run through it.
Kit* kit = nullptr;

Kit& Current()
{
    if (kit == nullptr) throw std::logic_error("a kit operation was called outside a scripted run");
    return *kit;
}

// Only the first four arguments are kept and missing ones stay 0; observe sees the call before it
// is moved into the record.
int Record(Op op, int result, std::initializer_list<int> args = {}, const char* text = nullptr)
{
    Kit& k = Current();
    Call call{op, k.pass, {0, 0, 0, 0}, text != nullptr ? std::string(text) : std::string(), result};
    std::copy_n(args.begin(), std::min<std::size_t>(args.size(), 4), call.args);
    if (k.script.observe) k.script.observe(call);
    if (k.script.record) k.calls.push_back(std::move(call));
    return result;
}

void EnterPass(Kit& k, int pass)
{
    // The clock read count is reset before the world callback runs, so the new pass reads
    // clockReads from its first entry.
    k.pass = pass;
    k.clockReadsInPass = 0;
    if (k.script.world) k.script.world(pass, k.world);
}

}  // namespace

const char* Name(Op op)
{
    static const std::map<Op, const char*> names = {
        {Op::ChangeWindowMode, "ChangeWindowMode"}, {Op::StartKit, "StartKit"},
        {Op::SetCursorShown, "SetCursorShown"},     {Op::SetWindowCaption, "SetWindowCaption"},
        {Op::SelectDrawTarget, "SelectDrawTarget"}, {Op::LoadImageHandle, "LoadImageHandle"},
        {Op::ReadMillisecondClock, "ReadMillisecondClock"}, {Op::ProcessMessage, "ProcessMessage"},
        {Op::ClearDrawTarget, "ClearDrawTarget"},   {Op::ReadKeyboardState, "ReadKeyboardState"},
        {Op::DrawImageAt, "DrawImageAt"},           {Op::ReadMouseButtons, "ReadMouseButtons"},
        {Op::ReadMousePosition, "ReadMousePosition"}, {Op::PresentFrame, "PresentFrame"},
        {Op::EndKit, "EndKit"},
    };
    // at throws for an op that is not in the map.
    return names.at(op);
}

int HandleOf(const std::string& path)
{
    const auto it = std::find(kKnownPictures.begin(), kKnownPictures.end(), path);
    if (it != kKnownPictures.end()) return 10 + static_cast<int>(it - kKnownPictures.begin());
    // Any path not in the list loads as handle 100.
    return 100;
}

std::vector<Call> Trace::CallsIn(int pass) const
{
    std::vector<Call> out;
    for (const Call& c : calls)
        if (c.pass == pass) out.push_back(c);
    return out;
}

std::vector<Call> Trace::Draws(int pass) const
{
    std::vector<Call> out;
    for (const Call& c : calls)
        if (c.pass == pass && c.op == Op::DrawImageAt) out.push_back(c);
    return out;
}

std::vector<Op> Trace::Ops() const
{
    std::vector<Op> out;
    for (const Call& c : calls) out.push_back(c.op);
    return out;
}

int Trace::Count(Op op) const
{
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [op](const Call& c) { return c.op == op; }));
}

Session::Session(Script s)
{
    if (kit != nullptr) throw std::logic_error("scripted runs do not nest");
    kit = new Kit{std::move(s), {}, 0, 0, {}, true};
    EnterPass(*kit, 0);
}

Session::~Session()
{
    // Clearing the pointer lets a later Session start and makes stray kit calls throw again.
    delete kit;
    kit = nullptr;
}

World& Session::world()
{
    return Current().world;
}

std::vector<Call>& Session::calls()
{
    return Current().calls;
}

Trace RunGame(const Script& s)
{
    Session session(s);
    char commandLine[] = "";
    Trace run;
    run.exitCode = WinMain(nullptr, nullptr, commandLine, 1);
    // Read before the Session's destructor deletes the kit at the end of this function.
    run.passes = kit->pass;
    run.calls = std::move(kit->calls);
    return run;
}

}  // namespace script

using script::Op;
using script::Record;

int ChangeWindowMode(int flag)
{
    return Record(Op::ChangeWindowMode, script::Current().script.changeWindowMode, {flag});
}

int StartKit()
{
    return Record(Op::StartKit, script::Current().script.startKit);
}

int SetCursorShown(int flag)
{
    return Record(Op::SetCursorShown, 0, {flag});
}

int SetWindowCaption(const char* text)
{
    return Record(Op::SetWindowCaption, 0, {}, text);
}

int SelectDrawTarget(int target)
{
    return Record(Op::SelectDrawTarget, 0, {target});
}

int LoadImageHandle(const char* path, int flag)
{
    const script::Kit& k = script::Current();
    // A path listed in missingPictures loads as -1.
    const int handle = k.script.missingPictures.count(path) != 0 ? -1 : script::HandleOf(path);
    return Record(Op::LoadImageHandle, handle, {flag}, path);
}

int ReadMillisecondClock(int unused)
{
    script::Kit& k = script::Current();
    const std::vector<int>& reads = k.world.clockReads;
    int value = k.world.clock;
    // Reads past the end of clockReads repeat its last value: with {5, 9}, the third read in a
    // pass returns 9. An empty list falls back to world.clock.
    if (!reads.empty()) value = reads[std::min(k.clockReadsInPass, reads.size() - 1)];
    ++k.clockReadsInPass;
    return Record(Op::ReadMillisecondClock, value, {unused});
}

int ProcessMessage()
{
    script::Kit& k = script::Current();
    script::EnterPass(k, k.pass + 1);
    // The world callback has already run for the new pass, so with maxPasses 3 the fourth
    // ProcessMessage still updates the World but returns -1.
    const int result = k.pass > k.script.maxPasses ? -1 : k.world.processMessage;
    return Record(Op::ProcessMessage, result);
}

int ClearDrawTarget()
{
    return Record(Op::ClearDrawTarget, script::Current().world.clearDrawTarget);
}

int ReadKeyboardState(signed char* table)
{
    const script::World& w = script::Current().world;
    // The table must hold 256 entries; each key in keysDown reads 1, every other key 0.
    for (int i = 0; i < 256; ++i) table[i] = w.keysDown.count(i) != 0 ? 1 : 0;
    return Record(Op::ReadKeyboardState, w.readKeyboardState);
}

int DrawImageAt(int x, int y, int handle, int flag)
{
    return Record(Op::DrawImageAt, 0, {x, y, handle, flag});
}

int ReadMouseButtons()
{
    return Record(Op::ReadMouseButtons, script::Current().world.buttons);
}

int ReadMousePosition(int* x, int* y)
{
    const script::World& w = script::Current().world;
    *x = w.mouseX;
    *y = w.mouseY;
    return Record(Op::ReadMousePosition, 0, {w.mouseX, w.mouseY});
}

int PresentFrame()
{
    return Record(Op::PresentFrame, 0);
}

int EndKit()
{
    return Record(Op::EndKit, 0);
}
