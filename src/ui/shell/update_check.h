#pragma once

// The update manifest: its reading, the dotted-version rules, whether the
// start-up check is due, the background request and its status texts.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QNetworkReply;
class QNetworkRequest;
class QObject;

namespace velmor::ui {

// No manifest is published yet: only "VELMOR_UPDATE_MANIFEST_URL" turns checks on.
inline constexpr const char* kBuiltInUpdateManifestUrl = "";
inline constexpr const char* kAppImageDownloadUrl = "https://velmor.org/download/";
inline constexpr const char* kAppImageReleaseDownloadPrefix = "https://velmor.org/releases/";
inline constexpr qint64 kMaxPinnedDownloadBytes = 2147483648LL;

struct UpdateInfo {
    QString platform;
    QString version;
    QUrl download_url;
    QUrl installer_url;
    qint64 installer_size = 0;
    QByteArray installer_sha256;
    QUrl appimage_url;
    QUrl appimage_install_url;
    qint64 appimage_install_size = 0;
    QByteArray appimage_install_sha256;
};

enum UpdateCheckStatus : int {
    UpdateAvailable = 0,
    UpToDate = 1,
    UnsupportedPlatform = 2,
    InvalidManifest = 3,
    NoManifestEntry = 4,
    InvalidVersion = 5,
    InvalidDownloadUrl = 6,
    NetworkError = 7,
};

struct UpdateCheckResult {
    UpdateCheckStatus status = InvalidManifest;
    std::optional<UpdateInfo> update;
    QString platform;
    QString latest_version;
    QString error;
    int http_status = 0;
};

[[nodiscard]] QList<QString> current_update_platforms();
[[nodiscard]] QString current_update_platform();
[[nodiscard]] QList<QString> mac_update_platforms(bool x64);
[[nodiscard]] QList<QString> windows_update_platforms(bool arm64, bool arm64_with_fallback);

[[nodiscard]] bool update_checks_available();
[[nodiscard]] QUrl update_manifest_url();
// https, or http to a loopback host: the only addresses updates travel over.
[[nodiscard]] bool update_address_is_safe(const QUrl& url);
// A GET that always asks the network and follows redirects only to safe addresses.
[[nodiscard]] QNetworkRequest update_network_request(const QUrl& address, int timeout_ms);
// Lets the reply follow a redirect to a safe address and aborts it at any
// other; the flag tells afterwards whether a redirect was refused.
[[nodiscard]] std::shared_ptr<bool> follow_only_safe_redirects(QNetworkReply* reply);
// Whole non-negative numbers joined by dots, with an optional leading "v".
[[nodiscard]] bool is_dotted_version(const QString& text);
// The numbers of a dotted version, most significant first.
[[nodiscard]] std::optional<QList<qint64>> dotted_version_numbers(const QString& text);
[[nodiscard]] bool update_version_is_newer(const QString& candidate, const QString& reference);
[[nodiscard]] bool startup_update_check_due(int interval_days, qint64 last_check_secs, qint64 now_secs,
                                            const QTimeZone& zone);
[[nodiscard]] bool startup_update_check_due(int interval_days, qint64 last_check_secs, qint64 now_secs);
[[nodiscard]] bool update_prompt_wanted(const QString& available_version, const QString& skipped_version);

[[nodiscard]] UpdateCheckResult inspect_update_manifest(const QByteArray& data, const QString& platform,
                                                        const QString& current_version);
[[nodiscard]] UpdateCheckResult inspect_update_manifest(const QByteArray& data, const QList<QString>& platforms,
                                                        const QString& current_version);
[[nodiscard]] std::optional<UpdateInfo> parse_update_manifest(const QByteArray& data, const QString& platform,
                                                              const QString& current_version);
[[nodiscard]] bool update_has_installer(const UpdateInfo& info);
[[nodiscard]] bool update_has_appimage_install(const UpdateInfo& info);
[[nodiscard]] QUrl update_direct_download_url(const UpdateInfo& info, bool appimage);

// Starts a check and returns at once; `done` runs later on the context's thread, at most once.
void request_update_check(QObject* context, QString current_version, std::function<void(UpdateCheckResult)> done);
[[nodiscard]] QString update_check_status_text(const UpdateCheckResult& result);

// Resolves `host` on a worker thread; `done` runs on the context's thread at most once.
void resolve_host_first(QObject* context, const QString& host, std::function<void(bool)> done, int timeout_ms);

}  // namespace velmor::ui
