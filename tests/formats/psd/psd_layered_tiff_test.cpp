/*
 * Checks that Photoshop layers carried in TIFF tag 37724 are recognised, opened like the PSD they
 * came from, or refused with an exact message. One route has a Python script wrap fixture PSDs in
 * real TIFFs and compares the resulting documents. The other builds small files in memory: a layer
 * record goes into a tagged block, the block behind the signature, that value into a tag list, and
 * the list into a one-directory TIFF. The bytes then go to the recogniser, the full reader or the
 * TIFF-to-PSD converter, so a malformed part can be placed at any of these levels.
 */
#include "formats/psd/layered_tiff.h"

#include "formats/psd/image_resources.h"
#include "formats/psd/tagged_block.h"
#include "psd_external_tools.h"
#include "psd_layered_tiff_scripts.h"
#include "psd_layer_compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string fixture(const std::string& name) {
    return std::string(VELMOR_TEST_DATA_DIR) + "/psd/" + name;
}

// A file that cannot be opened gives an empty vector rather than an error, so a failed conversion
// shows up in the checks that follow.
Bytes read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// An empty result means that nothing was thrown. Compared with a non-empty expected message, a
// call that wrongly succeeds therefore fails the test as well.
std::string error_of(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// Order "<" is an Intel TIFF with big-endian layer blocks, ">" is big-endian throughout, and "le"
// is Intel in both. Each order has its own suffix, so the three files made from one PSD do not
// overwrite each other. The order is quoted because the shell would take a bare < or > as a
// redirection.
std::filesystem::path layered_tiff_of(const std::string& psd, const std::string& order) {
    const std::filesystem::path out =
        testing::scratch() / (psd + (order == "<" ? ".II.tif" : order == "le" ? ".II-le.tif" : ".MM.tif"));
    const testing::ToolOutput result = testing::run_python(
        "write_layered_tiff.py", testing::kWriteLayeredTiff,
        testing::shell_quoted(fixture(psd)) + " " + testing::shell_quoted(out) + " '" + order + "'");
    EXPECT_EQ(result.text, "ok\n") << result.text;
    return out;
}

ReadOptions options(std::vector<std::string>* notices = nullptr) {
    return ReadOptions{true, false, false, notices, std::nullopt};
}

TEST(LayeredTiff, OpensAsThePsdItCameFromInEitherByteOrder) {
    // "le": the layer data itself in Intel byte order.
    for (const std::string psd : {"layers-basic.psd", "groups.psd", "masks.psd", "rgb16.psd"}) {
        // The PSD is read once, and its document is the reference for all three byte orders.
        const Document expected = DocumentIo::read_file(fixture(psd), options());
        for (const std::string order : {"<", ">", "le"}) {
            const std::filesystem::path path = layered_tiff_of(psd, order);
            // An independent program must accept the file first, so that a broken fixture is not
            // mistaken for a fault in the reader under test.
            const testing::ToolOutput identify =
                testing::run_tool("/usr/bin/identify " + testing::shell_quoted(path) + " 2>&1");
            EXPECT_EQ(identify.status, 0) << identify.text;
            const Bytes file = read_bytes(path);
            EXPECT_TRUE(tiff_has_photoshop_layers(file)) << psd << order;
            const Document document = read_layered_tiff_file(path, options());
            EXPECT_EQ(document.width(), expected.width());
            EXPECT_EQ(document.height(), expected.height());
            EXPECT_EQ(document.format().depth, expected.format().depth);
            testing::expect_same_layers(expected.layers(), document.layers(), psd + order);
            EXPECT_EQ(document.metadata().text_entries.at("tiff.layers"), "photoshop");
        }
    }
}

// A TIFF of one directory put together byte by byte: the given entries, each
// value stored after the directory.
struct Tag {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    Bytes value;  // big-endian, as the file stores it
};

// Most significant byte first: 400 becomes 0, 0, 1, 144.
Bytes be32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v)};
}
Bytes be16(std::uint16_t v) {
    return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}
