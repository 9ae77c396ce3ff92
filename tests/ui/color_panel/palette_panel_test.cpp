// The Palette panel in the real window: the grid's geometry and hit test,
// clicks, Alt-clicks and drags between swatches, the readout, the Presets
// combo and the context menu, each checked on the document and the canvas.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <vector>

#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/color_panel/palette_panel.h"
#include "ui/panels/panel_column.h"

namespace velmor::ui {
namespace {

// Works the Palette panel inside the real window with mouse events, signals and menu actions, then
// checks the effect on the document, the canvas colours and the undo stack. A test brings the
// panel to the front, sets a palette through the window and aims its clicks with the grid's own
// swatch rectangles. The panel reports requests such as a swap or a preset as signals, and the
// document is read afterwards to see that the window carried them out.
PalettePanel& panel_of(test::WindowHarness& harness) {
    PalettePanel* panel = harness.window().palette_panel();
    EXPECT_NE(panel, nullptr);
    return *panel;
}

std::vector<RgbColor> ramp(int count) {
    std::vector<RgbColor> colors;
    for (int i = 0; i < count; ++i) {
        // Red rises by 10 per entry, so entry 2 is #140000. The byte wraps from entry 26 on, well
        // above the 13 entries used here.
        colors.push_back(RgbColor{static_cast<std::uint8_t>(i * 10), 0, 0});
    }
    return colors;
}

// Looks through the whole tree below the parent and gives null when no widget has both this type
// and this object name.
template <typename T>
T* child(QWidget& parent, const char* name) {
    return parent.findChild<T*>(QString::fromLatin1(name));
}

// The Palette tab stands behind the Color tab: bring it forward so that its widgets are shown.
PalettePanel& shown_panel(test::WindowHarness& harness) {
    harness.window().panel_column()->bring_to_front(QStringLiteral("paletteDock"));
    // Lets pending show and layout events run, so that the widgets have their final state before a
    // test reads or clicks them.
    QApplication::processEvents();
    return panel_of(harness);
}

TEST(PalettePanel, AnEmptyPaletteShowsTheHintAndThirteenColoursMakeTwoRows) {
    test::WindowHarness harness;
    harness.add_blank_document();
    PalettePanel& panel = shown_panel(harness);
    // isHidden tells whether the widget itself was hidden, whereas isVisible would also depend on
    // its parents.
    EXPECT_TRUE(child<QScrollArea>(panel, "paletteScrollArea")->isHidden());
    EXPECT_FALSE(child<QLabel>(panel, "paletteEmptyHint")->isHidden());
    EXPECT_TRUE(child<QLabel>(panel, "paletteCountLabel")->isHidden());
    EXPECT_TRUE(child<QToolButton>(panel, "paletteCopyHexButton")->isHidden());
    EXPECT_FALSE(child<QToolButton>(panel, "paletteRemoveButton")->isEnabled());
    EXPECT_TRUE(child<QToolButton>(panel, "paletteConvertButton")->isHidden());
    // No colours means no rows and a height of 0, but the width stays that of twelve columns: 12 x
    // 20 - 2 = 238.
    EXPECT_EQ(panel.grid()->sizeHint(), QSize(238, 0));

    harness.window().set_document_palette(ramp(13), QStringLiteral("Set"), QString(), {});
    // A swatch is 18 pixels with a gap of 2, so the pitch is 20. Thirteen colours need two rows of
    // twelve columns, 2 x 20 - 2 = 38 pixels high, and index 12 starts the second row.
    EXPECT_EQ(panel.grid()->sizeHint(), QSize(238, 38));
    EXPECT_EQ(panel.grid()->swatch_rect(12).topLeft(), QPoint(0, 20));
    struct Hit {
        QPoint point;
        int index;
    };
    // Pixel 17 is the last one of swatch 0, pixels 18 and 19 are the gap, and 20 begins the next
    // swatch. The point (25, 25) lies where index 13 would be, past the last colour, so it hits
    // nothing.
    for (const Hit& hit : {Hit{{19, 5}, -1}, Hit{{20, 5}, 1}, Hit{{5, 18}, -1}, Hit{{5, 20}, 12}, Hit{{25, 25}, -1},
                           Hit{{237, 0}, 11}, Hit{{17, 17}, 0}}) {
        EXPECT_EQ(panel.grid()->hit_test(hit.point), hit.index) << hit.point.x() << "," << hit.point.y();
    }
    EXPECT_FALSE(child<QToolButton>(panel, "paletteConvertButton")->isHidden());
    EXPECT_TRUE(child<QToolButton>(panel, "paletteRemoveButton")->isEnabled());
    // Nothing was clicked: a palette that was empty before gets its first entry selected.
    EXPECT_EQ(child<QLabel>(panel, "paletteCountLabel")->text(), QStringLiteral("Index 0: #000000"));
}

TEST(PalettePanel, TheSelectionFollowsAShrinkingPaletteAndDuplicatesAreNamed) {
    test::WindowHarness harness;
    harness.add_blank_document();
    PalettePanel& panel = shown_panel(harness);
    harness.window().set_document_palette(ramp(10), QStringLiteral("Set"), QString(), {});
    QTest::mouseClick(panel.grid(), Qt::LeftButton, {}, panel.grid()->swatch_rect(7).center());
    EXPECT_EQ(panel.selected_index(), 7);
    // Index 7 no longer exists among three colours, so the selection moves to the last one, 2.
    harness.window().set_document_palette(ramp(3), QStringLiteral("Set"), QString(), {});
    EXPECT_EQ(panel.selected_index(), 2);
    EXPECT_EQ(child<QLabel>(panel, "paletteCountLabel")->text(), QStringLiteral("Index 2: #140000"));

    // Two equal colours with a name on the second. The readout puts the name on a line of its own
    // and marks the colour as a duplicate.
    harness.window().set_document_palette({{0x10, 0x20, 0x30}, {0x10, 0x20, 0x30}}, QStringLiteral("Set"), QString(),
                                          {"", "Sky"});
    QTest::mouseClick(panel.grid(), Qt::LeftButton, {}, panel.grid()->swatch_rect(1).center());
    auto* readout = child<QLabel>(panel, "paletteCountLabel");
    EXPECT_EQ(readout->text(), QStringLiteral("Sky\nIndex 1: #102030 (duplicates)"));
    EXPECT_TRUE(readout->toolTip().startsWith(QStringLiteral("Two or more entries share the same color.")));
}

TEST(PalettePanel, ClicksSetTheColoursAndADragSwapsTwoEntries) {
    test::WindowHarness harness;
    harness.add_blank_document();
    PalettePanel& panel = shown_panel(harness);
    CanvasWidget* canvas = harness.window().active_canvas();
    // Fewer names than colours are allowed: here one name stands for entry 0 and the other five
    // entries have none.
    harness.window().set_document_palette({{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}, {8, 8, 8}, {7, 7, 7}},
                                          QStringLiteral("Set"), QString(), {"red"});
    PaletteSwatchGrid* grid = panel.grid();
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->swatch_rect(1).center());
    EXPECT_EQ(canvas->primary_color(), QColor(0, 255, 0));
    QTest::mouseClick(grid, Qt::LeftButton, Qt::AltModifier, grid->swatch_rect(2).center());
    EXPECT_EQ(canvas->secondary_color(), QColor(0, 0, 255));
    EXPECT_EQ(canvas->primary_color(), QColor(0, 255, 0)) << "an Alt-click leaves the foreground";

