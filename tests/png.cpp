/*
 * Turns the bytes of a PNG into rows of plain RGB. Read walks the chunks, taking the size and
 * pixel layout from IHDR and joining the IDAT data, then inflates it, has Unfilter restore the
 * rows and copies out the colours. Each failure returns its own message and leaves Rgb as it was,
 * though Width and Height may already be set.
 */
#include "png.h"

#include <zlib.h>

#include <cstdlib>

namespace png {
namespace {

// The cast keeps bytes from 0x80 up from being sign-extended over the higher ones.
uint32_t BigEndian32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (size_t k = 0; k < 4; ++k) value = value << 8 | static_cast<uint8_t>(bytes[at + k]);
  return value;
}

// Ties go to left, then up, as the format requires. With left 10, up 20 and up_left 15 the guess
// is 15, so up_left is returned.
uint8_t Paeth(int left, int up, int up_left) {
  const int guess = left + up - up_left;
  const int to_left = std::abs(guess - left), to_up = std::abs(guess - up),
            to_up_left = std::abs(guess - up_left);
  if (to_left <= to_up && to_left <= to_up_left) return static_cast<uint8_t>(left);
  return static_cast<uint8_t>(to_up <= to_up_left ? up : up_left);
}

// Undoes each row's filter in place; the rows follow their filter bytes.
bool Unfilter(std::vector<uint8_t>& data, size_t row_bytes, size_t rows, size_t pixel_bytes) {
  for (size_t row = 0; row < rows; ++row) {
    uint8_t* line = &data[row * (row_bytes + 1) + 1];
    // Rows are restored from the top down, so the row above already holds its final bytes.
    const uint8_t* above = row == 0 ? nullptr : line - (row_bytes + 1);
    const int filter = line[-1];
    for (size_t k = 0; k < row_bytes; ++k) {
      // One whole pixel back is the same channel of the neighbour; outside the picture it counts
      // as 0.
      const int left = k >= pixel_bytes ? line[k - pixel_bytes] : 0;
      const int up = above ? above[k] : 0;
      const int up_left = above && k >= pixel_bytes ? above[k - pixel_bytes] : 0;
      int add;
      switch (filter) {
        case 0:
          add = 0;
          break;
        case 1:
          add = left;
          break;
        case 2:
          add = up;
          break;
        case 3:
          add = (left + up) / 2;
          break;
        case 4:
          add = Paeth(left, up, up_left);
          break;
        default:
          return false;
      }
      // The sum wraps modulo 256: 200 + 100 gives 44.
      line[k] = static_cast<uint8_t>(line[k] + add);
    }
  }
  return true;
}

}  // namespace

std::string Read(const std::string& bytes, Image& image) {
  if (bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return "no PNG signature";
  std::string compressed;
  size_t pixel_bytes = 0;
  // Twelve bytes are the least a chunk takes: length, type and checksum, four each.
  for (size_t at = 8; at + 12 <= bytes.size();) {
    const size_t length = BigEndian32(bytes, at);
    if (at + 12 + length > bytes.size()) return "a chunk runs past the end";
    const std::string type = bytes.substr(at + 4, 4);
    const size_t data = at + 8;
    if (type == "IHDR") {
      image.Width = static_cast<int>(BigEndian32(bytes, data));
      image.Height = static_cast<int>(BigEndian32(bytes, data + 4));
      const int depth = static_cast<uint8_t>(bytes[data + 8]);
      const int colour = static_cast<uint8_t>(bytes[data + 9]);
      const int interlace = static_cast<uint8_t>(bytes[data + 12]);
      if (depth != 8 || (colour != 2 && colour != 6) || interlace != 0) {
        return "not an 8-bit RGB or RGBA picture without interlace";
      }
      pixel_bytes = colour == 2 ? 3 : 4;
    } else if (type == "IDAT") {
      // The IDAT chunks together hold one zlib stream, which may be cut anywhere, so it is
      // inflated only once joined.
      compressed += bytes.substr(data, length);
    }
    at = data + length + 4;
  }
  if (pixel_bytes == 0) return "no IHDR chunk";
  const size_t row_bytes = static_cast<size_t>(image.Width) * pixel_bytes;
  const size_t rows = static_cast<size_t>(image.Height);
  // Each row has one filter byte in front: 2 RGB pixels by 3 rows need (6 + 1) * 3 = 21 bytes.
  std::vector<uint8_t> data((row_bytes + 1) * rows);
  uLongf size = data.size();
  if (uncompress(data.data(), &size, reinterpret_cast<const Bytef*>(compressed.data()),
                 compressed.size()) != Z_OK ||
      size != data.size()) {
    return "the picture's data does not inflate to its size";
  }
  if (!Unfilter(data, row_bytes, rows, pixel_bytes)) return "an unknown row filter";
  image.Rgb.clear();
  for (size_t row = 0; row < rows; ++row) {
    for (size_t k = 0; k < row_bytes; k += pixel_bytes) {
      const uint8_t* pixel = &data[row * (row_bytes + 1) + 1 + k];
      // Three bytes are copied whatever the pixel's size, which drops the alpha of RGBA.
      image.Rgb.insert(image.Rgb.end(), pixel, pixel + 3);
    }
  }
  return "";
}

}  // namespace png
