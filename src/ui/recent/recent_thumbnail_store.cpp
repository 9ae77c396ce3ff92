/*
 * Keeps one PNG thumbnail, or a small marker saying none can be made, for each source path, in a
 * private folder under names hashed from the cleaned path. Both carry the size and modification
 * time of the source, so a changed file no longer matches. make_thumbnail classifies the location,
 * stamps the file, tries the cached PNG, then the marker, and decodes the source last. Network
 * paths it may not read go to network_thumbnail, which uses a picture in hand or the cache. Stored
 * pictures are bounded in size and fitted to the caller's box on each call.
 */
#include "ui/recent/recent_thumbnail_store.h"

#include "ui/render/deep_display_image.h"
#include "ui/shell/text_file_save.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QRegularExpression>
#include <QStandardPaths>

#include <charconv>
#include <mutex>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmor::ui {

namespace {

// Largest side of a stored picture, and also the smallest longer side at which a cached drawn file
// counts as current.
constexpr int kStoredSide = 512;
// Twice the stored side, so the smooth scaling down to 512 still has pixels to average after the
// fast first reduction.
constexpr int kSourceSide = 1024;
// Compared whole when a marker is read, so changing the number makes every existing marker
// invalid.
constexpr char kMarkerHeader[] = "VelmorNoThumbnail 3";

std::mutex test_roots_mutex;
QStringList test_network_roots;

// The longest value, -9223372036854775808, takes 20 characters. to_chars writes no terminator,
// hence the explicit length.
QString decimal(long long value) {
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return QString::fromLatin1(text, end - text);
}

// The folder made private to the user: created 0700, and refused when it is
// a link, not a folder, or someone else's.
bool private_folder(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        const QFileInfo info(folder);
        // The parents are made by mkpath and the last folder again by mkdir, so that it still gets
        // mode 0700. EEXIST is accepted because another thread may have made it meanwhile.
        if (!QDir().mkpath(info.absolutePath()) || (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)) {
            return false;
        }
    }
    // lstat looks at the entry itself; stat would follow a link and accept the folder behind it.
    struct stat status {};
    return ::lstat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid();
}

// The target replaced through the shared atomic writer; a link at the target
// is removed first, so that the cache never writes where a link points.
bool replace_file(const QString& folder, const QString& target, const QByteArray& bytes) {
    if (!private_folder(folder)) {
        return false;
    }
    struct stat status {};
    if (::lstat(QFile::encodeName(target).constData(), &status) == 0 && S_ISLNK(status.st_mode) &&
        !QFile::remove(target)) {
        return false;
    }
    return save_text_file_atomically(target, bytes);
}

