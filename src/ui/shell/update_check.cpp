/*
 * Fetches a JSON manifest, decides whether it offers a newer version and reports the outcome as
 * one UpdateCheckResult. request_update_check tests the address, has the host resolved on a worker
 * thread, and then start_manifest_request downloads the manifest and passes the bytes to
 * inspect_update_manifest. That function picks the platform's entry, compares versions and adds
 * the optional download fields. The callback comes through the event loop and is dropped once the
 * context object is gone. Manifest parsing and version comparison use no network and can be called
 * alone.
 */
#include "ui/shell/update_check.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>

#include <memory>
#include <mutex>
#include <thread>

#include <netdb.h>
#include <sys/socket.h>
#include <sys/types.h>

namespace velmor::ui {

namespace {

constexpr int kUpdateRequestTimeoutMs = 10000;

// A download whose expected size and SHA-256 come with its address. read_pinned_download returns
// one only after all three have passed its checks.
struct PinnedDownload {
    QUrl url;
    qint64 size = 0;
    QByteArray sha256;
};

// Shared by the worker thread, the timeout timer and the context's destroyed handler. Once these
// are set up, the other two fields are touched only under the mutex. "finished" means one side has
// claimed the outcome, which keeps the callback to a single call; a null context means there is no
// object left to post to.
struct HostResolveState {
    std::mutex mutex;
    QObject* context = nullptr;
    bool finished = false;
};

bool manifest_variable_set() {
    return qEnvironmentVariableIsSet("VELMOR_UPDATE_MANIFEST_URL");
}

// Gives "v1.20.3" as {1, 20, 3}, with any number of parts. One leading "v" or "V" is dropped.
// Texts such as "1..2" or "1.2-beta" give nullopt, because each part has to be a whole number that
// fits 64 bits.
std::optional<QList<qint64>> parse_dotted_version(QString text) {
    text = text.trimmed();
    if (text.startsWith(QLatin1Char('v')) || text.startsWith(QLatin1Char('V'))) {
        text.remove(0, 1);
    }
    if (text.isEmpty()) {
        return std::nullopt;
    }
    QList<qint64> numbers;
    for (const QString& part : text.split(QLatin1Char('.'))) {
        bool ok = false;
        const qint64 number = part.toLongLong(&ok, 10);
        // toLongLong accepts a sign, and "+1" or "-0" would pass the test for negative numbers, so
        // signs are refused by their text.
        if (!ok || number < 0 || part.startsWith(QLatin1Char('+')) || part.startsWith(QLatin1Char('-'))) {
            return std::nullopt;
        }
        numbers.push_back(number);
    }
    return numbers;
}

bool is_download_url_usable(const QUrl& url) {
    return url.isValid() && !url.isRelative() &&
           (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

// A missing key or a value that is not a string gives an empty URL, which the callers' own checks
// then turn down.
QUrl lenient_url(const QJsonObject& entry, const QString& key) {
    return QUrl(entry.value(key).toString().trimmed(), QUrl::TolerantMode);
}

// All or nothing: a failed check gives nullopt, and the update is still reported, only without
// this download. The prefix "installer" reads the keys "installer_url", "installer_size" and
// "installer_sha256".
std::optional<PinnedDownload> read_pinned_download(const QJsonObject& entry, const QString& current_version,
                                                   const QString& prefix, const QString& min_version_key) {
    // A minimum above the running version withholds the download: with a minimum of 2.0, version
    // 1.9 gets none and 2.0 does. A minimum that is present but unreadable withholds it too; an
    // absent one sets no limit.
    if (entry.contains(min_version_key)) {
        const QString minimum = entry.value(min_version_key).toString().trimmed();
        if (!parse_dotted_version(minimum) || update_version_is_newer(minimum, current_version)) {
            return std::nullopt;
        }
    }
    PinnedDownload pinned;
    pinned.url = lenient_url(entry, prefix + QLatin1String("_url"));
    // A missing or non-numeric size reads as 0 and fails the lower bound below.
    pinned.size = static_cast<qint64>(entry.value(prefix + QLatin1String("_size")).toDouble(0.0));
    pinned.sha256 = entry.value(prefix + QLatin1String("_sha256")).toString().trimmed().toLower().toLatin1();
    // Plain http is for a loopback test server only, and only when the manifest address is overridden.
    const bool scheme_ok = pinned.url.scheme() == QLatin1String("https") ||
                           (manifest_variable_set() && update_address_is_safe(pinned.url));
    // fromHex skips characters that are not hex digits, so the round trip matches the input only
    // when all 64 are. The text was lower-cased above because toHex writes lower case.
    const bool checksum_ok = pinned.sha256.size() == 64 &&
                             QByteArray::fromHex(pinned.sha256).toHex() == pinned.sha256;
    if (!scheme_ok || !pinned.url.isValid() || pinned.url.host().isEmpty() || pinned.size < 1 ||
        pinned.size > kMaxPinnedDownloadBytes || !checksum_ok) {
        return std::nullopt;
    }
    return pinned;
}

void read_installer_fields(const QJsonObject& entry, const QString& current_version, UpdateInfo& info) {
    if (const auto pinned = read_pinned_download(entry, current_version, QStringLiteral("installer"),
                                                 QStringLiteral("installer_min_version"))) {
        info.installer_url = pinned->url;
        info.installer_size = pinned->size;
        info.installer_sha256 = pinned->sha256;
    }
}

void read_appimage_install_fields(const QJsonObject& entry, const QString& current_version, UpdateInfo& info) {
    const auto pinned = read_pinned_download(entry, current_version, QStringLiteral("appimage_install"),
                                             QStringLiteral("appimage_min_version"));
    if (!pinned) {
        return;
    }
    // On top of the shared checks, the address has to begin with the fixed release prefix, unless
    // the manifest address is overridden by the environment.
    if (manifest_variable_set() ||
        pinned->url.toDisplayString().startsWith(QLatin1String(kAppImageReleaseDownloadPrefix))) {
        info.appimage_install_url = pinned->url;
        info.appimage_install_size = pinned->size;
        info.appimage_install_sha256 = pinned->sha256;
    }
}

UpdateCheckResult network_error_result() {
    UpdateCheckResult result;
    result.status = NetworkError;
    result.platform = current_update_platform();
    return result;
}

void start_manifest_request(QObject* context, const QUrl& address, const QString& current_version,
                            const std::function<void(UpdateCheckResult)>& done) {
    // As a child of the context, the manager goes with it if the context is destroyed before the
    // reply finishes.
    auto* manager = new QNetworkAccessManager(context);
    QNetworkRequest request = update_network_request(address, kUpdateRequestTimeoutMs);
    request.setRawHeader("Cache-Control", "no-cache");
    request.setRawHeader("Pragma", "no-cache");
    QNetworkReply* reply = manager->get(request);
    // Connected before control returns to the event loop, so the handler is in place when the
    // first redirect arrives.
    const std::shared_ptr<bool> refused_redirect = follow_only_safe_redirects(reply);
    QPointer<QObject> guard(context);
    QObject::connect(reply, &QNetworkReply::finished, context,
                     [reply, manager, guard, current_version, done, refused_redirect] {
                         UpdateCheckResult result;
                         // Tested before the reply's error, since refusing a redirect aborts the
                         // reply and would otherwise be reported as a cancelled operation.
                         if (*refused_redirect) {
                             result = network_error_result();
                             result.error = QStringLiteral("redirect to an address that is not https");
                         } else if (reply->error() != QNetworkReply::NoError) {
                             result = network_error_result();
                             result.error = reply->errorString();
                             // Stays 0 when no HTTP answer arrived, and update_check_status_text
                             // then leaves the status number out of its message.
                             result.http_status =
                                 reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                         } else {
                             result = inspect_update_manifest(reply->readAll(), current_update_platforms(),
                                                              current_version);
                         }
                         // Qt requires deferred deletion here: a reply must not be deleted
                         // directly inside a slot connected to its finished signal.
                         reply->deleteLater();
                         manager->deleteLater();
                         if (guard) {
                             done(std::move(result));
                         }
                     });
}

}  // namespace

// The key under "platforms" in the manifest, fixed when the program is built: AArch64 targets take
// the arm64 key and other targets the x64 one.
QList<QString> current_update_platforms() {
#if defined(__aarch64__)
    return {QStringLiteral("linux-arm64")};
#else
    return {QStringLiteral("linux-x64")};
#endif
}

QString current_update_platform() {
    return current_update_platforms().front();
}

QList<QString> mac_update_platforms(bool x64) {
    return {x64 ? QStringLiteral("macos-x64") : QStringLiteral("macos")};
}

// The order is a preference, because inspect_update_manifest settles on the first platform that
// has an entry. With fallback, "windows" is reached only when the manifest has no "windows-arm64".
QList<QString> windows_update_platforms(bool arm64, bool arm64_with_fallback) {
    if (arm64) {
        return {QStringLiteral("windows-arm64")};
    }
    if (arm64_with_fallback) {
        return {QStringLiteral("windows-arm64"), QStringLiteral("windows")};
    }
    return {QStringLiteral("windows")};
}

// Checks stay on when the variable is unset, is "0" or is not a whole number; "1" turns them off.
bool update_checks_available() {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue("VELMOR_NO_UPDATE_CHECK", &ok);
    return !ok || value == 0;
}

QUrl update_manifest_url() {
    const QString overridden = qEnvironmentVariable("VELMOR_UPDATE_MANIFEST_URL");
    if (!overridden.isEmpty()) {
        return QUrl(overridden, QUrl::TolerantMode);
    }
    return QUrl(QString::fromLatin1(kBuiltInUpdateManifestUrl));
}

bool update_address_is_safe(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) {
        return false;
    }
    if (url.scheme() == QLatin1String("https")) {
        return true;
    }
    if (url.scheme() != QLatin1String("http")) {
        return false;
    }
    const QString host = url.host();
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback();
}

bool is_dotted_version(const QString& text) {
    return parse_dotted_version(text).has_value();
}

std::optional<QList<qint64>> dotted_version_numbers(const QString& text) {
    return parse_dotted_version(text);
}

QNetworkRequest update_network_request(const QUrl& address, int timeout_ms) {
    QNetworkRequest request(address);
    // Every redirect is checked by hand: https, or http between loopback addresses.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // This limits the time without any data moving, not the whole transfer, so a slow download
    // that keeps moving is not cut off.
    request.setTransferTimeout(timeout_ms);
    return request;
}

// Works with requests from update_network_request: under their redirect policy, Qt waits for
// redirectAllowed before it follows a redirect. The returned flag is meant to be read once the
// reply has finished, and it is shared so that it stays valid after the reply is deleted.
std::shared_ptr<bool> follow_only_safe_redirects(QNetworkReply* reply) {
    auto refused = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, refused](const QUrl& target) {
        if (update_address_is_safe(target)) {
            emit reply->redirectAllowed();
        } else {
            *refused = true;
            // The flag is set before this call because abort() emits finished(), whose handler
            // reads it.
            reply->abort();
        }
    });
    return refused;
}