// The result is a new buffer, so a variable may be among the parts and also receive the result, as
// directory does below.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}
Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Entries are written in the order of the list; nothing sorts them by tag number. A next of 0 ends
// the chain of directories.
Bytes big_endian_tiff(const std::vector<Tag>& tags, std::uint32_t next = 0) {
    Bytes file = {'M', 'M', 0, 42, 0, 0, 0, 8};
    // Values start after the 8-byte header, the 2-byte entry count, 12 bytes per entry and the
    // 4-byte offset of the next directory. With four tags that is 8 + 2 + 48 + 4 = 62.
    const std::uint32_t values_at = 8 + 2 + 12 * static_cast<std::uint32_t>(tags.size()) + 4;
    Bytes values;
    Bytes directory = be16(static_cast<std::uint16_t>(tags.size()));
    for (const Tag& t : tags) {
        directory = cat({directory, be16(t.tag), be16(t.type), be32(t.count)});
        // TIFF keeps a value of up to four bytes in the entry itself, left-aligned: be16(8) is
        // stored as 0, 8, 0, 0. A longer value is replaced there by its offset.
        if (t.value.size() <= 4) {
            Bytes field = t.value;
            field.resize(4);
            directory = cat({directory, field});
        } else {
            directory = cat({directory, be32(values_at + static_cast<std::uint32_t>(values.size()))});
            values = cat({values, t.value});
            // Padding to an even size puts the next value at an even offset. A 35-byte value takes
            // 36 bytes here while its entry still counts 35.
            values.resize(values.size() + values.size() % 2);
        }
    }
    return cat({file, directory, be32(next), values});
}

// The length is given because the terminating zero belongs to the signature; built from the
// literal alone, the string would stop at 35 characters.
const std::string kSignature("Adobe Photoshop Document Data Block\0", 36);

// For "MIB8" just the length is reversed here. The caller must pass the key already reversed, such
// as "ryaL" for "Layr", and a payload in the byte order it wants.
Bytes block(const std::string& signature, const std::string& key, const Bytes& payload) {
    Bytes length = be32(static_cast<std::uint32_t>(payload.size()));
    if (signature == "MIB8") {
        std::reverse(length.begin(), length.end());
    }
    Bytes b = cat({text(signature), text(key), length, payload});
    // A payload of 2 bytes gets 2 bytes of padding and one of 4 gets none. The stored length
    // leaves the padding out.
    b.resize(b.size() + (4 - payload.size() % 4) % 4);
    return b;
}

// One 2 × 1 RGB layer named "L" with raw channels; `little` stores every
// number (and the blend signature and key) in Intel byte order, and gives
// the record a "grdm" block, which cannot be converted from that order.
Bytes one_layer_info(bool little = false) {
    const auto n32 = [little](std::uint32_t v) {
        Bytes b = be32(v);
        if (little) {
            std::reverse(b.begin(), b.end());
        }
        return b;
    };
    const auto n16 = [little](std::uint16_t v) {
        Bytes b = be16(v);
        if (little) {
            std::reverse(b.begin(), b.end());
        }
        return b;
    };
    // The rectangle is top, left, bottom, right, so 0, 0, 1, 2 is one row of two pixels; the
    // channel count follows.
    Bytes record = cat({n32(0), n32(0), n32(1), n32(2), n16(3)});
    for (const std::uint16_t id : {0, 1, 2}) {
        // Each channel holds a 2-byte compression code and two 8-bit samples, hence a length of 4.
        record = cat({record, n16(id), n32(2 + 2)});
    }
    const Bytes gradient = little ? cat({text("MIB8mdrg"), n32(4), n32(7)}) : Bytes{};
    // The 12 is an empty mask section, empty blending ranges (a 4-byte length each) and the name
    // padded to 4 bytes. The Intel form adds a 16-byte gradient block, making 28. This length has
    // to match what follows, or the channel data would be looked for in the wrong place.
    record = cat({record, text(little ? "MIB8mron" : "8BIMnorm"), Bytes{255, 0, 0, 0},
                  n32(static_cast<std::uint32_t>(12 + gradient.size())), n32(0), n32(0), Bytes{1, 'L', 0, 0},
                  gradient});
    Bytes channels;
    // Both pixels of a channel are equal, so each pixel of the layer is 10, 20, 30.
    for (const std::uint8_t v : {10, 20, 30}) {
        channels = cat({channels, n16(0), Bytes{v, v}});
    }
    return cat({n16(1), record, channels});
}

