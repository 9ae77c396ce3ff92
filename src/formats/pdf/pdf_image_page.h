#pragma once

// One PDF page written as an image: the encoded image stream, its soft mask
// and the hidden text over it, as the image PDF writer serializes them, with
// the Flate encoding of samples under the PNG Up predictor that lossless page
// images and soft masks use. Plain values; any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velmor::pdf {

// One line of invisible text in page points: origin at the page's lower
// left, y up; (x, y) starts the baseline, `height` is the font size and
// `angle` the baseline direction in degrees counter-clockwise.
struct TextLine {
    std::string text;  // UTF-8
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    double angle = 0.0;
};

// One image XObject.
struct ImageStream {
    std::vector<std::uint8_t> data;  // exactly the bytes between "stream" and "endstream"
    std::string filter;              // without the slash; empty for none
    std::string decode_parms;        // a complete dictionary text; empty for none
    std::string color_space;         // "/DeviceRGB", "/DeviceGray", "/DeviceCMYK"; empty for soft masks
    std::string decode;              // Decode array text; empty for none
    std::shared_ptr<const std::vector<std::uint8_t>> icc_profile;  // wins over color_space when set
    int icc_components = 0;
    int bits_per_component = 8;
    int width = 0;
    int height = 0;
};

struct ImagePage {
    double width_pt = 0.0;
    double height_pt = 0.0;
    int rotation = 0;  // 0, 90, 180 or 270
    std::optional<std::array<double, 6>> placement;  // none: the image fills the page
    ImageStream image;
    std::optional<ImageStream> soft_mask;  // only when some pixel is not opaque
    std::vector<TextLine> text_lines;
};

// Rows of width × components bytes, each prefixed with the filter byte 2 and
// holding its difference from the row above, compressed with zlib at level 6.
// Throws std::runtime_error "The document could not be rendered for PDF
// export." when the samples do not fill the rows or compression fails.
[[nodiscard]] std::vector<std::uint8_t> flate_with_up_predictor(std::span<const std::uint8_t> samples, int width,
                                                                int height, int components);
// "<< /Predictor 12 /Colors c /BitsPerComponent 8 /Columns w >>".
[[nodiscard]] std::string up_predictor_parms(int width, int components);

}  // namespace velmor::pdf
