#include "formats/psd/text_engine_data.h"

#include "formats/psd/big_endian_stream.h"
#include "formats/psd/descriptor.h"
#include "formats/psd/text_engine_scan_p.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <new>
#include <stdexcept>
#include <utility>

namespace velmor::psd {

// The legacy block parser and the type tool descriptor geometry come with
// the text engine; until then those blocks give nothing.

std::optional<LegacyTypeToolInfo> extract_legacy_type_tool(std::span<const std::uint8_t>, const CmykColorConverter&) {
    return std::nullopt;
}

std::optional<PsdTextGeometry> extract_type_tool_geometry(std::span<const std::uint8_t>) {
    return std::nullopt;
}

namespace {

// The text item of a type tool block's text descriptor.
std::optional<std::string> type_tool_descriptor_text(std::span<const std::uint8_t> payload) {
    if (payload.size() <= 55) {
        return std::nullopt;
    }
    try {
        BigEndianReader reader(payload);
        if (reader.read_u16() != 1) {
            return std::nullopt;
        }
        reader.skip(48);
        if (reader.read_u16() != 50 || reader.read_u32() != 16) {
            return std::nullopt;
        }
        const DescriptorObject descriptor = read_descriptor(reader);
        const auto item = descriptor.values.find("Txt ");
        if (item == descriptor.values.end() || item->second.kind != DescriptorValue::Kind::text) {
            return std::nullopt;
        }
        return normalize_photoshop_text(item->second.text);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<std::string> extract_engine_data_text(std::span<const std::uint8_t> payload, bool frame_mode) {
    constexpr std::string_view kKey = "/Text";
    const std::string_view text = engine_text_view(payload);
    for (std::size_t match = text.find(kKey); match != std::string_view::npos;
         match = text.find(kKey, match + 1)) {
        std::size_t open = match + kKey.size();
        while (open < text.size() && is_engine_space(text[open])) {
            ++open;
        }
        if (open >= text.size() || text[open] != '(') {
            continue;
        }
        const EngineTextRange contents = engine_string_range(text, open);
        if (contents.end == contents.begin) {
            continue;
        }
        std::string decoded = normalize_photoshop_text(decode_engine_string(contents.of(text)));
        if (!decoded.empty()) {
            return decoded;
        }
    }
    if (frame_mode) {
        return type_tool_descriptor_text(payload);
    }
    return std::nullopt;
}

std::optional<std::int32_t> extract_engine_data_font_size(std::span<const std::uint8_t> payload) {
    constexpr std::string_view kKey = "/FontSize";
    const std::string_view text = engine_text_view(payload);
    for (std::size_t match = text.find(kKey); match != std::string_view::npos;
         match = text.find(kKey, match + 1)) {
        std::size_t position = match + kKey.size();
        while (position < text.size() &&
               (is_engine_space(text[position]) || text[position] == '[' || text[position] == '(')) {
            ++position;
        }
        const std::optional<double> size = read_engine_number(text, position);
        if (size && *size > 0.0) {
            return rounded_engine_int(*size, 1, 8192);
        }
    }
    return std::nullopt;
}

std::optional<RgbColor> extract_engine_data_fill_color(std::span<const std::uint8_t> payload,
                                                       const CmykColorConverter& converter) {
    return engine_fill_color(engine_text_view(payload), converter, false);
}

std::optional<std::int32_t> extract_type_tool_anti_alias(std::span<const std::uint8_t>) {
    return std::nullopt;
}

std::optional<std::int32_t> extract_engine_data_anti_alias(std::span<const std::uint8_t> payload) {
    const std::optional<double> value = first_engine_number_after(engine_text_view(payload), "/AntiAlias");
    if (!value) {
        return std::nullopt;
    }
    return rounded_engine_int(*value, 0, 16);
}

std::optional<Rect> extract_type_tool_text_box(std::span<const std::uint8_t>) {
    return std::nullopt;
}

std::int32_t legacy_type_tool_anti_alias(std::uint8_t value) noexcept {
    return value != 0 ? 4 : 0;
}

std::string html_from_text_runs(std::string_view, std::span<const PsdTextStyleRun>,
                                std::span<const PsdTextParagraphRun>) {
    return {};
}

namespace {

struct CodePointRange {
    std::uint32_t first;
    std::uint32_t last;
};

constexpr CodePointRange kRightToLeft[] = {
    {0x05BE, 0x05BE},   {0x05C0, 0x05C0},   {0x05C3, 0x05C3},   {0x05C6, 0x05C6},   {0x05D0, 0x05FF},
    {0x0608, 0x0608},   {0x060B, 0x060B},   {0x060D, 0x060D},   {0x061B, 0x064A},   {0x066D, 0x066F},
    {0x0671, 0x06D5},   {0x06E5, 0x06E6},   {0x06EE, 0x06EF},   {0x06FA, 0x0710},   {0x0712, 0x072F},
    {0x074D, 0x07A5},   {0x07B1, 0x07B1},   {0x07C0, 0x07EA},   {0x07F4, 0x07F5},   {0x07FA, 0x0815},
    {0x0830, 0x0858},   {0x0860, 0x08C9},   {0x200F, 0x200F},   {0xFB1D, 0xFB1D},   {0xFB1F, 0xFB28},
    {0xFB2A, 0xFD3D},   {0xFD40, 0xFDFF},   {0xFE70, 0xFEFE},   {0x10800, 0x10FFF}, {0x1E800, 0x1EFFF},
};

constexpr CodePointRange kLeftToRight[] = {
    {0x0041, 0x005A},   {0x0061, 0x007A},   {0x00AA, 0x00AA},   {0x00B5, 0x00B5},   {0x00BA, 0x00BA},
    {0x00C0, 0x00D6},   {0x00D8, 0x00F6},   {0x00F8, 0x02B8},   {0x0370, 0x0373},   {0x0376, 0x037D},
    {0x037F, 0x0383},   {0x0386, 0x0386},   {0x0388, 0x03F5},   {0x03F7, 0x0482},   {0x048A, 0x058F},
    {0x0900, 0x1FFF},   {0x200E, 0x200E},   {0x2C00, 0x2DFF},   {0x3041, 0xD7FF},   {0xF900, 0xFB1C},
    {0xFF21, 0xFF3A},   {0xFF41, 0xFF5A},   {0xFF66, 0xFFDC},   {0x10000, 0x107FF}, {0x11000, 0x1E7FF},
    {0x20000, 0x3FFFF},
};

template <std::size_t N>
bool in_ranges(const CodePointRange (&ranges)[N], std::uint32_t code_point) noexcept {
    return std::any_of(std::begin(ranges), std::end(ranges), [code_point](const CodePointRange& range) {
        return code_point >= range.first && code_point <= range.last;
    });
}

}  // namespace

std::string first_strong_text_direction(std::span<const std::uint16_t> text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t code_point = text[i];
        const bool high = code_point >= 0xD800 && code_point <= 0xDBFF;
        if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            code_point = 0x10000 + ((code_point - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        } else if (code_point >= 0xD800 && code_point <= 0xDFFF) {
            continue;  // an unpaired surrogate is neutral
        }
        if (in_ranges(kRightToLeft, code_point)) {
            return "rtl";
        }
        if (in_ranges(kLeftToRight, code_point)) {
            return "ltr";
        }
    }
    return {};
}

void swap_right_to_left_paragraph_indents(std::span<PsdTextParagraphRun> runs) noexcept {
    for (PsdTextParagraphRun& run : runs) {
        if (run.direction == "rtl") {
            std::swap(run.start_indent, run.end_indent);
        }
    }
}

bool has_visible_alpha(const PixelBuffer& pixels) noexcept {
    if (pixels.empty() || pixels.format().depth != BitDepth::u8) {
        return false;
    }
    const std::span<const std::uint8_t> bytes = pixels.data();
    const std::size_t channels = pixels.format().channel_count;
    if (channels >= 4) {
        for (std::size_t i = 3; i < bytes.size(); i += channels) {
            if (bytes[i] != 0) {
                return true;
            }
        }
        return false;
    }
    return std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t byte) { return byte != 0; });
}

std::int32_t estimate_text_size_from_alpha(const PixelBuffer& pixels) {
    constexpr std::int32_t kDefault = 48;
    const PixelFormat format = pixels.format();
    if (pixels.empty() || format.depth != BitDepth::u8 || format.channel_count < 4) {
        return kDefault;
    }
    const std::size_t channels = format.channel_count;
    std::vector<int> heights;
    int band_start = -1;
    int last_inked = -1;
    int blank_run = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        const std::span<const std::uint8_t> row = pixels.row(y);
        bool inked = false;
        for (std::size_t i = 3; i < row.size(); i += channels) {
            if (row[i] >= 8) {
                inked = true;
                break;
            }
        }
        if (inked) {
            if (band_start < 0) {
                band_start = y;
            }
            last_inked = y;
            blank_run = 0;
        } else if (band_start >= 0 && ++blank_run >= 3) {
            heights.push_back(std::max(1, last_inked - band_start + 1));
            band_start = -1;
            blank_run = 0;
        }
    }
    if (band_start >= 0) {
        heights.push_back(std::max(1, last_inked - band_start + 1));
    }
    if (heights.empty()) {
        return kDefault;
    }
    std::sort(heights.begin(), heights.end());
    const double estimate = std::round(heights[heights.size() / 2] * 1.35);
    return static_cast<std::int32_t>(std::clamp(estimate, 8.0, 220.0));
}

PixelBuffer render_placeholder_text(std::string_view text, std::int32_t width, std::int32_t height) {
    const std::int32_t glyphs = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), 64));
    return PixelBuffer(std::max(width, 14 * glyphs + 8), std::max(height, 28), PixelFormat::rgba8());
}

