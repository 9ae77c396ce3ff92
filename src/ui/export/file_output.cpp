/*
 * Puts finished data on disk through QSaveFile, which collects it in a temporary file and moves
 * that over the target in commit(). A QSaveFile destroyed without a commit drops its temporary
 * file, so a throw or an early false return leaves the target alone. The byte writers share
 * open_save_file and report by exception, while the QImage path opens its own file and turns every
 * failure into false.
 */
#include "ui/export/file_output.h"

#include <QFileInfo>
#include <QSaveFile>

#include <stdexcept>

namespace velmor::ui {

namespace {

[[noreturn]] void fail_with(const QSaveFile& file) { throw std::runtime_error(file.errorString().toStdString()); }

}  // namespace

void open_save_file(QSaveFile& file) {
    const QFileInfo target(file.fileName());
    // The mode bits only: the current user's answer is always yes for the superuser.
    constexpr QFileDevice::Permissions kAnyWrite =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if (target.exists() && target.isFile() && (target.permissions() & kAnyWrite) == 0) {
        throw std::runtime_error(
            QSaveFile::tr("Existing file %1 is not writable").arg(file.fileName()).toStdString());
    }
    if (!file.open(QIODevice::WriteOnly)) {
        fail_with(file);
    }
}

void write_bytes_with_save_file(const QString& path, std::span<const std::uint8_t> bytes) {
    QSaveFile file(path);
    open_save_file(file);
    const auto size = static_cast<qint64>(bytes.size());
    // An empty span skips write(), because its data() may be null; the commit below still produces
    // the empty file.
    if (size > 0 && file.write(reinterpret_cast<const char*>(bytes.data()), size) != size) {
        // The reason is copied before cancelWriting(), so it describes the failed write.
        const std::string reason = file.errorString().toStdString();
        file.cancelWriting();
        throw std::runtime_error(reason);
    }
    if (!file.commit()) {
        fail_with(file);
    }
}

void write_encoded_image_file(const QString& path, std::span<const std::uint8_t> bytes) {
    write_bytes_with_save_file(path, bytes);
}

bool save_qimage_atomically(const QImage& image, const QString& path, const char* format) noexcept {
    try {
        if (image.isNull() || path.isEmpty()) {
            return false;
        }
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            return false;
        }
        // `suffix` must stay a named variable, since constData() points into it during the save.
        // "photo.PNG" gives "png".
        const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
        if (!image.save(&file, format != nullptr ? format : suffix.constData())) {
            file.cancelWriting();
            return false;
        }
        return file.commit();
    } catch (...) {
        return false;
    }
}

}  // namespace velmor::ui
