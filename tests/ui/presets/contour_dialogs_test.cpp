// The contour name dialog, the contour editor (what it answers, typing into
// its fields, Reset with live preview, Save as New Contour into a library)
// and the contour icons, run over the real main window.

#include "ui/presets/contour_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <optional>
#include <vector>

#include "support/dialog_child.h"
#include "support/scratch_folder.h"
#include "support/window_harness.h"
#include "ui/presets/contour_graph_widget.h"
#include "ui/presets/contour_library.h"
#include "ui/shell/theme_palette.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

using test::DialogAnswerer;
using test::dialog_child;
using test::WindowHarness;

ContourGraphWidget& graph_of(QWidget& dialog) { return dialog_child<ContourGraphWidget>(dialog, "contourEditorGraph"); }

// Clicks the real OK button, so the dialog closes the way it would for a user. The button box is
// found by type alone, so the dialog must contain one.
void press_ok(QWidget& dialog) {
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
}

// Queues the answer for a name dialog that opens later, so call it before the code that opens the
// dialog. The handler runs after this function has returned: it copies the text and the two
// pointers, and what they point to must live until then. A null pointer skips that reading.
void answer_name(DialogAnswerer& answers, const QString& typed, QString* proposed = nullptr, int* width = nullptr) {
    answers.expect("layerStyleContourNameDialog", [typed, proposed, width](QWidget& dialog) {
        auto& edit = dialog_child<QLineEdit>(dialog, "contourNameEdit");
        if (proposed != nullptr) {
            *proposed = edit.text();
        }
        if (width != nullptr) {
            *width = dialog.width();
        }
        // The proposal comes up fully selected, so that typing replaces it.
        EXPECT_EQ(edit.selectedText(), edit.text());
        edit.setText(typed);
        press_ok(dialog);
    });
}

// Both ends sit at output 0, so lifting the first point changes the shape without touching its
// input.
StyleContour ridge() { return StyleContour{"Ridge", {{0, 0, false}, {128, 255, true}, {255, 0, false}}}; }

TEST(ContourDialogs, TheStraightLineAndTheIconSizes) {
    const StyleContour line = straight_line_contour();
    ASSERT_EQ(line.points.size(), 2u);
    EXPECT_EQ(line.points[0].x, 0.0f);
    EXPECT_EQ(line.points[0].y, 0.0f);
    EXPECT_EQ(line.points[1].x, 255.0f);
    EXPECT_EQ(line.points[1].y, 255.0f);

    // The icon keeps a 4:3 shape inside the size asked for: 64 x 64 gives 64 x 48, and in 320 x 24
    // the height decides, 24 * 4 / 3 = 32. A 4 x 4 request would come to 4 x 3 and is raised to 8
    // x 6, while an empty or negative size falls back to 32 x 24.
    const QIcon icon = contour_preset_icon(ridge());
    const std::pair<QSize, QSize> sizes[] = {
        {{64, 64}, {64, 48}}, {{0, 0}, {32, 24}}, {{4, 4}, {8, 6}}, {{320, 24}, {32, 24}}, {{-1, 50}, {32, 24}},
    };
    for (const auto& [asked, given] : sizes) {
        EXPECT_EQ(icon.actualSize(asked), given) << asked.width() << " x " << asked.height();
    }
    // The outline in the field border, the ridge's peak at the top centre in ink.
    const ThemePalette& colors = theme();
    const QImage image = icon.pixmap(QSize(64, 48)).toImage();
    ASSERT_EQ(image.size(), QSize(64, 48));
    EXPECT_EQ(image.pixelColor(0, 0).rgb(), colors.field_border.rgb());
    EXPECT_EQ(image.pixelColor(32, 24).rgb(), colors.field_bg_large.rgb());
    // Smoothing may blend the line with its background, so one pure ink pixel anywhere in rows 2
    // to 5 is enough.
    int inked = 0;
    for (int y = 2; y < 6; ++y) {
        inked += image.pixelColor(32, y).rgb() == colors.icon_ink.rgb() ? 1 : 0;
    }
    EXPECT_GT(inked, 0);
    // Disabled icons are dimmed as the style dims them.
    EXPECT_NE(icon.pixmap(QSize(64, 48), QIcon::Disabled).toImage(), image);
}

