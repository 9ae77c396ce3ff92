#pragma once

// The model-free halves around the line recognition model: one detected line
// cut out along its quadrilateral into the recognizer's tensor, the model's
// character list read from its YAML configuration, greedy CTC decoding of the
// class probabilities, and the decoded words placed on the line. Pure
// functions; any thread.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ocr/recognition.h"

namespace velmor::ocr {

// Planar blue, green, red planes of 48 rows × padded_width floats in [-1, 1];
// columns from `width` on are 0 (middle grey).
struct LineInput {
    int width = 0;          // columns holding the line, 1 to 3200
    int padded_width = 0;   // at least 160
    bool vertical = false;  // the line was at least 1.5 times as tall as wide and turned
    std::vector<float> values;
};

struct DecodedCharacter {
    std::string text;  // UTF-8, possibly empty
    int step = 0;      // the output time step that produced it
};

struct DecodedLine {
    std::string text;
    std::vector<DecodedCharacter> characters;
    double confidence = 0.0;  // mean winning probability, 0 when nothing was emitted
};

// `quad` is a detection's crop quad. Throws std::invalid_argument for an empty view.
[[nodiscard]] LineInput line_input(const ImageView& image, const Quad& quad);

// The entries under "  character_dict:". Throws std::runtime_error when there are none.
[[nodiscard]] std::vector<std::string> character_list_from_yaml(std::string_view yaml);

// Class 0 is the blank, class k entry k - 1, class n + 1 a space. Throws
// std::runtime_error when the shape does not fit the list.
[[nodiscard]] DecodedLine decode_line(std::span<const float> probabilities, int steps, int classes,
                                      const std::vector<std::string>& characters);

// Words along the crop quad; `share` is LineInput width ÷ padded_width.
[[nodiscard]] std::vector<Word> words_from_decoded_line(const DecodedLine& line, int steps, double share,
                                                        const Quad& crop_quad);

// The words projected onto the line quad; words wholly off it are dropped.
[[nodiscard]] std::vector<Word> words_on_line(const std::vector<Word>& words, const Quad& line_quad);

}  // namespace velmor::ocr