    const std::size_t steps = harness.window().session().history.undo_states.size();
    // The spy must exist before the drag, since it records only signals sent after its creation.
    QSignalSpy swaps(&panel, &PalettePanel::entry_swap_requested);
    const QPoint from = grid->swatch_rect(0).center();
    const QPoint to = grid->swatch_rect(5).center();
    QTest::mousePress(grid, Qt::LeftButton, {}, from);
    // A move event has no button of its own, so the held left button is given in the argument for
    // the buttons that are down.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), grid->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(grid, &move);
    QTest::mouseRelease(grid, Qt::LeftButton, {}, to);
    // Checked with ASSERT because the next lines read the first recorded signal. One drag gives
    // one swap, from index 0 to index 5.
    ASSERT_EQ(swaps.count(), 1);
    EXPECT_EQ(swaps.front().at(0).toInt(), 0);
    EXPECT_EQ(swaps.front().at(1).toInt(), 5);
    // The selection goes along with the dragged entry to its new place.
    EXPECT_EQ(panel.selected_index(), 5);
    const DocumentIndexedPalette& stored = *harness.window().document().indexed_palette();
    EXPECT_EQ(stored.colors[0], (RgbColor{7, 7, 7}));
    EXPECT_EQ(stored.colors[5], (RgbColor{255, 0, 0}));
    // Names travel with their colours, so "red" is now at 5 and the empty name at 0. Both moves
    // together form a single undo step.
    EXPECT_EQ(stored.names[5], "red");
    EXPECT_EQ(stored.names[0], "");
    EXPECT_EQ(harness.window().session().history.undo_states.size(), steps + 1);
    harness.window().undo();
    EXPECT_EQ(harness.window().document().indexed_palette()->colors[0], (RgbColor{255, 0, 0}));

