// The Layers panel's right-click menus on the real window: right-clicks on
// each part of a row and on empty space open the matching menu, and entries
// chosen there change the document as their commands do.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_style.h"
#include "core/model/sample_access.h"
#include "core/vector/vector_content.h"
#include "support/document_flatten.h"
#include "support/solid_pixels.h"
#include "support/text_layer_fixture.h"
#include "support/window_harness.h"
#include "ui/panels/layer_list_roles.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/layers/layer_context_menus.h"
#include "ui/window/main_window_shape_layers.h"

namespace velmor::ui {
namespace {

// Callers hand over the same colour numbers for each depth, so turning them into samples is left
// to test::solid_pixels. Four values are passed even for a three-channel buffer such as the
// Background's.
PixelBuffer solid(int w, int h, BitDepth depth, int channels, std::array<float, 4> rgba) {
    return test::solid_pixels(w, h, PixelFormat{ColorMode::rgb, depth, static_cast<std::uint16_t>(channels)}, rgba);
}

// The tests rely on id 1 for this layer. It has three channels, hence no alpha, and carries the
// position and transparency locks that go with a Background.
Layer background(int w, int h, BitDepth depth) {
    Layer out(1, "Background", solid(w, h, depth, 3, {40, 80, 120, 255}));
    set_layer_locks_position(out, true);
    set_layer_locks_transparent_pixels(out, true);
    return out;
}

// A Background and a half-transparent red layer "Top" (id 2) with a drop
// shadow, active.
Document two_layers(BitDepth depth = BitDepth::u8) {
    // The canvas is 12 by 10 and "Top" is 6 wide, so a flatten holds both blended columns and
    // columns of plain Background. The document's own format takes the same depth as its layers.
    Document document(12, 10, with_bit_depth(PixelFormat::rgba8(), depth));
    document.add_layer(background(12, 10, depth));
    Layer top(2, "Top", solid(6, 10, depth, 4, {255, 0, 0, 128}));
    LayerDropShadow shadow;
    shadow.enabled = true;
    top.layer_style().drop_shadows.push_back(shadow);
    document.add_layer(std::move(top));
    document.set_active_layer(2);
    return document;
}

// Looks through one menu level and returns the first entry whose object name, exact text or
// submenu name equals the key, or null. The three ways are needed because some entries have no
// object name: "Lock" is found by its text, "layerContextMergeMenu" by the name of its submenu.
QAction* entry_of(const QMenu& menu, const QString& key) {
    for (QAction* action : menu.actions()) {
        if (action->objectName() == key || action->text() == key ||
            (action->menu() != nullptr && action->menu()->objectName() == key)) {
            return action;
        }
    }
    return nullptr;
}

// Lists a menu in order, with one string per entry, so that a test can compare contents and
// separators at once. The strings are copies and can be checked after the menu is gone.
QStringList names_of(const QMenu& menu) {
    QStringList names;
    for (QAction* action : menu.actions()) {
        // The order of the choices matters: a separator is always "-", then a submenu's name wins
        // over the name of the action that opens it, and the text is the last resort. An unnamed
        // fill entry thus appears as "Solid Color...".
        names << (action->isSeparator()                                                  ? QStringLiteral("-")
                  : action->menu() != nullptr && !action->menu()->objectName().isEmpty() ? action->menu()->objectName()
                  : !action->objectName().isEmpty()                                      ? action->objectName()
                                                                                         : action->text());
    }
    return names;
}

// Chooses an entry through the open submenus by key presses, as a person would.
void choose(QMenu& top, const QStringList& path) {
    // `current` is the menu that receives the next key. It moves one level down for each path
    // element except the last, which is triggered. A failed assertion here returns from this
    // function alone, so the caller goes on and its own expectations run too.
    QMenu* current = &top;
    for (qsizetype i = 0; i < path.size(); ++i) {
        QAction* action = entry_of(*current, path[i]);
        ASSERT_NE(action, nullptr) << path[i].toStdString();
        ASSERT_TRUE(action->isEnabled()) << path[i].toStdString();
        // The key press acts on the menu's active entry, so this has to come before either key.
        current->setActiveAction(action);
        if (i + 1 < path.size()) {
            // The Right key opens the submenu of the active entry. An entry without a submenu
            // leaves `current` null and is reported by the next assertion.
            QTest::keyClick(current, Qt::Key_Right);
            current = action->menu();
            ASSERT_NE(current, nullptr);
            // A submenu may appear with a delay, so the next key waits up to two seconds until
            // there is a visible menu to take it.
            ASSERT_TRUE(QTest::qWaitFor([&] { return current->isVisible(); }, 2000));
        } else {
            QTest::keyClick(current, Qt::Key_Return);
        }
    }
}

// One window showing one document, with helpers that speak in viewport coordinates of the layer
// list. The harness owns the window, so references taken from it last no longer than the Panel.
struct Panel {
    explicit Panel(Document document) { harness.add_document(std::move(document)); }
    test::WindowHarness harness;
    MainWindow& window() { return harness.window(); }
    LayerListWidget& list() { return *window().layer_list(); }
    // Counts the undo states of the session shown at the moment. Tests compare it with an earlier
    // count instead of a fixed number, so steps from the setup do not matter.
    std::size_t steps() { return window().session().history.undo_states.size(); }
    // Finds the row by layer id, then the first child widget with the given object name, and
    // returns its centre in the coordinates right_click uses. A missing part fails the test and
    // gives (0, 0). Ask for the point again before each click, since a change to the document can
    // rebuild or move the rows.
    QPoint point_of(std::uint64_t id, const char* part) {
        QWidget* row = list().itemWidget(layer_row_item(&list(), id));
        QWidget* widget = row != nullptr ? row->findChild<QWidget*>(QLatin1String(part)) : nullptr;
        EXPECT_NE(widget, nullptr) << part;
        return widget == nullptr ? QPoint() : widget->mapTo(list().viewport(), widget->rect().center());
    }
    // Three pixels above the viewport's lower edge. This is empty space just as long as the rows
    // do not fill the list, which holds for the two-layer document used with it.
    QPoint below_rows() { return QPoint(40, list().viewport()->height() - 3); }
    // A right-click as the list receives it: the press, then the menu request.
    void right_click(const QPoint& point) {
        QWidget* port = list().viewport();
        // QTest delivers the press and release alone, without a context menu event, so that event
        // is built and sent separately below. The click comes first because the selection it makes
        // decides what the menu contains.
        QTest::mouseClick(port, Qt::RightButton, Qt::NoModifier, point);
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, port->mapToGlobal(point));
        // sendEvent delivers at once instead of queueing, so whatever the list does with the
        // request happens inside this call.
        QApplication::sendEvent(port, &event);
    }
    // Right-clicks and answers the menu of that name with `answer`.
    void with_menu(const QPoint& point, const QString& menu_name, const std::function<void(QMenu&)>& answer) {
        // The answer has to be registered before the right-click, because the menu is handled
        // while right_click is still running. For the same reason the lambdas may capture locals
        // by reference.
        test::DialogAnswerer answers;
        // Any menu is answered, so that a wrong one fails instead of waiting.
        answers.expect_matching(
            menu_name, [](QWidget& widget) { return qobject_cast<QMenu*>(&widget) != nullptr; },
            [&](QWidget& widget) {
                // The cast holds because the matcher above accepts nothing but a QMenu.
                auto& menu = static_cast<QMenu&>(widget);
                EXPECT_EQ(menu.objectName(), menu_name);
                // With the wrong menu the callback is skipped, so it never looks up entries that
                // belong to another menu. The name check has already failed the test by then.
                if (menu.objectName() == menu_name) {
                    answer(menu);
                }
                // Choosing an entry closes the menu by itself. A callback that just reads the menu
                // leaves it open, and it has to be closed here for the right-click to finish.
                if (menu.isVisible()) {
                    menu.close();
                }
            });
        right_click(point);
        // Catches a right-click that opened no menu at all, in which case the callback never ran.
        EXPECT_TRUE(answers.all_answered()) << menu_name.toStdString();
    }
};

TEST(LayerContextMenusWindow, EachPartOfARowAndEmptySpaceOpenItsMenu) {
    Panel panel(two_layers());
    // The effect row is a part of the list only while the layer's effects are expanded, so the
    // layer is marked as expanded and the rows are rebuilt before any point is asked for.
    panel.window().session().expanded_fx_layers.insert(2);
    panel.window().refresh_layer_list();
    // `where` is a function so that the point is worked out just before its click, after earlier
    // cases have changed the selection. A null `first_entry` means that the menu only has to be
    // the right one and not empty.
    struct Case {
        const char* what;
        std::function<QPoint(Panel&)> where;
        const char* menu;
        const char* first_entry;
    };
    // The order counts: the empty-space case has no row of its own and expects the Background's
    // menu because the case before it selected layer 1.
    const std::vector<Case> cases = {
        {"eye", [](Panel& p) { return p.point_of(2, "layerVisibilityCheck"); }, "layerEyeColorMenu",
         "layerEyeToggleThisAction"},
        {"thumbnail", [](Panel& p) { return p.point_of(2, "layerContentThumbnail"); }, "layerThumbnailMenu",
         "layerThumbnailPixelsSelectAction"},
        {"effects badge", [](Panel& p) { return p.point_of(2, "layerFxBadgeButton"); }, "layerFxBadgeMenu", nullptr},
        {"effect row", [](Panel& p) { return p.point_of(2, "layerEffectEntryRow"); }, "layerEffectContextMenu",
         "layerEffectEditAction"},
        {"name", [](Panel& p) { return p.point_of(2, "layerRowName"); }, "layerContextMenu",
         "layerBlendingOptionsAction"},
        {"background", [](Panel& p) { return p.point_of(1, "layerRowName"); }, "layerContextMenu",
         "layerFromBackgroundAction"},
        {"empty space with the Background selected", [](Panel& p) { return p.below_rows(); }, "layerContextMenu",
         "layerFromBackgroundAction"},
    };
    QAction* rasterize = panel.window().findChild<QAction*>(QStringLiteral("layerRasterizeAction"));
    ASSERT_NE(rasterize, nullptr);
    // Set to true beforehand so that the check after the loop can tell whether opening the menus
    // left the shared action's icon setting altered.
    rasterize->setIconVisibleInMenu(true);
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        QStringList names;
        panel.with_menu(each.where(panel), QLatin1String(each.menu), [&](QMenu& menu) { names = names_of(menu); });
        // Also guards names.front() below, which must not be called on an empty list.
        ASSERT_FALSE(names.isEmpty());
        if (each.first_entry != nullptr) {
            EXPECT_EQ(names.front(), QLatin1String(each.first_entry));
        }
    }
    // The window's own entries show their icons in the Layer menu as before.
    EXPECT_TRUE(rasterize->isIconVisibleInMenu());
    // The right-clicked row became the only selected one.
    EXPECT_EQ(panel.window().selected_layer_ids(), (std::vector<std::uint64_t>{1}));

