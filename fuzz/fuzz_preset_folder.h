#pragma once

// What the preset library targets share: the input as one stored entry of a
// library folder. Bytes 0 and 1 (little-endian) give the length of the JSON
// sidecar that follows them; the rest is the entry's own file. The folder is
// private to the process and emptied for every input.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>

#include <unistd.h>

namespace velmor::fuzz {

struct PresetEntryInput {
    QByteArray sidecar;
    QByteArray file;
};

inline PresetEntryInput split_preset_entry(const std::uint8_t* data, std::size_t size) {
    PresetEntryInput input;
    if (size < 2) {
        return input;
    }
    const std::size_t length = std::min<std::size_t>(size - 2, data[0] | (std::size_t{data[1]} << 8));
    const auto* text = reinterpret_cast<const char*>(data + 2);
    input.sidecar = QByteArray(text, static_cast<qsizetype>(length));
    input.file = QByteArray(text + length, static_cast<qsizetype>(size - 2 - length));
    return input;
}

// An empty folder of this process's own.
inline QString fresh_preset_folder(const char* kind) {
    const QString path = QDir::tempPath() + QStringLiteral("/velmor-fuzz-%1-%2").arg(QLatin1String(kind)).arg(getpid());
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

inline void write_preset_file(const QString& path, const QByteArray& bytes) {
    QFile out(path);
    if (out.open(QIODevice::WriteOnly)) {
        out.write(bytes);
    }
}

}  // namespace velmor::fuzz
