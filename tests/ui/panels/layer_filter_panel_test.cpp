// The Layers panel's filter on the real main window: the filter menu clicked
// with the mouse (checkable entries keep it open, "Clear Filter" closes it),
// what each criterion lists, the filter and clear buttons, "Selected Only"
// and the selection a filter change keeps.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_style.h"
#include "support/stderr_capture.h"
#include "support/window_harness.h"
#include "ui/dialogs/ui_profile.h"
#include "ui/panels/layer_list_roles.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/session/document_session.h"

namespace velmor::ui {
namespace {

// Rebuilds are counted by their profile lines; profiling is read once, so
// this program turns it on before any test runs.
const bool profiling_on = [] {
    ::setenv("VELMOR_UI_PROFILE", "", 1);
    return true;
}();

Layer pixel(std::uint64_t id, const std::string& name) {
    Layer layer(id, name, PixelBuffer(8, 8, PixelFormat::rgba8()));
    layer.set_bounds({0, 0, 8, 8});
    return layer;
}

Layer folder(std::uint64_t id, const std::string& name, std::vector<Layer> children_bottom_first) {
    Layer layer(id, name, LayerKind::group);
    for (Layer& child : children_bottom_first) {
        layer.children().push_back(std::move(child));
    }
    return layer;
}

Layer text(std::uint64_t id, const std::string& name) {
    Layer layer(id, name, LayerKind::text);
    layer.metadata()["velmor.text"] = name;
    return layer;
}

// Bottom first: Background (1), Words (10) = {Plain 11, Caption 12 (text)},
// Pictures (20) = {Photo 21}, both passing through, Multiply (2) in Multiply, Normal folder (30)
// set to Normal holding Nest (31), Auto (3) with only the auto-nesting lock,
// Red (4) labelled red, Blue (5) labelled blue, Styled (6) with a shadow.
Document filter_document() {
    Document document(8, 8, PixelFormat::rgba8());
    Layer background(1, "Background", PixelBuffer(8, 8, PixelFormat::rgb8()));
    background.set_bounds({0, 0, 8, 8});
    set_layer_lock_flags(background, 4u);
    document.layers().push_back(std::move(background));
    Layer words = folder(10, "Words", {pixel(11, "Plain"), text(12, "Caption")});
    words.set_blend_mode(BlendMode::pass_through);
    document.layers().push_back(std::move(words));
    Layer pictures = folder(20, "Pictures", {pixel(21, "Photo")});
    pictures.set_blend_mode(BlendMode::pass_through);
    document.layers().push_back(std::move(pictures));
    Layer multiply = pixel(2, "Multiply");
    multiply.set_blend_mode(BlendMode::multiply);
    document.layers().push_back(std::move(multiply));
    Layer normal_folder = folder(30, "Normal folder", {pixel(31, "Nest")});
    normal_folder.set_blend_mode(BlendMode::normal);
    document.layers().push_back(std::move(normal_folder));
    Layer automatic = pixel(3, "Auto");
    set_layer_lock_flags(automatic, 8u);
    document.layers().push_back(std::move(automatic));
    Layer red = pixel(4, "Red");
    red.set_color_label(1);
    document.layers().push_back(std::move(red));
    Layer blue = pixel(5, "Blue");
    blue.set_color_label(5);
    document.layers().push_back(std::move(blue));
    Layer styled = pixel(6, "Styled");
    LayerDropShadow shadow;
    shadow.enabled = true;
    styled.layer_style().drop_shadows.push_back(shadow);
    document.layers().push_back(std::move(styled));
    document.set_active_layer(6);
    return document;
}

struct Panel {
    test::WindowHarness harness;
    MainWindow& window() { return harness.window(); }
    LayerListWidget& list() { return *harness.window().layer_list(); }
    QMenu& menu() { return *window().layer_filter_menu(); }
    QToolButton* button(const char* name) { return window().findChild<QToolButton*>(QString::fromLatin1(name)); }
    QLineEdit* name_field() { return window().findChild<QLineEdit*>(QStringLiteral("layerNameFilterEdit")); }
    LayerListFilter& filter() { return window().session().layer_list_filter; }
    std::vector<std::uint64_t> listed() {
        std::vector<std::uint64_t> ids;
        for (int row = 0; row < list().count(); ++row) {
            ids.push_back(layer_id_of(list().item(row)));
        }
        return ids;
    }
    void open_menu() {
        QToolButton* filter_button = button("layerFilterButton");
        QTest::mouseClick(filter_button, Qt::LeftButton, Qt::NoModifier, filter_button->rect().center());
        QApplication::processEvents();
        ASSERT_TRUE(menu().isVisible());
    }
    // Clicks the entry in its menu, opening the colour submenu when needed.
    void click_entry(const char* name) {
        QAction* action = menu().findChild<QAction*>(QString::fromLatin1(name));
        QMenu* owner = &menu();
        auto* colors = menu().findChild<QMenu*>(QStringLiteral("layerFilterColorMenu"));
        if (colors != nullptr && colors->actions().contains(action)) {
            colors->popup(menu().mapToGlobal(QPoint(menu().width(), 0)));
            QApplication::processEvents();
            owner = colors;
        }
        ASSERT_NE(action, nullptr) << name;
        QTest::mouseClick(owner, Qt::LeftButton, Qt::NoModifier, owner->actionGeometry(action).center());
        QApplication::processEvents();
    }
};

TEST(LayerFilterPanel, ACheckedEntryKeepsTheMenuOpenAndListsOnlyMatchingLayersUnderTheirFolders) {
    Panel panel;
    panel.harness.add_document(filter_document());
    panel.window().session().collapsed_groups = {10};
    panel.window().refresh_layer_list();
    panel.open_menu();
    panel.click_entry("layerFilterTextAction");
    EXPECT_TRUE(panel.menu().isVisible());
    EXPECT_TRUE(panel.menu().findChild<QAction*>(QStringLiteral("layerFilterTextAction"))->isChecked());
    EXPECT_EQ(panel.filter().kind_bits, 2u);
    // The folder shows open with its text layer alone; the other folder goes.
    EXPECT_EQ(panel.listed(), (std::vector<std::uint64_t>{10, 12}));
    EXPECT_TRUE(panel.button("layerFilterButton")->property("layerFilterActive").toBool());
    EXPECT_FALSE(panel.button("layerFilterClearButton")->isHidden());
    EXPECT_TRUE(panel.list().drag_blocked());

    // A second click on the entry takes the criterion back.
    panel.click_entry("layerFilterTextAction");
    EXPECT_TRUE(panel.menu().isVisible());
    EXPECT_EQ(panel.filter().kind_bits, 0u);
    EXPECT_FALSE(panel.button("layerFilterButton")->property("layerFilterActive").toBool());
    panel.menu().close();
}

TEST(LayerFilterPanel, EachPropertyListsWhatItNames) {
    Panel panel;
    panel.harness.add_document(filter_document());
    MainWindow& window = panel.window();
    const auto listed_with = [&](int group, unsigned bit) {
        window.set_layer_list_filter_bit(group, bit, true);
        std::vector<std::uint64_t> ids = panel.listed();
        window.set_layer_list_filter_bit(group, bit, false);
        return ids;
    };
    // Locked: the background, not the auto-nesting lock alone.
    EXPECT_EQ(listed_with(1, 8), std::vector<std::uint64_t>{1});
    // Has a Blend Mode: Multiply and a folder set to Normal; no pass-through folder, no Normal layer.
    EXPECT_EQ(listed_with(1, 64), (std::vector<std::uint64_t>{30, 2}));
    EXPECT_EQ(listed_with(1, 2), std::vector<std::uint64_t>{6});
    EXPECT_EQ(listed_with(0, 32), (std::vector<std::uint64_t>{30, 20, 10}));
    // Two colours, a count in the submenu's title; unlabelled layers go.
    window.set_layer_list_filter_bit(2, 1u << 1, true);
    window.set_layer_list_filter_bit(2, 1u << 5, true);
    EXPECT_EQ(panel.listed(), (std::vector<std::uint64_t>{5, 4}));
    auto* colors = panel.menu().findChild<QMenu*>(QStringLiteral("layerFilterColorMenu"));
    EXPECT_EQ(colors->menuAction()->text(), QStringLiteral("Row Color (2)"));
    EXPECT_TRUE(colors->findChild<QAction*>(QStringLiteral("layerFilterColorBlueAction"))->isChecked());
}

TEST(LayerFilterPanel, ClearFilterEmptiesTheNameFieldInOneRebuildAndClosesTheMenu) {
    ASSERT_TRUE(profiling_on && ui_profile_enabled());
    Panel panel;
    panel.harness.add_document(filter_document());
    panel.name_field()->setText(QStringLiteral("o"));
    // A name alone filters, but the buttons show no criteria.
    EXPECT_FALSE(panel.button("layerFilterButton")->property("layerFilterActive").toBool());
    EXPECT_TRUE(panel.button("layerFilterClearButton")->isHidden());
    EXPECT_TRUE(panel.list().drag_blocked());
    panel.window().set_layer_list_filter_bit(1, 4, true);
    panel.open_menu();
    test::StderrCapture capture;
    panel.click_entry("layerFilterClearAction");
    const QString log = capture.text();
    EXPECT_FALSE(panel.menu().isVisible());
    EXPECT_TRUE(panel.name_field()->text().isEmpty());
    EXPECT_EQ(panel.filter(), LayerListFilter{});
    EXPECT_EQ(panel.list().count(), 13);
    EXPECT_FALSE(panel.list().drag_blocked());
    EXPECT_EQ(log.count(QStringLiteral("stage=refresh_layer_list ")), 1) << log.toStdString();
}

TEST(LayerFilterPanel, SelectedOnlyRemembersTheSelectionAndKeepsTheActiveLayerListed) {
    Panel panel;
    panel.harness.add_document(filter_document());
    MainWindow& window = panel.window();
    window.select_layers_in_layer_list({4, 5}, 5, true);
    panel.open_menu();
    panel.click_entry("layerFilterSelectedOnlyAction");
    EXPECT_TRUE(panel.menu().isVisible());
    panel.menu().close();
    EXPECT_EQ(panel.filter().selected_ids, (std::set<std::uint64_t>{4, 5}));
    EXPECT_EQ(panel.listed(), (std::vector<std::uint64_t>{5, 4}));
    // The multi-selection survives the rebuild.
    EXPECT_EQ(window.selected_layer_ids(), (std::vector<std::uint64_t>{5, 4}));

    // From the panel, another layer joins as the active one; the set stays.
    window.select_layers_in_layer_list({2}, 2, true);
    EXPECT_EQ(panel.listed(), (std::vector<std::uint64_t>{5, 4, 2}));
    EXPECT_EQ(panel.filter().selected_ids, (std::set<std::uint64_t>{4, 5}));

    window.set_layer_list_filter_selected_only(false);
    EXPECT_TRUE(panel.filter().selected_ids.empty());
    EXPECT_EQ(panel.list().count(), 13);
}

TEST(LayerFilterPanel, AFilterChangeKeepsTheSelectedRowsThatStayListed) {
    Panel panel;
    panel.harness.add_document(filter_document());
    MainWindow& window = panel.window();
    // Red and Blue keep two of the three selected rows, the active one among them.
    window.select_layers_in_layer_list({5, 4, 3}, 5, true);
    window.set_layer_list_filter_bit(2, (1u << 1) | (1u << 5), true);
    EXPECT_EQ(panel.listed(), (std::vector<std::uint64_t>{5, 4}));
    EXPECT_EQ(window.selected_layer_ids(), (std::vector<std::uint64_t>{5, 4}));
    EXPECT_EQ(window.document().active_layer_id(), 5u);
    // A change that changes nothing keeps the selection.
    window.set_layer_list_filter_bit(2, 1u << 1, true);
    EXPECT_EQ(window.selected_layer_ids(), (std::vector<std::uint64_t>{5, 4}));

    // With the active layer filtered out, the selection is not brought back.
    window.clear_layer_list_filter();
    window.select_layers_in_layer_list({6, 5, 4}, 6, true);
    window.set_layer_list_filter_bit(2, (1u << 1) | (1u << 5), true);
    EXPECT_TRUE(window.selected_layer_ids().empty());
}

}  // namespace
}  // namespace velmor::ui
