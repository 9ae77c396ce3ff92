// Embedded pictures: an image element becomes a pixel layer over its box that
// keeps the data URI, decoded once the document is read; a data URI decoded
// on the spot serves pattern tiles and masks.

#include "formats/metadata/metadata_display_text.h"
#include "formats/svg/svg_importer_p.h"
#include "formats/svg/svg_values.h"

#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace velmor::svg {

namespace detail {

namespace {

// A missing attribute reads as "0", so an image without a width or height fails the size test in
// import_image and makes no layer.
double box_value(const XmlNode& element, const char* name) {
    const std::string* text = element.attribute(name);
    return number_or(text != nullptr ? std::string_view(*text) : std::string_view("0"), 0);
}

// Lowers ASCII letters only and copies no more than count characters, so a check of the scheme
// does not duplicate a whole embedded picture.
std::string lowered_prefix(std::string_view text, std::size_t count) {
    std::string out(text.substr(0, std::min(count, text.size())));
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

}  // namespace

std::optional<Layer> Importer::import_image(const XmlNode& element, const Style& style,
                                            const formats::Affine& parent_transform) {
    const std::string* href = element.attribute("href");
    if (href == nullptr) {
        return std::nullopt;
    }
    const std::string head = lowered_prefix(*href, 64);
    // 11 is the length of "data:image/". Searching backwards from position 0 tests the start of
    // the text only.
    if (head.size() < 11 || head.rfind("data:image/", 0) != 0) {
        notice("An external SVG image reference was skipped (only embedded data URIs import)");
        return std::nullopt;
    }
    // Counted before the size test, so an embedded image with an empty box still counts as a
    // drawable; count_layer runs only once a layer is certain.
    count_drawable();
    const std::string* own = element.attribute("transform");
    const formats::Affine m = formats::multiply(parent_transform, own != nullptr ? parse_transform(*own)
                                                                                 : formats::Affine{});
    const double x = box_value(element, "x");
    const double y = box_value(element, "y");
    const double width = box_value(element, "width");
    const double height = box_value(element, "height");
    // Negated so that NaN is rejected along with zero and negative sizes.
    if (!(width > 0) || !(height > 0)) {
        return std::nullopt;
    }
    if (std::abs(m.b) > 1e-6 || std::abs(m.c) > 1e-6) {
        notice("A rotated or skewed SVG image was imported axis-aligned");
    }
    const auto map = [&](double px, double py) {
        return std::pair{m.a * px + m.c * py + m.e, m.b * px + m.d * py + m.f};
    };
    const auto [x0, y0] = map(x, y);
    const auto [x1, y1] = map(x + width, y + height);
    // Bounds past what a layer can hold are clamped; the picture is scaled to them.
    const auto whole = [](double value) {
        // With both edges within ±1e9, right − left is at most 2e9 and still fits in an int.
        return static_cast<int>(std::clamp(std::round(value), -1.0e9, 1.0e9));
    };
    // A negative scale swaps the corners, so they are sorted: x 0 and width 10 under a scale of −1
    // give left −10 and right 0.
    const int left = whole(std::min(x0, x1));
    const int top = whole(std::min(y0, y1));
    const int right = whole(std::max(x0, x1));
    const int bottom = whole(std::max(y0, y1));
    count_layer();
    Layer layer(document.allocate_layer_id(), name_for(element, "Image"), LayerKind::pixel);
    // Keeps the original text, not the lowered prefix, because base64 distinguishes upper and
    // lower case.
    layer.metadata()["velmor.svg.pending_image"] = *href;
    // A box that rounds to nothing, such as one 0.3 wide starting at 0, still gets one pixel.
    layer.set_bounds(Rect{left, top, std::max(right - left, 1), std::max(bottom - top, 1)});
    layer.set_opacity(static_cast<float>(std::clamp(style.opacity, 0.0, 1.0)));
    layer.set_blend_mode(blend_mode_from_css(style.mix_blend_mode));
    layer.set_visible(!style.display_none && style.visible);
    return layer;
}

}  // namespace detail

std::optional<PixelBuffer> decode_data_uri_image(std::string_view uri) {
    const std::size_t comma = uri.find(',');
    if (comma == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string header = detail::lowered_prefix(uri, comma);
    // Only base64 data goes on; a percent-encoded URI returns nothing here.
    if (header.size() < 11 || header.rfind("data:image/", 0) != 0 || header.find(";base64") == std::string::npos) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    if (const std::size_t count = uri.size() - comma; count >= 4) {
        bytes.reserve(count / 4 * 3);
    }
    std::uint32_t bits = 0;
    int pending = 0;
    for (std::size_t i = comma + 1; i < uri.size(); ++i) {
        const auto c = static_cast<unsigned char>(uri[i]);
        // Long base64 text is often wrapped or indented, so whitespace between symbols is skipped.
        if ((c >= 9 && c <= 13) || c == 32) {
            continue;
        }
        // Padding ends the data; leftover bits that do not fill a byte are dropped.
        if (c == '=') {
            break;
        }
        const int value = metadata::base64_symbol(static_cast<char>(c));
        if (value < 0) {
            return std::nullopt;
        }
        // Six bits come in per symbol and a byte goes out once eight are waiting. Values 16 and 20
        // make 1044 with 12 bits pending: 1044 >> 4 is the byte 65, and the low four bits, 4, stay
        // for the next symbol. At most 12 bits are ever held, so the accumulator cannot overflow.
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        pending += 6;
        if (pending >= 8) {
            pending -= 8;
            bytes.push_back(static_cast<std::uint8_t>(bits >> pending));
            bits &= (1u << pending) - 1;
        }
    }
    // The decoder takes its length as an int, so 2 GiB or more must be refused before the cast
    // below.
    if (bytes.empty() || bytes.size() >= (std::size_t{1} << 31)) {
        return std::nullopt;
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    const int size = static_cast<int>(bytes.size());
    // Reads the picture's header only, so the 4096 limit applies before memory for the pixels is
    // allocated; an accepted picture needs at most 64 MiB as RGBA.
    if (stbi_info_from_memory(bytes.data(), size, &width, &height, &channels) == 0 || width < 1 || width > 4096 ||
        height < 1 || height > 4096) {
        return std::nullopt;
    }
    // The final 4 asks for RGBA whatever the source holds; channels receives the source's own
    // count.
    stbi_uc* decoded = stbi_load_from_memory(bytes.data(), size, &width, &height, &channels, 4);
    if (decoded == nullptr) {
        return std::nullopt;
    }
    PixelBuffer pixels(width, height, PixelFormat::rgba8());
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
        std::memcpy(pixels.row(y).data(), decoded + row * static_cast<std::size_t>(y), row);
    }
    // The decoder's buffer belongs to this function and is released once its rows are copied.
    stbi_image_free(decoded);
    return pixels;
}

}  // namespace velmor::svg
