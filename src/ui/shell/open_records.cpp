/*
 * Supports the opening of files with a move-only result record, bounded reads and checks on paths.
 * The head read reports a failure as an empty result, whereas the whole-file read throws. Stored
 * paths are compared as text first, and only a pair that differs in letter case alone leads to a
 * probe of the disk. The PDF layer check keeps its last answer in an unguarded static entry, which
 * ties it to one thread.
 */
#include "ui/shell/open_records.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>
#include <utility>

#include "formats/file_bytes.h"
#include "formats/pdf/pdf_photoshop_layers.h"
#include "ui/shell/path_conversion.h"

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#endif

namespace velmor::ui {

namespace {

// The name with its letters in the other case, or the same text when case
// changes nothing.
[[nodiscard]] QString other_case(const QString& name) {
    // Gives "PHOTOS" for "Photos", "photos" for "PHOTOS", and "2024" unchanged; the caller takes
    // an unchanged name as one that can prove nothing.
    const QString upper = name.toUpper();
    return upper != name ? upper : name.toLower();
}

#if defined(Q_OS_UNIX)
[[nodiscard]] bool same_file_entry(const QString& a, const QString& b) {
    struct stat first {};
    struct stat second {};
    // lstat looks at the entry itself and not at a link's target, so two links to one file do not
    // count as the same name. A missing entry gives false, which is how a case-sensitive folder
    // answers for the swapped name.
    if (::lstat(QFile::encodeName(a).constData(), &first) != 0 ||
        ::lstat(QFile::encodeName(b).constData(), &second) != 0) {
        return false;
    }
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}
#endif

}  // namespace

// The members first take their defaults and are then filled by the move assignment, so that the
// list of fields is kept in one place.
OpenDocumentResult::OpenDocumentResult(OpenDocumentResult&& other) noexcept { *this = std::move(other); }

// Every member has to be listed here by hand: one added to the record but not here would be lost
// in a move. Strings and lists are exchanged with empty values, because a plain move promises only
// a valid state of its source; flags and numbers are copied and stay set there.
OpenDocumentResult& OpenDocumentResult::operator=(OpenDocumentResult&& other) noexcept {
    // Without this test document would be moved onto itself.
    if (this == &other) {
        return *this;
    }
    document = std::move(other.document);
    file_name = std::exchange(other.file_name, QString());
    extension = std::exchange(other.extension, QString());
    notes = std::exchange(other.notes, QList<QString>());
    photoshop_import_flag = other.photoshop_import_flag;
    first_page_name = std::exchange(other.first_page_name, QString());
    extra_documents = std::exchange(other.extra_documents, {});
    source_was_cmyk = other.source_was_cmyk;
    suggested_extension = std::exchange(other.suggested_extension, QString());
    pdf_color_mode = other.pdf_color_mode;
    pdf_bit_depth = other.pdf_bit_depth;
    is_pdf_import = other.is_pdf_import;
    pdf_pages_merge = other.pdf_pages_merge;
    pdf_merge_flag = other.pdf_merge_flag;
    pdf_wait_ms = other.pdf_wait_ms;
    text_recognition = std::exchange(other.text_recognition, std::nullopt);
    pdf_images = std::exchange(other.pdf_images, {});
    blocked_network_servers = std::exchange(other.blocked_network_servers, QList<QString>());
    page_notes = std::exchange(other.page_notes, QList<QString>());
    tiff_pages_choice = other.tiff_pages_choice;
    tiff_pages_applied = other.tiff_pages_applied;
    multi_page = other.multi_page;
    cmyk_open_profile = std::exchange(other.cmyk_open_profile, CmykOpenProfile{});
    rgb_profile_conversion_pending = other.rgb_profile_conversion_pending;
    return *this;
}

std::vector<std::uint8_t> read_file_head_bytes(const QString& path) {
    // Tested before the open, because opening a FIFO for reading can block until a writer appears.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray head = file.read(1024);
    return {head.begin(), head.end()};
}

std::vector<std::uint8_t> read_all_file_bytes(const QString& path) {
    formats::FileRead read = formats::read_regular_file(to_filesystem_path(path), formats::kDocumentFileByteLimit);
    // Has to precede the general failure test, which would report an oversized file as one that
    // cannot be opened. An empty optional never equals a value, so a successful read passes both
    // tests.
    if (read.failure == formats::FileReadFailure::too_large) {
        throw std::runtime_error(formats::file_read_failure_text(*read.failure, "image", formats::kDocumentFileByteLimit));
    }
    if (read.failure) {
        throw std::runtime_error("Unable to open file: " + path.toStdString());
    }
    // bytes is a member and not a local variable, so without std::move the whole file would be
    // copied.
    return std::move(read.bytes);
}

bool pdf_path_has_photoshop_layers(const QString& path) {
    const QFileInfo info(path);
    const QString suffix = info.suffix().toLower();
    if (!info.isFile() || (suffix != QLatin1String("pdf") && suffix != QLatin1String("ai"))) {
        return false;
    }
    struct Entry {
        QString path;
        // No file has this size, so the initial cache entry matches nothing.
        std::int64_t size = -1;
        QDateTime modified;
        bool answer = false;
    };
    static Entry cache;
    const QString absolute = info.absoluteFilePath();
    // A change of size or modification time leads to a new examination; asking about another path
    // replaces the single entry.
    if (cache.path == absolute && cache.size == info.size() && cache.modified == info.lastModified()) {
        return cache.answer;
    }
    bool answer = false;
    QFile file(absolute);
    if (file.open(QIODevice::ReadOnly) && file.size() > 0) {
        if (uchar* mapped = file.map(0, file.size())) {
            // The span points into the mapping, so the check has to finish before unmap.
            answer = pdf::has_photoshop_layers(std::span<const std::uint8_t>(mapped, static_cast<std::size_t>(file.size())));
            file.unmap(mapped);
        }
    }
    cache = Entry{absolute, info.size(), info.lastModified(), answer};
    return cache.answer;
}

QString cmyk_profile_differs_note(const QString& file_profile, const QString& working_profile, bool mention_proof) {
    // Two whole sentences are marked for translation, so that translators never meet a fragment.
    const char* text = mention_proof
                           ? QT_TRANSLATE_NOOP("QObject", "The file's CMYK profile %1 differs from the working CMYK "
                                                          "profile %2, which CMYK Proof and CMYK JPEG, TIFF and PDF "
                                                          "saves use")
                           : QT_TRANSLATE_NOOP("QObject", "The file's CMYK profile %1 differs from the working CMYK "
                                                          "profile %2, which CMYK saves use");
    return QCoreApplication::translate("QObject", text).arg(file_profile, working_profile);
}

std::optional<FileStamp> file_stamp(const QString& path) {
    if (path.isEmpty()) {
        return std::nullopt;
    }
    const QFileInfo info(path);
    if (!info.isFile()) {
        return std::nullopt;
    }
    // Milliseconds since the epoch do not depend on the time zone, so a changed zone setting does
    // not make an untouched file look modified.
    return FileStamp{info.size(), info.lastModified().toMSecsSinceEpoch()};
}

bool path_names_fold_case(const QString& path) {
#if defined(Q_OS_UNIX)
    QString entry = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Climbs towards the root until a name exists and has letters. For "/data/2024/New.txt" with
    // New.txt missing, "2024" has no other case, so "/data" is compared with "/DATA".
    while (!entry.isEmpty()) {
        const QFileInfo info(entry);
        const QString name = info.fileName();
        const QString swapped = other_case(name);
        // exists() follows links and is false for a dangling one, whose name can still be probed;
        // hence the second test.
        if (swapped != name && (info.exists() || info.isSymLink())) {
            return same_file_entry(entry, info.dir().filePath(swapped));
        }
        const QString parent = QDir::cleanPath(info.absolutePath());
        // The root is its own parent; without this test the loop would not end there.
        if (parent == entry) {
            break;
        }
        entry = parent;
    }
#if defined(Q_OS_MACOS)
    return true;
#else
    return false;
#endif
#else
    // Windows file systems fold case unless a folder is marked otherwise.
    Q_UNUSED(path);
    return true;
#endif
}

bool same_stored_path(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty()) {
        return false;
    }
    const QString first = QFileInfo(a).absoluteFilePath();
    const QString second = QFileInfo(b).absoluteFilePath();
    if (first == second) {
        return true;
    }
    // "/a/Doc.psd" and "/a/doc.psd" are one path where names fold case and two elsewhere. The
    // cheap text comparison stands first, so unrelated paths cost no disk access.
    return first.compare(second, Qt::CaseInsensitive) == 0 && path_names_fold_case(first);
}

}  // namespace velmor::ui
