// Damaged and unusual picture files, loaded and drawn through the real kit:
// each must give the result its table line names, refused pictures must cost
// no more than their header, and one bad file among the game's pictures must
// leave out that picture alone.
#include "back_buffer.h"
#include "child_process.h"
#include "kit.h"
#include "pictures.h"
#include "test_system.h"

#include <gtest/gtest.h>

// dup, dup2 and open: the C library's file descriptors, on Windows too.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One line of a table in the pictures folder: the file, and either -1 or the
// size and a few pixels of the picture it must load as.
struct Expected {
    std::string name;
    bool refused = true;
    int width = 0;
    int height = 0;
    struct Pixel {
        int x, y;
        std::uint32_t argb;
    };
    std::vector<Pixel> pixels;
};

const fs::path kFolder = RELIABILITY_PICTURES;

std::vector<Expected> ReadTable(const fs::path& table)
{
    std::vector<Expected> out;
    std::ifstream in(table);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        Expected e;
        std::string result;
        fields >> e.name >> result;
        if (result != "-1") {
            e.refused = false;
            char by = 0;
            std::istringstream(result) >> e.width >> by >> e.height;
            std::string check;
            while (fields >> check) {
                Expected::Pixel p{};
                char comma = 0;
                char equals = 0;
                std::istringstream c(check);
                c >> p.x >> comma >> p.y >> equals >> std::hex >> p.argb;
                e.pixels.push_back(p);
            }
        }
        out.push_back(e);
    }
    return out;
}

