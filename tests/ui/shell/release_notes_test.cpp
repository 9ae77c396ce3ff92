/*
 * Follows release notes from a JSON history to the text shown for an update: parsing with a
 * language choice, selecting a version range, writing Markdown and fetching over HTTP. The first
 * tests call these steps directly on small histories held in memory. The fetch tests take the
 * manifest address from an environment variable and let a loopback server answer for the history
 * file. Results arrive through a callback, so those tests run an event loop until it has been
 * called.
 */
#include "ui/shell/release_notes.h"

#include "support/loopback_http_server.h"
#include "support/scoped_env.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace velmor::ui {
namespace {

using test::LoopbackHttpServer;
using test::ScopedEnv;

// The notes are any JSON value, not just an object, so that malformed entries can be built too. An
// empty date leaves the field out.
QJsonObject release(const QString& version, const QJsonValue& notes, const QString& date = {}) {
    QJsonObject element{{"version", version}, {"notes", notes}};
    if (!date.isEmpty()) {
        element.insert("date", date);
    }
    return element;
}

QByteArray history(const QJsonArray& releases) {
    return QJsonDocument(QJsonObject{{"format", 1}, {"releases", releases}}).toJson();
}

QStringList versions(const std::vector<ReleaseNotesSection>& sections) {
    QStringList list;
    for (const ReleaseNotesSection& section : sections) {
        list.push_back(section.version);
    }
    return list;
}

TEST(ReleaseNotesHistory, ReadsVersionsOnceAndTheBestLanguage) {
    // Three of the eight entries survive. "1.5.0" equals "1.5" and the first one wins; the beta
    // version, the entry with neither German nor English, the notes given as a string and the
    // numeric version are skipped.
    const QByteArray data = history({
        release("1.5", QJsonObject{{"en", "first"}}, "2025-01-15"),
        release("1.5.0", QJsonObject{{"en", "again"}}),
        release("v1.6", QJsonObject{{"DE", "deutsch"}, {"en", "english"}}),
        release("1.7", QJsonObject{{"de_de", "   "}, {"de", "kurz"}, {"en", "long"}}),
        release("1.8-beta", QJsonObject{{"en", "no"}}),
        release("1.9", QJsonObject{{"fr", "non"}}),
        release("2.0", QJsonValue("not an object")),
        QJsonObject{{"version", 2.1}, {"notes", QJsonObject{{"en", "number"}}}},
    });
    const auto german = parse_update_info(data, "de_DE");
    EXPECT_EQ(versions(german), (QStringList{"1.5", "1.6", "1.7"}));
    EXPECT_EQ(german[0].notes, "first");
    EXPECT_EQ(german[0].date, QDate(2025, 1, 15));
    EXPECT_TRUE(german[1].date.isNull());
    // The language key "DE" matches the request "de_DE" whatever its case, and the "v" before 1.6
    // is gone from the version.
    EXPECT_EQ(german[1].notes, "deutsch");
    // The closest key, "de_de", holds only spaces, so the search goes on to "de" before it would
    // reach "en".
    EXPECT_EQ(german[2].notes, "kurz");
    EXPECT_EQ(parse_update_info(data, "")[1].notes, "english");
    // Here "releases" is an object instead of an array; this and unreadable JSON give an empty
    // list.
    EXPECT_TRUE(parse_update_info("{\"releases\": {}}", "en").empty());
    EXPECT_TRUE(parse_update_info("not json", "en").empty());
}

TEST(ReleaseNotesHistory, ChoosesTheRangeAndTellsWhenOlderNotesAreMissing) {
    auto sections = [](const QStringList& list) {
        std::vector<ReleaseNotesSection> result;
        for (const QString& version : list) {
            result.push_back({version, {}, "notes " + version});
        }
        return result;
    };
    struct Case {
        QStringList history;
        QString from;
        QString to;
        int max;
        QStringList chosen;
        bool more;
    };
    // The start version is excluded and the end version included. From 1.54, a history reaching
    // down to 1.55 has no gap, but one with 1.56 alone does and sets the flag. Versions compare by
    // number, so 1.10 follows 1.9. A maximum of 0 still keeps the newest section, 1.57, and the
    // two cut off set the flag. An unreadable start selects nothing, while an unreadable end
    // removes the upper limit.
    const Case cases[] = {
        {{"1.56", "1.55", "1.54"}, "1.54", "1.56", 10, {"1.56", "1.55"}, false},
        {{"1.56", "1.55"}, "1.54", "1.56", 10, {"1.56", "1.55"}, false},
        {{"1.56"}, "1.54", "1.56", 10, {"1.56"}, true},
        {{"1.11", "1.10"}, "1.9", "1.11", 10, {"1.11", "1.10"}, false},
        {{"1.55", "1.57", "1.56"}, "1.54", "1.57", 0, {"1.57"}, true},
        {{"1.56", "1.55"}, "later", "1.56", 10, {}, false},
        {{"1.58", "1.56", "1.55"}, "1.55", "newest", 10, {"1.58", "1.56"}, false},
        {{"1.58", "1.56", "1.55"}, "1.55", "1.56", 10, {"1.56"}, false},
    };
    for (const Case& c : cases) {
        const ReleaseNotesSelection selection = select_release_notes(sections(c.history), c.from, c.to, c.max);
        EXPECT_EQ(versions(selection.sections), c.chosen) << c.history.join(',').toStdString() << " from "
                                                          << c.from.toStdString();
        EXPECT_EQ(selection.more_in_full_notes, c.more) << c.history.join(',').toStdString();
    }
}

TEST(ReleaseNotesHistory, MarkdownHeadingsDatesAndTheOlderNotesLine) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(release_notes_date_text(QDate(2025, 1, 15), english), "January 15, 2025");
    EXPECT_TRUE(release_notes_date_text(QDate(), english).isEmpty());
    // The second section has no date, so its heading ends after the version. The final true adds
    // the closing line about older versions.
    ReleaseNotesResult result{true, {{"1.56", QDate(2025, 1, 15), "- one"}, {"1.55", {}, "two"}}, true};
    EXPECT_EQ(release_notes_markdown(result, english),
              "### Version 1.56 - January 15, 2025\n\n- one\n\n### Version 1.55\n\ntwo\n\n"
              "Older versions are in the full release notes.");
    // The sections are still filled in, but a result that was not loaded gives no text.
    result.loaded = false;
    EXPECT_TRUE(release_notes_markdown(result, english).isEmpty());
}