TEST(ContourDialogs, TheNameDialogCleansTheName) {
    WindowHarness harness;
    DialogAnswerer answers;
    QString proposed;
    int width = 0;
    // U+2069 and U+2067 are invisible direction marks. Trimming first would stop at the mark and
    // leave a blank after "Soft edge" once the mark is gone, so the ends are trimmed after it is
    // removed. The proposed name is cleaned too, before it reaches the field.
    answer_name(answers, "  Soft edge \u2069 ", &proposed, &width);
    EXPECT_EQ(request_contour_name(&harness.window(), "New Contour", "Contour\u2067 3"), "Soft edge");
    EXPECT_EQ(proposed, "Contour 3");
    EXPECT_GE(width, 340);
    // A name of blanks confirmed with OK gives the same empty answer as Cancel.
    answer_name(answers, "   ");
    EXPECT_EQ(request_contour_name(&harness.window(), "New Contour", "x"), std::nullopt);
    answers.expect("layerStyleContourNameDialog", [](QWidget& dialog) {
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    EXPECT_EQ(request_contour_name(&harness.window(), "New Contour", "x"), std::nullopt);
    EXPECT_TRUE(answers.all_answered());
}

TEST(ContourEditor, AnUnchangedShapeAnswersTheCallersContour) {
    WindowHarness harness;
    DialogAnswerer answers;
    // Moving a point and back is no change; the name stays the caller's.
    answers.expect("contourEditorDialog", [](QWidget& dialog) {
        // The empty title passed to the call selects this default.
        EXPECT_EQ(dialog.windowTitle(), "Edit Contour");
        // Without a library there is nowhere to save, so the button is absent.
        EXPECT_EQ(dialog.findChild<QPushButton*>("contourEditorSaveAsNewButton"), nullptr);
        ContourGraphWidget& graph = graph_of(dialog);
        graph.set_selected_levels(40, 60);
        graph.set_selected_levels(0, 0);
        // An empty point list is shown as the two-point straight line, and two points are the
        // minimum, so nothing can be deleted.
        EXPECT_FALSE(dialog_child<QPushButton>(dialog, "contourEditorDeletePointButton").isEnabled());
        press_ok(dialog);
    });
    const std::optional<StyleContour> same =
        request_contour_edit(&harness.window(), StyleContour{"Mine", {}}, {}, nullptr, nullptr, QString());
    ASSERT_TRUE(same);
    EXPECT_EQ(same->name, "Mine");
    // The answer is the caller's own contour with its empty list, not the two points the graph
    // drew for it.
    EXPECT_TRUE(same->points.empty());

    // A changed shape is "Custom"; Reset brings the caller's back and previews it.
    std::vector<StyleContour> previews;
    answers.expect("contourEditorDialog", [](QWidget& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Shape it");
        graph_of(dialog).set_selected_levels(0, 100);
        dialog_child<QPushButton>(dialog, "contourEditorResetButton").click();
        graph_of(dialog).set_selected_levels(0, 90);
        press_ok(dialog);
    });
    const std::optional<StyleContour> custom = request_contour_edit(
        &harness.window(), ridge(), [&](const StyleContour& c) { previews.push_back(c); }, nullptr, nullptr,
        "Shape it");
    ASSERT_TRUE(custom);
    EXPECT_EQ(custom->name, "Custom");
    EXPECT_EQ(custom->points[0].y, 90.0f);
    // One preview for the first move, one for Reset and one for the second move; OK adds none.
    ASSERT_EQ(previews.size(), 3u);
    EXPECT_EQ(previews[0].name, "Custom");
    EXPECT_EQ(previews[1].name, "Ridge");  // the reset curve
    EXPECT_EQ(previews[1].points[0].y, 0.0f);

    answers.expect("contourEditorDialog", [](QWidget& dialog) {
        graph_of(dialog).set_selected_levels(0, 100);
        dialog_child<QPushButton>(dialog, "contourEditorResetButton").click();
        press_ok(dialog);
    });
    EXPECT_EQ(request_contour_edit(&harness.window(), ridge(), {}, nullptr, nullptr, QString())->name, "Ridge");
    // Cancelling answers nothing.
    answers.expect("contourEditorDialog", [](QWidget& dialog) {
        graph_of(dialog).set_selected_levels(0, 100);
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(request_contour_edit(&harness.window(), ridge(), {}, nullptr, nullptr, QString()), std::nullopt);
    EXPECT_TRUE(answers.all_answered());
}

TEST(ContourEditor, TypedPercentsMoveThePointAsTheyAreTyped) {
    WindowHarness harness;
    DialogAnswerer answers;
    answers.expect("contourEditorDialog", [](QWidget& dialog) {
        ContourGraphWidget& graph = graph_of(dialog);
        auto& input = dialog_child<QSpinBox>(dialog, "contourEditorInputSpin");
        auto& output = dialog_child<QSpinBox>(dialog, "contourEditorOutputSpin");
        auto& corner = dialog_child<QCheckBox>(dialog, "contourEditorCornerCheck");
        ASSERT_EQ(graph.selected_index(), 0);
        EXPECT_EQ(input.suffix(), "%");
        input.setFocus();
        ASSERT_TRUE(input.hasFocus());
        input.selectAll();
        // The digit replaces the selected text. 7 % of 255 is 17.85, so level 18; the next digit
        // makes it 75 %, 191.25, so 191. The field keeps the digits as typed, because rewriting it
        // between two keys would disturb the entry.
        QTest::keyClick(&input, Qt::Key_7);
        EXPECT_EQ(graph.contour().points[0].x, 18.0f);
        QTest::keyClick(&input, Qt::Key_5);
        EXPECT_EQ(graph.contour().points[0].x, 191.0f);
        EXPECT_EQ(input.value(), 75);
        // The neighbour at 128 stops a typed 90 % at 127, which shows once typing ends.
        graph.set_contour(StyleContour{"N", {{0, 0, false}, {128, 128, false}, {255, 255, false}}});
        input.selectAll();
        QTest::keyClicks(&input, "90");
        EXPECT_EQ(graph.contour().points[0].x, 127.0f);
        QTest::keyClick(&input, Qt::Key_Tab);
        // Leaving the field replaces the typed 90 by the real position: 127 / 255 is 49.8 %, shown
        // as 50.
        EXPECT_EQ(input.value(), 50);
        // Arrow keys step and are rewritten at once with the level the point took.
        graph.set_selected_point(1);
        EXPECT_EQ(output.value(), 50);
        output.setFocus();
        // One step from 50 gives 51 %, which is 130.05 and rounds to 130. Converted back, 130 /
        // 255 is 50.98 %, so the field still shows 51.
        QTest::keyClick(&output, Qt::Key_Up);
        EXPECT_EQ(graph.contour().points[1].y, 130.0f);
        EXPECT_EQ(output.value(), 51);
        corner.click();
        EXPECT_TRUE(graph.contour().points[1].corner);
        // With three points the middle one may go; that leaves the minimum of two and disables the
        // button.
        auto& remove = dialog_child<QPushButton>(dialog, "contourEditorDeletePointButton");
        EXPECT_TRUE(remove.isEnabled());
        remove.click();
        EXPECT_EQ(graph.contour().points.size(), 2u);
        EXPECT_FALSE(remove.isEnabled());
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    static_cast<void>(request_contour_edit(&harness.window(), StyleContour{}, {}, nullptr, nullptr, QString()));
    EXPECT_TRUE(answers.all_answered());
}

TEST(ContourEditor, SaveAsNewContourStoresTheCurveInTheLibrary) {
    // Declared ahead of the library, so it is destroyed after it.
    test::ScratchFolder scratch;
    WindowHarness harness;
    ContourLibrary library(QString::fromStdString((scratch / "contours").string()));
    // None of these names has the form "Contour N", so the "Contour 5" proposed below comes from
    // the entry count plus one, not from a search for a free number.
    for (int i = 0; i < 4; ++i) {
        ASSERT_FALSE(library.add_contour(QStringLiteral("C%1").arg(i), ridge()).isEmpty());
    }
    DialogAnswerer answers;
    QString proposed;
    std::vector<QString> preview_names;
    answers.expect("contourEditorDialog", [&](QWidget& dialog) {
        graph_of(dialog).set_selected_levels(0, 40);
        // The name dialog opens inside the click, so its answer must be queued first.
        answer_name(answers, "Lifted", &proposed);
        dialog_child<QPushButton>(dialog, "contourEditorSaveAsNewButton").click();
        press_ok(dialog);
    });
    // A leftover value, so the comparison below shows that the editor wrote the id.
    QString id = "stale";
    const std::optional<StyleContour> saved = request_contour_edit(
        &harness.window(), ridge(),
        [&](const StyleContour& c) { preview_names.push_back(QString::fromStdString(c.name)); }, &library, &id,
        QString());
    EXPECT_EQ(proposed, "Contour 5");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->name, "Lifted");
    EXPECT_EQ(saved->points[0].y, 40.0f);
    ASSERT_EQ(library.entries().size(), 5u);
    // The new curve starts at output 40 and the four older ones at 0, so this lookup cannot hit
    // one of those.
    const ContourLibraryEntry* entry = library.find_matching(*saved);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->id, id);
    EXPECT_EQ(preview_names.back(), "Lifted");

    // Saved, then changed again: "Custom", no id, and the new entry stays.
    answers.expect("contourEditorDialog", [&](QWidget& dialog) {
        answer_name(answers, "Kept");
        dialog_child<QPushButton>(dialog, "contourEditorSaveAsNewButton").click();
        graph_of(dialog).set_selected_levels(0, 70);
        press_ok(dialog);
    });
    // The id still holds the entry saved in the first run. A change after saving detaches the
    // curve from its entry, so the id is cleared and the caller does not link the curve to an
    // entry that differs from it.
    const std::optional<StyleContour> changed = request_contour_edit(&harness.window(), ridge(), {}, &library, &id, {});
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->name, "Custom");
    EXPECT_TRUE(id.isEmpty());
    EXPECT_EQ(library.entries().size(), 6u);
    EXPECT_TRUE(answers.all_answered());
}

}  // namespace
}  // namespace velmor::ui
