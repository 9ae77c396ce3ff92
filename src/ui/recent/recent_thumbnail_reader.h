#pragma once

// One file of the recent list turned into a small picture, or the reason it
// cannot be, without reading more of the file than fixed caps allow. Two
// passes: a cheap preview pass (embedded previews, framework images decoded
// at reduced size) and, only when it asks for it, a document pass that
// decodes the whole file with the program's readers and flattens it. Every
// canvas is held to 40 million pixels before pixels are allocated.
//
// Any thread, several at once; each call opens, reads and closes the file
// itself. Nothing here throws.

#include <QImage>
#include <QString>

namespace velmor::ui {

enum class RecentThumbnailPass : int { preview = 0, document = 1 };

struct RecentThumbnailLimits {
    long long max_file_bytes = 0;           // every file but PSD and Paint.NET
    long long max_layered_file_bytes = 0;   // PSD and Paint.NET
    long long max_preview_scan_bytes = 0;   // zip-based and camera raw files read whole for a preview
    long long max_document_read_bytes = 0;  // the largest file the document pass decodes
};

inline constexpr RecentThumbnailLimits kRecentThumbnailLocalLimits{536870912, 536870912, 268435456, 100663296};
inline constexpr RecentThumbnailLimits kRecentThumbnailNetworkLimits{67108864, 536870912, 67108864, 33554432};

enum class RecentThumbnailOutcome : int {
    ready = 0,           // image holds the thumbnail
    no_thumbnail = 1,    // none can be made; remember that
    needs_document = 2,  // the preview pass found nothing; the document pass may
    retry_later = 3,     // unreadable now, cancelled, or the platform decoder failed
};

struct RecentThumbnailReadResult {
    QImage image;  // null unless ready
    RecentThumbnailOutcome outcome = RecentThumbnailOutcome::no_thumbnail;
};

// `file_size` is the size the caller measured; no cap trusts anything else
// and no more bytes than it are read. The document pass returns the image at
// full document size.
[[nodiscard]] RecentThumbnailReadResult read_recent_thumbnail(const QString& path, long long file_size,
                                                              RecentThumbnailPass pass,
                                                              const RecentThumbnailLimits& limits) noexcept;

// True for files drawn from vector data (SVG).
[[nodiscard]] bool recent_thumbnail_is_drawn(const QString& path) noexcept;

// Process-wide counters for tests; they never reset.
[[nodiscard]] int recent_thumbnail_document_reads_for_testing() noexcept;
[[nodiscard]] int recent_thumbnail_file_opens_for_testing() noexcept;

}  // namespace velmor::ui
