// The plain file members of `velmor.io`. They never touch a document and
// take no API bracket.

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "formats/file_bytes.h"
#include "scripting/objects/script_objects_p.h"
#include "scripting/script_api_placeholders.h"
#include "scripting/script_engine_host.h"
#include "ui/session/document_session.h"
#include "ui/shell/path_conversion.h"
#include "ui/shell/text_file_save.h"

namespace velmor::ui {

namespace {

using script_objects::host_text;
using script_objects::nul_path_reason;
using script_objects::path_holds_nul;
using script_objects::shown_path;

// A carriage return followed by a line feed becomes the line feed alone.
void join_crlf(std::vector<std::uint8_t>& bytes) {
    auto out = bytes.begin();
    for (auto in = bytes.begin(); in != bytes.end(); ++in) {
        if (*in == '\r' && in + 1 != bytes.end() && in[1] == '\n') {
            continue;
        }
        *out++ = *in;
    }
    bytes.erase(out, bytes.end());
}

}  // namespace

QString ScriptIoObject::readTextFile(const QString& path) {
    const QString shown = QDir::toNativeSeparators(path);
    // The system would cut the name at the NUL and read another file.
    if (path.isEmpty() || path_holds_nul(path)) {
        host_.throw_js_error(host_text("Could not read %1").arg(shown));
        return QString();
    }
    // The bytes and the decoded text, two bytes per unit; the size is a hint,
    // the read itself holds the file to the limit.
    const qint64 announced = QFileInfo(path).size();
    if (announced <= static_cast<qint64>(formats::kScriptFileByteLimit) && !host_.check_script_memory(announced * 3)) {
        return QString();
    }
    formats::FileRead read = formats::read_regular_file(to_filesystem_path(path), formats::kScriptFileByteLimit);
    if (read.failure == formats::FileReadFailure::too_large) {
        host_.throw_js_error(host_text("readTextFile: %1 is larger than 256 MB").arg(shown));
        return QString();
    }
    if (read.failure) {
        host_.throw_js_error(host_text("Could not read %1").arg(shown));
        return QString();
    }
    join_crlf(read.bytes);
    return QString::fromUtf8(reinterpret_cast<const char*>(read.bytes.data()),
                             static_cast<qsizetype>(read.bytes.size()));
}

void ScriptIoObject::writeTextFile(const QString& path, const QString& text) {
    if (path_holds_nul(path)) {
        host_.throw_js_error(host_text("Could not write %1: %2").arg(shown_path(path), nul_path_reason()));
        return;
    }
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
