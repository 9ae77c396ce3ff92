// libFuzzer target for the Krita reader: the archive, maindoc.xml and the
// layer list; the same bytes as the tiles and selections of a fixed layer
// tree in a well-formed archive, read whole with its layers built; and the
// bytes as one layer's tiled pixel data. Every input must end in a document
// or a std::runtime_error (the tile reader in an image or a reason);
// anything else is a finding.

#include "formats/kra/kra_reader.h"
#include "formats/kra/kra_tiles.h"

#include "../tests/formats/zip/zip_builder.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Groups, Inherit Alpha, a clone and transparency masks over the input's
// bytes; the first byte picks the paint layers' colour space.
std::vector<std::uint8_t> layered_archive(std::span<const std::uint8_t> bytes) {
    static constexpr const char* kSpaces[] = {"RGBA", "RGBA16", "RGBAF16", "RGBAF32", "GRAYA", "CMYK", "LABA", "ALPHA"};
    const std::string space = kSpaces[bytes.empty() ? 0 : bytes[0] % 8];
    const auto paint = [&](const std::string& name, const std::string& file, const std::string& extra) {
        return "<layer nodetype=\"paintlayer\" name=\"" + name + "\" filename=\"" + file + "\" colorspacename=\"" +
               space + "\" " + extra + "/>";
    };
    const std::string layers =
        "<layer nodetype=\"clonelayer\" name=\"Clone\" clonefrom=\"A\" x=\"3\" y=\"-2\"/>" +
        paint("Top", "t", "channelflags=\"11110\" compositeop=\"add\"") +
        "<layer nodetype=\"grouplayer\" name=\"G\" channelflags=\"1110\"><layers>" +
        paint("In", "i", "selected=\"1\"") +
        "</layers><masks><mask nodetype=\"transparencymask\" name=\"M\" "
        "filename=\"m\"/><mask nodetype=\"transparencymask\" name=\"N\" filename=\"n\" x=\"5\"/></masks></layer>" +
        paint("A", "a", "x=\"-7\" y=\"9\"");
    const std::string maindoc = "<DOC><IMAGE name=\"I\" width=\"70\" height=\"40\" colorspacename=\"RGBA\"><layers>" +
                                layers + "</layers></IMAGE></DOC>";
    const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    velmor::test::ZipBuilder builder;
    builder.add_file("mimetype", "application/x-krita", false);
    builder.add_file("maindoc.xml", maindoc);
    for (const char* name : {"I/layers/t", "I/layers/i", "I/layers/a", "I/layers/m.pixelselection",
                             "I/layers/n.pixelselection", "I/layers/a.defaultpixel"}) {
        velmor::test::ZipBuildEntry entry;
        entry.name = name;
        entry.data = data;
        builder.add(std::move(entry));
    }
    return builder.build();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    (void)velmor::kra::sniff(bytes);
    std::vector<std::string> warnings;
    try {
        // A small pixel budget keeps single allocations far below the fuzzer's limit.
        (void)velmor::kra::DocumentIo::read(bytes, &warnings, {}, {}, nullptr, std::uint64_t{1} << 22);
    } catch (const std::runtime_error&) {
    }
    try {
        (void)velmor::kra::DocumentIo::read(layered_archive(bytes), &warnings, {}, {}, nullptr, std::uint64_t{1} << 22);
    } catch (const std::runtime_error&) {
    }
    // The first byte picks the pixel size of a colour space and a default pixel.
    const int pixel_size = size > 0 ? 1 + data[0] % 20 : 4;
    std::uint64_t budget = std::uint64_t{1} << 24;
    std::string error;
    const auto image = velmor::kra::detail::read_tiles(
        bytes, pixel_size, std::vector<std::uint8_t>(static_cast<std::size_t>(pixel_size), 7), -70, 30,
        velmor::kra::detail::TileReadLimits{}, budget, error);
    if (image && !image->default_is_zero) {
        (void)velmor::kra::detail::grow_to_canvas(*image, 300, 200, std::uint64_t{1} << 28);
    }
    return 0;
}