    // With both rows selected the Background gives the full menu.
    panel.window().select_layers_in_layer_list({1, 2}, 2, false);
    QStringList names;
    panel.with_menu(panel.point_of(1, "layerRowName"), QStringLiteral("layerContextMenu"),
                    [&](QMenu& menu) { names = names_of(menu); });
    EXPECT_EQ(names.front(), QStringLiteral("layerBlendingOptionsAction"));
    for (const char* submenu : {"layerContextStyleMenu", "layerContextNewMenu", "layerContextColorMenu",
                                "layerContextMergeMenu", "layerContextRasterizeMenu", "layerContextSmartObjectsMenu",
                                "layerContextMaskMenu", "layerContextVectorMaskMenu", "layerContextExportMenu"}) {
        EXPECT_TRUE(names.contains(QLatin1String(submenu))) << submenu;
    }
    // Thumbnails shown: no Thumbnail Size submenu.
    EXPECT_FALSE(names.contains(QStringLiteral("layerThumbnailSizeMenu")));
}

TEST(LayerContextMenusWindow, TheBackgroundMenuOfASingleLayerAndLayerFromBackground) {
    Document document(8, 6, PixelFormat::rgba8());
    document.add_layer(background(8, 6, BitDepth::u8));
    Panel panel(std::move(document));
    // The Thumbnail Size submenu is expected when thumbnails are off. The test above checks the
    // opposite case.
    panel.window().set_layer_thumbnail_size(LayerThumbnailSize::None);
    const std::size_t before = panel.steps();
    QStringList names;
    panel.with_menu(panel.point_of(1, "layerRowName"), QStringLiteral("layerContextMenu"), [&](QMenu& menu) {
        names = names_of(menu);
        // With a single layer in the document there is nothing to merge and no layer that would
        // remain after a delete, so these entries are present but disabled.
        EXPECT_FALSE(entry_of(menu, QStringLiteral("layerContextDeleteAction"))->isEnabled());
        EXPECT_FALSE(entry_of(menu, QStringLiteral("layerContextMergeVisibleAction"))->isEnabled());
        EXPECT_FALSE(entry_of(menu, QStringLiteral("layerContextMergeVisibleLayersAction"))->isEnabled());
        choose(menu, {QStringLiteral("layerFromBackgroundAction")});
    });
    // Compared after the menu has closed, from the names copied before the entry was chosen. The
    // first five strings cover two groups and their separators.
    EXPECT_EQ(names.mid(0, 5), (QStringList{"layerFromBackgroundAction", "-", "layerContextDuplicateAction",
                                            "layerContextDeleteAction", "-"}));
    EXPECT_TRUE(names.contains(QStringLiteral("layerThumbnailSizeMenu")));
    const Document& after = panel.window().document();
    // Null means that no layer of the document counts as its Background any longer. The conversion
    // must also be a single undo step.
    EXPECT_EQ(background_layer(after.layers(), after.width(), after.height()), nullptr);
    EXPECT_EQ(panel.steps(), before + 1);
}

