#include "formats/pdf/pdf_page_execution.h"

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

}  // namespace velmor::pdf
