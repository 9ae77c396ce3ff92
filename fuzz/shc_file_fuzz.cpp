// libFuzzer target for contour libraries (".shc"): the whole input is one
// file. Every input ends in a refusal with a reason or in 1 to 65536 named
// contours of 2 to 256 points on whole levels from 0 to 255; the reader
// never throws. The contours read are a fixed point of writing: written and
// read back they are the same names and points.

#include "formats/presets/shc_file.h"

#include "fuzz_round_trip.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

bool same_contours(const std::vector<velmor::StyleContour>& a, const std::vector<velmor::StyleContour>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].points.size() != b[i].points.size()) {
            return false;
        }
        for (std::size_t p = 0; p < a[i].points.size(); ++p) {
            const velmor::StyleContourPoint& x = a[i].points[p];
            const velmor::StyleContourPoint& y = b[i].points[p];
            if (x.x != y.x || x.y != y.y || x.corner != y.corner) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using velmor::fuzz::require;
    std::string error;
    const std::optional<velmor::psd::ShcReadResult> first =
        velmor::psd::read_shc(std::span<const std::uint8_t>(data, size), error);
    require(first.has_value() == error.empty());
    if (!first) {
        return 0;
    }
    require(!first->contours.empty() && first->contours.size() <= velmor::psd::kMaxShcContours);
    for (const velmor::StyleContour& contour : first->contours) {
        require(!contour.name.empty());
        require(contour.points.size() >= 2 && contour.points.size() <= 256);
        for (const velmor::StyleContourPoint& point : contour.points) {
            require(point.x >= 0.0f && point.x <= 255.0f && point.x == std::round(point.x));
            require(point.y >= 0.0f && point.y <= 255.0f && point.y == std::round(point.y));
        }
    }
    std::string again_error;
    const std::optional<velmor::psd::ShcReadResult> again =
        velmor::psd::read_shc(velmor::psd::write_shc(first->contours), again_error);
    require(again.has_value());
    require(same_contours(first->contours, again->contours));
    return 0;
}
