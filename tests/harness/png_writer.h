// Saves pictures as PNG files that any viewer opens, without a library:
// the pixel data goes into uncompressed deflate blocks.
#pragma once

#include "bmp_writer.h"

#include <string>
#include <vector>

// `pixels` holds width * height colours, row by row from the top.
// Throws std::runtime_error if the file can't be written.
void write_png(const std::string &path, int width, int height, const std::vector<Rgb> &pixels);