// Shrinks but never enlarges, keeping the proportions: 2000x1000 in a 512x512 box becomes 512x256.
// A box with a zero or negative side sets no limit.
QImage fitted(const QImage& image, QSize box) {
    if (box.width() > 0 && box.height() > 0 && (image.width() > box.width() || image.height() > box.height())) {
        return image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

// Colours are converted before scaling, so the smoothing works on 8-bit display values rather than
// on deep or floating-point ones.
QImage stored_form(const QImage& image) {
    return fitted(display_image(image), QSize(kStoredSide, kStoredSide));
}

// `reduced` compares with the picture passed in, not with the source file: a 512x256 cached
// picture in a 256x256 box becomes 256x128 and counts as reduced.
ThumbnailResult shown(const QImage& image, QSize box) {
    const QImage fit = fitted(image, box);
    ThumbnailResult result;
    result.reduced = fit.size() != image.size();
    result.image = drawable_image(fit);
    result.ok = true;
    return result;
}

ThumbnailResult missing(RecentThumbnailReason reason) {
    ThumbnailResult result;
    result.reason = reason;
    return result;
}

// The stamp stays as text and is compared with decimal(), so an absent or malformed entry just
// fails to match.
struct CachedImage {
    QImage image;
    QString version;
    QString size;
    QString modified;
};

// The texts can be filled while the image is null, when the header reads but the pixels do not.
// Callers must therefore test the image as well.
CachedImage load_cached(const QString& path) {
    QImageReader reader(path, "png");
    CachedImage cached;
    if (!reader.canRead()) {
        return cached;
    }
    cached.version = reader.text(QStringLiteral("VelmorThumbnail"));
    cached.size = reader.text(QStringLiteral("VelmorSourceSize"));
    cached.modified = reader.text(QStringLiteral("VelmorSourceModified"));
    cached.image = reader.read();
    return cached;
}

}  // namespace

// The first setting that is not empty wins. An empty result means there is no place for a cache,
// and make_thumbnail then does nothing.
QString recent_thumbnails_directory() {
    const QString own = qEnvironmentVariable("VELMOR_RECENT_THUMBNAILS_DIR");
    if (!own.isEmpty()) {
        return QDir(own).absolutePath();
    }
    const QString settings = qEnvironmentVariable("VELMOR_SETTINGS_DIR");
    if (!settings.isEmpty()) {
        return QDir(settings).absoluteFilePath(QStringLiteral("Tolvane/Velmor/recent-thumbnails"));
    }
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    return data.isEmpty() ? QString() : QDir(data).filePath(QStringLiteral("recent-thumbnails"));
}

QString recent_thumbnail_cache_file(const QString& source_path) {
    const QString key = thumbnail_key(source_path);
    const QString folder = recent_thumbnails_directory();
    return key.isEmpty() || folder.isEmpty() ? QString() : QDir(folder).filePath(cache_file_name(key));
}

// Cheap reduction of a large picture before it is handed on: 4000x2000 becomes 1024x512, and later
// 512x256 when stored. Smaller and null images come back unchanged.
QImage recent_thumbnail_source(const QImage& image) {
    if (image.isNull() || (image.width() <= kSourceSide && image.height() <= kSourceSide)) {
        return image;
    }
    return image.scaled(kSourceSide, kSourceSide, Qt::KeepAspectRatio, Qt::FastTransformation);
}

void set_recent_thumbnail_network_roots_for_testing(const QStringList& roots) {
    const std::lock_guard lock(test_roots_mutex);
    test_network_roots = roots;
}

// Works on the text of the path, so the file need not exist and links are not resolved:
// "/a/./b/../c.psd" becomes "/a/c.psd". Two links to one file therefore have two keys.
QString thumbnail_key(const QString& path) {
    if (path.trimmed().isEmpty()) {
        return {};
    }
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// SHA-1 in hex is 40 lowercase digits, the form is_cache_file_name expects; a change here must be
// made there too.
QString cache_base_name(const QString& key) {
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex());
}

QString cache_file_name(const QString& key) { return cache_base_name(key) + QStringLiteral(".png"); }
QString marker_file_name(const QString& key) { return cache_base_name(key) + QStringLiteral(".none"); }

bool is_cache_file_name(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{40}\\.(png|none)$"));
    return pattern.match(name).hasMatch();
}

// Links are followed, so the stamp is that of the target. Folders and missing files give nullopt.
std::optional<FileStamp> current_file_stamp(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        return std::nullopt;
    }
    return FileStamp{info.size(), info.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch()};
}

// Test roots are tried first, then the form of the path, then the mount table. `root` may be null,
// and is written only when the result is `network`.
SourceLocation source_location(const QString& key, const std::vector<MountEntry>& mounts, QString* root) {
    {
        const std::lock_guard lock(test_roots_mutex);
        for (const QString& test_root : test_network_roots) {
            // The added slash keeps "/net/a" from matching "/net/ab/x.psd".
            if (key.startsWith(test_root + QLatin1Char('/'), Qt::CaseInsensitive)) {
                if (root != nullptr) {
                    *root = test_root;
                }
                return SourceLocation::network;
            }
        }
    }
    const PathLocation location = classify_path_location(key.toStdString());
    if (location.kind == PathLocationKind::network_server) {
        if (root != nullptr) {
            *root = QString::fromStdString(location.server);
        }
        return SourceLocation::network;
    }
    if (location.kind == PathLocationKind::network_unnamed) {
        return SourceLocation::network_unnamed;
    }
    // The mount table is asked about both spellings, since the separators can differ between the
    // key and the platform's own form.
    const std::string native = QDir::toNativeSeparators(key).toStdString();
    if (!path_is_on_network_location(key.toStdString(), mounts) && !path_is_on_network_location(native, mounts)) {
        return SourceLocation::local;
    }
    if (key.startsWith(QStringLiteral("//"))) {
        return SourceLocation::network_unnamed;
    }
    if (root != nullptr) {
        // A drive path gives its letter, "z:/a/b.png" becoming "Z:". Other paths give their mount
        // point, or the whole key when no mount is found.
        if (key.size() >= 2 && key[1] == QLatin1Char(':')) {
            *root = key.left(2).toUpper();
        } else {
            const MountEntry* mount = mount_for_path(key.toStdString(), mounts);
            *root = mount != nullptr ? QString::fromStdString(mount->mount_point) : key;
        }
    }
    return SourceLocation::network;
}

