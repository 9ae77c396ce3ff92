// The Gradient tool and Pattern Stamp groups of the real window's options
// bar, the gradient stops dialog, gradient preset stepping, Define Brush Tip,
// Define Pattern and the Edit > Presets submenu.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTest>

#include <algorithm>
#include <array>

#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/brushes/brush_tip_library.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/presets/gradient_library.h"
#include "ui/presets/gradient_preset_popup.h"
#include "ui/presets/pattern_library.h"
#include "ui/window/define_presets.h"
#include "ui/window/options_bar/options_bar.h"

namespace velmor::ui {
namespace {

using test::DialogAnswerer;
using test::WindowHarness;

// Drives the main window through its options bar controls, registered actions and modal dialogs,
// then reads the result back from the canvas, the preset libraries and the status bar. A test
// builds a GradientWindow, adds a document when it needs a canvas, chooses a tool and lets queued
// events run before it looks at the interface. A modal dialog holds up the call that opens it, so
// its answer is queued with DialogAnswerer first and the click or action comes second. The
// settings function below is handed to the harness when the fixture is constructed, so the stored
// pattern version is part of each window's starting state.
void without_factory_patterns(QSettings& settings) { settings.setValue("patterns/defaultPatternsVersion", 3); }

struct GradientWindow {
    GradientWindow() : harness(without_factory_patterns) {
        window().resize(1900, 900);
        settle();
    }

    [[nodiscard]] MainWindow& window() { return harness.window(); }
    [[nodiscard]] OptionsBar& bar() { return *options_bar_of(window()); }
    // Dereferences the active canvas without a check, so a document has to be added first. The
    // case without a document stays away from this accessor.
    [[nodiscard]] CanvasWidget& canvas() { return *window().active_canvas(); }
    // Searches the bar's content by object name and widget type together. A wrong name or a wrong
    // type both give null, which is why callers assert on the pointer before they use it.
    template <typename W>
    [[nodiscard]] W* control(const char* name) {
        return bar().content()->findChild<W*>(QLatin1String(name));
    }
    // Settles after the switch so that a control looked up next belongs to a bar that has already
    // reacted to the tool.
    void choose(CanvasTool tool) {
        window().activate_tool(tool);
        settle();
    }
    [[nodiscard]] QString status() { return window().statusBar()->currentMessage(); }
    // Looks among the window's direct children instead of calling pattern_library(), because that
    // call hands out a library and so could not tell whether one had existed before.
    [[nodiscard]] bool pattern_library_made() {
        return window().findChild<PatternLibrary*>(QString(), Qt::FindDirectChildrenOnly) != nullptr;
    }