Bytes layer_value(const Bytes& blocks) {
    return cat({text(kSignature), blocks});
}

// Width 2 and height 1 match the layer of one_layer_info. Photometric 2 is RGB.
std::vector<Tag> image_tags(std::uint16_t bits = 8, std::uint16_t photometric = 2) {
    return {{256, 3, 1, be16(2)}, {257, 3, 1, be16(1)}, {258, 3, 1, be16(bits)}, {262, 3, 1, be16(photometric)}};
}

// The list is taken by value, so the caller's tags stay as they were.
std::vector<Tag> with(std::vector<Tag> tags, std::initializer_list<Tag> more) {
    tags.insert(tags.end(), more.begin(), more.end());
    return tags;
}

TEST(LayeredTiff, RefusesWithTheSentenceOfTheFirstFault) {
    const Bytes layers = layer_value(block("8BIM", "Layr", one_layer_info()));
    const Tag data{37724, 7, static_cast<std::uint32_t>(layers.size()), layers};
    // A layer count of zero and nothing else: a well-formed block without a layer.
    const Bytes empty_layers = layer_value(block("8BIM", "Layr", be16(0)));
    const Bytes mixed = layer_value(cat({block("8BIM", "Layr", one_layer_info()), block("MIB8", "kslM", {})}));
    // The block announces 400 bytes but two follow.
    const Bytes cut = cat({text(kSignature), text("8BIMLayr"), be32(400), be16(1)});
    // The block header is in Intel order while the records inside are big-endian, so reading them
    // in the announced order gives senseless numbers.
    const Bytes little = layer_value(block("MIB8", "ryaL", one_layer_info()));
    const Bytes short_value(kSignature.begin(), kSignature.begin() + 35);
    struct Case {
        const char* what;
        Bytes file;
        std::string message;
        // What tiff_has_photoshop_layers must answer. It can be true for a file that
        // read_layered_tiff then refuses: recognition does not depend on the image tags or on
        // intact records, but it does need the full signature and at least one layer.
        bool recognised;
    };
    // Tag type matters too: the LONG entry counts as no layer data, while "count 0" uses type BYTE
    // and gets as far as the complaint about missing layers. The 32-bit case has no sample format
    // tag, and TIFF then takes the samples as unsigned integers. The width of 4,000,000 is far
    // above the 300,000 pixels that even PSB allows.
    const std::vector<Case> cases = {
        {"no tiff", text("GIF89a.."), "Not a TIFF file Velmor reads layers from", false},
        {"bad directory", Bytes{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 2}, "The TIFF's first directory is damaged", false},
        {"no tag", big_endian_tiff(image_tags()), "The TIFF has no Photoshop layer data", false},
        {"LONG", big_endian_tiff(with(image_tags(), {{37724, 4, 1, be32(7)}})), "The TIFF has no Photoshop layer data",
         false},
        {"35 bytes", big_endian_tiff(with(image_tags(), {{37724, 7, 35, short_value}})),
         "The TIFF has no Photoshop layer data", false},
        {"no size", big_endian_tiff({{256, 3, 1, be16(2)}, {262, 3, 1, be16(2)}, data}),
         "The TIFF's first directory lacks its image size or color layout", true},
        {"32-bit integer", big_endian_tiff(with(image_tags(32), {data})),
         "Velmor reads TIFF layers only at 8 or 16 bits or 32-bit float", true},
        {"palette", big_endian_tiff(with(image_tags(8, 3), {data})),
         "Velmor reads TIFF layers only in RGB, CMYK, grayscale and Lab files", true},
        {"mixed", big_endian_tiff(with(image_tags(), {{37724, 7, static_cast<std::uint32_t>(mixed.size()), mixed}})),
         "The TIFF's Photoshop layer data mixes byte orders", true},
        {"cut", big_endian_tiff(with(image_tags(), {{37724, 7, static_cast<std::uint32_t>(cut.size()), cut}})),
         "The TIFF's Photoshop layer data is cut short", true},
        {"count 0", big_endian_tiff(with(image_tags(), {{37724, 1, static_cast<std::uint32_t>(empty_layers.size()),
                                                         empty_layers}})),
         "The TIFF's Photoshop layer data holds no layers", false},
        {"little records in big-endian form",
         big_endian_tiff(with(image_tags(), {{37724, 7, static_cast<std::uint32_t>(little.size()), little}})),
         "The TIFF's Photoshop layer records are damaged", true},
        {"4,000,000 wide",
         big_endian_tiff({{256, 4, 1, be32(4000000)}, {257, 3, 1, be16(1)}, {258, 3, 1, be16(8)}, {262, 3, 1, be16(2)},
                          data}),
         "Invalid PSD canvas size", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tiff_has_photoshop_layers(c.file), c.recognised) << c.what;
        std::vector<std::string> notices;
        const std::string message = error_of([&] { (void)read_layered_tiff(c.file, options(&notices)); });
        EXPECT_EQ(message, c.message) << c.what;
    }
}

