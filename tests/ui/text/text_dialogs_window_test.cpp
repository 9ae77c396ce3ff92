// The Character and Paragraph dialogs on the real window, opened by the
// options bar's buttons: their controls edit the open inline editor's
// selection or, without an editor, every selected text layer in one undo
// step; they show the values at the caret or of the first selected layer.
// Also the keyboard Bold and Italic, the text colour sent to the selected
// layers and the anti-alias choice.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "formats/psd/document_reader.h"
#include "formats/psd/psd_external_tools.h"
#include "formats/psd/write_options.h"
#include "support/qt_print.h"
#include "support/text_layer_fixture.h"
#include "support/type_tool_input.h"
#include "support/wait_until.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/color_picker.h"
#include "ui/fonts/text_family_match.h"
#include "ui/menus/menu_command_handlers.h"
#include "ui/menus/type_menu_states.h"
#include "ui/session/document_session.h"
#include "ui/text/inline_text_editor_properties.h"
#include "ui/text/text_character_styles.h"
#include "ui/text/text_layer_metadata.h"
#include "ui/text/text_render_document.h"

namespace velmor::ui {
namespace {

// A shown, active window with a document at `ppi`, the Type tool and the zoom.
class Dialogs {
public:
    // The resolution and the layers are set while the document is still a local value, because the
    // harness takes it over by move. The canvas exists from then on, so the tool and the zoom come
    // last.
    explicit Dialogs(double ppi, double zoom = 1.0, const std::function<void(Document&)>& fill = {}) {
        Document document(1000, 800, PixelFormat::rgba8());
        document.print_settings().horizontal_resolution = ppi;
        document.print_settings().vertical_resolution = ppi;
        if (fill) {
            fill(document);
        }
        harness_.add_document(std::move(document));
        window().activateWindow();
        (void)QTest::qWaitForWindowActive(&window());
        window().activate_tool(CanvasTool::Type);
        canvas().set_zoom(zoom);
    }

    [[nodiscard]] MainWindow& window() { return harness_.window(); }
    [[nodiscard]] CanvasWidget& canvas() { return *window().active_canvas(); }
    [[nodiscard]] Document& document() { return *canvas().document(); }
    // Looked up anew at each call, so it turns null once the edit is committed, and tests can
    // compare it with an earlier pointer to see that the same edit is still open.
    [[nodiscard]] QTextEdit* editor() { return test::inline_text_editor(canvas()); }
    // Tests compare this with a count taken before the edit, so steps left by the setup do not
    // matter.
    [[nodiscard]] int undo_steps() { return static_cast<int>(window().session().history.undo_states.size()); }

    // New text at a click, or in a box when `to` differs; the editor stays open.
    QTextEdit* start_text(QPoint from, QPoint to, const QString& text) {
        test::drag_on_canvas(canvas(), from, to);
        QTextEdit* e = editor();
        // A function that returns a value cannot use ASSERT, so the failure is noted here and the
        // caller asserts on the returned pointer.
        EXPECT_NE(e, nullptr);
        if (e != nullptr) {
            test::type_characters(e, text);
        }
        return e;
    }
    // The anchor goes to start and the caret to end. Equal values leave a bare caret, as select(8,
    // 8) does. An editor must be open.
    void select(int start, int end) {
        QTextCursor cursor = editor()->textCursor();
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        // textCursor() hands out a copy, so the selection takes effect when the cursor is set
        // back.
        editor()->setTextCursor(cursor);
    }