bool should_regenerate_imported_text_preview(const LayerRecord&, const PixelBuffer&) {
    return false;
}

std::optional<PixelBuffer> render_regenerated_imported_text_pixels(const LayerRecord&, std::int32_t, std::int32_t) {
    return std::nullopt;
}

std::string rgb_hex_color(RgbColor color) {
    constexpr char kDigits[] = "0123456789abcdef";
    std::string out = "#";
    for (const std::uint8_t component : {color.r, color.g, color.b}) {
        out.push_back(kDigits[component >> 4]);
        out.push_back(kDigits[component & 15]);
    }
    return out;
}

namespace {

[[nodiscard]] int hex_digit(char c) noexcept {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

std::optional<RgbColor> rgb_color_from_hex(std::string_view text) {
    if (text.size() != 7 || text[0] != '#') {
        return std::nullopt;
    }
    std::array<std::uint8_t, 3> channels{};
    for (std::size_t i = 0; i < 3; ++i) {
        const int high = hex_digit(text[1 + 2 * i]);
        const int low = hex_digit(text[2 + 2 * i]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        channels[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return RgbColor{channels[0], channels[1], channels[2]};
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

namespace {

void append_general(std::string& out, double value) {
    char buffer[40];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
    out.append(buffer, result.ptr);
}

}  // namespace

std::string serialize_text_bounds(const PsdTextBoundsD& bounds) {
    std::string out;
    for (const double value : {bounds.left, bounds.top, bounds.right, bounds.bottom}) {
        if (!out.empty()) {
            out.push_back(' ');
        }
        append_general(out, value);
    }
    return out;
}

std::string serialize_int_array(const std::array<std::int32_t, 4>& values) {
    std::string out;
    for (const std::int32_t value : values) {
        if (!out.empty()) {
            out.push_back(' ');
        }
        out += std::to_string(value);
    }
    return out;
}

std::string serialize_paragraph_metric(double value) {
    if (!std::isfinite(value) || std::fabs(value) < 1e-6) {
        return "0";
    }
    std::string out;
    append_general(out, value);
    return out;
}

}  // namespace velmor::psd

namespace velmor::psd {

std::optional<Rect> visible_pixel_local_bounds(const PixelBuffer& pixels) {
    const PixelFormat format = pixels.format();
    if (pixels.empty() || format.depth != BitDepth::u8) {
        return std::nullopt;
    }
    if (format.channel_count == 3) {
        return Rect{0, 0, pixels.width(), pixels.height()};
    }
    if (format.channel_count < 4) {
        return std::nullopt;
    }
    const std::size_t channels = format.channel_count;
    int left = pixels.width();
    int right = -1;
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < pixels.height(); ++y) {
        const std::span<const std::uint8_t> row = pixels.row(y);
        int first = -1;
        int last = -1;
        for (int x = 0; x < pixels.width(); ++x) {
            if (row[static_cast<std::size_t>(x) * channels + 3] != 0) {
                if (first < 0) {
                    first = x;
                }
                last = x;
            }
        }
        if (first < 0) {
            continue;
        }
        if (top < 0) {
            top = y;
        }
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    if (top < 0) {
        return std::nullopt;
    }
    return Rect{left, top, right - left + 1, bottom - top + 1};
}

std::optional<PsdTextBoundsD> visible_text_local_bounds_from_layer_pixels(const Layer& layer, Rect local,
                                                                          const std::array<double, 6>& transform) {
    const auto [xx, xy, yx, yy, tx, ty] = transform;
    const double determinant = xx * yy - xy * yx;
    if (!std::isfinite(determinant) || std::fabs(determinant) < 0.000001) {
        return std::nullopt;
    }
    const double x0 = static_cast<double>(layer.bounds().x) + local.x;
    const double y0 = static_cast<double>(layer.bounds().y) + local.y;
    const double xs[] = {x0, x0 + local.width};
    const double ys[] = {y0, y0 + local.height};
    PsdTextBoundsD box{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (const double x : xs) {
        for (const double y : ys) {
            const double u = (yy * (x - tx) - yx * (y - ty)) / determinant;
            const double v = (-xy * (x - tx) + xx * (y - ty)) / determinant;
            if (!std::isfinite(u) || !std::isfinite(v)) {
                return std::nullopt;
            }
            box.left = std::min(box.left, u);
            box.right = std::max(box.right, u);
            box.top = std::min(box.top, v);
            box.bottom = std::max(box.bottom, v);
        }
    }
    if (!(box.right > box.left) || !(box.bottom > box.top)) {
        return std::nullopt;
    }
    return box;
}

}  // namespace velmor::psd