TEST(LayeredTiff, IntelOrderLayersOpenWithWhatCannotBeConvertedLeftOut) {
    const Bytes little = layer_value(cat({block("MIB8", "ryaL", one_layer_info(true)), block("MIB8", "xxxx", {1, 2})}));
    // The TIFF is big-endian though its layer blocks are Intel, so the reader has to take the
    // blocks' order from their own signature and not from the file header.
    const Bytes file = big_endian_tiff(with(image_tags(), {{37724, 7, static_cast<std::uint32_t>(little.size()), little}}));
    EXPECT_TRUE(tiff_has_photoshop_layers(file));
    std::vector<std::string> notices;
    const Document document = read_layered_tiff(file, options(&notices));
    // Exactly one note is expected, although the data holds both a "grdm" block in the record and
    // an "xxxx" block beside the layers.
    EXPECT_EQ(notices, std::vector<std::string>{kTiffMessages.unconverted_note});
    ASSERT_EQ(document.layers().size(), 1u);
    const Layer& layer = document.layers()[0];
    EXPECT_EQ(layer.name(), "L");
    EXPECT_EQ(layer.bounds(), (Rect{0, 0, 2, 1}));
    // The second pixel is read because it also depends on each channel's row being walked
    // correctly.
    const std::uint8_t* pixel = layer.pixels().pixel(1, 0);
    EXPECT_EQ(std::vector<std::uint8_t>(pixel, pixel + 3), (std::vector<std::uint8_t>{10, 20, 30}));
    for (const UnknownPsdBlock& block : layer.unknown_psd_blocks()) {
        EXPECT_NE(block.key, "grdm");
    }
}

TEST(LayeredTiff, LayerDataOnlyInTheSecondDirectoryIsNotFound) {
    const Bytes layers = layer_value(block("8BIM", "Layr", one_layer_info()));
    Bytes file = big_endian_tiff(image_tags());
    const std::uint32_t second = static_cast<std::uint32_t>(file.size());
    const Bytes next = be32(second);
    std::copy(next.begin(), next.end(), file.begin() + 8 + 2 + 12 * 4);
    Bytes rest = big_endian_tiff(with(image_tags(), {{37724, 7, static_cast<std::uint32_t>(layers.size()), layers}}));
    EXPECT_TRUE(tiff_has_photoshop_layers(rest));
    EXPECT_FALSE(tiff_has_photoshop_layers(file));
}

