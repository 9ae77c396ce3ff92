#pragma once

// The independent programs the metadata interchange tests compare against:
// ImageMagick makes images, exiftool tags them and reads our blocks back
// (its -j output parsed as JSON), xmllint checks the XML we write. Also the
// APP segments of a JPEG file, found by walking its markers.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <sys/wait.h>

namespace velmor::metadata::test {

using Bytes = std::vector<std::uint8_t>;

struct Output {
    int status = -1;  // the exit status, -1 when the program did not run
    std::string text;
};

// Runs a command through the shell; standard output is collected.
inline Output run(const std::string& command) {
    Output output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        output.text.append(buffer.data(), n);
    }
    const int status = pclose(pipe);
    output.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

inline std::string quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

// One folder per test process: the tests run in parallel.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmor-metadata-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    [[nodiscard]] std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline Bytes read_bytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void write_bytes(const std::filesystem::path& path, const Bytes& bytes) {
    write_bytes(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// exiftool's JSON for one file (`-j` plus the given options), or an empty
// object after a test failure when it did not run or gave no object.
inline QJsonObject exiftool_json(const std::filesystem::path& file, const std::string& options = "-n -G1 -a") {
    const Output output = run("exiftool -j " + options + " " + quoted(file) + " 2>&1");
    EXPECT_EQ(output.status, 0) << "exiftool failed (is libimage-exiftool-perl installed?): " << output.text;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(output.text));
    EXPECT_TRUE(document.isArray() && document.array().size() == 1) << output.text;
    return document.array().at(0).toObject();
}

inline std::string text_of(const QJsonObject& json, const char* key) {
    const QJsonValue value = json.value(QLatin1String(key));
    EXPECT_FALSE(value.isUndefined()) << "exiftool gave no " << key;
    return value.isString() ? value.toString().toStdString() : std::string();
}

inline double number_of(const QJsonObject& json, const char* key) {
    const QJsonValue value = json.value(QLatin1String(key));
    EXPECT_TRUE(value.isDouble()) << "exiftool gave no number " << key;
    return value.toDouble();
}

inline std::vector<std::string> texts_of(const QJsonObject& json, const char* key) {
    const QJsonValue value = json.value(QLatin1String(key));
    std::vector<std::string> texts;
    if (value.isArray()) {
        for (const QJsonValue& item : value.toArray()) {
            texts.push_back(item.toVariant().toString().toStdString());
        }
    } else if (!value.isUndefined()) {
        texts.push_back(value.toVariant().toString().toStdString());
    }
    return texts;
}

// The keys exiftool reports as warnings or errors, with their texts.
inline std::string exiftool_complaints(const QJsonObject& json) {
    std::string complaints;
    for (auto it = json.begin(); it != json.end(); ++it) {
        if (it.key().endsWith(QLatin1String(":Warning")) || it.key().endsWith(QLatin1String(":Error"))) {
            complaints += it.key().toStdString() + ": " + it.value().toString().toStdString() + "\n";
        }
    }
    return complaints;
}

// The payloads of the JPEG's APPn segments whose payload begins with
// `signature`, without it, in file order.
inline std::vector<Bytes> jpeg_segments(const Bytes& jpeg, std::uint8_t marker, std::string_view signature) {
    std::vector<Bytes> found;
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const std::uint8_t code = jpeg[at + 1];
        if (code == 0xDA || code == 0xD9) {
            break;
        }
        const std::size_t length = (std::size_t{jpeg[at + 2]} << 8) | jpeg[at + 3];
        if (length < 2 || at + 2 + length > jpeg.size()) {
            break;
        }
        const auto payload = jpeg.begin() + static_cast<std::ptrdiff_t>(at + 4);
        const std::size_t size = length - 2;
        if (code == marker && size >= signature.size() && std::equal(signature.begin(), signature.end(), payload)) {
            found.emplace_back(payload + static_cast<std::ptrdiff_t>(signature.size()),
                               payload + static_cast<std::ptrdiff_t>(size));
        }
        at += 2 + length;
    }
    return found;
}

}  // namespace velmor::metadata::test
