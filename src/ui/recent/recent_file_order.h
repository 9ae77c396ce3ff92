#pragma once

// Which recent files a list shows for a typed filter, in which order, with
// which short badge, and how paths are compared to tell which are open.
// Stateless; the recent menus' list and the start panel share them.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace velmor::ui {

enum class RecentFileSortKey : int { recent = 0, name = 1, type = 2, size = 3 };

// Path exactly as listed -> size in bytes; missing or negative is unknown.
using RecentFileSizes = QHash<QString, long long>;

// The simplified filter split at blanks; empty for a blank filter.
[[nodiscard]] QStringList recent_filter_tokens(const QString& filter);
// Every token must match, without letter case: a token with "/" or "\" anywhere
// in the native path; "*.ext" or ".ext" at the end of the file name; any other
// token (a leading "*" kept) anywhere in the file name. No tokens match all.
[[nodiscard]] bool recent_path_matches(const QString& path, const QStringList& tokens);
// The cleaned absolute path, case-folded only where the file system folds
// case, so that X.psd and x.psd stay two files on Linux. Links are not resolved.
[[nodiscard]] QString recent_open_path_key(const QString& path);
// The translated word "open" of the open marker.
[[nodiscard]] QString recent_open_marker_text();

// "recent", "name", "type" or "size"; "recent" for a value out of range.
[[nodiscard]] QString recent_file_sort_key_token(RecentFileSortKey key);
// Exactly one of the four tokens, case-sensitive; nothing otherwise.
[[nodiscard]] std::optional<RecentFileSortKey> recent_file_sort_key_from_token(const QString& token);

// "1023 B", "1.0 KB", "10 KB", "1.0 MB" ... up to TB; empty when negative.
[[nodiscard]] QString recent_file_size_badge_text(long long bytes);
// Upper-case suffix for type, the size badge for size, empty otherwise.
[[nodiscard]] QString recent_file_badge_text(RecentFileSortKey key, const QString& path, long long bytes);

// A new list in the key's order; stable, so equal entries keep the given
// (recency) order in both directions. Size: largest first, unknown sizes last
// in given order. Name and type: natural, case-insensitive order of file names
// (type: suffix first); the folder plays no part.
[[nodiscard]] QList<QString> sorted_recent_paths(const QList<QString>& paths, RecentFileSortKey key, bool reversed,
                                                 const RecentFileSizes& sizes);

}  // namespace velmor::ui