// `given` is a picture the caller already holds and `given_stamp` the state of the file it shows.
// For ordinary files it replaces decoding; for drawn files it is used only when the file itself
// yields nothing.
ThumbnailResult make_thumbnail(const QString& folder, const QString& key, const QImage& given,
                               const std::optional<FileStamp>& given_stamp, QSize box,
                               const std::vector<MountEntry>& mounts, RecentThumbnailPass pass, bool allow_network) {
    using Reason = RecentThumbnailReason;
    if (folder.isEmpty()) {
        return {};
    }
    const SourceLocation location = source_location(key, mounts);
    // Decided before the file is stamped, so a network file that may not be read is not even
    // queried here. network_unnamed takes this way even when allow_network is set.
    if (location != SourceLocation::local && !(location == SourceLocation::network && allow_network)) {
        return network_thumbnail(folder, key, given, given_stamp, box);
    }
    const RecentThumbnailLimits& limits =
        location == SourceLocation::network ? kRecentThumbnailNetworkLimits : kRecentThumbnailLocalLimits;
    // Taken before the read: if the file changes during decoding, the picture is stored under the
    // old stamp and the next call sees the mismatch.
    const std::optional<FileStamp> stamp = current_file_stamp(key);
    if (!stamp) {
        return missing(Reason::not_found);
    }
    // A picture stamped for another state of the file is dropped; one without a stamp is taken as
    // current.
    const QImage usable = !given_stamp || *given_stamp == *stamp ? given : QImage();
    const QDir dir(folder);
    const QString thumbnail_path = dir.filePath(cache_file_name(key));
    const QString marker_path = dir.filePath(marker_file_name(key));
    const bool drawn = recent_thumbnail_is_drawn(key);

    QImage result;
    QImage fallback;
    Reason failure = Reason::none;
    bool keep_marker = false;
    // An ordinary file with a usable picture skips the lookup, as that picture is about to replace
    // the cached one.
    if (usable.isNull() || drawn) {
        CachedImage cached = load_cached(thumbnail_path);
        if (!cached.image.isNull() && cached.size == decimal(stamp->size) &&
            cached.modified == decimal(stamp->modified_ms)) {
            // A drawn file can be rendered at any size, so a cached 300x200 picture, perhaps
            // stored from a small `given`, is not final and the file is tried again.
            const bool current = cached.version == QLatin1String("2") &&
                                 (!drawn || std::max(cached.image.width(), cached.image.height()) >= kStoredSide);
            if (current) {
                return shown(cached.image, box);
            }
            // Still a picture of this state of the file, so it is kept in case nothing better can
            // be made.
            if (cached.version == QLatin1String("2") || cached.version == QLatin1String("1")) {
                fallback = cached.image;
            }
        }
    }
    if (!usable.isNull() && !drawn) {
        result = usable;
        // Matters only if stored_form returns a null image.
        failure = Reason::cannot_preview;
    } else if (marker_is_valid(marker_path, *stamp)) {
        // An earlier read of this same size and time found nothing, so the file is not opened
        // again.
        failure = Reason::cannot_preview;
    } else {
        RecentThumbnailReadResult read = read_recent_thumbnail(key, stamp->size, pass, limits);
        switch (read.outcome) {
        case RecentThumbnailOutcome::ready:
            result = std::move(read.image);
            failure = Reason::cannot_preview;
            break;
        case RecentThumbnailOutcome::no_thumbnail:
            // Only this outcome is remembered. The others leave no marker, so a later call reads
            // the file again.
            write_marker(folder, marker_path, *stamp);
            failure = Reason::cannot_preview;
            break;
        case RecentThumbnailOutcome::needs_document:
            if (pass == RecentThumbnailPass::preview) {
                // Returned before the fallback or the given picture is considered, and with
                // nothing written, so a document pass starts from the same state.
                ThumbnailResult deferred;
                deferred.deferred = true;
                return deferred;
            }
            failure = Reason::cannot_preview;
            break;
        case RecentThumbnailOutcome::retry_later:
            failure = Reason::unreadable_now;
            break;
        }
    }
    // Reached with a usable picture only for drawn files. The marker stays because the picture did
    // not come from the file: without it, a stored picture under 512 pixels would cause a new read
    // on every call.
    if (result.isNull() && !usable.isNull()) {
        result = usable;
        keep_marker = true;
    }
    if (!result.isNull()) {
        result = stored_form(result);
        // The marker goes only once the PNG is in place. A failed write still lets the picture be
        // shown.
        if (write_cache_file(folder, thumbnail_path, result, *stamp) && !keep_marker) {
            QFile::remove(marker_path);
        }
    } else {
        // Shown as it is and not written back, so its old version text stays.
        result = fallback;
    }
    if (result.isNull()) {
        return missing(failure);
    }
    return shown(result, box);
}

// Never queries or opens the source file. The cached stamp is not compared, so the picture may be
// older than the file.
ThumbnailResult network_thumbnail(const QString& folder, const QString& key, const QImage& given,
                                  const std::optional<FileStamp>& given_stamp, QSize box) {
    const QString thumbnail_path = QDir(folder).filePath(cache_file_name(key));
    QImage result;
    if (!given.isNull()) {
        result = stored_form(given);
        write_cache_file(folder, thumbnail_path, result, given_stamp.value_or(FileStamp{}));
    } else {
        const CachedImage cached = load_cached(thumbnail_path);
        if (cached.version == QLatin1String("2") || cached.version == QLatin1String("1")) {
            result = cached.image;
        }
    }
    if (result.isNull()) {
        return missing(RecentThumbnailReason::network_location);
    }
    return shown(result, box);
}