class ContextMergeAtDepth : public ::testing::TestWithParam<BitDepth> {};

TEST_P(ContextMergeAtDepth, MergeEntriesOfTheLayerMenuMatchAFlattenOfTheSameState) {
    Panel panel(two_layers(GetParam()));
    // Taken before the first merge, so both merges are measured against the untouched layers and
    // an error cannot hide in a later reference.
    const QImage expected = test::flatten_rgba64(panel.window().document());
    const std::size_t before = panel.steps();
    panel.with_menu(panel.point_of(2, "layerRowName"), QStringLiteral("layerContextMenu"), [](QMenu& menu) {
        choose(menu, {QStringLiteral("layerContextMergeMenu"), QStringLiteral("Merge Visible to New Layer (Copy)")});
    });
    // Two layers plus the merged copy. The originals stay, and the copy goes to the end of the
    // list, which is where back() finds it.
    ASSERT_EQ(panel.window().document().layers().size(), 3u);
    EXPECT_EQ(panel.window().document().layers().back().name(), "Merged Visible (Copy)");
    EXPECT_EQ(panel.steps(), before + 1);

    // Now three layers are visible, the copy among them. As the copy already shows the whole
    // picture on top of its sources, merging again must not change the flattened result.
    panel.with_menu(panel.point_of(2, "layerRowName"), QStringLiteral("layerContextMenu"), [](QMenu& menu) {
        choose(menu, {QStringLiteral("layerContextMergeMenu"), QStringLiteral("layerContextMergeVisibleLayersAction")});
    });
    const Document& after = panel.window().document();
    ASSERT_EQ(after.layers().size(), 1u);
    // The layer that remains keeps the Background's id, and the next check makes sure that it
    // keeps the document's depth as well.
    EXPECT_EQ(after.layers().front().id(), 1u);
    EXPECT_EQ(after.layers().front().pixels().format().depth, GetParam());
    EXPECT_EQ(panel.steps(), before + 2);
    // One 8-bit step is 257 in 16-bit samples (65535 / 255), so the two merges may together shift
    // a channel by no more than one such step.
    EXPECT_LE(test::largest_rgba64_difference(test::flatten_rgba64(after), expected), 257);
}

