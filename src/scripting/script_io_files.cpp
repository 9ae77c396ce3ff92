// The plain file members of `velmor.io`. They never touch a document and
// take no API bracket.

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "scripting/objects/script_objects_p.h"
#include "scripting/script_api_placeholders.h"
#include "scripting/script_engine_host.h"
#include "ui/session/document_session.h"
#include "ui/shell/text_file_save.h"

namespace velmor::ui {

namespace {

using script_objects::host_text;
using script_objects::path_holds_nul;

constexpr std::size_t kReadPiece = std::size_t{1} << 20;

class FileHandle {
public:
    explicit FileHandle(int handle) noexcept : handle_(handle) {}
    ~FileHandle() {
        if (handle_ >= 0) {
            ::close(handle_);
        }
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    [[nodiscard]] int get() const noexcept { return handle_; }

private:
    int handle_;
};

enum class TextRead { done, unreadable, too_large, refused };

// Reads at most `limit` bytes of a regular file, counting what it reads, so
// that a file growing while it is read is refused as well. FIFOs, devices
// and folders are unreadable; opening never blocks on them.
TextRead read_regular_file(const QString& path, std::int64_t limit, ScriptEngineHost& host, QByteArray& bytes) {
    if (path.isEmpty() || path_holds_nul(path)) {
        return TextRead::unreadable;
    }
    const QByteArray name = QFile::encodeName(path);
    FileHandle file(::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat info {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return TextRead::unreadable;
    }
    if (info.st_size > limit) {
        return TextRead::too_large;
    }
    // The bytes and the decoded text, two bytes per unit.
    if (!host.check_script_memory(static_cast<std::int64_t>(info.st_size) * 3)) {
        return TextRead::refused;
    }
    bytes.reserve(static_cast<qsizetype>(info.st_size));
    std::int64_t total = 0;
    while (true) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::int64_t>(kReadPiece, limit + 1 - total));
        const qsizetype at = bytes.size();
        bytes.resize(at + static_cast<qsizetype>(want));
        const ssize_t got = ::read(file.get(), bytes.data() + at, want);
        if (got < 0 && errno == EINTR) {
            bytes.resize(at);
            continue;
        }
        if (got < 0) {
            return TextRead::unreadable;
        }
        bytes.resize(at + static_cast<qsizetype>(got));
        total += got;
        if (total > limit) {
            return TextRead::too_large;
        }
        if (got == 0) {
            return TextRead::done;
        }
    }
}

// A carriage return followed by a line feed becomes the line feed alone.
void join_crlf(QByteArray& bytes) {
    char* out = bytes.data();
    const char* in = bytes.constData();
    const char* end = in + bytes.size();
    for (; in != end; ++in) {
        if (*in == '\r' && in + 1 != end && in[1] == '\n') {
            continue;
        }
        *out++ = *in;
    }
    bytes.truncate(out - bytes.data());
}

}  // namespace

QString ScriptIoObject::readTextFile(const QString& path) {
    QByteArray bytes;
    switch (read_regular_file(path, kScriptTextFileMaxBytes, host_, bytes)) {
        case TextRead::unreadable:
            host_.throw_js_error(host_text("Could not read %1").arg(QDir::toNativeSeparators(path)));
            return QString();
        case TextRead::too_large:
            host_.throw_js_error(
                host_text("readTextFile: %1 is larger than 256 MB").arg(QDir::toNativeSeparators(path)));
            return QString();
        case TextRead::refused:
            return QString();
        case TextRead::done:
            break;
    }
    join_crlf(bytes);
    return QString::fromUtf8(bytes);
}

void ScriptIoObject::writeTextFile(const QString& path, const QString& text) {
    QString error;
    if (!save_text_file_atomically(path, text.toUtf8(), &error)) {
        host_.throw_js_error(host_text("Could not write %1: %2").arg(QDir::toNativeSeparators(path), error));
    }
}

QStringList ScriptIoObject::listFiles(const QString& dir, const QString& pattern) {
    if (dir.isEmpty() || path_holds_nul(dir) || !QFileInfo(dir).isDir()) {
        host_.throw_js_error(host_text("listFiles: no such folder: %1").arg(QDir::toNativeSeparators(dir)));
        return {};
    }
    QDir folder(dir);
    folder.setFilter(QDir::Files | QDir::Readable);
    if (!pattern.isEmpty()) {
        // One filter as given: not split at semicolons or spaces.
        folder.setNameFilters({pattern});
    }
    QStringList names = folder.entryList();
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    return names;
}

bool ScriptIoObject::fileExists(const QString& path) {
    return !path.isEmpty() && !path_holds_nul(path) && QFileInfo(path).isFile();
}

QString ScriptIoObject::pathKey(const QString& path) { return file_identity_key(path); }

double ScriptIoObject::fileSize(const QString& path) {
    if (!fileExists(path)) {
        return -1.0;
    }
    return static_cast<double>(QFileInfo(path).size());
}

bool ScriptIoObject::makeDir(const QString& path) {
    if (path.isEmpty() || path_holds_nul(path)) {
        return false;
    }
    QDir().mkpath(path);
    return QFileInfo(path).isDir();
}

bool ScriptIoObject::deleteFile(const QString& path) {
    return fileExists(path) && QFile::remove(path);
}

}  // namespace velmor::ui
