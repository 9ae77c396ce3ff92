// The thumbnail and badge context menus of the real window's Layers panel,
// answered while they run, and the panel's delete command: a mask being
// edited is deleted or applied after the question, a vector mask being edited
// goes at once, and otherwise the layer goes.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_style.h"
#include "core/vector/vector_content.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/panels/layer_list_roles.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/layers/layer_mask_commands.h"
#include "ui/window/layers/layer_thumbnail_menus.h"

namespace velmor::ui {
namespace {

// Layer 1 opaque on its left half with a mask that hides its top half;
// layer 2 with a drop shadow; layer 2 is active.
Document document() {
    Document document(16, 16, PixelFormat::rgba8());
    Layer half(1, "Half", PixelBuffer(16, 16, PixelFormat::rgba8()));
    half.set_bounds({0, 0, 16, 16});
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
            half.pixels().row(y)[x * 4] = 200;
            // Alpha in columns 0 to 7 is what the selection test reads back, and what applying the
            // mask later clears in the top rows.
            half.pixels().row(y)[x * 4 + 3] = 255;
        }
    }
    LayerMask mask;
    mask.bounds = {0, 0, 16, 16};
    mask.pixels = PixelBuffer(16, 16, PixelFormat::gray8());
    // Rows 0 to 7 of the mask stay at 0 and hide the layer, rows 8 to 15 show it. A pixel in row 2
    // is therefore opaque in the layer's own data but hidden by the mask, which lets the tests
    // tell the two apart.
    for (int y = 8; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            mask.pixels.row(y)[x] = 255;
        }
    }
    half.set_mask(mask);
    document.add_layer(std::move(half));
    Layer styled(2, "Styled", PixelBuffer(4, 4, PixelFormat::rgba8()));
    styled.set_bounds({0, 0, 4, 4});
    LayerDropShadow shadow;
    shadow.enabled = true;
    styled.layer_style().drop_shadows.push_back(shadow);
    document.add_layer(std::move(styled));
    // Layer 2 starts active so that a menu opened on layer 1 can be seen to change the active
    // layer.
    document.set_active_layer(2);
    return document;
}

struct Menus {
    // The harness is declared below but, as a member, is already built when this body runs.
    Menus() { harness.add_document(document()); }
    test::WindowHarness harness;
    MainWindow& window() { return harness.window(); }
    LayerListWidget& list() { return *window().layer_list(); }
    // Gives the centre of a named part of a layer's row in the coordinates of the list's viewport,
    // the form the menu functions are called with. A missing part is recorded with EXPECT, because
    // googletest's ASSERT macros need a function returning void, and an empty point is returned.
    QPoint centre_of(std::uint64_t id, const char* part) {
        QWidget* widget = list().itemWidget(layer_row_item(&list(), id))->findChild<QWidget*>(QLatin1String(part));
        EXPECT_NE(widget, nullptr) << part;
        return widget == nullptr ? QPoint() : widget->mapTo(list().viewport(), widget->rect().center());
    }
    std::size_t steps() { return window().session().history.undo_states.size(); }
};

// Separators become "-", so one list comparison checks both the order of the commands and their
// grouping.
QStringList names_of(const QMenu& menu) {
    QStringList names;
    for (QAction* action : menu.actions()) {
        names << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
    }
    return names;
}