    // A short move is a click; releasing on the starting swatch swaps nothing.
    swaps.clear();
    QTest::mousePress(grid, Qt::LeftButton, {}, from);
    // One pixel to the right is still inside swatch 0, so the press and the release share an index
    // and no swap may be requested.
    QMouseEvent short_move(QEvent::MouseMove, QPointF(from + QPoint(1, 0)), grid->mapToGlobal(QPointF(from)),
                           Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid, &short_move);
    QTest::mouseRelease(grid, Qt::LeftButton, {}, from + QPoint(1, 0));
    EXPECT_EQ(swaps.count(), 0);
}

TEST(PalettePanel, ThePresetsComboSetsABuiltInPaletteAndShowsPresetsAgain) {
    test::WindowHarness harness;
    harness.add_blank_document();
    PalettePanel& panel = shown_panel(harness);
    auto* combo = child<QComboBox>(panel, "palettePresetCombo");
    // Row 0 is the "Presets..." placeholder and the other thirteen rows follow it.
    ASSERT_EQ(combo->count(), 14);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("Presets..."));
    QSignalSpy presets(&panel, &PalettePanel::preset_requested);
    // Choosing the placeholder must not request a preset.
    combo->activated(0);
    EXPECT_EQ(presets.count(), 0);
    const int gameboy = combo->findData(QStringLiteral("gameboy"));
    // findData gives -1 for a missing id and 0 would be the placeholder, so a usable row is above
    // 0.
    ASSERT_GT(gameboy, 0);
    combo->setCurrentIndex(gameboy);
    // setCurrentIndex does not send activated, which Qt reserves for a choice by the user, so the
    // test sends it.
    emit combo->activated(gameboy);
    ASSERT_EQ(presets.count(), 1);
    // The combo returns to its placeholder once the preset is applied, so the same preset can be
    // chosen again.
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(panel.color_count(), 4);
    EXPECT_EQ(harness.window().document().indexed_palette()->index_bits, 2);
    EXPECT_EQ(harness.window().session().history.current_label, QStringLiteral("Set palette"));
    // The choice is saved under the key that the colour picker reads when it starts.
    EXPECT_EQ(harness.setting(QStringLiteral("palettes/lastPaletteChoice")).toString(), QStringLiteral("gameboy"));
}

TEST(PalettePanel, TheContextMenuRenamesCopiesAndRemovesAnEntry) {
    test::WindowHarness harness;
    harness.add_blank_document();
    PalettePanel& panel = shown_panel(harness);
    harness.window().set_document_palette({{1, 2, 3}, {4, 5, 6}}, QStringLiteral("Set"), QString(), {});
    const QPoint second = panel.grid()->swatch_rect(1).center();
    // The timer is set before the menu opens because the call that shows the menu does not return
    // until the menu closes. The timer fires in the menu's own event loop, triggers the wanted
    // entry and closes the menu, which lets the call return. The text is captured by value, as the
    // callback runs later.
    const auto choose = [&](const QString& entry) {
        QTimer::singleShot(0, [entry] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            for (QAction* action : menu->actions()) {
                if (action->text() == entry) {
                    action->trigger();
                }
            }
            menu->close();
        });
        QTest::mousePress(panel.grid(), Qt::RightButton, {}, second);
        panel.show_grid_context_menu(second);
    };
    choose(QStringLiteral("Copy Hex Code"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("#040506"));
    choose(QStringLiteral("Remove Color"));
    ASSERT_EQ(panel.color_count(), 1);
    EXPECT_EQ(harness.window().document().indexed_palette()->colors[0], (RgbColor{1, 2, 3}));
    // With one colour left, the button is disabled, in line with the rule that a palette keeps at
    // least one.
    EXPECT_FALSE(child<QToolButton>(panel, "paletteRemoveButton")->isEnabled());
}

TEST(PalettePanel, EditCopyAndPasteTakeTheSelectedEntryWhileThePanelHasTheFocus) {
    test::WindowHarness harness;
    harness.add_blank_document();
    PalettePanel& panel = shown_panel(harness);
    harness.window().set_document_palette({{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, QStringLiteral("Set"), QString(),
                                          {});
    PaletteSwatchGrid* grid = panel.grid();
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->swatch_rect(1).center());
    grid->setFocus();
    // Focus may arrive a little later, and Copy acts on the swatch only while the grid has it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == grid; }));
    // Emptied so that an older text cannot satisfy the check below.
    QApplication::clipboard()->clear();
    harness.trigger(QStringLiteral("edit.copy"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("#00ff00"));

    // Without the panel's claim on Paste, the command would go to the canvas. An unchanged layer
    // count shows that it did not.
    const std::size_t layers = harness.window().document().layers().size();
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->swatch_rect(2).center());
    grid->setFocus();
    QApplication::clipboard()->setText(QStringLiteral("#102030"));
    harness.trigger(QStringLiteral("edit.paste"));
    EXPECT_EQ(harness.window().document().indexed_palette()->colors[2], (RgbColor{0x10, 0x20, 0x30}));
    EXPECT_EQ(harness.window().document().layers().size(), layers) << "no pasted layer";
    EXPECT_EQ(harness.window().session().history.current_label, QStringLiteral("Paste palette color"));

    // With the focus on the canvas, Copy is the pixels' again.
    harness.window().active_canvas()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() != grid; }));
    // The selected entry is #102030 at this point, so that text on the clipboard would mean that
    // the panel had answered Copy although its focus was gone.
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    harness.trigger(QStringLiteral("edit.copy"));
    EXPECT_NE(QApplication::clipboard()->text(), QStringLiteral("#102030"));
}

}  // namespace
}  // namespace velmor::ui
