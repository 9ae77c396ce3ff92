#pragma once

// The on-canvas handles of a gradient fill: which gradient they edit, the
// handle model in document and widget coordinates, hit testing, hints and
// tooltips. The canvas owns the state; these are the values and the pure
// geometry it works with.

#include <QPointF>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/color/gradient.h"
#include "core/color/gradient_tool.h"
#include "core/model/rect.h"

namespace velmor::ui {

enum class GradientHandleTarget : std::int32_t {
    Fill = 0,
    Stroke = 1,
};

enum class GradientFillEditPhase : std::int32_t {
    Live = 0,
    Commit = 1,
    Revert = 2,
};

enum class GradientHandlePartKind : std::int32_t {
    None = 0,
    StartPoint = 1,
    EndPoint = 2,
    Line = 3,
    ColorStop = 4,
    OpacityStop = 5,
    ColorMidpoint = 6,
    OpacityMidpoint = 7,
    OpacitySide = 8,
};

struct GradientHandlePart {
    GradientHandlePartKind kind = GradientHandlePartKind::None;
    std::int32_t index = -1;

    friend bool operator==(const GradientHandlePart&, const GradientHandlePart&) = default;
};

enum class GradientHandleCursor : std::int32_t {
    NoCursor = 0,
    MoveCursor = 1,
    LineCursor = 2,
    AlongLineCursor = 3,
    RemoveCursor = 4,
};

struct GradientFillHandles {
    std::uint64_t layer_id = 0;
    LayerStyleGradient gradient;
    Rect bounds;
    GradientFillLine line;
    GradientHandleTarget target = GradientHandleTarget::Fill;
};

struct HandleGeometry {
    QPointF start;
    QPointF end;
    QPointF normal;
    std::vector<QPointF> color_stops;
    std::vector<QPointF> opacity_stops;
    std::vector<std::optional<QPointF>> color_midpoints;
    std::vector<std::optional<QPointF>> opacity_midpoints;
};

using GradientFillEditCallback = std::function<void(std::uint64_t, const LayerStyleGradient&, GradientFillEditPhase,
                                                    std::uint64_t, const QString&, GradientHandleTarget)>;
using GradientFillStopColorRequestedCallback = std::function<void(std::uint64_t, int, GradientHandleTarget)>;

[[nodiscard]] HandleGeometry handle_geometry(const GradientFillHandles& handles,
                                             const std::function<QPointF(QPointF)>& to_widget);

[[nodiscard]] double distance_to_segment(QPointF p, QPointF a, QPointF b);

// The part under widget point `p`, first match in the handles' hit order.
[[nodiscard]] GradientHandlePart gradient_handle_part_at(const HandleGeometry& geometry, bool noise, QPointF p);

// The anchor of a part in widget coordinates; empty for None or a bad index.
[[nodiscard]] std::optional<QPointF> gradient_handle_anchor(const HandleGeometry& geometry, GradientHandlePart part);

[[nodiscard]] GradientHandleCursor gradient_handle_cursor_for(GradientHandlePart part) noexcept;

// An opacity midpoint between two opacity stops of exactly equal opacity.
[[nodiscard]] bool gradient_midpoint_dimmed(const LayerStyleGradient& gradient, GradientHandlePart part) noexcept;

[[nodiscard]] QString gradient_handle_hint(const LayerStyleGradient& gradient, GradientHandlePart part);
[[nodiscard]] QString gradient_handle_tooltip(const LayerStyleGradient& gradient, GradientHandlePart part);

}  // namespace velmor::ui
