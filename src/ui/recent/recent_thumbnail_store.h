#pragma once

// Thumbnails of recent files kept on disk: one PNG per source file, named by
// the SHA-1 of its absolute path and stamped with the size and modification
// time it shows, or a small marker saying that none can be made for that
// stamp. The folder is private to the user (mode 0700) and every file is
// replaced atomically through a temporary file of its own, never through a
// link. No function reports an error: a failed write leaves no cached file.
// Any thread.

#include "core/process/path_location.h"
#include "ui/recent/recent_thumbnail_reader.h"
#include "ui/shell/open_records.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace velmor::ui {

// FileStamp (size and modification time) is the open records' own: one type
// for the thumbnails that the window hands in and those the store checks.

enum class RecentThumbnailReason : int {
    none = 0,
    network_location = 1,
    not_found = 2,
    unreadable_now = 3,
    cannot_preview = 4,
    network_unreachable = 5,
};

struct ThumbnailResult {
    QImage image;  // fitted to the display box, or null
    bool ok = false;
    bool reduced = false;   // scaled down to fit the box
    bool deferred = false;  // the preview pass found nothing: try the document pass
    RecentThumbnailReason reason = RecentThumbnailReason::none;
};

enum class SourceLocation : int { local = 0, network = 1, network_unnamed = 2 };

// The cache folder: VELMOR_RECENT_THUMBNAILS_DIR, else inside
// VELMOR_SETTINGS_DIR, else the application's local data folder; empty when
// none can be found (nothing is cached then).
[[nodiscard]] QString recent_thumbnails_directory();
// The thumbnail file of a source, or empty.
[[nodiscard]] QString recent_thumbnail_cache_file(const QString& source_path);
// The image to hand to the cache: at most 1024 pixels a side (fast scaling).
[[nodiscard]] QImage recent_thumbnail_source(const QImage& image);
void set_recent_thumbnail_network_roots_for_testing(const QStringList& roots);

// The absolute, cleaned path; empty for a blank path. Compared case-sensitively.
[[nodiscard]] QString thumbnail_key(const QString& path);
[[nodiscard]] QString cache_base_name(const QString& key);  // 40 lower-case hex digits
[[nodiscard]] QString cache_file_name(const QString& key);
[[nodiscard]] QString marker_file_name(const QString& key);
[[nodiscard]] bool is_cache_file_name(const QString& name);
[[nodiscard]] std::optional<FileStamp> current_file_stamp(const QString& path);

[[nodiscard]] SourceLocation source_location(const QString& key, const std::vector<MountEntry>& mounts,
                                             QString* root = nullptr);

[[nodiscard]] ThumbnailResult make_thumbnail(const QString& folder, const QString& key, const QImage& given,
                                             const std::optional<FileStamp>& given_stamp, QSize box,
                                             const std::vector<MountEntry>& mounts, RecentThumbnailPass pass,
                                             bool allow_network);
// From the cache or the given image alone; the source is never opened.
[[nodiscard]] ThumbnailResult network_thumbnail(const QString& folder, const QString& key, const QImage& given,
                                                const std::optional<FileStamp>& given_stamp, QSize box);

bool write_cache_file(const QString& folder, const QString& path, const QImage& image, const FileStamp& stamp);
void write_marker(const QString& folder, const QString& path, const FileStamp& stamp);
[[nodiscard]] QByteArray marker_text(const FileStamp& stamp);
[[nodiscard]] bool marker_is_valid(const QString& path, const FileStamp& stamp);
void delete_cache_files(const QString& folder, const QStringList& keys);
// Removes every cache file of the folder that belongs to none of the keys;
// files of other names are never touched.
void sweep_cache_files(const QString& folder, const QStringList& keep_keys);

[[nodiscard]] QImage display_image(QImage image);   // 8-bit RGBA
[[nodiscard]] QImage drawable_image(const QImage& image);

}  // namespace velmor::ui