INSTANTIATE_TEST_SUITE_P(Depths, ContextMergeAtDepth, ::testing::Values(BitDepth::u8, BitDepth::u16));

TEST(LayerContextMenusWindow, TheEyeMenuHidesLaterAndSetsColourLabelsWithTheSharedActions) {
    Panel panel(two_layers());
    QStringList names;
    // Starts as false, so the later expectation also fails if the callback never runs.
    bool swatch_shown = false;
    panel.with_menu(panel.point_of(2, "layerVisibilityCheck"), QStringLiteral("layerEyeColorMenu"), [&](QMenu& menu) {
        names = names_of(menu);
        swatch_shown = entry_of(menu, QStringLiteral("layerColorRedAction"))->isIconVisibleInMenu();
        choose(menu, {QStringLiteral("layerEyeToggleThisAction")});
        // Posted: the layer is still shown while the menu closes.
        EXPECT_TRUE(panel.window().document().find_layer(2)->visible());
    });
    // The complete list is compared, so adding, moving or removing an entry of this menu means
    // changing this expectation too.
    EXPECT_EQ(names, (QStringList{"layerEyeToggleThisAction", "layerEyeIsolateAction", "-", "layerEyeShowAllAction",
                                  "layerEyeHideAllAction", "-", "layerColorNoneAction", "-", "layerColorRedAction",
                                  "layerColorOrangeAction", "layerColorYellowAction", "layerColorGreenAction",
                                  "layerColorSeafoamAction", "layerColorBlueAction", "layerColorIndigoAction",
                                  "layerColorMagentaAction", "layerColorFuchsiaAction", "layerColorVioletAction",
                                  "layerColorGrayAction"}));
    EXPECT_TRUE(swatch_shown);
    // The change runs from the event loop after the menu has closed, so the test has to let events
    // through until the layer is hidden.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.window().document().find_layer(2)->visible(); }, 2000));

    // Counted after the hide has taken effect, so the difference checked below belongs to the
    // colour change alone.
    const std::size_t before = panel.steps();
    QString shown_text;
    panel.with_menu(panel.point_of(2, "layerVisibilityCheck"), QStringLiteral("layerEyeColorMenu"), [&](QMenu& menu) {
        // The layer is hidden now, so the same entry must offer to show it. The text is read
        // before another entry is chosen.
        shown_text = entry_of(menu, QStringLiteral("layerEyeToggleThisAction"))->text();
        choose(menu, {QStringLiteral("layerColorSeafoamAction")});
    });
    EXPECT_EQ(shown_text, QStringLiteral("Show This Layer"));
    // Seafoam is the fifth colour in the menu but is stored as 8: the stored number does not
    // follow the menu order and cannot be worked out from an entry's position.
    EXPECT_EQ(panel.window().document().find_layer(2)->color_label(), 8u);
    EXPECT_EQ(panel.window().session().history.current_label, QStringLiteral("Layer color"));
    EXPECT_EQ(panel.steps(), before + 1);

    // The Layer menu's Color submenu holds the same actions, Seafoam checked.
    auto* colors = panel.window().menuBar()->findChild<QMenu*>(QStringLiteral("layerColorMenu"));
    ASSERT_NE(colors, nullptr);
    QAction* seafoam = entry_of(*colors, QStringLiteral("layerColorSeafoamAction"));
    ASSERT_NE(seafoam, nullptr);
    // Comparing pointers proves that there is one action in both places and not two with the same
    // name, which is why its check mark agrees in both menus.
    EXPECT_EQ(seafoam, panel.window().findChild<QAction*>(QStringLiteral("layerColorSeafoamAction")));
    EXPECT_TRUE(seafoam->isChecked());
    EXPECT_EQ(names_of(*colors).mid(0, 4),
              (QStringList{"layerColorNoneAction", "-", "layerColorRedAction", "layerColorOrangeAction"}));
}