TEST(ReleaseNotesFetch, TheHistoryLiesBesideTheManifest) {
    // The file name, query and fragment of the manifest address are dropped, and the history path
    // is appended to the folder that remains.
    const ScopedEnv url("VELMOR_UPDATE_MANIFEST_URL", "https://example.org/updates/manifest.json?x=1#top");
    EXPECT_EQ(release_notes_url(), QUrl("https://example.org/updates/packaging/update_info.json"));
    const ScopedEnv none("VELMOR_UPDATE_MANIFEST_URL", nullptr);
    EXPECT_TRUE(release_notes_url().isEmpty());
}

// Runs one request to its end and returns an empty optional if no callback came in time. The
// callback writes to locals by reference, so the loop must finish before this function returns.
std::optional<ReleaseNotesResult> fetch_once(const QString& manifest_address) {
    const ScopedEnv url("VELMOR_UPDATE_MANIFEST_URL", manifest_address.toUtf8().constData());
    QObject context;
    std::optional<ReleaseNotesResult> answer;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Longer than the 20000 given to the request, so that the request can report its own timeout
    // first.
    limit.start(30000);
    request_release_notes(&context, "1.54", "1.56", "en", [&](ReleaseNotesResult result) {
        answer = std::move(result);
        loop.quit();
    }, 20000);
    loop.exec();
    return answer;
}

TEST(ReleaseNotesFetch, AHistoryOfOneMebibyteIsReadAndOneByteMoreIsNot) {
    QByteArray exact = history({release("1.56", QJsonObject{{"en", "new"}}), release("1.55", QJsonObject{{"en", "x"}})});
    // Trailing spaces are valid JSON whitespace, so the body reaches the exact limit and still
    // parses; one more space makes only its size wrong.
    exact.append(QByteArray(kMaxReleaseHistoryBytes - exact.size(), ' '));
    ASSERT_EQ(exact.size(), kMaxReleaseHistoryBytes);
    struct Case {
        QByteArray body;
        int status;
        bool loaded;
    };
    // The last body is valid, so there the 404 status alone must prevent loading.
    const Case cases[] = {
        {exact, 200, true},
        {exact + " ", 200, false},
        {"not json", 200, false},
        {exact, 404, false},
    };
    for (const Case& c : cases) {
        LoopbackHttpServer server;
        // Only the history is served; the manifest address is used just to work out where it lies.
        server.set("/u/packaging/update_info.json", {c.status, c.body, {}});
        const auto result = fetch_once(server.url("/u/manifest.json"));
        ASSERT_TRUE(result.has_value()) << c.body.size();
        EXPECT_EQ(result->loaded, c.loaded) << c.body.size() << " " << c.status;
        if (c.loaded) {
            EXPECT_EQ(versions(result->sections), (QStringList{"1.56", "1.55"}));
        }
    }
    // No manifest address: no notes, without the network.
    const ScopedEnv none("VELMOR_UPDATE_MANIFEST_URL", nullptr);
    QObject context;
    std::optional<bool> loaded;
    QEventLoop loop;
    // No timer guards this loop. The callback must come after exec has started, because a quit
    // before that has no effect and the loop would not end.
    request_release_notes(&context, "1.54", "1.56", "en", [&](ReleaseNotesResult result) {
        loaded = result.loaded;
        loop.quit();
    }, 20000);
    loop.exec();
    EXPECT_EQ(loaded, std::optional<bool>(false));
}

}  // namespace
}  // namespace velmor::ui
