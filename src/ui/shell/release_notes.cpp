/*
 * Fetches a published JSON release history and turns the part between two versions into Markdown.
 * request_release_notes downloads the bytes, finish_fetch passes them through parse_update_info
 * and select_release_notes, and release_notes_markdown renders the result. The state of one
 * request lives in a shared Fetch held by its timer and network callbacks; whichever ends it first
 * settles the result. A failed download, unreadable JSON and a range without sections look the
 * same to the caller: loaded is false.
 */
#include "ui/shell/release_notes.h"

#include "ui/shell/update_check.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace velmor::ui {

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("velmor::ui::UpdateAvailableDialog", text);
}

// Brings language tags to one spelling, so that "pt_BR" and "pt-br" compare equal.
QString language_key(const QString& text) {
    return text.trimmed().replace(QLatin1Char('_'), QLatin1Char('-')).toLower();
}

// Languages to try, best first: "pt_BR" gives "pt-br", "pt", "en". Only the part before the first
// dash becomes the second choice, and dropping duplicates leaves "en_US" with "en-us", "en".
QStringList language_list(const QString& language) {
    QStringList list;
    const QString wanted = language_key(language);
    if (!wanted.isEmpty()) {
        list.push_back(wanted);
        const qsizetype dash = wanted.indexOf(QLatin1Char('-'));
        if (dash > 0) {
            list.push_back(wanted.left(dash));
        }
    }
    list.push_back(QStringLiteral("en"));
    list.removeDuplicates();
    return list;
}

// Equality by version order rather than by text, so it agrees with the comparisons used for
// choosing and sorting.
bool same_version(const QString& a, const QString& b) {
    return !update_version_is_newer(a, b) && !update_version_is_newer(b, a);
}

struct Fetch {
    std::function<void(ReleaseNotesResult)> done;
    QString from_version;
    QString to_version;
    QString language;
    bool finished = false;
    QPointer<QNetworkAccessManager> manager;
};

// Ends a request once: the timer stays armed after a reply, and a reply can still finish after the
// timer, so later calls return at the flag.
void finish_fetch(const std::shared_ptr<Fetch>& fetch, const std::optional<QByteArray>& data) {
    if (fetch->finished) {
        return;
    }
    fetch->finished = true;
    ReleaseNotesResult result;
    if (data) {
        ReleaseNotesSelection selection = select_release_notes(parse_update_info(*data, fetch->language),
                                                               fetch->from_version, fetch->to_version, 10);
        result.loaded = !selection.sections.empty();
        result.sections = std::move(selection.sections);
        result.more_in_full_notes = selection.more_in_full_notes;
    }
    // Deleted later, because this may run inside a signal of the manager's own reply, which goes
    // with the manager.
    if (fetch->manager) {
        fetch->manager->deleteLater();
    }
    auto done = std::move(fetch->done);
    done(std::move(result));
}

}  // namespace

// Keeps the order of the history and skips single entries it cannot use; only bad JSON or a
// missing releases array empties the whole result at once.
std::vector<ReleaseNotesSection> parse_update_info(const QByteArray& json, const QString& language) {
    std::vector<ReleaseNotesSection> sections;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject() ||
        !document.object().value(QLatin1String("releases")).isArray()) {
        return sections;
    }
    const QStringList languages = language_list(language);
    for (const QJsonValue& value : document.object().value(QLatin1String("releases")).toArray()) {
        const QJsonObject element = value.toObject();
        if (!value.isObject() || !element.value(QLatin1String("version")).isString()) {
            continue;
        }
        QString version = element.value(QLatin1String("version")).toString().trimmed();
        if (version.startsWith(QLatin1Char('v')) || version.startsWith(QLatin1Char('V'))) {
            version.remove(0, 1);
        }
        // Compared only with sections already kept, so the first usable entry of a version wins;
        // an earlier one without notes does not block a later one.
        if (!is_dotted_version(version) ||
            std::any_of(sections.begin(), sections.end(),
                        [&](const ReleaseNotesSection& s) { return same_version(s.version, version); })) {
            continue;
        }
        const QJsonValue notes_value = element.value(QLatin1String("notes"));
        if (!notes_value.isObject()) {
            continue;
        }
        const QJsonObject notes = notes_value.toObject();
        QString text;
        for (const QString& wanted : languages) {
            // Keys are compared in normalised form, so a direct lookup would miss "pt_BR". Blank
            // notes count as absent, and the next language is tried.
            for (auto it = notes.begin(); it != notes.end() && text.isEmpty(); ++it) {
                if (language_key(it.key()) == wanted && it.value().isString()) {
                    text = it.value().toString().trimmed();
                }
            }
            if (!text.isEmpty()) {
                break;
            }
        }
        if (text.isEmpty()) {
            continue;
        }
        const QJsonValue date = element.value(QLatin1String("date"));
        sections.push_back({version, date.isString() ? QDate::fromString(date.toString().trimmed(), Qt::ISODate)
                                                     : QDate(),
                            text});
    }
    return sections;
}