    // Handling one event can post another, such as a layout request after a resize, so a single
    // pass may leave work behind. The fixed three rounds also keep the wait bounded if something
    // posts events without end.
    static void settle() {
        for (int turn = 0; turn < 3; ++turn) {
            QApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    }

    WindowHarness harness;
};

// click() emits its signal at once, so the dialog has been accepted by the time this returns. A
// failed assertion leaves only this helper, and the calling callback carries on after it.
void press_ok(QWidget& dialog) {
    auto* box = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(box, nullptr);
    box->button(QDialogButtonBox::Ok)->click();
}

void press_cancel(QWidget& dialog) {
    auto* box = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(box, nullptr);
    box->button(QDialogButtonBox::Cancel)->click();
}

// Checks the slider and spin box in both directions, then the combos and the check box, each
// against the canvas value it controls.
TEST(GradientOptions, TheControlsSetTheCanvasAndThePreviewFollowsTheOpacity) {
    GradientWindow w;
    w.harness.add_blank_document(32, 32);
    w.choose(CanvasTool::Gradient);
    auto* slider = w.control<QSlider>("gradientOpacitySlider");
    auto* spin = w.control<QSpinBox>("gradientOpacitySpin");
    auto* preview = w.control<QPushButton>("gradientPreviewButton");
    ASSERT_NE(slider, nullptr);
    ASSERT_NE(spin, nullptr);
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(slider->isVisible());
    EXPECT_TRUE(preview->styleSheet().contains("qlineargradient"));
    // Matches the end of a colour's argument list, where alpha stands. At the starting opacity of
    // 100 percent that is 255 × 1.0 = 255.
    EXPECT_TRUE(preview->styleSheet().contains(", 255)")) << preview->styleSheet().toStdString();

    slider->setValue(40);
    w.settle();
    EXPECT_EQ(w.canvas().gradient_opacity(), 40);
    EXPECT_EQ(spin->value(), 40);
    // 255 × 0.4 = 102: the swatch repainted at the new opacity.
    EXPECT_TRUE(preview->styleSheet().contains(", 102)")) << preview->styleSheet().toStdString();
    // Now the other way round, with no settling in between: the spin box has to update the slider
    // and the canvas within setValue() itself.
    spin->setValue(70);
    EXPECT_EQ(slider->value(), 70);
    EXPECT_EQ(w.canvas().gradient_opacity(), 70);

    auto* method = w.control<QComboBox>("gradientMethodCombo");
    auto* mode = w.control<QComboBox>("gradientModeCombo");
    auto* reverse = w.control<QCheckBox>("gradientReverseCheck");
    ASSERT_NE(method, nullptr);
    ASSERT_NE(mode, nullptr);
    ASSERT_NE(reverse, nullptr);
    EXPECT_EQ(method->count(), 5);
    // Finds the item by its stored value and not by its position, so the order of the methods in
    // the list may change without breaking this.
    method->setCurrentIndex(method->findData(4));
    EXPECT_EQ(w.canvas().gradient_method(), static_cast<GradientMethod>(4));
    mode->setCurrentIndex(1);
    EXPECT_EQ(w.canvas().gradient_tool_mode(), GradientToolMode::FillLayer);
    // Taken after the method and mode changes, so that the difference found below can come only
    // from the reverse box.
    const QString before = preview->styleSheet();
    reverse->setChecked(true);
    EXPECT_TRUE(w.canvas().gradient_reverse());
    EXPECT_NE(preview->styleSheet(), before);
}

// No document is added, so there is no active canvas. Setting the opacity has to work without one,
// and the edit button has to return by itself because no dialog answer is queued.
TEST(GradientOptions, WithoutADocumentTheControlsChangeOnlyThemselves) {
    GradientWindow w;
    w.choose(CanvasTool::Gradient);
    auto* spin = w.control<QSpinBox>("gradientOpacitySpin");
    ASSERT_NE(spin, nullptr);
    spin->setValue(30);
    auto* edit = w.control<QPushButton>("gradientEditStopsButton");
    ASSERT_NE(edit, nullptr);
    edit->click();  // no canvas: no dialog, nothing to wait for
    w.settle();
    EXPECT_EQ(DialogAnswerer::find_visible("gradientStopsDialog"), nullptr);
}

// Opens the stops dialog three times on one preset: plain OK, reset with Cancel, and reset with
// OK. The order matters, since the last round removes the gradient that the first two compare
// against.
TEST(GradientStopsDialog, OkWithoutAnEditKeepsTheNamedGradientAndCancelChangesNothing) {
    GradientWindow w;
    w.harness.add_blank_document(32, 32);
    w.choose(CanvasTool::Gradient);
    GradientLibrary& library = w.window().gradient_library();
    ASSERT_FALSE(library.entries().empty());
    // A copy, so the comparisons after each dialog do not depend on the library's own list staying
    // as it is.
    const GradientLibraryEntry entry = library.entries().front();
    w.bar().apply_gradient_preset_entry(entry);
    // The canvas returns an optional. Comparing it with a filled optional checks in one step that
    // a gradient is set and that it equals the preset.
    ASSERT_EQ(w.canvas().gradient_definition(), std::optional(entry.definition));
    EXPECT_TRUE(w.status().startsWith("Gradient preset: "));

    DialogAnswerer answers;
    QString title_seen;
    // Queued before the click, since the dialog is answered while click() is still running. The
    // later all_answered() check proves that the dialog really opened; otherwise the expectations
    // in this callback could be passed over unnoticed.
    answers.expect("gradientStopsDialog", [&](QWidget& dialog) {
        EXPECT_NE(dialog.findChild<QPushButton*>("gradientResetStopsButton"), nullptr);
        // An 8-bit document has no HDR intensities to edit.
        auto* hdr = dialog.findChild<QWidget*>("gradientStopHdrControls");
        ASSERT_NE(hdr, nullptr);
        EXPECT_FALSE(hdr->isVisible());
        press_ok(dialog);
    });
    w.control<QPushButton>("gradientEditStopsButton")->click();
    EXPECT_TRUE(answers.all_answered());
    EXPECT_EQ(w.canvas().gradient_definition(), std::optional(entry.definition));

    // Reset then Cancel: the tool keeps its gradient.
    answers.expect("gradientStopsDialog", [&](QWidget& dialog) {
        dialog.findChild<QPushButton*>("gradientResetStopsButton")->click();
        press_cancel(dialog);
    });
    // The preview button is a second way into the same dialog, so this round covers it as well as
    // the edit button.
    w.control<QPushButton>("gradientPreviewButton")->click();
    EXPECT_TRUE(answers.all_answered());
    EXPECT_EQ(w.canvas().gradient_definition(), std::optional(entry.definition));

    // Reset then OK: the default foreground-to-background gradient.
    answers.expect("gradientStopsDialog", [&](QWidget& dialog) {
        dialog.findChild<QPushButton*>("gradientResetStopsButton")->click();
        press_ok(dialog);
    });
    w.control<QPushButton>("gradientEditStopsButton")->click();
    EXPECT_TRUE(answers.all_answered());
    // The default gradient is represented by the absence of a definition, not by a stored copy of
    // two colours.
    EXPECT_FALSE(w.canvas().gradient_definition().has_value());
}

// The actions carry brush names but act on the gradient list while the Gradient tool is active.
// The walk is: next from no gradient gives the first, previous wraps to the last, last stays
// there, and next wraps to the first again.
TEST(GradientPresetStepping, TheGradientToolStepsThroughTheLibraryAndWraps) {
    GradientWindow w;
    w.harness.add_blank_document(32, 32);
    w.choose(CanvasTool::Gradient);
    GradientLibrary& library = w.window().gradient_library();
    // With a single entry the wrapped gradient would equal the first one, and the inequality below
    // could not hold.
    ASSERT_GE(library.entries().size(), 2U);
    QAction* next = w.window().registered_action("brush.preset_next");
    QAction* previous = w.window().registered_action("brush.preset_previous");
    QAction* last = w.window().registered_action("brush.preset_last");
    ASSERT_NE(next, nullptr);
    next->trigger();
    ASSERT_TRUE(w.canvas().gradient_definition().has_value());
    // Copied because each further step replaces the definition held by the canvas.
    const GradientDefinition first = *w.canvas().gradient_definition();
    previous->trigger();
    const GradientDefinition wrapped = *w.canvas().gradient_definition();
    EXPECT_NE(wrapped, first);
    last->trigger();
    EXPECT_EQ(*w.canvas().gradient_definition(), wrapped);
    next->trigger();
    EXPECT_EQ(*w.canvas().gradient_definition(), first);
    EXPECT_TRUE(w.status().startsWith("Gradient preset: "));

    // A gradient with a preset's stops but another name steps on from that preset.
    GradientWindow fresh;
    // A separate window with its own canvas leaves the first one on its first preset, which the
    // Move tool check at the end relies on.
    fresh.harness.add_blank_document(32, 32);
    fresh.choose(CanvasTool::Gradient);
    GradientLibrary& same = fresh.window().gradient_library();
    // Stepping follows the order shown in the preset popup, so neighbours are taken from here and
    // not from entries(). Indexes 1 and 2 are read below, hence the minimum of three.
    const QStringList order = gradient_preset_popup_order(same);
    ASSERT_GE(order.size(), 3);
    GradientDefinition renamed = same.find_entry(order[1])->definition;
    // Only the name changes. If the lookup compared names too, the canvas gradient would match no
    // preset and stepping could not continue from order[1] to order[2].
    renamed.name = "Renamed";
    fresh.canvas().set_gradient_definition(renamed);
    fresh.window().registered_action("brush.preset_next")->trigger();
    EXPECT_EQ(*fresh.canvas().gradient_definition(), same.find_entry(order[2])->definition);

    // The Move tool ignores stepping.
    w.choose(CanvasTool::Move);
    // The same action that stepped gradients before now has to leave the canvas on the gradient
    // set by the last step in this window.
    next->trigger();
    EXPECT_EQ(*w.canvas().gradient_definition(), first);
}

// The library is fetched and given a pattern before the combo is touched. Filling at the first
// click must therefore pick up entries that were there earlier, not just react to later additions.
TEST(PatternStampOptions, TheFirstClickFillsTheComboFromALibraryMadeBeforeIt) {
    GradientWindow w;
    w.harness.add_blank_document(32, 32);
    w.choose(CanvasTool::PatternStamp);
    PatternLibrary& library = w.window().pattern_library();
    QImage tile(6, 6, QImage::Format_RGBA8888);
    tile.fill(QColor(30, 160, 60));
    QString error;
    // add_image() returns the new pattern's id, and an empty one means failure with the reason in
    // error.
    ASSERT_FALSE(library.add_image("Stamp Green", tile, error).isEmpty()) << error.toStdString();
    auto* combo = w.control<QComboBox>("patternStampPatternCombo");
    ASSERT_NE(combo, nullptr);
    QTest::mouseClick(combo, Qt::LeftButton);
    w.settle();
    // The click may have opened the combo's list. An open popup keeps taking mouse and keyboard
    // input, so it is closed before the test goes on.
    if (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
    }
    // One item for each library entry, with no placeholder row.
    EXPECT_EQ(combo->count(), static_cast<int>(library.entries().size()));
    EXPECT_GE(combo->findText("Stamp Green"), 0);
    ASSERT_TRUE(w.canvas().pattern_stamp_pattern().has_value());
    // The canvas holds the pattern itself while the bar's settings hold its id. Both have to name
    // the same one; the canvas side is a std::string and needs converting.
    EXPECT_EQ(QString::fromStdString(w.canvas().pattern_stamp_pattern()->id), w.bar().pattern_stamp_settings().pattern_id);
}

TEST(PatternStampOptions, TheComboIsFilledAtItsFirstUseAndAnUnknownIdBecomesTheFirstPattern) {
    GradientWindow w;
    QSettings settings(app_settings_file_path(), QSettings::IniFormat);
    w.harness.add_blank_document(32, 32);
    w.choose(CanvasTool::PatternStamp);
    auto* combo = w.control<QComboBox>("patternStampPatternCombo");
    ASSERT_NE(combo, nullptr);
    EXPECT_TRUE(combo->isVisible());
    // Choosing the tool alone leaves the list empty, since filling waits for the first use.
    EXPECT_EQ(combo->count(), 0);
    w.bar().set_pattern_stamp_pattern_id("no-such-pattern");
    // Setting an id may or may not have brought the library into being. If it did not, a click has
    // to do so; if it did, the combo is refreshed directly. Both ways lead to the same state for
    // the checks below.
    if (!w.pattern_library_made()) {
        QTest::mouseClick(combo, Qt::LeftButton);
        w.settle();
        // Used as a statement for its effect. close() returns a bool, so the other branch is false
        // to give both the same type.
        QApplication::activePopupWidget() != nullptr ? QApplication::activePopupWidget()->close() : false;
        EXPECT_TRUE(w.pattern_library_made());
    } else {
        w.bar().refresh_pattern_stamp_pattern_combo();
    }
    PatternLibrary& library = w.window().pattern_library();
    // Gives the library some entries, so that there is a first pattern for the unknown id to fall
    // back to.
    ASSERT_GT(library.restore_default_patterns(0), 0);
    w.bar().refresh_pattern_stamp_pattern_combo();
    EXPECT_EQ(combo->count(), static_cast<int>(library.entries().size()));
    EXPECT_EQ(combo->currentIndex(), 0);
    // The unknown id is replaced in the settings too, not merely passed over in the list, so
    // combo, settings and canvas agree.
    EXPECT_EQ(w.bar().pattern_stamp_settings().pattern_id, library.entries().front().pattern_id);
    ASSERT_TRUE(w.canvas().pattern_stamp_pattern().has_value());
    EXPECT_EQ(QString::fromStdString(w.canvas().pattern_stamp_pattern()->id), library.entries().front().pattern_id);

    // A pattern added to the library shows in the list at once.
    QImage extra(6, 6, QImage::Format_RGBA8888);
    extra.fill(QColor(200, 40, 40));
    QString error;
    ASSERT_FALSE(library.add_image("Extra Red", extra, error).isEmpty()) << error.toStdString();
    // No refresh is called between the addition and this lookup, so the combo has to follow the
    // library by itself.
    EXPECT_GE(combo->findText("Extra Red"), 0);

    auto* aligned = w.control<QCheckBox>("patternStampAlignedCheck");
    ASSERT_NE(aligned, nullptr);
    // Flipping the box guarantees a change whatever its starting state; setting it to the state it
    // already has would emit no signal.
    aligned->setChecked(!aligned->isChecked());
    EXPECT_EQ(w.bar().pattern_stamp_settings().aligned, aligned->isChecked());
}

// A marquee drag from document (from) to (to) on the real canvas.
void marquee_drag(GradientWindow& w, QPointF from, QPointF to) {
    w.choose(CanvasTool::Marquee);
    CanvasWidget& canvas = w.canvas();
    // Both ends are mapped to widget pixels before the press. The mapping depends on zoom and
    // scroll position, so a caller sets the view up first.
    const QPoint a = canvas.widget_position_f(from).toPoint();
    const QPoint b = canvas.widget_position_f(to).toPoint();
    QTest::mousePress(&canvas, Qt::LeftButton, {}, a);
    // Moves through the midpoint first, so the canvas sees a drag in progress and not just a press
    // and a release.
    QTest::mouseMove(&canvas, (a + b) / 2);
    QTest::mouseMove(&canvas, b);
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, b);
    w.settle();
}

// One pixel layer painted by the function (x, y) -> RGBA.
template <typename Paint>
Document painted_document(int width, int height, Paint paint) {
    Document document(width, height, PixelFormat::rgba8());
    PixelBuffer pixels(width, height, PixelFormat::rgba8());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::array<std::uint8_t, 4> rgba = paint(x, y);
            // Copies four bytes, which is exactly one pixel of the rgba8 format chosen above.
            std::copy(rgba.begin(), rgba.end(), pixels.pixel(x, y));
        }
    }
    document.add_pixel_layer("Image", std::move(pixels));
    // back() is the layer just added, as new layers go on top at the end of the list.
    document.set_active_layer(document.layers().back().id());
    return document;
}

