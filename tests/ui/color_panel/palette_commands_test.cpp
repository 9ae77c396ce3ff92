// The document palette commands and the palette state at the window: the
// bit-depth rule, the limits and refusals, the clipboard form, steps that are
// not recorded, the compliance check and the palette chip.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/status_messages.h"
#include "support/wait_until.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "core/model/bit_depth.h"
#include "core/retouch/palette_apply.h"
#include "ui/color_panel/palette_panel.h"

namespace velmor::ui {
namespace {

// Drives the palette commands through a real window and reads the outcome back from the document's
// indexed palette, the undo stack, the status bar and the palette chip. A test builds a harness,
// adds a document, calls window methods and compares the state before and after. Input comes from
// two builders, one for a list of distinct colours and one for a document already in palette
// editing. Where a command should record nothing, the number of undo states is taken after the
// setup, so that only the call under test can change it.
std::vector<RgbColor> ramp(int count) {
    std::vector<RgbColor> colors;
    for (int i = 0; i < count; ++i) {
        // Red wraps after 255 and green counts the wraps, so entry 255 is (255, 0, 7) and entry
        // 256 is (0, 1, 7). The 300 colours used below therefore stay distinct, and the fixed blue
        // of 7 makes it easy to pick a colour outside the list.
        colors.push_back(RgbColor{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i / 256), 7});
    }
    return colors;
}

// Cast to int so that comparisons with other counts stay signed. Tests compare two readings, since
// the setup calls may have recorded steps of their own.
int undo_steps(test::WindowHarness& harness) {
    return static_cast<int>(harness.window().session().history.undo_states.size());
}

// A document in palette editing whose one layer uses only the palette's first colour.
Document palette_document(int width, int height, std::vector<RgbColor> palette) {
    Document document(width, height, PixelFormat::rgba8());
    PixelBuffer pixels(width, height, PixelFormat::rgba8());
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = pixels.row(y).data();
        for (int x = 0; x < width; ++x) {
            // The palette must hold at least one colour, because its first entry is read for each
            // pixel. A pixel takes four bytes, hence the step of x * 4, and the layer starts out
            // fully within the palette.
            row[x * 4 + 0] = palette[0].r;
            row[x * 4 + 1] = palette[0].g;
            row[x * 4 + 2] = palette[0].b;
            row[x * 4 + 3] = 255;
        }
    }
    document.add_pixel_layer("Layer 1", std::move(pixels));
    document.palette_editing() = DocumentPaletteEditing{palette, {}, 128, std::uint64_t{1} << 40};
    // The editing state has to be filled before this call, which is given nothing but the document
    // and so must find the palette there.
    sync_document_indexed_palette(document);
    return document;
}

// Up to 4 colours are stored with 2 bits, up to 16 with 4 bits and more than that with 8. The
// cases sit on both sides of each step: 4 and 5, then 16 and 17. A single colour still gets 2
// bits.
TEST(PaletteCommands, TheStoredBitDepthFollowsTheColourCount) {
    test::WindowHarness harness;
    harness.add_blank_document();
    struct Case {
        int colors;
        int bits;
    };
    for (const Case& item : {Case{1, 2}, Case{4, 2}, Case{5, 4}, Case{16, 4}, Case{17, 8}, Case{256, 8}}) {
        harness.window().set_document_palette(ramp(item.colors), QStringLiteral("Set"), QString(), {});
        EXPECT_EQ(harness.window().document().indexed_palette()->index_bits, item.bits) << item.colors;
    }
    // Too long a list is shortened rather than refused: of 300 colours, 256 remain.
    harness.window().set_document_palette(ramp(300), QStringLiteral("Set"), QString(), {});
    EXPECT_EQ(harness.window().document().indexed_palette()->colors.size(), 256U) << "cut to 256";
    // Counted after the cut palette is set, so that the comparison covers the empty call alone.
    const int steps = undo_steps(harness);
    harness.window().set_document_palette({}, QStringLiteral("Set"), QString(), {});
    EXPECT_EQ(undo_steps(harness), steps) << "an empty list does nothing";
}

