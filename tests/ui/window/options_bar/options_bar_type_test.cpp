// The Type tools' group in the real window: the controls each tool shows,
// the size field's start, the alignment names, and a typed size and family
// reaching the text layer that a click, typing and Apply make.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTest>
#include <QTextEdit>

#include <functional>

#include "core/model/document.h"
#include "support/qt_print.h"
#include "support/text_layer_fixture.h"
#include "support/type_tool_input.h"
#include "support/wait_until.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/text_size_units.h"
#include "ui/fonts/text_family_match.h"
#include "ui/session/document_session.h"
#include "ui/text/inline_text_editor_properties.h"
#include "ui/text/text_character_styles.h"
#include "ui/text/text_layer_metadata.h"
#include "ui/text/text_render_document.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/options_bar_type.h"

namespace velmor::ui {
namespace {

using test::WindowHarness;

// Fixture that each test builds for itself, so no window or bar state carries over between tests.
// Its accessors look up the window, bar, canvas and controls afresh at each call, and settle() is
// what lets a change made by a test travel through the event loop before the test reads its
// result.
struct TypeWindow {
    TypeWindow() {
        window().resize(1900, 900);
        settle();
    }

    [[nodiscard]] MainWindow& window() { return harness.window(); }
    [[nodiscard]] OptionsBar& bar() { return *options_bar_of(window()); }
    // Dereferences the active canvas, so a document has to be open first. It follows the active
    // document: after a second blank document is added, the same call gives a different canvas.
    [[nodiscard]] CanvasWidget& canvas() { return *window().active_canvas(); }
    // Finds a control by widget type and object name below the bar's content widget. findChild
    // returns null when either does not match, so a test that wants a readable failure asserts on
    // the result before using it.
    template <typename W>
    [[nodiscard]] W* control(const char* name) {
        return bar().content()->findChild<W*>(QLatin1String(name));
    }
    void choose(CanvasTool tool) {
        window().activate_tool(tool);
        settle();
    }
    // Returns the watched names in registration order, not in the order of `watched`, so comparing
    // the result with a list checks the order of the controls along with their visibility.
    // isHidden() asks whether the widget itself was hidden, which does not depend on its parents
    // being on screen.
    [[nodiscard]] QStringList shown(const QStringList& watched) {
        QStringList names;
        for (const OptionsBar::Registration& entry : bar().registrations()) {
            if (!entry.widget->isHidden() && watched.contains(entry.widget->objectName())) {
                names.append(entry.widget->objectName());
            }
        }
        return names;
    }
    static void settle() {
        // Handling one event can post another, such as a refresh that posts a layout request.
        // Three turns follow a short chain of these; this does not wait for time to pass, so
        // slower effects need a real wait.
        for (int turn = 0; turn < 3; ++turn) {
            QApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    }

    // The window comes from the harness, so control pointers that a test keeps are good only while
    // its TypeWindow lives.
    WindowHarness harness;
};

// Checks two mappings onto the same set of names. text_alignment_name joins a side with the
// justify state, and text_justify_name works from the three button states. Left under justify is
// plain "justify", with no side in the name, while center and right add theirs.
TEST(TypeToolOptions, AlignmentNamesFollowJustify) {
    EXPECT_EQ(text_alignment_name("left", false), "left");
    EXPECT_EQ(text_alignment_name("center", false), "center");
    EXPECT_EQ(text_alignment_name("left", true), "justify");
    EXPECT_EQ(text_alignment_name("center", true), "justifyCenter");
    EXPECT_EQ(text_alignment_name("right", true), "justifyRight");
    // The rows cover justify on and off, each with center, with right and with neither, where
    // neither means left. Center and right together is not a row, so its result is not pinned down
    // here.
    const struct {
        bool justify, center, right;
        const char* name;
    } cases[] = {
        {true, true, false, "justifyCenter"}, {true, false, true, "justifyRight"}, {true, false, false, "justify"},
        {false, true, false, "center"},       {false, false, true, "right"},       {false, false, false, "left"},
    };
    for (const auto& c : cases) {
        // The three flags are streamed so that a failure tells which row of the table it came
        // from.
        EXPECT_EQ(text_justify_name(c.justify, c.center, c.right), c.name) << c.justify << c.center << c.right;
    }
}

TEST(TypeToolOptions, EachTypeToolShowsItsControlsAndTheSizeStartsAt48Points) {
    TypeWindow w;
    // The names stand in the order in which the bar registers the controls, because shown()
    // reports them that way and the list comparison is sensitive to order. A control moved within
    // the bar has to be moved here too.
    const QStringList watched{"textFontCombo",       "textStyleCombo",        "textSizeSpin",
                              "textFauxBoldButton",  "textFauxItalicButton",  "textUnderlineButton",
                              "textColorButton",     "textAlignLeftButton",   "textAlignCenterButton",
                              "textAlignRightButton", "textJustifyButton",    "textOrientationButton",
                              "textRtlButton",       "textWarpButton",        "textCharacterButton",
                              "textParagraphButton"};
    // Read before a tool is chosen or a document is opened, so this is the field's own starting
    // value and not one taken from a layer.
    EXPECT_DOUBLE_EQ(w.control<QDoubleSpinBox>("textSizeSpin")->value(), 48.0);
    w.choose(CanvasTool::Type);
    EXPECT_EQ(w.shown(watched), watched);
    w.choose(CanvasTool::TypeMask);
    // The Type Mask tool shows the same controls without color and warp. removeAll keeps the order
    // of the remaining names, so the order is still checked.
    QStringList mask = watched;
    mask.removeAll("textColorButton");
    mask.removeAll("textWarpButton");
    EXPECT_EQ(w.shown(watched), mask);
    w.choose(CanvasTool::Brush);
    EXPECT_TRUE(w.shown(watched).isEmpty());
    // Apply and Cancel show only while an editor is open.
    EXPECT_TRUE(w.control<QPushButton>("textApplyButton")->isHidden());
    EXPECT_TRUE(w.control<QPushButton>("textCancelButton")->isHidden());
}

// A blank document in the active window with the Type tool chosen.
void start_typing(TypeWindow& w) {
    // The document comes first because the canvas that the tests draw on belongs to it.
    w.harness.add_blank_document(600, 400);
    // Keyboard focus takes effect only in an active window, and the tests type into the size field
    // and the text editor. The result of the wait is discarded, so a window that fails to become
    // active does not stop the test at this point.
    w.window().activateWindow();
    (void)QTest::qWaitForWindowActive(&w.window());
    w.choose(CanvasTool::Type);
}

// Follows one size and one family from the bar into a new layer: set both, click the canvas, type,
// apply, then read the layer's metadata back.
TEST(TypeToolOptions, ATypedSizeAndFamilyReachTheNewTextLayer) {
    TypeWindow w;
    start_typing(w);
    auto* font = w.control<QFontComboBox>("textFontCombo");
    ASSERT_NE(font, nullptr);
    // Takes the third family, or the last one when fewer are installed: with two families, min(2,
    // 1) picks index 1.
    const QString family = font->itemText(std::min(2, font->count() - 1));
    font->setCurrentIndex(font->findText(family));
    auto* size = w.control<QDoubleSpinBox>("textSizeSpin");
    size->setFocus();
    // With the old text selected, the typed digits replace it; without this they would be inserted
    // next to the starting 48. Return then ends the edit.
    size->selectAll();
    QTest::keyClicks(size, QStringLiteral("30"));
    QTest::keyClick(size, Qt::Key_Return);
    TypeWindow::settle();
    // A hard stop, since the pixel check at the end assumes that the field really took 30.
    ASSERT_DOUBLE_EQ(size->value(), 30.0);

    w.canvas().set_zoom(1.0);
    // Press and release at the same point make a click, which starts point text; two different
    // points would draw a text box.
    test::drag_on_canvas(w.canvas(), QPoint(100, 100), QPoint(100, 100));
    TypeWindow::settle();
    QTextEdit* editor = test::inline_text_editor(w.canvas());
    ASSERT_NE(editor, nullptr);
    test::type_characters(editor, QStringLiteral("Hello"));
    TypeWindow::settle();
    auto* apply = w.control<QPushButton>("textApplyButton");
    // Apply is visible while the editor is open and hidden again after the click, which is how the
    // test sees that the editor session ended.
    ASSERT_FALSE(apply->isHidden());
    QTest::mouseClick(apply, Qt::LeftButton);
    TypeWindow::settle();
    EXPECT_TRUE(apply->isHidden());

    const Document& document = *w.canvas().document();
    // Applying is expected to leave the new layer active, so the active id is the way to find it.
    // The assertions guard the dereferences that follow.
    ASSERT_TRUE(document.active_layer_id().has_value());
    const Layer* layer = document.find_layer(*document.active_layer_id());
    ASSERT_NE(layer, nullptr);
    const std::string* stored_family = text_metadata_value(*layer, "velmor.text.font");
    const std::string* stored_size = text_metadata_value(*layer, "velmor.text.size");
    ASSERT_NE(stored_family, nullptr);
    ASSERT_NE(stored_size, nullptr);
    EXPECT_EQ(QString::fromStdString(*stored_family), family);
    // The layer stores its size in pixels while the field works in points, so the expected value
    // is converted with the same document. std::stoi reads just the leading whole number of the
    // stored text.
    EXPECT_EQ(std::stoi(*stored_size), text_points_to_pixels(30.0, *w.canvas().document()));
}

// Drags (a box) or clicks (point text) with the Type tool, types and applies.
void place_text(TypeWindow& w, QPoint from, QPoint to) {
    w.canvas().set_zoom(1.0);
    test::drag_on_canvas(w.canvas(), from, to);
    TypeWindow::settle();
    QTextEdit* editor = test::inline_text_editor(w.canvas());
    // A fatal assertion returns from this helper and not from the test that called it. The caller
    // goes on, so it has to check for itself that a layer was made, as the tests do by asserting
    // on the active layer.
    ASSERT_NE(editor, nullptr);
    test::type_characters(editor, QStringLiteral("Hello"));
    TypeWindow::settle();
    QTest::mouseClick(w.control<QPushButton>("textApplyButton"), Qt::LeftButton);
    TypeWindow::settle();
}

// Types through the keyboard instead of calling setValue, so the field's own parsing and its
// end-of-edit handling take part. The window must be active for the focus call to work.
void type_size(TypeWindow& w, const QString& text) {
    auto* size = w.control<QDoubleSpinBox>("textSizeSpin");
    size->setFocus();
    size->selectAll();
    QTest::keyClicks(size, text);
    QTest::keyClick(size, Qt::Key_Return);
    TypeWindow::settle();
}

// Takes the buttons through their three situations in turn: nothing to style, an open editor, and
// a committed layer. The last one is where the Type and Type Mask tools differ.
TEST(TypeToolOptions, StyleButtonsFollowTheEditorAndTheTypeMaskRuleAndJustifyReachesTheLayer) {
    TypeWindow w;
    w.harness.add_blank_document(600, 400);
    w.window().activateWindow();
    (void)QTest::qWaitForWindowActive(&w.window());
    auto* bold = w.control<QPushButton>("textFauxBoldButton");
    auto* justify = w.control<QPushButton>("textJustifyButton");
    w.choose(CanvasTool::TypeMask);
    // With no editor open and no text layer in the document there is nothing to style, so faux
    // bold is off under both type tools.
    EXPECT_FALSE(bold->isEnabled());
    w.choose(CanvasTool::Type);
    EXPECT_FALSE(bold->isEnabled());

    w.canvas().set_zoom(1.0);
    // The drag spans 300 by 150 pixels and so makes box text. That matters for the end of the
    // test, because justify is not available for point text.
    test::drag_on_canvas(w.canvas(), QPoint(100, 100), QPoint(400, 250));
    TypeWindow::settle();
    QTextEdit* editor = test::inline_text_editor(w.canvas());
    ASSERT_NE(editor, nullptr);
    test::type_characters(editor, QStringLiteral("Hello"));
    TypeWindow::settle();
    EXPECT_TRUE(bold->isEnabled());
    // A style picked in the combo reaches the open editor.
    auto* style = w.control<QComboBox>("textStyleCombo");
    ASSERT_GT(style->count(), 0);
    // Picks an entry other than the current one, since setting the current index again would emit
    // no change. With index 0 current and several styles this gives 1, with index 2 current it
    // gives 0; a family with one style stays at 0.
    const int other = style->currentIndex() == 0 && style->count() > 1 ? 1 : 0;
    style->setCurrentIndex(other);
    TypeWindow::settle();
    // charFormat() describes the character just before the cursor's position. Selecting the whole
    // text puts that position at the end, so the checks read the last typed letter.
    editor->selectAll();
    const QString chosen = style->itemData(other).toString();
    // The expected flags are worked out from the family and style that happen to be chosen, so the
    // test does not depend on which fonts are installed.
    const TextStyleFlags flags =
        text_style_flags_for_style(w.control<QFontComboBox>("textFontCombo")->currentFont().family(), chosen);
    // The limit of 500 lies between Medium (500, not bold) and DemiBold (600, bold).
    EXPECT_EQ(editor->textCursor().charFormat().fontWeight() > 500, flags.bold) << chosen.toStdString();
    EXPECT_EQ(editor->textCursor().charFormat().fontItalic(), flags.italic) << chosen.toStdString();
    QTest::mouseClick(w.control<QPushButton>("textApplyButton"), Qt::LeftButton);
    TypeWindow::settle();

    // The committed box layer is targeted: the Type tool may style it, the Type Mask tool may not.
    EXPECT_TRUE(bold->isEnabled());
    w.choose(CanvasTool::TypeMask);
    EXPECT_FALSE(bold->isEnabled());
    w.choose(CanvasTool::Type);
    ASSERT_TRUE(justify->isEnabled());
    // No editor is open now, so this click has to change the committed layer itself, and the
    // result is read back from that layer's first paragraph.
    QTest::mouseClick(justify, Qt::LeftButton);
    TypeWindow::settle();
    const Document& document = *w.canvas().document();
    ASSERT_TRUE(document.active_layer_id().has_value());
    const Layer* layer = document.find_layer(*document.active_layer_id());
    ASSERT_NE(layer, nullptr);
    const auto paragraph = layer_first_paragraph(*layer);
    ASSERT_TRUE(paragraph.has_value());
    EXPECT_EQ(paragraph->first, "justify");
    EXPECT_TRUE(justify->isChecked());
}

TEST(TypeToolOptions, NewTextTakesTheWeightOfAChosenStyle) {
    TypeWindow w;
    start_typing(w);
    auto* font = w.control<QFontComboBox>("textFontCombo");
    auto* style = w.control<QComboBox>("textStyleCombo");
    int bold_index = -1;
    // Choosing a family refills the style combo, so each one is chosen and settled before its
    // styles are searched. The loop ends at the first family that offers Bold and leaves it chosen
    // in the picker; otherwise bold_index stays at -1 and the assertion below stops the test.
    for (int i = 0; i < font->count() && bold_index < 0; ++i) {
        font->setCurrentIndex(i);
        TypeWindow::settle();
        bold_index = style->findData(QStringLiteral("Bold"));
    }
    ASSERT_GE(bold_index, 0) << "no installed family has a Bold style";
    style->setCurrentIndex(bold_index);
    place_text(w, QPoint(100, 100), QPoint(100, 100));
    const Document& document = *w.canvas().document();
    ASSERT_TRUE(document.active_layer_id().has_value());
    const Layer* layer = document.find_layer(*document.active_layer_id());
    ASSERT_NE(layer, nullptr);
    const std::string* bold = text_metadata_value(*layer, "velmor.text.bold");
    ASSERT_NE(bold, nullptr);
    // The flag is stored as text, so it is compared with the word and not with a boolean.
    EXPECT_EQ(*bold, "true");
}

// Gives the bar one family and size in the first document and different ones in the second, then
// returns to the first. The values can only come back from the layer, since the fields were
// overwritten in between.
TEST(TypeToolOptions, TheBarShowsTheTargetedTextLayersFamilyAndSizeAndPointTextCannotJustify) {
    TypeWindow w;
    DocumentSession& first = w.harness.add_blank_document(600, 400, QStringLiteral("First"));
    w.window().activateWindow();
    (void)QTest::qWaitForWindowActive(&w.window());
    w.choose(CanvasTool::Type);
    auto* font = w.control<QFontComboBox>("textFontCombo");
    // Indexes 2 and 3 are both used below, so at least four families have to be in the picker.
    ASSERT_GT(font->count(), 3);
    const QString family = font->itemText(2);
    font->setCurrentIndex(2);
    type_size(w, QStringLiteral("30"));
    place_text(w, QPoint(100, 100), QPoint(100, 100));
    // The layer just placed by a click is point text and is now the target, which turns justify
    // off.
    EXPECT_FALSE(w.control<QPushButton>("textJustifyButton")->isEnabled());

    w.harness.add_blank_document(600, 400, QStringLiteral("Second"));
    TypeWindow::settle();
    // Nothing is targeted here: the bar keeps what it is given.
    font->setCurrentIndex(3);
    type_size(w, QStringLiteral("20"));
    // Justify is limited by the targeted point text and not by the tool, so it is available again
    // in a document without a text layer.
    EXPECT_TRUE(w.control<QPushButton>("textJustifyButton")->isEnabled());
    w.window().activate_document_session(first);
    TypeWindow::settle();
    EXPECT_EQ(font->currentFont().family(), family);
    // The expected value goes from points to pixels and back, because the layer holds pixels and
    // the conversion may round. The tolerance leaves room for rounding in the field as well.
    EXPECT_NEAR(w.control<QDoubleSpinBox>("textSizeSpin")->value(),
                text_pixels_to_points(text_points_to_pixels(30.0, *w.canvas().document()), *w.canvas().document()),
                0.01);
}

// Null when no layer is active.
[[nodiscard]] const Layer* active_layer(TypeWindow& w) {
    const Document& document = *w.canvas().document();
    return document.active_layer_id() ? document.find_layer(*document.active_layer_id()) : nullptr;
}

// The second half of the paragraph pair is its direction. A layer without a paragraph also gives
// false, so false alone does not prove left-to-right text.
[[nodiscard]] bool layer_is_right_to_left(const Layer& layer) {
    const auto paragraph = layer_first_paragraph(layer);
    return paragraph.has_value() && paragraph->second == Qt::RightToLeft;
}

// The count belongs to the active session. Tests take it before an action and compare the
// difference, so earlier steps such as placing text do not matter.
[[nodiscard]] int undo_steps(TypeWindow& w) {
    return static_cast<int>(w.window().session().history.undo_states.size());
}

// An installed family with a Semibold face, chosen in the font picker, and
// that face chosen in the style combo; its style name, empty without one.
[[nodiscard]] QString choose_semibold(TypeWindow& w) {
    auto* font = w.control<QFontComboBox>("textFontCombo");
    auto* style = w.control<QComboBox>("textStyleCombo");
    for (const QString& family : QFontDatabase::families()) {
        const QStringList styles = QFontDatabase::styles(family);
        // Upper and lower case are ignored because fonts spell this face differently, for example
        // "SemiBold". A family that the font database knows but the picker does not list is passed
        // over, since it could not be chosen.
        if (!styles.contains(QStringLiteral("Semibold"), Qt::CaseInsensitive) || font->findText(family) < 0) {
            continue;
        }
        font->setCurrentIndex(font->findText(family));
        TypeWindow::settle();
        // The combo is searched separately from the database list. If it offers no such item for
        // this family, the outer loop moves on to the next one.
        for (int i = 0; i < style->count(); ++i) {
            if (style->itemData(i).toString().compare(u"Semibold", Qt::CaseInsensitive) == 0) {
                style->setCurrentIndex(i);
                TypeWindow::settle();
                // Returns the spelling that the combo holds, so callers can compare it exactly
                // with what reaches the layer.
                return style->itemData(i).toString();
            }
        }
    }
    return {};
}

// A vertical setting made with nothing targeted waits in the window, is used up by the next new
// text, and does not carry over to the text after that. The button shows the pending state first
// and the active layer's state afterwards.
TEST(TypeToolOptions, VerticalWithNothingTargetedTurnsOnlyTheNextNewText) {
    TypeWindow w;
    start_typing(w);
    auto* vertical = w.control<QPushButton>("textOrientationButton");
    auto* left = w.control<QPushButton>("textAlignLeftButton");
    ASSERT_TRUE(vertical->isEnabled());
    QTest::mouseClick(vertical, Qt::LeftButton);
    TypeWindow::settle();
    EXPECT_TRUE(vertical->isChecked());
    EXPECT_TRUE(w.window().pending_vertical_text_orientation());
    // In vertical text the start and end of a line are its top and bottom, so the alignment
    // buttons change their tooltips along with the orientation.
    EXPECT_EQ(left->toolTip(), "Align Top");
    EXPECT_EQ(w.control<QPushButton>("textAlignCenterButton")->toolTip(), "Align Center (Vertical)");
    EXPECT_EQ(w.control<QPushButton>("textAlignRightButton")->toolTip(), "Align Bottom");

    place_text(w, QPoint(100, 60), QPoint(100, 60));
    ASSERT_NE(active_layer(w), nullptr);
    const std::uint64_t first = active_layer(w)->id();
    EXPECT_TRUE(layer_text_is_vertical(*active_layer(w)));
    EXPECT_FALSE(w.window().pending_vertical_text_orientation());
    // The vertical layer is targeted now and shows as such.
    EXPECT_TRUE(vertical->isChecked());

    // Placed well away from the first text, and the id check below makes sure that a second layer
    // was made instead of the first being edited again.
    place_text(w, QPoint(400, 300), QPoint(400, 300));
    ASSERT_NE(active_layer(w), nullptr);
    ASSERT_NE(active_layer(w)->id(), first);
    EXPECT_FALSE(layer_text_is_vertical(*active_layer(w)));
    EXPECT_FALSE(vertical->isChecked());
    EXPECT_EQ(left->toolTip(), "Align Left");
}

// With two text layers selected, one click changes both and adds a single undo step. One undo
// therefore takes the change back from both layers.
TEST(TypeToolOptions, RtlAndVerticalTurnEverySelectedTextLayerInOneUndoStepEach) {
    TypeWindow w;
    start_typing(w);
    place_text(w, QPoint(100, 100), QPoint(100, 100));
    ASSERT_NE(active_layer(w), nullptr);
    const std::uint64_t first = active_layer(w)->id();
    place_text(w, QPoint(100, 300), QPoint(100, 300));
    ASSERT_NE(active_layer(w), nullptr);
    const std::uint64_t second = active_layer(w)->id();
    ASSERT_NE(first, second);
    w.window().select_layers_in_layer_list({first, second}, second, false);
    TypeWindow::settle();
    // Refreshes the bar explicitly, so the button states read below reflect the new selection
    // whether or not selecting the layers updates the bar.
    w.bar().refresh();
    const Document& document = *w.canvas().document();

    auto* rtl = w.control<QPushButton>("textRtlButton");
    ASSERT_TRUE(rtl->isEnabled());
    EXPECT_FALSE(rtl->isChecked());
    // Baseline for both edits: the right-to-left click brings the count to steps + 1 and the
    // vertical click to steps + 2.
    const int steps = undo_steps(w);
    QTest::mouseClick(rtl, Qt::LeftButton);
    TypeWindow::settle();
    EXPECT_TRUE(layer_is_right_to_left(*document.find_layer(first)));
    EXPECT_TRUE(layer_is_right_to_left(*document.find_layer(second)));
    EXPECT_EQ(undo_steps(w), steps + 1);
    EXPECT_TRUE(rtl->isChecked());
    // Both stay selected for the next edit.
    EXPECT_EQ(w.window().selected_layer_ids().size(), 2U);

    auto* vertical = w.control<QPushButton>("textOrientationButton");
    QTest::mouseClick(vertical, Qt::LeftButton);
    TypeWindow::settle();
    EXPECT_TRUE(layer_text_is_vertical(*document.find_layer(first)));
    EXPECT_TRUE(layer_text_is_vertical(*document.find_layer(second)));
    EXPECT_EQ(undo_steps(w), steps + 2);
    EXPECT_TRUE(vertical->isChecked());
    // The selected layers took the orientation, so it must not wait for the next new text as well.
    EXPECT_FALSE(w.window().pending_vertical_text_orientation());

    w.window().undo();
    TypeWindow::settle();
    // Fetched again after the undo, so the checks read the document that the canvas holds now.
    const Document& undone = *w.canvas().document();
    EXPECT_FALSE(layer_text_is_vertical(*undone.find_layer(first)));
    EXPECT_FALSE(layer_text_is_vertical(*undone.find_layer(second)));
    // The undo took back the vertical step alone; the right-to-left step before it still stands.
    EXPECT_TRUE(layer_is_right_to_left(*undone.find_layer(first)));
}

// With an editor open, both buttons act on the editor's text first, and Apply then carries both
// settings into the layer.
TEST(TypeToolOptions, VerticalAndRtlReachTheOpenEditor) {
    TypeWindow w;
    start_typing(w);
    w.canvas().set_zoom(1.0);
    test::drag_on_canvas(w.canvas(), QPoint(100, 100), QPoint(100, 100));
    TypeWindow::settle();
    QTextEdit* editor = test::inline_text_editor(w.canvas());
    ASSERT_NE(editor, nullptr);
    test::type_characters(editor, QStringLiteral("Hello"));
    TypeWindow::settle();
    auto* rtl = w.control<QPushButton>("textRtlButton");
    auto* vertical = w.control<QPushButton>("textOrientationButton");
    ASSERT_TRUE(rtl->isEnabled());
    QTest::mouseClick(rtl, Qt::LeftButton);
    TypeWindow::settle();
    // Direction is a property of the text block, so it is read from the block format and not from
    // the character format.
    EXPECT_EQ(editor->textCursor().blockFormat().layoutDirection(), Qt::RightToLeft);
    EXPECT_TRUE(rtl->isChecked());
    QTest::mouseClick(vertical, Qt::LeftButton);
    TypeWindow::settle();
    EXPECT_TRUE(text_editor_is_vertical(*editor));
    EXPECT_TRUE(vertical->isChecked());
    // The editor took it: nothing is left for the next new text.
    EXPECT_FALSE(w.window().pending_vertical_text_orientation());
    QTest::mouseClick(w.control<QPushButton>("textApplyButton"), Qt::LeftButton);
    TypeWindow::settle();
    ASSERT_NE(active_layer(w), nullptr);
    EXPECT_TRUE(layer_text_is_vertical(*active_layer(w)));
    EXPECT_TRUE(layer_is_right_to_left(*active_layer(w)));
}

TEST(TypeToolOptions, TheAlignmentButtonsFollowTheOpenEditorOverTheSelectedLayer) {
    TypeWindow w;
    start_typing(w);
    place_text(w, QPoint(100, 100), QPoint(100, 100));
    auto* left = w.control<QPushButton>("textAlignLeftButton");
    auto* center = w.control<QPushButton>("textAlignCenterButton");
    // No editor is open, so this centers the committed layer. That gives the layer a different
    // alignment from the one the new editor starts with.
    QTest::mouseClick(center, Qt::LeftButton);
    TypeWindow::settle();
    ASSERT_NE(active_layer(w), nullptr);
    const auto paragraph = layer_first_paragraph(*active_layer(w));
    ASSERT_TRUE(paragraph.has_value());
    EXPECT_EQ(paragraph->first, "center");
    EXPECT_TRUE(center->isChecked());
    // New text starts left aligned, whatever the selected layer holds.
    test::drag_on_canvas(w.canvas(), QPoint(400, 300), QPoint(400, 300));
    TypeWindow::settle();
    ASSERT_NE(test::inline_text_editor(w.canvas()), nullptr);
    // The selected layer is still centered, so left being checked shows that the open editor takes
    // precedence as the source of the button states.
    EXPECT_TRUE(left->isChecked());
    EXPECT_FALSE(center->isChecked());
}

TEST(TypeToolOptions, TheTypeMaskToolRemembersTheOrientationAndLeavesTheLayer) {
    TypeWindow w;
    start_typing(w);
    place_text(w, QPoint(100, 100), QPoint(100, 100));
    ASSERT_NE(active_layer(w), nullptr);
    const std::uint64_t id = active_layer(w)->id();
    w.choose(CanvasTool::TypeMask);
    // A text layer is active, yet the Type Mask tool does not edit it, so right-to-left has
    // nothing to act on without an open editor.
    EXPECT_FALSE(w.control<QPushButton>("textRtlButton")->isEnabled());
    auto* vertical = w.control<QPushButton>("textOrientationButton");
    // The unchanged count at the end shows that the click only stored a setting in the window and
    // edited nothing in the document.
    const int steps = undo_steps(w);
    QTest::mouseClick(vertical, Qt::LeftButton);
    TypeWindow::settle();
    EXPECT_TRUE(vertical->isChecked());
    EXPECT_TRUE(w.window().pending_vertical_text_orientation());
    EXPECT_FALSE(layer_text_is_vertical(*w.canvas().document()->find_layer(id)));
    EXPECT_EQ(undo_steps(w), steps);
}

TEST(TypeToolOptions, NewTextTakesTheExactStyleNameOfTheChosenFace) {
    TypeWindow w;
    start_typing(w);
    const QString semibold = choose_semibold(w);
    ASSERT_FALSE(semibold.isEmpty()) << "no installed family has a Semibold face";
    place_text(w, QPoint(100, 100), QPoint(100, 100));
    ASSERT_NE(active_layer(w), nullptr);
    const Layer& layer = *active_layer(w);
    const std::string* runs = text_metadata_value(layer, "velmor.text.runs");
    ASSERT_NE(runs, nullptr);
    // The combo's exact spelling has to arrive in the stored run, because the bold flag checked
    // below cannot tell Semibold from Bold.
    EXPECT_EQ(first_text_run_style_name(QString::fromStdString(*runs)), semibold);
    const std::string* bold = text_metadata_value(layer, "velmor.text.bold");
    ASSERT_NE(bold, nullptr);
    EXPECT_EQ(*bold, "true");

    // The regular face carries no style name.
    auto* style = w.control<QComboBox>("textStyleCombo");
    ASSERT_GE(style->findData(QString()), 0);
    EXPECT_EQ(style->itemText(style->findData(QString())), "Regular");
}

// Prepares a layer in a document that is not active, then activates that document and checks that
// the bar takes size, style and smoothing from the layer.
TEST(TypeToolOptions, TheLayerSyncScalesTheSizeByTheTransformAndShowsStyleAndSmoothing) {
    TypeWindow w;
    DocumentSession& first = w.harness.add_blank_document(600, 400, QStringLiteral("First"));
    w.window().activateWindow();
    (void)QTest::qWaitForWindowActive(&w.window());
    w.choose(CanvasTool::Type);
    const QString semibold = choose_semibold(w);
    ASSERT_FALSE(semibold.isEmpty()) << "no installed family has a Semibold face";
    type_size(w, QStringLiteral("30"));
    place_text(w, QPoint(100, 100), QPoint(100, 100));
    ASSERT_NE(active_layer(w), nullptr);
    const std::uint64_t id = active_layer(w)->id();
    const int pixels = text_points_to_pixels(30.0, first.document);

    w.harness.add_blank_document(600, 400, QStringLiteral("Second"));
    TypeWindow::settle();
    // Nothing is targeted here: the bar keeps the regular face and another size.
    auto* style = w.control<QComboBox>("textStyleCombo");
    style->setCurrentIndex(style->findData(QString()));
    type_size(w, QStringLiteral("20"));
    // Makes sure the bar really shows another style now; otherwise the comparison after the switch
    // could pass without any sync.
    ASSERT_NE(style->currentData().toString(), semibold);

    Layer* layer = first.document.find_layer(id);
    ASSERT_NE(layer, nullptr);
    // Written straight into the metadata while the other document is active, so the bar has to
    // pick it up on activation. The transform scales by 2 in both directions: a stored 30 pixels
    // would be shown as 60 pixels' worth of points, hence 2 * pixels below.
    layer->metadata()["velmor.text.transform"] = "2 0 0 2 40 40";
    layer->metadata()["velmor.text.anti_alias"] = "7";
    w.window().activate_document_session(first);
    TypeWindow::settle();
    EXPECT_EQ(style->currentData().toString(), semibold);
    EXPECT_NEAR(w.control<QDoubleSpinBox>("textSizeSpin")->value(), text_pixels_to_points(2 * pixels, first.document),
                0.01);
    EXPECT_EQ(w.window().text_anti_alias_mode(), 7);
}

// Drags (a box) or clicks (point text) with the Type tool at zoom 1 and types "Hello"; the editor stays open.
QTextEdit* open_typed_editor(TypeWindow& w, QPoint from, QPoint to) {
    w.canvas().set_zoom(1.0);
    test::drag_on_canvas(w.canvas(), from, to);
    TypeWindow::settle();
    QTextEdit* editor = test::inline_text_editor(w.canvas());
    // Typing is skipped when no editor opened, and null goes back to the caller to assert on.
    // Fatal assertions cannot be used here, since they need a function that returns void.
    if (editor != nullptr) {
        test::type_characters(editor, QStringLiteral("Hello"));
        TypeWindow::settle();
    }
    return editor;
}

// A text layer at (x, y) with its metadata edited by `edit`, made the active layer of a new document.
Layer& add_edited_text_layer(TypeWindow& w, const std::function<void(Layer&)>& edit) {
    DocumentSession& session = w.harness.add_blank_document(600, 400);
    w.window().activateWindow();
    (void)QTest::qWaitForWindowActive(&w.window());
    Layer* layer = test::add_text_layer(session.document, "Text", 40, 40);
    EXPECT_NE(layer, nullptr);
    // The edit runs before the layer becomes active, so the bar's first look at the layer already
    // finds the changed metadata.
    edit(*layer);
    session.document.set_active_layer(layer->id());
    // The layer was added directly to the document and not through the window's commands, so the
    // window is told to refresh before the Type tool is chosen.
    w.window().refresh_layer_list(false);
    w.choose(CanvasTool::Type);
    return *layer;
}

TEST(TypeToolOptions, ALayerOfPsdTextShowsThePickersFamilyAndWithoutASize48Pixels) {
    TypeWindow w;
    auto* font = w.control<QFontComboBox>("textFontCombo");
    // Remembered before the layer exists: the family name written below must leave the picker at
    // this value instead of being looked up as a font.
    const QString picked = font->currentFont().family();
    Layer& layer = add_edited_text_layer(w, [](Layer& text) {
        text.metadata()["velmor.text.font"] = "psd text";
        text.metadata().erase("velmor.text.size");
    });
    EXPECT_EQ(font->currentFont().family(), picked);
    auto* size = w.control<QDoubleSpinBox>("textSizeSpin");
    const Document& document = *w.canvas().document();
    // The fallback is 48 pixels, not 48 points, so it goes through the document's conversion like
    // a stored size.
    EXPECT_NEAR(size->value(), text_pixels_to_points(48, document), 0.005);

    // An unchanged layer is not shown again: a value put in the field stays.
    {
        // With signals blocked, the 5 stays in the field and is not applied to the layer. The
        // layer therefore still equals what was last shown, and the next sync has to leave the
        // field alone.
        const QSignalBlocker blocker(size);
        size->setValue(5.0);
    }
    w.window().sync_text_options_from_active_layer();
    EXPECT_DOUBLE_EQ(size->value(), 5.0);
    // A changed size makes the layer differ from what was last shown, so this sync overwrites the
    // 5.
    layer.metadata()["velmor.text.size"] = "100";
    w.window().sync_text_options_from_active_layer();
    EXPECT_NEAR(size->value(), text_pixels_to_points(100, document), 0.005);
}

TEST(TypeToolOptions, TheTogglesShowTheLayersFauxStylesAgainAfterItsContentChanges) {
    TypeWindow w;
    w.harness.add_blank_document(600, 400);
    w.window().activateWindow();
    (void)QTest::qWaitForWindowActive(&w.window());
    w.choose(CanvasTool::Type);
    auto* bold = w.control<QPushButton>("textFauxBoldButton");
    auto* underline = w.control<QPushButton>("textUnderlineButton");
    auto* rtl = w.control<QPushButton>("textRtlButton");
    EXPECT_FALSE(bold->isEnabled());
    EXPECT_FALSE(rtl->isEnabled());
    QTextEdit* editor = open_typed_editor(w, QPoint(100, 100), QPoint(100, 100));
    ASSERT_NE(editor, nullptr);
    // Faux bold applies to the selection, so the whole text is selected first.
    editor->selectAll();
    TypeWindow::settle();
    ASSERT_TRUE(bold->isEnabled());
    QTest::mouseClick(bold, Qt::LeftButton);
    TypeWindow::settle();
    // Faux bold is kept in a character property of its own, apart from the font weight that a real
    // bold face would set.
    EXPECT_TRUE(editor->textCursor().charFormat().boolProperty(kTextFauxBoldProperty));
    QTest::mouseClick(w.control<QPushButton>("textApplyButton"), Qt::LeftButton);
    TypeWindow::settle();

    // The committed layer is the source now: its faux bold shows, its underline does not.
    EXPECT_TRUE(bold->isEnabled());
    EXPECT_TRUE(rtl->isEnabled());
    EXPECT_TRUE(bold->isChecked());
    EXPECT_FALSE(underline->isChecked());
    // The same layer again changes nothing; a content change shows it anew.
    {
        // Puts the button in a state that disagrees with the layer, without the signal that could
        // pass it on. Whether the next sync corrects it tells if the sync did any work.
        const QSignalBlocker blocker(bold);
        bold->setChecked(false);
    }
    w.window().sync_text_options_bar_toggles();
    EXPECT_FALSE(bold->isChecked());
    Document& document = *w.canvas().document();
    Layer* layer = document.find_layer(*document.active_layer_id());
    ASSERT_NE(layer, nullptr);
    // This value has nothing to do with bold. It just makes the layer's content differ, which is
    // enough for the toggles to be read again.
    layer->metadata()["velmor.text.anti_alias"] = "2";
    w.window().sync_text_options_bar_toggles();
    EXPECT_TRUE(bold->isChecked());
    // The Type Mask tool styles only an open editor.
    w.choose(CanvasTool::TypeMask);
    EXPECT_FALSE(bold->isEnabled());
    // The active layer is still faux bold, so an unchecked button shows that this tool does not
    // take its state from the layer.
    EXPECT_FALSE(bold->isChecked());
}

TEST(TypeToolOptions, JustifyAllChecksOnlyJustifyAndRightUnderJustifyAppliesJustifyRight) {
    TypeWindow w;
    w.harness.add_blank_document(600, 400);
    w.window().activateWindow();
    (void)QTest::qWaitForWindowActive(&w.window());
    w.choose(CanvasTool::Type);
    QTextEdit* editor = open_typed_editor(w, QPoint(100, 100), QPoint(400, 250));
    ASSERT_NE(editor, nullptr);
    // The bar's buttons combine to the six names in the table of the alignment test, and
    // "justifyAll" is not among them, so it is set through the window. The button sync is then
    // called directly.
    w.window().apply_text_alignment_to_active_editor(QStringLiteral("justifyAll"));
    w.window().sync_text_alignment_buttons_from_editor();
    TypeWindow::settle();
    auto* justify = w.control<QPushButton>("textJustifyButton");
    EXPECT_TRUE(justify->isChecked());
    for (const char* name : {"textAlignLeftButton", "textAlignCenterButton", "textAlignRightButton"}) {
        EXPECT_FALSE(w.control<QPushButton>(name)->isChecked()) << name;
    }
    // Justify stays on while the side changes: justify with right gives "justifyRight". Clicking
    // justify again drops it and keeps the side, which leaves "right".
    QTest::mouseClick(w.control<QPushButton>("textAlignRightButton"), Qt::LeftButton);
    TypeWindow::settle();
    EXPECT_EQ(paragraph_alignment_name(editor->textCursor().blockFormat()), QStringLiteral("justifyRight"));
    QTest::mouseClick(justify, Qt::LeftButton);
    TypeWindow::settle();
    EXPECT_EQ(paragraph_alignment_name(editor->textCursor().blockFormat()), QStringLiteral("right"));
}

TEST(TypeToolOptions, ClosingTheSizePopupGivesTheKeysBackToTheEditor) {
    TypeWindow w;
    start_typing(w);
    QTextEdit* editor = open_typed_editor(w, QPoint(100, 100), QPoint(100, 100));
    ASSERT_NE(editor, nullptr);
    auto* size = w.control<QDoubleSpinBox>("textSizeSpin");
    auto* open = size->findChild<QAction*>(QStringLiteral("textSizePopupAction"));
    ASSERT_NE(open, nullptr);
    // Moves the focus away from the editor, so that the editor having it at the end is a result of
    // closing the popup.
    size->setFocus();
    open->trigger();
    TypeWindow::settle();
    auto* popup = size->findChild<QWidget*>(QStringLiteral("textSizePopup"));
    ASSERT_NE(popup, nullptr);
    popup->close();
    // Polled instead of checked once, because a focus change may arrive some turns of the event
    // loop after the popup closes.
    EXPECT_TRUE(test::wait_until([editor] { return editor->hasFocus(); }));
}

TEST(TypeToolOptions, AFamilyWithoutARegularFaceGetsARegularItemAndAStyleMatchesWhateverItsCase) {
    TypeWindow w;
    start_typing(w);
    // The expectations below name this family's own faces, so the test stops here when the family
    // is not installed.
    ASSERT_TRUE(available_text_family_match(QStringLiteral("DejaVu Sans")).has_value());
    auto* style = w.control<QComboBox>("textStyleCombo");
    // DejaVu Sans names its regular face "Book".
    w.window().refresh_text_style_combo(QStringLiteral("DejaVu Sans"), QStringLiteral("bold"), false, false);
    const int regular = style->findData(QString());
    // The regular item is found by its empty style name and stands beside "Book", which keeps its
    // own entry.
    ASSERT_GE(regular, 0);
    EXPECT_EQ(style->itemText(regular), "Regular");
    EXPECT_GE(style->findData(QStringLiteral("Book")), 0);
    // The style was asked for as "bold" and the item found is "Bold": the match ignores case, and
    // the combo keeps the spelling of its own item.
    EXPECT_EQ(style->currentData().toString(), "Bold");
    // Each item shows its own face.
    EXPECT_TRUE(style->itemData(style->currentIndex(), Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(style->itemData(regular, Qt::FontRole).value<QFont>().bold());
    // A match was found, so the combo must not be marked as showing a style that the family lacks.
    EXPECT_FALSE(style->property("velmor.showsMissingFontStyle").toBool());
}

}  // namespace
}  // namespace velmor::ui