// Takes versions above from_version up to and including to_version, newest first. For 1.4.0 to
// 1.6.0, a history of 1.7.0, 1.6.0, 1.5.0 and 1.4.0 gives 1.6.0 and 1.5.0; the 1.4.0 entry shows
// that the history reaches back far enough.
ReleaseNotesSelection select_release_notes(const std::vector<ReleaseNotesSection>& sections,
                                           const QString& from_version, const QString& to_version,
                                           int max_sections) {
    ReleaseNotesSelection selection;
    const ReleaseNotesSection* oldest = nullptr;
    bool covered = false;
    // A to_version that is not a dotted version sets no upper bound.
    const bool bounded = is_dotted_version(to_version);
    for (const ReleaseNotesSection& section : sections) {
        if (!is_dotted_version(section.version)) {
            continue;
        }
        if (oldest == nullptr || update_version_is_newer(oldest->version, section.version)) {
            oldest = &section;
        }
        if (!update_version_is_newer(section.version, from_version)) {
            covered = true;
            continue;
        }
        if (bounded && update_version_is_newer(section.version, to_version)) {
            continue;
        }
        if (std::none_of(selection.sections.begin(), selection.sections.end(),
                         [&](const ReleaseNotesSection& s) { return same_version(s.version, section.version); })) {
            selection.sections.push_back(section);
        }
    }
    std::stable_sort(selection.sections.begin(), selection.sections.end(),
                     [](const ReleaseNotesSection& a, const ReleaseNotesSection& b) {
                         return update_version_is_newer(a.version, b.version);
                     });
    // Without an entry at or below from_version the history may start too late, unless its oldest
    // version follows directly: from 1.4.2, an oldest of 1.4.3 leaves no room between, while 1.4.5
    // could hide 1.4.3 and 1.4.4.
    if (oldest != nullptr) {
        const auto from = dotted_version_numbers(from_version);
        const auto old = dotted_version_numbers(oldest->version);
        if (from && old && from->size() == old->size() && !from->isEmpty() &&
            from->mid(0, from->size() - 1) == old->mid(0, old->size() - 1) && old->back() == from->back() + 1) {
            covered = true;
        }
    }
    selection.more_in_full_notes = !selection.sections.empty() && !covered;
    // Cut only after sorting, so the oldest sections go. A max_sections of zero or less still
    // keeps one.
    const std::size_t limit = static_cast<std::size_t>(std::max(1, max_sections));
    if (selection.sections.size() > limit) {
        selection.sections.resize(limit);
        selection.more_in_full_notes = true;
    }
    return selection;
}

// Long date without the weekday: "dddd, MMMM d, yyyy" becomes "MMMM d, yyyy". The second pattern
// clears separators left at the end when the weekday came last. A format without a year falls back
// to the short one.
QString release_notes_date_text(const QDate& date, const QLocale& locale) {
    if (!date.isValid()) {
        return {};
    }
    static const QRegularExpression weekday(QStringLiteral("d{4}[\\s,\\x{060C}]*"));
    static const QRegularExpression trailing(QStringLiteral("[\\s,\\x{060C}]+$"));
    QString format = locale.dateFormat(QLocale::LongFormat);
    format.remove(weekday);
    format.remove(trailing);
    if (format.isEmpty() || !format.contains(QLatin1Char('y'))) {
        return locale.toString(date, QLocale::ShortFormat);
    }
    return locale.toString(date, format).trimmed();
}