// Compares part by part as numbers, so "1.10" is newer than "1.9". If either text is unreadable
// the answer is false, which callers cannot tell from "not newer"; inspect_update_manifest
// therefore validates both first.
bool update_version_is_newer(const QString& candidate, const QString& reference) {
    const auto a = parse_dotted_version(candidate);
    const auto b = parse_dotted_version(reference);
    if (!a || !b) {
        return false;
    }
    const qsizetype count = std::max(a->size(), b->size());
    for (qsizetype i = 0; i < count; ++i) {
        // Missing parts count as 0: "1.2" equals "1.2.0", and "1.2.1" is newer than "1.2".
        const qint64 x = i < a->size() ? a->at(i) : 0;
        const qint64 y = i < b->size() ? b->at(i) : 0;
        if (x != y) {
            return x > y;
        }
    }
    return false;
}

// Counts calendar days in the given zone, not spans of 24 hours: with an interval of 1, a check at
// 23:50 is due again at 00:10. An interval below 1, no recorded check, or a last check that lies
// in the future after the clock was set back all make it due at once.
bool startup_update_check_due(int interval_days, qint64 last_check_secs, qint64 now_secs, const QTimeZone& zone) {
    if (interval_days < 1 || last_check_secs < 1 || last_check_secs > now_secs) {
        return true;
    }
    const QDate last = QDateTime::fromSecsSinceEpoch(last_check_secs, zone).date();
    const QDate today = QDateTime::fromSecsSinceEpoch(now_secs, zone).date();
    return last.daysTo(today) >= interval_days;
}