// The lower limit is one colour and the upper one 256. A refused command explains itself in the
// status bar and leaves the undo stack as it was, while an accepted removal can be undone and
// redone.
TEST(PaletteCommands, AddingAndRemovingKeepTheLimits) {
    test::WindowHarness harness;
    harness.add_blank_document();
    test::StatusMessages messages(harness.window().statusBar());
    harness.window().active_canvas()->set_primary_color(QColor(1, 2, 3));
    harness.window().add_palette_entry_from_foreground();
    // This refers to the palette inside the document, so it is read before the next command gets a
    // chance to change it.
    const DocumentIndexedPalette& first = *harness.window().document().indexed_palette();
    EXPECT_EQ(first.colors, (std::vector<RgbColor>{{1, 2, 3}}));
    EXPECT_EQ(first.index_bits, 2);
    // An entry added without a name gets an empty string, which keeps the name list as long as the
    // colour list.
    EXPECT_EQ(first.names, (std::vector<std::string>{""}));
    EXPECT_EQ(harness.window().session().history.current_label, QStringLiteral("Add palette color"));

    // The foreground is still (1, 2, 3), now entry 0, so the second add is refused as a duplicate.
    harness.window().add_palette_entry_from_foreground();
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("The foreground color is already in the palette")));
    harness.window().remove_palette_entry(0);
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("A palette needs at least one color")));

    harness.window().set_document_palette(ramp(256), QStringLiteral("Set"), QString(), {});
    const int steps = undo_steps(harness);
    // Grey 200 is not in the ramp, whose blue is 7 throughout. The refusal must therefore come
    // from the size limit and not from the duplicate rule.
    harness.window().active_canvas()->set_primary_color(QColor(200, 200, 200));
    harness.window().add_palette_entry_from_foreground();
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("The palette is full (256 colors)")));
    EXPECT_EQ(undo_steps(harness), steps);
    harness.window().remove_palette_entry(3);
    EXPECT_EQ(harness.window().document().indexed_palette()->colors.size(), 255U);
    harness.window().undo();
    EXPECT_EQ(harness.window().document().indexed_palette()->colors.size(), 256U);
    harness.window().redo();
    EXPECT_EQ(harness.window().document().indexed_palette()->colors.size(), 255U);
}

// Outer white space and a missing # are accepted, and the digits may be of either case. What
// counts is six hexadecimal digits, no more and no fewer.
TEST(PaletteCommands, PastingTakesSixHexDigitsAndAnUnchangedPasteRecordsNoStep) {
    test::WindowHarness harness;
    harness.add_blank_document();
    harness.window().set_document_palette(ramp(3), QStringLiteral("Set"), QString(), {});
    test::StatusMessages messages(harness.window().statusBar());
    struct Paste {
        QString clipboard;
        bool accepted;
    };
    // The refused texts are three digits, seven digits, a letter past f, an Arabic-Indic digit and
    // an empty clipboard. The Arabic-Indic one is a digit to Unicode, so a check by character
    // class alone would let it through.
    for (const Paste& paste : {Paste{QStringLiteral("  #1A2b3C \n"), true}, Paste{QStringLiteral("0a0b0c"), true},
                               Paste{QStringLiteral("#abc"), false}, Paste{QStringLiteral("1234567"), false},
                               Paste{QStringLiteral("12345g"), false}, Paste{QStringLiteral("12345\u0663"), false},
                               Paste{QString(), false}}) {
        // Restoring the palette gives each case the same start. The messages so far are then
        // dropped, so that the ones read later belong to the paste.
        harness.window().set_document_palette(ramp(3), QStringLiteral("Set"), QString(), {});
        QApplication::clipboard()->setText(paste.clipboard);
        (void)messages.taken();
        harness.window().paste_clipboard_color_to_palette();
        const QStringList shown = messages.taken();
        EXPECT_EQ(shown.contains(QStringLiteral("The clipboard does not contain a color (expected #RRGGBB)")),
                  !paste.accepted)
            << paste.clipboard.toStdString();
    }
    // The loop may have left another colour behind, so the ramp is set again and the paste is
    // certain to change entry 0.
    harness.window().set_document_palette(ramp(3), QStringLiteral("Set"), QString(), {});
    QApplication::clipboard()->setText(QStringLiteral("  #1A2b3C "));
    harness.window().paste_clipboard_color_to_palette();
    EXPECT_EQ(harness.window().document().indexed_palette()->colors[0], (RgbColor{0x1A, 0x2B, 0x3C}));
    EXPECT_EQ(harness.window().session().history.current_label, QStringLiteral("Paste palette color"));
    const int steps = undo_steps(harness);
    // Cleared so that the text read below can come only from the second paste. That paste finds
    // entry 0 already equal to the clipboard: it records no step but still reports success, with
    // the digits in lower case.
    harness.window().statusBar()->clearMessage();
    harness.window().paste_clipboard_color_to_palette();
    EXPECT_EQ(undo_steps(harness), steps);
    EXPECT_EQ(harness.window().statusBar()->currentMessage(), QStringLiteral("Pasted #1a2b3c into palette index 0"));

    harness.window().apply_palette_entry_name(1, QStringLiteral("Moss"));
    EXPECT_EQ(harness.window().document().indexed_palette()->names[1], "Moss");
    const int named = undo_steps(harness);
    (void)messages.taken();
    // Giving an entry the name it already has is silent as well: neither a step nor a message.
    harness.window().apply_palette_entry_name(1, QStringLiteral("Moss"));
    EXPECT_EQ(undo_steps(harness), named);
    EXPECT_TRUE(messages.taken().isEmpty());
}