// Every table in the folder: the maker's and the one of fuzzer findings.
std::vector<Expected> AllExpected()
{
    std::vector<Expected> all;
    for (const char* table : {"expected.txt", "found-by-fuzzing.txt"}) {
        if (!fs::exists(kFolder / table)) continue;
        const std::vector<Expected> part = ReadTable(kFolder / table);
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Ends the test program, naming what it waited for, if a load has not come
// back after a generous while: a load that hangs must fail the run at once
// with its file's name, not stall it.
class Watchdog {
public:
    explicit Watchdog(std::string what) : what_(std::move(what)), thread_([this] { Watch(); }) {}
    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    void Watch()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (wake_.wait_for(lock, std::chrono::seconds(60), [this] { return done_; })) return;
        std::fprintf(stderr, "%s did not come back within 60 s\n", what_.c_str());
        std::abort();
    }

    std::string what_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};

int Load(const fs::path& path)
{
    const Watchdog watchdog("loading " + path.string());
    return LoadImageHandle(path.string().c_str(), 1);
}

std::uint32_t BackBufferAt(int x, int y)
{
    return kit::BackBuffer()[y * kit::kScreenWidth + x];
}

using testsupport::Scratch;

class BadPictures : public testing::Test {
protected:
    void SetUp() override { kit::FillBackBuffer(kGround); }
    void TearDown() override { kit::ReleasePictures(); }

    // Checks what loading the file at path gave against its table line.
    static void CheckLoaded(const Expected& e, int handle)
    {
        SCOPED_TRACE(e.name);
        if (e.refused) {
            EXPECT_EQ(handle, -1);
            EXPECT_EQ(kit::FindPicture(handle), nullptr);
            kit::FillBackBuffer(kGround);
            EXPECT_EQ(DrawImageAt(0, 0, handle, 1), -1);
            EXPECT_EQ(BackBufferAt(0, 0), kGround);
            return;
        }
        ASSERT_GT(handle, 0);
        const kit::Picture* picture = kit::FindPicture(handle);
        ASSERT_NE(picture, nullptr);
        ASSERT_EQ(picture->width, e.width);
        ASSERT_EQ(picture->height, e.height);
        ASSERT_EQ(picture->pixels.size(), static_cast<std::size_t>(e.width) * e.height);
        for (const Expected::Pixel& p : e.pixels) {
            const std::uint32_t got = picture->pixels[static_cast<std::size_t>(p.y) * e.width + p.x];
            if ((p.argb >> 24) == 0)
                EXPECT_EQ(got >> 24, 0u) << p.x << "," << p.y;   // clear: its colour never shows
            else
                EXPECT_EQ(got, p.argb) << p.x << "," << p.y;
        }
    }

    // Draws the picture at the corners, past every edge and far away; an
    // opaque pixel drawn at (0, 0) must land where it belongs.
    static void CheckDraws(const Expected& e, int handle)
    {
        SCOPED_TRACE(e.name);
        const int places[][2] = {{-e.width + 1, -e.height + 1}, {639, 479}, {-5, 300}, {320, -e.height + 1},
                                 {INT_MAX, INT_MAX},            {INT_MIN, INT_MIN}, {-e.width, 0}, {640, 480},
                                 {0, 0}};
        for (const auto& at : places) EXPECT_EQ(DrawImageAt(at[0], at[1], handle, 1), 0);
        for (const Expected::Pixel& p : e.pixels) {
            if ((p.argb >> 24) != 0xFF || p.x >= kit::kScreenWidth || p.y >= kit::kScreenHeight) continue;
            EXPECT_EQ(BackBufferAt(p.x, p.y), p.argb) << p.x << "," << p.y;
        }
    }

    static constexpr std::uint32_t kGround = 0xFF123456u;
};

TEST_F(BadPictures, EachGivesTheResultItsTableNames)
{
    const std::vector<Expected> all = AllExpected();
    ASSERT_GE(all.size(), 40u);
    for (const Expected& e : all) {
        const int handle = Load(kFolder / e.name);
        CheckLoaded(e, handle);
        if (!e.refused && handle > 0) CheckDraws(e, handle);
    }
}

// Loading prints nothing, whatever the file: the game's output is no place
// for the decoder's complaints about a damaged picture.
TEST_F(BadPictures, LoadingPrintsNothing)
{
    const Scratch dir("stderr-");
    ASSERT_FALSE(dir.Path().empty());
    const fs::path captured = dir.Path() / "stderr";
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int into = open(captured.string().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(saved, 0);
    ASSERT_GE(into, 0);
    dup2(into, STDERR_FILENO);
    close(into);
    int loaded = 0;
    for (const Expected& e : AllExpected()) loaded += Load(kFolder / e.name) > 0;
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    EXPECT_GT(loaded, 0);
    EXPECT_EQ(fs::file_size(captured), 0u) << "loading printed:\n" << std::ifstream(captured).rdbuf();
}

TEST_F(BadPictures, EveryFileInTheFolderHasATableLine)
{
    std::map<std::string, int> listed;
    for (const Expected& e : AllExpected()) ++listed[e.name];
    for (const auto& entry : fs::directory_iterator(kFolder)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".txt") continue;
        EXPECT_EQ(listed[name], 1) << name << " must have exactly one line in a table";
    }
    for (const auto& [name, count] : listed) EXPECT_TRUE(fs::exists(kFolder / name)) << name;
}

// A folder, a missing file, and what the system has that is neither a file
// nor missing: links that lead nowhere or to a device that never ends, and
// the names of devices, which must not be read (the console would wait for
// a key).
TEST_F(BadPictures, WhatIsNoFileIsRefused)
{
    const Scratch dir("not-files-");
    ASSERT_FALSE(dir.Path().empty());
    fs::create_directories(dir.Path() / "folder.png");
    testsupport::CasesMade cases = testsupport::MakeNotFiles(dir.Path());
    cases.made.insert(cases.made.begin(), {{"a folder", dir.Path() / "folder.png"},
                                           {"a file that is not there", dir.Path() / "missing.png"}});
    for (const std::string& note : cases.notMade) std::printf("not checked here: %s\n", note.c_str());
    for (const testsupport::Case& c : cases.made) {
        EXPECT_EQ(Load(c.path), -1) << c.what << ": " << c.path.string();
    }
    EXPECT_EQ(LoadImageHandle(nullptr, 1), -1);
    EXPECT_EQ(LoadImageHandle("", 1), -1);
}

// A pipe where a picture should be, with no one writing to it: opening it to
// read would wait for a writer, or reading it for data, for ever, and the
// game would never start. If the load has not come back after a generous
// while, the wait is ended here so that it can, and the test fails.
TEST_F(BadPictures, APipeInPlaceOfAPictureIsRefusedWithoutWaiting)
{
    const Scratch dir("pipe-");
    ASSERT_FALSE(dir.Path().empty());
    testsupport::SilentPipe pipe(dir.Path());
    ASSERT_TRUE(pipe.Made());

    std::promise<int> loaded;
    std::future<int> result = loaded.get_future();
    std::thread load([&] { loaded.set_value(LoadImageHandle(pipe.Path().string().c_str(), 1)); });
    const bool cameBack = result.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!cameBack) pipe.EndWaits();
    load.join();
    EXPECT_TRUE(cameBack) << "loading from a pipe waited for a writer";
    EXPECT_EQ(result.get(), -1);
}

