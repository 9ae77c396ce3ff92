/*
 * Scans folders of .js scripts into trees of ScriptFolderEntry, fills titles, hotkeys and
 * arguments from the comment header of each script, and lays the user's folder over the shipped
 * one. A scan runs in order: both trees are built, the user's files and icons replace shipped ones
 * at the same relative path, then the replaced scripts leave the user's tree. The relative path
 * with forward slashes is the key that ties these steps to hotkey ids and icon files. The rest
 * builds a shell command for a script, writes its icon, and draws built-in icons once for later
 * calls.
 */
#include "ui/window/script_folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QKeySequence>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/shell/file_output.h"
#include "ui/window/hotkey_registry.h"

namespace velmor::ui {

namespace {

// Blank lines count too. Together with the line length this bounds a read at 30 times 512, or
// 15360 characters, however large the script is.
constexpr int kHeaderLines = 30;
constexpr qint64 kHeaderLineLength = 512;
// Deeper trees are not scripts someone keeps by hand; the cap also ends any
// cycle that a bind mount could make.
constexpr int kMaximumFolderDepth = 16;

// Lets a long value run over several tags: "@cli --size 10" followed by "@cli --fast" gives
// "--size 10 --fast".
void append_joined(QString& target, const QString& value) {
    target = target.isEmpty() ? value : target + QLatin1Char(' ') + value;
}

// Expects the text after the slashes, already trimmed, so a bare "@name" lacks the space its tag
// ends in and is ignored. A repeated @name or @author replaces the earlier value, while
// @description and @cli add to it. Tags are case-sensitive, and other text passes without effect.
void read_tag_line(const QString& rest, ScriptMetadata& metadata) {
    const auto value_of = [&rest](QLatin1StringView tag) { return rest.mid(tag.size()).trimmed(); };
    const auto tagged = [&rest](QLatin1StringView tag) { return rest.startsWith(tag) && rest.size() > tag.size(); };
    if (tagged(QLatin1StringView("@name "))) {
        metadata.name = value_of(QLatin1StringView("@name "));
    } else if (tagged(QLatin1StringView("@description "))) {
        append_joined(metadata.description, value_of(QLatin1StringView("@description ")));
    } else if (tagged(QLatin1StringView("@author "))) {
        metadata.author = value_of(QLatin1StringView("@author "));
    } else if (tagged(QLatin1StringView("@cli "))) {
        append_joined(metadata.cli_arguments, value_of(QLatin1StringView("@cli ")));
    } else if (tagged(QLatin1StringView("@hotkey "))) {
        const QKeySequence sequence =
            QKeySequence::fromString(value_of(QLatin1StringView("@hotkey ")), QKeySequence::PortableText);
        // Just one chord is accepted: "Ctrl+K, Ctrl+D" counts two and is dropped. A refused line
        // leaves a hotkey from an earlier line in place.
        if (sequence.count() == 1 && !sequence.isEmpty()) {
            const QKeyCombination combination = sequence[0];
            if (combination.key() != Qt::Key_unknown &&
                !is_reserved_binding_key(combination.key(), combination.keyboardModifiers())) {
                // Storing the parsed sequence rather than the header's text gives one spelling:
                // "ctrl+shift+k" becomes "Ctrl+Shift+K".
                metadata.hotkey = sequence.toString(QKeySequence::PortableText);
            }
        }
    } else if (rest == QLatin1String("@window")) {
        metadata.opens_window = true;
    }
}

// Overwrites each header field, even with an empty value, so that nothing of a shipped header
// lingers once the user's copy takes over. The name must be set beforehand, as it stands in for a
// missing title.
void copy_header(ScriptFolderEntry& entry, const ScriptMetadata& header) {
    entry.title = header.name.isEmpty() ? entry.name : header.name;
    entry.description = header.description;
    entry.author = header.author;
    entry.cli_arguments = header.cli_arguments;
    entry.hotkey = header.hotkey;
    entry.opens_window = header.opens_window;
}

// One argument for a POSIX shell: single quotes, a quote inside as '\''.
[[nodiscard]] QString posix_quoted(const QString& argument) {
    QString quoted = argument;
    // Nothing can be escaped within POSIX single quotes, so the quoting closes, an escaped quote
    // follows, and it opens again: it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// One argument for PowerShell: single quotes, a quote inside doubled.
[[nodiscard]] QString powershell_quoted(const QString& argument) {
    QString quoted = argument;
    // Here it's becomes 'it''s'. Single quotes also keep PowerShell from expanding a $ in the
    // argument.
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// Appends folders in name order, then scripts in title order. The prefix is empty at the top and
// otherwise ends in a slash, so joining it with a file name gives the relative path.
void scan_into(const QString& folder, const QString& prefix, std::vector<ScriptFolderEntry>& output, int depth) {
    const QDir dir(folder);
    const QFileInfoList folders = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Readable, QDir::Name);
    // The top folder has depth 0. A folder at depth 16 still lists its scripts but not its
    // subfolders.
    if (depth < kMaximumFolderDepth) {
        for (const QFileInfo& info : folders) {
            // Following a link could lead out of the tree or back into it.
            if (info.isSymLink() || info.isHidden()) {
                continue;
            }
            ScriptFolderEntry entry;
            entry.name = info.fileName();
            entry.relative_path = prefix + entry.name;
            entry.is_folder = true;
            scan_into(info.absoluteFilePath(), entry.relative_path + QLatin1Char('/'), entry.children, depth + 1);
            // The recursion has already dropped empty subfolders, so no children means no script
            // anywhere below, and the folder is left out.
            if (!entry.children.empty()) {
                output.push_back(std::move(entry));
            }
        }
    }
    // An index, not an iterator, because push_back may move the storage. It marks where the sort
    // begins, which keeps the folders ahead of the scripts.
    const std::size_t first_script = output.size();
    // Name filters ignore case unless asked otherwise; hidden files are left out.
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.js")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& info : files) {
        ScriptFolderEntry entry;
        // Just the last suffix goes: "a.b.js" gives "a.b", and its icon is looked for as
        // "a.b.png".
        entry.name = info.completeBaseName();
        entry.file_name = info.fileName();
        entry.relative_path = prefix + entry.file_name;
        entry.path = info.absoluteFilePath();
        copy_header(entry, read_script_metadata(entry.path));
        const QFileInfo icon(dir.filePath(entry.name + QStringLiteral(".png")));
        if (icon.exists()) {
            entry.icon_path = icon.absoluteFilePath();
        }
        output.push_back(std::move(entry));
    }
    // Equal titles fall back to the file's base name. If those differ only in case, the stable
    // sort keeps the directory order.
    std::stable_sort(output.begin() + static_cast<std::ptrdiff_t>(first_script), output.end(),
                     [](const ScriptFolderEntry& a, const ScriptFolderEntry& b) {
                         const int titles = QString::compare(a.title, b.title, Qt::CaseInsensitive);
                         if (titles != 0) {
                             return titles < 0;
                         }
                         return QString::compare(a.name, b.name, Qt::CaseInsensitive) < 0;
                     });
}

// "Games/snake.js" gives "Games/snake.png". The dot must lie beyond the first character of the
// last part, so the dot of a folder in "v1.2/tool" is not taken for a suffix and the result is
// "v1.2/tool.png".
[[nodiscard]] QString icon_relative_path(const QString& relative_path) {
    const qsizetype dot = relative_path.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = relative_path.lastIndexOf(QLatin1Char('/'));
    const QString stem = dot > 0 && dot > slash + 1 ? relative_path.left(dot) : relative_path;
    return stem + QStringLiteral(".png");
}

// Walks the shipped tree and points entries at the user's files. The root is the user's folder as
// an absolute path, and the set gathers the relative path of each replaced script for
// prune_overrides.
void apply_overrides(std::vector<ScriptFolderEntry>& entries, const QString& root, QSet<QString>& overridden) {
    for (ScriptFolderEntry& entry : entries) {
        if (entry.is_folder) {
            apply_overrides(entry.children, root, overridden);
            continue;
        }
        // The match is by place as well as name: a user's "snake.js" at the top does not replace
        // the shipped "Games/snake.js".
        const QFileInfo candidate(root + QLatin1Char('/') + entry.relative_path);
        if (candidate.isFile()) {
            // The shipped path must be saved before the next line overwrites it.
            entry.bundled_path = entry.path;
            entry.path = candidate.absoluteFilePath();
            entry.overridden = true;
            overridden.insert(entry.relative_path);
            copy_header(entry, read_script_metadata(entry.path));
        }
        // Looked up whether or not the script itself was replaced, so the user can give a shipped
        // script a new icon alone.
        const QFileInfo icon(root + QLatin1Char('/') + icon_relative_path(entry.relative_path));
        if (icon.exists()) {
            entry.icon_path = icon.absoluteFilePath();
        }
    }
}

// Takes replaced scripts out of the user's tree, where they would otherwise be listed a second
// time. Children are pruned first, so a folder emptied by this goes in the same pass.
void prune_overrides(std::vector<ScriptFolderEntry>& entries, const QSet<QString>& overridden) {
    for (ScriptFolderEntry& entry : entries) {
        if (entry.is_folder) {
            prune_overrides(entry.children, overridden);
        }
    }
    std::erase_if(entries, [&overridden](const ScriptFolderEntry& entry) {
        return entry.is_folder ? entry.children.empty() : overridden.contains(entry.relative_path);
    });
}

[[nodiscard]] QPixmap blank_pixmap(int side) {
    QPixmap pixmap(side, side);
    // A new pixmap holds undefined pixels until it is filled.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

[[nodiscard]] QPen outline_pen(const QColor& color, double width) {
    return QPen(color, width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

[[nodiscard]] QIcon draw_generic_icon() {
    QPixmap pixmap = blank_pixmap(64);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPen outline = outline_pen(QColor(0x1C, 0x1F, 0x24), 2.0);
    painter.setPen(outline);
    painter.setBrush(QColor(0xDD, 0xE2, 0xE8));
    painter.drawPolygon(QPolygonF{{14, 5}, {38, 5}, {50, 17}, {50, 57}, {14, 57}});
    painter.setBrush(QColor(0xA8, 0xB0, 0xBA));
    // The fold lies over the page along its cut corner, from (38, 5) to (50, 17).
    painter.drawPolygon(QPolygonF{{38, 5}, {38, 17}, {50, 17}});
    painter.setPen(QPen(QColor(0x6B, 0x74, 0x80), 3.0, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
    painter.drawLine(QPointF(20, 24), QPointF(40, 24));
    painter.drawLine(QPointF(20, 31), QPointF(34, 31));
    painter.drawLine(QPointF(24, 38), QPointF(42, 38));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xE8, 0xC8, 0x3C));
    const QRectF badge(28, 42, 26, 16);
    painter.drawRoundedRect(badge, 3, 3);
    QFont font = painter.font();
    font.setPixelSize(12);
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.setPen(QColor(0x26, 0x22, 0x10));
    painter.drawText(badge, Qt::AlignCenter, QStringLiteral("JS"));
    // Painting ends before the icon takes the pixmap.
    painter.end();
    return QIcon(pixmap);
}

[[nodiscard]] QIcon draw_folder_icon() {
    QPixmap pixmap = blank_pixmap(64);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(outline_pen(QColor(0x2A, 0x2F, 0x36), 2.0));
    QPainterPath back;
    back.addRoundedRect(QRectF(6, 14, 52, 40), 4, 4);
    QPainterPath tab;
    tab.addRoundedRect(QRectF(8, 8, 22, 12), 3, 3);
    painter.setBrush(QColor(0x8F, 0xA3, 0xBD));
    // Uniting the two shapes lets the outline run around them, not across the place where the tab
    // overlaps the body.
    painter.drawPath(back.united(tab).simplified());
    painter.setBrush(QColor(0xA9, 0xBC, 0xD4));
    // The front starts at 22, eight below the back's top edge at 14, which leaves a strip of the
    // back in view.
    painter.drawRoundedRect(QRectF(6, 22, 52, 32), 4, 4);
    painter.end();
    return QIcon(pixmap);
}

[[nodiscard]] QIcon draw_stop_icon() {
    QPixmap pixmap = blank_pixmap(32);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPolygonF octagon;
    for (int k = 0; k < 8; ++k) {
        // The half step of 22.5 degrees turns the octagon so that it has flat edges at the top,
        // bottom and sides. The first corner falls at about (28.9, 21.4).
        const double angle = (22.5 + 45.0 * k) * std::numbers::pi / 180.0;
        octagon << QPointF(16.0 + 14.0 * std::cos(angle), 16.0 + 14.0 * std::sin(angle));
    }
    painter.setPen(outline_pen(QColor(255, 255, 255, 176), 1.5));
    painter.setBrush(QColor(0xC8, 0x32, 0x28));
    painter.drawPolygon(octagon);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // Centred on (16, 16), as the octagon is: 10.5 plus half of 11.
    painter.drawRect(QRectF(10.5, 10.5, 11, 11));
    painter.end();
    return QIcon(pixmap);
}

[[nodiscard]] QIcon draw_cli_icon() {
    QPixmap pixmap = blank_pixmap(32);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(outline_pen(QColor(0x7A, 0x82, 0x8C), 1.6));
    painter.setBrush(QColor(0x0E, 0x11, 0x16));
    painter.drawRoundedRect(QRectF(1.5, 3.5, 29, 25), 3, 3);
    QFont font(QStringLiteral("Consolas"));
    // Linux rarely has Consolas: any fixed-pitch face draws the prompt.
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(14);
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.setPen(QColor(0xF2, 0xF5, 0xF8));
    painter.drawText(QRectF(5, 5.5, 24, 15), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("C:\\"));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x6F, 0xB1, 0xE8));
    painter.drawRect(QRectF(6, 21.5, 9, 3));
    painter.end();
    return QIcon(pixmap);
}

}  // namespace

// Reads tags from the leading // lines. A file that cannot be opened gives default metadata, the
// same as a script without tags, so callers need no error path.
ScriptMetadata read_script_metadata(const QString& path) {
    ScriptMetadata metadata;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return metadata;
    }
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    for (int line_number = 0; line_number < kHeaderLines && !stream.atEnd(); ++line_number) {
        // A longer line leaves its rest to the next read, which counts as a line.
        QString line;
        // Reading by character keeps a script packed into one huge line from being loaded whole. A
        // line of 1200 characters takes three reads of 512, 512 and 176.
        while (line.size() < kHeaderLineLength && !stream.atEnd()) {
            const QChar c = stream.read(1).at(0);
            if (c == QLatin1Char('\n')) {
                break;
            }
            line.append(c);
        }
        line = line.trimmed();
        if (line.isEmpty()) {
            continue;
        }
        // The first line that is not a // comment ends the header, so tags further down have no
        // effect. Blank lines are passed over above.
        if (!line.startsWith(QLatin1String("//"))) {
            break;
        }
        read_tag_line(line.mid(2).trimmed(), metadata);
    }
    return metadata;
}

// The encoding leaves ASCII alone and keeps different paths apart: "Games/snake.js" gives
// "script.Games%2Fsnake.js". The id follows the path, so a moved or renamed script gets a new one.
QString script_hotkey_command_id(const QString& relative_path) {
    return QStringLiteral("script.") + QString::fromLatin1(relative_path.toUtf8().toPercentEncoding());
}

QString script_cli_example_command(const QString& program_path, const QString& script_path,
                                   const ScriptMetadata& metadata, CliShell shell) {
    // A program path made of these characters alone goes in unquoted. A space or a quote, for
    // example, sends it through the quoting below.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.:/\\\\~+-]+$"));
    const auto quoted = [shell](const QString& argument) {
        return shell == CliShell::powershell ? powershell_quoted(argument) : posix_quoted(argument);
    };
    const QString program = QDir::toNativeSeparators(program_path);
    QString command;
    if (plain.match(program).hasMatch()) {
        command = program;
    } else {
        // PowerShell takes a quoted string at the start of a line as a value, and the & makes it
        // run as a command.
        command = (shell == CliShell::powershell ? QStringLiteral("& ") : QString()) + quoted(program);
    }
    command += QStringLiteral(" --run-script ") + quoted(QDir::toNativeSeparators(script_path));
    if (!metadata.cli_arguments.isEmpty()) {
        // Words as the header groups them, each quoted again: the header is the
        // script author's text, not the reader's.
        for (const QString& argument : QProcess::splitCommand(metadata.cli_arguments)) {
            command += QLatin1Char(' ') + quoted(argument);
        }
    } else if (!metadata.opens_window) {
        command += QStringLiteral(" example.png");
    }
    return command;
}

// An empty, missing or non-folder path gives an empty list, just as a folder without scripts does.
std::vector<ScriptFolderEntry> scan_script_folder(const QString& folder) {
    std::vector<ScriptFolderEntry> entries;
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        return entries;
    }
    scan_into(folder, QString(), entries, 0);
    return entries;
}

