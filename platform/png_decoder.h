// Decoding a PNG file with libpng into a picture's 0xAARRGGBB pixels.
#pragma once

#include "back_buffer.h"

#include <cstdio>

namespace kit {

// Decodes the PNG file open in file into picture's size and pixels, every
// colour type and bit depth to 8-bit channels with alpha: samples as
// stored, 16-bit ones cut to their high byte, palette entries and a tRNS
// colour turned into alpha, no gamma or colour profile applied. alphaCounts
// tells whether the file has an alpha channel or a tRNS chunk. False, with
// picture left in no particular state, for a file that is no PNG, declares
// a picture past the limits in pictures.h, is damaged anywhere or is cut short.
bool DecodePng(std::FILE* file, Picture& picture, bool& alphaCounts);

}  // namespace kit
