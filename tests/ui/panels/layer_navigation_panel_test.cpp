// The Layers panel's navigation on the real main window: folder disclosures
// clicked with and without modifiers, layers revealed from code and from the
// panel, the clipping and link badges, and the canvas zoomed to a layer.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include <set>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/panels/layer_list_roles.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/session/document_session.h"

namespace velmor::ui {
namespace {

// The bounds are set to the buffer's size at the document's origin, so the default layer covers
// the upper left 8 × 8 pixels of the 16 × 16 test document.
Layer pixel(std::uint64_t id, const std::string& name, int size = 8) {
    Layer layer(id, name, PixelBuffer(size, size, PixelFormat::rgba8()));
    layer.set_bounds({0, 0, size, size});
    return layer;
}

// Takes the children by value and moves each into the group in the given order, so the first
// argument ends up lowest. Calls can be nested to build folders within folders.
Layer folder(std::uint64_t id, const std::string& name, std::vector<Layer> children_bottom_first) {
    Layer layer(id, name, LayerKind::group);
    for (Layer& child : children_bottom_first) {
        layer.children().push_back(std::move(child));
    }
    return layer;
}

// Bottom first: Base (1), Outer (10) = {Inner (11) = {Deep 12}, Side 13},
// Other (20) = {Leaf 21}, Top (2), Clipped (3) clipped onto Top.
Document folders_document() {
    Document document(16, 16, PixelFormat::rgba8());
    document.layers().push_back(pixel(1, "Base"));
    document.layers().push_back(folder(10, "Outer", {folder(11, "Inner", {pixel(12, "Deep")}), pixel(13, "Side")}));
    document.layers().push_back(folder(20, "Other", {pixel(21, "Leaf")}));
    document.layers().push_back(pixel(2, "Top"));
    Layer clipped = pixel(3, "Clipped");
    // A clipped layer takes its shape from the layer below it, so it has to be pushed right after
    // Top.
    clipped.set_clipped(true);
    document.layers().push_back(std::move(clipped));
    // Top starts as the active layer. The link badge test relies on this when it expects {2}
    // before any click has taken effect.
    document.set_active_layer(2);
    return document;
}

// Wraps the harness with short lookups for one window. Rows and their buttons are looked up anew
// on each call and not stored, because a rebuild of the list can replace them.
struct Panel {
    test::WindowHarness harness;
    MainWindow& window() { return harness.window(); }
    LayerListWidget& list() { return *harness.window().layer_list(); }
    QWidget* row(std::uint64_t id) { return list().itemWidget(layer_row_item(&list(), id)); }
    template <typename T = QWidget>
    T* part(std::uint64_t id, const char* name) {
        // Null means either that the layer has no row widget or that its row has no such child.
        // Tests use this to show that a badge is absent.
        QWidget* widget = row(id);
        return widget == nullptr ? nullptr : widget->findChild<T*>(QString::fromLatin1(name));
    }
    QString status() { return window().statusBar()->currentMessage(); }
    // A reference to the session's own set: assigning to it changes the state directly, and the
    // list follows only after refresh_layer_list().
    std::set<std::uint64_t>& collapsed() { return window().session().collapsed_groups; }
    void click(QWidget* widget, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // A missing widget ends this helper only; the calling test goes on with its own checks.
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, modifiers, widget->rect().center());
        // The second pass gives events queued during the first their turn before the test reads
        // the panel again.
        QApplication::processEvents();
        QApplication::processEvents();
    }
    void click_disclosure(std::uint64_t id, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        click(part<QToolButton>(id, "layerFolderDisclosureButton"), modifiers);
    }
};

TEST(LayerNavigationPanel, DisclosureClicksOpenAndCloseFoldersByTheirModifiers) {
    Panel panel;
    panel.harness.add_document(folders_document());
    panel.collapsed() = {11};
    panel.window().refresh_layer_list();
    // Deep sits in the collapsed Inner folder, so it has no row at the start, although Outer is
    // open.
    ASSERT_EQ(layer_row_item(&panel.list(), 12), nullptr);

    // A plain click takes the folder alone.
    panel.click_disclosure(10);
    // Inner stays in the set while Outer is added, so opening Outer again brings back the earlier
    // state with Inner still closed.
    EXPECT_EQ(panel.collapsed(), (std::set<std::uint64_t>{10, 11}));
    EXPECT_EQ(panel.status(), QStringLiteral("Folder collapsed"));
    EXPECT_EQ(layer_row_item(&panel.list(), 13), nullptr);
    panel.click_disclosure(10);
    EXPECT_EQ(panel.collapsed(), std::set<std::uint64_t>{11});
    EXPECT_EQ(panel.status(), QStringLiteral("Folder expanded"));

    // Alt: the nested folders follow the clicked one, whatever their own state.
    panel.click_disclosure(10, Qt::AltModifier);
    // Outer was open and Inner closed before this click. The new state comes from the clicked
    // folder alone, so both end up closed, and the next click opens both.
    EXPECT_EQ(panel.collapsed(), (std::set<std::uint64_t>{10, 11}));
    EXPECT_EQ(panel.status(), QStringLiteral("Folder and nested folders collapsed"));
    panel.click_disclosure(10, Qt::AltModifier);
    EXPECT_TRUE(panel.collapsed().empty());
    EXPECT_EQ(panel.status(), QStringLiteral("Folder and nested folders expanded"));
    EXPECT_NE(layer_row_item(&panel.list(), 12), nullptr);

    // Ctrl+Alt on an expanded folder closes every folder, unseen ones too;
    // on a collapsed one it opens them all.
    panel.click_disclosure(20, Qt::ControlModifier | Qt::AltModifier);
    // The click was on Other, yet Outer and the nested Inner close too. The next click lands on
    // Outer, now collapsed, and so opens all three.
    EXPECT_EQ(panel.collapsed(), (std::set<std::uint64_t>{10, 11, 20}));
    EXPECT_EQ(panel.status(), QStringLiteral("All folders collapsed"));
    panel.click_disclosure(10, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(panel.collapsed().empty());
    EXPECT_EQ(panel.status(), QStringLiteral("All folders expanded"));

    // Control alone is a plain click.
    panel.click_disclosure(20, Qt::ControlModifier);
    EXPECT_EQ(panel.collapsed(), std::set<std::uint64_t>{20});
}

TEST(LayerNavigationPanel, TogglesIgnoreLayersThatAreNoFolders) {
    Panel panel;
    panel.harness.add_document(folders_document());
    // A marker text: if a toggle reported anything, it would be overwritten. Layer 2 exists but is
    // no folder, and 404 is no layer at all.
    panel.window().statusBar()->showMessage(QStringLiteral("before"));
    panel.window().toggle_layer_folder_expanded(2, true);
    panel.window().toggle_all_layer_folders_expanded(404);
    EXPECT_TRUE(panel.collapsed().empty());
    EXPECT_EQ(panel.status(), QStringLiteral("before"));
}

TEST(LayerNavigationPanel, RevealOpensBothFoldersClearsAHidingNameFilterAndSelectsTheRowAlone) {
    Panel panel;
    panel.harness.add_document(folders_document());
    MainWindow& window = panel.window();
    panel.collapsed() = {10, 11, 20};
    window.refresh_layer_list();
    // Two layers are selected first, so the later check for {12} shows that revealing replaces the
    // selection and does not add to it.
    window.select_layers_in_layer_list({1, 2}, 2, false);
    auto* filter = window.findChild<QLineEdit*>(QStringLiteral("layerNameFilterEdit"));
    filter->setText(QStringLiteral("Top"));
    ASSERT_EQ(panel.list().count(), 1);

    window.reveal_layer_in_layer_list(12, false);
    // Only the folders around Deep, 10 and 11, are opened; the unrelated Other stays closed.
    EXPECT_EQ(panel.collapsed(), std::set<std::uint64_t>{20});
    // "Deep" does not contain "Top", so the filter would have kept the row hidden and is cleared.
    EXPECT_TRUE(filter->text().isEmpty());
    EXPECT_EQ(window.selected_layer_ids(), std::vector<std::uint64_t>{12});
    EXPECT_EQ(window.document().active_layer_id(), 12u);
    // The document has nine layers counting folders, and only Leaf is hidden, inside the closed
    // Other.
    EXPECT_EQ(panel.list().count(), 8);

    // A name the layer passes stays.
    filter->setText(QStringLiteral("e"));
    // "Side" contains an "e", so its row is listed already and the filter need not go.
    window.reveal_layer_in_layer_list(13, false);
    EXPECT_EQ(filter->text(), QStringLiteral("e"));
    EXPECT_EQ(window.selected_layer_ids(), std::vector<std::uint64_t>{13});

    // A layer that does not exist changes nothing.
    window.reveal_layer_in_layer_list(404, false);
    EXPECT_EQ(window.selected_layer_ids(), std::vector<std::uint64_t>{13});
}

TEST(LayerNavigationPanel, SelectedOnlyKeepsItsSetForThePanelAndTakesTheRevealedLayerOtherwise) {
    Panel panel;
    panel.harness.add_document(folders_document());
    MainWindow& window = panel.window();
    // A reference into the session, so the expectations below read the live filter after each
    // reveal.
    LayerListFilter& filter = window.session().layer_list_filter;
    filter.selected_only = true;
    filter.selected_ids = {2, 13};
    window.refresh_layer_list();

    // The flag is true for a request from the panel itself: layer 13 is already in the set, and
    // the set keeps layer 2 as well.
    window.reveal_layer_in_layer_list(13, true);
    EXPECT_EQ(filter.selected_ids, (std::set<std::uint64_t>{2, 13}));
    // For a request from elsewhere the set is replaced by the revealed layer, while the
    // selected-only mode stays on.
    window.reveal_layer_in_layer_list(13, false);
    EXPECT_EQ(filter.selected_ids, std::set<std::uint64_t>{13});
    EXPECT_TRUE(filter.selected_only);
    EXPECT_EQ(window.selected_layer_ids(), std::vector<std::uint64_t>{13});
}

TEST(LayerNavigationPanel, AHalfVisibleRowScrollsOnlyForRequestsFromOutsideThePanel) {
    Panel panel;
    Document document(16, 16, PixelFormat::rgba8());
    for (std::uint64_t id = 1; id <= 40; ++id) {
        document.layers().push_back(pixel(id, "Layer " + std::to_string(id)));
    }
    document.set_active_layer(40);
    panel.harness.add_document(std::move(document));
    LayerListWidget& list = panel.list();
    QScrollBar* bar = list.verticalScrollBar();
    // Forty rows must overflow the list, otherwise there would be no partly visible row and
    // nothing to scroll.
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(0);
    // The first row whose rectangle crosses the viewport's bottom edge.
    std::uint64_t half = 0;
    const int bottom = list.viewport()->height();
    for (int row = 0; row < list.count(); ++row) {
        const QRect rect = list.visualItemRect(list.item(row));
        // QRect::bottom() is the last row of pixels inside the rectangle. In a viewport 100 high,
        // a row from 60 to 99 is fully visible and is passed over, while one from 80 to 119 is
        // taken.
        if (rect.top() < bottom && rect.bottom() >= bottom) {
            half = layer_id_of(list.item(row));
            break;
        }
    }
    // Zero means that no row was cut, as when a row ends exactly at the viewport's edge; the test
    // cannot go on then.
    ASSERT_NE(half, 0u);

    panel.window().reveal_layer_in_layer_list(half, true);
    // A request from the panel selects the row but leaves the list where it is, so it does not
    // move under the pointer.
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(panel.window().selected_layer_ids(), std::vector<std::uint64_t>{half});

    panel.window().reveal_layer_in_layer_list(half, false);
    EXPECT_GT(bar->value(), 0);
    // Read again after scrolling, because visualItemRect() gives viewport coordinates, which
    // change with the scroll position.
    const QRect rect = list.visualItemRect(layer_row_item(&list, half));
    EXPECT_TRUE(list.viewport()->rect().contains(rect));
}

TEST(LayerNavigationPanel, TheClippingBadgeSelectsItsRowAloneAndReleasesIt) {
    Panel panel;
    panel.harness.add_document(folders_document());
    MainWindow& window = panel.window();
    // The badge's own layer is one of three selected and not the active one, so the click has to
    // change both the selection and the active layer.
    window.select_layers_in_layer_list({1, 2, 3}, 2, false);
    panel.click(panel.part(3, "layerClippingBadgeButton"));
    EXPECT_FALSE(window.document().find_layer(3)->clipped());
    // Base was selected along with the clipped layer, and its visibility must not change when the
    // badge is clicked.
    EXPECT_TRUE(window.document().find_layer(1)->visible());
    EXPECT_EQ(window.selected_layer_ids(), std::vector<std::uint64_t>{3});
    EXPECT_EQ(window.document().active_layer_id(), 3u);
    // Once the layer is no longer clipped, its row is shown without the badge.
    EXPECT_EQ(panel.part(3, "layerClippingBadgeButton"), nullptr);
}

TEST(LayerNavigationPanel, TheLinkBadgeSelectsTheLinkedLayersUnlessAPreviewHoldsTheDocument) {
    Panel panel;
    Document document = folders_document();
    // The group joins Top with Deep, which lies two folders down, so the link crosses folder
    // levels.
    document.find_layer(2)->set_link_group(4);
    document.find_layer(12)->set_link_group(4);
    // A group carried by one layer alone links nothing: no badge.
    document.find_layer(1)->set_link_group(9);
    panel.harness.add_document(std::move(document));
    MainWindow& window = panel.window();
    EXPECT_EQ(panel.part(1, "layerLinkBadgeButton"), nullptr);
    ASSERT_NE(panel.part(12, "layerLinkBadgeButton"), nullptr);

    {
        // The lock lasts as long as this object, to the end of the block. The click inside changes
        // nothing and the initial selection {2} remains; the same click after the block works.
        const MainWindow::PreviewDialogEditLock lock = window.lock_preview_dialog_edits();
        panel.click(panel.part(12, "layerLinkBadgeButton"));
        EXPECT_EQ(window.selected_layer_ids(), std::vector<std::uint64_t>{2});
    }
    panel.click(panel.part(12, "layerLinkBadgeButton"));
    EXPECT_EQ(window.selected_layer_ids(), (std::vector<std::uint64_t>{2, 12}));
    // The layer whose badge was clicked becomes the active one, taking over from Top.
    EXPECT_EQ(window.document().active_layer_id(), 12u);
}

TEST(LayerNavigationPanel, ZoomToLayerFramesItsPixelsAndSkipsEmptyAndAdjustmentLayers) {
    Panel panel;
    Document document(200, 200, PixelFormat::rgba8());
    Layer dot(1, "Dot", PixelBuffer(200, 200, PixelFormat::rgba8()));
    dot.set_bounds({0, 0, 200, 200});
    // Sets the alpha byte of the pixel at (100, 100): 100 rows of 200 pixels plus 100 make 20100,
    // times 4 bytes plus 3 gives offset 80403.
    dot.pixels().data()[(100 * 200 + 100) * 4 + 3] = 255;
    document.layers().push_back(std::move(dot));
    document.layers().push_back(Layer(2, "Empty", LayerKind::pixel));
    Layer adjustment(3, "Levels", LayerKind::adjustment);
    document.layers().push_back(std::move(adjustment));
    document.set_active_layer(1);
    panel.harness.add_document(std::move(document));
    MainWindow& window = panel.window();
    CanvasWidget& canvas = *window.session().canvas;

    canvas.fit_to_view();
    const double fitted = canvas.zoom();
    window.zoom_canvas_to_layer_content(2);
    window.zoom_canvas_to_layer_content(3);
    window.zoom_canvas_to_layer_content(404);
    // The empty layer, the adjustment layer and the unknown id offer no pixels to frame, so the
    // fitted zoom is kept after all three calls.
    EXPECT_DOUBLE_EQ(canvas.zoom(), fitted);

    // One pixel shows 16 pixels around it: the same view as that 33 × 33 area.
    window.zoom_canvas_to_layer_content(1);
    const double zoomed = canvas.zoom();
    EXPECT_GT(zoomed, fitted);
    // Fitting again gives the comparison the same starting view as the zoom to the layer had.
    canvas.fit_to_view();
    // The area starts at 100 - 16 = 84 and is 16 + 1 + 16 = 33 pixels wide and high, ending at
    // 116.
    canvas.zoom_to_document_rect(QRect(84, 84, 33, 33));
    EXPECT_DOUBLE_EQ(canvas.zoom(), zoomed);
}

}  // namespace
}  // namespace velmor::ui
