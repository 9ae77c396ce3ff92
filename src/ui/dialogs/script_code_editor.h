#pragma once

// The script editor's text field: a plain-text editor with a line-number
// gutter, and the JavaScript highlighter that colours its text. Both take
// their colours from the active theme (the "script_*" roles) when they paint
// or rebuild, and the highlighter recolours the whole document when the
// colour scheme changes. GUI thread only.

#include <QList>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

class QPaintEvent;
class QResizeEvent;
class QTextDocument;

namespace velmor::ui {

class JsSyntaxHighlighter : public QSyntaxHighlighter {
    Q_OBJECT

public:
    struct Rule {
        QRegularExpression pattern;
        QTextCharFormat format;
    };

    explicit JsSyntaxHighlighter(QTextDocument* document);

    // Keywords, literals, built-ins, numbers, strings and line comments, in
    // that order, so that later rules win where matches overlap.
    void rebuild_formats();

protected:
    // Block comments are laid last and win over every rule; a line ending
    // inside one has block state 1.
    void highlightBlock(const QString& text) override;

private:
    QList<Rule> rules_;
    QRegularExpression comment_start_;
    QRegularExpression comment_end_;
    QTextCharFormat comment_format_;
};

class ScriptCodeEditor : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit ScriptCodeEditor(QWidget* parent = nullptr);

    // Digits of the block count (at least one) times the advance of "9", plus 12.
    [[nodiscard]] int line_number_area_width() const;
    void update_line_number_area_width();
    void update_line_number_area(const QRect& rect, int dy);
    void line_number_area_paint_event(QPaintEvent* event);
    // The gutter widget, for its geometry.
    [[nodiscard]] QWidget* line_number_area() const noexcept { return line_number_area_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* line_number_area_ = nullptr;
};

}  // namespace velmor::ui