    // Presses the options bar's button and runs `inside` while its dialog is open.
    void with_dialog(const char* button, const char* dialog, const std::function<void(QDialog&)>& inside) {
        // The answer is registered before the click, and `ran` is read straight after it, so
        // `inside` must have run by the time click() returns. A failed ASSERT in `inside` leaves
        // that lambda alone; the dialog is still closed afterwards.
        auto* open = window().findChild<QPushButton*>(QLatin1String(button));
        ASSERT_NE(open, nullptr);
        ASSERT_TRUE(open->isEnabled());
        test::DialogAnswerer answers;
        bool ran = false;
        answers.expect(QLatin1String(dialog), [&](QWidget& widget) {
            ran = true;
            // The cast is unchecked and relies on the object name belonging to a QDialog.
            inside(static_cast<QDialog&>(widget));
            widget.close();
        });
        open->click();
        EXPECT_TRUE(ran);
    }

private:
    test::WindowHarness harness_;
};

// Fills a document with two text layers and notes their ids.
[[nodiscard]] std::function<void(Document&)> two_text_layers(std::uint64_t& first, std::uint64_t& second) {
    // The ids are captured by reference and written when the Dialogs constructor calls this. They
    // must therefore be declared before the Dialogs object and are 0 until it is built.
    return [&first, &second](Document& document) {
        first = test::add_text_layer(document, "A", 50, 50)->id();
        second = test::add_text_layer(document, "B", 50, 300)->id();
    };
}

template <typename T>
[[nodiscard]] T& control(QDialog& dialog, const char* name) {
    // The dialog must own a T with this object name, because the reference is formed whatever the
    // check says.
    T* widget = dialog.findChild<T*>(QLatin1String(name));
    EXPECT_NE(widget, nullptr) << name;
    return *widget;
}

// The character format at the start of the layer's text, built from its metadata.
[[nodiscard]] QTextCharFormat layer_start_format(const Layer& layer) {
    // Going through the stored metadata shows what the layer really keeps, independent of any
    // editor. A layer without render inputs fails the test and yields an empty format.
    const std::optional<LayerTextRenderInputs> inputs = text_render_inputs_from_layer(layer);
    EXPECT_TRUE(inputs.has_value());
    if (!inputs) {
        return {};
    }
    TextRenderDocument built = build_text_render_document(inputs->settings, inputs->color, inputs->point_width,
                                                          inputs->paragraph_runs, inputs->runs, 1.0, 1.0, 1.0);
    QTextCursor cursor(built.document.get());
    // charFormat() describes the character before the cursor, so the cursor steps over the first
    // one.
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    return cursor.charFormat();
}

[[nodiscard]] QTextCharFormat char_format_at(QTextEdit& editor, int position) {
    QTextCursor cursor(editor.document());
    // One past the character, since charFormat() looks backwards: position 7 of "Hello world" puts
    // the cursor at 8 and reads the "o" of "world".
    cursor.setPosition(position + 1);
    return cursor.charFormat();
}

TEST(TextCharacterDialog, EditsTheSelectionOfTheOpenEditorAndShowsItsValues) {
    Dialogs d(72.0, 2.0);
    QTextEdit* editor = d.start_text({100, 100}, {100, 100}, QStringLiteral("Hello world"));
    ASSERT_NE(editor, nullptr);
    // Selects "Hello". Below, character 1 stands for the selection and character 7 for the text
    // that must stay untouched.
    d.select(0, 5);
    d.with_dialog("textCharacterButton", "textCharacterDialog", [&](QDialog& dialog) {
        // Moving into the dialog keeps the edit open, and a second open only raises it.
        ASSERT_EQ(d.editor(), editor);
        d.window().open_text_character_dialog();
        // Both calls go through the same window, so a second dialog would show up as a second
        // child of this name.
        EXPECT_EQ(d.window().findChildren<QDialog*>(QStringLiteral("textCharacterDialog")).size(), 1);
        EXPECT_FALSE(control<QLabel>(dialog, "textCharacterHint").isVisible());
        // Horizontal text cannot lay Latin letters on their side.
        EXPECT_FALSE(control<QCheckBox>(dialog, "textCharacterRotateRoman").isEnabled());
        EXPECT_TRUE(control<QSpinBox>(dialog, "textCharacterTrackingSpin").isEnabled());

        control<QSpinBox>(dialog, "textCharacterTrackingSpin").setValue(100);
        EXPECT_DOUBLE_EQ(char_format_at(*editor, 1).doubleProperty(kTextTrackingProperty), 100.0);
        // The property has to be absent, not merely 0, so the edit did not spread beyond the
        // selection.
        EXPECT_FALSE(char_format_at(*editor, 7).hasProperty(kTextTrackingProperty));

        // 24 editor pixels at zoom 2 and 72 ppi show as 12 points.
        QTextCharFormat leading;
        leading.setProperty(kTextLeadingProperty, 24.0);
        leading.setProperty(kTextAutoLeadingProperty, false);
        QTextCursor selection = editor->textCursor();
        // The format is merged through a cursor and not through the dialog, so the fields must be
        // refreshed by the explicit sync before they can show it.
        selection.mergeCharFormat(leading);
        d.window().sync_text_character_dialog_from_editor();
        auto& leading_spin = control<QDoubleSpinBox>(dialog, "textCharacterLeadingSpin");
        auto& auto_leading = control<QCheckBox>(dialog, "textCharacterAutoLeading");
        EXPECT_DOUBLE_EQ(leading_spin.value(), 12.0);
        EXPECT_FALSE(auto_leading.isChecked());
        // Typing a leading turns Auto off and applies once: 18 points are 36 editor pixels here.
        auto_leading.setChecked(true);
        EXPECT_TRUE(char_format_at(*editor, 1).boolProperty(kTextAutoLeadingProperty));
        leading_spin.setValue(18.0);
        EXPECT_FALSE(auto_leading.isChecked());
        EXPECT_FALSE(char_format_at(*editor, 1).boolProperty(kTextAutoLeadingProperty));
        EXPECT_DOUBLE_EQ(char_format_at(*editor, 1).doubleProperty(kTextLeadingProperty), 36.0);

        // All Caps and Small Caps exclude each other; the caret's format shows All Caps.
        control<QPushButton>(dialog, "textCharacterSmallCapsButton").click();
        control<QPushButton>(dialog, "textCharacterAllCapsButton").click();
        EXPECT_EQ(char_format_at(*editor, 1).intProperty(kTextCapsProperty), 2);
        d.window().sync_text_character_dialog_from_editor();
        EXPECT_TRUE(control<QPushButton>(dialog, "textCharacterAllCapsButton").isChecked());
        EXPECT_FALSE(control<QPushButton>(dialog, "textCharacterSmallCapsButton").isChecked());

        // The values follow the caret: after the selection, no tracking and auto leading.
        d.select(8, 8);
        EXPECT_EQ(control<QSpinBox>(dialog, "textCharacterTrackingSpin").value(), 0);
        EXPECT_TRUE(auto_leading.isChecked());
        // An invalid stored scale shows 100 %.
        QTextCharFormat scale;
        scale.setProperty(kTextHorizontalScaleProperty, 0.005);
        QTextCursor all(editor->document());
        // The scale covers the whole text, so the caret at 8 meets it too.
        all.select(QTextCursor::Document);
        all.mergeCharFormat(scale);
        d.window().sync_text_character_dialog_from_editor();
        EXPECT_EQ(control<QSpinBox>(dialog, "textCharacterHScaleSpin").value(), 100);
        // Return in a field gives the keys back to the editor.
        auto& tracking = control<QSpinBox>(dialog, "textCharacterTrackingSpin");
        // A widget gets the focus only in the active window, so the dialog is activated first and
        // the test waits until the field really has it.
        dialog.activateWindow();
        tracking.setFocus();
        ASSERT_TRUE(test::wait_until([&tracking] { return tracking.hasFocus(); }));
        QTest::keyClick(&tracking, Qt::Key_Return);
        EXPECT_TRUE(test::wait_until([editor] { return editor->hasFocus(); }));
    });
    // Closing the dialog must not end the edit either.
    EXPECT_EQ(d.editor(), editor);
}

TEST(TextCharacterDialog, WithoutAnEditorEditsEverySelectedTextLayerInOneStep) {
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    Dialogs d(72.0, 1.0, two_text_layers(first, second));
    d.window().select_layers_in_layer_list({first, second}, first, false);
    // Counted after the layers are selected, so that what follows measures the edit alone.
    const int steps = d.undo_steps();
    d.with_dialog("textCharacterButton", "textCharacterDialog", [&](QDialog& dialog) {
        EXPECT_FALSE(control<QLabel>(dialog, "textCharacterHint").isVisible());
        control<QSpinBox>(dialog, "textCharacterTrackingSpin").setValue(50);
        // Editing layers through the dialog must not open an inline editor on them.
        EXPECT_EQ(d.editor(), nullptr);
        // The layers show their new value again.
        d.window().sync_text_character_dialog_from_editor();
        EXPECT_EQ(control<QSpinBox>(dialog, "textCharacterTrackingSpin").value(), 50);
    });
    for (const std::uint64_t id : {first, second}) {
        EXPECT_DOUBLE_EQ(layer_start_format(*d.document().find_layer(id)).doubleProperty(kTextTrackingProperty), 50.0);
    }
    EXPECT_EQ(d.undo_steps(), steps + 1);
    // One undo has to take the tracking from both layers, and the property disappears instead of
    // becoming 0.
    d.window().undo();
    for (const std::uint64_t id : {first, second}) {
        EXPECT_FALSE(layer_start_format(*d.document().find_layer(id)).hasProperty(kTextTrackingProperty));
    }
}

TEST(TextOptionsBarSize, WithoutAnEditorATypedSizeReachesEverySelectedTextLayerInOneStep) {
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    Dialogs d(72.0, 1.0, two_text_layers(first, second));
    d.window().select_layers_in_layer_list({first, second}, first, false);
    const int steps = d.undo_steps();
    auto* size = d.window().findChild<QDoubleSpinBox*>(QStringLiteral("textSizeSpin"));
    ASSERT_NE(size, nullptr);
    // The first layer's 14 pixels show as 14 points at 72 ppi.
    EXPECT_DOUBLE_EQ(size->value(), 14.0);
    size->setFocus();
    // The typed digits replace the shown 14 because it is selected, and Return commits the value.
    size->selectAll();
    QTest::keyClicks(size, QStringLiteral("30"));
    QTest::keyClick(size, Qt::Key_Return);
    EXPECT_EQ(d.editor(), nullptr);
    for (const std::uint64_t id : {first, second}) {
        // The size is stored as text, in document pixels. At 72 ppi 30 points are 30 pixels, hence
        // "30" with no decimals.
        const std::string* stored = text_metadata_value(*d.document().find_layer(id), "velmor.text.size");
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(*stored, "30");
    }
    EXPECT_EQ(d.undo_steps(), steps + 1);
    d.window().undo();
    for (const std::uint64_t id : {first, second}) {
        EXPECT_EQ(*text_metadata_value(*d.document().find_layer(id), "velmor.text.size"), "14");
    }
}

TEST(TextCharacterDialog, IsDisabledWithAHintWithoutTextToEdit) {
    // No layers are filled in and no text is started, so the dialog has neither an editor nor a
    // text layer to work on.
    Dialogs d(72.0);
    d.with_dialog("textCharacterButton", "textCharacterDialog", [&](QDialog& dialog) {
        EXPECT_TRUE(control<QLabel>(dialog, "textCharacterHint").isVisible());
        EXPECT_FALSE(control<QDoubleSpinBox>(dialog, "textCharacterLeadingSpin").isEnabled());
        EXPECT_FALSE(control<QPushButton>(dialog, "textCharacterAllCapsButton").isEnabled());
        // The anti-alias choice is for new text too: mode 5 is kept and shows as Smooth.
        d.window().choose_text_anti_alias(5);
        EXPECT_EQ(d.window().text_anti_alias_mode(), 5);
        EXPECT_EQ(control<QComboBox>(dialog, "textCharacterAntiAliasCombo").currentData().toInt(), 3);
    });
}

TEST(TextParagraphDialog, ARightToLeftParagraphStoresTheMirroredAlignmentAndShowsTheChosenOne) {
    Dialogs d(72.0);
    // The Hebrew letters make the paragraph run right to left, and the drag makes it box text, so
    // that justify is on offer.
    QTextEdit* editor = d.start_text({100, 100}, {500, 300}, QStringLiteral("\u05e9\u05dc\u05d5\u05dd"));
    ASSERT_NE(editor, nullptr);
    d.with_dialog("textParagraphButton", "textParagraphDialog", [&](QDialog& dialog) {
        ASSERT_EQ(d.editor(), editor);
        auto& alignment = control<QComboBox>(dialog, "textParagraphAlignCombo");
        alignment.setCurrentIndex(alignment.findData(QStringLiteral("right")));
        // The stored name is the mirror of the chosen one: "right" in the dialog is kept as "left"
        // in the block format.
        EXPECT_EQ(paragraph_alignment_name(editor->textCursor().blockFormat()), QStringLiteral("left"));
        {
            // The list is moved off "right" without its signal, so the paragraph keeps its
            // alignment. The sync then has to read "right" back from the text; otherwise the check
            // would pass on the value left in the list.
            const QSignalBlocker quiet(&alignment);
            alignment.setCurrentIndex(0);
        }
        d.window().sync_text_paragraph_dialog_from_editor();
        EXPECT_EQ(alignment.currentData().toString(), QStringLiteral("right"));
        EXPECT_EQ(d.window().current_text_alignment_name(), QStringLiteral("right"));
        alignment.setCurrentIndex(alignment.findData(QStringLiteral("justify")));
        // The mirroring also covers the last line of justified text: "justify" is stored as
        // "justifyRight".
        EXPECT_EQ(paragraph_alignment_name(editor->textCursor().blockFormat()), QStringLiteral("justifyRight"));
    });
}

TEST(TextParagraphDialog, PointTextOffersNoJustifyAndSpacingArrivesInEditorPixels) {
    Dialogs d(300.0, 2.0);
    QTextEdit* editor = d.start_text({100, 100}, {100, 100}, QStringLiteral("Point"));
    ASSERT_NE(editor, nullptr);
    QTextBlockFormat stored;
    // Written straight into the block, since the dialog would not offer it for point text. The
    // dialog then has to show a plain alignment for it.
    set_paragraph_alignment(stored, QStringLiteral("justifyCenter"));
    editor->textCursor().mergeBlockFormat(stored);
    d.with_dialog("textParagraphButton", "textParagraphDialog", [&](QDialog& dialog) {
        auto& alignment = control<QComboBox>(dialog, "textParagraphAlignCombo");
        EXPECT_EQ(alignment.currentData().toString(), QStringLiteral("left"));
        EXPECT_FALSE(d.window().current_text_justify_available());
        // 12 points at 300 ppi are 50 document pixels, 100 editor pixels at zoom 2.
        control<QDoubleSpinBox>(dialog, "textParagraphSpaceBeforeSpin").setValue(12.0);
        EXPECT_DOUBLE_EQ(editor->textCursor().blockFormat().topMargin(), 100.0);
        d.window().sync_text_paragraph_dialog_from_editor();
        // The way back must undo both factors: 100 editor pixels / 2 are 50 document pixels, and
        // 50 * 72 / 300 are 12 points.
        EXPECT_DOUBLE_EQ(control<QDoubleSpinBox>(dialog, "textParagraphSpaceBeforeSpin").value(), 12.0);
    });
}

TEST(TextParagraphDialog, VerticalWithNothingToEditIsKeptForTheNextNewText) {
    Dialogs d(72.0);
    d.with_dialog("textParagraphButton", "textParagraphDialog",
                  [&](QDialog& dialog) { control<QCheckBox>(dialog, "textParagraphVerticalCheck").setChecked(true); });
    // With no text to change, the choice is held by the window and outlives the dialog, which is
    // closed by now.
    EXPECT_TRUE(d.window().pending_vertical_text_orientation());
    QTextEdit* editor = d.start_text({200, 100}, {200, 100}, QStringLiteral("Tate"));
    ASSERT_NE(editor, nullptr);
    // The new editor takes the pending orientation without being told again.
    EXPECT_TRUE(text_editor_is_vertical(*editor));
}

TEST(TextKeyboardStyles, ControlBAndControlIChooseTheRealFaceAndTurnItOffAgain) {
    Dialogs d(72.0);
    QTextEdit* editor = d.start_text({100, 100}, {100, 100}, QStringLiteral("Face"));
    ASSERT_NE(editor, nullptr);
    // The test selects nothing, yet reads character 1: the shortcut has to reach text that is
    // already typed.
    test::press_key(editor, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(d.editor(), editor);
    EXPECT_EQ(char_format_at(*editor, 1).fontWeight(), QFont::Bold);
    // The faux property must stay off, since the real bold face carries the weight; with both, the
    // letters would be emboldened twice.
    EXPECT_FALSE(char_format_at(*editor, 1).boolProperty(kTextFauxBoldProperty));
    // The shortcut must not leave a character in the text.
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Face"));
    // The second press starts from the bold state that the first one left, so the order of the
    // presses matters.
    test::press_key(editor, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(char_format_at(*editor, 1).fontWeight(), QFont::Normal);
    test::press_key(editor, Qt::Key_I, Qt::ControlModifier);
    EXPECT_TRUE(char_format_at(*editor, 1).fontItalic());
    EXPECT_FALSE(char_format_at(*editor, 1).boolProperty(kTextFauxItalicProperty));
    test::press_key(editor, Qt::Key_I, Qt::ControlModifier);
    EXPECT_FALSE(char_format_at(*editor, 1).fontItalic());
}

TEST(TextColorToLayers, OnlyTheLastOfAQuickSeriesReachesTheSelectedLayersAsOneStep) {
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    Dialogs d(72.0, 1.0, two_text_layers(first, second));
    d.window().select_layers_in_layer_list({first, second}, first, false);
    const int steps = d.undo_steps();
    // The three calls follow each other without the event loop running in between, so the timer
    // has no chance to fire for red or green.
    for (const QColor color : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)}) {
        d.window().apply_text_color_to_selected_layers_debounced(color);
    }
    const auto colour_of = [&d](std::uint64_t id) {
        const std::string* value = text_metadata_value(*d.document().find_layer(id), "velmor.text.color");
        // A layer without a stored colour gives an empty string, which lets the wait below go on
        // polling.
        return value != nullptr ? QString::fromStdString(*value) : QString();
    };
    ASSERT_TRUE(test::wait_until([&] { return colour_of(second) == QStringLiteral("#0000ff"); }));
    // Checked without a further wait: once the second layer has the colour, the first must have it
    // too, as both belong to one step.
    EXPECT_EQ(colour_of(first), QStringLiteral("#0000ff"));
    EXPECT_EQ(d.undo_steps(), steps + 1);
}

TEST(TextSizeFromTheOptionsBar, ASmallSizeAtALowZoomShowsEightPixelsAndKeepsTheExactSize) {
    Dialogs d(72.0, 0.25);
    QTextEdit* editor = d.start_text({100, 100}, {100, 100}, QStringLiteral("Small big"));
    ASSERT_NE(editor, nullptr);
    d.select(0, 5);
    auto* size = d.window().findChild<QDoubleSpinBox*>(QStringLiteral("textSizeSpin"));
    ASSERT_NE(size, nullptr);
    // 12 points at 72 ppi are 12 document pixels, 3 editor pixels at a quarter zoom.
    size->setValue(12.0);
    EXPECT_EQ(d.editor(), editor);
    // The font holds the 8 pixels that are shown, while the true size of 3 travels in its own
    // property and is not lost to that lower limit.
    EXPECT_EQ(char_format_at(*editor, 1).font().pixelSize(), 8);
    EXPECT_DOUBLE_EQ(char_format_at(*editor, 1).doubleProperty(kTextExactSizeProperty), 3.0);
    // Only the selection took it.
    EXPECT_NE(char_format_at(*editor, 7).font().pixelSize(), 8);
    // The editor also notes the size in document pixels, free of the zoom: 12 and not 3.
    EXPECT_EQ(editor->property("velmor.documentTextSize").toInt(), 12);
    // While the field is scrubbed, a step that gives the same pixels again changes nothing.
    size->setProperty("velmor.scrubActive", true);
    size->setValue(20.0);
    // Read after the step to 20, so that its own layout change is not counted. At a quarter zoom
    // 20 points are 5 editor pixels, 20.2 are 5.05 and 24 are 6: the second step must leave the
    // counter alone and the third must raise it.
    const int generation = editor->property("velmor.caretLayoutGeneration").toInt();
    size->setValue(20.2);
    EXPECT_EQ(editor->property("velmor.caretLayoutGeneration").toInt(), generation);
    size->setValue(24.0);
    EXPECT_GT(editor->property("velmor.caretLayoutGeneration").toInt(), generation);
    size->setProperty("velmor.scrubActive", false);
}

TEST(TextOptionsBarFamily, AFamilyThisComputerLacksIsMarkedAndTheMarkGoesWithIt) {
    std::uint64_t missing = 0;
    std::uint64_t present = 0;
    Dialogs d(72.0, 1.0, [&](Document& document) {
        Layer* layer = test::add_text_layer(document, "Missing", 50, 50);
        // The stored family is replaced by one that must not be installed on the machine running
        // the test.
        layer->metadata()["velmor.text.font"] = "Velmor Absent Grotesk";
        missing = layer->id();
        present = test::add_text_layer(document, "Present", 50, 300)->id();
    });
    auto* style = d.window().findChild<QComboBox*>(QStringLiteral("textStyleCombo"));
    auto* picker = d.window().findChild<QComboBox*>(QStringLiteral("textFontCombo"));
    ASSERT_NE(style, nullptr);
    ASSERT_NE(picker, nullptr);
    // The same path serves both layers. The missing one is shown first, so that the second call
    // has marks to clear.
    const auto show_layer = [&d](std::uint64_t id) {
        d.window().select_layers_in_layer_list({id}, id, false);
        d.window().sync_text_alignment_buttons_from_editor();
    };
    show_layer(missing);
    EXPECT_TRUE(style->property("velmor.showsMissingFontStyle").toBool());
    EXPECT_TRUE(style->font().italic());
    EXPECT_EQ(style->toolTip(), QStringLiteral("Font is missing on this computer: Velmor Absent Grotesk"));
    // The picker still names the absent family and not the substitute that would be drawn.
    EXPECT_EQ(picker->currentText(), QStringLiteral("Velmor Absent Grotesk"));
    show_layer(present);
    EXPECT_FALSE(style->property("velmor.showsMissingFontStyle").toBool());
    EXPECT_FALSE(style->font().italic());
    // The tip is compared with the old text, so any other wording is accepted once the family is
    // present.
    EXPECT_NE(style->toolTip(), QStringLiteral("Font is missing on this computer: Velmor Absent Grotesk"));
}

// Per type layer: its paragraphs' justifications and its orientation, as psd-tools reads them.
constexpr const char* kReadParagraphs = R"PY(
import sys
from psd_tools import PSDImage
from psd_tools.constants import Tag

psd = PSDImage.open(sys.argv[1])
for layer in psd.descendants():
    if layer.kind != 'type':
        continue
    runs = layer.engine_dict['ParagraphRun']['RunArray']
    justifications = [int(r['ParagraphSheet']['Properties'].get('Justification', 0)) for r in runs]
    setting = layer.tagged_blocks.get_data(Tag.TYPE_TOOL_OBJECT_SETTING)
    orientation = [str(getattr(v, 'enum', v)) for k, v in setting.text_data.items() if 'Ornt' in str(k)]
    print(' '.join(str(j) for j in justifications) + '|' + ','.join(orientation))
)PY";

TEST(TextParagraphDialog, RightJustifiedAndVerticalTextKeepTheirParagraphsInAPsdFile) {
    namespace tools = velmor::psd::testing;
    Dialogs d(72.0);
    QTextEdit* box = d.start_text({100, 100}, {500, 300}, QStringLiteral("Right side"));
    ASSERT_NE(box, nullptr);
    // Return starts a second paragraph. The first has 10 characters and its break is at 10, so
    // position 2 lies in the first paragraph and position 15 in the second.
    test::press_key(box, Qt::Key_Return);
    test::type_characters(box, QStringLiteral("Justified words across the box"));
    d.with_dialog("textParagraphButton", "textParagraphDialog", [&](QDialog& dialog) {
        auto& alignment = control<QComboBox>(dialog, "textParagraphAlignCombo");
        d.select(2, 2);
        alignment.setCurrentIndex(alignment.findData(QStringLiteral("right")));
        d.select(15, 15);
        // The second paragraph was typed before the first was changed and must still be left: the
        // alignment belongs to the caret's paragraph, not to the box.
        EXPECT_EQ(alignment.currentData().toString(), QStringLiteral("left"));
        alignment.setCurrentIndex(alignment.findData(QStringLiteral("justify")));
    });
    // Control and Return commit the edit, which frees the canvas for the second text.
    test::press_key(box, Qt::Key_Return, Qt::ControlModifier);
    QTextEdit* column = d.start_text({700, 100}, {700, 100}, QStringLiteral("Tate"));
    ASSERT_NE(column, nullptr);
    d.with_dialog("textParagraphButton", "textParagraphDialog", [&](QDialog& dialog) {
        control<QCheckBox>(dialog, "textParagraphVerticalCheck").setChecked(true);
        EXPECT_TRUE(text_editor_is_vertical(*column));
    });
    test::press_key(column, Qt::Key_Return, Qt::ControlModifier);
    // Both edits have to be finished before saving, because the file is written from the
    // document's layers and not from an editor.
    ASSERT_EQ(d.editor(), nullptr);

    const std::filesystem::path saved = tools::scratch() / "paragraph-dialog.psd";
    psd::DocumentIo::write_layered_rgb8_file(d.document(), saved, psd::WriteOptions{});
    const tools::ToolOutput read = tools::run_python("read_paragraphs.py", kReadParagraphs, tools::shell_quoted(saved));
    // The script's output goes into the message, so a Python error can be read from the test log.
    ASSERT_EQ(read.status, 0) << read.text;
    const std::vector<std::string> lines = tools::lines_of(read.text);
    // The script prints one line per type layer, and the box, made first, comes out first.
    ASSERT_EQ(lines.size(), 2u) << read.text;
    // Right is 1 and justified with the last line left 3; the box stays horizontal.
    EXPECT_EQ(lines[0], "1 3|b'Hrzn'") << read.text;
    // The part before the bar is the justification, which this text did not set, so the comparison
    // starts at the bar.
    EXPECT_EQ(lines[1].substr(lines[1].find('|')), "|b'Vrtc'") << read.text;
}

TEST(TextCharacterDialog, AntiAliasAndRotateLatinReachTheOpenVerticalEditorAndItsLayer) {
    Dialogs d(72.0);
    // Set before the text is started, so the new editor opens vertical.
    d.window().apply_text_orientation(true, true);
    QTextEdit* editor = d.start_text({300, 100}, {300, 100}, QStringLiteral("Tate"));
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(text_editor_is_vertical(*editor));
    d.with_dialog("textCharacterButton", "textCharacterDialog", [&](QDialog& dialog) {
        auto& roman = control<QCheckBox>(dialog, "textCharacterRotateRoman");
        // The box is disabled for horizontal text, so this also shows that the dialog follows the
        // editor's orientation.
        ASSERT_TRUE(roman.isEnabled());
        roman.setChecked(true);
        EXPECT_TRUE(char_format_at(*editor, 1).boolProperty(kTextRotateRomanProperty));
        auto& smoothing = control<QComboBox>(dialog, "textCharacterAntiAliasCombo");
        // Looked up by its value, as the entry's place in the list says nothing about the mode.
        // findData gives -1 when there is no such entry.
        const int crisp = smoothing.findData(1);
        ASSERT_GE(crisp, 0);
        smoothing.setCurrentIndex(crisp);
        // QComboBox emits activated for a person's choice and not for setCurrentIndex, so the test
        // emits it itself.
        emit smoothing.activated(crisp);
        EXPECT_EQ(d.window().text_anti_alias_mode(), 1);
        EXPECT_EQ(editor->property("velmor.documentTextAntiAlias").toInt(), 1);
    });
    test::press_key(editor, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(d.editor(), nullptr);
    const Layer& layer = test::top_layer_without_text_preview(d.document());
    // A missing key becomes an empty string, so the test fails on the comparison and not on a null
    // pointer.
    EXPECT_EQ(text_metadata_value(layer, "velmor.text.anti_alias") != nullptr
                  ? *text_metadata_value(layer, "velmor.text.anti_alias")
                  : std::string(),
              "1");
    EXPECT_TRUE(layer_start_format(layer).boolProperty(kTextRotateRomanProperty));
}

TEST(TextTypeMenuCommands, TheChoicesTheirEntriesCarryReachTheOpenEditor) {
    Dialogs d(72.0);
    QTextEdit* editor = d.start_text({100, 100}, {500, 300}, QStringLiteral("Menu words"));
    ASSERT_NE(editor, nullptr);
    // A menu entry passes its choice as the action's data. The action lives on the stack, so it
    // serves for the length of this one call.
    const auto run = [&d](const char* command, const QVariant& data, bool on = false) {
        QAction entry;
        entry.setData(data);
        run_menu_command(d.window(), command, on, &entry);
    };
    run("type.align_right", QStringLiteral("right"));
    EXPECT_EQ(paragraph_alignment_name(editor->textCursor().blockFormat()), QStringLiteral("right"));
    // 1 is the value of Qt::RightToLeft, which the paragraph then reports.
    run("type.direction_right_to_left", 1);
    EXPECT_EQ(editor->textCursor().blockFormat().layoutDirection(), Qt::RightToLeft);
    run("type.anti_alias_strong", 2);
    EXPECT_EQ(editor->property("velmor.documentTextAntiAlias").toInt(), 2);
    // This is the one entry here that is run as switched on, because a feature can be turned on
    // and off, while the other entries name a choice.
    run("type.opentype_swash", 11, true);
    EXPECT_TRUE(char_format_at(*editor, 1).boolProperty(kTextSwashProperty));
    run("type.orientation_vertical", 1);
    EXPECT_TRUE(text_editor_is_vertical(*editor));
    // The answer must be waiting before the command runs, since the command itself opens the
    // dialog.
    test::DialogAnswerer answers;
    bool shown = false;
    answers.expect(QStringLiteral("textParagraphDialog"), [&shown](QWidget& dialog) {
        shown = true;
        dialog.close();
    });
    // This command carries no choice, so it has to work without an action.
    run_menu_command(d.window(), "type.paragraph_panel", false, nullptr);
    EXPECT_TRUE(shown);
    EXPECT_EQ(d.editor(), editor);
}

TEST(TextTypeMenuCommands, TheSubmenusShowTheTextAndOfferOnlyWhatApplies) {
    Dialogs d(72.0);
    // The five submenus as the Type menu holds them, each choice carrying its value.
    const auto submenu = [&d](const char* name, const std::vector<QVariant>& values) {
        // The window is the parent, so the refresh can find the menu by its object name, and the
        // window deletes it.
        auto* menu = new QMenu(&d.window());
        menu->setObjectName(QLatin1String(name));
        for (const QVariant& value : values) {
            QAction* action = menu->addAction(value.toString());
            action->setCheckable(true);
            action->setData(value);
        }
        return menu;
    };
    QMenu* alignment = submenu("typeAlignmentMenu", {QStringLiteral("left"), QStringLiteral("center"),
                                                     QStringLiteral("right"), QStringLiteral("justifyAll")});
    QMenu* direction = submenu("typeDirectionMenu", {2, 0, 1});
    QMenu* orientation = submenu("typeOrientationMenu", {0, 1});
    QMenu* anti_alias = submenu("typeAntiAliasMenu", {0, 4, 1, 2, 3, 6, 7});
    QMenu* opentype = submenu("typeOpenTypeMenu", {8, 9, 10, 11, 12, 13, 6, 7});
    // Returns the values of the checked entries in menu order, so a comparison with a one-item
    // list also proves that no other entry is checked.
    const auto checked = [](QMenu* menu) {
        QVariantList values;
        for (QAction* action : menu->actions()) {
            if (action->isChecked()) {
                values.append(action->data());
            }
        }
        return values;
    };
    // First without any text: what needs a paragraph or a selection is off, while orientation and
    // anti-alias stay on because they also apply to new text.
    refresh_type_menu_states(d.window());
    EXPECT_FALSE(alignment->isEnabled());
    EXPECT_FALSE(direction->isEnabled());
    EXPECT_FALSE(opentype->isEnabled());
    EXPECT_TRUE(orientation->isEnabled());
    EXPECT_TRUE(anti_alias->isEnabled());
    EXPECT_EQ(checked(anti_alias), QVariantList{3});
    EXPECT_TRUE(checked(opentype).isEmpty());

    QTextEdit* editor = d.start_text({100, 100}, {500, 300}, QStringLiteral("Centred"));
    ASSERT_NE(editor, nullptr);
    // Centring gives the menu a value to show that differs from the starting one.
    d.window().apply_text_alignment_to_active_editor(QStringLiteral("center"));
    refresh_type_menu_states(d.window());
    EXPECT_TRUE(alignment->isEnabled());
    EXPECT_EQ(checked(alignment), QVariantList{QStringLiteral("center")});
    EXPECT_EQ(checked(orientation), QVariantList{0});
    // The entries stand in the order 2, 0, 1. The check goes by the value, so the result is 0,
    // left to right, and not the entry in first place.
    EXPECT_EQ(checked(direction), QVariantList{0});
    // Standard ligatures are on unless turned off.
    EXPECT_EQ(checked(opentype), QVariantList{8});
}

// The open colour window's picker, set as a person's pick would set it.
void pick_in_color_window(MainWindow& window, const QColor& color) {
    // A failed ASSERT leaves this helper but not the calling test, which goes on to its own
    // checks.
    QDialog* open = window.color_window();
    ASSERT_NE(open, nullptr);
    auto* picker = open->findChild<VelmorColorPicker*>(QStringLiteral("velmorAdvancedColorPicker"));
    ASSERT_NE(picker, nullptr);
    picker->setCurrentColor(color);
}

TEST(TextColorWindow, TheOptionsBarButtonColoursTheSelectionOfTheOpenEditorAndItsCommittedLayer) {
    Dialogs d(72.0);
    QTextEdit* editor = d.start_text({100, 100}, {100, 100}, QStringLiteral("Red rest"));
    ASSERT_NE(editor, nullptr);
    // Selects "Red". Character 1 lies inside it and character 5, in "rest", outside.
    d.select(0, 3);
    auto* button = d.window().findChild<QPushButton*>(QStringLiteral("textColorButton"));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    // Using the bar's text controls keeps the edit open.
    EXPECT_TRUE(d.window().is_text_option_widget(button));
    EXPECT_TRUE(d.window().is_text_option_widget(d.window().findChild<QWidget*>(QStringLiteral("textSizeSpin"))));
    button->click();
    QDialog* open = d.window().color_window();
    ASSERT_NE(open, nullptr);
    // The window notes what it colours, and here that must be the text.
    EXPECT_EQ(open->property("velmor.colorTarget").toString(), QStringLiteral("text"));
    // A second press raises the same window.
    button->click();
    EXPECT_EQ(d.window().color_window(), open);
    // The picked alpha of 90 must not reach the text: the selection, the foreground colour and the
    // button all get the opaque colour. In hexadecimal 200, 10, 20 are C8, 0A, 14, as the button's
    // tip shows.
    pick_in_color_window(d.window(), QColor(200, 10, 20, 90));
    ASSERT_EQ(d.editor(), editor);
    EXPECT_EQ(char_format_at(*editor, 1).foreground().color(), QColor(200, 10, 20));
    EXPECT_NE(char_format_at(*editor, 5).foreground().color(), QColor(200, 10, 20));
    EXPECT_EQ(d.canvas().primary_color(), QColor(200, 10, 20));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Text color #C80A14"));
    open->close();
    test::press_key(editor, Qt::Key_Return, Qt::ControlModifier);
    // The commit is awaited, because the layer checked next exists in its final form once the
    // editor is gone.
    ASSERT_TRUE(test::wait_until([&] { return d.editor() == nullptr; }));
    const Layer& layer = test::top_layer_without_text_preview(d.document());
    EXPECT_EQ(layer_start_format(layer).foreground().color(), QColor(200, 10, 20));
}

TEST(TextColorWindow, WithoutAnEditorAPickReachesEverySelectedLayerOnceAfterTheLastChange) {
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    Dialogs d(72.0, 1.0, two_text_layers(first, second));
    d.window().select_layers_in_layer_list({first, second}, first, false);
    const int steps = d.undo_steps();
    d.window().findChild<QPushButton*>(QStringLiteral("textColorButton"))->click();
    // Three picks in a row stand for a drag through the picker. The foreground colour follows at
    // once, while the layers are changed after the last pick, which is why they are polled below.
    for (const QColor color : {QColor(Qt::red), QColor(Qt::green), QColor(10, 20, 30)}) {
        pick_in_color_window(d.window(), color);
    }
    EXPECT_EQ(d.canvas().primary_color(), QColor(10, 20, 30));
    ASSERT_TRUE(test::wait_until([&] {
        return layer_start_format(*d.document().find_layer(second)).foreground().color() == QColor(10, 20, 30);
    }));
    EXPECT_EQ(layer_start_format(*d.document().find_layer(first)).foreground().color(), QColor(10, 20, 30));
    // The two earlier colours must leave no trace in the history, and both layers share the one
    // step.
    EXPECT_EQ(d.undo_steps(), steps + 1);
}

TEST(TextColorFromTheForeground, ColourPanelPicksSwapAndDefaultColoursReachTheOpenEditor) {
    Dialogs d(72.0);
    QTextEdit* editor = d.start_text({100, 100}, {100, 100}, QStringLiteral("Ink"));
    ASSERT_NE(editor, nullptr);
    d.select(0, 3);
    // Reads the text afresh at each call, so the same check serves after every colour change.
    const auto ink = [&] { return char_format_at(*editor, 1).foreground().color(); };
    // The alpha of 40 is dropped here as well.
    d.window().apply_foreground_color(QColor(0, 128, 255, 40));
    EXPECT_EQ(ink(), QColor(0, 128, 255));
    // The secondary colour is set first, so that the swap brings a colour to the front that the
    // text does not have yet.
    d.canvas().set_secondary_color(QColor(250, 200, 0));
    d.window().swap_colors();
    EXPECT_EQ(ink(), QColor(250, 200, 0));
    d.window().default_colors();
    EXPECT_EQ(ink(), QColor(Qt::black));
    EXPECT_EQ(d.editor(), editor);
    // A finished editor takes nothing.
    editor->setProperty("velmor.textEditorFinished", true);
    d.window().apply_primary_color_to_active_text_editor(QColor(Qt::red));
    EXPECT_EQ(ink(), QColor(Qt::black));
    editor->setProperty("velmor.textEditorFinished", false);
}

TEST(TextStyleCombo, AMissingFamilyShowsItsStyleWordsAsThePlaceholder) {
    Dialogs d(72.0);
    // Outer spaces are trimmed and the style words at the end are split from the family.
    EXPECT_EQ(missing_text_family_parts(QStringLiteral("  Nowhere Sans Bold Italic ")),
              std::make_pair(QStringLiteral("Nowhere Sans"), QStringLiteral("Bold Italic")));
    d.window().refresh_text_style_combo(QStringLiteral("Nowhere Sans Bold"), QString(), false, false);
    auto* style = d.window().findChild<QComboBox*>(QStringLiteral("textStyleCombo"));
    ASSERT_NE(style, nullptr);
    EXPECT_TRUE(style->property("velmor.showsMissingFontStyle").toBool());
    EXPECT_EQ(style->placeholderText(), QStringLiteral("Bold"));
    // With no current entry the combo box shows its placeholder, so "Bold" is visible without
    // being a style that can be chosen. The current style name is therefore empty.
    EXPECT_EQ(style->currentIndex(), -1);
    EXPECT_TRUE(d.window().current_text_style_name().isEmpty());
    // A mode of 40 is not kept as given: the window reports 16 afterwards.
    d.window().show_text_anti_alias(40);
    EXPECT_EQ(d.window().text_anti_alias_mode(), 16);
}

}  // namespace
}  // namespace velmor::ui