// Lets the answerer recognise the name prompt by its type, where the other dialogs are found by
// object name.
bool is_input_dialog(QWidget& widget) { return qobject_cast<QInputDialog*>(&widget) != nullptr; }

// Follows a tip the whole way: a marquee around a bar, the name prompt, the library entry, the PNG
// on disk and finally one dab painted with it.
TEST(DefineBrushTip, AMarqueeAreaBecomesTheActiveTipAndAStrokePaintsIt) {
    GradientWindow w;
    // A black bar 20 × 4 at (10, 20) on white, and a clear layer on top.
    Document document = painted_document(64, 64, [](int x, int y) {
        // Black covers columns 10 to 29 and rows 20 to 23; all else is opaque white.
        const std::uint8_t v = (x >= 10 && x < 30 && y >= 20 && y < 24) ? 0 : 255;
        return std::array<std::uint8_t, 4>{v, v, v, 255};
    });
    document.add_pixel_layer("Paint", PixelBuffer(64, 64, PixelFormat::rgba8()));
    // The empty layer becomes the active one, so the stroke at the end lands on clear pixels. It
    // also means the bar captured for the tip has to come from the picture beneath.
    document.set_active_layer(document.layers().back().id());
    DocumentSession& session = w.harness.add_document(std::move(document));
    w.settle();
    CanvasWidget& canvas = w.canvas();
    // At this zoom a document pixel covers 4 × 4 widget pixels, so whole widget positions can hit
    // a chosen document pixel. Zoom and centring come before any position is mapped.
    canvas.set_zoom(4.0);
    canvas.center_document_in_view();
    w.settle();
    // The area is 24 × 12 and surrounds the bar with two columns on each side and four rows above
    // and below.
    marquee_drag(w, QPointF(8, 16), QPointF(32, 28));
    ASSERT_TRUE(canvas.has_selection());

    BrushTipLibrary& tips = w.window().brush_tip_library();
    const int before = static_cast<int>(tips.entries().size());
    DialogAnswerer answers;
    QString proposed;
    answers.expect_matching("name", is_input_dialog, [&](QWidget& widget) {
        auto& dialog = static_cast<QInputDialog&>(widget);
        // Read before the text is replaced, because the proposed name can be checked only from
        // this prompt. The spaces in the new name have to be gone from both the entry and the
        // status message.
        proposed = dialog.textValue();
        EXPECT_EQ(dialog.windowTitle(), "Define Brush Tip");
        dialog.setTextValue("  Bar  ");
        dialog.accept();
    });
    w.harness.trigger("edit.define_brush_tip");
    EXPECT_TRUE(answers.all_answered());
    // The number is the count of tips before the definition plus one, so a library of 12 would
    // propose "Brush 13".
    EXPECT_EQ(proposed, QStringLiteral("Brush %1").arg(before + 1));
    ASSERT_EQ(static_cast<int>(tips.entries().size()), before + 1);
    const BrushTipEntry* entry = nullptr;
    // The pointer refers to an element of the library's own list and holds only while that list is
    // unchanged. No tip is added or removed after this.
    for (const BrushTipEntry& e : tips.entries()) {
        if (e.name == "Bar") {
            entry = &e;
        }
    }
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(w.bar().active_brush_tip_id(), entry->id);
    EXPECT_EQ(w.status(), "Defined brush tip: Bar");
    EXPECT_DOUBLE_EQ(entry->spacing, 0.25);

    // The stored tip is an 8-bit gray PNG, as ImageMagick reads it.
    const QString identify = QStandardPaths::findExecutable("identify");
    // ImageMagick's identify must be on the search path; without it the test fails and is not
    // skipped.
    ASSERT_FALSE(identify.isEmpty());
    QProcess process;
    process.start(identify, {"-format", "%[channels] %z %w %h", tips.png_path(entry->id)});
    ASSERT_TRUE(process.waitForFinished(30000));
    const QString answer = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    EXPECT_TRUE(answer.startsWith("gray")) << answer.toStdString();
    // The spaces make this match the depth field as a whole. A bare 8 would also be found inside a
    // width such as 18.
    EXPECT_TRUE(answer.contains(" 8 ")) << answer.toStdString();

    // A stroke on the clear layer paints the bar's footprint.
    canvas.set_selection_from_region(QRegion());
    // The empty region set just before drops the marquee. A stroke is confined to the selection,
    // and the dab at row 40 lies below the selected rows 16 to 27.
    w.choose(CanvasTool::Brush);
    canvas.set_primary_color(QColor(0, 0, 0));
    auto* size = w.control<QSpinBox>("brushSizeSpin");
    size->setValue(24);
    // Half of the four widget pixels that a document pixel covers, so the click falls in its
    // middle and not on its edge.
    const QPoint at = canvas.widget_position(QPoint(32, 40)) + QPoint(2, 2);
    QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, at);
    w.settle();
    // The const view selects the read-only access to the layers. back() is the clear layer the
    // stroke went to.
    const PixelBuffer& pixels = std::as_const(session.document).layers().back().pixels();
    // The bounds start inside out. Each painted pixel widens them, and if there is none right
    // stays at -1 below left at 64, which the assertion after the loop catches.
    int left = 64, right = -1, top = 64, bottom = -1;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // The layer began fully transparent, so alpha alone tells what was painted. The
            // threshold leaves out faint edge pixels.
            if (pixels.pixel(x, y)[3] > 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    ASSERT_GE(right, left) << "nothing painted";
    // Wider than tall, as the bar is; a round tip would paint a disc.
    EXPECT_GT(right - left, 2 * (bottom - top));
}

