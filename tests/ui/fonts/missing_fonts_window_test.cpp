/*
 * Runs the whole main window against a PSD whose "Hello" layer uses a font this system lacks, and
 * checks what the user sees and what changes. The fixture gives each test its own data directory
 * and its own copy of the PSD. Answers for modal dialogs are queued before the action that opens
 * them, because the action may not return until the dialog closes. Results are then read from the
 * status bar, the count of missing fonts, the undo history and, in one test, a saved file read
 * back by psd-tools. The last test builds its document in memory instead and commits a free
 * transform.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "formats/psd/psd_external_tools.h"
#include "support/qt_print.h"
#include "support/scoped_env.h"
#include "support/text_layer_fixture.h"
#include "support/window_harness.h"
#include "ui/fonts/font_family_filters.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/fonts/font_picker.h"
#include "ui/menus/menu_command_handlers.h"
#include "ui/shell/preferences.h"
#include "ui/session/document_session.h"
#include "ui/text/text_layer_render.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

// text.psd (written by ag-psd) has "Hello" in ArialMT, which Debian lacks,
// and "Winter Sale -40%" in DejaVu Sans Bold.
class MissingFontsWindow : public ::testing::Test {
protected:
    // Members are built in the order they are declared, not in the order written here: the
    // directory exists before the variable names it, and the variable is set before the harness
    // creates the window. The body runs last, so the PSD is copied once all of them are ready.
    MissingFontsWindow() : data_env_("XDG_DATA_HOME", data_.path().toUtf8().constData()) {
        path_ = folder_.filePath(QStringLiteral("text.psd"));
        EXPECT_TRUE(QFile::copy(QStringLiteral(VELMOR_TEST_DATA_DIR "/psd/text.psd"), path_));
    }

    MainWindow& window() { return harness_.window(); }
    // ASSERT_TRUE needs a function that returns void, so this helper cannot hand a result to its
    // caller.
    void open_fixture() {
        window().open_document_path(path_, MainWindow::OpenExisting::Activate, MainWindow::PdfOpen::AllowViewer,
                                    MainWindow::TemplateOpen::AsUntitled);
        ASSERT_TRUE(window().has_active_document());
    }
    QString top_undo_label() {
        return window().session().history.current_label;
    }
    // The command table, as the Type menu's entries run it.
    void run_menu_command_for_test(const char* key) { run_menu_command(window(), key, false, nullptr); }
    // Tests compare this with a value taken earlier instead of a fixed number, so that steps
    // already in the history do not matter.
    int undo_steps() { return static_cast<int>(window().session().history.undo_states.size()); }
    // The fonts of each type layer of a PSD as psd-tools reads them.
    static std::string saved_fonts(const QString& path) {
        // Each type layer becomes one line such as "Hello:Liberation Sans". The script drops the
        // quotes around the names and the AdobeInvisFont entry, so callers can search the output
        // for plain text.
        const psd::testing::ToolOutput read = psd::testing::run_python(
            "read_fonts.py",
            "import sys\n"
            "from psd_tools import PSDImage\n"
            "for layer in PSDImage.open(sys.argv[1]).descendants():\n"
            "    if layer.kind == 'type':\n"
            "        names = [str(f['Name']).strip(\"'\") for f in layer.resource_dict['FontSet']]\n"
            "        print(layer.name + ':' + ','.join(n for n in names if n != 'AdobeInvisFont'))\n",
            psd::testing::shell_quoted(path.toStdString()));
        EXPECT_EQ(read.status, 0) << read.text;
        return read.text;
    }

    // The order of these members matters. They are destroyed in reverse, so the window goes first,
    // then the PSD folder, then the environment override, and the data directory it points to goes
    // last.
    QTemporaryDir data_;
    test::ScopedEnv data_env_;
    QTemporaryDir folder_;
    QString path_;
    test::WindowHarness harness_;
};

TEST_F(MissingFontsWindow, OpeningShowsTheDialogAndResolvingReplacesTheFamilyInOneStep) {
    test::DialogAnswerer answerer;
    QString shown_name;
    QString note;
    bool checked = false;
    // Queued before the file is opened. The values are copied out of the dialog because its
    // widgets cannot be read once it has closed.
    answerer.expect("missingFontsDialog", [&](QWidget& dialog) {
        shown_name = dialog.findChild<QLabel*>("missingFontName0")->text();
        // The second type layer uses DejaVu Sans, which is installed, so the dialog has a row 0
        // but no row 1.
        EXPECT_EQ(dialog.findChild<QLabel*>("missingFontName1"), nullptr);
        if (auto* suggestion = dialog.findChild<QLabel*>("missingFontSuggestion0")) {
            note = suggestion->text();
        }
        checked = dialog.findChild<QCheckBox*>("missingFontReplaceCheck0")->isChecked();
        dialog.findChild<QPushButton*>("missingFontsResolveButton")->click();
    });
    open_fixture();
    // Read before the event loop runs again. The dialog comes up only after the opening call has
    // returned, so this baseline does not yet hold the replacement.
    const int steps = undo_steps();
    // QTRY_VERIFY keeps processing events while it waits, which is what lets the pending dialog
    // appear and be answered.
    QTRY_VERIFY(answerer.all_answered());
    QTRY_VERIFY(window().statusBar()->currentMessage().startsWith("Replaced missing fonts"));
    // The PostScript name reads as its family.
    EXPECT_EQ(shown_name, "Arial");
    EXPECT_EQ(note, "Liberation Sans (same character widths)");
    EXPECT_TRUE(checked);
    EXPECT_EQ(window().statusBar()->currentMessage(), "Replaced missing fonts in 1 text layer(s)");
    EXPECT_EQ(window().active_document_missing_font_count(), 0);
    EXPECT_EQ(undo_steps(), steps + 1);
    EXPECT_EQ(top_undo_label(), "Resolve Missing Fonts");
    // An accepted suggestion for a family with nothing remembered is not remembered.
    EXPECT_TRUE(remembered_font_replacements("Arial").isEmpty());

    // Reading the written file back with another library shows that the new font reached the PSD
    // and not just the document in memory.
    const QString saved = folder_.filePath("resolved.psd");
    ASSERT_TRUE(window().save_document_to_path(saved, std::nullopt, {.no_prompts = true, .as_copy = true}));
    const std::string fonts = saved_fonts(saved);
    EXPECT_NE(fonts.find("Hello:Liberation Sans"), std::string::npos) << fonts;
    // The whole output is searched, so the old PostScript name must be gone from the font sets of
    // both type layers.
    EXPECT_EQ(fonts.find("ArialMT"), std::string::npos) << fonts;

    // The replacement was one step, so a single undo takes the count from 0 back to 1.
    window().undo();
    EXPECT_EQ(window().active_document_missing_font_count(), 1);
}

TEST_F(MissingFontsWindow, TheDialogStaysClosedWhenSwitchedOffAndTheMenuCommandsResolve) {
    app_settings().setValue("imports/showMissingFontsDialog", false);
    open_fixture();
    // The dialog would come from the event loop. Without this turn, the check that none is visible
    // would pass even if one were still pending.
    QCoreApplication::processEvents();
    EXPECT_EQ(test::DialogAnswerer::find_visible("missingFontsDialog"), nullptr);
    EXPECT_EQ(window().active_document_missing_font_count(), 1);

    // Cancelled from the menu: nothing changes, the switch comes back on.
    test::DialogAnswerer answerer;
    answerer.expect("missingFontsDialog", [](QWidget& dialog) {
        // The setting was stored as false above, so one click turns it round. Cancel rejects the
        // replacements but still keeps this choice, as the setting read below shows.
        dialog.findChild<QCheckBox*>("missingFontsDontShowCheck")->click();
        dialog.findChild<QPushButton*>("missingFontsCancelButton")->click();
    });
    const int steps = undo_steps();
    run_menu_command_for_test("type.resolve_missing_fonts");
    // There is no waiting here, unlike after opening a file: the menu command returns only once
    // its dialog has been answered.
    EXPECT_TRUE(answerer.all_answered());
    EXPECT_EQ(undo_steps(), steps);
    EXPECT_TRUE(harness_.setting("imports/showMissingFontsDialog").toBool());

    // No answer is queued for this command, and its result is checked straight after the call: it
    // replaces without asking.
    run_menu_command_for_test("type.replace_all_missing_fonts");
    EXPECT_EQ(window().statusBar()->currentMessage(), "Replaced missing fonts in 1 text layer(s)");
    EXPECT_EQ(top_undo_label(), "Resolve Missing Fonts");
    EXPECT_EQ(undo_steps(), steps + 1);
    EXPECT_EQ(window().active_document_missing_font_count(), 0);

    // With nothing left to replace, both commands only report that. The step count after them is
    // still steps + 1, so neither adds an empty undo step.
    run_menu_command_for_test("type.replace_all_missing_fonts");
    EXPECT_EQ(window().statusBar()->currentMessage(), "This document has no missing fonts");
    run_menu_command_for_test("type.resolve_missing_fonts");
    EXPECT_EQ(window().statusBar()->currentMessage(), "This document has no missing fonts");
    EXPECT_EQ(undo_steps(), steps + 1);

    // Now that no font is missing, both type layers can be drawn again. They share one step, which
    // brings the total to steps + 2.
    run_menu_command_for_test("type.update_all_text_layers");
    EXPECT_EQ(window().statusBar()->currentMessage(), "Updated 2 text layer(s)");
    EXPECT_EQ(top_undo_label(), "Update All Text Layers");
    EXPECT_EQ(undo_steps(), steps + 2);

    // The first undo takes back the update and the second the replacement, so Arial is missing
    // again. The next update then handles one layer and skips the other.
    window().undo();
    window().undo();
    EXPECT_EQ(window().active_document_missing_font_count(), 1);
    run_menu_command_for_test("type.update_all_text_layers");
    EXPECT_EQ(window().statusBar()->currentMessage(),
              "Updated 1 text layer(s) (1 layer(s) with missing fonts skipped)");
}

TEST_F(MissingFontsWindow, UnattendedOpeningShowsNothingAndChangesNothing) {
    // This has to be set before the file is opened, since opening is what would bring up the
    // dialog.
    window().set_unattended_automation(true);
    open_fixture();
    // Taken before events are processed, so a replacement made later by the event loop would show
    // up as an extra step.
    const int steps = undo_steps();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(test::DialogAnswerer::find_visible("missingFontsDialog"), nullptr);
    EXPECT_EQ(window().active_document_missing_font_count(), 1);
    EXPECT_EQ(undo_steps(), steps);
}

TEST_F(MissingFontsWindow, RasterizeTypeLayerWantsATextLayerAndRasterizesIt) {
    // Keeps the missing fonts dialog from opening, as this test has no answer queued for it.
    window().set_unattended_automation(true);
    open_fixture();
    const int steps = undo_steps();
    // The list starts with the bottom layer, so front() is the background and back() a text layer.
    // Only the ids are kept, as the commands below change the document.
    const std::vector<Layer>& layers = window().document().layers();
    const std::uint64_t background = layers.front().id();
    const std::uint64_t text = layers.back().id();
    // The background is refused with a message. The later check for exactly steps + 1 also proves
    // that this refusal added no undo step.
    window().select_layers_in_layer_list({background}, background, false);
    run_menu_command_for_test("type.rasterize");
    EXPECT_EQ(window().statusBar()->currentMessage(), "Select a text layer first.");
    window().select_layers_in_layer_list({text}, text, false);
    run_menu_command_for_test("type.rasterize");
    EXPECT_EQ(window().statusBar()->currentMessage(), "Rasterized layer");
    EXPECT_EQ(undo_steps(), steps + 1);
    // Looked up again by id: rasterizing keeps the layer and its id but takes away its text.
    EXPECT_FALSE(layer_is_text(*window().document().find_layer(text)));
}

// Committing a moved text layer whose font is missing asks first: Cancel
// leaves the layer where it was without an undo step, Continue moves it in one.
TEST_F(MissingFontsWindow, TransformingTextWithAMissingFontAsksFirst) {
    // A text layer read from a file, with its pixels, whose family this system lacks.
    // Wide enough that a move of a few pixels snaps to no edge or centre.
    Document document(400, 300, PixelFormat::rgba8());
    Layer* text = test::add_text_layer(document, "Hello", 40, 52);
    ASSERT_NE(text, nullptr);
    // Naming a family that is not installed makes the font missing, while the layer keeps the
    // pixels it already has. The transform on the next line is the identity moved by 40 and 52,
    // the same position as given to add_text_layer.
    text->metadata()["velmor.text.font"] = "Arial";
    text->metadata()["velmor.psd.text.transform"] = "1 0 0 1 40 52";
    // Checks the setup itself. If the layer did not qualify here, the question expected below
    // would have no reason to appear.
    ASSERT_TRUE(text_transform_keeps_missing_font_pixels(*text));
    // Taken while the pointer is still good: the document is moved into the window below, and from
    // then on the layer is found by id.
    const std::uint64_t id = text->id();
    document.set_active_layer(id);
    harness_.add_document(std::move(document));
    CanvasWidget* canvas = window().active_canvas();
    ASSERT_NE(canvas, nullptr);
    canvas->request_layer_selection({id}, id);
    const Rect before = std::as_const(window().document()).find_layer(id)->bounds();
    const int steps = undo_steps();
    // Cancel has to come first. It leaves the layer and the history untouched, so the bounds and
    // step count read above still serve as the baseline for Continue.
    for (const bool go_on : {false, true}) {
        SCOPED_TRACE(go_on ? "Continue" : "Cancel");
        run_menu_command_for_test("edit.free_transform");
        ASSERT_TRUE(canvas->free_transform_active()) << window().statusBar()->currentMessage().toStdString();
        ASSERT_TRUE(canvas->prepare_free_transform_source());
        // The middle of the bounds, grabbed from the inside, so the drag moves the box without
        // scaling it. Dividing by 2.0 keeps the half pixel when a side is odd.
        const QPointF start(before.x + before.width / 2.0, before.y + before.height / 2.0);
        ASSERT_TRUE(canvas->begin_free_transform_handle_drag(CanvasWidget::TransformHandle::Inside, start));
        // Preview and finish get the same point, 6 right and 4 down from the start, so Continue
        // must move the bounds by exactly that much.
        canvas->update_free_transform_preview(start + QPointF(6, 4), Qt::NoModifier);
        canvas->finish_free_transform_handle_drag(start + QPointF(6, 4), Qt::NoModifier);
        test::DialogAnswerer answerer;
        QString asked;
        answerer.expect("missingFontTransformMessageBox", [&](QWidget& box) {
            asked = qobject_cast<QMessageBox*>(&box)->text();
            const auto buttons = box.findChildren<QPushButton*>();
            for (QPushButton* button : buttons) {
                if (button->text() == (go_on ? QStringLiteral("Continue") : QStringLiteral("Cancel"))) {
                    button->click();
                    return;
                }
            }
            ADD_FAILURE() << "no such button";
        });
        // Return commits the transform, and the question is asked inside this call. The answer
        // must therefore be queued beforehand and can be checked right afterwards.
        QTest::keyClick(canvas, Qt::Key_Return);
        EXPECT_TRUE(answerer.all_answered());
        EXPECT_TRUE(asked.startsWith(QStringLiteral("The following fonts are missing for text layer"))) << asked.toStdString();
        // Both answers end the transform, so the next pass can start a new one.
        EXPECT_FALSE(canvas->free_transform_active());
        const Rect after = std::as_const(window().document()).find_layer(id)->bounds();
        if (go_on) {
            EXPECT_EQ(after.x, before.x + 6);
            EXPECT_EQ(after.y, before.y + 4);
            EXPECT_EQ(undo_steps(), steps + 1);
        } else {
            EXPECT_EQ(after, before);
            EXPECT_EQ(undo_steps(), steps);
        }
    }
}

}  // namespace
}  // namespace velmor::ui
