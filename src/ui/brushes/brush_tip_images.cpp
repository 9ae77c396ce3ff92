#include "ui/brushes/brush_tip_images.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <iterator>
#include <mutex>
#include <optional>
#include <unordered_map>

#include <vector>

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QSettings>

#include "ui/dialogs/dialog_utils.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {

namespace {

constexpr const char* kLastImportDirectoryKey = "brushes/lastImportDirectory";
constexpr qint64 kMaxHashedSidecarBytes = 33554432;

// The folder signature is taken for every state the connector reports:
// a sidecar's digest is kept while the file stays as it was (device, inode,
// size, modification and change time), and only for a file changed a while
// before it was read, so that a rewrite within the file system's time
// granularity is never taken for the same file. Stamps with parts below a
// millisecond come from a file system whose clock ticks within a few
// milliseconds: a tenth of a second is settled there, and freshly written
// factory tips need not be read again on every state for two seconds.
constexpr std::int64_t kSettledSidecarNs = std::int64_t{2} * 1000 * 1000 * 1000;
constexpr std::int64_t kSettledFineSidecarNs = std::int64_t{100} * 1000 * 1000;
constexpr std::size_t kMostKeptDigests = 4096;

struct SidecarIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
    bool operator==(const SidecarIdentity&) const = default;
};

struct KeptDigest {
    SidecarIdentity identity;
    QByteArray digest;
};

[[nodiscard]] std::int64_t nanoseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

[[nodiscard]] SidecarIdentity identity_of(const struct stat& status) {
    return {status.st_dev, status.st_ino, status.st_size, nanoseconds(status.st_mtim), nanoseconds(status.st_ctim)};
}

[[nodiscard]] std::int64_t settled_after_ns(const SidecarIdentity& identity) {
    constexpr std::int64_t kMillisecondNs = 1000 * 1000;
    const bool fine = identity.modified_ns % kMillisecondNs != 0 && identity.changed_ns % kMillisecondNs != 0;
    return fine ? kSettledFineSidecarNs : kSettledSidecarNs;
}

std::mutex& kept_digests_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::unordered_map<std::string, KeptDigest>& kept_digests() {
    static std::unordered_map<std::string, KeptDigest> digests;
    return digests;
}

// The SHA-256 of the file's whole content; none when it does not open.
[[nodiscard]] std::optional<QByteArray> sidecar_digest(const QString& path, const std::optional<SidecarIdentity>& identity) {
    const std::string key = path.toStdString();
    if (identity.has_value()) {
        const std::lock_guard lock(kept_digests_mutex());
        const auto kept = kept_digests().find(key);
        if (kept != kept_digests().end() && kept->second.identity == *identity) {
            return kept->second.digest;
        }
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    QByteArray digest = hash.result();
    timespec now{};
    if (identity.has_value() && ::clock_gettime(CLOCK_REALTIME, &now) == 0 &&
        nanoseconds(now) - identity->changed_ns >= settled_after_ns(*identity)) {
        const std::lock_guard lock(kept_digests_mutex());
        if (kept_digests().size() >= kMostKeptDigests) {
            kept_digests().clear();
        }
        kept_digests()[key] = KeptDigest{*identity, digest};
    }
    return digest;
}

[[nodiscard]] bool valid_tip(const BrushTip& tip) {
    return tip.width > 0 && tip.height > 0 &&
           tip.mask.size() == static_cast<std::size_t>(tip.width) * static_cast<std::size_t>(tip.height);
}

}  // namespace

const QString& builtin_round_brush_tip_id() {
    static const QString id = QStringLiteral("builtin.round");
    return id;
}

const QString& builtin_square_brush_tip_id() {
    static const QString id = QStringLiteral("builtin.square");
    return id;
}

bool is_builtin_brush_tip_id(const QString& id) {
    return id == builtin_round_brush_tip_id() || id == builtin_square_brush_tip_id();
}

double clamped_brush_tip_spacing(double spacing) noexcept {
    return std::isnan(spacing) ? 0.25 : std::clamp(spacing, 0.01, 10.0);
}

BrushTip brush_tip_from_coverage_image(const QImage& image, double spacing) {
    BrushTip tip;
    tip.spacing = clamped_brush_tip_spacing(spacing);
    if (image.isNull()) {
        return tip;
    }
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    if (gray.isNull() || gray.width() <= 0 || gray.height() <= 0) {
        return tip;
    }
    tip.width = gray.width();
    tip.height = gray.height();
    const auto row_bytes = static_cast<std::size_t>(tip.width);
    tip.mask.resize(row_bytes * static_cast<std::size_t>(tip.height));
    for (int y = 0; y < tip.height; ++y) {
        std::memcpy(tip.mask.data() + row_bytes * static_cast<std::size_t>(y), gray.constScanLine(y), row_bytes);
    }
    return tip;
}

