/*
 * Classifies files named ".ai" by their content and answers two questions from that one result:
 * whether the name hides another kind of content, and why the file cannot be opened. Both public
 * functions go through the same lookup, which keeps its latest answer under a mutex. A change of
 * path, size or modification time makes it read the file again.
 */
#include "ui/open/illustrator_files.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <mutex>
#include <optional>
#include <vector>

#include "formats/illustrator_file.h"

namespace velmor::ui {

namespace {

using formats::IllustratorFileKind;

// The head settles every kind except PDF content, which needs the whole file.
constexpr qint64 kHeadBytes = 2048;

// Empty for a name without the ".ai" suffix and for anything that is not a regular file; both
// public functions then answer false or an empty reason.
std::optional<IllustratorFileKind> illustrator_kind(const QString& path) {
    const QFileInfo info(path);
    if (info.suffix().compare(QLatin1String("ai"), Qt::CaseInsensitive) != 0 || !info.isFile()) {
        return std::nullopt;
    }
    struct Answer {
        QString path;
        qint64 size = -1;
        QDateTime modified;
        IllustratorFileKind kind = IllustratorFileKind::other_content;
    };
    // The lock is held while the file is read, so a second thread asking about the same file waits
    // and then finds the answer.
    static std::mutex mutex;
    static Answer cached;
    const std::lock_guard lock(mutex);
    const QString absolute = info.absoluteFilePath();
    const QDateTime modified = info.lastModified();
    if (cached.path == absolute && cached.size == info.size() && cached.modified == modified) {
        return cached.kind;
    }
    IllustratorFileKind kind = IllustratorFileKind::other_content;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray head = file.read(kHeadBytes);
        const auto* data = reinterpret_cast<const std::uint8_t*>(head.constData());
        kind = formats::classify_illustrator_file_head({data, static_cast<std::size_t>(head.size())});
        if (kind == IllustratorFileKind::pdf_content) {
            // The first read moved the position past the head, so readAll() returns just the
            // remainder; the two parts are joined into the full file before it is classified
            // again.
            const QByteArray rest = file.readAll();
            std::vector<std::uint8_t> bytes(data, data + head.size());
            bytes.insert(bytes.end(), rest.constData(), rest.constData() + rest.size());
            kind = formats::classify_illustrator_file(std::move(bytes));
        }
    }
    cached = Answer{absolute, info.size(), modified, kind};
    return kind;
}

}  // namespace

bool illustrator_name_on_other_content(const QString& path) {
    return illustrator_kind(path) == IllustratorFileKind::other_content;
}

QString unreadable_illustrator_file_reason(const QString& path) {
    const std::optional<IllustratorFileKind> kind = illustrator_kind(path);
    if (kind == IllustratorFileKind::postscript) {
        return QCoreApplication::translate(
            "velmor::ui::IllustratorFiles",
            "This file was saved by Illustrator 8 or older, in a PostScript format that Velmor does not open. Save "
            "it again from Illustrator 9 or later, or as a PDF.");
    }
    if (kind == IllustratorFileKind::without_pdf_content) {
        return QCoreApplication::translate(
            "velmor::ui::IllustratorFiles",
            "This Illustrator file was saved without PDF content, so it holds nothing Velmor can read. Open it in "
            "Illustrator and save it again with \"Create PDF Compatible File\" turned on.");
    }
    return {};
}

}  // namespace velmor::ui
