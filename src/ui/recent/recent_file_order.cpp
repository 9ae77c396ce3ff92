/*
 * Turns the recent paths into what a list shows: it filters them by typed tokens, sorts them by a
 * key and gives short badge texts. The matching, the sort and the type badge all cut the file name
 * out of the native path with the same helpers, so they agree on what name and suffix mean.
 * Sorting works on indexes into the given list and builds a new list at the end through in_order.
 * The functions keep no state between calls.
 */
#include "ui/recent/recent_file_order.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "ui/export/image_sequence_import.h"
#include "ui/shell/open_records.h"

namespace velmor::ui {

namespace {

// Both slashes count on every platform; recent_path_matches then converts the token to native
// separators before it searches the path.
[[nodiscard]] bool is_path_token(const QString& token) {
    return token.contains(QLatin1Char('/')) || token.contains(QLatin1Char('\\'));
}

[[nodiscard]] bool name_token_matches(const QString& token, const QString& name) {
    QString bare = token;
    if (bare.startsWith(QLatin1Char('*'))) {
        bare.remove(0, 1);
    }
    // An ending needs at least one character after the dot. "*.psd" and ".psd" both match
    // "Cat.PSD", while a lone "." or "*." goes on to the plain search below, which uses the token
    // with its star.
    if (bare.startsWith(QLatin1Char('.')) && bare.size() >= 2) {
        return name.endsWith(bare, Qt::CaseInsensitive);
    }
    return name.contains(token, Qt::CaseInsensitive);
}

[[nodiscard]] QString file_name_of(const QString& native_path) {
    // With no separator both searches give -1, so mid(0) returns the whole string; a path that
    // ends in a separator gives an empty name.
    const qsizetype slash = std::max(native_path.lastIndexOf(QLatin1Char('/')),
                                     native_path.lastIndexOf(QDir::separator()));
    return native_path.mid(slash + 1);
}

[[nodiscard]] QString suffix_of(const QString& name) {
    // Only the last dot counts: "a.tar.gz" gives "gz", ".profile" gives "profile", and "a." or "a"
    // gives an empty suffix.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

// Every index in the order must be valid for the list of paths; nothing is checked here.
[[nodiscard]] QList<QString> in_order(const QList<QString>& paths, const std::vector<qsizetype>& order) {
    QList<QString> result;
    result.reserve(static_cast<qsizetype>(order.size()));
    for (const qsizetype index : order) {
        result.append(paths[index]);
    }
    return result;
}

}  // namespace

QStringList recent_filter_tokens(const QString& filter) {
    // simplified() turns tabs, line breaks and runs of blanks into single blanks, so a split at
    // the blank is enough.
    return filter.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

bool recent_path_matches(const QString& path, const QStringList& tokens) {
    if (tokens.isEmpty()) {
        return true;
    }
    const QString native = QDir::toNativeSeparators(path);
    const QString name = file_name_of(native);
    return std::all_of(tokens.begin(), tokens.end(), [&](const QString& token) {
        if (is_path_token(token)) {
            return native.contains(QDir::toNativeSeparators(token), Qt::CaseInsensitive);
        }
        return name_token_matches(token, name);
    });
}

QString recent_open_path_key(const QString& path) {
    // "/a/./x.psd" and "/a/b/../x.psd" give the same key. A relative path is resolved against the
    // current directory, so its key changes with that directory.
    const QString cleaned = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return path_names_fold_case(cleaned) ? cleaned.toCaseFolded() : cleaned;
}

QString recent_open_marker_text() {
    return QCoreApplication::translate("velmor::ui::RecentFileDelegate", "open");
}

QString recent_file_sort_key_token(RecentFileSortKey key) {
    switch (key) {
    case RecentFileSortKey::name:
        return QStringLiteral("name");
    case RecentFileSortKey::type:
        return QStringLiteral("type");
    case RecentFileSortKey::size:
        return QStringLiteral("size");
    case RecentFileSortKey::recent:
        break;
    }
    return QStringLiteral("recent");
}

std::optional<RecentFileSortKey> recent_file_sort_key_from_token(const QString& token) {
    // Goes through recent_file_sort_key_token so that both directions share one spelling; a new
    // key must be added to this list to be readable.
    for (const RecentFileSortKey key :
         {RecentFileSortKey::recent, RecentFileSortKey::name, RecentFileSortKey::type, RecentFileSortKey::size}) {
        if (token == recent_file_sort_key_token(key)) {
            return key;
        }
    }
    return std::nullopt;
}

QString recent_file_size_badge_text(long long bytes) {
    if (bytes < 0) {
        return {};
    }
    QLocale locale;
    // Keeps 1023 from showing as "1,023" in locales that group digits.
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    if (bytes < 1024) {
        return QCoreApplication::translate("velmor::ui::StartPanel", "%1 B").arg(locale.toString(bytes));
    }
    constexpr int terabytes = 4;
    double value = static_cast<double>(bytes) / 1024.0;
    int unit = 1;
    while (value >= 1024.0 && unit < terabytes) {
        value /= 1024.0;
        ++unit;
    }
    // 1023.5 KB would show as "1024 KB": it is the next unit's 1.0.
    bool rolled = false;
    // For example 1048064 bytes are 1023.5 KB, which become 0.9995 MB and show as "1.0 MB".
    // Terabytes have no next unit, so they keep growing as a number.
    if (unit < terabytes && value >= 1023.5) {
        value /= 1024.0;
        ++unit;
        rolled = true;
    }
    // The bound is 9.95 and not 10 because 9.96 with one decimal would read "10.0": 10200 bytes
    // are 9.96 KB and show as "10 KB".
    const QString number = locale.toString(value, 'f', value < 9.95 || rolled ? 1 : 0);
    switch (unit) {
    case 1:
        return QCoreApplication::translate("velmor::ui::StartPanel", "%1 KB").arg(number);
    case 2:
        return QCoreApplication::translate("velmor::ui::StartPanel", "%1 MB").arg(number);
    case 3:
        return QCoreApplication::translate("velmor::ui::StartPanel", "%1 GB").arg(number);
    default:
        return QCoreApplication::translate("velmor::ui::StartPanel", "%1 TB").arg(number);
    }
}

QString recent_file_badge_text(RecentFileSortKey key, const QString& path, long long bytes) {
    switch (key) {
    case RecentFileSortKey::type:
        return suffix_of(file_name_of(QDir::toNativeSeparators(path))).toUpper();
    case RecentFileSortKey::size:
        return recent_file_size_badge_text(bytes);
    case RecentFileSortKey::recent:
    case RecentFileSortKey::name:
        break;
    }
    return {};
}

QList<QString> sorted_recent_paths(const QList<QString>& paths, RecentFileSortKey key, bool reversed,
                                   const RecentFileSizes& sizes) {
    const qsizetype count = paths.size();
    if (key == RecentFileSortKey::size) {
        std::vector<std::pair<long long, qsizetype>> known;
        std::vector<qsizetype> unknown;
        for (qsizetype index = 0; index < count; ++index) {
            const auto found = sizes.constFind(paths[index]);
            if (found != sizes.cend() && found.value() >= 0) {
                known.emplace_back(found.value(), index);
            } else {
                unknown.push_back(index);
            }
        }
        // Compares sizes only, never the index, so that equal sizes stay in the given order in
        // both directions.
        std::stable_sort(known.begin(), known.end(), [reversed](const auto& a, const auto& b) {
            return reversed ? a.first < b.first : a.first > b.first;
        });
        std::vector<qsizetype> order;
        order.reserve(static_cast<std::size_t>(count));
        for (const auto& entry : known) {
            order.push_back(entry.second);
        }
        // Unknown sizes join after the sort, so reversing cannot bring them to the front: sizes 5,
        // unknown, 9 give 9, 5, unknown, or reversed 5, 9, unknown.
        order.insert(order.end(), unknown.begin(), unknown.end());
        return in_order(paths, order);
    }
    // The given order is the recency order, so here reversing really flips the list. A key value
    // out of range is treated the same way.
    if (key != RecentFileSortKey::name && key != RecentFileSortKey::type) {
        QList<QString> result = paths;
        if (reversed) {
            std::reverse(result.begin(), result.end());
        }
        return result;
    }
    const bool by_type = key == RecentFileSortKey::type;
    // Names and suffixes are cut out once per path, since the comparison below runs many times for
    // each entry.
    std::vector<QString> names;
    std::vector<QString> suffixes;
    names.reserve(static_cast<std::size_t>(count));
    for (const QString& path : paths) {
        names.push_back(file_name_of(QDir::toNativeSeparators(path)));
        if (by_type) {
            suffixes.push_back(suffix_of(names.back()));
        }
    }
    const QCollator collator = natural_name_collator();
    const auto less = [&](qsizetype a, qsizetype b) {
        if (by_type) {
            const int order = collator.compare(suffixes[a], suffixes[b]);
            if (order != 0) {
                return order < 0;
            }
        }
        return collator.compare(names[a], names[b]) < 0;
    };
    std::vector<qsizetype> order(static_cast<std::size_t>(count));
    for (qsizetype index = 0; index < count; ++index) {
        order[static_cast<std::size_t>(index)] = index;
    }
    // Swaps the arguments instead of reversing the sorted result: "a/x.png" and "b/x.png" compare
    // equal and must keep their given order in both directions.
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return reversed ? less(b, a) : less(a, b); });
    return in_order(paths, order);
}

}  // namespace velmor::ui
