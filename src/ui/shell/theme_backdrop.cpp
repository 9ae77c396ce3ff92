/*
 * Paints the active theme's backdrop behind widgets and supplies style sheets with generated PNG
 * files from a cache folder. Painting keeps a pixmap of the picture and a few scaled copies,
 * dropped when theme_generation() changes. theme_cache_png_url names each file after a hash of its
 * contents, prunes old files on its first call and limits the bytes written per process.
 * themed_scroll_gutter_url joins both halves: it draws a gutter picture at most once per theme
 * generation, stores it through the cache and remembers the path.
 */
#include "ui/shell/theme_backdrop.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QWidget>

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <exception>
#include <span>

#include "ui/shell/file_output.h"
#include "ui/shell/theme_assets.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

constexpr char kCacheFolderName[] = "theme-cache";
constexpr int kMaxScaledCopies = 4;
constexpr qint64 kPruneAgeDays = 7;

// Backdrop and gutter are refreshed separately, so each has its own generation number; -1 marks a
// part not built yet.
struct BackdropCache {
    int backdrop_generation = -1;
    QPixmap source;
    // Keyed by size in device pixels, for example "800x600".
    QHash<QString, QPixmap> scaled;
    int gutter_generation = -1;
    QString gutter_url;
};

BackdropCache& backdrop_cache() {
    static BackdropCache cache;
    return cache;
}

struct CacheSession {
    // In bytes: 64 * 1024 * 1024, or 64 MiB.
    std::int64_t limit = 67108864;
    std::int64_t written = 0;
    bool pruned = false;
};

CacheSession& theme_cache_session() {
    static CacheSession session;
    return session;
}

// A folder of this user, not a link, reachable only by this user.
[[nodiscard]] bool is_own_private_folder(const struct stat& info) {
    // The mask 077 picks the rights of group and others: mode 0700 leaves 0 and passes, mode 0750
    // leaves 050 and does not.
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

// Creates the folder 0700 when missing; tightens an own folder's mode; false
// for a link, a foreign folder or anything else in its place.
[[nodiscard]] bool ensure_cache_folder(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    // Only the parents are made this way; the last folder is left to mkdir so that it has its
    // private mode from the start.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return false;
    }
    // Something already there is no failure yet; the check below decides what it is.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat info {};
    // lstat looks at a link itself, not at its target, so a link fails the directory test.
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
        return false;
    }
    if ((info.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0) {
        return false;
    }
    return true;
}

[[nodiscard]] QString style_sheet_path(const QString& path) {
    // A path made only of these characters is used bare; any other, such as one with a space, is
    // put in double quotes.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:~-]+$"));
    return plain.match(path).hasMatch() ? path : QStringLiteral("\"%1\"").arg(path);
}

}  // namespace

bool theme_backdrop_active() {
    const ThemeAssets* assets = active_theme_assets();
    return assets != nullptr && !assets->backdrop.isNull();
}