// Resource 1005 made from the tags: horizontal and vertical 16.16 ppi.
std::optional<std::pair<std::uint32_t, std::uint32_t>> resolution_of(const std::vector<Tag>& extra) {
    const Bytes layers = layer_value(block("8BIM", "Layr", one_layer_info()));
    std::vector<Tag> tags = with(image_tags(), {{37724, 7, static_cast<std::uint32_t>(layers.size()), layers}});
    tags.insert(tags.end(), extra.begin(), extra.end());
    const Bytes psd = photoshop_document_from_tiff(big_endian_tiff(tags), nullptr);
    const std::uint32_t mode_length = 0;
    // The resource section comes after the 26-byte PSD header and the 4-byte length of the colour
    // mode data, which is empty here. Its own length is at byte 30 and its contents begin at 34.
    const std::size_t resources_at = 26 + 4 + mode_length;
    const std::uint32_t length = (std::uint32_t{psd[resources_at]} << 24) | (std::uint32_t{psd[resources_at + 1]} << 16) |
                                 (std::uint32_t{psd[resources_at + 2]} << 8) | psd[resources_at + 3];
    const auto payload = find_image_resource_payload(
        std::span<const std::uint8_t>(psd).subspan(resources_at + 4, length), 1005);
    if (!payload) {
        return std::nullopt;
    }
    auto u32 = [&](std::size_t at) {
        return (std::uint32_t{(*payload)[at]} << 24) | (std::uint32_t{(*payload)[at + 1]} << 16) |
               (std::uint32_t{(*payload)[at + 2]} << 8) | (*payload)[at + 3];
    };
    // The vertical value is at offset 8, after the 4-byte horizontal value and two 2-byte unit
    // fields. Both are 16.16 fixed point, so 72 ppi is 72 << 16.
    return std::pair{u32(0), u32(8)};
}

// Type 5 is a TIFF rational: numerator, then denominator. Its eight bytes do not fit in the entry,
// so big_endian_tiff stores them after the directory.
Tag rational(std::uint16_t tag, std::uint32_t numerator, std::uint32_t denominator) {
    return {tag, 5, 1, cat({be32(numerator), be32(denominator)})};
}

TEST(LayeredTiff, ResolutionComesFromTheTagsUnlessTheResourcesHoldIt) {
    using Pair = std::pair<std::uint32_t, std::uint32_t>;
    // Tag 282 is the horizontal resolution and stands in for the vertical one when 283 is absent.
    // Unit 2 means inches, so 72/1 stays 72.
    EXPECT_EQ(resolution_of({rational(282, 72, 1), {296, 3, 1, be16(2)}}), (Pair{72u << 16, 72u << 16}));
    // Unit 3 means centimetres: 100 × 2.54 = 254 ppi.
    EXPECT_EQ(resolution_of({rational(282, 100, 1), {296, 3, 1, be16(3)}}), (Pair{254u << 16, 254u << 16}));
    // Without a unit tag the values count as per inch. They are held between 1 and 30000, so 40000
    // comes down to 30000 and 1/2 goes up to 1.
    EXPECT_EQ(resolution_of({rational(282, 40000, 1), rational(283, 1, 2)}), (Pair{30000u << 16, 1u << 16}));
    // A zero resolution is treated like a missing one: no resource 1005 is made, instead of one
    // raised to the minimum of 1.
    EXPECT_FALSE(resolution_of({rational(282, 0, 1)}));
    EXPECT_FALSE(resolution_of({}));

    // Resources that already hold 1005 and 1039 win over the tags.
    Bytes resources;
    append_image_resource(resources, 1005, cat({be32(300u << 16), be16(1), be16(1), be32(300u << 16), be16(1), be16(1)}));
    append_image_resource(resources, 1039, text("kept"));
    // Tag 34377 carries the Photoshop resources. Their 300 ppi must come back instead of the 72 in
    // tag 282.
    EXPECT_EQ(resolution_of({rational(282, 72, 1), {34377, 7, static_cast<std::uint32_t>(resources.size()), resources},
                             {34675, 7, 8, text("ignored!")}}),
              (Pair{300u << 16, 300u << 16}));
}

}  // namespace
}  // namespace velmor::psd
