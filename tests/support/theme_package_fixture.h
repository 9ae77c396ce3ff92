#pragma once

// Theme packages made by tests: files written into a folder, pictures and
// WAV sounds built in memory, and archives made with the zip program.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace velmor::test {

inline void write_package_file(const QDir& root, const QString& path, const QByteArray& bytes) {
    const QString file_path = root.filePath(path);
    QDir().mkpath(QFileInfo(file_path).absolutePath());
    QFile file(file_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write " + file_path.toStdString());
    }
}

[[nodiscard]] inline QByteArray png_bytes(int width, int height, QColor color = QColor(40, 120, 60)) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A PCM WAV of the given layout holding frames of a constant sample.
[[nodiscard]] inline QByteArray wav_bytes(int channels = 1, int rate = 22050, int bits = 16, int frames = 2205) {
    const auto put = [](QByteArray& out, std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
        }
    };
    const int align = channels * bits / 8;
    QByteArray data(static_cast<qsizetype>(frames) * align, '\x10');
    QByteArray out("RIFF");
    put(out, static_cast<std::uint32_t>(36 + data.size()), 4);
    out.append("WAVEfmt ");
    put(out, 16, 4);
    put(out, 1, 2);
    put(out, static_cast<std::uint32_t>(channels), 2);
    put(out, static_cast<std::uint32_t>(rate), 4);
    put(out, static_cast<std::uint32_t>(rate * align), 4);
    put(out, static_cast<std::uint32_t>(align), 2);
    put(out, static_cast<std::uint32_t>(bits), 2);
    out.append("data");
    put(out, static_cast<std::uint32_t>(data.size()), 4);
    out.append(data);
    return out;
}

inline constexpr char kMinimalThemeJson[] = R"({"format":1,"name":"Test Package","base":"dark","roles":{}})";

// Archives the named entries of the folder with the zip program, from inside
// the folder, storing them as written (-0 keeps sizes predictable).
[[nodiscard]] inline QByteArray zip_entries(const QDir& folder, const QStringList& entries, bool store = false) {
    const QString archive = folder.filePath(QStringLiteral("../%1.zip").arg(folder.dirName()));
    QFile::remove(archive);
    QProcess zip;
    zip.setWorkingDirectory(folder.absolutePath());
    QStringList arguments{QStringLiteral("-q"), QStringLiteral("-X")};
    if (store) {
        arguments.append(QStringLiteral("-0"));
    }
    arguments.append(QFileInfo(archive).absoluteFilePath());
    arguments.append(entries);
    zip.start(QStringLiteral("/usr/bin/zip"), arguments);
    if (!zip.waitForFinished(60000) || zip.exitCode() != 0) {
        throw std::runtime_error("zip failed: " + zip.readAllStandardError().toStdString());
    }
    QFile file(archive);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    file.close();
    QFile::remove(archive);
    return bytes;
}

}  // namespace velmor::test
