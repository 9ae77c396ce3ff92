#pragma once

// Release notes: reading a release history, choosing the sections of a range
// of versions, their Markdown, and fetching the published history.

#include <QDate>
#include <QLocale>
#include <QString>
#include <QUrl>

#include <functional>
#include <vector>

class QObject;

namespace velmor::ui {

inline constexpr const char* kReleaseNotesFilePath = "packaging/update_info.json";
inline constexpr qint64 kMaxReleaseHistoryBytes = 1048576;

struct ReleaseNotesSection {
    QString version;
    QDate date;
    QString notes;
};

struct ReleaseNotesSelection {
    std::vector<ReleaseNotesSection> sections;
    bool more_in_full_notes = false;
};

struct ReleaseNotesResult {
    bool loaded = false;
    std::vector<ReleaseNotesSection> sections;
    bool more_in_full_notes = false;
};

[[nodiscard]] std::vector<ReleaseNotesSection> parse_update_info(const QByteArray& json, const QString& language);
[[nodiscard]] ReleaseNotesSelection select_release_notes(const std::vector<ReleaseNotesSection>& sections,
                                                         const QString& from_version, const QString& to_version,
                                                         int max_sections);
[[nodiscard]] QString release_notes_date_text(const QDate& date, const QLocale& locale);
// Beside the update manifest: overriding its address moves the notes too.
[[nodiscard]] QUrl release_notes_url();
// Returns at once; `done` runs later on the context's thread, at most once.
void request_release_notes(QObject* context, const QString& from_version, const QString& to_version,
                           const QString& language, std::function<void(ReleaseNotesResult)> done, int timeout_ms);
[[nodiscard]] QString release_notes_markdown(const ReleaseNotesResult& result, const QLocale& locale);

}  // namespace velmor::ui
