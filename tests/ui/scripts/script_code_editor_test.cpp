// The script editor's gutter and the JavaScript colours, read back from the
// highlighted document's layout formats.

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <optional>

#include "ui/dialogs/script_code_editor.h"
#include "ui/shell/theme_manager.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {
namespace {

// The foreground the highlighter gave the character at `column` of the line;
// none when no format covers it.
std::optional<QColor> colour_at(const QTextDocument& document, int line, int column) {
    // Lines count from zero, one text block per line.
    const QTextBlock block = document.findBlockByNumber(line);
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
        // The range is half open: start 4 with length 2 covers columns 4 and 5. The first covering
        // range that has a foreground decides.
        if (column >= range.start && column < range.start + range.length &&
            range.format.hasProperty(QTextFormat::ForegroundBrush)) {
            return range.format.foreground().color();
        }
    }
    return std::nullopt;
}

// Looks up the first occurrence of the needle, so a needle must not appear earlier in its line.
// The offset moves inside it: "0x1F" with offset 3 asks for the colour of the F.
std::optional<QColor> colour_of(const QTextDocument& document, int line, const QString& needle, int offset = 0) {
    const QString text = document.findBlockByNumber(line).text();
    const qsizetype at = text.indexOf(needle);
    // ASSERT cannot be used in a function that returns a value, so a missing needle is recorded as
    // a failure and the lookup still runs.
    EXPECT_GE(at, 0) << needle.toStdString() << " not in " << text.toStdString();
    return colour_at(document, line, static_cast<int>(at) + offset);
}

// The highlighter's first pass waits for the event loop; the tests run it now.
void set_text(QTextDocument& document, JsSyntaxHighlighter& highlighter, const QString& text) {
    document.setPlainText(text);
    highlighter.rehighlight();
}

// Pins the dark scheme so that the expected colours do not depend on the desktop. The theme
// manager is one shared instance, so the preference is put back to System after each test.
class ScriptColours : public ::testing::Test {
protected:
    void SetUp() override { ThemeManager::instance().set_preference(ColorSchemePreference::Dark, false); }
    void TearDown() override { ThemeManager::instance().set_preference(ColorSchemePreference::System, false); }
};

TEST_F(ScriptColours, TokensTakeTheirThemeColours) {
    const ThemePalette& palette = theme();
    QTextDocument document;
    JsSyntaxHighlighter highlighter(&document);
    set_text(document, highlighter, QStringLiteral(
        "var a = 0x1F + 3.14 + 1e-9 + 42;\n"           // 0
        "var x1 = foo2bar;\n"                            // 1
        "var s = \"if return\"; // while for\n"          // 2
        "let t = 'new 7' + `this 8`;\n"                  // 3
        "if (true) console.log(null, Math);\n"           // 4
        "x = 1.;\n"                                      // 5
        "var q = \"a\\\"b\"; return;\n"));               // 6
    // An empty colour means that no highlight format may cover the character.
    struct Case {
        int line;
        QString needle;
        int offset;
        std::optional<QColor> colour;
    };
    // Offsets into the numbers check that the whole token is coloured, not just its start. Digits
    // inside x1 and foo2bar stay plain, as does the member name log after the built-in console. In
    // "1." the digit is a number but the dot is not.
    const Case cases[] = {
        {0, QStringLiteral("var"), 0, palette.script_keyword},
        {0, QStringLiteral("0x1F"), 3, palette.script_number},
        {0, QStringLiteral("3.14"), 3, palette.script_number},
        {0, QStringLiteral("1e-9"), 3, palette.script_number},
        {0, QStringLiteral("42"), 1, palette.script_number},
        {1, QStringLiteral("x1"), 1, std::nullopt},
        {1, QStringLiteral("foo2bar"), 3, std::nullopt},
        {2, QStringLiteral("if return"), 0, palette.script_string},
        {2, QStringLiteral("return\""), 0, palette.script_string},
        {2, QStringLiteral("while"), 0, palette.script_comment},
        {2, QStringLiteral("for"), 0, palette.script_comment},
        {3, QStringLiteral("let"), 0, palette.script_keyword},
        {3, QStringLiteral("new 7"), 0, palette.script_string},
        {3, QStringLiteral("7'"), 0, palette.script_string},
        {3, QStringLiteral("this 8"), 0, palette.script_string},
        {4, QStringLiteral("if"), 0, palette.script_keyword},
        {4, QStringLiteral("true"), 0, palette.script_literal},
        {4, QStringLiteral("null"), 0, palette.script_literal},
        {4, QStringLiteral("console"), 0, palette.script_builtin},
        {4, QStringLiteral("Math"), 0, palette.script_builtin},
        {4, QStringLiteral("log"), 0, std::nullopt},
        {5, QStringLiteral("1."), 0, palette.script_number},
        {5, QStringLiteral("1."), 1, std::nullopt},
        // A backslash does not escape the quote: the string ends there and
        // the rest of the line is code again.
        {6, QStringLiteral("b\""), 0, std::nullopt},
        {6, QStringLiteral("return"), 0, palette.script_keyword},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.needle.toStdString() + " on line " + std::to_string(c.line));
        const std::optional<QColor> got = colour_of(document, c.line, c.needle, c.offset);
        // Presence is compared first, because the name check below dereferences both values.
        ASSERT_EQ(got.has_value(), c.colour.has_value());
        if (c.colour) {
            // Names are compared as "#rrggbb" text, so two colours match on red, green and blue
            // however each was constructed.
            EXPECT_EQ(got->name(), c.colour->name());
        }
    }
}