bool startup_update_check_due(int interval_days, qint64 last_check_secs, qint64 now_secs) {
    return startup_update_check_due(interval_days, last_check_secs, now_secs, QTimeZone::systemTimeZone());
}

// An empty or unreadable skipped version counts as nothing skipped. After skipping 2.1, versions
// up to 2.1 stay silent and 2.2 prompts again.
bool update_prompt_wanted(const QString& available_version, const QString& skipped_version) {
    if (!parse_dotted_version(skipped_version)) {
        return true;
    }
    return update_version_is_newer(available_version, skipped_version);
}

UpdateCheckResult inspect_update_manifest(const QByteArray& data, const QString& platform,
                                          const QString& current_version) {
    UpdateCheckResult result;
    result.platform = platform;
    if (platform.isEmpty()) {
        result.status = UnsupportedPlatform;
        return result;
    }
    QJsonParseError parse_error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parse_error);
    // Valid JSON can still be an array, for which the parser has no error text, hence the wording
    // of its own. This branch and the next set only the error and leave the status at the struct's
    // default.
    if (parse_error.error != QJsonParseError::NoError || !document.isObject()) {
        result.error = parse_error.error != QJsonParseError::NoError ? parse_error.errorString()
                                                                     : QStringLiteral("not an object");
        return result;
    }
    const QJsonObject platforms = document.object().value(QLatin1String("platforms")).toObject();
    if (platforms.isEmpty()) {
        result.error = QStringLiteral("missing platforms");
        return result;
    }
    const QJsonObject entry = platforms.value(platform).toObject();
    // A missing entry, one that is not an object and an empty object all look the same here.
    if (entry.isEmpty()) {
        result.status = NoManifestEntry;
        return result;
    }
    // Filled in before the checks so that UpToDate and InvalidVersion results carry it as well;
    // the up-to-date message shows it.
    result.latest_version = entry.value(QLatin1String("version")).toString().trimmed();
    const QUrl download = lenient_url(entry, QStringLiteral("download_url"));
    if (result.latest_version.isEmpty() || !parse_dotted_version(result.latest_version) ||
        !parse_dotted_version(current_version)) {
        result.status = InvalidVersion;
        return result;
    }
    // Tested before the versions are compared, so an entry with an unusable address is reported
    // even when the program is current.
    if (!is_download_url_usable(download)) {
        result.status = InvalidDownloadUrl;
        return result;
    }
    if (!update_version_is_newer(result.latest_version, current_version)) {
        result.status = UpToDate;
        return result;
    }
    UpdateInfo info;
    info.platform = platform;
    info.version = result.latest_version;
    info.download_url = download;
    read_installer_fields(entry, current_version, info);
    read_appimage_install_fields(entry, current_version, info);
    // An unusable AppImage address is dropped without failing the result, and
    // update_direct_download_url then takes the built-in one.
    const QUrl appimage = lenient_url(entry, QStringLiteral("appimage_url"));
    if (is_download_url_usable(appimage)) {
        info.appimage_url = appimage;
    }
    result.status = UpdateAvailable;
    result.update = std::move(info);
    return result;
}

