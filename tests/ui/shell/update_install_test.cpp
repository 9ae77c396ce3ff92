/*
 * Exercises the update path against real files in temporary folders: naming the download, judging
 * signatures, then swapping a new AppImage in for the old one. The main test writes an image and a
 * download beside it, fills an UpdateInstallerLaunch with paths, size and checksum, and checks
 * that a refusal leaves both files untouched. The write, read and sha256 helpers prepare the disk
 * state and inspect it afterwards.
 */
#include "ui/shell/update_install.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace velmor::ui {
namespace {

// A failed assertion here returns from this helper only, so the calling test carries on. The
// destructor closes the file, which puts the bytes on disk before the next step reads them.
void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A file that cannot be opened reads as empty, so tests that care about existence ask QFileInfo
// instead.
QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray sha256(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

TEST(UpdateInstall, DownloadNamesKeepOnlyDigitsAndDots) {
    EXPECT_TRUE(update_download_folder("v1.56-rc").endsWith("/updates/velmor-update-1.56"));
    // The download sits in the image's own folder under a hidden name that includes the version.
    EXPECT_EQ(appimage_update_download_name("/opt/apps/editor.AppImage", "1.56"),
              "/opt/apps/.editor.AppImage.update-1.56");
    // Outer spaces, backslashes, letter case, a "." segment and the trailing separator do not
    // count as differences.
    EXPECT_TRUE(install_location_matches(" C:\\Apps\\Velmor\\ ", "c:/apps/./velmor"));
    EXPECT_FALSE(install_location_matches("", "/opt"));
    EXPECT_FALSE(installed_copy_can_self_update());
}

TEST(UpdateInstall, NoSignerRuleStandsInForAMissingSignature) {
    const FileSignature none;
    const FileSignature ours{true, "Tolvane"};
    // Two absent signatures are equal, yet equality alone is not enough: both sides must be valid
    // and name the same signer.
    EXPECT_FALSE(installer_signer_acceptable(none, none));
    EXPECT_FALSE(installer_signer_acceptable(ours, none));
    EXPECT_FALSE(installer_signer_acceptable(ours, {true, "Other"}));
    EXPECT_TRUE(installer_signer_acceptable(ours, ours));
    EXPECT_FALSE(file_signature("/bin/sh").signature_valid);
}

TEST(UpdateInstall, TheAppImageIsReplacedOnlyWhenSizeAndChecksumMatch) {
    const QByteArray fresh = QByteArray(4096, 'n') + "end";
    struct Case {
        const char* name;
        QByteArray downloaded;
        qint64 size;
        UpdateLaunchStatus status;
    };
    QByteArray changed_last = fresh;
    // The length stays at 4099 bytes, so only the checksum can catch this change.
    changed_last.back() = 'X';
    const Case cases[] = {
        {"matching", fresh, fresh.size(), Launched},
        {"a changed last byte", changed_last, fresh.size(), ChecksumMismatch},
        {"another size", fresh + "!", fresh.size(), ChecksumMismatch},
        {"no size", fresh, 0, ChecksumMismatch},
    };
    for (const Case& c : cases) {
        // Each case needs its own folder, because a successful launch replaces the image and uses
        // up the download.
        QTemporaryDir folder;
        const QString image = folder.filePath("Velmor.AppImage");
        write(image, "old program");
        // The unusual mode 0750 makes it visible whether the replacement takes over the old file's
        // permissions.
        ASSERT_EQ(chmod(QFile::encodeName(image).constData(), 0750), 0);
        const QString download = appimage_update_download_name(image, "1.56");
        write(download, c.downloaded);
        UpdateInstallerLaunch launch;
        launch.installer_path = download;
        launch.appimage_path = image;
        launch.expected_size = c.size;
        // Upper case here, against the lower-case digits toHex gives, shows that the comparison
        // ignores case.
        launch.expected_sha256 = sha256(fresh).toUpper();
        EXPECT_TRUE(appimage_can_be_replaced(image));
        const UpdateLaunchResult result = launch_update_installer(launch);
        EXPECT_EQ(result.status, c.status) << c.name;
        if (c.status == Launched) {
            EXPECT_EQ(read(image), fresh);
            EXPECT_FALSE(QFileInfo::exists(download));
            struct stat info {};
            ASSERT_EQ(stat(QFile::encodeName(image).constData(), &info), 0);
            // The mask drops the file type bits and keeps the permission bits, including setuid,
            // setgid and sticky.
            EXPECT_EQ(info.st_mode & 07777, 0750u) << c.name;
        } else {
            // Both files stay as they were.
            EXPECT_EQ(read(image), "old program") << c.name;
            EXPECT_EQ(read(download), c.downloaded) << c.name;
        }
    }
}

TEST(UpdateInstall, MissingFilesAndInstallersAreRefused) {
    QTemporaryDir folder;
    UpdateInstallerLaunch launch;
    launch.installer_path = folder.filePath("gone");
    launch.appimage_path = folder.filePath("Velmor.AppImage");
    EXPECT_EQ(replace_appimage(launch).status, FileMissing);
    // Without an AppImage path the launch goes the installer route, which reports a different
    // status for the same absent file.
    launch.appimage_path.clear();
    EXPECT_EQ(launch_update_installer(launch).status, InstallerNotStarted);
    EXPECT_FALSE(appimage_can_be_replaced(folder.filePath("Velmor.AppImage")));

    const QString image = folder.filePath("Velmor.AppImage");
    write(image, "x");
    const QString download = appimage_update_download_name(image, "1.55");
    write(download, "y");
    // The name is rebuilt from image and version, so both must match those used for the download.
    remove_appimage_update_download(image, "1.55");
    EXPECT_FALSE(QFileInfo::exists(download));
    EXPECT_TRUE(QFileInfo::exists(image));
}

}  // namespace
}  // namespace velmor::ui
