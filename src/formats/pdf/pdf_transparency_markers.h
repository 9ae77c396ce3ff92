#pragma once

// Transparency groups through a painter that cannot express them: the
// editable page writer fills a 1 x 1 rectangle in a marker colour that
// encodes the group's number where the group belongs, and the transparency
// pass later cuts each such fill out of the decoded content stream and puts
// the invocation of the group's graphics state and form in its place. Pure;
// any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velmor::pdf {

// 16-bit channels, v standing for v / 65535; painted opaque.
struct MarkerColor {
    std::uint16_t red = 0;
    std::uint16_t green = 0;
    std::uint16_t blue = 0;

    bool operator==(const MarkerColor&) const = default;
};

// a b c d e f in PDF order: x, y maps to (a x + c y + e, b x + d y + f).
using Matrix = std::array<double, 6>;
inline constexpr Matrix kIdentityMatrix{1, 0, 0, 1, 0, 0};

struct RewrittenContent {
    bool ok = false;                           // the scan reached the end; the rest is meaningless otherwise
    std::string content;                       // decoded, uncompressed
    std::vector<std::uint32_t> group_numbers;  // of the replaced paints, in content order
    Matrix base_matrix = kIdentityMatrix;      // the matrix in force at the first q
};

// Red 0x5A3D, green the high and blue the low 16 bits of the group number.
[[nodiscard]] MarkerColor transparency_marker_color(std::uint32_t group) noexcept;

// Every fill of a path in a marker colour replaced by
// "q <inverse of the matrix in force> cm /PGSn gs /PFmn Do Q\n". Fails on Q
// with an empty stack, a cm without six numbers, a marker paint under a
// matrix without inverse, and any inline image.
[[nodiscard]] RewrittenContent rewrite_markers(std::span<const std::uint8_t> content);

// "PGS" and "PFm" followed by the group number: its resource names.
[[nodiscard]] std::string group_state_name(std::uint32_t group);
[[nodiscard]] std::string group_form_name(std::uint32_t group);

// The six values as PDF reals separated by single blanks.
[[nodiscard]] std::string matrix_text(const Matrix& matrix);

// No value when the determinant is not finite or below 1e-12 in magnitude.
[[nodiscard]] std::optional<Matrix> inverted(const Matrix& matrix) noexcept;

}  // namespace velmor::pdf
