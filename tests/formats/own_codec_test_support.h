#pragma once

// What the tests of our own byte-level codecs share: running the independent
// programs (ImageMagick, netpbm, gifsicle) on files in a private folder, a
// known picture to give them, and pictures compared as RGBA bytes.

#include "core/model/document.h"
#include "core/model/pixel_buffer.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <unistd.h>

namespace velmor::test {

using Bytes = std::vector<std::uint8_t>;

struct CommandOutput {
    int status = -1;
    std::string text;  // standard output
};

// The shell command's standard output (its standard error goes with it when
// the command says 2>&1).
inline CommandOutput run_command(const std::string& command) {
    CommandOutput output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    std::array<char, 65536> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        output.text.append(buffer.data(), n);
    }
    output.status = pclose(pipe);
    return output;
}

inline std::string shell_quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// Its own name at link level: support/scratch_folder.h defines another
// velmor::test::ScratchFolder, and one test program may hold files of both.
inline namespace own_codec {

// One folder per test process: the tests run in parallel.
struct ScratchFolder {
    std::filesystem::path path;
    explicit ScratchFolder(const std::string& name)
        : path(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()))) {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    [[nodiscard]] std::filesystem::path operator/(const std::string& name) const { return path / name; }
};

}  // namespace own_codec

// The file `command` writes in the folder: each "%o" in it stands for the
// file's quoted path. A command that fails fails the test.
inline std::filesystem::path made_by_command(const ScratchFolder& folder, const std::string& name,
                                             const std::string& command) {
    const auto path = folder / name;
    std::string line = command;
    for (std::size_t at = line.find("%o"); at != std::string::npos; at = line.find("%o")) {
        line.replace(at, 2, shell_quoted(path));
    }
    EXPECT_EQ(run_command(line + " 2>&1").status, 0) << line;
    return path;
}

inline Bytes read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_bytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A picture as 8-bit RGBA, rows from the top.
struct Rgba {
    int width = 0;
    int height = 0;
    Bytes pixels;

    friend bool operator==(const Rgba&, const Rgba&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const Rgba& image) {
    out << image.width << "x" << image.height << " [";
    for (std::size_t i = 0; i < image.pixels.size() && i < 64; ++i) {
        out << (i % 4 == 0 && i > 0 ? " | " : i > 0 ? "," : "") << int{image.pixels[i]};
    }
    return out << (image.pixels.size() > 64 ? " …]" : "]");
}

// Gray, RGB or RGBA 8-bit samples as RGBA.
inline Rgba rgba_of(const PixelBuffer& buffer) {
    Rgba image{buffer.width(), buffer.height(), {}};
    const std::size_t channels = buffer.format().channel_count;
    const std::span<const std::uint8_t> data = buffer.data();
    for (std::size_t i = 0; i + channels <= data.size(); i += channels) {
        const std::uint8_t* p = data.data() + i;
        if (channels < 3) {
            image.pixels.insert(image.pixels.end(), {p[0], p[0], p[0], channels == 2 ? p[1] : std::uint8_t{255}});
        } else {
            image.pixels.insert(image.pixels.end(), {p[0], p[1], p[2], channels >= 4 ? p[3] : std::uint8_t{255}});
        }
    }
    return image;
}

// How ImageMagick decodes image `frame` of the file, `options` applied
// before the pixels are taken.
inline Rgba magick_rgba(const std::filesystem::path& path, int frame = 0, const std::string& options = "") {
    const std::string source = shell_quoted(path.string() + "[" + std::to_string(frame) + "]");
    const CommandOutput size = run_command("/usr/bin/identify -format '%w %h' " + source);
    Rgba image;
    if (std::sscanf(size.text.c_str(), "%d %d", &image.width, &image.height) != 2) {
        return {};
    }
    const CommandOutput pixels = run_command("/usr/bin/convert " + source + " " + options + " -depth 8 rgba:-");
    image.pixels.assign(pixels.text.begin(), pixels.text.end());
    return image;
}

// Pillow's decoding of an image file as the raw bytes of `mode` ("RGBA",
// "RGB"); empty when Pillow fails.
inline Bytes pillow_pixels(const std::filesystem::path& path, const std::string& mode) {
    const CommandOutput out = run_command(
        "/usr/bin/python3 -c 'import sys; from PIL import Image; "
        "sys.stdout.buffer.write(Image.open(sys.argv[1]).convert(sys.argv[2]).tobytes())' " +
        shell_quoted(path) + " " + mode);
    return out.status == 0 ? Bytes(out.text.begin(), out.text.end()) : Bytes{};
}

// A binary PPM or PGM (P6, P5, 8-bit) as netpbm writes it, as opaque RGBA;
// empty for anything else.
inline Rgba pnm_rgba(const std::string& text) {
    std::size_t at = 0;
    const auto token = [&]() {
        while (at < text.size() && (std::isspace(static_cast<unsigned char>(text[at])) || text[at] == '#')) {
            if (text[at] == '#') {
                at = text.find('\n', at);
                at = at == std::string::npos ? text.size() : at;
            }
            ++at;
        }
        const std::size_t start = at;
        while (at < text.size() && !std::isspace(static_cast<unsigned char>(text[at]))) {
            ++at;
        }
        return text.substr(start, at - start);
    };
    const std::string magic = token();
    Rgba image;
    image.width = std::atoi(token().c_str());
    image.height = std::atoi(token().c_str());
    const std::string maxval = token();
    ++at;
    const std::size_t channels = magic == "P6" ? 3 : magic == "P5" ? 1 : 0;
    const std::size_t count = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    if (channels == 0 || maxval != "255" || text.size() - at < count * channels) {
        return {};
    }
    for (std::size_t i = 0; i < count; ++i) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(text.data() + at + i * channels);
        image.pixels.insert(image.pixels.end(), {p[0], p[channels / 2], p[channels - 1], 255});
    }
    return image;
}