// Tries the platforms in order and stops at the first result other than NoManifestEntry, so a
// manifest that does not parse is reported after one attempt. If no platform has an entry, the
// first result is returned and the message names the preferred platform.
UpdateCheckResult inspect_update_manifest(const QByteArray& data, const QList<QString>& platforms,
                                          const QString& current_version) {
    if (platforms.isEmpty()) {
        return inspect_update_manifest(data, QString(), current_version);
    }
    std::optional<UpdateCheckResult> first;
    for (const QString& platform : platforms) {
        UpdateCheckResult result = inspect_update_manifest(data, platform, current_version);
        if (result.status != NoManifestEntry) {
            return result;
        }
        if (!first) {
            first = std::move(result);
        }
    }
    // Holds a value here: the list was not empty, and a pass that did not return has filled it.
    return *first;
}

std::optional<UpdateInfo> parse_update_manifest(const QByteArray& data, const QString& platform,
                                                const QString& current_version) {
    UpdateCheckResult result = inspect_update_manifest(data, platform, current_version);
    if (result.status != UpdateAvailable) {
        return std::nullopt;
    }
    return result.update;
}

bool update_has_installer(const UpdateInfo& info) {
    return info.installer_url.isValid() && !info.installer_url.isEmpty() && info.installer_size > 0 &&
           !info.installer_sha256.isEmpty();
}