// Covers one pixel over the limit, exactly the limit, and a selection whose coverage varies. The
// last two call the capture function directly, so no name prompt opens and no tip is stored.
TEST(DefineBrushTip, TheSizeLimitAndASoftSelection) {
    GradientWindow w;
    w.harness.add_blank_document(4097, 10);
    w.settle();
    // No answer is queued here, so the refusal has to come before the name prompt.
    w.harness.trigger("edit.define_brush_tip");
    EXPECT_EQ(w.status(), "The selection is empty or too large to use as a brush tip (max 4096px)");

    GradientWindow big;
    Document document(4096, 4096, PixelFormat::rgba8());
    big.harness.add_document(std::move(document));
    big.settle();
    EXPECT_EQ(capture_brush_tip_define_source(big.window()).size(), QSize(4096, 4096));

    // A feathered selection over black: the tip fades towards the edge.
    GradientWindow soft;
    // With solid black everywhere the picture adds no variation of its own, and the grays in the
    // tip follow the selection's coverage.
    Document black = painted_document(40, 40, [](int, int) { return std::array<std::uint8_t, 4>{0, 0, 0, 255}; });
    soft.harness.add_document(std::move(black));
    soft.settle();
    PixelBuffer coverage(20, 20, PixelFormat::gray8());
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            // Coverage is the distance to the nearest edge times 25: 0 on the outer ring, 25 on
            // the next, and 9 × 25 = 225 in the middle, which still fits a byte.
            coverage.pixel(x, y)[0] = static_cast<std::uint8_t>(std::min({x, y, 19 - x, 19 - y}) * 25);
        }
    }
    soft.canvas().set_selection_from_coverage(QRect(10, 10, 20, 20), coverage);
    const QImage tip = capture_brush_tip_define_source(soft.window());
    // The unselected outer ring is cut away: 18 × 18 from (11, 11).
    ASSERT_EQ(tip.size(), QSize(18, 18));
    EXPECT_EQ(tip.format(), QImage::Format_Grayscale8);
    // Tip pixel (x, y) is coverage pixel (x + 1, y + 1). So (0, 9) has coverage 25, (9, 9) has
    // 225, and (1, 9) and (5, 9) have 50 and 150. Covered black is bright in the tip.
    EXPECT_LT(qGray(tip.pixel(0, 9)), 40);
    EXPECT_GT(qGray(tip.pixel(9, 9)), 200);
    EXPECT_LT(qGray(tip.pixel(1, 9)), qGray(tip.pixel(5, 9)));
}

