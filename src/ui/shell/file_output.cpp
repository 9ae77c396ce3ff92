/*
 * Writes whole files by letting an encoder fill a temporary file that then replaces the target.
 * replace_file_through_device is the path the writers share: it opens the replacement, wraps its
 * descriptor in a ReplacementDevice, runs the encoder and commits only if no write failed. The
 * byte and image writers merely supply an encoder, and the text helpers at the end turn the
 * exceptions into messages. The device remembers its first failure because a failed QIODevice
 * write returns only -1, which would lose the system's error code.
 */
#include "ui/shell/file_output.h"

#include <QFileInfo>
#include <QIODevice>
#include <QImageWriter>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "core/process/atomic_file.h"
#include "core/process/work_cancel.h"
#include "ui/shell/open_failure_messages.h"
#include "ui/shell/path_conversion.h"

namespace velmor::ui {

namespace {

// The replacement's temporary file as a device, read and written at the
// device's position without a buffer of its own, so that the first failed
// write keeps the system's reason.
class ReplacementDevice final : public QIODevice {
public:
    // The descriptor is borrowed from the AtomicFileReplacement, which must outlive this device;
    // nothing here closes it.
    explicit ReplacementDevice(int fd) : fd_(fd) { open(QIODevice::ReadWrite | QIODevice::Unbuffered); }

    [[nodiscard]] bool isSequential() const override { return false; }
    [[nodiscard]] qint64 size() const override {
        struct stat info {};
        return ::fstat(fd_, &info) == 0 ? static_cast<qint64>(info.st_size) : 0;
    }
    [[nodiscard]] const std::error_code& failure() const noexcept { return failure_; }

protected:
    // pread takes its offset from pos(), so the descriptor's own position is neither used nor
    // moved. A read broken off by a signal is tried again.
    qint64 readData(char* data, qint64 max_size) override {
        for (;;) {
            const ssize_t got = ::pread(fd_, data, static_cast<std::size_t>(max_size), static_cast<off_t>(pos()));
            if (got >= 0) {
                return got;
            }
            if (errno != EINTR) {
                return -1;
            }
        }
    }
    qint64 writeData(const char* data, qint64 size) override {
        // A cancelled save stops writing at once; its commit would give up anyway.
        if (!failure_ && cancel_requested()) {
            failure_ = std::make_error_code(std::errc::operation_canceled);
        }
        // Once a write has failed, later ones are refused too, so the first reason stays in place
        // and no data lands behind a gap.
        if (failure_) {
            return -1;
        }
        // pwrite may take only part of the data: of 100 bytes with 60 taken, the next call offers
        // 40 at pos() + 60. An interrupted call is repeated, and one that takes nothing counts as
        // an I/O error, since repeating it could loop for ever.
        qint64 done = 0;
        while (done < size) {
            const ssize_t put = ::pwrite(fd_, data + done, static_cast<std::size_t>(size - done),
                                         static_cast<off_t>(pos() + done));
            if (put > 0) {
                done += put;
                continue;
            }
            if (put < 0 && errno == EINTR) {
                continue;
            }
            if (!failure_) {
                failure_ = put < 0 ? std::error_code(errno, std::system_category())
                                   : std::make_error_code(std::errc::io_error);
            }
            return -1;
        }
        return done;
    }

private:
    int fd_;
    std::error_code failure_;
};

// "photo.png" gives "PNG", and "photo" gives "image", so the messages read well without a suffix.
std::string format_label(const QString& path) {
    const QString suffix = QFileInfo(path).suffix();
    return suffix.isEmpty() ? std::string("image") : suffix.toUpper().toStdString();
}

}  // namespace

void replace_file_through_device(const QString& path, const std::function<void(QIODevice&)>& encode) {
    const std::string label = format_label(path);
    const std::string open_message = "Could not open " + label + " file for writing";
    const std::string write_message = "Could not write " + label + " file";
    AtomicFileReplacement replacement(to_filesystem_path(path), true);
    if (!replacement.created()) {
        throw FileReplacementError(open_message, replacement.error());
    }
    {
        // The scope ends before the commit, so the device is gone by the time the replacement
        // takes effect.
        ReplacementDevice device(static_cast<int>(replacement.handle()));
        try {
            encode(device);
        } catch (...) {
            // The encoder's exception may be only a consequence of a failed write, so the recorded
            // reason takes its place. With no failed write the exception goes on unchanged.
            if (device.failure()) {
                throw FileReplacementError(write_message, device.failure());
            }
            throw;
        }
        // An encoder may report success although a write failed under it.
        if (device.failure()) {
            throw FileReplacementError(write_message, device.failure());
        }
    }
    replacement.commit(write_message);
}

void throw_cancelled_file_write(const QString& path) {
    throw FileReplacementError("Could not write " + format_label(path) + " file",
                               std::make_error_code(std::errc::operation_canceled));
}

void write_bytes_with_save_file(const QString& path, std::span<const std::uint8_t> bytes) {
    // The result of write() can be dropped, because the device records a failure and
    // replace_file_through_device throws it.
    replace_file_through_device(path, [bytes](QIODevice& device) {
        const auto size = static_cast<qint64>(bytes.size());
        (void)device.write(reinterpret_cast<const char*>(bytes.data()), size);
    });
}

void write_encoded_image_file(const QString& path, std::span<const std::uint8_t> bytes) {
    write_bytes_with_save_file(path, bytes);
}

void write_qimage_file(const QImage& image, const QString& path, const char* format) {
    // The device carries no file name, so without a given format the writer has to be told one
    // from the path: "a.PNG" gives "png".
    const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
    replace_file_through_device(path, [&](QIODevice& device) {
        QImageWriter writer(&device, format != nullptr ? QByteArray(format) : suffix);
        if (!writer.write(image)) {
            throw std::runtime_error(image_writer_failure(writer).toStdString());
        }
    });
}

// Everything is caught, since an exception leaving a noexcept function would end the program.
bool save_qimage_atomically(const QImage& image, const QString& path, const char* format) noexcept {
    try {
        if (image.isNull() || path.isEmpty()) {
            return false;
        }
        write_qimage_file(image, path, format);
        return true;
    } catch (...) {
        return false;
    }
}

QString image_writer_failure(const QImageWriter& writer) {
    if (writer.error() == QImageWriter::UnknownError) {
        return QStringLiteral("The image could not be encoded.");
    }
    return writer.errorString();
}

QString file_failure_text(const std::exception& error) {
    QString text = translated_file_message(error.what());
    // Only a FileReplacementError carries a system reason; other exceptions, and replacements
    // whose reason is unset, keep just the translated text.
    const auto* replacement = dynamic_cast<const FileReplacementError*>(&error);
    if (replacement != nullptr && replacement->reason()) {
        text += QStringLiteral(" (%1)").arg(QString::fromStdString(replacement->reason().message()));
    }
    return text;
}

QString file_failure_reason(const std::exception& error) {
    const auto* replacement = dynamic_cast<const FileReplacementError*>(&error);
    if (replacement != nullptr && replacement->reason()) {
        return QString::fromStdString(replacement->reason().message());
    }
    return translated_file_message(error.what());
}

}  // namespace velmor::ui

