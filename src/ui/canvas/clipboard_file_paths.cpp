/*
 * Splits text at newlines, strips blanks and one pair of matching quotes from each line, resolves
 * file: URLs and a leading ~/, then tests the result against the chosen style. Lines are taken in
 * order, and the first that fails a check discards the paths gathered before it. Only the form of
 * a path is tested, not the disk. The two clipboard queries at the end give fixed answers.
 */
#include "ui/canvas/clipboard_file_paths.h"

#include <QDir>
#include <QUrl>

namespace velmor::ui {
namespace {

[[nodiscard]] bool has_control_character(const QString& line) {
    for (const QChar c : line) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            return true;
        }
    }
    return false;
}

[[nodiscard]] bool is_slash(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); }

[[nodiscard]] bool is_ascii_letter(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

[[nodiscard]] bool is_windows_path(const QString& candidate) {
    // The tests below read three characters, so a bare C: is refused here.
    if (candidate.size() < 3) {
        return false;
    }
    const bool drive = is_ascii_letter(candidate[0]) && candidate[1] == QLatin1Char(':') && is_slash(candidate[2]);
    const bool unc = is_slash(candidate[0]) && is_slash(candidate[1]) && !is_slash(candidate[2]);
    return drive || unc;
}

}  // namespace

QStringList file_paths_from_clipboard_text(const QString& text, ClipboardPathStyle style) {
    if (text.size() > kClipboardPathTextLimit) {
        return {};
    }
    QStringList paths;
    int taken = 0;
    for (const QString& part : text.split(QLatin1Char('\n'))) {
        QString line = part.trimmed();
        if (line.isEmpty()) {
            continue;
        }
        // Checked before counting, so 32 non-blank lines pass and a 33rd refuses the whole text;
        // repeated paths count too.
        if (taken == kClipboardPathLineLimit) {
            return {};
        }
        const QChar first = line.front();
        // Without the length test a lone quote would match itself as both ends.
        if (line.size() >= 2 && (first == QLatin1Char('\'') || first == QLatin1Char('"')) && line.back() == first) {
            line = line.mid(1, line.size() - 2).trimmed();
            if (line.isEmpty()) {
                return {};
            }
        }
        ++taken;
        // Trimming already took the carriage return of a CRLF ending, so only control characters
        // inside the line are caught.
        if (has_control_character(line)) {
            return {};
        }
        QString candidate;
        if (line.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
            const QUrl url(line, QUrl::TolerantMode);
            if (!url.isValid() || !url.isLocalFile()) {
                return {};
            }
            candidate = url.toLocalFile();
            // A drive URL may arrive as /C:/dir; without its first slash it passes the drive test.
            if (style == ClipboardPathStyle::Windows && candidate.size() >= 4 && candidate[0] == QLatin1Char('/') &&
                candidate[2] == QLatin1Char(':') && is_slash(candidate[3])) {
                candidate.remove(0, 1);
            }
        } else {
            candidate = line;
            if (style == ClipboardPathStyle::Posix && candidate.startsWith(QLatin1String("~/"))) {
                candidate = QDir::homePath() + candidate.mid(1);
            }
        }
        const bool valid = style == ClipboardPathStyle::Posix ? candidate.startsWith(QLatin1Char('/'))
                                                              : is_windows_path(candidate);
        if (!valid) {
            return {};
        }
        if (style != ClipboardPathStyle::Posix) {
            candidate.replace(QLatin1Char('/'), QLatin1Char('\\'));
        }
        // Compared after the slashes are unified, so C:/a and C:\a make one entry; case still
        // matters.
        if (!paths.contains(candidate)) {
            paths.append(candidate);
        }
    }
    return paths;
}

bool system_clipboard_may_offer(ClipboardData /*kind*/) { return true; }

int system_clipboard_change_number() { return 0; }

}  // namespace velmor::ui