TEST(DefinePattern, TooLargeAreasAreRefusedWithTheirReason) {
    // Each case breaks one limit only. 30001 × 10 is just 300,010 pixels, and 3000 × 3000 is 9
    // million pixels with both sides far below 30,000.
    const struct {
        int width;
        int height;
        const char* reason;
    } cases[] = {
        {30001, 10, "A pattern can be at most 30,000 pixels wide or tall."},
        {3000, 3000, "A pattern can have at most 8 million pixels."},
    };
    for (const auto& c : cases) {
        GradientWindow w;
        w.harness.add_blank_document(c.width, c.height);
        w.settle();
        DialogAnswerer answers;
        QString text;
        answers.expect("definePatternTooLargeMessageBox", [&](QWidget& widget) {
            auto& box = static_cast<QMessageBox&>(widget);
            // Copied out before the click closes the box; the comparison happens after the command
            // has returned.
            text = box.text();
            box.button(QMessageBox::Ok)->click();
        });
        w.harness.trigger("edit.define_pattern");
        EXPECT_TRUE(answers.all_answered());
        // Each arg() call fills the lowest numbered marker left, so width, height and reason must
        // be given in this order.
        EXPECT_EQ(text, QStringLiteral("The area is %1 x %2 pixels. %3 Select a smaller area and try again.")
                            .arg(c.width)
                            .arg(c.height)
                            .arg(c.reason));
    }
}