// A seeded noise picture with some repeated runs, so that run-length coders
// have both kinds of data; alpha varies only when asked.
inline Rgba test_picture(int width, int height, bool with_alpha, std::uint32_t seed = 7) {
    std::mt19937 random(seed);
    Rgba image{width, height, Bytes(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)};
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        const bool repeat = i >= 4 && random() % 3 == 0;
        for (std::size_t c = 0; c < 4; ++c) {
            image.pixels[i + c] = repeat ? image.pixels[i + c - 4] : static_cast<std::uint8_t>(random());
        }
        if (!with_alpha) {
            image.pixels[i + 3] = 255;
        }
    }
    return image;
}

// A picture of at most `colors` distinct colours (opaque).
inline Rgba few_color_picture(int width, int height, int colors, std::uint32_t seed = 11) {
    std::mt19937 random(seed);
    std::vector<std::array<std::uint8_t, 3>> palette(static_cast<std::size_t>(colors));
    for (auto& color : palette) {
        color = {static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                 static_cast<std::uint8_t>(random())};
    }
    Rgba image{width, height, {}};
    for (int i = 0; i < width * height; ++i) {
        const auto& color = palette[random() % palette.size()];
        image.pixels.insert(image.pixels.end(), {color[0], color[1], color[2], 255});
    }
    return image;
}

// A PAM file of the picture, which every independent program here reads.
inline void write_pam(const std::filesystem::path& path, const Rgba& image) {
    std::string header = "P7\nWIDTH " + std::to_string(image.width) + "\nHEIGHT " + std::to_string(image.height) +
                         "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    Bytes bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), image.pixels.begin(), image.pixels.end());
    write_bytes(path, bytes);
}

// A one-layer document holding the picture.
inline Document document_of(const Rgba& image) {
    PixelBuffer pixels(image.width, image.height, PixelFormat::rgba8());
    std::copy(image.pixels.begin(), image.pixels.end(), pixels.data().begin());
    Document document(image.width, image.height, PixelFormat::rgba8());
    document.add_pixel_layer("Picture", std::move(pixels));
    return document;
}

inline Rgba opaque(Rgba image) {
    for (std::size_t i = 3; i < image.pixels.size(); i += 4) {
        image.pixels[i] = 255;
    }
    return image;
}

// The picture as the flatten gives it: no colour where alpha is 0.
inline Rgba flattened(Rgba image) {
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        if (image.pixels[i + 3] == 0) {
            std::fill_n(image.pixels.begin() + static_cast<std::ptrdiff_t>(i), 3, std::uint8_t{0});
        }
    }
    return image;
}

// The message of what the call throws, or "(no error)".
template <class Fn>
std::string error_of(Fn&& fn) {
    try {
        fn();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(no error)";
}

}  // namespace velmor::test