// The child that loads a file in the memory test below, and the variable
// that names the file.
constexpr char kLoadMeasured[] = "load measured";
constexpr char kPictureVariable[] = "HONO_TEST_PICTURE";
constexpr long kAllowedRiseKb = 64 * 1024;

// Loads the file and says how that went: 0 refused within the allowed rise
// of peak memory, 1 loaded, 2 no peak known, 3 memory rose past it.
int LoadMeasured()
{
    testsupport::ForgetPeakMemory();
    const long before = testsupport::PeakMemoryKb();
    const int handle = LoadImageHandle(testsupport::EnvironmentValue(kPictureVariable).c_str(), 1);
    const long rise = testsupport::PeakMemoryKb() - before;
    return handle != -1 ? 1 : before < 0 ? 2 : rise > kAllowedRiseKb ? 3 : 0;
}
const bool registered = testsupport::RegisterChildRole(kLoadMeasured, &LoadMeasured);

// A file that declares a picture past the limits is refused from its header:
// nothing picture-sized is ever allocated. Each is loaded in a child process
// that measures how far its own peak memory rises; a loader that trusted the
// header would need gigabytes, and the child's end keeps that from the tests.
TEST_F(BadPictures, HugeDeclaredSizesAreRefusedWithoutTheirMemory)
{
    ASSERT_TRUE(registered);
    for (const char* name :
         {"huge-100000x100000.png", "huge-20000x20000.png", "huge-16384x4097.png", "wide-16385x1.png"}) {
        testsupport::ChildProcess child(kLoadMeasured, {{kPictureVariable, testsupport::Utf8(kFolder / name)}});
        ASSERT_TRUE(child.Started());
        const std::optional<testsupport::Ending> ending = child.Wait(std::chrono::seconds(60));
        ASSERT_TRUE(ending.has_value()) << name << " still loads after 60 s";
        ASSERT_FALSE(ending->killed) << name;
        EXPECT_EQ(ending->status, 0) << name << ": 1 loaded, 2 no peak memory known, 3 memory rose past "
                                     << kAllowedRiseKb << " kB";
    }
}

// The game's twelve pictures, as it loads them.
const char* const kGamePictures[] = {"lumora0.png", "lumora1.png", "lumora2.png", "lumora3.png",
                                     "pirom0.png",  "pirom1.png",  "bg.png",      "block0.png",
                                     "block1.png",  "start.png",   "goal.png",    "clear.png"};

// Every bad file in turn takes the place of one of the game's pictures (the
// places taken in rotation); loading all twelve from that folder must leave
// out that one alone and load the other eleven as they are.
TEST_F(BadPictures, OneBadFileAmongTheGamePicturesLeavesOutThatOneAlone)
{
    const fs::path real = GAME_PICTURES;
    std::map<std::string, std::pair<int, int>> sizeOf;
    for (const char* name : kGamePictures) {
        const int handle = LoadImageHandle((real / name).string().c_str(), 1);
        ASSERT_GT(handle, 0) << name;
        sizeOf[name] = {kit::FindPicture(handle)->width, kit::FindPicture(handle)->height};
    }
    kit::ReleasePictures();

    const Scratch dir("game-");
    ASSERT_FALSE(dir.Path().empty());
    const fs::path game = dir.Path() / "game";
    const fs::path images = game / "data" / "image";
    int place = 0;
    for (const Expected& e : AllExpected()) {
        const std::string replaced = kGamePictures[place++ % 12];
        SCOPED_TRACE(e.name + " as " + replaced);
        fs::remove_all(game);
        fs::create_directories(images);
        for (const char* name : kGamePictures) fs::copy_file(real / name, images / name);
        fs::copy_file(kFolder / e.name, images / replaced, fs::copy_options::overwrite_existing);

        std::vector<int> handles;
        for (const char* name : kGamePictures) {
            const int handle = Load(images / name);
            handles.push_back(handle);
            if (name == replaced) {
                CheckLoaded(e, handle);
                continue;
            }
            ASSERT_GT(handle, 0) << name;
            const kit::Picture* picture = kit::FindPicture(handle);
            ASSERT_NE(picture, nullptr) << name;
            EXPECT_EQ(std::make_pair(picture->width, picture->height), sizeOf[name]) << name;
        }
        for (std::size_t i = 0; i < handles.size(); ++i)
            EXPECT_EQ(DrawImageAt(-3, 7, handles[i], 1), handles[i] > 0 ? 0 : -1) << kGamePictures[i];
        kit::ReleasePictures();
    }
}

}  // namespace