QImage coverage_image_from_brush_tip(const BrushTip& tip) {
    if (!valid_tip(tip)) {
        return {};
    }
    QImage image(tip.width, tip.height, QImage::Format_Grayscale8);
    if (image.isNull()) {
        return {};
    }
    const auto row_bytes = static_cast<std::size_t>(tip.width);
    for (int y = 0; y < tip.height; ++y) {
        std::memcpy(image.scanLine(y), tip.mask.data() + row_bytes * static_cast<std::size_t>(y), row_bytes);
    }
    return image;
}

QImage brush_tip_thumbnail_image(const BrushTip& tip, int size) {
    size = std::max(size, 1);
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 0, 0, 70), 1.0));
    painter.setBrush(QColor(233, 233, 233));
    painter.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), 3.5, 3.5);
    if (valid_tip(tip)) {
        QImage picture(tip.width, tip.height, QImage::Format_ARGB32);
        for (int y = 0; y < tip.height; ++y) {
            auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
            const std::uint8_t* coverage = tip.mask.data() + static_cast<std::size_t>(y) * tip.width;
            for (int x = 0; x < tip.width; ++x) {
                row[x] = qRgba(0, 0, 0, coverage[x]);
            }
        }
        const int margin = std::max(size / 12, 2);
        const int side = std::max(size - 2 * margin, 1);
        const QImage scaled = picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        painter.drawImage(QPoint((size - scaled.width()) / 2, (size - scaled.height()) / 2), scaled);
    }
    painter.end();
    return image;
}

QPixmap brush_tip_thumbnail(const BrushTip& tip, int size) {
    return QPixmap::fromImage(brush_tip_thumbnail_image(tip, size));
}

namespace {

// The folder's signature as it is on disk now. `keepable` is cleared when
// the folder lists a link, whose target may change without the folder
// hearing of it.
QByteArray read_storage_signature(const QString& absolute, bool& keepable) {
    QByteArray signature;
    // The framework's listing of the folder's files (links to files among
    // them, hidden ones left out) by name, made from one read of the folder
    // and one status of each entry taken within it.
    DIR* listing = ::opendir(QFile::encodeName(absolute).constData());
    if (listing == nullptr) {
        keepable = false;
        return signature;
    }
    struct Entry {
        QString name;
        struct stat status;
    };
    std::vector<Entry> entries;
    while (const dirent* entry = ::readdir(listing)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        const QString name = QFile::decodeName(entry->d_name);
        if (!name.endsWith(QLatin1String(".json"), Qt::CaseInsensitive) &&
            !name.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) {
            continue;
        }
        if (entry->d_type != DT_REG) {
            keepable = false;
        }
        struct stat status {};
        if (::fstatat(::dirfd(listing), entry->d_name, &status, 0) != 0 || !S_ISREG(status.st_mode)) {
            continue;
        }
        entries.push_back(Entry{name, status});
    }
    ::closedir(listing);
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.name.compare(b.name, Qt::CaseSensitive) < 0; });
    for (const Entry& entry : entries) {
        const QString path = QDir::cleanPath(absolute + QLatin1Char('/') + entry.name);
        const qint64 size = entry.status.st_size;
        signature += path.toUtf8();
        signature += QByteArray::number(size);
        signature += QByteArray::number(static_cast<qint64>(entry.status.st_mtim.tv_sec) * 1000 +
                                        entry.status.st_mtim.tv_nsec / 1000000);
        if (entry.name.endsWith(QLatin1String(".json")) && size <= kMaxHashedSidecarBytes) {
            if (const std::optional<QByteArray> digest = sidecar_digest(path, identity_of(entry.status))) {
                signature += *digest;
            }
        }
    }
    return signature;
}

// The connector takes the signature for every state it reports: a folder's
// signature is kept while the kernel's change notices say nothing about
// the folder and the path still names the same folder. Notices are queued
// by the call that makes the change, so reading them without waiting tells
// of every change made before; only local file systems are watched, as
// changes made on another machine send none.
class FolderWatches {
public:
    static FolderWatches& instance() {
        static FolderWatches watches;
        return watches;
    }

