/*
 * Colours JavaScript text one line at a time and draws line numbers beside a plain-text editor.
 * The highlighter turns the theme's colours into a list of pattern rules, applies them in order to
 * each line, and then lays block comments on top, carrying an open comment to the next line
 * through the block state. The editor keeps a left margin free for a child widget and paints the
 * numbers there itself, following the text's scroll and repaint signals. Rules hold copies of the
 * colours and must be rebuilt after a theme change, while the gutter reads the theme at each
 * paint.
 */
#include "ui/dialogs/script_code_editor.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <array>

#include "ui/shell/theme_manager.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

// The array size must equal the number of words: a larger one would leave null entries at the end,
// which rebuild_formats() would still turn into rules.
constexpr std::array<const char*, 29> kKeywords{
    "break", "case",  "catch",  "class",      "const", "continue", "default", "delete", "do",     "else",
    "finally", "for", "function", "if",       "in",    "instanceof", "let",   "new",    "of",     "return",
    "switch", "this", "throw",  "try",        "typeof", "var",     "void",    "while",  "yield"};

[[nodiscard]] QTextCharFormat foreground(const QColor& color) {
    QTextCharFormat format;
    format.setForeground(color);
    return format;
}

// The gutter: as wide as the editor says, painted by the editor.
class LineNumberArea : public QWidget {
public:
    // The editor is also the Qt parent, so it owns the gutter and the plain pointer stays valid
    // for the gutter's life.
    explicit LineNumberArea(ScriptCodeEditor* editor) : QWidget(editor), editor_(editor) {}

    [[nodiscard]] QSize sizeHint() const override { return {editor_->line_number_area_width(), 0}; }

protected:
    void paintEvent(QPaintEvent* event) override { editor_->line_number_area_paint_event(event); }

private:
    ScriptCodeEditor* editor_;
};

}  // namespace

// The formats must exist before the first highlighting pass. On a scheme change the rules are
// rebuilt first and the text recoloured second, because text already coloured keeps its old
// formats until then.
JsSyntaxHighlighter::JsSyntaxHighlighter(QTextDocument* document)
    : QSyntaxHighlighter(document),
      comment_start_(QStringLiteral("/\\*")),
      comment_end_(QStringLiteral("\\*/")) {
    rebuild_formats();
    connect(&ThemeManager::instance(), &ThemeManager::color_scheme_changed, this, [this] {
        rebuild_formats();
        rehighlight();
    });
}

void JsSyntaxHighlighter::rebuild_formats() {
    const ThemePalette& palette = theme();
    // Emptied first, so that a scheme change replaces the rules instead of appending a second set.
    rules_.clear();
    const QTextCharFormat keyword = foreground(palette.script_keyword);
    for (const char* word : kKeywords) {
        // The word boundaries keep "do" from matching inside "double".
        rules_.append({QRegularExpression(QStringLiteral("\\b%1\\b").arg(QLatin1String(word))), keyword});
    }
    rules_.append({QRegularExpression(QStringLiteral("\\b(true|false|null|undefined|NaN|Infinity)\\b")),
                   foreground(palette.script_literal)});
    rules_.append({QRegularExpression(QStringLiteral("\\b(app|velmor|console|Math|JSON|include)\\b")),
                   foreground(palette.script_builtin)});
    // "0x1F" and "1.5e-3" each match as a whole. In "12px" nothing matches, since no word boundary
    // follows the digits.
    rules_.append({QRegularExpression(QStringLiteral("\\b(0[xX][0-9a-fA-F]+|\\d+(\\.\\d+)?([eE][+-]?\\d+)?)\\b")),
                   foreground(palette.script_number)});
    const QTextCharFormat string = foreground(palette.script_string);
    rules_.append({QRegularExpression(QStringLiteral("\"[^\"\\n]*\"")), string});
    rules_.append({QRegularExpression(QStringLiteral("'[^'\\n]*'")), string});
    rules_.append({QRegularExpression(QStringLiteral("`[^`\\n]*`")), string});
    comment_format_ = foreground(palette.script_comment);
    rules_.append({QRegularExpression(QStringLiteral("//[^\\n]*")), comment_format_});
}

