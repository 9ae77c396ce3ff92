// The stash is a plain child object of the bar, found by its name.

#include "ui/window/options_bar/options_bar_canvas_stash.h"

#include <QObject>

#include "ui/canvas/canvas_widget.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/options_bar_shape_tools.h"

namespace velmor::ui {

namespace {

// The constructor sets this name and stash_of searches for it, so both must go on using the one
// constant.
constexpr char kObjectName[] = "stashedCanvasToolSettings";

// Without Q_OBJECT the class shares QObject's meta-object, so findChild cannot tell it from other
// children by type. The name alone does, and no other direct child of the bar may carry it.
class CanvasToolStash : public QObject {
public:
    // Passing the bar as parent gives it ownership: the stash lives as long as the bar and is
    // deleted with it.
    explicit CanvasToolStash(OptionsBar& bar) : QObject(&bar) { setObjectName(QLatin1String(kObjectName)); }

    StashedCanvasToolSettings values;
};

[[nodiscard]] CanvasToolStash* stash_of(const OptionsBar& bar) {
    return bar.findChild<CanvasToolStash*>(QLatin1String(kObjectName), Qt::FindDirectChildrenOnly);
}

}  // namespace

// Returns a copy, so a later stash does not change what the caller already holds.
std::optional<StashedCanvasToolSettings> stashed_canvas_tool_settings(const OptionsBar& bar) {
    if (const CanvasToolStash* stash = stash_of(bar)) {
        return stash->values;
    }
    return std::nullopt;
}

// The first call creates the stash; later calls overwrite it in place, so one bar holds one set of
// values.
void stash_canvas_tool_settings(OptionsBar& bar, const CanvasWidget& canvas) {
    CanvasToolStash* stash = stash_of(bar);
    if (stash == nullptr) {
        stash = new CanvasToolStash(bar);
    }
    StashedCanvasToolSettings& s = stash->values;
    s.fill_opacity = canvas.fill_opacity();
    s.fill_softness = canvas.fill_softness();
    s.fill_tolerance = canvas.fill_tolerance();
    s.fill_contiguous = canvas.fill_contiguous();
    s.zoom_scrubby = canvas.zoom_scrubby();
    s.zoom_tool_zooms_out = canvas.zoom_tool_zooms_out();
    // Without shape options the polygon fields keep what the last stash left, or the struct's
    // defaults, such as 5 sides.
    if (const ShapeToolOptions* shapes = shape_tool_options_of(bar)) {
        s.polygon_sides = shapes->geometry().polygon_sides;
        s.polygon_star_inset = shapes->geometry().polygon_star_inset;
        s.polygon_corner_radius = shapes->geometry().polygon_corner_radius;
        s.polygon_inner_radius = shapes->geometry().polygon_inner_radius;
        s.polygon_left_curve = shapes->geometry().polygon_left_curve;
        s.polygon_right_curve = shapes->geometry().polygon_right_curve;
    }
}

// Passes on the fill and zoom values only; the polygon fields stay in the stash for readers of
// stashed_canvas_tool_settings.
void hand_stashed_canvas_tool_settings(const OptionsBar& bar, CanvasWidget& canvas) {
    const CanvasToolStash* stash = stash_of(bar);
    if (stash == nullptr) {
        return;
    }
    const StashedCanvasToolSettings& s = stash->values;
    canvas.set_fill_opacity(s.fill_opacity);
    canvas.set_fill_softness(s.fill_softness);
    canvas.set_fill_tolerance(s.fill_tolerance);
    canvas.set_fill_contiguous(s.fill_contiguous);
    canvas.set_zoom_scrubby(s.zoom_scrubby);
    canvas.set_zoom_tool_zooms_out(s.zoom_tool_zooms_out);
}

}  // namespace velmor::ui
