// Clicks on the real window's Layers panel thumbnails and the drag refusal
// of a filtered list: Shift on a mask thumbnail toggles the mask, Alt shows
// the mask alone and a second Alt goes back, and a drag under a filter says
// which filter to clear; the blend row above the list drops its prefixes,
// then wraps, in a narrow column, and the lock row puts its filter on a
// line of its own where the name field keeps its floor.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/panels/layer_list_roles.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/panels/wrapping_row_layouts.h"
#include "ui/session/document_session.h"

namespace velmor::ui {
namespace {

Document masked() {
    Document document(16, 16, PixelFormat::rgba8());
    for (std::uint64_t id : {1u, 2u}) {
        Layer layer(id, id == 1 ? "Masked" : "Other", PixelBuffer(16, 16, PixelFormat::rgba8()));
        layer.set_bounds({0, 0, 16, 16});
        if (id == 1) {
            LayerMask mask;
            mask.bounds = {0, 0, 16, 16};
            mask.pixels = PixelBuffer(16, 16, PixelFormat::gray8());
            layer.set_mask(mask);
        }
        document.add_layer(std::move(layer));
    }
    document.set_active_layer(2);
    return document;
}

struct Clicks {
    Clicks() { harness.add_document(masked()); }
    test::WindowHarness harness;
    MainWindow& window() { return harness.window(); }
    LayerListWidget& list() { return *window().layer_list(); }
    QWidget& part(std::uint64_t id, const char* name) {
        QWidget* widget = list().itemWidget(layer_row_item(&list(), id))->findChild<QWidget*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return *widget;
    }
    void click(std::uint64_t id, const char* name, Qt::KeyboardModifiers modifiers) {
        QWidget& widget = part(id, name);
        QTest::mouseClick(&widget, Qt::LeftButton, modifiers, widget.rect().center());
        QApplication::processEvents();
    }
    QString status() { return window().statusBar()->currentMessage(); }
};

TEST(LayersDockClicksWindow, ShiftOnTheMaskThumbnailTogglesTheMask) {
    Clicks clicks;
    clicks.click(1, "layerMaskThumbnail", Qt::ShiftModifier);
    EXPECT_TRUE(clicks.window().document().find_layer(1)->mask()->disabled);
    EXPECT_EQ(clicks.window().document().active_layer_id(), std::optional<std::uint64_t>(1));
    clicks.click(1, "layerMaskThumbnail", Qt::ShiftModifier);
    EXPECT_FALSE(clicks.window().document().find_layer(1)->mask()->disabled);
}

TEST(LayersDockClicksWindow, AltOnTheMaskThumbnailShowsTheMaskAloneThenReturns) {
    Clicks clicks;
    CanvasWidget& canvas = *clicks.window().active_canvas();
    clicks.click(1, "layerMaskThumbnail", Qt::AltModifier);
    EXPECT_EQ(canvas.layer_edit_target(), LayerEditTarget::LayerMask);
    EXPECT_EQ(canvas.mask_display_mode(), MaskDisplayMode::MaskGrayscale);
    EXPECT_EQ(clicks.status(), QStringLiteral("Showing the layer mask. Alt-click the mask thumbnail to return."));
    clicks.click(1, "layerMaskThumbnail", Qt::AltModifier);
    EXPECT_EQ(canvas.mask_display_mode(), MaskDisplayMode::MaskHidden);
    EXPECT_EQ(canvas.layer_edit_target(), LayerEditTarget::LayerMask);
    EXPECT_EQ(clicks.status(), QStringLiteral("Editing layer mask"));

    // A plain click on the content goes back to the pixels.
    clicks.click(1, "layerContentThumbnail", Qt::NoModifier);
    EXPECT_EQ(canvas.layer_edit_target(), LayerEditTarget::Content);
}

TEST(LayersDockClicksWindow, ADragUnderAFilterNamesTheFilterToClear) {
    Clicks clicks;
    auto* filter = clicks.window().findChild<QLineEdit*>(QStringLiteral("layerNameFilterEdit"));
    ASSERT_NE(filter, nullptr);
    filter->setText(QStringLiteral("e"));
    QApplication::processEvents();
    ASSERT_TRUE(clicks.list().drag_blocked());
    QListWidgetItem* item = layer_row_item(&clicks.list(), 2);
    ASSERT_NE(item, nullptr);
    QWidget* port = clicks.list().viewport();
    const QRect rect = clicks.list().visualItemRect(item);
    const QPoint start(rect.center().x() + 30, rect.center().y());
    QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, start);
    QMouseEvent move(QEvent::MouseMove, start + QPoint(0, 30), port->mapToGlobal(start + QPoint(0, 30)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(port, &move);
    QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, start + QPoint(0, 30));
    QApplication::processEvents();
    EXPECT_EQ(clicks.status(), QStringLiteral("Clear the layer name filter to reorder layers"));
}

// The panel's `which`-th wrapping control row, top first.
WrappingControlRowLayout* control_row(QWidget& panel, int which) {
    QLayout* layout = panel.layout();
    for (int index = 0; layout != nullptr && index < layout->count(); ++index) {
        if (auto* row = dynamic_cast<WrappingControlRowLayout*>(layout->itemAt(index)->layout())) {
            if (which-- == 0) {
                return row;
            }
        }
    }
    return nullptr;
}

TEST(LayersDockClicksWindow, TheBlendRowDropsPrefixesThenWrapsInANarrowColumn) {
    Clicks clicks;
    auto* blend = clicks.window().findChild<QComboBox*>(QStringLiteral("layerBlendModeCombo"));
    auto* opacity = clicks.window().findChild<QSpinBox*>(QStringLiteral("layerOpacitySpin"));
    ASSERT_TRUE(blend != nullptr && opacity != nullptr);
    WrappingControlRowLayout* row = control_row(*blend->parentWidget(), 0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->lead_widget, blend);
    ASSERT_EQ(row->prefixed_spin_boxes.size(), 2);
    EXPECT_EQ(row->prefixed_spin_boxes.front(), opacity);

    // Wide: one line with the prefixes; narrower: the prefixes go first, then the lead takes a line of its own.
    const int wide = row->sizeHint().width();
    row->setGeometry(QRect(0, 0, wide, 60));
    EXPECT_EQ(opacity->prefix(), QStringLiteral("Opacity: "));
    int dropped = wide;
    while (dropped > 0 && row->prefixes_at(dropped) == WrappingControlRowLayout::Prefixes::shown) {
        --dropped;
    }
    ASSERT_GT(dropped, 0);
    EXPECT_EQ(row->line_starts(dropped), QList<int>({0}));
    row->setGeometry(QRect(0, 0, dropped, 60));
    EXPECT_TRUE(opacity->prefix().isEmpty());
    EXPECT_EQ(row->line_starts(row->comfortable_width()), QList<int>({0, 1}));
    row->setGeometry(QRect(0, 0, wide, 60));
    EXPECT_EQ(opacity->prefix(), QStringLiteral("Opacity: "));
}

TEST(LayersDockClicksWindow, TheLockRowGivesTheFilterALineOfItsOwnInANarrowColumn) {
    Clicks clicks;
    auto* name_filter = clicks.window().findChild<QLineEdit*>(QStringLiteral("layerNameFilterEdit"));
    auto* clear = clicks.window().findChild<QWidget*>(QStringLiteral("layerFilterClearButton"));
    ASSERT_TRUE(name_filter != nullptr && clear != nullptr);
    WrappingControlRowLayout* row = control_row(*name_filter->parentWidget(), 1);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->elastic_widget, name_filter);
    EXPECT_EQ(row->elastic_minimum_width, 90);
    ASSERT_NE(row->elastic_group, nullptr);
    EXPECT_EQ(row->elastic_group->indexOf(name_filter), 0);

    // Wide: the locks and the filter share a line and the filter takes the rest of it.
    const int wide = row->sizeHint().width() + 40;
    row->setGeometry(QRect(0, 0, wide, 80));
    EXPECT_EQ(row->line_starts(wide), QList<int>({0}));
    EXPECT_GE(name_filter->width(), 90 + 40);
    const int top = name_filter->y();
    // Narrow: the filter goes below the locks and keeps its floor.
    const int narrow = row->comfortable_width();
    ASSERT_LT(narrow, row->sizeHint().width());
    EXPECT_EQ(row->line_starts(narrow), QList<int>({0, 1}));
    row->setGeometry(QRect(0, 0, narrow, 80));
    EXPECT_GT(name_filter->y(), top);
    EXPECT_GE(name_filter->width(), 90);
    EXPECT_GT(row->heightForWidth(narrow), row->heightForWidth(wide));
    row->setGeometry(QRect(0, 0, wide, 80));
    EXPECT_EQ(name_filter->y(), top);
}

}  // namespace
}  // namespace velmor::ui