TEST(LayerThumbnailMenusWindow, ThePixelsMenuLoadsTheSelectionAndMakesTheLayerActive) {
    Menus menus;
    test::DialogAnswerer answers;
    QStringList names;
    // The answer is registered before the menu is shown, because it has to run while the menu is
    // open. It copies the names out, triggers the command and closes the menu so that the call
    // below can return.
    answers.expect(QStringLiteral("layerThumbnailMenu"), [&](QWidget& widget) {
        auto& menu = static_cast<QMenu&>(widget);
        names = names_of(menu);
        menu.findChild<QAction*>(QStringLiteral("layerThumbnailPixelsSelectAction"))->trigger();
        menu.close();
    });
    ASSERT_TRUE(show_layer_thumbnail_context_menu(menus.window(), layer_row_item(&menus.list(), 1),
                                                  menus.centre_of(1, "layerContentThumbnail")));
    // Without this check a menu that never opened would only show up indirectly, through an empty
    // list of names.
    EXPECT_TRUE(answers.all_answered());
    EXPECT_EQ(names.mid(0, 4),
              (QStringList{"layerThumbnailPixelsSelectAction", "layerThumbnailPixelsAddAction",
                           "layerThumbnailPixelsSubtractAction", "layerThumbnailPixelsIntersectAction"}));
    EXPECT_EQ(menus.window().document().active_layer_id(), std::optional<std::uint64_t>(1));
    const PixelBuffer selection = menus.window().active_canvas()->selection_as_grayscale();
    // Row 3 lies in the half hidden by the layer mask, yet it is fully selected: this command
    // loads the layer's own alpha and leaves the mask out of it.
    EXPECT_EQ(selection.row(3)[2], 255);
    EXPECT_EQ(selection.row(3)[12], 0);
    EXPECT_EQ(menus.window().session().history.current_label, QStringLiteral("Load Layer Transparency"));

    // No menu for the content of a layer that is not a pixel layer, nor off the thumbnails.
    EXPECT_FALSE(show_layer_thumbnail_context_menu(menus.window(), layer_row_item(&menus.list(), 2),
                                                   menus.centre_of(2, "layerMainRow") + QPoint(200, 0)));
}

TEST(LayerThumbnailMenusWindow, TheMaskMenuTogglesTheMaskAndListsItsCommands) {
    Menus menus;
    test::DialogAnswerer answers;
    QStringList names;
    QString toggle_text;
    answers.expect(QStringLiteral("layerMaskThumbnailMenu"), [&](QWidget& widget) {
        auto& menu = static_cast<QMenu&>(widget);
        names = names_of(menu);
        QAction* toggle = menu.findChild<QAction*>(QStringLiteral("layerMaskThumbnailToggleAction"));
        // The text is read before the trigger, while the mask is still enabled and the entry
        // offers to disable it.
        toggle_text = toggle->text();
        toggle->trigger();
        menu.close();
    });
    ASSERT_TRUE(show_layer_thumbnail_context_menu(menus.window(), layer_row_item(&menus.list(), 1),
                                                  menus.centre_of(1, "layerMaskThumbnail")));
    EXPECT_EQ(toggle_text, QStringLiteral("Disable Layer Mask"));
    EXPECT_TRUE(menus.window().document().find_layer(1)->mask()->disabled);
    // Stops the test on a short list, since names[6] below would otherwise be read out of range.
    ASSERT_GE(names.size(), 10);
    EXPECT_EQ(names.mid(0, 6), (QStringList{"layerMaskThumbnailToggleAction", "layerMaskThumbnailPropertiesAction", "-",
                                            "layerDeleteMaskAction", "layerApplyMaskAction", "-"}));
    EXPECT_EQ(names[6], QStringLiteral("layerMaskThumbnailSelectAction"));
}

TEST(LayerThumbnailMenusWindow, TheEffectsBadgeMenuChecksTheLayersEffects) {
    Menus menus;
    // The list is refreshed before the row is looked up, so the badge pointer is taken from the
    // row as it stands after the refresh.
    menus.window().refresh_layer_list();
    QWidget* row = menus.list().itemWidget(layer_row_item(&menus.list(), 2));
    auto* badge = row->findChild<QWidget*>(QStringLiteral("layerFxBadgeButton"));
    ASSERT_NE(badge, nullptr);
    // The menu point is worked out from the badge's place in the list, so the badge has to be on
    // show.
    ASSERT_TRUE(badge->isVisible());
    test::DialogAnswerer answers;
    // Both flags start at the opposite of what is expected, so the checks fail if the answer never
    // runs.
    bool shadow_checked = false;
    bool stroke_checked = true;
    QAction* show = nullptr;
    answers.expect(QStringLiteral("layerFxBadgeMenu"), [&](QWidget& widget) {
        auto& menu = static_cast<QMenu&>(widget);
        shadow_checked = menu.findChild<QAction*>(QStringLiteral("layerFxBadgeStyleDropShadowAction"))->isChecked();
        stroke_checked = menu.findChild<QAction*>(QStringLiteral("layerFxBadgeStyleStrokeAction"))->isChecked();
        show = menu.findChild<QAction*>(QStringLiteral("layerFxBadgeShowStylesAction"));
        show->trigger();
        menu.close();
    });
    const QPoint point = badge->mapTo(menus.list().viewport(), badge->rect().center());
    ASSERT_TRUE(show_layer_badge_context_menu(menus.window(), layer_row_item(&menus.list(), 2), point));
    EXPECT_TRUE(shadow_checked);
    EXPECT_FALSE(stroke_checked);
    // Pending events are delivered before the model is read, so a change the menu command may have
    // queued has taken effect.
    QApplication::processEvents();
    // Triggering the entry switched the layer's effects from shown to hidden.
    EXPECT_FALSE(menus.window().document().find_layer(2)->layer_style().effects_visible);
}

