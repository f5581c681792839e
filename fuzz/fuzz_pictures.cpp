// Fuzzes picture loading and drawing through the real kit: each input is
// written to a file in a private temporary folder, loaded with
// LoadImageHandle, and a picture it gives is checked and drawn at the
// corners, past every edge and far away. No window is needed for either.
#include "back_buffer.h"
#include "kit.h"
#include "pictures.h"

#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string folder;
std::string file;

void RemoveFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// Reports through the sanitizers' own channel, which libFuzzer keeps open
// when it silences the target's output (-close_fd_mask), then crashes, so
// that libFuzzer keeps the input.
[[noreturn]] void Fail(const char* what)
{
    const std::string summary = std::string("fuzz_pictures: ") + what;
    __sanitizer_report_error_summary(summary.c_str());
    std::abort();
}

bool WriteInput(const std::uint8_t* data, std::size_t size)
{
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (f == nullptr) return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && written;
}

// What every picture the kit hands out must look like.
void CheckPicture(const kit::Picture& p)
{
    if (p.width <= 0 || p.height <= 0 || p.width > kit::kMaxPictureSide || p.height > kit::kMaxPictureSide ||
        static_cast<long long>(p.width) * p.height > kit::kMaxPicturePixels)
        Fail("a picture's size is outside the limits");
    if (p.pixels.size() != static_cast<std::size_t>(p.width) * p.height) Fail("pixels do not match the size");
    if (p.rowStart.size() != static_cast<std::size_t>(p.height) + 1 || p.rowStart.front() != 0 ||
        p.rowStart.back() != static_cast<int>(p.spans.size()))
        Fail("row starts do not cover the spans");
    for (int y = 0; y < p.height; ++y) {
        if (p.rowStart[y] > p.rowStart[y + 1]) Fail("row starts go backwards");
        int end = 0;
        for (int i = p.rowStart[y]; i < p.rowStart[y + 1]; ++i) {
            const kit::Picture::Span& s = p.spans[i];
            if (s.x < end || s.length <= 0 || s.x + s.length > p.width) Fail("a span leaves its row");
            end = s.x + s.length;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string name = (std::filesystem::temp_directory_path() / "fuzz-pictures-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) Fail("no temporary folder");
    folder = name;
    file = folder + "/input.png";
    std::atexit(RemoveFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!WriteInput(data, size)) Fail("cannot write the input file");
    const int handle = LoadImageHandle(file.c_str(), 1);
    if (handle == -1) {
        if (DrawImageAt(0, 0, handle, 1) != -1) Fail("handle -1 drew");
    } else {
        const kit::Picture* picture = kit::FindPicture(handle);
        if (picture == nullptr) Fail("a handle without a picture");
        CheckPicture(*picture);
        const int w = picture->width;
        const int h = picture->height;
        const int places[][2] = {
            {0, 0},   {-w + 1, -h + 1}, {639, 479}, {-5, 300}, {kit::kScreenWidth - w, kit::kScreenHeight - h},
            {-w, -h}, {640, 480},       {320, -h + 1}, {-w + 1, 240}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MIN},
            {INT_MIN, 0}, {0, INT_MAX},
        };
        for (const auto& at : places)
            if (DrawImageAt(at[0], at[1], handle, 1) != 0) Fail("a picture did not draw");
    }
    kit::ReleasePictures();
    if (kit::FindPicture(1) != nullptr) Fail("a released picture is still there");
    return 0;
}
