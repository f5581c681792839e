// What a play pass costs in the real kit: drawing the frame into the back
// buffer with the game's own pictures and drawing code, and showing the back
// buffer in the window without waiting for the refresh. Beside them, the
// least any pass must move: three plain copies of a 640 x 480 frame. And the
// start-up's twelve picture loads.
#include "background.h"
#include "back_buffer.h"
#include "kit.h"
#include "kit_process.h"
#include "pictures.h"
#include "stage.h"
#include "window.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kFramePixels = static_cast<std::size_t>(kit::kScreenWidth) * kit::kScreenHeight;

// The game's pictures under the handles the game would keep them in.
struct GamePictures {
    int walker = -1;
    int pointer = -1;
    int background = -1;
    int blocks[4] = {-1, -1, -1, -1};
    bool complete = false;
};

GamePictures LoadGamePictures()
{
    kit::ReleasePictures();
    int handles[bench::kGamePictures.size()];
    bool complete = true;
    for (std::size_t i = 0; i < bench::kGamePictures.size(); ++i) {
        handles[i] = LoadImageHandle(bench::kGamePictures[i], 1);
        complete = complete && handles[i] > 0;
    }
    GamePictures p;
    p.walker = handles[2];   // walking right, as she starts
    p.pointer = handles[4];
    p.background = handles[6];
    p.blocks[0] = handles[7];
    p.blocks[1] = handles[8];
    p.blocks[2] = handles[9];    // the start cell's code
    p.blocks[3] = handles[10];   // the goal cell's code
    p.complete = complete;
    return p;
}

struct Stage {
    StageGrid grid;
    int start = 0;
    int goal = 0;
    Stage() { FillStage(grid, start, goal); }
};

// The drawing of one play pass, in the game's order, through the kit.
void DrawPlayPass(const GamePictures& p, const Stage& stage, int& scroll)
{
    ClearDrawTarget();
    DrawBackground(p.background, scroll);
    DrawTiles(stage.grid, p.blocks);
    DrawImageAt(75, 30, p.walker, 1);
    DrawImageAt(600, 450, p.pointer, 1);
}

void BM_CopyFrameThreeTimes(benchmark::State& state)
{
    std::vector<std::uint32_t> a(kFramePixels, 0xFF102030u), b(kFramePixels), c(kFramePixels);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), kFramePixels * 4);
        std::memcpy(c.data(), b.data(), kFramePixels * 4);
        std::memcpy(a.data(), c.data(), kFramePixels * 4);
        benchmark::DoNotOptimize(a.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyFrameThreeTimes);

constexpr const char* kMissingPictures = "the game's pictures are missing from data/image";

// Runs play passes for the benchmark, each shown in the window or not.
void RunPlayPasses(benchmark::State& state, bool show)
{
    const GamePictures pictures = LoadGamePictures();
    if (!pictures.complete) {
        state.SkipWithError(kMissingPictures);
        return;
    }
    const Stage stage;
    int scroll = 0;
    for (auto _ : state) {
        DrawPlayPass(pictures, stage, scroll);
        if (show) kit::ShowBackBuffer();
        benchmark::DoNotOptimize(kit::BackBuffer());
        benchmark::ClobberMemory();
    }
}

void BM_PlayPassDrawing(benchmark::State& state)
{
    RunPlayPasses(state, false);
}
BENCHMARK(BM_PlayPassDrawing);

void BM_ShowBackBuffer(benchmark::State& state)
{
    for (auto _ : state) kit::ShowBackBuffer();
}
BENCHMARK(BM_ShowBackBuffer);

void BM_PlayPass(benchmark::State& state)
{
    RunPlayPasses(state, true);
}
BENCHMARK(BM_PlayPass);

void BM_LoadGamePictures(benchmark::State& state)
{
    for (auto _ : state) {
        if (!LoadGamePictures().complete) {
            state.SkipWithError(kMissingPictures);
            return;
        }
    }
}
BENCHMARK(BM_LoadGamePictures)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    bench::PrepareKitProcess(argv[0]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (StartKit() != 0) {
        std::fprintf(stderr, "draw_bench: the kit did not start: %s\n", SDL_GetError());
        return 1;
    }
    benchmark::AddCustomContext("video_driver", SDL_GetCurrentVideoDriver());
    // The same loads once, as the game's start-up meets them when this runs
    // alone in a fresh process: libpng's code never run yet, the pictures'
    // memory not touched yet.
    benchmark::RegisterBenchmark("BM_LoadGamePicturesFirstInProcess", BM_LoadGamePictures)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    EndKit();
    return 0;
}