TEST(LayerThumbnailMenusWindow, DeleteTakesTheEditedMaskAfterTheQuestionOrElseTheLayer) {
    struct Case {
        const char* button;  // null: cancel
        bool mask_left;
        // Checked through the alpha of the first pixel in row 2, which the mask hides: applying
        // turns it from 255 to 0, while deleting the mask or cancelling leaves it at 255.
        bool applied;
    };
    for (const Case& item : {Case{"deleteLayerMaskApplyButton", false, true},
                             Case{"deleteLayerMaskDeleteButton", false, false}, Case{nullptr, true, false}}) {
        // Each case gets its own window and document, because two of the three remove the mask.
        Menus menus;
        menus.window().select_layers_in_layer_list({1}, 1, false);
        set_layer_edit_target_ui(menus.window(), LayerEditTarget::LayerMask, false);
        // The delete command goes by the edit target. If the mask were not the target here, the
        // layer itself would be deleted and no question asked.
        ASSERT_EQ(menus.window().active_canvas()->layer_edit_target(), LayerEditTarget::LayerMask);
        test::DialogAnswerer answers;
        answers.expect(QStringLiteral("deleteLayerMaskPrompt"), [&](QWidget& widget) {
            auto& box = static_cast<QMessageBox&>(widget);
            EXPECT_EQ(box.text(), QStringLiteral("Apply the mask to the layer before deleting it?"));
            if (item.button != nullptr) {
                box.findChild<QPushButton*>(QLatin1String(item.button))->click();
            } else {
                // Rejecting the box stands for cancelling: the mask must remain and the pixels
                // stay unchanged.
                box.reject();
            }
        });
        delete_from_layers_panel(menus.window());
        EXPECT_TRUE(answers.all_answered());
        // The layer is looked up only after the command has finished, so the checks see the
        // document as the command left it.
        const Layer* layer = menus.window().document().find_layer(1);
        ASSERT_NE(layer, nullptr);  // the layer stays in every case
        EXPECT_EQ(layer->mask().has_value(), item.mask_left);
        // Applied, the top half of the layer is clear.
        EXPECT_EQ(layer->pixels().row(2)[3] == 0, item.applied);
    }
}

TEST(LayerThumbnailMenusWindow, DeleteTakesTheEditedVectorMaskOrTheSelectedLayers) {
    Menus menus;
    Layer* layer = menus.window().document().find_layer(2);
    // An empty path is enough, because the test only asks whether the layer has a vector mask and
    // not what it covers.
    LayerVectorMask vector;
    layer->set_vector_mask(vector);
    // The mask was set directly on the model, so the panel is refreshed before the layer is
    // selected and its mask made the edit target.
    menus.window().refresh_layer_list();
    menus.window().select_layers_in_layer_list({2}, 2, false);
    set_layer_edit_target_ui(menus.window(), LayerEditTarget::VectorMask, false);
    ASSERT_EQ(menus.window().active_canvas()->layer_edit_target(), LayerEditTarget::VectorMask);
    // No answer is registered, as the vector mask is expected to go without a question.
    delete_from_layers_panel(menus.window());
    ASSERT_NE(menus.window().document().find_layer(2), nullptr);
    // The layer survives the first delete; only its vector mask is gone, which shows as a null
    // pointer.
    EXPECT_EQ(menus.window().document().find_layer(2)->vector_mask(), nullptr);
    // Back on the content, the same command now removes the selected layer. Layer 2 is looked up
    // afresh afterwards because the earlier pointer must not be used once it is deleted.
    set_layer_edit_target_ui(menus.window(), LayerEditTarget::Content, false);
    delete_from_layers_panel(menus.window());
    EXPECT_EQ(menus.window().document().find_layer(2), nullptr);
    EXPECT_EQ(menus.window().session().history.current_label, QStringLiteral("Delete layer"));
}

}  // namespace
}  // namespace velmor::ui