// False means there is no backdrop and nothing was painted, so the caller has to draw its own
// background. An empty rectangle still gives true.
bool paint_theme_backdrop(QPainter& painter, const QRect& rect, const QWidget* widget, const QColor& fill) {
    const ThemeAssets* assets = active_theme_assets();
    if (assets == nullptr || assets->backdrop.isNull()) {
        return false;
    }
    if (rect.isEmpty()) {
        return true;
    }
    BackdropCache& cache = backdrop_cache();
    if (cache.backdrop_generation != theme_generation()) {
        cache.backdrop_generation = theme_generation();
        cache.source = QPixmap::fromImage(assets->backdrop);
        cache.scaled.clear();
    }
    // The fill goes under the picture and shows through its transparent parts and around a centred
    // one.
    painter.fillRect(rect, fill);
    switch (assets->options.backdrop_mode) {
        case ThemeBackdropMode::Tile: {
            painter.save();
            // Tiles line up across all widgets of a window.
            const QPoint offset = widget != nullptr ? widget->mapTo(widget->window(), QPoint(0, 0)) : QPoint();
            // In a widget at (30, 40) in its window the pattern starts at (-30, -40), which is the
            // window's own corner.
            painter.setBrushOrigin(-offset);
            painter.fillRect(rect, QBrush(cache.source));
            painter.restore();
            break;
        }
        case ThemeBackdropMode::Stretch: {
            // Without a widget there is no size to stretch to, and the plain fill remains.
            if (widget == nullptr) {
                break;
            }
            const double ratio = widget->devicePixelRatioF();
            // Sized in device pixels to stay sharp on scaled screens: a width of 401 at ratio 1.5
            // is 601.5 and rounds to 602.
            const QSize device(static_cast<int>(std::lround(widget->width() * ratio)),
                               static_cast<int>(std::lround(widget->height() * ratio)));
            if (device.width() < 1 || device.height() < 1) {
                return true;
            }
            const QString key = QStringLiteral("%1x%2").arg(device.width()).arg(device.height());
            auto found = cache.scaled.find(key);
            if (found == cache.scaled.end()) {
                // With four copies held, a fifth size clears them all before it is added, so
                // resizing a window cannot make the map grow without end.
                if (cache.scaled.size() > kMaxScaledCopies - 1) {
                    cache.scaled.clear();
                }
                // Scaled from the original picture each time, so no quality is lost by scaling a
                // copy again.
                found = cache.scaled.insert(
                    key, QPixmap::fromImage(assets->backdrop.scaled(device, Qt::IgnoreAspectRatio,
                                                                    Qt::SmoothTransformation)));
            }
            // The rectangle is in logical pixels and the copy in device pixels: at ratio 2, a
            // 50x20 area at (10, 10) reads 100x40 at (20, 20).
            const QRectF source(rect.x() * ratio, rect.y() * ratio, rect.width() * ratio, rect.height() * ratio);
            painter.drawPixmap(QRectF(rect), *found, source);
            break;
        }
        case ThemeBackdropMode::Center: {
            painter.save();
            // The picture is placed by the whole widget's size and can reach beyond the part being
            // repainted.
            painter.setClipRect(rect);
            const int width = widget != nullptr ? widget->width() : rect.width();
            const int height = widget != nullptr ? widget->height() : rect.height();
            // A picture larger than the widget gets a negative offset and loses the same on both
            // sides: width 300 and picture 500 give -100.
            painter.drawPixmap((width - cache.source.width()) / 2, (height - cache.source.height()) / 2, cache.source);
            painter.restore();
            break;
        }
    }
    return true;
}

int theme_backdrop_scaled_count_for_testing() {
    return static_cast<int>(backdrop_cache().scaled.size());
}

QDir theme_cache_directory() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QLatin1Char('/') +
                QLatin1String(kCacheFolderName));
}

int prune_theme_cache(const QDateTime& cut_off) {
    const QDir folder = theme_cache_directory();
    // Deletion goes ahead only in a folder that bears the cache's own name.
    if (folder.dirName() != QLatin1String(kCacheFolderName)) {
        return 0;
    }
    // The folder is opened without following a link and its entries are
    // examined with lstat semantics, so no link leads the deletion elsewhere.
    const int fd = ::open(QFile::encodeName(folder.absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    struct stat folder_info {};
    if (::fstat(fd, &folder_info) != 0 || !is_own_private_folder(folder_info)) {
        ::close(fd);
        return 0;
    }
    // From here on the listing owns the descriptor and closedir() closes it; only the earlier
    // exits close it themselves.
    DIR* listing = ::fdopendir(fd);
    if (listing == nullptr) {
        ::close(fd);
        return 0;
    }
    const qint64 limit = cut_off.toSecsSinceEpoch();
    int deleted = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (!name.endsWith(".png")) {
            continue;
        }
        struct stat info {};
        // Looked up relative to the open descriptor, so a folder swapped in under the same path
        // does not redirect the work. Links and subfolders are skipped.
        if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) {
            continue;
        }
        // Compared in whole seconds; a file dated exactly at the cut-off stays. Only deletions
        // that succeed are counted.
        if (static_cast<qint64>(info.st_mtime) < limit && ::unlinkat(fd, entry->d_name, 0) == 0) {
            ++deleted;
        }
    }
    ::closedir(listing);
    return deleted;
}

