#include "png_decoder.h"

#include "pictures.h"

#include <png.h>

#include <bit>
#include <cstdint>
#include <cstring>

namespace kit {
namespace {

// The most memory libpng may set aside for one chunk other than the pixel
// data. The only such chunks it reads here, the palette and tRNS, are a few
// hundred bytes at most (the others are passed over unread, however long);
// this keeps a bound should that ever change.
constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t{4} << 20;

std::uint32_t BigEndian32(const unsigned char* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Reads the PNG signature and header chunk and checks the declared size, so
// that a file claiming a huge picture is refused before any decoding.
bool HasAcceptablePngHeader(std::FILE* file)
{
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    unsigned char head[8 + 8 + 13];
    if (std::fread(head, sizeof head, 1, file) != 1) return false;
    if (std::memcmp(head, signature, sizeof signature) != 0) return false;
    if (BigEndian32(head + 8) != 13 || std::memcmp(head + 12, "IHDR", 4) != 0) return false;
    const std::uint32_t width = BigEndian32(head + 16);
    const std::uint32_t height = BigEndian32(head + 20);
    if (width == 0 || height == 0) return false;
    if (width > kMaxPictureSide || height > kMaxPictureSide) return false;
    return static_cast<long long>(width) * height <= kMaxPicturePixels;
}

// Walks the file's chunks from the signature to the end chunk and checks
// that each lies wholly inside the file, so that a file cut short anywhere,
// or a chunk whose length is damaged, is refused before libpng sets aside
// memory for what the file only claims to hold.
bool ChunksLieInsideFile(std::FILE* file)
{
    if (std::fseek(file, 0, SEEK_END) != 0) return false;
    const long long size = std::ftell(file);
    long long at = 8;
    while (at + 12 <= size) {
        unsigned char head[8];
        if (std::fseek(file, static_cast<long>(at), SEEK_SET) != 0 || std::fread(head, sizeof head, 1, file) != 1)
            return false;
        at += 12 + static_cast<long long>(BigEndian32(head));
        if (at > size) return false;
        if (std::memcmp(head + 4, "IEND", 4) == 0) return true;
    }
    return false;
}

// libpng's callbacks. An error goes back to the setjmp in ReadPixels; no
// message is printed, neither for an error nor for a warning (a warning is
// about something libpng passes over, such as an ancillary chunk with a
// wrong CRC).
[[noreturn]] void StopDecoding(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

// What libpng reads from: the file, and whether every row of the picture
// has been read.
struct Source {
    std::FILE* file = nullptr;
    bool rowsRead = false;
};

// Once every row is read the pixel data's zlib stream has ended, and libpng
// itself refuses data left in the IDAT chunk that ended it; a further IDAT
// chunk with data it would pass over without a word, so each chunk header
// it reads from then on is checked here, and such a chunk refused alike.
void ReadFromFile(png_structp png, png_bytep data, std::size_t length)
{
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (std::fread(data, 1, length, source->file) != length) png_error(png, "the file ends early");
    if (source->rowsRead && (png_get_io_state(png) & PNG_IO_MASK_LOC) == PNG_IO_CHUNK_HDR && length == 8 &&
        BigEndian32(data) != 0 && std::memcmp(data + 4, "IDAT", 4) == 0)
        png_error(png, "data after the end of the pixel data");
}

// Asks libpng for 8-bit pixels with alpha whatever the file holds, laid
// out in memory as 0xAARRGGBB words (B, G, R, A on a little-endian machine).
// 16-bit samples are cut to their high byte (libpng compares a tRNS colour
// before it cuts them); grey, palette and tRNS expand to RGB with alpha, and
// a picture with no alpha gets 255 everywhere.
void AskForArgb(png_structp png, png_infop info)
{
    if (png_get_bit_depth(png, info) == 16) png_set_strip_16(png);
    png_set_expand(png);
    if ((png_get_color_type(png, info) & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
    if constexpr (std::endian::native == std::endian::little) {
        png_set_bgr(png);
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    } else {
        png_set_swap_alpha(png);
        png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
    }
}

// Reads the whole file into picture; libpng's errors jump out of it, so it
// must hold nothing that needs a destructor while libpng runs.
void ReadAll(png_structp png, png_infop info, Picture& picture, bool& alphaCounts)
{
    // The header was checked before decoding; these limits hold for what
    // libpng reads of it now, which is what the pixels are sized by, should
    // the file have changed in between.
    png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    // Every ancillary chunk but tRNS is passed over unread (its CRC still
    // checked): gamma, colour profiles and text change nothing here.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (static_cast<long long>(width) * height > kMaxPicturePixels) png_error(png, "too large");
    alphaCounts = (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) != 0 ||
                  png_get_valid(png, info, PNG_INFO_tRNS) != 0;

    AskForArgb(png, info);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t{width} * 4) png_error(png, "not 32-bit pixels");

    // The rows go straight into the picture's pixels; an interlaced picture
    // fills in each row's pixels of every pass in place.
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    picture.pixels.resize(std::size_t{width} * height);
    // While the rows are read, what libpng would otherwise only warn about
    // is damage too: a wrong Adler-32, or data after the end of the zlib
    // stream in the IDAT chunk that ends it, is found only once the last row
    // is done.
    png_set_benign_errors(png, 0);
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, reinterpret_cast<png_bytep>(picture.pixels.data() + std::size_t{y} * width), nullptr);
    }
    png_set_benign_errors(png, 1);
    // The chunks after the pixel data, checked as far as the end chunk; an
    // IDAT chunk with data among them is refused (ReadFromFile).
    static_cast<Source*>(png_get_io_ptr(png))->rowsRead = true;
    png_read_end(png, nullptr);
}

// Where libpng's errors land. The longjmp leaves ReadAll's and libpng's
// frames behind without unwinding them, which is sound as none of them holds
// anything with a destructor.
bool ReadPixels(png_structp png, png_infop info, Picture& picture, bool& alphaCounts)
{
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    ReadAll(png, info, picture, alphaCounts);
    return true;
}

// Owns libpng's read and info structures.
struct Reader {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, StopDecoding, IgnoreWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    Reader() = default;
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    ~Reader() { png_destroy_read_struct(&png, &info, nullptr); }
};

}  // namespace

bool DecodePng(std::FILE* file, Picture& picture, bool& alphaCounts)
{
    if (!HasAcceptablePngHeader(file) || !ChunksLieInsideFile(file) || std::fseek(file, 0, SEEK_SET) != 0)
        return false;
    Reader reader;
    if (reader.info == nullptr) return false;
    Source source{file};
    png_set_read_fn(reader.png, &source, ReadFromFile);
    return ReadPixels(reader.png, reader.info, picture, alphaCounts);
}

}  // namespace kit