void JsSyntaxHighlighter::highlightBlock(const QString& text) {
    for (const Rule& rule : rules_) {
        QRegularExpressionMatchIterator matches = rule.pattern.globalMatch(text);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            setFormat(static_cast<int>(match.capturedStart()), static_cast<int>(match.capturedLength()), rule.format);
        }
    }
    // Set before the early return, so that a line that no longer ends inside a comment drops its
    // old state 1 and the lines below are coloured anew.
    setCurrentBlockState(0);
    qsizetype start = 0;
    // After a line with state 1 the comment runs on from column 0, so no opening is looked for.
    if (previousBlockState() != 1) {
        const QRegularExpressionMatch opening = comment_start_.match(text);
        if (!opening.hasMatch()) {
            return;
        }
        start = opening.capturedStart();
    }
    while (start >= 0) {
        // Sought from the opening itself, so that "/*/" closes at once.
        const QRegularExpressionMatch closing = comment_end_.match(text, start);
        qsizetype end = 0;
        if (closing.hasMatch()) {
            end = closing.capturedEnd();
        } else {
            setCurrentBlockState(1);
            end = text.size();
        }
        setFormat(static_cast<int>(start), static_cast<int>(end - start), comment_format_);
        const QRegularExpressionMatch next = comment_start_.match(text, end);
        start = next.hasMatch() ? next.capturedStart() : -1;
    }
}

ScriptCodeEditor::ScriptCodeEditor(QWidget* parent) : QPlainTextEdit(parent) {
    line_number_area_ = new LineNumberArea(this);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // Two spaces wide, measured after setFont() so that it fits the fixed-width font.
    setTabStopDistance(2.0 * QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' ')));
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { update_line_number_area_width(); });
    connect(this, &QPlainTextEdit::updateRequest, this, &ScriptCodeEditor::update_line_number_area);
    update_line_number_area_width();
}

int ScriptCodeEditor::line_number_area_width() const {
    int digits = 1;
    // With 120 lines count goes 120, 12, 1, which gives three digits.
    for (int count = std::max(1, blockCount()); count >= 10; count /= 10) {
        ++digits;
    }
    return digits * fontMetrics().horizontalAdvance(QLatin1Char('9')) + 12;
}

void ScriptCodeEditor::update_line_number_area_width() { setViewportMargins(line_number_area_width(), 0, 0, 0); }

// A scroll shifts the pixels already painted; otherwise only the strip beside the changed text is
// repainted. When the whole viewport was updated, the margin is measured again too.
void ScriptCodeEditor::update_line_number_area(const QRect& rect, int dy) {
    if (dy != 0) {
        line_number_area_->scroll(0, dy);
    } else {
        line_number_area_->update(0, rect.y(), line_number_area_->width(), rect.height());
    }
    if (rect.contains(viewport()->rect())) {
        update_line_number_area_width();
    }
}

void ScriptCodeEditor::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    const QRect contents = contentsRect();
    // Placed inside the frame, over the margin that setViewportMargins() keeps free of text.
    line_number_area_->setGeometry(QRect(contents.left(), contents.top(), line_number_area_width(), contents.height()));
}

void ScriptCodeEditor::line_number_area_paint_event(QPaintEvent* event) {
    const ThemePalette& palette = theme();
    QPainter painter(line_number_area_);
    painter.fillRect(event->rect(), palette.script_gutter_bg);
    painter.setPen(palette.script_gutter_text);
    QTextBlock block = firstVisibleBlock();
    // Only the first visible line is located in viewport coordinates; those below follow by adding
    // up the block heights, so hidden blocks must be stepped through as well.
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    int bottom = top + qRound(blockBoundingRect(block).height());
    // Ends the right-aligned numbers 6 pixels before the text.
    const int width = line_number_area_width() - 6;
    const int line_height = fontMetrics().height();
    while (block.isValid() && top <= event->rect().bottom()) {
        if (block.isVisible() && bottom >= event->rect().top()) {
            painter.drawText(0, top, width, line_height, Qt::AlignRight, QString::number(block.blockNumber() + 1));
        }
        block = block.next();
        top = bottom;
        bottom = top + qRound(blockBoundingRect(block).height());
    }
}

}  // namespace velmor::ui