// With no selection the whole 24 × 12 document becomes the pattern. The Pattern Stamp is chosen
// beforehand so that its combo and the canvas can be checked afterwards.
TEST(DefinePattern, TheNewPatternIsTheStampsAndTheComboListsIt) {
    GradientWindow w;
    w.harness.add_blank_document(24, 12);
    w.settle();
    w.choose(CanvasTool::PatternStamp);
    PatternLibrary& library = w.window().pattern_library();
    const int before = static_cast<int>(library.entries().size());
    DialogAnswerer answers;
    answers.expect("definePatternDialog", [&](QWidget& dialog) {
        auto* edit = dialog.findChild<QLineEdit*>("definePatternNameEdit");
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text(), QStringLiteral("Pattern %1").arg(before + 1));
        edit->setText("  Tiles ");
        press_ok(dialog);
    });
    w.harness.trigger("edit.define_pattern");
    EXPECT_TRUE(answers.all_answered());
    EXPECT_EQ(w.status(), "Defined pattern: Tiles (24 x 12 px)");
    ASSERT_EQ(static_cast<int>(library.entries().size()), before + 1);
    auto* combo = w.control<QComboBox>("patternStampPatternCombo");
    ASSERT_NE(combo, nullptr);
    EXPECT_GE(combo->findText("Tiles"), 0);
    // Being listed is not enough: the new pattern must also be the current one, without a click on
    // the combo or a refresh.
    EXPECT_EQ(combo->currentText(), "Tiles");
    ASSERT_TRUE(w.canvas().pattern_stamp_pattern().has_value());
    EXPECT_EQ(w.canvas().pattern_stamp_pattern()->pixels.width(), 24);

    // Cancel stores nothing; under a preview dialog's edit lock nothing happens.
    answers.expect("definePatternDialog", [](QWidget& dialog) { press_cancel(dialog); });
    w.harness.trigger("edit.define_pattern");
    EXPECT_TRUE(answers.all_answered());
    EXPECT_EQ(w.status(), "Cancelled defining a pattern");
    // The command function is called directly while the lock is held. No answer is queued for this
    // call, so it has to return before opening its dialog. The lock is released again at once to
    // keep begin and end paired.
    w.window().begin_preview_dialog_edit_lock();
    define_pattern_from_document(w.window());
    w.window().end_preview_dialog_edit_lock();
    // One check for both attempts: the count is still that of the single pattern stored above.
    EXPECT_EQ(static_cast<int>(library.entries().size()), before + 1);
}

TEST(PresetsMenu, SeparatorsStandBeforeThreeEntriesOnly) {
    GradientWindow w;
    auto* menu = w.window().findChild<QMenu*>("editPresetsMenu");
    ASSERT_NE(menu, nullptr);
    QStringList after_separator;
    const QList<QAction*> actions = menu->actions();
    // Starts at 1 because each step looks back at the entry before. Two separators in a row would
    // add the second one's own text to the list and fail the comparison. A separator at the very
    // top is checked for separately.
    for (int index = 1; index < actions.size(); ++index) {
        if (actions[index - 1]->isSeparator()) {
            after_separator << actions[index]->text();
        }
    }
    EXPECT_EQ(after_separator, QStringList({"Brush Tips...", "Gradient Manager...", "Shapes Manager..."}));
    EXPECT_FALSE(actions.front()->isSeparator());
}

}  // namespace
}  // namespace velmor::ui