QUrl release_notes_url() {
    const QUrl manifest = update_manifest_url();
    if (manifest.isEmpty()) {
        return {};
    }
    // Resolving replaces the last path segment of the manifest: /a/m.json gives
    // /a/packaging/update_info.json.
    QUrl url = manifest.resolved(QUrl(QString::fromLatin1(kReleaseNotesFilePath)));
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

void request_release_notes(QObject* context, const QString& from_version, const QString& to_version,
                           const QString& language, std::function<void(ReleaseNotesResult)> done, int timeout_ms) {
    if (context == nullptr || !done) {
        return;
    }
    auto fetch = std::make_shared<Fetch>();
    fetch->done = std::move(done);
    fetch->from_version = from_version;
    fetch->to_version = to_version;
    fetch->language = language;
    // Started before the host lookup, so timeout_ms covers lookup and download together. The timer
    // is bound to the context: if that is destroyed, the timer never fires and the callback does
    // not run.
    QTimer::singleShot(timeout_ms, context, [fetch] { finish_fetch(fetch, std::nullopt); });
    const QUrl address = release_notes_url();
    // The notes travel as the manifest does: https, or http to a loopback host.
    const QString host = update_address_is_safe(address) ? address.host(QUrl::FullyDecoded) : QString();
    QPointer<QObject> guard(context);
    resolve_host_first(
        context, host,
        [guard, fetch, address, timeout_ms](bool ok) {
            // The lookup may answer after the context has gone or the timer has ended the request.
            if (!guard || fetch->finished) {
                return;
            }
            if (!ok) {
                finish_fetch(fetch, std::nullopt);
                return;
            }
            auto* manager = new QNetworkAccessManager(guard.data());
            fetch->manager = manager;
            QNetworkReply* reply = manager->get(update_network_request(address, timeout_ms));
            const std::shared_ptr<bool> refused = follow_only_safe_redirects(reply);
            auto too_large = std::make_shared<bool>(false);
            QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                             [reply, too_large](qint64 received, qint64 total) {
                                 // The total is -1 while the length is unknown, so the received
                                 // count is checked too. The abort brings on finished, whose
                                 // handler reads the flag, so the flag is set first.
                                 if (received > kMaxReleaseHistoryBytes || total > kMaxReleaseHistoryBytes) {
                                     *too_large = true;
                                     reply->abort();
                                 }
                             });
            QObject::connect(reply, &QNetworkReply::finished, guard.data(), [reply, fetch, refused, too_large] {
                reply->deleteLater();
                if (*refused || *too_large || reply->error() != QNetworkReply::NoError) {
                    finish_fetch(fetch, std::nullopt);
                    return;
                }
                // One byte over the limit is asked for, so that a body of exactly 1048576 bytes
                // passes and a longer one is refused instead of cut.
                const QByteArray data = reply->read(kMaxReleaseHistoryBytes + 1);
                finish_fetch(fetch, data.size() <= kMaxReleaseHistoryBytes ? std::optional<QByteArray>(data)
                                                                           : std::nullopt);
            });
        },
        10000);
}

QString release_notes_markdown(const ReleaseNotesResult& result, const QLocale& locale) {
    if (!result.loaded) {
        return {};
    }
    QStringList blocks;
    for (const ReleaseNotesSection& section : result.sections) {
        const QString date = release_notes_date_text(section.date, locale);
        blocks.push_back(QStringLiteral("### ") + (date.isEmpty() ? tr("Version %1").arg(section.version)
                                                                   : tr("Version %1 - %2").arg(section.version, date)));
        blocks.push_back(section.notes);
    }
    if (result.more_in_full_notes) {
        blocks.push_back(tr("Older versions are in the full release notes."));
    }
    return blocks.join(QStringLiteral("\n\n"));
}

}  // namespace velmor::ui
