/*
 * Covers how clipboard text is turned into a list of file paths, and what the platform queries
 * answer. The parser takes all or nothing: one unusable line makes the whole result empty, so
 * ordinary text is not mistaken for files. The two helpers build matching input and expected
 * output for the limit on the number of lines.
 */
#include "ui/canvas/clipboard_file_paths.h"

#include <gtest/gtest.h>

#include <QDir>

#include "support/qt_print.h"

namespace velmor::ui {
namespace {

// One row of the table: the name is printed on failure, and empty paths mean that the text is
// rejected or holds nothing.
struct PathCase {
    const char* name;
    QString text;
    ClipboardPathStyle style;
    QStringList paths;
};

// For a count of 2 the text is "/tmp/p0.png", a blank line, "/tmp/p1.png" and a final newline, so
// 32 paths span more than 32 raw lines and still pass.
QString lines_of_paths(int count) {
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        lines.append(QStringLiteral("/tmp/p%1.png").arg(i));
        lines.append(QString());  // blank lines do not count
    }
    return lines.join(QLatin1Char('\n'));
}

QStringList numbered_paths(int count) {
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        paths.append(QStringLiteral("/tmp/p%1.png").arg(i));
    }
    return paths;
}

TEST(ClipboardFilePaths, TheTextIsAListOfPathsOrNothing) {
    constexpr auto posix = ClipboardPathStyle::Posix;
    constexpr auto windows = ClipboardPathStyle::Windows;
    // Spaces around a line are trimmed but those inside a path stay. One path over the limit of 32
    // empties the result instead of cutting it to 32. The "too long" text is one character above
    // kClipboardPathTextLimit because of its leading slash. Windows results use backslashes, even
    // when the input has forward ones.
    const std::vector<PathCase> cases = {
        {"two absolute paths", "/tmp/a.png\r\n  /tmp/b c.png  \n", posix, {"/tmp/a.png", "/tmp/b c.png"}},
        {"a line of words drops all", "/tmp/a.png\n/tmp/b.png\njust some words", posix, {}},
        {"quoted home path", "'~/Pictures/x.png'", posix, {QDir::homePath() + "/Pictures/x.png"}},
        {"double quotes", "\"/tmp/q.png\"", posix, {"/tmp/q.png"}},
        {"empty inside quotes", "/tmp/a.png\n\"  \"", posix, {}},
        {"file URL in capitals", "FILE:///tmp/a%20b.png", posix, {"/tmp/a b.png"}},
        {"invalid file URL", "/tmp/a.png\nfile://[::1/a.png", posix, {}},
        {"a tab inside", "/tmp/a\tb.png", posix, {}},
        {"delete character", QStringLiteral("/tmp/a") + QChar(0x7f), posix, {}},
        {"repeat kept once", "/tmp/a.png\n/tmp/a.png", posix, {"/tmp/a.png"}},
        {"relative path", "images/a.png", posix, {}},
        {"only blank lines", "\n  \n", posix, {}},
        {"32 lines", lines_of_paths(32), posix, numbered_paths(32)},
        {"33 lines", lines_of_paths(33), posix, {}},
        {"too long", "/" + QString(kClipboardPathTextLimit, QLatin1Char('a')), posix, {}},
        {"windows drive", "C:/dir/a.png", windows, {"C:\\dir\\a.png"}},
        {"windows file URL", "file:///C:/dir/a.png", windows, {"C:\\dir\\a.png"}},
        {"windows UNC", "\\\\server\\share\\a.png", windows, {"\\\\server\\share\\a.png"}},
        {"windows relative", "dir\\a.png", windows, {}},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(file_paths_from_clipboard_text(c.text, c.style), c.paths) << c.name;
    }
}

// True only means that the clipboard may hold such data, so a caller still has to read it. The
// change number is a constant 0 here and cannot show that the content has changed.
TEST(ClipboardFilePaths, ThePlatformQueriesAlwaysSendCallersToTheClipboard) {
    EXPECT_TRUE(system_clipboard_may_offer(ClipboardData::Text));
    EXPECT_TRUE(system_clipboard_may_offer(ClipboardData::Image));
    EXPECT_EQ(system_clipboard_change_number(), 0);
}

}  // namespace
}  // namespace velmor::ui