TEST_F(ScriptColours, BlockCommentsWinAndSpanLines) {
    const QColor comment = theme().script_comment;
    const QColor keyword = theme().script_keyword;
    QTextDocument document;
    JsSyntaxHighlighter highlighter(&document);
    set_text(document, highlighter, QStringLiteral(
        "var a; /* if\n"        // 0
        "return 1\n"            // 1
        "'new' // for\n"        // 2
        "while */ for (;;) {}\n"  // 3
        "/*/ var b;\n"          // 4
        "\"/* x\" var c;\n"     // 5
        "var d;\n"));           // 6
    EXPECT_EQ(colour_of(document, 0, QStringLiteral("var"))->name(), keyword.name());
    EXPECT_EQ(colour_of(document, 0, QStringLiteral("if"))->name(), comment.name());
    EXPECT_EQ(colour_of(document, 1, QStringLiteral("return"))->name(), comment.name());
    EXPECT_EQ(colour_of(document, 1, QStringLiteral("1"))->name(), comment.name());
    // Neither the quotes nor the "//" count inside the block comment, so the closing mark on the
    // next line still ends it and the "for" behind it is code again.
    EXPECT_EQ(colour_of(document, 2, QStringLiteral("new"))->name(), comment.name());
    EXPECT_EQ(colour_of(document, 3, QStringLiteral("while"))->name(), comment.name());
    EXPECT_EQ(colour_of(document, 3, QStringLiteral("for"))->name(), keyword.name());
    // "/*/" closes at once.
    EXPECT_EQ(colour_of(document, 4, QStringLiteral("var"))->name(), keyword.name());
    // An opening inside a string still opens a block comment.
    EXPECT_EQ(colour_of(document, 5, QStringLiteral("var"))->name(), comment.name());
    // State 1 marks a line that ends inside a block comment. The next line starts from it, which
    // is why "var d;" is coloured as comment without any mark of its own.
    EXPECT_EQ(document.findBlockByNumber(5).userState(), 1);
    EXPECT_EQ(colour_of(document, 6, QStringLiteral("var"))->name(), comment.name());
}

TEST_F(ScriptColours, SchemeChangeRecoloursWithoutEditing) {
    QTextDocument document;
    JsSyntaxHighlighter highlighter(&document);
    set_text(document, highlighter, QStringLiteral("return 1;"));
    ASSERT_EQ(colour_of(document, 0, QStringLiteral("return"))->name(), dark_palette().script_keyword.name());
    // Neither the text nor the highlighter is touched after this, so the new colours must already
    // be in the layout when the call returns.
    ThemeManager::instance().set_preference(ColorSchemePreference::Light, false);
    // If both palettes had the same keyword colour, the last check would pass without any
    // recolouring.
    ASSERT_NE(light_palette().script_keyword.name(), dark_palette().script_keyword.name());
    EXPECT_EQ(colour_of(document, 0, QStringLiteral("return"))->name(), light_palette().script_keyword.name());
}

TEST(ScriptCodeEditor, GutterGrowsByOneDigitAtTheTenthLine) {
    ScriptCodeEditor editor;
    editor.resize(400, 300);
    // Qt holds back the resize event of a hidden widget until it is shown, so the geometry checks
    // need the editor visible.
    editor.show();
    // The expected gutter is one digit width per digit of the line count plus a fixed 12 pixels.
    // An empty editor has one line and so one digit.
    const int nine = QFontMetrics(editor.font()).horizontalAdvance(QLatin1Char('9'));
    EXPECT_EQ(editor.line_number_area_width(), nine + 12);
    // The gutter takes its room from the viewport, so the text area starts where the gutter ends.
    EXPECT_EQ(editor.viewport()->geometry().left() - editor.contentsRect().left(), nine + 12);
    const int text_width = editor.viewport()->width();
    editor.setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9"));
    EXPECT_EQ(editor.line_number_area_width(), nine + 12);
    QTextCursor cursor(editor.document());
    cursor.movePosition(QTextCursor::End);
    // Inserted through a cursor, not by replacing the text, so the gutter has to follow an
    // ordinary edit. Going from nine lines to ten adds one digit, and the viewport loses just that
    // width.
    cursor.insertText(QStringLiteral("\n10"));
    EXPECT_EQ(editor.line_number_area_width(), 2 * nine + 12);
    EXPECT_EQ(editor.viewport()->width(), text_width - nine);
    QString hundred;
    // Writes 99 numbered lines, each ending in a newline; the last newline opens an empty
    // hundredth block, which brings the third digit.
    for (int line = 1; line < 100; ++line) {
        hundred += QStringLiteral("%1\n").arg(line);
    }
    editor.setPlainText(hundred);
    EXPECT_EQ(editor.document()->blockCount(), 100);
    EXPECT_EQ(editor.line_number_area_width(), 3 * nine + 12);
    // The tab stop is two spaces and lines never wrap.
    EXPECT_EQ(editor.lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_DOUBLE_EQ(editor.tabStopDistance(), 2.0 * QFontMetricsF(editor.font()).horizontalAdvance(QLatin1Char(' ')));
}

}  // namespace
}  // namespace velmor::ui
