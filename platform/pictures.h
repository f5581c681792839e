// Loading pictures from PNG files and keeping them under handles.
#pragma once

#include "back_buffer.h"

#include <optional>
#include <string>

namespace kit {

// Largest picture accepted, per side and in pixels: a file that declares
// more is refused before anything is decoded.
constexpr int kMaxPictureSide = 16384;
constexpr long long kMaxPicturePixels = 1LL << 26;

// Decodes a PNG file into 8-bit channels with alpha. A picture with an alpha
// channel or a tRNS chunk (transparent palette entries or one transparent
// grey level or colour) keeps its alpha; in one with neither, pure black
// pixels become transparent. Empty when the file is missing, unreadable, not
// a PNG, too large or corrupt.
std::optional<Picture> DecodePicture(const std::string& path);

// The picture behind a handle, or null for any value that is not one.
const Picture* FindPicture(int handle);

// Forgets every picture; their handles draw nothing from now on.
void ReleasePictures();

}  // namespace kit
