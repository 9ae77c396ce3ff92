/*
 * Names the places where downloads are kept, checks a download against its pinned size and
 * SHA-256, and swaps a new AppImage over the installed one. launch_update_installer hands a launch
 * with an AppImage path to replace_appimage, which checks the file, sets its mode, syncs it and
 * renames it, in that order. The removal functions rebuild the path from the same version text, so
 * they find a download only when given the version it was named with. Nothing is remembered
 * between calls; the files on disk are the only state.
 */
#include "ui/shell/update_install.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmor::ui {

namespace {

QString updates_root() {
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
                           QStringLiteral("/updates"));
}

// Drops everything but digits and dots, so "v1.4.0" becomes "1.4.0" and no path separator can
// enter a file name through the version.
QString version_digits(const QString& version) {
    QString kept;
    for (const QChar c : version) {
        if (c.isDigit() || c == QLatin1Char('.')) {
            kept += c;
        }
    }
    return kept;
}

// The caller's flags let this serve files and, with O_DIRECTORY, folders, where fsync makes a
// rename durable.
bool sync_path(const QByteArray& path, int flags) {
    const int descriptor = ::open(path.constData(), flags | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    const bool synced = ::fsync(descriptor) == 0;
    ::close(descriptor);
    return synced;
}

}  // namespace

QString update_installer_file_name() {
    return QStringLiteral("VelmorWindowsInstaller.exe");
}

QString update_download_folder(const QString& version) {
    return updates_root() + QStringLiteral("/velmor-update-") + version_digits(version);
}

void remove_update_download(const QString& version) {
    const QString folder = update_download_folder(version);
    if (!QFileInfo(folder).isDir()) {
        return;
    }
    QFile::remove(folder + QLatin1Char('/') + update_installer_file_name());
    // rmdir removes only empty folders, so the order is file, version folder, root, and the root
    // stays while another version's folder is in it.
    QDir().rmdir(folder);
    QDir().rmdir(updates_root());
}

// The download is a hidden sibling of the AppImage, which keeps the later rename inside one
// folder. "/opt/V.AppImage" with "v1.4.0" gives "/opt/.V.AppImage.update-1.4.0".
QString appimage_update_download_name(const QString& appimage_path, const QString& version) {
    const QFileInfo info(appimage_path);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".update-") +
           version_digits(version);
}

void remove_appimage_update_download(const QString& appimage_path, const QString& version) {
    if (appimage_path.isEmpty()) {
        return;
    }
    const QString download = appimage_update_download_name(appimage_path, version);
    if (QFileInfo(download).isFile()) {
        QFile::remove(download);
    }
}

bool appimage_can_be_replaced(const QString& appimage_path) {
    if (appimage_path.isEmpty()) {
        return false;
    }
    const QFileInfo info(appimage_path);
    // The folder must be writable, not the file: a rename replaces the directory entry and never
    // writes into the old AppImage.
    return info.isFile() && QFileInfo(info.absolutePath()).isWritable();
}

bool file_matches_checksum(const QString& path, qint64 size, const QByteArray& sha256) {
    // Without a pinned size and checksum there is nothing to compare with, so the answer is no and
    // the file is not opened.
    if (size <= 0 || sha256.isEmpty()) {
        return false;
    }
    // Opened without blocking and checked by its descriptor: a FIFO or device
    // at the path would otherwise stall the reading thread or never end.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size != size) {
        ::close(fd);
        return false;
    }
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // Streamed a megabyte at a time through the crypto library's SHA-256,
    // which uses the processor's SHA instructions where there are any.
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    bool ok = context != nullptr && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
    std::vector<unsigned char> buffer(std::size_t{1} << 20);
    qint64 read_bytes = 0;
    while (ok) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Zero bytes mean the end of the file and keep the result good; a negative count is a read
        // error.
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        read_bytes += got;
        // Stops as soon as the file proves longer than pinned, which can happen if it grows after
        // the fstat.
        ok = read_bytes <= size && EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(got)) == 1;
    }
    ::close(fd);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digest_size = 0;
    // The byte count catches a file that shrank while being read. ok is tested first, so a context
    // that could not be created is never finalised.
    if (!ok || read_bytes != size || EVP_DigestFinal_ex(context.get(), digest, &digest_size) != 1) {
        return false;
    }
    // The expected checksum is hex text and may be in either letter case.
    return QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(digest_size)).toHex() ==
           sha256.toLower();
}

FileSignature file_signature(const QString& /*path*/) {
    return {};
}

bool installer_signer_acceptable(const FileSignature& running_copy, const FileSignature& installer) {
    // A missing signature never passes for a matching one.
    return running_copy.signature_valid && !running_copy.signer.isEmpty() && installer.signature_valid &&
           installer.signer == running_copy.signer;
}

bool install_location_matches(const QString& a, const QString& b) {
    auto clean = [](const QString& text) {
        QString path = text.trimmed();
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        return QDir::cleanPath(path);
    };
    // Blank text matches nothing, not even another blank.
    if (a.trimmed().isEmpty() || b.trimmed().isEmpty()) {
        return false;
    }
    // Spaces around the text, slash direction, a trailing slash and letter case do not count:
    // "C:\Apps\Velmor\" equals "c:/apps/velmor".
    return clean(a).compare(clean(b), Qt::CaseInsensitive) == 0;
}

bool installed_copy_can_self_update() {
    return false;
}

UpdateLaunchResult replace_appimage(const UpdateInstallerLaunch& launch) {
    const QString download = QFileInfo(launch.installer_path).absoluteFilePath();
    if (launch.appimage_path.isEmpty() || !QFileInfo(download).isFile()) {
        return {FileMissing, {}, {}};
    }
    // Checked again right before the swap: the file may have changed since it was downloaded.
    if (!file_matches_checksum(download, launch.expected_size, launch.expected_sha256)) {
        return {ChecksumMismatch, {}, {}};
    }
    const QByteArray source = QFile::encodeName(download);
    const QByteArray target = QFile::encodeName(QFileInfo(launch.appimage_path).absoluteFilePath());
    // The running file keeps its mode; it can always be run by its owner.
    struct stat running {};
    // The owner bits are added to the old mode, so 0644 becomes 0744; 0755 serves when the target
    // cannot be read.
    const mode_t mode = ::stat(target.constData(), &running) == 0 ? ((running.st_mode & 07777) | S_IRWXU) : 0755;
    // Mode and contents must reach the disk before the rename, or a crash could leave the
    // AppImage's name on an incomplete file.
    if (::chmod(source.constData(), mode) != 0 || !sync_path(source, O_RDONLY)) {
        return {ReplaceFailed, {}, {}};
    }
    // rename swaps the entry in one step: the path holds either the old file or the new one, and a
    // process running the old one keeps its open file.
    if (::rename(source.constData(), target.constData()) != 0) {
        return {ReplaceFailed, {}, {}};
    }
    (void)sync_path(QFile::encodeName(QFileInfo(launch.appimage_path).absolutePath()), O_RDONLY | O_DIRECTORY);
    // The rename has already taken effect here, so a failed folder sync does not change the
    // result.
    return {Launched, {}, {}};
}

UpdateLaunchResult launch_update_installer(const UpdateInstallerLaunch& launch) {
    if (!launch.appimage_path.isEmpty()) {
        return replace_appimage(launch);
    }
    return {InstallerNotStarted, {}, {}};
}

}  // namespace velmor::ui
