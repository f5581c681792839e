#include "pictures.h"

#include "kit.h"
#include "png_decoder.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

namespace kit {
namespace {

std::vector<Picture> pictures;   // handle h is pictures[h - 1]

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

std::optional<Picture> DecodePicture(const std::string& path)
{
    // Only a regular file can hold a picture; opening anything else to read,
    // a named pipe with no writer say, could wait for ever.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    const File file(std::fopen(path.c_str(), "rb"));
    Picture picture;
    bool alphaCounts = false;
    if (!file || !DecodePng(file.get(), picture, alphaCounts)) return std::nullopt;
    // A picture without an alpha channel or a tRNS chunk has alpha 255
    // everywhere; in it pure black is what stays undrawn.
    if (!alphaCounts) {
        for (std::uint32_t& p : picture.pixels) p = (p & 0x00FFFFFFu) == 0 ? 0u : (p | kOpaqueBlack);
    }
    BuildSpans(picture);
    return picture;
}

const Picture* FindPicture(int handle)
{
    if (handle <= 0 || static_cast<std::size_t>(handle) > pictures.size()) return nullptr;
    return &pictures[static_cast<std::size_t>(handle) - 1];
}

void ReleasePictures()
{
    pictures.clear();
    pictures.shrink_to_fit();
}

}  // namespace kit

int LoadImageHandle(const char* path, int)
{
    if (path == nullptr) return -1;
    std::optional<kit::Picture> picture = kit::DecodePicture(path);
    if (!picture) return -1;
    kit::pictures.push_back(std::move(*picture));
    return static_cast<int>(kit::pictures.size());
}

int DrawImageAt(int x, int y, int handle, int)
{
    const kit::Picture* picture = kit::FindPicture(handle);
    if (picture == nullptr) return -1;
    kit::DrawPicture(*picture, x, y);
    return 0;
}