bool update_has_appimage_install(const UpdateInfo& info) {
    return info.appimage_install_url.isValid() && !info.appimage_install_url.isEmpty() &&
           info.appimage_install_size > 0 && !info.appimage_install_sha256.isEmpty();
}

// Prefers the pinned installer over the manifest's general download address; for an AppImage the
// manifest's own address comes before the built-in one.
QUrl update_direct_download_url(const UpdateInfo& info, bool appimage) {
    if (!appimage) {
        return update_has_installer(info) ? info.installer_url : info.download_url;
    }
    return info.appimage_url.isEmpty() ? QUrl(QString::fromLatin1(kAppImageDownloadUrl)) : info.appimage_url;
}

// The callback never runs inside this call: even a refused address is reported from a zero timer,
// so a caller can finish its own set-up first. A null context or an empty callback ends the
// request without any report.
void request_update_check(QObject* context, QString current_version, std::function<void(UpdateCheckResult)> done) {
    if (context == nullptr || !done) {
        return;
    }
    QUrl address = update_manifest_url();
    // No address, or one that is not https (http only to a loopback host): fail without the network.
    if (address.isEmpty() || !update_address_is_safe(address)) {
        QPointer<QObject> guard(context);
        QTimer::singleShot(0, context, [guard, done = std::move(done), empty = address.isEmpty()] {
            if (guard) {
                UpdateCheckResult result = network_error_result();
                if (!empty) {
                    result.error = QStringLiteral("the update manifest address is not https");
                }
                done(std::move(result));
            }
        });
        return;
    }
    // The time in seconds changes the address from one check to the next, so a cache on the way
    // does not answer with an old manifest. Query items already in the address are kept.
    QUrlQuery query(address);
    query.addQueryItem(QStringLiteral("velmor_check"),
                       QString::number(QDateTime::currentSecsSinceEpoch()));
    address.setQuery(query);
    QPointer<QObject> guard(context);
    const QString host = address.host(QUrl::FullyDecoded);
    // The time limit applies to the lookup and then again to the request, so a failing check can
    // take longer than one limit.
    resolve_host_first(
        context, host,
        [guard, address, current_version = std::move(current_version), done = std::move(done)](bool ok) {
            if (!guard) {
                return;
            }
            if (!ok) {
                done(network_error_result());
                return;
            }
            start_manifest_request(guard.data(), address, current_version, done);
        },
        kUpdateRequestTimeoutMs);
}

