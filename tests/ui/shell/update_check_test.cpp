/*
 * Checks the update check from version comparison to the finished answer. A manifest is JSON with
 * one entry per platform; inspecting it yields a status and, only if the entry is newer than the
 * running version, the update details. Addresses pass their own rules before they are used, and an
 * optional pinned download that breaks its rules is dropped without losing the update. The request
 * tests run the whole path through a local HTTP server, taking the manifest address from
 * VELMOR_UPDATE_MANIFEST_URL. Apart from the plain comparisons, the tests take 1.55 as the running
 * version.
 */
#include "ui/shell/update_check.h"

#include "support/loopback_http_server.h"
#include "support/scoped_env.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace velmor::ui {
namespace {

using test::LoopbackHttpServer;
using test::ScopedEnv;

TEST(UpdateVersions, CompareAsDottedNumbers) {
    struct Case {
        const char* candidate;
        const char* reference;
        bool newer;
    };
    // Parts compare as numbers, so 1.10 is above 1.9 and 1.6 is below 1.55, and a missing part
    // counts as zero, so 1.5 equals 1.5.0. Surrounding spaces and a leading v in either case are
    // ignored. A suffix, a sign or an empty part makes a version malformed, and the answer is then
    // false whichever side it is on.
    const Case cases[] = {
        {"1.10", "1.9", true},     {"1.55", "1.55", false},   {"1.55.1", "1.55", true},
        {"1.6", "1.55", false},    {" V1.56 ", "1.55", true}, {"1.5.0", "1.5", false},
        {"1.5", "1.5.0", false},   {"v1.6", "1.55.9", false}, {"1.56-beta", "1.55", false},
        {"1.55", "1.56-beta", false}, {"1.-2", "1.0", false}, {"1..2", "1.0", false},
        {".5", "0.1", false},      {"5.", "4", false},        {"", "1", false},
        {"v", "0", false},         {"2", "1.99.99", true},    {"1.+5", "1.0", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(update_version_is_newer(c.candidate, c.reference), c.newer) << c.candidate << " " << c.reference;
    }
}

TEST(UpdateVersions, APromptIsWantedUntilTheVersionIsSkipped) {
    EXPECT_TRUE(update_prompt_wanted("1.56", ""));
    EXPECT_FALSE(update_prompt_wanted("1.56", "1.56"));
    EXPECT_TRUE(update_prompt_wanted("1.57", "1.56"));
    // A version older than the skipped one is not offered either; only something newer brings the
    // prompt back.
    EXPECT_FALSE(update_prompt_wanted("1.55", "1.56"));
    // A skipped value that is no version suppresses nothing. The plain comparison would answer
    // false for it, so this case needs its own handling.
    EXPECT_TRUE(update_prompt_wanted("1.56", "later"));
}

TEST(UpdateStartupCheck, CountsCalendarDays) {
    // The zone is passed in because it decides where a day begins; UTC keeps the result
    // independent of the machine.
    const QTimeZone utc(QByteArrayLiteral("UTC"));
    const qint64 midnight = QDateTime(QDate(2026, 3, 10), QTime(0, 0), utc).toSecsSinceEpoch();
    // An interval of 0 days is due even when the last check was this very second.
    EXPECT_TRUE(startup_update_check_due(0, midnight, midnight, utc));
    // A last check of 0 counts as due.
    EXPECT_TRUE(startup_update_check_due(7, 0, midnight, utc));
    // A last check in the future, as after the clock was set back, does not hold up the next one.
    EXPECT_TRUE(startup_update_check_due(7, midnight + 60, midnight, utc));
    EXPECT_TRUE(startup_update_check_due(1, midnight - 60, midnight, utc));
    EXPECT_FALSE(startup_update_check_due(1, midnight + 60, midnight + 3600, utc));
    EXPECT_FALSE(startup_update_check_due(7, midnight - 6 * 86400, midnight, utc));
    // Just 6 days and 23 hours have passed, yet the dates are 7 days apart, so the check is due.
    // Comparing seconds would say no.
    EXPECT_TRUE(startup_update_check_due(7, midnight - 7 * 86400 + 3600, midnight, utc));
}

TEST(UpdateChecks, TheSwitchReadsAWholeNumber) {
    {
        // Each value lives in its own block, so it is undone before the next one is set.
        const ScopedEnv off("VELMOR_NO_UPDATE_CHECK", "1");
        EXPECT_FALSE(update_checks_available());
    }
    {
        const ScopedEnv zero("VELMOR_NO_UPDATE_CHECK", "0");
        EXPECT_TRUE(update_checks_available());
    }
    {
        // A word is not a number and does not switch the checks off.
        const ScopedEnv word("VELMOR_NO_UPDATE_CHECK", "yes");
        EXPECT_TRUE(update_checks_available());
    }
    // A null value removes the variable, so one set in the caller's environment cannot decide the
    // result.
    const ScopedEnv unset("VELMOR_NO_UPDATE_CHECK", nullptr);
    EXPECT_TRUE(update_checks_available());
}

TEST(UpdateChecks, OnlyHttpsOrLoopbackHttpIsSafe) {
    EXPECT_TRUE(update_address_is_safe(QUrl("https://example.org/m.json")));
    EXPECT_TRUE(update_address_is_safe(QUrl("http://127.0.0.1:8000/m.json")));
    EXPECT_TRUE(update_address_is_safe(QUrl("http://localhost/m.json")));
    EXPECT_TRUE(update_address_is_safe(QUrl("http://[::1]/m.json")));
    EXPECT_FALSE(update_address_is_safe(QUrl("http://example.org/m.json")));
    // A loopback host permits plain http but no other scheme, and https still needs a host, as the
    // next line shows.
    EXPECT_FALSE(update_address_is_safe(QUrl("ftp://127.0.0.1/m.json")));
    EXPECT_FALSE(update_address_is_safe(QUrl("https:///m.json")));
    // The test expects a Linux build, with a single platform name to look up.
    EXPECT_EQ(current_update_platforms().size(), 1);
    EXPECT_TRUE(current_update_platform().startsWith("linux-"));
}

// Wraps an entry in the outer manifest object. Passing another platform name gives a well-formed
// manifest that has nothing for the running system.
QByteArray manifest(const QJsonObject& entry, const QString& platform = current_update_platform()) {
    return QJsonDocument(QJsonObject{{"platforms", QJsonObject{{platform, entry}}}}).toJson();
}

// Holds the two fields an update needs, with a version above the 1.55 the tests pass as current.
// Tests for pinned downloads add their keys to it.
QJsonObject newer_entry() {
    return {{"version", "1.56"}, {"download_url", "https://example.org/get"}};
}

TEST(UpdateManifest, StatusesAndTexts) {
    const QString p = current_update_platform();
    struct Case {
        QByteArray data;
        UpdateCheckStatus status;
        QString text;
    };
    // An empty platforms object makes the manifest invalid, while one that only lists other
    // systems gets its own status. The version must be a string: the JSON number 1.56 is refused,
    // and a number could not tell 1.10 from 1.1. The last case is older than 1.55 and still
    // reports its relative address, so the address is checked before the versions are compared.
    const Case cases[] = {
        {manifest(newer_entry()), UpdateAvailable, "Update available: Velmor 1.56."},
        {manifest({{"version", " 1.55 "}, {"download_url", "https://example.org/get"}}), UpToDate,
         "Velmor is up to date (1.55)."},
        {"[1, 2]", InvalidManifest, "Update check failed: invalid update manifest."},
        {"{not json", InvalidManifest, "Update check failed: invalid update manifest."},
        {R"({"platforms": {}})", InvalidManifest, "Update check failed: invalid update manifest."},
        {manifest(newer_entry(), "macos"), NoManifestEntry,
         QString("Update check failed: no manifest entry for %1.").arg(p)},
        {manifest({{"version", 1.56}, {"download_url", "https://example.org/get"}}), InvalidVersion,
         "Update check failed: invalid version data."},
        {manifest({{"version", "1.56-beta"}, {"download_url", "https://example.org/get"}}), InvalidVersion,
         "Update check failed: invalid version data."},
        {manifest({{"version", "1.56"}, {"download_url", "ftp://example.org/get"}}), InvalidDownloadUrl,
         "Update check failed: invalid download URL."},
        {manifest({{"version", "1.50"}, {"download_url", "get/relative"}}), InvalidDownloadUrl,
         "Update check failed: invalid download URL."},
    };
    for (const Case& c : cases) {
        const UpdateCheckResult result = inspect_update_manifest(c.data, current_update_platforms(), "1.55");
        EXPECT_EQ(result.status, c.status) << c.data.toStdString();
        EXPECT_EQ(update_check_status_text(result), c.text) << c.data.toStdString();
        // Details are filled in for an available update only, so callers must check before reading
        // them.
        EXPECT_EQ(result.update.has_value(), c.status == UpdateAvailable);
    }
    const UpdateCheckResult empty = inspect_update_manifest(R"({"platforms": {}})", p, "1.55");
    EXPECT_EQ(empty.error, "missing platforms");
    // With no platform names to look up, the status is different from a manifest that lacks an
    // entry, although this manifest is fine.
    EXPECT_EQ(inspect_update_manifest(manifest(newer_entry()), QList<QString>{}, "1.55").status,
              UnsupportedPlatform);
    // The first name that has an entry answers.
    const UpdateCheckResult second =
        inspect_update_manifest(manifest(newer_entry(), "b"), QList<QString>{"a", "b"}, "1.55");
    EXPECT_EQ(second.status, UpdateAvailable);
    // The update records which of the given names matched, here the second.
    EXPECT_EQ(second.update->platform, "b");
    // The same version is no update, and the parser then returns nothing at all.
    EXPECT_FALSE(parse_update_manifest(manifest(newer_entry()), p, "1.56").has_value());
}

TEST(UpdateManifest, NetworkTexts) {
    // A fresh result has no HTTP status and no error text. The four messages cover the
    // combinations: each part appears only if it is set, and the error moves into brackets when
    // there is a status.
    UpdateCheckResult result;
    result.status = NetworkError;
    EXPECT_EQ(update_check_status_text(result), "Update check failed.");
    result.error = "Host not found";
    EXPECT_EQ(update_check_status_text(result), "Update check failed: Host not found.");
    result.http_status = 404;
    EXPECT_EQ(update_check_status_text(result), "Update check failed: HTTP 404 (Host not found).");
    result.error.clear();
    EXPECT_EQ(update_check_status_text(result), "Update check failed: HTTP 404.");
}

TEST(UpdateManifest, PinnedDownloadsFollowTheRules) {
    // Removes any manifest address inherited from the environment, so the cases run under the
    // default rules.
    const ScopedEnv no_override("VELMOR_UPDATE_MANIFEST_URL", nullptr);
    const QString hex(64, QLatin1Char('a'));
    struct Case {
        QJsonValue url;
        QJsonValue size;
        QJsonValue sha;
        QJsonValue min_version;  // undefined: no key
        bool kept;
    };
    // The size must be a number from 1 to 2147483648 bytes, the upper limit included, and the hash
    // exactly 64 hex digits in either case. Plain http is refused here even for loopback. A
    // minimum version equal to the running 1.55 is met, 1.60 is not. Leaving that key out is fine,
    // but a null value drops the installer.
    const Case cases[] = {
        {"https://example.org/i.bin", 10, hex, QJsonValue::Undefined, true},
        {"https://example.org/i.bin", 2147483648.0, hex.toUpper(), QJsonValue::Undefined, true},
        {"https://example.org/i.bin", 0, hex, QJsonValue::Undefined, false},
        {"https://example.org/i.bin", 2147483649.0, hex, QJsonValue::Undefined, false},
        {"https://example.org/i.bin", "10", hex, QJsonValue::Undefined, false},
        {"https://example.org/i.bin", 10, hex.left(63), QJsonValue::Undefined, false},
        {"https://example.org/i.bin", 10, hex.left(63) + "g", QJsonValue::Undefined, false},
        {"http://example.org/i.bin", 10, hex, QJsonValue::Undefined, false},
        {"http://127.0.0.1/i.bin", 10, hex, QJsonValue::Undefined, false},
        {"https://example.org/i.bin", 10, hex, "1.60", false},
        {"https://example.org/i.bin", 10, hex, "1.55", true},
        {"https://example.org/i.bin", 10, hex, QJsonValue::Null, false},
    };
    for (const Case& c : cases) {
        QJsonObject entry = newer_entry();
        entry.insert("installer_url", c.url);
        entry.insert("installer_size", c.size);
        entry.insert("installer_sha256", c.sha);
        if (!c.min_version.isUndefined()) {
            entry.insert("installer_min_version", c.min_version);
        }
        const auto info = parse_update_manifest(manifest(entry), current_update_platform(), "1.55");
        // A refused installer does not cost the user the update itself.
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(update_has_installer(*info), c.kept) << QJsonDocument(entry).toJson().toStdString();
        if (c.kept) {
            // The hash is stored in lower case, also for the case that supplied it in capitals.
            EXPECT_EQ(info->installer_sha256, hex.toLatin1());
            EXPECT_EQ(update_direct_download_url(*info, false), QUrl(c.url.toString()));
        } else {
            // Without a usable installer the direct address falls back to the entry's ordinary
            // download address.
            EXPECT_EQ(update_direct_download_url(*info, false), QUrl("https://example.org/get"));
        }
    }
}

TEST(UpdateManifest, PinnedAppImagesNeedTheReleasePrefixOrTheOverride) {
    QJsonObject entry = newer_entry();
    entry.insert("appimage_install_url", "https://elsewhere.example/Velmor.AppImage");
    entry.insert("appimage_install_size", 100);
    entry.insert("appimage_install_sha256", QString(64, QLatin1Char('0')));
    {
        // Without the override, https alone is not enough: the address on another host is dropped,
        // and one that starts with the release prefix is kept.
        const ScopedEnv no_override("VELMOR_UPDATE_MANIFEST_URL", nullptr);
        const auto info = parse_update_manifest(manifest(entry), current_update_platform(), "1.55");
        EXPECT_FALSE(update_has_appimage_install(*info));
        // For an AppImage the fallback is the fixed AppImage address, not the download address of
        // the entry.
        EXPECT_EQ(update_direct_download_url(*info, true), QUrl(kAppImageDownloadUrl));
        entry.insert("appimage_install_url", QString(kAppImageReleaseDownloadPrefix) + "Velmor.AppImage");
        EXPECT_TRUE(update_has_appimage_install(
            *parse_update_manifest(manifest(entry), current_update_platform(), "1.55")));
    }
    // A set manifest address lifts the need for the release prefix, so a local server can supply
    // the file over plain http.
    const ScopedEnv overridden("VELMOR_UPDATE_MANIFEST_URL", "http://127.0.0.1:1/m.json");
    entry.insert("appimage_install_url", "http://127.0.0.1:1/Velmor.AppImage");
    EXPECT_TRUE(update_has_appimage_install(
        *parse_update_manifest(manifest(entry), current_update_platform(), "1.55")));
    // Being set never lets plain http reach another host.
    entry.insert("appimage_install_url", "http://example.org/Velmor.AppImage");
    EXPECT_FALSE(update_has_appimage_install(
        *parse_update_manifest(manifest(entry), current_update_platform(), "1.55")));
}

// Runs one check against the address and waits for its answer.
std::optional<UpdateCheckResult> check_once(const QString& address) {
    // A null string removes the variable, which stands for no address at all. The temporary byte
    // array lives until the end of this declaration, so its pointer is still valid inside the
    // constructor.
    const ScopedEnv url("VELMOR_UPDATE_MANIFEST_URL", address.isNull() ? nullptr : address.toUtf8().constData());
    // If the wait runs out, this object goes away with the function, and a late answer then cannot
    // reach the lambda, which refers to locals that no longer exist.
    QObject context;
    std::optional<UpdateCheckResult> answer;
    int calls = 0;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Ends the wait after 30 seconds, so a lost answer shows up as an empty result and not as a
    // hanging test.
    limit.start(30000);
    request_update_check(&context, "1.55", [&](UpdateCheckResult result) {
        ++calls;
        answer = std::move(result);
        loop.quit();
    });
    // Quitting a loop that is not yet running has no effect, so an answer given inside the request
    // call itself would leave this waiting until the time limit.
    loop.exec();
    // The callback may run once at most; zero calls are left for the caller to notice from the
    // empty result.
    EXPECT_LE(calls, 1);
    return answer;
}

TEST(UpdateRequest, AnswersFromALoopbackServer) {
    LoopbackHttpServer server;
    server.set("/newer.json", {200, manifest(newer_entry()), {}});
    server.set("/current.json", {200, manifest({{"version", "1.55"}, {"download_url", "https://e.org/"}}), {}});
    server.set("/bad.json", {200, "{\"platforms\": 3", {}});
    server.set("/away.json", {302, {}, "Location: http://example.invalid/newer.json\r\n"});
    // The redirect target needs the server's own address, which is known only once the server
    // exists.
    server.set("/here.json", {302, {}, "Location: " + server.url("/newer.json").toLatin1() + "\r\n"});
    struct Case {
        const char* path;
        UpdateCheckStatus status;
        int http_status;
    };
    // The first three take their status from the manifest and leave the HTTP status at 0. Nothing
    // is set for /missing.json, which gives 404. A redirect is followed to the loopback server but
    // not over plain http to another host, and that refusal carries no HTTP status, not even 302.
    const Case cases[] = {
        {"/newer.json", UpdateAvailable, 0}, {"/current.json", UpToDate, 0}, {"/bad.json", InvalidManifest, 0},
        {"/missing.json", NetworkError, 404}, {"/away.json", NetworkError, 0}, {"/here.json", UpdateAvailable, 0},
    };
    for (const Case& c : cases) {
        const auto result = check_once(server.url(c.path));
        ASSERT_TRUE(result.has_value()) << c.path;
        EXPECT_EQ(result->status, c.status) << c.path;
        EXPECT_EQ(result->http_status, c.http_status) << c.path;
    }
    // Only the start of the text is compared, because the words in brackets come from the network
    // layer.
    const auto missing = check_once(server.url("/missing.json"));
    EXPECT_TRUE(update_check_status_text(*missing).startsWith("Update check failed: HTTP 404")) <<
        update_check_status_text(*missing).toStdString();
}

TEST(UpdateRequest, NoAddressOrAnInsecureOneFailsWithoutTheNetwork) {
    // The null string leaves the variable unset. The failure carries no error text, so the short
    // message is shown.
    const auto none = check_once(QString());
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(none->status, NetworkError);
    EXPECT_EQ(update_check_status_text(*none), "Update check failed.");
    // A refused address gives the same status as a missing one, but with an error text that tells
    // the two apart.
    const auto plain = check_once("http://example.org/manifest.json");
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->status, NetworkError);
    EXPECT_FALSE(plain->error.isEmpty());
}

TEST(UpdateRequest, AGoneContextIsNeverAnswered) {
    LoopbackHttpServer server;
    server.set("/newer.json", {200, manifest(newer_entry()), {}});
    const ScopedEnv url("VELMOR_UPDATE_MANIFEST_URL", server.url("/newer.json").toUtf8().constData());
    bool called = false;
    // Held by a pointer so that it can be destroyed in the middle of the test.
    auto context = std::make_unique<QObject>();
    request_update_check(context.get(), "1.55", [&](UpdateCheckResult) { called = true; });
    // A null context is treated like one that is gone: the callback does not run.
    request_update_check(nullptr, "1.55", [&](UpdateCheckResult) { called = true; });
    // No event loop has run since the request, so its answer cannot have been delivered yet and
    // the context is gone before it could be.
    context.reset();
    // A check started after the gone one has answered, so the gone one would have too.
    EXPECT_TRUE(check_once(server.url("/newer.json")).has_value());
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace velmor::ui
