// Eye sweeps and clip-boundary clicks on the real window's Layers panel: a
// press on an eye dragged down over three rows hides all four layers (also
// one that was hidden already), dragging back posts nothing new, a drag out
// of the eye column sweeps nothing, Alt on an eye isolates, and Alt-clicks on
// the edge between two rows toggle the upper layer's clipping when it can clip.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>

#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "support/window_harness.h"
#include "ui/layers/layer_list_drops.h"
#include "ui/panels/layer_list_roles.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/session/document_session.h"

namespace velmor::ui {
namespace {

// Bottom first: Background (1), A (2), B (3, hidden), C (4), D (5); rows D, C, B, A, Background.
Document stack() {
    Document document(16, 16, PixelFormat::rgba8());
    Layer base(1, "Background", PixelBuffer(16, 16, PixelFormat::rgb8()));
    base.set_bounds({0, 0, 16, 16});
    set_layer_lock_flags(base, 4u | 2u);
    document.add_layer(std::move(base));
    std::uint64_t id = 2;
    for (const char* name : {"A", "B", "C", "D"}) {
        Layer layer(id, name, PixelBuffer(4, 4, PixelFormat::rgba8()));
        layer.set_bounds({0, 0, 4, 4});
        layer.set_visible(id != 3);
        document.add_layer(std::move(layer));
        ++id;
    }
    document.set_active_layer(5);
    return document;
}

struct Sweeps {
    Sweeps() { harness.add_document(stack()); }
    test::WindowHarness harness;
    MainWindow& window() { return harness.window(); }
    LayerListWidget& list() { return *window().layer_list(); }
    bool visible(std::uint64_t id) { return window().document().find_layer(id)->visible(); }
    std::vector<bool> visibility() {
        std::vector<bool> shown;
        for (std::uint64_t id = 1; id <= 5; ++id) {
            shown.push_back(visible(id));
        }
        return shown;
    }
    QToolButton* eye(std::uint64_t id) {
        return list().itemWidget(layer_row_item(&list(), id))->findChild<QToolButton*>(
            QStringLiteral("layerVisibilityCheck"));
    }
    QPoint eye_centre_in_viewport(std::uint64_t id) {
        QToolButton* button = eye(id);
        return button->mapTo(list().viewport(), button->rect().center());
    }
    QRect row(std::uint64_t id) { return list().visualItemRect(layer_row_item(&list(), id)); }
    void move_to(const QPoint& viewport_point) {
        QWidget* port = list().viewport();
        QMouseEvent move(QEvent::MouseMove, viewport_point, port->mapToGlobal(viewport_point), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(port, &move);
    }
    void release_at(const QPoint& viewport_point) {
        QTest::mouseRelease(list().viewport(), Qt::LeftButton, Qt::NoModifier, viewport_point);
        QApplication::processEvents();
    }
};

TEST(LayerListSweepsWindow, ASweepDownThreeRowsHidesFourLayersOnceEach) {
    Sweeps sweeps;
    int calls = 0;
    sweeps.list().set_visibility_sweep_callback([&](std::uint64_t id, bool visible) {
        ++calls;
        sweeps.window().set_layer_visibility(id, visible);
    });
    QToolButton* eye = sweeps.eye(5);
    ASSERT_NE(eye, nullptr);
    ASSERT_TRUE(eye->isChecked());
    QTest::mousePress(eye, Qt::LeftButton, Qt::NoModifier, eye->rect().center());
    EXPECT_TRUE(sweeps.list().visibility_sweep_active());
    const int x = sweeps.eye_centre_in_viewport(5).x();
    for (const std::uint64_t id : {4u, 3u, 2u}) {
        sweeps.move_to(QPoint(x, sweeps.row(id).center().y()));
    }
    sweeps.move_to(QPoint(x, sweeps.row(5).center().y()));  // back up: nothing new
    QApplication::processEvents();
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(sweeps.visibility(), (std::vector<bool>{true, false, false, false, false}));
    sweeps.release_at(QPoint(x, sweeps.row(5).center().y()));
    EXPECT_FALSE(sweeps.list().visibility_sweep_active());
    EXPECT_EQ(sweeps.window().selected_layer_ids(), std::vector<std::uint64_t>{5});  // the sweep selects nothing
}

TEST(LayerListSweepsWindow, LeavingTheEyeColumnSweepsNothingUntilThePointerReturns) {
    Sweeps sweeps;
    QToolButton* eye = sweeps.eye(4);
    QTest::mousePress(eye, Qt::LeftButton, Qt::NoModifier, eye->rect().center());
    const QPoint centre = sweeps.eye_centre_in_viewport(4);
    const int outside = eye->mapTo(sweeps.list().viewport(), QPoint(0, 0)).x() + eye->width() + 20;
    sweeps.move_to(QPoint(outside, sweeps.row(2).center().y()));
    QApplication::processEvents();
    EXPECT_EQ(sweeps.visibility(), (std::vector<bool>{true, true, false, false, true}));
    sweeps.move_to(QPoint(centre.x(), sweeps.row(1).center().y()));  // back in the column, over Background
    QApplication::processEvents();
    EXPECT_FALSE(sweeps.visible(1));
    EXPECT_FALSE(sweeps.visible(2));  // the span starts where the pointer was outside the column
    sweeps.release_at(centre);
}

TEST(LayerListSweepsWindow, AltOnAnEyeIsolatesWithoutASweep) {
    Sweeps sweeps;
    QToolButton* eye = sweeps.eye(2);
    QTest::mousePress(eye, Qt::LeftButton, Qt::AltModifier, eye->rect().center());
    EXPECT_FALSE(sweeps.list().visibility_sweep_active());
    QTest::mouseRelease(eye, Qt::LeftButton, Qt::AltModifier, eye->rect().center());
    QApplication::processEvents();
    EXPECT_EQ(sweeps.visibility(), (std::vector<bool>{false, true, false, false, false}));
}

TEST(LayerListSweepsWindow, AltClicksBetweenRowsToggleTheUpperLayersClipping) {
    Sweeps sweeps;
    LayerListWidget& list = sweeps.list();
    // The edge between D (upper) and C: D clips to C.
    const QPoint boundary(sweeps.row(5).center().x() + 40, sweeps.row(5).bottom() - 2);
    EXPECT_EQ(list.clip_boundary_hit(boundary), std::make_optional(std::make_pair<std::uint64_t, std::uint64_t>(5, 4)));
    EXPECT_FALSE(list.clip_boundary_hit(sweeps.row(5).center()));
    EXPECT_FALSE(list.clip_boundary_hit(QPoint(boundary.x(), sweeps.row(5).top() + 2)));  // nothing above the top
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::AltModifier, boundary);
    QApplication::processEvents();
    EXPECT_TRUE(sweeps.window().document().find_layer(5)->clipped());
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::AltModifier, boundary);
    QApplication::processEvents();
    EXPECT_FALSE(sweeps.window().document().find_layer(5)->clipped());

    // The Background cannot be the upper layer; A above it can clip to it.
    EXPECT_FALSE(layer_clip_boundary_accepts(sweeps.window(), 1, 2));
    EXPECT_TRUE(layer_clip_boundary_accepts(sweeps.window(), 2, 1));
    EXPECT_FALSE(layer_clip_boundary_accepts(sweeps.window(), 5, 3));  // not the sibling right below
}

}  // namespace
}  // namespace velmor::ui