    QByteArray signature(const QString& absolute) {
        const QByteArray path = QFile::encodeName(absolute);
        struct stat status {};
        if (::stat(path.constData(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
            // No folder lists no file.
            return {};
        }
        bool keepable = false;
        if (notices_ < 0 || !S_ISDIR(status.st_mode)) {
            return read_storage_signature(absolute, keepable);
        }
        const std::lock_guard lock(mutex_);
        read_notices();
        const std::string key = path.toStdString();
        Folder& folder = folders_[key];
        // The same folder is on the same file system: the kind of file
        // system was asked when its watch was made.
        if (folder.kept && folder.device == status.st_dev && folder.inode == status.st_ino) {
            return folder.signature;
        }
        struct statfs volume {};
        keepable = ::statfs(path.constData(), &volume) == 0 && local_file_system(volume.f_type);
        if (!keepable) {
            folder.kept = false;
            return read_storage_signature(absolute, keepable);
        }
        if (folder.watch < 0) {
            folder.watch = ::inotify_add_watch(notices_, path.constData(), kChanges);
            if (folder.watch >= 0) {
                watched_[folder.watch] = key;
            }
        }
        // Kept from before the reading: a change made meanwhile drops it again.
        folder.kept = folder.watch >= 0;
        folder.device = status.st_dev;
        folder.inode = status.st_ino;
        folder.signature = read_storage_signature(absolute, keepable);
        read_notices();
        folder.kept = folder.kept && keepable;
        return folder.signature;
    }

private:
    static constexpr std::uint32_t kChanges = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                                              IN_CREATE | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF;

    struct Folder {
        int watch = -1;
        bool kept = false;
        dev_t device = 0;
        ino_t inode = 0;
        QByteArray signature;
    };

    FolderWatches() : notices_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

    // ext2-4, tmpfs, XFS, Btrfs and F2FS.
    static bool local_file_system(decltype(statfs::f_type) type) {
        const auto magic = static_cast<std::uint32_t>(type);
        constexpr std::uint32_t kLocal[] = {0xEF53, 0x01021994, 0x58465342, 0x9123683E, 0xF2F52010};
        return std::find(std::begin(kLocal), std::end(kLocal), magic) != std::end(kLocal);
    }

    // Drops the kept signature of every folder a notice names, of all of
    // them when notices were lost.
    void read_notices() {
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t length = ::read(notices_, buffer, sizeof buffer);
            if (length <= 0) {
                return;
            }
            for (ssize_t at = 0; at < length;) {
                const auto* notice = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + notice->len);
                if ((notice->mask & IN_Q_OVERFLOW) != 0) {
                    for (auto& [key, folder] : folders_) {
                        folder.kept = false;
                    }
                    continue;
                }
                const auto found = watched_.find(notice->wd);
                if (found == watched_.end()) {
                    continue;
                }
                Folder& folder = folders_[found->second];
                folder.kept = false;
                if ((notice->mask & IN_IGNORED) != 0) {
                    folder.watch = -1;
                    watched_.erase(found);
                }
            }
        }
    }

    const int notices_;
    std::mutex mutex_;
    std::unordered_map<std::string, Folder> folders_;
    std::unordered_map<int, std::string> watched_;
};

}  // namespace

QByteArray preset_storage_signature(const QString& folder) {
    if (folder.isEmpty()) {
        return {};
    }
    return FolderWatches::instance().signature(QDir(folder).absolutePath());
}

QString brush_tip_import_directory() {
    const QString folder = app_settings().value(QLatin1String(kLastImportDirectoryKey)).toString();
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

QString get_abr_import_file_name(QWidget* parent, const QString& caption, const QString& filter,
                                 const QString& object_name) {
    QString shown_folder;
    const QString path = get_open_file_name(parent, caption, brush_tip_import_directory(), filter, nullptr,
                                            object_name, FilterNameDetails::Show, &shown_folder);
    const QString remembered = path.isEmpty() ? shown_folder : QFileInfo(path).absolutePath();
    if (!remembered.isEmpty()) {
        QSettings settings = app_settings();
        settings.setValue(QLatin1String(kLastImportDirectoryKey), remembered);
    }
    return path;
}

QString abr_import_summary(int imported, const QList<QString>& notes) {
    QString text = QCoreApplication::translate("QObject", "Imported %n brush tip(s).", nullptr, imported);
    int skipped = 0;
    int static_depth = 0;
    for (const QString& note : notes) {
        if (note.startsWith(QLatin1String("Skipped")) || note.startsWith(QLatin1String("Ignored"))) {
            ++skipped;
        } else if (note.contains(QLatin1String("input-driven texture depth"))) {
            ++static_depth;
        }
    }
    if (skipped > 0) {
        text += QLatin1Char('\n') +
                QCoreApplication::translate(
                    "QObject", "%n brush(es) could not be imported (no bitmap tip, or unreadable).", nullptr, skipped);
    }
    if (static_depth > 0) {
        text += QLatin1Char('\n') +
                QCoreApplication::translate(
                    "QObject", "%n brush(es) use input-driven texture depth; Velmor imported a static depth instead.",
                    nullptr, static_depth);
    }
    return text;
}

}  // namespace velmor::ui