QString theme_cache_png_url(const QImage& image, const QString& prefix) {
    CacheSession& session = theme_cache_session();
    if (!session.pruned) {
        // Set before the work, so pruning is tried once per process even when it deletes nothing.
        session.pruned = true;
        prune_theme_cache(QDateTime::currentDateTime().addDays(-kPruneAgeDays));
    }
    if (image.isNull()) {
        return {};
    }
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
        return {};
    }
    // The name follows from the PNG bytes, so the same picture with the same prefix finds its
    // earlier file and needs no new write.
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(png, QCryptographicHash::Sha1).toHex().left(20));
    const QString name = QStringLiteral("%1-%2.png").arg(prefix, digest);
    const QDir folder = theme_cache_directory();
    if (!ensure_cache_folder(folder.absolutePath())) {
        return {};
    }
    const QString path = folder.filePath(name);
    if (path.isEmpty() || path.contains(QLatin1Char('@'))) {
        return {};
    }
    struct stat info {};
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &info) == 0) {
        // A link or folder under the expected name is refused, not replaced.
        if (!S_ISREG(info.st_mode)) {
            return {};
        }
        // A picture in use survives pruning; its times are set without opening it.
        (void)::utimensat(AT_FDCWD, native.constData(), nullptr, AT_SYMLINK_NOFOLLOW);
        return style_sheet_path(path);
    }
    // Only new files count against the limit: with 90 of 100 bytes used, a PNG of 10 bytes is
    // still written and one of 11 is not.
    if (session.written + png.size() > session.limit) {
        return {};
    }
    try {
        write_bytes_with_save_file(path, std::span(reinterpret_cast<const std::uint8_t*>(png.constData()),
                                                   static_cast<std::size_t>(png.size())));
    } catch (const std::exception&) {
        return {};
    }
    // Added only after the write succeeded, so a failed one uses up nothing.
    session.written += png.size();
    return style_sheet_path(path);
}

void set_theme_cache_session_limit_for_testing(std::int64_t bytes) {
    // The count restarts with the new limit, so earlier writes do not affect a test.
    theme_cache_session().limit = bytes;
    theme_cache_session().written = 0;
}

QString themed_scroll_gutter_url() {
    if (!has_active_custom_palette()) {
        return {};
    }
    BackdropCache& cache = backdrop_cache();
    if (cache.gutter_generation == theme_generation()) {
        return cache.gutter_url;
    }
    // Noted before the drawing, so an empty result is remembered too and a failed write is not
    // tried again until the theme changes.
    cache.gutter_generation = theme_generation();
    cache.gutter_url.clear();
    const QColor track = theme().canvas_scrollbar_track;
    const ThemeAssets* assets = active_theme_assets();
    if (assets != nullptr && !assets->backdrop.isNull() && assets->options.backdrop_mode == ThemeBackdropMode::Tile) {
        // As large as the backdrop, so it repeats at the same interval; the track colour shows
        // through transparent parts.
        QImage image(assets->backdrop.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(track);
        QPainter painter(&image);
        painter.drawImage(0, 0, assets->backdrop);
        // Painting has to be finished before the image is encoded.
        painter.end();
        cache.gutter_url = theme_cache_png_url(image, QStringLiteral("gutter"));
    } else if (track.rgb() != theme(active_color_scheme()).canvas_scrollbar_track.rgb()) {
        // Two diagonal pixels in a second shade make a fine checkerboard when the picture is
        // repeated.
        QImage image(2, 2, QImage::Format_ARGB32_Premultiplied);
        image.fill(track);
        // Dark tracks get lighter dots and light ones darker dots: (40, 40, 45) gives (54, 54,
        // 59). Clamping keeps a channel of 5 at 0 when 14 is taken off.
        const int delta = track.lightness() < 128 ? 14 : -14;
        const QColor dot(std::clamp(track.red() + delta, 0, 255), std::clamp(track.green() + delta, 0, 255),
                         std::clamp(track.blue() + delta, 0, 255));
        image.setPixelColor(0, 0, dot);
        image.setPixelColor(1, 1, dot);
        cache.gutter_url = theme_cache_png_url(image, QStringLiteral("gutter"));
    }
    // Empty when no tiled backdrop exists and the track has the same colour as in
    // theme(active_color_scheme()), or when no file could be supplied.
    return cache.gutter_url;
}

}  // namespace velmor::ui