TEST(LayerContextMenusWindow, AnEyeEntryIsDroppedWhenAnotherDocumentIsShownBeforeItRuns) {
    Panel panel(two_layers());
    const std::int64_t first = panel.window().session().id;
    std::int64_t second = 0;
    panel.with_menu(panel.point_of(2, "layerVisibilityCheck"), QStringLiteral("layerEyeColorMenu"), [&](QMenu& menu) {
        choose(menu, {QStringLiteral("layerEyeHideAllAction")});
        // Runs inside the callback, after the entry was chosen but before its posted work has had
        // a chance to run. Adding the document makes it the shown one in exactly that gap.
        second = panel.harness.add_document(two_layers(), QStringLiteral("Other")).id;
    });
    ASSERT_NE(second, 0);
    ASSERT_EQ(panel.window().session().id, second);
    // Gives the posted work its chance to run. Without this the layers would still be visible
    // simply because nothing had happened yet.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    // Both documents are checked, as the entry must neither hide layers in the new one nor reach
    // back to the first. They have the same layer ids, so ids alone could not tell them apart.
    for (const std::int64_t id : {first, second}) {
        const DocumentSession* session = panel.window().session_with_id(id);
        ASSERT_NE(session, nullptr);
        for (const Layer& layer : session->document.layers()) {
            EXPECT_TRUE(layer.visible()) << layer.name();
        }
    }
}

