#pragma once

// The text placement of text layers kept in their metadata ("velmor.text.
// transform", an affine matrix in a text form) and the removal of every text
// entry of a layer, for edits that turn live text into plain pixels.
// Stateless free functions; the text form never depends on the locale.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace velmor {

class Layer;

// [a, b, c, d, e, f]: x' = a·x + c·y + e, y' = b·x + d·y + f.
using LayerAffineTransform = std::array<double, 6>;

// Six numbers separated by white space (a full stop as decimal separator);
// none when one of them is missing or not finite. Text after the sixth
// number is ignored.
[[nodiscard]] std::optional<LayerAffineTransform> parse_layer_affine_transform(std::string_view text);
// The six numbers with 17 significant digits, separated by single blanks.
[[nodiscard]] std::string serialize_layer_affine_transform(const LayerAffineTransform& matrix);
// The matrix that applies `second` first and `first` after it.
[[nodiscard]] LayerAffineTransform compose_layer_affine_transform(const LayerAffineTransform& first,
                                                                  const LayerAffineTransform& second) noexcept;

// Erases the text description keys, "velmor.text.source_block" and
// "velmor.ocr.line", and the preserved PSD text blocks ("TySh", "tySh");
// the pixels stay. Revisions move through the mutable metadata access.
void clear_layer_text_metadata(Layer& layer);

}  // namespace velmor
