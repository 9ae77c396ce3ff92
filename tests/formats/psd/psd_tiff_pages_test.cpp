/*
 * Checks the listing of TIFF pages and the joining of page documents into one layered document.
 * named_page lays out a complete little-endian file around a single name, while a chain with a
 * thumbnail is made by convert, tiffcp and tiffset. For the joining tests page_document fills a
 * one-layer document with one value. The vector of documents is moved into tiff_pages_as_layers,
 * so whatever a test wants to compare afterwards must be noted before the call.
 */
#include "formats/psd/tiff_pages.h"

#include "core/model/sample_access.h"
#include "psd_external_tools.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace velmor::psd {
namespace {

using Bytes = std::vector<std::uint8_t>;

void put_u16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put_u32(Bytes& b, std::uint32_t v) {
    put_u16(b, v & 0xFFFF);
    put_u16(b, v >> 16);
}

// A little-endian TIFF of one directory: width 5, height 7 and tag 285 of
// the given type holding `name` (no terminating zero added) after it.
Bytes named_page(const std::string& name, std::uint16_t type = 2) {
    Bytes b = {'I', 'I', 42, 0};
    put_u32(b, 8);
    put_u16(b, 3);
    for (const std::uint32_t tag : {256u, 257u}) {
        put_u16(b, tag);
        put_u16(b, 3);
        put_u32(b, 1);
        // Written as a u32 although the type is SHORT: in little-endian order the low two bytes
        // come first, so a SHORT read gets the same number.
        put_u32(b, tag == 256 ? 5 : 7);
    }
    put_u16(b, 285);
    put_u16(b, type);
    put_u32(b, static_cast<std::uint32_t>(name.size()));
    // Header, entry count, three entries and next offset add up to 50, where a name too long for
    // its entry starts.
    const std::uint32_t value_at = 8 + 2 + 36 + 4;
    // TIFF keeps values of up to four bytes in the entry itself, so the two-space name goes there
    // padded with zeros, and the 300-byte name goes after the directory.
    if (name.size() <= 4) {
        Bytes field(name.begin(), name.end());
        field.resize(4);
        b.insert(b.end(), field.begin(), field.end());
    } else {
        put_u32(b, value_at);
    }
    put_u32(b, 0);
    if (name.size() > 4) {
        b.insert(b.end(), name.begin(), name.end());
    }
    return b;
}

TEST(TiffPages, PageNamesAreCleaned) {
    struct Case {
        std::string stored;
        std::uint16_t type;
        std::string name;
    };
    // Spaces and tabs go from both ends, bytes that are not valid UTF-8 are dropped while a whole
    // sequence stays, and a long name is cut to 255 bytes.
    const std::vector<Case> cases = {
        {"  Scan 1\t ", 2, "Scan 1"},
        {"  Scan 1\t ", 1, ""},  // BYTE is no name
        {"caf\xE9", 2, "caf"},   // Latin-1, not UTF-8
        {"caf\xC3\xA9", 2, "caf\xC3\xA9"},
        {"ab\x7F" "c\0tail", 2, "abc"},
        {"  ", 2, ""},
        {"x\xE2\x82", 2, "x"},  // a sequence cut off
        {std::string(300, 'n'), 2, std::string(255, 'n')},
    };
    for (const Case& c : cases) {
        const std::vector<TiffPage> pages = tiff_pages(named_page(c.stored, c.type));
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].name, c.name) << c.stored;
        EXPECT_EQ(pages[0].width, 5u);
        EXPECT_EQ(pages[0].height, 7u);
        EXPECT_EQ(pages[0].directory_offset, 8u);
        EXPECT_EQ(pages[0].index, 0u);
    }
    EXPECT_TRUE(tiff_pages(Bytes{'I', 'I', 43, 0, 8, 0, 0, 0}).empty());
}

TEST(TiffPages, ThumbnailThenTwoPagesFromTiffcpListsIndicesOneAndTwo) {
    const std::string q = testing::shell_quoted(testing::scratch());
    const std::string cmd = "cd " + q +
                            " && /usr/bin/convert -size 8x6 xc:red p0.tif && /usr/bin/convert -size 40x30 xc:blue "
                            "p1.tif && /usr/bin/convert -size 20x50 xc:green p2.tif && tiffcp p0.tif p1.tif p2.tif "
                            "list.tif && tiffset -d 0 -s 254 1 list.tif && tiffset -d 1 -s 285 ' Front ' list.tif"
                            " 2>&1";
    ASSERT_EQ(testing::run_tool(cmd).status, 0);
    std::ifstream in(testing::scratch() / "list.tif", std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), {});
    const std::vector<TiffPage> pages = tiff_pages(file);
    ASSERT_EQ(pages.size(), 2u);
    // The index counts directories in the file, so the thumbnail uses up 0 although it is not
    // listed.
    EXPECT_EQ(pages[0].index, 1u);
    EXPECT_EQ(pages[1].index, 2u);
    EXPECT_EQ(pages[0].name, "Front");
    EXPECT_EQ(pages[1].name, "");
    EXPECT_EQ(pages[0].width, 40u);
    EXPECT_EQ(pages[0].height, 30u);
    EXPECT_EQ(pages[1].width, 20u);
    EXPECT_EQ(pages[1].height, 50u);
}

TEST(TiffPages, ACycleListsEachPageOnce) {
    Bytes b = {'I', 'I', 42, 0};
    put_u32(b, 8);
    // Each directory is 2 + 12 + 4 = 18 bytes, so the second starts at 26 and links back to the
    // first. Neither has a height entry, which does not keep it off the list.
    for (const std::uint32_t next : {26u, 8u}) {
        put_u16(b, 1);
        put_u16(b, 256);
        put_u16(b, 3);
        put_u32(b, 1);
        put_u32(b, 9);
        put_u32(b, next);
    }
    const std::vector<TiffPage> pages = tiff_pages(b);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].directory_offset, 8u);
    EXPECT_EQ(pages[1].directory_offset, 26u);
    EXPECT_EQ(pages[1].index, 1u);
}