TEST(LayerContextMenusWindow, ATextLayerOffersTheOtherOrientation) {
    struct Case {
        const char* stored;  // "" for no key
        const char* offered;
        const char* after;
    };
    // A missing key counts as horizontal, and so does an unknown value such as "sideways". Both
    // therefore offer "Vertical Text", and just "vertical" offers the way back.
    for (const Case& each : {Case{"vertical", "Horizontal Text", "horizontal"}, Case{"", "Vertical Text", "vertical"},
                             Case{"sideways", "Vertical Text", "vertical"}}) {
        SCOPED_TRACE(each.stored);
        Document document(60, 40, PixelFormat::rgba8());
        Layer* text = test::add_text_layer(document, "Words", 2, 2);
        ASSERT_NE(text, nullptr);
        if (*each.stored != '\0') {
            text->metadata()["velmor.text.orientation"] = each.stored;
        }
        // The id is kept because the document is moved into the panel next, after which `text`
        // should not be used.
        const std::uint64_t id = text->id();
        Panel panel(std::move(document));
        QString offered;
        panel.with_menu(panel.point_of(id, "layerRowName"), QStringLiteral("layerContextMenu"), [&](QMenu& menu) {
            // A failed assertion leaves the lambda, not the test. `offered` then stays empty and
            // the comparison below fails as well.
            QAction* entry = entry_of(menu, QStringLiteral("layerContextTextOrientationAction"));
            ASSERT_NE(entry, nullptr);
            offered = entry->text();
            choose(menu, {QStringLiteral("layerContextTextOrientationAction")});
        });
        EXPECT_EQ(offered, QLatin1String(each.offered));
        const Layer* after = panel.window().document().find_layer(id);
        ASSERT_NE(after, nullptr);
        const auto found = after->metadata().find("velmor.text.orientation");
        // Horizontal may be stored either as the word or as no key at all, and both are accepted
        // here.
        EXPECT_EQ(found == after->metadata().end() ? std::string("horizontal") : found->second, each.after);
    }
}

TEST(LayerContextMenusWindow, LockAndMaskEntriesActOnTheSelectedLayer) {
    Panel panel(two_layers());
    // Looks up the row again for each choice, as the previous one may have changed the list. The
    // steps build on each other: the mask that is inverted, disabled and deleted is the one added
    // first.
    const auto choose_on_top = [&](const QStringList& path) {
        panel.with_menu(panel.point_of(2, "layerRowName"), QStringLiteral("layerContextMenu"),
                        [&](QMenu& menu) { choose(menu, path); });
    };
    choose_on_top({QStringLiteral("Lock"), QStringLiteral("Lock Position")});
    // Masks out the one bit that Lock Position has to set, whatever the other lock flags are.
    EXPECT_EQ(layer_lock_flags(*panel.window().document().find_layer(2)) & 0x4u, 0x4u);
    // Both flags start at the opposite of what is expected, so a callback that never runs cannot
    // pass.
    bool position_checked = false;
    bool all_checked = true;
    panel.with_menu(panel.point_of(2, "layerRowName"), QStringLiteral("layerContextMenu"), [&](QMenu& menu) {
        QMenu* lock = entry_of(menu, QStringLiteral("Lock"))->menu();
        position_checked = entry_of(*lock, QStringLiteral("Lock Position"))->isChecked();
        all_checked = entry_of(*lock, QStringLiteral("Lock All"))->isChecked();
    });
    EXPECT_TRUE(position_checked);
    EXPECT_FALSE(all_checked);

    choose_on_top({QStringLiteral("layerContextMaskMenu"), QStringLiteral("layerContextAddMaskAction")});
    ASSERT_TRUE(panel.window().document().find_layer(2)->mask().has_value());
    // The new mask starts at 255 in its first sample, and inverting turns that into 255 - 255 = 0.
    EXPECT_EQ(panel.window().document().find_layer(2)->mask()->pixels.row(0)[0], 255);
    choose_on_top({QStringLiteral("layerContextMaskMenu"), QStringLiteral("layerContextInvertMaskAction")});
    EXPECT_EQ(panel.window().document().find_layer(2)->mask()->pixels.row(0)[0], 0);
    choose_on_top({QStringLiteral("layerContextMaskMenu"), QStringLiteral("layerContextDisableMaskAction")});
    // Disabling keeps the mask and sets a flag on it, whereas deleting leaves the layer without a
    // mask.
    EXPECT_TRUE(panel.window().document().find_layer(2)->mask()->disabled);
    choose_on_top({QStringLiteral("layerContextMaskMenu"), QStringLiteral("layerContextDeleteMaskAction")});
    EXPECT_FALSE(panel.window().document().find_layer(2)->mask().has_value());
}