// Encoded in memory first, so a failed encoding leaves the previous cache file untouched.
bool write_cache_file(const QString& folder, const QString& path, const QImage& image, const FileStamp& stamp) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly)) {
        return false;
    }
    QImageWriter writer(&buffer, "png");
    // zlib's fastest level: a cold pass spent most of its time compressing
    // these small files, which are read back far more often than written.
    writer.setCompression(1);
    // These names must match load_cached, and the "2" the versions accepted by make_thumbnail and
    // network_thumbnail.
    writer.setText(QStringLiteral("VelmorThumbnail"), QStringLiteral("2"));
    writer.setText(QStringLiteral("VelmorSourceSize"), decimal(stamp.size));
    writer.setText(QStringLiteral("VelmorSourceModified"), decimal(stamp.modified_ms));
    if (!writer.write(image)) {
        return false;
    }
    buffer.close();
    return replace_file(folder, path, bytes);
}

// A size of 1200 and a time of 1700000000000 give three lines: the header, "1200" and
// "1700000000000".
QByteArray marker_text(const FileStamp& stamp) {
    return QByteArray(kMarkerHeader) + '\n' + decimal(stamp.size).toLatin1() + '\n' +
           decimal(stamp.modified_ms).toLatin1() + '\n';
}

// The result is ignored: without the marker, the next call merely reads the source again.
void write_marker(const QString& folder, const QString& path, const FileStamp& stamp) {
    replace_file(folder, path, marker_text(stamp));
}

bool marker_is_valid(const QString& path, const FileStamp& stamp) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    // A whole marker is at most 62 bytes, so 256 is ample. Its last newline yields a fourth, empty
    // part; a marker cut short fails the count or a comparison.
    const QList<QByteArray> lines = file.read(256).split('\n');
    return lines.size() >= 3 && lines[0] == kMarkerHeader && lines[1] == decimal(stamp.size).toLatin1() &&
           lines[2] == decimal(stamp.modified_ms).toLatin1();
}

// A key may have a picture, a marker, both or neither; removing an absent file simply fails and is
// ignored.
void delete_cache_files(const QString& folder, const QStringList& keys) {
    if (folder.isEmpty()) {
        return;
    }
    const QDir dir(folder);
    for (const QString& key : keys) {
        if (!key.isEmpty()) {
            QFile::remove(dir.filePath(cache_file_name(key)));
            QFile::remove(dir.filePath(marker_file_name(key)));
        }
    }
}

// Hashes cannot be turned back into paths, so the names to keep are computed from the keys. An
// empty `keep_keys` removes every cache file.
void sweep_cache_files(const QString& folder, const QStringList& keep_keys) {
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        return;
    }
    std::set<QString> keep;
    for (const QString& key : keep_keys) {
        keep.insert(cache_file_name(key));
        keep.insert(marker_file_name(key));
    }
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted)) {
        // The name test spares files that do not have the cache's own name form.
        if (is_cache_file_name(name) && !keep.contains(name)) {
            QFile::remove(dir.filePath(name));
        }
    }
}

// Brings the other floating-point layouts to RGBA32FPx4 before the shared conversion. The image is
// taken by value, so the caller's copy keeps its format.
QImage display_image(QImage image) {
    switch (image.format()) {
    case QImage::Format_RGBX16FPx4:
    case QImage::Format_RGBA16FPx4:
    case QImage::Format_RGBA16FPx4_Premultiplied:
    case QImage::Format_RGBX32FPx4:
    case QImage::Format_RGBA32FPx4_Premultiplied:
        image.convertTo(QImage::Format_RGBA32FPx4);
        break;
    default:
        break;
    }
    return display_image_from_deep_qimage(image, 0.0f).convertToFormat(QImage::Format_RGBA8888);
}

// Gives RGB32 whenever no pixel is translucent, even if the format has an alpha channel. The scan
// stops at the first alpha below 255, so only fully opaque pictures are read to the end.
QImage drawable_image(const QImage& image) {
    if (!image.hasAlphaChannel()) {
        return image.convertToFormat(QImage::Format_RGB32);
    }
    // This format holds one QRgb per pixel, which the cast of each row below relies on.
    QImage premultiplied = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < premultiplied.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(premultiplied.constScanLine(y));
        for (int x = 0; x < premultiplied.width(); ++x) {
            if (qAlpha(row[x]) < 255) {
                return premultiplied;
            }
        }
    }
    return premultiplied.convertToFormat(QImage::Format_RGB32);
}

}  // namespace velmor::ui
