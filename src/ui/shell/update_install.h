#pragma once

// Installing a downloaded update: where downloads go, checking them against
// the pinned size and SHA-256, and putting a new AppImage in place.

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace velmor::ui {

struct UpdateInstallerLaunch {
    QString installer_path;
    QString app_dir;
    qint64 process_id = 0;
    qint64 expected_size = 0;
    QByteArray expected_sha256;
    QUrl download_url;
    QString appimage_path;
};

enum UpdateLaunchStatus : int {
    Launched = 0,
    FileMissing = 1,
    ChecksumMismatch = 2,
    NotSignedByPublisher = 3,
    SignedByOtherPublisher = 4,
    InstallerNotStarted = 5,
    ReplaceFailed = 6,
};

struct UpdateLaunchResult {
    UpdateLaunchStatus status = Launched;
    QString expected_signer;
    QString actual_signer;
};

struct FileSignature {
    bool signature_valid = false;
    QString signer;
};

[[nodiscard]] QString update_installer_file_name();
[[nodiscard]] QString update_download_folder(const QString& version);
void remove_update_download(const QString& version);
[[nodiscard]] QString appimage_update_download_name(const QString& appimage_path, const QString& version);
void remove_appimage_update_download(const QString& appimage_path, const QString& version);
[[nodiscard]] bool appimage_can_be_replaced(const QString& appimage_path);
[[nodiscard]] bool file_matches_checksum(const QString& path, qint64 size, const QByteArray& sha256);
// No code signatures here: every file answers unsigned.
[[nodiscard]] FileSignature file_signature(const QString& path);
// Only a valid signature of the running copy's own signer is acceptable.
[[nodiscard]] bool installer_signer_acceptable(const FileSignature& running_copy, const FileSignature& installer);
[[nodiscard]] bool install_location_matches(const QString& a, const QString& b);
[[nodiscard]] bool installed_copy_can_self_update();
[[nodiscard]] UpdateLaunchResult replace_appimage(const UpdateInstallerLaunch& launch);
[[nodiscard]] UpdateLaunchResult launch_update_installer(const UpdateInstallerLaunch& launch);

}  // namespace velmor::ui
