#include "ui/text/alpha_row_bands.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace velmor::ui {

int alpha_row_band_span(const std::vector<AlphaRowBand>& bands) noexcept {
    if (bands.empty()) {
        return 0;
    }
    const long long span = static_cast<long long>(bands.back().bottom) - bands.front().top;
    return static_cast<int>(std::clamp<long long>(span, 0, std::numeric_limits<int>::max()));
}

double alpha_row_band_score(const std::vector<AlphaRowBand>& target, const std::vector<AlphaRowBand>& candidate,
                            double width_scale) noexcept {
    if (target.empty() || candidate.empty()) {
        return std::numeric_limits<double>::infinity();
    }
    const double na = static_cast<double>(target.size());
    const double nb = static_cast<double>(candidate.size());
    const double sa = std::max(1, alpha_row_band_span(target));
    const double sb = std::max(1, alpha_row_band_span(candidate));
    double score = std::fabs(na - nb) * (nb > na ? 1000.0 : 650.0) + std::fabs(sb - sa) / sa * 180.0;
    const std::size_t pairs = std::min(target.size(), candidate.size());
    for (std::size_t i = 0; i < pairs; ++i) {
        const double ha = std::max(1.0, static_cast<double>(target[i].bottom) - target[i].top);
        const double hb = std::max(1.0, static_cast<double>(candidate[i].bottom) - candidate[i].top);
        score += std::fabs(hb - ha) / ha * 12.0;
    }
    return score + std::max(0.0, 1.0 - width_scale) * 20.0;
}

}  // namespace velmor::ui
