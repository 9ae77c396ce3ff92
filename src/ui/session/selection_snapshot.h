#pragma once

// A canvas selection as one value, kept with every undo state. Copies share
// the mask image and the quick-mask pixels (copy on write); a move leaves the
// source empty, so that the history can hand a snapshot on without copying.

#include <QImage>
#include <QRect>
#include <QRegion>

#include <optional>
#include <utility>

#include "core/model/pixel_buffer.h"
#include "ui/selection/marquee_shape.h"

namespace velmor::ui {

struct SelectionSnapshot {
    QRegion region;
    QRegion outline_region;
    QRect mask_rect;
    QImage mask;
    // The marquee that made the selection, when one did.
    std::optional<MarqueeShape> marquee_shape;
    // Present only when the quick mask was on at capture.
    std::optional<PixelBuffer> quick_mask;
    bool quick_mask_selected_areas = false;

    SelectionSnapshot() = default;
    // A plain region: no mask image, no soft coverage.
    explicit SelectionSnapshot(QRegion plain) : region(std::move(plain)) {}
    SelectionSnapshot(const SelectionSnapshot&) = default;
    SelectionSnapshot& operator=(const SelectionSnapshot&) = default;
    SelectionSnapshot(SelectionSnapshot&& other) noexcept { take(other); }
    SelectionSnapshot& operator=(SelectionSnapshot&& other) noexcept {
        if (this != &other) {
            take(other);
        }
        return *this;
    }
    ~SelectionSnapshot() = default;

private:
    void take(SelectionSnapshot& other) noexcept {
        region = std::exchange(other.region, QRegion());
        outline_region = std::exchange(other.outline_region, QRegion());
        mask_rect = std::exchange(other.mask_rect, QRect());
        mask = std::exchange(other.mask, QImage());
        marquee_shape = std::exchange(other.marquee_shape, std::nullopt);
        quick_mask = std::exchange(other.quick_mask, std::nullopt);
        quick_mask_selected_areas = std::exchange(other.quick_mask_selected_areas, false);
    }
};

}  // namespace velmor::ui