// The image holds white, then black, and the old palette names white "Paper". Extraction puts
// black first, and the name follows its colour from index 0 to index 1.
TEST(PaletteCommands, ExtractingSortsTheImageColoursAndKeepsTheirNames) {
    test::WindowHarness harness;
    Document document(2, 1, PixelFormat::rgba8());
    PixelBuffer pixels(2, 1, PixelFormat::rgba8());
    std::uint8_t* row = pixels.row(0).data();
    const std::uint8_t bytes[] = {255, 255, 255, 255, 0, 0, 0, 255};
    std::copy(std::begin(bytes), std::end(bytes), row);
    document.add_pixel_layer("Layer 1", std::move(pixels));
    // Written straight into the document before the window gets it, so no command takes part in
    // the setup.
    document.indexed_palette() = DocumentIndexedPalette{{{255, 255, 255}}, 2, {"Paper"}};
    harness.add_document(std::move(document));
    harness.window().extract_palette_from_image();
    const DocumentIndexedPalette& stored = *harness.window().document().indexed_palette();
    EXPECT_EQ(stored.colors, (std::vector<RgbColor>{{0, 0, 0}, {255, 255, 255}}));
    EXPECT_EQ(stored.names, (std::vector<std::string>{"", "Paper"}));
}

TEST(PaletteCommands, TheComplianceCheckRunsOnceAfterTheLastEditAndSkipsLargeDocuments) {
    test::WindowHarness harness;
    harness.add_document(palette_document(40, 30, {{10, 10, 10}, {20, 20, 20}}));
    harness.window().refresh_palette_panel();
    auto* chip = harness.window().findChild<QToolButton*>(QStringLiteral("paletteModeChip"));
    ASSERT_NE(chip, nullptr);
    EXPECT_FALSE(chip->isHidden());
    EXPECT_EQ(chip->text(), QStringLiteral("Palette: 2 color(s)"));

    // Off-palette pixels appear; three edits in a row lead to one check 400 ms after the last.
    harness.window().document().layers()[0].pixels().pixel(0, 0)[0] = 99;
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    // The requests fall at about 0, 100 and 200 ms. If they did not restart the delay, the check
    // would run at 400 ms, about 200 ms after the last one, and miss the lower bound of 380 below.
    // The 100 ms waits are short enough that no check is due inside the loop.
    for (int i = 0; i < 3; ++i) {
        harness.window().schedule_palette_compliance_check();
        last = clock.elapsed();
        QTest::qWait(100);
        EXPECT_TRUE(harness.window().palette_compliant());
    }
    ASSERT_TRUE(test::wait_until([&] { return !harness.window().palette_compliant(); }, 3000));
    // A coarse timer may fire up to 5 % early.
    EXPECT_GE(clock.elapsed() - last, 380);
    EXPECT_EQ(chip->text(), QStringLiteral("Palette: 2 color(s) (off-palette)"));
    EXPECT_TRUE(chip->toolTip().startsWith(QStringLiteral("Some layers contain colors outside the palette")));
    harness.window().document().layers()[0].pixels().pixel(0, 0)[0] = 10;
    // Called directly, which gives the answer at once without the delay.
    harness.window().run_palette_compliance_check();
    EXPECT_TRUE(harness.window().palette_compliant());

    struct Size {
        int width;
        bool checked;
    };
    // The limit is 4,000,000 pixels: 2000 x 2000 is still checked, 2001 x 2000 is not. A skipped
    // document counts as compliant even though one of its pixels is off the palette.
    for (const Size& size : {Size{2000, true}, Size{2001, false}}) {
        harness.add_document(palette_document(size.width, 2000, {{10, 10, 10}}));
        harness.window().document().layers()[0].pixels().pixel(5, 5)[1] = 99;
        harness.window().run_palette_compliance_check();
        EXPECT_EQ(harness.window().palette_compliant(), !size.checked) << size.width;
        harness.window().document().layers()[0].pixels().pixel(5, 5)[1] = 10;
        harness.window().run_palette_compliance_check();
        EXPECT_TRUE(harness.window().palette_compliant());
    }
    // The new document is not in palette editing, and becoming the active one is enough to hide
    // the chip.
    harness.add_blank_document();
    EXPECT_TRUE(chip->isHidden());
}

