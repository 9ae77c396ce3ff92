#pragma once

// The drag styles of the marquee (and shape) tools and the shape record a
// marquee leaves with the selection it made. Plain values, any thread.

#include <QRect>

#include <cstdint>

namespace velmor::ui {

// How a marquee drag turns into a rectangle; the options bar lists them in
// this order as "Normal", "Fixed Ratio" and "Fixed Size".
enum class MarqueeStyle : std::int32_t {
    Normal = 0,
    FixedRatio = 1,
    FixedSize = 2,
};

// The marquee that made the current selection: its rectangle in document
// pixels (edges inclusive) and the settings it was drawn with.
struct MarqueeShape {
    QRect rect;
    bool ellipse = false;
    int corner_radius = 0;  // the Rectangular Marquee's setting; 0 for the ellipse
    int feather = 0;
    bool antialias = true;

    friend bool operator==(const MarqueeShape& a, const MarqueeShape& b) noexcept {
        return a.rect == b.rect && a.ellipse == b.ellipse && a.corner_radius == b.corner_radius &&
               a.feather == b.feather && a.antialias == b.antialias;
    }
};

}  // namespace velmor::ui