TEST(LayerContextMenusWindow, MergeSelectedIsEnabledAgainAfterTheMenu) {
    Panel panel(two_layers());
    QAction* merge_selected = panel.window().findChild<QAction*>(QStringLiteral("layerMergeSelectedToNewAction"));
    ASSERT_NE(merge_selected, nullptr);
    // Switched off by hand with one layer selected, so that the enabled state found at the end
    // must come from opening the menu and not from the setup.
    merge_selected->setEnabled(false);
    bool in_menu = false;
    panel.with_menu(panel.point_of(2, "layerRowName"), QStringLiteral("layerContextMenu"), [&](QMenu& menu) {
        QMenu* merge = entry_of(menu, QStringLiteral("layerContextMergeMenu"))->menu();
        in_menu = entry_of(*merge, QStringLiteral("layerMergeSelectedToNewAction")) != nullptr;
    });
    EXPECT_TRUE(in_menu);
    EXPECT_TRUE(merge_selected->isEnabled());
}

TEST(LayerContextMenusWindow, SmartObjectEntriesFollowTheActiveLayer) {
    Panel panel(two_layers());
    // The states are brought up to date by an explicit call, here and again after the conversion,
    // so the test does not depend on when the window would do so.
    refresh_smart_object_action_states(panel.window());
    // The active layer holds plain pixels, so converting it is the one entry in this table that
    // applies.
    for (const auto& [name, enabled] :
         std::vector<std::pair<const char*, bool>>{{"layerConvertSmartObjectAction", true},
                                                   {"layerSmartObjectEditAction", false},
                                                   {"layerSmartObjectReplaceAction", false},
                                                   {"layerSmartObjectExportAction", false},
                                                   {"layerSmartObjectToLayersAction", false},
                                                   {"layerSmartObjectToNormalAction", false}}) {
        QAction* action = panel.window().findChild<QAction*>(QLatin1String(name));
        ASSERT_NE(action, nullptr) << name;
        EXPECT_EQ(action->isEnabled(), enabled) << name;
    }
    // Converted, the layer's own contents can be edited and exported.
    panel.window().findChild<QAction*>(QStringLiteral("layerConvertSmartObjectAction"))->trigger();
    refresh_smart_object_action_states(panel.window());
    for (const char* name : {"layerSmartObjectEditAction", "layerSmartObjectExportAction",
                             "layerSmartObjectToLayersAction", "layerSmartObjectToNormalAction"}) {
        EXPECT_TRUE(panel.window().findChild<QAction*>(QLatin1String(name))->isEnabled()) << name;
    }
    // Conversion enables the four entries above but not this one, which must stay disabled for a
    // layer that holds its own contents.
    EXPECT_FALSE(panel.window().findChild<QAction*>(QStringLiteral("layerSmartObjectUpdateAction"))->isEnabled());
}

