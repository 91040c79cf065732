// Screenshots read back: the 8-bit RGB and RGBA PNG files, not interlaced,
// that a browser writes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace png {

struct Image {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Rgb;  // three bytes a pixel, row after row

  std::array<uint8_t, 3> At(int x, int y) const {
    const size_t at =
        (static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)) * 3;
    return {Rgb[at], Rgb[at + 1], Rgb[at + 2]};
  }
};

// The picture in the file's bytes; an empty string when it is one, else what
// is wrong with it.
std::string Read(const std::string& bytes, Image& image);

}  // namespace png