// Both trees must be complete before the overlay. A user's file that replaces a shipped script is
// then listed under bundled alone, marked as overridden, while the user's other scripts stay under
// user.
ScriptScan scan_scripts(const QString& shipped_folder, const QString& user_folder) {
    ScriptScan scan;
    scan.bundled = scan_script_folder(shipped_folder);
    scan.user = scan_script_folder(user_folder);
    if (!user_folder.isEmpty() && !scan.bundled.empty()) {
        QSet<QString> overridden;
        apply_overrides(scan.bundled, QFileInfo(user_folder).absoluteFilePath(), overridden);
        if (!overridden.isEmpty()) {
            prune_overrides(scan.user, overridden);
        }
    }
    return scan;
}

// Gives "Games/a.js" for "/s/Games/a.js" under "/s", and an empty string for a path that is not
// below the root.
QString relative_path_under(const QString& root, const QString& path) {
    if (root.isEmpty() || path.isEmpty()) {
        return {};
    }
    const QString relative = QDir(root).relativeFilePath(path);
    // The root itself comes back as ".", a path outside begins with "..", and one on another
    // Windows drive stays absolute.
    if (relative.isEmpty() || relative == QLatin1String(".") || QFileInfo(relative).isAbsolute() ||
        relative.startsWith(QLatin1String(".."))) {
        return {};
    }
    return relative;
}

