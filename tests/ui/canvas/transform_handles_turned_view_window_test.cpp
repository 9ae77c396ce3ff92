// The handles of Free Transform, artboards and crop are hit where they show
// on screen, in an upright view and in views turned by 30° and 90°.

#include <gtest/gtest.h>

#include <QPointF>

#include <cstdint>
#include <vector>

#include "core/edit/artboards.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "support/layer_fixtures.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

using Handle = CanvasWidget::TransformHandle;

struct Spot {
    QPointF document;  // where the handle lies on the document
    Handle expected;
};

// The corners, two edge middles and the centre of a box of document pixels.
std::vector<Spot> spots(double x, double y, double w, double h, bool centre_is_inside) {
    return {{{x, y}, Handle::TopLeft},
            {{x + w, y + h}, Handle::BottomRight},
            {{x + w / 2.0, y}, Handle::Top},
            {{x, y + h / 2.0}, Handle::Left},
            {{x + w, y}, Handle::TopRight},
            {{x + w / 2.0, y + h / 2.0}, centre_is_inside ? Handle::Inside : Handle::None}};
}

struct TurnedViewHandles : testing::Test {
    TurnedViewHandles() {
        Document document(240, 160, PixelFormat::rgba8());
        document.add_layer(make_artboard_group(10, "Board", Rect{20, 20, 200, 120}, ArtboardBackground::transparent,
                                               {}));
        document.add_layer(test::placed_layer(2, test::solid_rgba8(80, 40, 200, 30, 30), 60, 50));
        document.set_active_layer(2);
        session = &harness.add_document(std::move(document));
        canvas = session->canvas;
        canvas->set_zoom(2.0);
        canvas->center_document_in_view();
    }
    // Each spot where the turned view shows it, through `hit`.
    template <typename Hit>
    void expect_hits(const std::vector<Spot>& table, Hit hit) {
        for (const double degrees : {0.0, 30.0, 90.0}) {
            canvas->set_view_rotation(degrees);
            for (const Spot& spot : table) {
                const QPointF screen = canvas->widget_position_f(spot.document);
                EXPECT_EQ(static_cast<int>(hit(screen)), static_cast<int>(spot.expected))
                    << degrees << "° at document " << spot.document.x() << "," << spot.document.y();
            }
        }
        canvas->set_view_rotation(0.0);
    }

    test::WindowHarness harness;
    DocumentSession* session = nullptr;
    CanvasWidget* canvas = nullptr;
};

TEST_F(TurnedViewHandles, FreeTransformHandlesAreHitWhereTheyShow) {
    harness.window().activate_tool(CanvasTool::Move);
    ASSERT_TRUE(canvas->begin_free_transform());
    expect_hits(spots(60, 50, 80, 40, true),
                [&](QPointF p) { return canvas->transform_handle_at(p, CanvasWidget::TransformHitZones::Full); });
    canvas->cancel_free_transform();
}

TEST_F(TurnedViewHandles, ArtboardHandlesAreHitWhereTheyShow) {
    session->document.set_active_layer(10);
    harness.window().activate_tool(CanvasTool::Artboard);
    // The artboard tool answers only its handles; inside the box is not one.
    expect_hits(spots(20, 20, 200, 120, false), [&](QPointF p) { return canvas->artboard_handle_at(p.toPoint()); });
}

TEST_F(TurnedViewHandles, CropHandlesAreHitWhereTheyShow) {
    harness.window().activate_tool(CanvasTool::Crop);
    canvas->begin_default_crop_session();
    ASSERT_TRUE(canvas->crop_session_rect().has_value());
    const QRect box = *canvas->crop_session_rect();
    expect_hits(spots(box.left(), box.top(), box.width(), box.height(), true),
                [&](QPointF p) { return canvas->crop_handle_at(p.toPoint()); });
}

}  // namespace
}  // namespace velmor::ui
