#pragma once

// SVG import's entry: recognising SVG and SVGZ data, inflating SVGZ within a
// size limit, checking the root element and sizing the canvas from the
// root's width, height, viewBox and preserveAspectRatio. Runs on the calling
// thread and keeps no state between calls.

#include "core/model/document.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::svg {

// ".svg" and ".svgz".
[[nodiscard]] const std::vector<std::string>& svg_extensions();

// True for gzip data, and for data with "<svg" or "<?xml" in its first 512
// bytes; any XML document passes, the root check of the read rejects it.
[[nodiscard]] bool sniff(std::span<const std::uint8_t> bytes) noexcept;

// The member of SVGZ (gzip) data inflated, within the reader's 256 MiB limit;
// throws std::runtime_error with the reader's SVGZ messages. Lets other
// renderers be handed the file inflated, under the same limit.
[[nodiscard]] std::vector<std::uint8_t> inflate_svgz_data(std::span<const std::uint8_t> bytes);

// The elements a renderer visits to draw the file, every <use> counting the
// elements it draws again (a cycle adds nothing); saturates at the largest
// 64-bit value. Lets the open road refuse a file that would keep another
// renderer busy for minutes. Throws std::runtime_error when the data is no
// readable XML within the parser's limits.
[[nodiscard]] std::uint64_t expanded_element_count(std::span<const std::uint8_t> bytes);

// The picture of a base64 "data:image/" URI (PNG or JPEG, at most 4096 pixels
// on a side) as RGBA, or none; reports nothing.
[[nodiscard]] std::optional<PixelBuffer> decode_data_uri_image(std::string_view uri);

// Why a layer's content is baked into an image by the SVG writer.
enum class BakedContentKind : std::uint8_t {
    text_layer = 0,
    pixel_layer = 1,
    smart_object = 2,
    adjustment_layer = 3,
    blend_mode = 4,
    shape_layer = 5,
    group = 6,
    clipping_group = 7,
    layer_mask = 8,
    merged = 9,
};

struct BakedContent {
    BakedContentKind kind = BakedContentKind::pixel_layer;
    std::string layer_name;
};

class DocumentIo {
public:
    // The UTF-8 text of an SVG 1.1 file. Groups and shape layers stay
    // elements; what SVG cannot express is flattened into embedded PNG
    // images. Each distinct warning is appended once to `warnings` (may be
    // null). Throws std::runtime_error "Cannot export an empty document as
    // SVG" for a canvas without area, and the embedding's errors.
    [[nodiscard]] static std::vector<std::uint8_t> write(const Document& document,
                                                         std::vector<std::string>* warnings);
    // `write`, the file replaced atomically.
    static void write_file(const Document& document, const std::filesystem::path& path,
                           std::vector<std::string>* warnings);
    // The layers `write` would bake into images, in the order the walk meets
    // them; empty for a canvas without area. Renders nothing.
    [[nodiscard]] static std::vector<BakedContent> baked_content(const Document& document);

    // The document of an SVG or SVGZ file. Each distinct notice is appended
    // once to `warnings` (may be null). Throws std::runtime_error with a
    // sentence for the user; nothing partial is returned.
    [[nodiscard]] static Document read(std::span<const std::uint8_t> bytes, std::vector<std::string>* warnings);
};

}  // namespace velmor::svg
