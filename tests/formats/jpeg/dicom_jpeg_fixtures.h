#pragma once

// Deep JPEG streams written by dcmtk: the samples go into a DICOM file
// (dump2dcm), dcmcjpeg compresses it, dcmdump +W takes the JPEG stream out of
// the pixel item, and dcmj2pnm decodes the file for the reference samples.

#include "formats/own_codec_test_support.h"

#include <sstream>
#include <stdexcept>

namespace velmor::test {

struct DicomJpeg {
    Bytes stream;                           // the JPEG stream of the pixel item
    std::vector<std::uint16_t> reference;   // dcmj2pnm's samples, interleaved
};

// `samples` are width × height × channels values below 2^bits_stored;
// `options` are dcmcjpeg's, e.g. "+ee" or "+el +sv 7".
inline DicomJpeg dicom_jpeg(const std::filesystem::path& folder, const std::string& name, int width, int height,
                            int channels, int bits_stored, const std::vector<std::uint16_t>& samples,
                            const std::string& options) {
    const int allocated = bits_stored <= 8 ? 8 : 16;
    Bytes raw;
    for (const std::uint16_t v : samples) {
        raw.push_back(static_cast<std::uint8_t>(v & 0xFF));
        if (allocated == 16) {
            raw.push_back(static_cast<std::uint8_t>(v >> 8));
        }
    }
    const auto raw_path = folder / (name + ".raw");
    write_bytes(raw_path, raw);
    std::ostringstream dump;
    dump << "(0002,0010) UI =LittleEndianExplicit\n"
         << "(0008,0016) UI =SecondaryCaptureImageStorage\n"
         << "(0008,0018) UI [1.2.826.0.1.3680043.2.1143." << getpid() << "]\n"
         << "(0008,0060) CS [OT]\n"
         << "(0028,0002) US " << channels << "\n"
         << "(0028,0004) CS [" << (channels == 1 ? "MONOCHROME2" : "RGB") << "]\n"
         << (channels == 1 ? "" : "(0028,0006) US 0\n") << "(0028,0010) US " << height << "\n"
         << "(0028,0011) US " << width << "\n"
         << "(0028,0100) US " << allocated << "\n"
         << "(0028,0101) US " << bits_stored << "\n"
         << "(0028,0102) US " << bits_stored - 1 << "\n"
         << "(0028,0103) US 0\n"
         << "(7fe0,0010) " << (allocated == 8 ? "OB" : "OW") << " =" << raw_path.string() << "\n";
    const std::string text = dump.str();
    const auto dump_path = folder / (name + ".dump");
    write_bytes(dump_path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    const auto plain = folder / (name + ".dcm");
    const auto packed = folder / (name + "-jpeg.dcm");
    const auto items = folder / (name + "-items");
    const auto pnm = folder / (name + ".pnm");
    std::filesystem::create_directories(items);
    const std::string command =
        "dump2dcm +te " + shell_quoted(dump_path) + " " + shell_quoted(plain) + " 2>&1 && dcmcjpeg " + options + " " +
        shell_quoted(plain) + " " + shell_quoted(packed) + " 2>&1 && dcmdump +W " + shell_quoted(items) + " " +
        shell_quoted(packed) + " >/dev/null 2>&1 && dcmj2pnm +opn " + std::to_string(bits_stored) + " " +
        shell_quoted(packed) + " " + shell_quoted(pnm) + " 2>/dev/null";
    const CommandOutput output = run_command(command);
    if (output.status != 0) {
        throw std::runtime_error("dcmtk failed: " + output.text);
    }
    DicomJpeg result;
    // Item 0 is the offset table, item 1 the frame.
    result.stream = read_bytes(items / (name + "-jpeg.dcm.1.raw"));
    std::ifstream in(pnm);
    std::string magic;
    int w = 0;
    int h = 0;
    int maximum = 0;
    in >> magic >> w >> h >> maximum;
    const std::size_t count = std::size_t(w) * std::size_t(h) * std::size_t(magic == "P3" ? 3 : 1);
    result.reference.reserve(count);
    unsigned value = 0;
    while (result.reference.size() < count && in >> value) {
        result.reference.push_back(static_cast<std::uint16_t>(value));
    }
    if (result.reference.size() != count || result.stream.size() < 4) {
        throw std::runtime_error("dcmtk wrote no usable stream or reference for " + name);
    }
    return result;
}

// A picture with gradients, noise and a flat block of the largest value at
// the top left.
inline std::vector<std::uint16_t> deep_test_samples(int width, int height, int channels, int bits,
                                                    unsigned seed = 1) {
    std::mt19937 random(seed);
    const int maximum = (1 << bits) - 1;
    std::vector<std::uint16_t> samples;
    samples.reserve(std::size_t(width) * std::size_t(height) * std::size_t(channels));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                int v = (x * (37 + 11 * c) + y * (23 + 5 * c)) * maximum / (37 * width + 23 * height + 1);
                v += static_cast<int>(random() % 64) - 32;
                if (x < 8 && y < 8) {
                    v = maximum;
                }
                samples.push_back(static_cast<std::uint16_t>(std::clamp(v, 0, maximum)));
            }
        }
    }
    return samples;
}

}  // namespace velmor::test
