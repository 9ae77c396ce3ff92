#pragma once

// PSD path records: every piece of vector geometry in a PSD file (vector
// masks, the document's path resources, custom shapes) is a stream of
// 26-byte big-endian records: a u16 selector, then a subpath length record
// (0 closed, 3 open), knots (1, 2 closed, 4, 5 open; smooth first) with six
// 8.24 fixed-point coordinates as fractions of the canvas, the path fill
// rule (6), the clipboard (7, skipped) and the initial fill rule (8).
// Coordinates come back to within 1/16777216 of the extent. Pure functions;
// malformed streams give none, never an exception.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/vector/vector_path.h"

namespace velmor::psd {

inline constexpr std::size_t kPathRecordSize = 26;

// The records from `offset` on, as many whole records as fit; none for a
// selector above 8, a knot outside a subpath, a subpath with more or fewer
// knots than its length record announced, or an operation outside -1..3.
// An operation of -1 takes that of the subpath before when it continues its
// group, else exclude (0).
[[nodiscard]] std::optional<VectorPath> parse_records(std::span<const std::uint8_t> bytes, std::size_t offset,
                                                      int width, int height);

// None for fewer than one whole record, otherwise parse_records from 0.
[[nodiscard]] std::optional<VectorPath> parse_path_resource_records(std::span<const std::uint8_t> records,
                                                                    int width, int height);

// Appends the fill rule records and one length record and its knots per
// subpath; a subpath with the group of the one before continues that group
// (operation -1). A subpath of more than 65535 anchors throws
// std::runtime_error "PSD field is too large: path knot count".
void append_path_records(std::vector<std::uint8_t>& out, const VectorPath& path, int width, int height);

}  // namespace velmor::psd
