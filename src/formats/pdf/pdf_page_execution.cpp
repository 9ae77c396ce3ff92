#include "formats/pdf/pdf_page_execution.h"

#include "formats/pdf/pdf_interpreter_p.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string_view>

namespace velmor::pdf {

namespace {

constexpr std::string_view kUnmappedFontPrefix =
    "Some PDF text used a font with no Unicode mapping and could not be recovered as text (";
constexpr std::string_view kUnmappedFontSuffix = ").";

bool is_unmapped_font_notice(std::string_view notice) noexcept {
    return notice.size() > kUnmappedFontPrefix.size() + kUnmappedFontSuffix.size() &&
           notice.starts_with(kUnmappedFontPrefix) && notice.ends_with(kUnmappedFontSuffix);
}

std::string_view font_list_of(std::string_view notice) noexcept {
    return notice.substr(kUnmappedFontPrefix.size(),
                         notice.size() - kUnmappedFontPrefix.size() - kUnmappedFontSuffix.size());
}

// Only ", " separates names; a comma inside a name stays.
void collect_fonts(std::string_view list, std::vector<std::string>& fonts) {
    std::size_t start = 0;
    while (true) {
        const std::size_t at = list.find(", ", start);
        const std::string piece(list.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (std::find(fonts.begin(), fonts.end(), piece) == fonts.end()) {
            fonts.push_back(piece);
        }
        if (at == std::string_view::npos) {
            return;
        }
        start = at + 2;
    }
}

int pixel_side(double length) noexcept {
    const double rounded = std::round(length);
    if (!(rounded >= 1)) {
        return 1;
    }
    return rounded >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(rounded);
}

}  // namespace

formats::Affine page_base_transform(const Page& page, double s) noexcept {
    const auto& [x0, y0, x1, y1] = page.crop_box;
    switch (page.rotate) {
    case 90:
        return {0, s, s, 0, -s * y0, -s * x0};
    case 180:
        return {-s, 0, 0, s, s * x1, -s * y0};
    case 270:
        return {0, -s, -s, 0, s * y1, s * x1};
    default:
        return {s, 0, 0, -s, -s * x0, s * y1};
    }
}

PixelSize page_pixel_size(const Page& page, double scale) noexcept {
    const auto& [x0, y0, x1, y1] = page.crop_box;
    double width = (x1 - x0) * scale;
    double height = (y1 - y0) * scale;
    if (page.rotate == 90 || page.rotate == 270) {
        std::swap(width, height);
    }
    return {pixel_side(width), pixel_side(height)};
}

namespace {

// Each stream's decoded bytes, whatever decoding managed, then a line feed so
// that the last token of one stream never runs into the first of the next.
std::vector<std::uint8_t> page_content(const File& file, const Page& page) {
    std::vector<std::uint8_t> content;
    const auto append = [&](const Object& stream) {
        if (stream.stream() == nullptr) {
            return;
        }
        const std::vector<std::uint8_t> data = file.stream_data(stream).data;
        content.insert(content.end(), data.begin(), data.end());
        content.push_back('\n');
    };
    const Object& contents = file.get(page.dictionary, "Contents");
    if (const Array* parts = contents.array()) {
        for (const Object& part : *parts) {
            append(file.resolve(part));
        }
    } else {
        append(contents);
    }
    return content;
}

void run_page(const File& file, const Page& page, double scale, ContentSink& sink, bool decode_images,
              const std::function<std::string(const UnmappedTextSpan&)>& unmapped_text) {
    const std::vector<std::uint8_t> content = page_content(file, page);
    if (content.empty()) {
        return;
    }
    ContentOptions options;
    options.base_transform = page_base_transform(page, scale);
    options.decode_images = decode_images;
    options.unmapped_text = unmapped_text;
    Interpreter interpreter(file, options, sink);
    interpreter.state.ctm = options.base_transform;
    interpreter.run(content, page.resources, 0);
}

}  // namespace

void execute_page(const File& file, const Page& page, double scale, ContentSink& sink,
                  const std::function<std::string(const UnmappedTextSpan&)>& unmapped_text) {
    run_page(file, page, scale, sink, true, unmapped_text);
}

void probe_page_content(const File& file, const Page& page, double scale, ContentSink& sink) {
    run_page(file, page, scale, sink, false, {});
}

void execute_content(const File& file, std::span<const std::uint8_t> content, const Object& resources,
                     const ContentOptions& options, ContentSink& sink) {
    Interpreter interpreter(file, options, sink);
    interpreter.state.ctm = options.base_transform;
    interpreter.run(content, resources, 0);
}

void execute_soft_mask_group(const File& file, const SoftMask& mask, ContentSink& sink) {
    if (mask.group.stream() == nullptr) {
        return;
    }
    ContentOptions options;
    options.base_transform = mask.matrix;
    Interpreter interpreter(file, options, sink);
    interpreter.state.ctm = mask.matrix;
    const std::vector<double> box = file.numbers(file.get(mask.group, "BBox"));
    if (box.size() >= 4) {
        interpreter.clip_to_rectangle(std::min(box[0], box[2]), std::min(box[1], box[3]), std::abs(box[2] - box[0]),
                                      std::abs(box[3] - box[1]));
    }
    const std::vector<std::uint8_t> content = file.stream_data(mask.group).data;
    interpreter.run(content, file.get(mask.group, "Resources"), 0);
}

const char* unmapped_font_notice_prefix() noexcept { return kUnmappedFontPrefix.data(); }

const char* unmapped_font_notice_suffix() noexcept { return kUnmappedFontSuffix.data(); }

std::string unmapped_font_notice(const std::string& fonts) {
    std::string notice(kUnmappedFontPrefix);
    notice += fonts;
    notice += kUnmappedFontSuffix;
    return notice;
}

void add_pdf_notice(std::vector<std::string>& notices, std::string notice) {
    if (std::find(notices.begin(), notices.end(), notice) != notices.end()) {
        return;
    }
    if (is_unmapped_font_notice(notice)) {
        const auto listed = std::find_if(notices.begin(), notices.end(),
                                         [](const std::string& n) { return is_unmapped_font_notice(n); });
        if (listed != notices.end()) {
            std::vector<std::string> fonts;
            collect_fonts(font_list_of(*listed), fonts);
            collect_fonts(font_list_of(notice), fonts);
            std::string joined = fonts.front();
            for (std::size_t i = 1; i < fonts.size(); ++i) {
                joined += ", " + fonts[i];
            }
            *listed = unmapped_font_notice(joined);
            return;
        }
    }
    notices.push_back(std::move(notice));
}

namespace {
constexpr std::string_view kItemLimitStart = "This PDF page has more objects than Velmor imports (";
}

std::string item_limit_notice(std::uint64_t limit) {
    return std::string(kItemLimitStart) + std::to_string(limit) + "); the rest were left out.";
}

bool is_item_limit_notice(std::string_view notice) noexcept { return notice.starts_with(kItemLimitStart); }

}  // namespace velmor::pdf