Document page_document(int width, int height, PixelFormat format, float value) {
    Document document(width, height, format);
    PixelBuffer pixels(width, height, format);
    // Four equal floats per pixel, so alpha gets the value too: 200 gives 200, 200, 200, 200. A
    // gray page uses the first `width` floats as its single channel.
    std::vector<float> row(static_cast<std::size_t>(width) * 4, value);
    for (int y = 0; y < height; ++y) {
        if (format.channel_count >= 3) {
            store_rgba_row(pixels, y, 0, width, deep_domain_for(format.depth), row);
        } else {
            store_coverage_row(pixels, y, 0, width, std::span<const float>(row.data(), width));
        }
    }
    document.add_pixel_layer("only", std::move(pixels));
    return document;
}

TEST(TiffPages, PagesStackFirstOnTopAtTheLargestSizeAndDeepestDepth) {
    std::vector<TiffPageDocument> pages;
    pages.push_back({page_document(100, 50, PixelFormat::rgba8(), 200.0f), "First"});
    pages.push_back({page_document(40, 80, PixelFormat{ColorMode::rgb, BitDepth::u16, 4}, 100.0f), "Second"});
    pages.push_back({page_document(30, 20, PixelFormat::gray8(), 51.0f), "Gray"});
    pages.push_back({Document(10, 10, PixelFormat::rgba8()), "No layers"});
    pages[0].document.color_state().icc_profile = {1, 2, 3};
    // Taken before the move, so that the comparison below can show the pixels were not copied.
    // This page already has four channels at the deepest depth and needs no conversion.
    const std::uint8_t* second_bytes = std::as_const(pages[1].document.layers()[0].pixels()).data().data();
    std::vector<std::string> warnings;
    const Document document = tiff_pages_as_layers(std::move(pages), &warnings);
    EXPECT_EQ(document.layers()[1].pixels().data().data(), second_bytes);  // an RGBA page keeps its buffer
    // Width comes from the first page and height from the second: the largest is taken for each
    // side by itself.
    EXPECT_EQ(document.width(), 100);
    EXPECT_EQ(document.height(), 80);
    EXPECT_EQ(document.format().depth, BitDepth::u16);
    EXPECT_EQ(document.color_state().depth, BitDepth::u16);
    EXPECT_EQ(document.color_state().icc_profile, (std::vector<std::uint8_t>{1, 2, 3}));
    // Four pages give three layers, as the page without layers adds none. The list runs from
    // bottom to top, so the first page comes last, and it is the active layer.
    ASSERT_EQ(document.layers().size(), 3u);
    EXPECT_EQ(document.layers()[0].name(), "Gray");
    EXPECT_EQ(document.layers()[1].name(), "Second");
    EXPECT_EQ(document.layers()[2].name(), "First");
    EXPECT_EQ(document.active_layer_id(), document.layers()[2].id());
    const PixelBuffer& gray = document.layers()[0].pixels();
    // The gray page is widened to 16-bit RGBA: 51 is repeated in the three colours and alpha is
    // opaque. The layer stays 30 wide and does not grow to the canvas.
    EXPECT_EQ(gray.format().channel_count, 4);
    EXPECT_EQ(gray.format().depth, BitDepth::u16);
    EXPECT_EQ(gray.width(), 30);
    EXPECT_EQ(display_rgba8_at(gray, 3, 3), (std::array<std::uint8_t, 4>{51, 51, 51, 255}));
    EXPECT_EQ(display_rgba8_at(document.layers()[2].pixels(), 99, 49), (std::array<std::uint8_t, 4>{200, 200, 200, 200}));
    EXPECT_TRUE(warnings.empty());
}

TEST(TiffPages, ExtraChannelsWarnOnceAndOnlyWithAList) {
    auto with_channel = [] {
        Document d = page_document(4, 4, PixelFormat::rgba8(), 10.0f);
        d.add_channel(DocumentChannel(d.allocate_channel_id(), "Alpha 1", DocumentChannelKind::alpha,
                                      PixelBuffer(4, 4, PixelFormat::gray8())));
        return d;
    };
    std::vector<TiffPageDocument> pages;
    pages.push_back({with_channel(), "a"});
    pages.push_back({with_channel(), "b"});
    // Built separately because `pages` is moved into the first call.
    std::vector<TiffPageDocument> copy;
    copy.push_back({with_channel(), "a"});
    std::vector<std::string> warnings;
    const Document document = tiff_pages_as_layers(std::move(pages), &warnings);
    EXPECT_EQ(document.layers().size(), 2u);
    EXPECT_TRUE(document.channels().empty());
    // Two pages with channels give one message, not one per page.
    EXPECT_EQ(warnings, (std::vector<std::string>{"The pages' extra channels were left out: they belong to single "
                                                  "pages, not the layered document."}));
    // A null list must be accepted even when there is something to warn about.
    EXPECT_EQ(tiff_pages_as_layers(std::move(copy), nullptr).layers().size(), 1u);
    EXPECT_THROW(
        {
            try {
                (void)tiff_pages_as_layers({}, &warnings);
            } catch (const std::invalid_argument& e) {
                // EXPECT_THROW looks at the type alone, so the message is checked here and the
                // exception thrown on for it to see.
                EXPECT_STREQ(e.what(), "The TIFF has no pages to open");
                throw;
            }
        },
        std::invalid_argument);
}

}  // namespace
}  // namespace velmor::psd
