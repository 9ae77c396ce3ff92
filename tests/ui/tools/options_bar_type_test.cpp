// The Type tools' group in the real window: the controls each tool shows,
// the size field's start, the alignment names, and a typed size and family
// reaching the text layer that a click, typing and Apply make.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include "core/model/document.h"
#include "support/qt_print.h"
#include "support/type_tool_input.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/text_size_units.h"
#include "ui/text/text_layer_metadata.h"
#include "ui/tools/options_bar.h"
#include "ui/tools/options_bar_type.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

using test::WindowHarness;

// Wraps the harness's window for the tests below. The accessors ask the window again on each call,
// so a canvas added later is found without any cached pointer. bar(), canvas() and control()
// dereference what they get without a check, so canvas() may be called only once a canvas is
// active.
struct TypeWindow {
    TypeWindow() {
        window().resize(1900, 900);
        settle();
    }

    [[nodiscard]] MainWindow& window() { return harness.window(); }
    [[nodiscard]] OptionsBar& bar() { return *options_bar_of(window()); }
    [[nodiscard]] CanvasWidget& canvas() { return *window().active_canvas(); }
    // Looks the control up by object name and by type anywhere below the bar's content widget.
    // findChild gives null when the name is unknown or the widget is of another class, so a wrong
    // W looks the same as a missing control.
    template <typename W>
    [[nodiscard]] W* control(const char* name) {
        return bar().content()->findChild<W*>(QLatin1String(name));
    }
    // Settles after the switch so that work posted by the tool change has run before a test reads
    // which controls are shown.
    void choose(CanvasTool tool) {
        window().activate_tool(tool);
        settle();
    }
    // Returns the watched names in the bar's registration order, not in the order of the argument,
    // so comparing the result with a list checks the order as well. isHidden() asks whether the
    // entry itself was hidden, not whether it can be seen on screen.
    [[nodiscard]] QStringList shown(const QStringList& watched) {
        QStringList names;
        for (const OptionsBar::Registration& entry : bar().registrations()) {
            if (!entry.widget->isHidden() && watched.contains(entry.widget->objectName())) {
                names.append(entry.widget->objectName());
            }
        }
        return names;
    }
    // Handling one event can post further ones, so a single pass could stop halfway. Three turns
    // let such follow-up work run before the caller looks at the widgets.
    static void settle() {
        for (int turn = 0; turn < 3; ++turn) {
            QApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    }

    WindowHarness harness;
};

// Checks two ways to the same names. Left is the plain case: with justify it becomes "justify"
// without a suffix, while center and right give "justifyCenter" and "justifyRight".
TEST(TypeToolOptions, AlignmentNamesFollowJustify) {
    EXPECT_EQ(text_alignment_name("left", false), "left");
    EXPECT_EQ(text_alignment_name("center", false), "center");
    EXPECT_EQ(text_alignment_name("left", true), "justify");
    EXPECT_EQ(text_alignment_name("center", true), "justifyCenter");
    EXPECT_EQ(text_alignment_name("right", true), "justifyRight");
    // There is no flag for left; a row with center and right both false stands for it. So true,
    // false, false must read "justify", and three times false must read "left".
    const struct {
        bool justify, center, right;
        const char* name;
    } cases[] = {
        {true, true, false, "justifyCenter"}, {true, false, true, "justifyRight"}, {true, false, false, "justify"},
        {false, true, false, "center"},       {false, false, true, "right"},       {false, false, false, "left"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text_justify_name(c.justify, c.center, c.right), c.name) << c.justify << c.center << c.right;
    }
}

TEST(TypeToolOptions, EachTypeToolShowsItsControlsAndTheSizeStartsAt48Points) {
    TypeWindow w;
    // The names stand in the order in which the bar registers them, because shown() reports that
    // order and the comparison below is for equal lists.
    const QStringList watched{"textFontCombo",       "textStyleCombo",        "textSizeSpin",
                              "textFauxBoldButton",  "textFauxItalicButton",  "textUnderlineButton",
                              "textColorButton",     "textAlignLeftButton",   "textAlignCenterButton",
                              "textAlignRightButton", "textJustifyButton",    "textOrientationButton",
                              "textRtlButton",       "textWarpButton",        "textCharacterButton",
                              "textParagraphButton"};
    // Read before a tool is chosen, so this is the value the bar starts with and not one set by
    // activating a tool.
    EXPECT_DOUBLE_EQ(w.control<QDoubleSpinBox>("textSizeSpin")->value(), 48.0);
    w.choose(CanvasTool::Type);
    EXPECT_EQ(w.shown(watched), watched);
    w.choose(CanvasTool::TypeMask);
    // The mask tool shows the same row without colour and warp: 16 names less 2 leaves 14, with
    // the order of the others unchanged.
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

// Follows one size and one family from the bar to the layer's metadata. Both are set before the
// click that opens the editor, so the new text has to pick them up from the bar.
TEST(TypeToolOptions, ATypedSizeAndFamilyReachTheNewTextLayer) {
    TypeWindow w;
    w.harness.add_blank_document(600, 400);
    // Keyboard focus takes effect only in an active window. The result of the wait is discarded,
    // so the test carries on even if activation times out.
    w.window().activateWindow();
    (void)QTest::qWaitForWindowActive(&w.window());
    w.choose(CanvasTool::Type);
    auto* font = w.control<QFontComboBox>("textFontCombo");
    ASSERT_NE(font, nullptr);
    // Takes the third family, or the last one on a machine with fewer: with one family installed
    // the index is min(2, 0), which is 0.
    const QString family = font->itemText(std::min(2, font->count() - 1));
    font->setCurrentIndex(font->findText(family));
    auto* size = w.control<QDoubleSpinBox>("textSizeSpin");
    size->setFocus();
    // With the old number selected, the typed 30 replaces the 48 instead of being inserted next to
    // it. Return then commits the text as the value.
    size->selectAll();
    QTest::keyClicks(size, QStringLiteral("30"));
    QTest::keyClick(size, Qt::Key_Return);
    TypeWindow::settle();
    ASSERT_DOUBLE_EQ(size->value(), 30.0);

    w.canvas().set_zoom(1.0);
    // Start and end are the same point, so this drag amounts to a click.
    test::drag_on_canvas(w.canvas(), QPoint(100, 100), QPoint(100, 100));
    TypeWindow::settle();
    QTextEdit* editor = test::inline_text_editor(w.canvas());
    ASSERT_NE(editor, nullptr);
    test::type_characters(editor, QStringLiteral("Hello"));
    TypeWindow::settle();
    auto* apply = w.control<QPushButton>("textApplyButton");
    ASSERT_FALSE(apply->isHidden());
    QTest::mouseClick(apply, Qt::LeftButton);
    TypeWindow::settle();
    EXPECT_TRUE(apply->isHidden());

    const Document& document = *w.canvas().document();
    ASSERT_TRUE(document.active_layer_id().has_value());
    const Layer* layer = document.find_layer(*document.active_layer_id());
    ASSERT_NE(layer, nullptr);
    // Both lookups return pointers, which are checked for null before the comparisons dereference
    // them.
    const std::string* stored_family = text_metadata_value(*layer, "velmor.text.font");
    const std::string* stored_size = text_metadata_value(*layer, "velmor.text.size");
    ASSERT_NE(stored_family, nullptr);
    ASSERT_NE(stored_size, nullptr);
    EXPECT_EQ(QString::fromStdString(*stored_family), family);
    // The bar works in points but the layer stores pixels as text, so the expected number is 30
    // points converted for this document. stoi reads just the leading whole number of the stored
    // text.
    EXPECT_EQ(std::stoi(*stored_size), text_points_to_pixels(30.0, *w.canvas().document()));
}

}  // namespace
}  // namespace velmor::ui