QString script_folder_display_name(const QString& folder_name) {
    // The macro marks the names for the translation tools and leaves them as they are; the lookup
    // happens in translate below. Other folder names are shown unchanged.
    static const char* const names[] = {
        QT_TRANSLATE_NOOP("ScriptFolders", "Games"), QT_TRANSLATE_NOOP("ScriptFolders", "Effects"),
        QT_TRANSLATE_NOOP("ScriptFolders", "Utilities"), QT_TRANSLATE_NOOP("ScriptFolders", "Demos")};
    for (const char* name : names) {
        if (folder_name == QLatin1String(name)) {
            return QCoreApplication::translate("ScriptFolders", name);
        }
    }
    return folder_name;
}

// The target mirrors the script's relative path inside the user's folder, even for a shipped
// script. That is where apply_overrides looks, so the next scan picks the icon up.
QString script_icon_write_target(const QString& user_folder, const QString& relative_path) {
    if (user_folder.isEmpty() || relative_path.isEmpty()) {
        return {};
    }
    return QFileInfo(QDir(user_folder).filePath(icon_relative_path(relative_path))).absoluteFilePath();
}

bool write_script_icon(const QImage& image, const QString& target_path) {
    if (image.isNull() || target_path.isEmpty()) {
        return false;
    }
    const int side = std::min(image.width(), image.height());
    // Crops the centre square before scaling, so nothing is stretched: 300 by 200 gives side 200
    // at offset (50, 0), then 128 by 128. Smaller images are enlarged.
    const QImage square = image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side)
                              .scaled(128, 128, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // The user's folder may not yet have the subfolder of a shipped script. A path that already
    // exists counts as success.
    if (!QDir().mkpath(QFileInfo(target_path).absolutePath())) {
        return false;
    }
    return save_qimage_atomically(square, target_path, "PNG");
}

QIcon script_entry_icon(const ScriptFolderEntry& entry) {
    if (!entry.icon_path.isEmpty()) {
        const QPixmap pixmap(entry.icon_path);
        // An icon file that does not load as an image falls back to the generic icon.
        if (!pixmap.isNull()) {
            return QIcon(pixmap);
        }
    }
    return script_generic_icon();
}

QIcon script_generic_icon() {
    // Drawn on the first call and shared from then on. QPixmap needs the GUI application object,
    // so that call must come after it is created; the three functions below work the same way.
    static const QIcon icon = draw_generic_icon();
    return icon;
}

QIcon script_folder_icon() {
    static const QIcon icon = draw_folder_icon();
    return icon;
}

QIcon script_stop_icon() {
    static const QIcon icon = draw_stop_icon();
    return icon;
}

QIcon script_cli_icon() {
    static const QIcon icon = draw_cli_icon();
    return icon;
}

}  // namespace velmor::ui
