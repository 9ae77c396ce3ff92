// Photoshop image resource blocks: the byte form, reading up to damage,
// names, privacy and thumbnails.

#include "formats/metadata/image_resource_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace velmor::metadata {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The four signature characters as one big-endian number: 0x38 is '8', 0x42 'B', 0x49 'I' and 0x4D
// 'M'.
constexpr std::uint32_t k8BIM = 0x3842494D;

// Builds a resource byte by byte without write_irb, so the reading tests do not depend on the
// writer. The name must stay below 256 bytes, because its length is stored in one byte while all
// its characters are appended.
Bytes resource_bytes(std::string_view signature, std::uint16_t id, std::string_view name, const Bytes& data) {
    Bytes out(signature.begin(), signature.end());
    out.push_back(static_cast<std::uint8_t>(id >> 8));
    out.push_back(static_cast<std::uint8_t>(id));
    out.push_back(static_cast<std::uint8_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    // The length byte and the name together must fill an even number of bytes, so an even name
    // length needs the pad. "ab" takes 1 + 2 + 1 = 4 bytes, and an empty name takes 2.
    if (name.size() % 2 == 0) {
        out.push_back(0);
    }
    // The size is big-endian and counts the data without its pad: three bytes of data give 00 00
    // 00 03 although four bytes follow.
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(data.size() >> shift));
    }
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() % 2 != 0) {
        out.push_back(0);
    }
    return out;
}

TEST(ImageResourceBlock, ByteFormOfOneResource) {
    const std::vector<IrbResource> one{{k8BIM, 1028, "", {1, 2, 3}}};
    const Bytes written = write_irb(one);
    // 1028 is 0x0404. The total is 4 signature, 2 id, 2 name, 4 size, 3 data and 1 pad byte, 16 in
    // all; the size field still says 3, so the reader can drop the pad again.
    EXPECT_EQ(written, (Bytes{'8', 'B', 'I', 'M', 0x04, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 1, 2, 3, 0}));
    EXPECT_EQ(parse_irb(written), one);
}

TEST(ImageResourceBlock, NamesArePaddedToEvenFields) {
    const struct {
        std::string name;
        std::size_t field;  // length byte, name and padding
    } cases[] = {{"", 2}, {"a", 2}, {"ab", 4}, {"abc", 4}, {"abcd", 6}};
    for (const auto& c : cases) {
        // The second resource is there to catch a wrong pad: if the first name field were one byte
        // off, the reader would look for the next signature in the wrong place.
        const std::vector<IrbResource> resources{{k8BIM, 1005, c.name, {}}, {0x3842494D, 1006, "n", {9, 9}}};
        const Bytes written = write_irb(resources);
        // The first resource has 6 bytes of signature and id, the name field and 4 bytes of size,
        // with no data. The second is always 4 + 2 + 2 + 4 + 2 = 14 bytes. For "abc" that makes 14
        // + 14 = 28.
        EXPECT_EQ(written.size(), (6 + c.field + 4) + 14) << c.name;
        EXPECT_EQ(parse_irb(written), resources) << c.name;
    }
    const std::string long_name(300, 'x');
    const Bytes written = write_irb(std::vector<IrbResource>{{k8BIM, 1005, long_name, {}}});
    // Byte 6 is the name length, right after signature and id. One byte holds at most 255, so the
    // writer cuts the 300 characters instead of letting the length wrap.
    EXPECT_EQ(written[6], 255);
    const auto back = parse_irb(written);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].name, long_name.substr(0, 255));
}

TEST(ImageResourceBlock, ReadingEndsAtTheFirstDamage) {
    // Each tail is appended to this intact resource, so the expected counts include it, and a
    // count of 1 means that nothing of the tail was accepted.
    const Bytes first = resource_bytes("8BIM", 1005, "", {0, 72, 0, 0});
    const struct {
        const char* label;
        Bytes tail;
        std::size_t count;
    } cases[] = {
        {"every known signature",
         [] {
             Bytes all;
             // Five signatures besides 8BIM are accepted, which gives 1 + 5 = 6 resources.
             for (const char* s : {"8B64", "AgHg", "DCSR", "PHUT", "MeSa"}) {
                 const Bytes one = resource_bytes(s, 4000, "p", {1});
                 all.insert(all.end(), one.begin(), one.end());
             }
             return all;
         }(),
         6},
        {"8BPS", resource_bytes("8BPS", 1006, "", {1, 2}), 1},
        {"size past the end", [] {
             Bytes b = resource_bytes("8BIM", 1006, "", Bytes(8, 1));
             // The size field still says 8, but only 5 data bytes remain, so the resource is
             // dropped whole rather than shortened.
             b.resize(b.size() - 3);
             return b;
         }(), 1},
        {"name cut off", Bytes{'8', 'B', 'I', 'M', 0x03, 0xEE, 200, 'a', 'b', 'c', 'd', 'e', 'f'}, 1},
        {"fewer than 12 bytes", Bytes{'8', 'B', 'I', 'M', 0x03, 0xEE, 0, 0, 0, 0, 0}, 1},
        {"odd data without its pad at the end", [] {
             Bytes b = resource_bytes("8BIM", 1006, "", {1, 2, 3});
             // Only the pad is gone and the three data bytes are complete, so this resource still
             // counts.
             b.pop_back();
             return b;
         }(), 2},
    };
    for (const auto& c : cases) {
        Bytes block = first;
        block.insert(block.end(), c.tail.begin(), c.tail.end());
        const auto resources = parse_irb(block);
        // The test has to stop here on a wrong count, since the next check reads the first
        // element.
        ASSERT_EQ(resources.size(), c.count) << c.label;
        EXPECT_EQ(resources[0], (IrbResource{k8BIM, 1005, "", {0, 72, 0, 0}})) << c.label;
    }
    EXPECT_TRUE(parse_irb(Bytes{}).empty());
}