TEST(PaletteCommands, EveryChangeOfAPaletteDocumentStampsANewRevision) {
    test::WindowHarness harness;
    harness.add_document(palette_document(4, 4, {{10, 10, 10}, {20, 20, 20}, {30, 30, 30}}));
    MainWindow& window = harness.window();
    const auto revision = [&window] { return window.document().palette_editing()->revision; };
    std::vector<std::uint64_t> seen{revision()};
    // The edits build on one another, so their order matters. After the swap the list is 3, 9, 1
    // with "Soot" on the last, and removing index 1 leaves 3 and 1.
    const std::vector<std::function<void()>> edits{
        [&] {
            window.set_document_palette({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, QStringLiteral("Set"), QString(), {});
        },
        [&] { window.apply_palette_entry_name(0, QStringLiteral("Soot")); },
        [&] {
            window.apply_palette_entry_color(1, RgbColor{9, 9, 9}, true, QStringLiteral("Edit"));
        },
        [&] { window.swap_palette_entries(0, 2); },
        [&] { window.remove_palette_entry(1); },
    };
    for (const auto& edit : edits) {
        edit();
        // Compared with all revisions seen so far, not just the previous one, so a return to an
        // older value fails too.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), revision()), 0) << seen.size();
        seen.push_back(revision());
    }
    EXPECT_EQ(window.document().indexed_palette()->colors, (std::vector<RgbColor>{{3, 3, 3}, {1, 1, 1}}));
    EXPECT_EQ(window.document().indexed_palette()->names, (std::vector<std::string>{"", "Soot"}));
}

// Palette editing and 16 bits exclude each other: while one is in force, the action for the other
// is disabled. The marks are read after each added document, as it becomes the active one.
TEST(PaletteCommands, TheModeMarksAndDepthActionsFollowTheActiveDocument) {
    test::WindowHarness harness;
    harness.add_document(palette_document(4, 4, {{10, 10, 10}}));
    const auto action = [&](const char* id) { return harness.window().registered_action(QString::fromLatin1(id)); };
    EXPECT_TRUE(action("image.mode_indexed")->isChecked());
    EXPECT_FALSE(action("image.mode_16_bit")->isEnabled());
    EXPECT_TRUE(action("image.snap_image_to_palette")->isEnabled());
    Document deep(4, 4, PixelFormat::rgba8());
    // Converted before it is added, so the window meets it as a 16-bit document from the start.
    convert_document_depth(deep, BitDepth::u16);
    harness.add_document(std::move(deep));
    EXPECT_TRUE(action("image.mode_rgb")->isChecked());
    EXPECT_TRUE(action("image.mode_16_bit")->isChecked());
    EXPECT_FALSE(action("image.mode_indexed")->isEnabled());
    EXPECT_FALSE(action("image.snap_image_to_palette")->isEnabled());
    harness.add_blank_document();
    EXPECT_TRUE(action("image.mode_8_bit")->isChecked());
    EXPECT_TRUE(action("image.mode_indexed")->isEnabled());
}

}  // namespace
}  // namespace velmor::ui