TEST(LayerContextMenusWindow, TheNewFillLayerEntriesMakeTheirKindOfFillLayer) {
    Panel panel(two_layers());
    QStringList offered;
    panel.with_menu(panel.point_of(2, "layerRowName"), QStringLiteral("layerContextMenu"), [&](QMenu& menu) {
        // The fill entries sit two levels down, and both submenus can be read through their
        // actions before either is opened. choose() then opens them one after the other with keys.
        QAction* make = entry_of(menu, QStringLiteral("layerContextNewMenu"));
        ASSERT_NE(make, nullptr);
        QAction* fill = entry_of(*make->menu(), QStringLiteral("layerContextNewFillMenu"));
        ASSERT_NE(fill, nullptr);
        offered = names_of(*fill->menu());
        choose(menu, {QStringLiteral("layerContextNewMenu"), QStringLiteral("layerContextNewFillMenu"),
                      QStringLiteral("Gradient...")});
    });
    EXPECT_EQ(offered, (QStringList{QStringLiteral("Solid Color..."), QStringLiteral("Gradient..."),
                                    QStringLiteral("Pattern...")}));
    const Document& document = panel.window().document();
    ASSERT_EQ(document.layers().size(), 3U);
    const Layer& made = document.layers().back();
    EXPECT_EQ(made.name(), "Gradient Fill 1");
    // Asserted first because the line below dereferences the vector shape, which a layer of
    // another kind need not have.
    ASSERT_TRUE(layer_is_fill_layer(made));
    EXPECT_EQ(made.vector_shape()->fill.kind, VectorFillKind::gradient);
}

// Shape Attributes shows with a shape layer only; its entries carry one layer's fill to another.
TEST(LayerContextMenusWindow, ShapeAttributesCopyOneShapesFillToAnother) {
    Panel panel(two_layers());
    // Starts as true, so the expectation fails if the menu never opened.
    bool offered_without_shapes = true;
    panel.with_menu(panel.point_of(2, "layerRowName"), QStringLiteral("layerContextMenu"), [&](QMenu& menu) {
        offered_without_shapes = entry_of(menu, QStringLiteral("layerContextShapeAttributesMenu")) != nullptr;
    });
    EXPECT_FALSE(offered_without_shapes);

    const auto add_shape = [&](const char* name, double x, RgbColor color) {
        // The three coordinate pairs of the anchor are the same, so no handle bends the outline
        // and the four anchors below make a 4 by 4 square with straight sides.
        const auto corner = [](double px, double py) { return PathAnchor{px, py, px, py, px, py, false}; };
        PathSubpath square;
        square.anchors = {corner(x, 2), corner(x + 4, 2), corner(x + 4, 6), corner(x, 6)};
        Layer layer = shape_layer_from_subpaths(panel.window(), {square});
        layer.set_name(name);
        // The content is copied, changed and set back as a whole. The two shapes get different
        // solid colours, so that a pasted fill can be told from the original one.
        VectorShapeContent content = *layer.vector_shape();
        content.fill.kind = VectorFillKind::solid;
        content.fill.color = color;
        layer.set_vector_shape(std::move(content));
        const std::uint64_t id = panel.window().document().add_layer(std::move(layer))->id();
        // The layer goes straight into the document and not through a command, so the list has to
        // be refreshed before point_of can find its row.
        panel.window().refresh_layer_list();
        return id;
    };
    const std::uint64_t target = add_shape("Target", 6, RgbColor{0, 255, 0});
    const std::uint64_t source = add_shape("Source", 1, RgbColor{255, 0, 0});
    const auto choose_on = [&](std::uint64_t id, const char* entry) {
        panel.with_menu(panel.point_of(id, "layerRowName"), QStringLiteral("layerContextMenu"), [&](QMenu& menu) {
            choose(menu, {QStringLiteral("layerContextShapeAttributesMenu"), QLatin1String(entry)});
        });
    };
    choose_on(source, "layerCopyShapeAttributesAction");
    // Counted after the copy, so the single step expected below is the paste.
    const std::size_t before = panel.steps();
    choose_on(target, "layerPasteShapeAttributesAction");
    const Document& document = panel.window().document();
    // The target was green, so red here came from the source. The source is checked too, because
    // pasting must not alter it.
    EXPECT_EQ(document.find_layer(target)->vector_shape()->fill.color, (RgbColor{255, 0, 0}));
    EXPECT_EQ(document.find_layer(source)->vector_shape()->fill.color, (RgbColor{255, 0, 0}));
    EXPECT_EQ(panel.steps(), before + 1);
}

}  // namespace
}  // namespace velmor::ui