TEST(ImageResourceBlock, AtMost4096Resources) {
    Bytes block;
    for (int i = 0; i < 5000; ++i) {
        // An empty resource is 12 bytes: signature, id, a two-byte name field and the size. All
        // 5000 are valid, so only the reader's own limit can end the reading at 4096.
        const Bytes one = resource_bytes("8BIM", 1000, "", {});
        block.insert(block.end(), one.begin(), one.end());
    }
    EXPECT_EQ(parse_irb(block).size(), 4096u);
}

TEST(ImageResourceBlock, SignaturesAreWrittenAsHeld) {
    // The writer does not check signatures, while the reader takes only those it knows. A resource
    // held as "ABCD" is therefore written faithfully but does not survive a round trip.
    const std::vector<IrbResource> odd{{0x41424344, 7, "", {}}};
    const Bytes written = write_irb(odd);
    EXPECT_EQ(Bytes(written.begin(), written.begin() + 4), (Bytes{'A', 'B', 'C', 'D'}));
    EXPECT_TRUE(parse_irb(written).empty());
}

TEST(ImageResourceBlock, NamesAndPrivacy) {
    const struct {
        std::uint16_t id;
        const char* name;
        MetadataPrivacy privacy;
    } cases[] = {
        {1000, "Channels, rows, columns, depth, mode (obsolete)", MetadataPrivacy::none},
        {1001, "Macintosh print manager info", MetadataPrivacy::machineInfo},
        {1005, "Resolution", MetadataPrivacy::none},
        {1028, "IPTC-NAA record", MetadataPrivacy::none},
        {1033, "Thumbnail (Photoshop 4)", MetadataPrivacy::hiddenImage},
        {1036, "Thumbnail", MetadataPrivacy::hiddenImage},
        {1051, "Workflow URL", MetadataPrivacy::machineInfo},
        {1057, "Version info (writer and reader application)", MetadataPrivacy::machineInfo},
        {1061, "Caption digest", MetadataPrivacy::none},
        {1063, "Resource 1063", MetadataPrivacy::none},
        {1084, "Macintosh NSPrintInfo", MetadataPrivacy::machineInfo},
        {1085, "Windows DEVMODE (printer settings)", MetadataPrivacy::machineInfo},
        {1086, "Auto save file path", MetadataPrivacy::machineInfo},
        {2000, "Path information", MetadataPrivacy::none},
        {2500, "Path information", MetadataPrivacy::none},
        {2997, "Path information", MetadataPrivacy::none},
        {2998, "Resource 2998", MetadataPrivacy::none},
        {2999, "Clipping path name", MetadataPrivacy::none},
        {4242, "Plug-in resource", MetadataPrivacy::none},
        {8000, "Lightroom workflow", MetadataPrivacy::editHistory},
        {10000, "Print flags information", MetadataPrivacy::none},
        {65535, "Resource 65535", MetadataPrivacy::none},
    };
    // The rows probe the edges of the id ranges: 2000 to 2997 share one name, 2998 falls back to
    // "Resource" and its number, and 2999 has a name of its own. Ids without a special rule, such
    // as 1063 and 65535, get privacy none.
    for (const auto& c : cases) {
        EXPECT_EQ(psd_resource_name(c.id), c.name) << c.id;
        EXPECT_EQ(psd_resource_privacy(c.id), c.privacy) << c.id;
    }
}

TEST(ImageResourceBlock, ThumbnailJpeg) {
    // The JPEG data starts after a header of 28 bytes, whose first four hold the format as a
    // big-endian number; that is why byte 3 alone selects it.
    Bytes header(28, 0);
    header[3] = 1;  // format 1: JPEG
    Bytes jpeg = header;
    jpeg.insert(jpeg.end(), {0xFF, 0xD8, 0xFF, 0xD9});
    EXPECT_EQ(psd_thumbnail_jpeg(jpeg), (Bytes{0xFF, 0xD8, 0xFF, 0xD9}));
    Bytes raw = jpeg;
    raw[3] = 0;  // format 0: raw RGB
    EXPECT_TRUE(psd_thumbnail_jpeg(raw).empty());
    Bytes no_marker = jpeg;
    // Byte 29 is the second one after the header, so the data now starts FF D9 instead of the JPEG
    // start marker FF D8.
    no_marker[29] = 0xD9;
    EXPECT_TRUE(psd_thumbnail_jpeg(no_marker).empty());
    EXPECT_TRUE(psd_thumbnail_jpeg(Bytes(header.begin(), header.end())).empty());
    // 29 bytes leave a single FF after the header, too little to hold the two-byte marker.
    EXPECT_TRUE(psd_thumbnail_jpeg(Bytes(jpeg.begin(), jpeg.begin() + 29)).empty());
}

}  // namespace
}  // namespace velmor::metadata