QString update_check_status_text(const UpdateCheckResult& result) {
    switch (result.status) {
        case UpdateAvailable:
            return result.update ? QObject::tr("Update available: Velmor %1.").arg(result.update->version)
                                 : QObject::tr("Update available.");
        case UpToDate:
            return result.latest_version.isEmpty()
                       ? QObject::tr("Velmor is up to date.")
                       : QObject::tr("Velmor is up to date (%1).").arg(result.latest_version);
        case UnsupportedPlatform:
            return QObject::tr("Update checks are not supported on this platform.");
        case InvalidManifest:
            return QObject::tr("Update check failed: invalid update manifest.");
        case NoManifestEntry:
            return result.platform.isEmpty()
                       ? QObject::tr("Update check failed: no manifest entry for this platform.")
                       : QObject::tr("Update check failed: no manifest entry for %1.").arg(result.platform);
        case InvalidVersion:
            return QObject::tr("Update check failed: invalid version data.");
        case InvalidDownloadUrl:
            return QObject::tr("Update check failed: invalid download URL.");
        case NetworkError:
            // A positive status means a server answered, so the number is shown, with the error
            // text in brackets when there is one.
            if (result.http_status > 0) {
                return result.error.isEmpty()
                           ? QObject::tr("Update check failed: HTTP %1.").arg(result.http_status)
                           : QObject::tr("Update check failed: HTTP %1 (%2).").arg(result.http_status)
                                 .arg(result.error);
            }
            return result.error.isEmpty() ? QObject::tr("Update check failed.")
                                          : QObject::tr("Update check failed: %1.").arg(result.error);
    }
    // Reached only when the status holds a value outside the cases above.
    return QObject::tr("Update check failed.");
}

// Lets a host lookup be given up on time. getaddrinfo blocks and cannot be interrupted, so it runs
// on a detached thread while a timer on the context's thread waits beside it. Whichever gets there
// first sets "finished" and reports; a lookup that ends later finds the flag set and its result is
// dropped.
void resolve_host_first(QObject* context, const QString& host, std::function<void(bool)> done, int timeout_ms) {
    if (context == nullptr || !done) {
        return;
    }
    // Turns an international name into its ASCII form for getaddrinfo. An empty host or a name
    // that cannot be converted gives an empty result and is reported as a failure.
    const QByteArray ascii = QUrl::toAce(host);
    if (ascii.isEmpty()) {
        QTimer::singleShot(0, context, [done = std::move(done)] { done(false); });
        return;
    }
    auto state = std::make_shared<HostResolveState>();
    state->context = context;
    // Both the timer and the thread need the callback, so they share one copy of it.
    auto holder = std::make_shared<std::function<void(bool)>>(std::move(done));
    QObject::connect(context, &QObject::destroyed, [state] {
        const std::lock_guard lock(state->mutex);
        state->context = nullptr;
    });
    QTimer::singleShot(timeout_ms, context, [state, holder] {
        {
            // The lock is released before the callback runs. A callback that destroys the context
            // would otherwise deadlock, because the destroyed handler takes the same mutex, which
            // is not recursive.
            const std::lock_guard lock(state->mutex);
            if (state->finished) {
                return;
            }
            state->finished = true;
            state->context = nullptr;
        }
        (*holder)(false);
    });
    // The thread captures shared pointers and its own copy of the name, so it can outlast both
    // this call and the context.
    std::thread([state, holder, ascii] {
        addrinfo hints{};
        // With AF_UNSPEC a name that has only IPv6 addresses also counts as resolved. Only success
        // matters here: the addresses are freed at once, and the request that follows looks the
        // host up itself.
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* answer = nullptr;
        const bool resolved = ::getaddrinfo(ascii.constData(), nullptr, &hints, &answer) == 0;
        if (answer != nullptr) {
            ::freeaddrinfo(answer);
        }
        // Held until the call is posted, since the destroyed handler needs the same lock to clear
        // the context.
        const std::lock_guard lock(state->mutex);
        if (!state->finished && state->context != nullptr) {
            // Claims the outcome now, so a timer that fires while the call is still queued returns
            // without reporting a failure.
            state->finished = true;
            QPointer<QObject> guard(state->context);
            // Queued so that the callback runs on the context's thread and not on this one. The
            // guard is tested there, as the context may go away before the event is delivered.
            QMetaObject::invokeMethod(
                state->context,
                [guard, holder, resolved] {
                    if (guard) {
                        (*holder)(resolved);
                    }
                },
                Qt::QueuedConnection);
        }
    }).detach();
}

}  // namespace velmor::ui
