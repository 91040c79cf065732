/*
 * Keeps one constant table of record layouts and picks a row by exact configuration size, falling
 * back to the last row.
 */
#include "formats.h"

#include <array>

namespace quendril {
namespace {

constexpr CountField U16(size_t offset) { return {offset, 2, false}; }
constexpr CountField S32(size_t offset) { return {offset, 4, true}; }

constexpr RecordLayout Modern(std::string_view name, size_t config_size) {
  return {name, config_size, 562, 275, 316, 560, 2, S32(482), S32(498), S32(502), true};
}

// The classic row must stay last, because ClassicLayout takes whatever row ends the table.
constexpr std::array<RecordLayout, 6> kLayouts = {{
    {"y2ka", 9473, 512, 0, 41, 362, 2, U16(431), U16(435), U16(437), true},
    Modern("1.20", 11392),
    Modern("1.25", 11422),
    Modern("1.25-late", 11471),
    Modern("1.30", 11473),
    {"classic", 9471, 1567, 0, 41, 373, 1, U16(423), U16(427), U16(429), false},
}};

}  // namespace

std::span<const RecordLayout> RecordLayouts() { return kLayouts; }

const RecordLayout& ClassicLayout() { return kLayouts.back(); }

const RecordLayout& LayoutForConfigSize(int64_t size) {
  for (const RecordLayout& layout : kLayouts) {
    if (static_cast<int64_t>(layout.ConfigSize) == size) return layout;
  }
  // A size of 9472 equals no row's, so it gets the classic layout just as 9471 does.
  return ClassicLayout();
}

}  // namespace quendril
