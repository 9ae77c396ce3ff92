// ICC profiles described for people: hand-made headers and tags for the
// edge cases, and Ghostscript's own profiles read against exiftool.

#include "formats/metadata/icc_summary.h"

#include "external_tools.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace velmor::metadata {
namespace {

using test::Bytes;

// Overwrites two bytes that must already exist; the buffer is never grown here.
void be16(Bytes& out, std::size_t at, std::uint16_t v) {
    out[at] = static_cast<std::uint8_t>(v >> 8);
    out[at + 1] = static_cast<std::uint8_t>(v);
}

// The shift runs through 24, 16, 8 and 0, so the highest byte comes first, as ICC data requires.
void be32(Bytes& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    }
}

// Copies the characters without a terminating zero. The buffer must already reach past at plus the
// text's length.
void text_at(Bytes& out, std::size_t at, std::string_view text) {
    std::copy(text.begin(), text.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
}

struct Tag {
    std::string signature;
    Bytes data;
};

// A profile with the given header fields and tags laid out after the table.
Bytes profile(const std::vector<Tag>& tags, std::string_view device_class = "mntr", std::uint32_t tag_count = 0) {
    // 132 bytes are the 128-byte header and the four-byte tag count; each table entry takes 12
    // more. Reserving the whole table first means the tag data can simply be appended behind it.
    Bytes out(132 + 12 * tags.size(), 0);
    out[8] = 4;
    // The minor version sits in the upper half of this byte, so major 4 and 0x30 give "4.3".
    out[9] = 0x30;
    text_at(out, 12, device_class);
    text_at(out, 16, "RGB ");
    text_at(out, 20, "XYZ ");
    // Year, month, day, hour and minute follow as 16-bit numbers. The seconds at offset 34 stay
    // zero, which gives 1998-02-09 06:49:00.
    be16(out, 24, 1998);
    be16(out, 26, 2);
    be16(out, 28, 9);
    be16(out, 30, 6);
    be16(out, 32, 49);
    text_at(out, 36, "acsp");
    text_at(out, 48, "APPL");
    // The model field has zero bytes between its letters, to show that they are left out of the
    // text: 0, a, 0, b reads as "ab".
    out[52] = 0;
    out[53] = 'a';
    out[54] = 0;
    out[55] = 'b';
    be32(out, 64, 1);
    text_at(out, 80, "lcms");
    // A nonzero tag_count replaces the true number, which lets a test claim more entries than the
    // table holds.
    be32(out, 128, tag_count != 0 ? tag_count : static_cast<std::uint32_t>(tags.size()));
    for (std::size_t i = 0; i < tags.size(); ++i) {
        const std::size_t entry = 132 + 12 * i;
        text_at(out, entry, tags[i].signature);
        // The current end of the buffer is where this tag's data will start, so the offset has to
        // be written before the data is inserted.
        be32(out, entry + 4, static_cast<std::uint32_t>(out.size()));
        be32(out, entry + 8, static_cast<std::uint32_t>(tags[i].data.size()));
        out.insert(out.end(), tags[i].data.begin(), tags[i].data.end());
    }
    return out;
}

// The count is passed apart from the text so that the two can disagree, as in the case with a
// count of 0 in front of real characters.
Bytes desc_v2(std::string_view ascii, std::uint32_t count) {
    Bytes tag(12, 0);
    text_at(tag, 0, "desc");
    be32(tag, 8, count);
    tag.insert(tag.end(), ascii.begin(), ascii.end());
    tag.resize(tag.size() + 80, 0);  // the Unicode and ScriptCode parts, unread
    return tag;
}

Bytes text_tag(std::string_view text) {
    Bytes tag(8, 0);
    text_at(tag, 0, "text");
    tag.insert(tag.end(), text.begin(), text.end());
    tag.push_back(0);
    // Even an empty text gives a tag of at least 12 bytes, so the case with an empty text does not
    // turn into one about a tag that is too short.
    tag.resize(std::max<std::size_t>(tag.size(), 12), 0);
    return tag;
}

// An mluc tag with one record per (language, text).
Bytes mluc(const std::vector<std::pair<std::string, std::u16string>>& records) {
    Bytes tag(16 + 12 * records.size(), 0);
    text_at(tag, 0, "mluc");
    be32(tag, 8, static_cast<std::uint32_t>(records.size()));
    // The second 12 is the size of one record, the same step the loop uses to place them.
    be32(tag, 12, 12);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::size_t record = 16 + 12 * i;
        text_at(tag, record, records[i].first);
        text_at(tag, record + 2, "US");
        // The length is in bytes, two for each UTF-16 unit, so "Farbe" is stored as 10.
        be32(tag, record + 4, static_cast<std::uint32_t>(2 * records[i].second.size()));
        // The offset counts from the start of the tag, not of the profile. It must be taken before
        // the loop below appends the text.
        be32(tag, record + 8, static_cast<std::uint32_t>(tag.size()));
        for (const char16_t unit : records[i].second) {
            tag.push_back(static_cast<std::uint8_t>(unit >> 8));
            tag.push_back(static_cast<std::uint8_t>(unit));
        }
    }
    // 28 bytes are the 16-byte head and one record, the least size the tag is given, even for an
    // empty list.
    tag.resize(std::max<std::size_t>(tag.size(), 28), 0);
    return tag;
}

TEST(SummarizeIcc, HeaderFields) {
    // One byte short of the 132 needed for the header and tag count.
    EXPECT_FALSE(summarize_icc(Bytes(131, 0)));
    Bytes no_signature = profile({});
    // Breaking the first letter of "acsp" must be enough to refuse a profile that is otherwise
    // complete.
    no_signature[36] = 'x';
    EXPECT_FALSE(summarize_icc(no_signature));

    const auto summary = summarize_icc(profile({}));
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->size, 132u);
    EXPECT_EQ(summary->description, "");
    EXPECT_EQ(summary->copyright, "");
    EXPECT_EQ(summary->version, "4.3");
    EXPECT_EQ(summary->device_class, "Display");
    EXPECT_EQ(summary->color_space, "RGB");
    EXPECT_EQ(summary->connection_space, "XYZ");
    EXPECT_EQ(summary->manufacturer, "APPL");
    EXPECT_EQ(summary->model, "ab");
    EXPECT_EQ(summary->creator, "lcms");
    EXPECT_EQ(summary->created, "1998-02-09 06:49:00");
    EXPECT_EQ(summary->rendering_intent, "Relative colorimetric");

    // A class with no wording of its own, such as "xyzw", is shown as its bare signature.
    const std::pair<std::string, std::string> classes[] = {{"link", "Device link"}, {"xyzw", "xyzw"}, {"nmcl", "Named color"}};
    for (const auto& [signature, name] : classes) {
        EXPECT_EQ(summarize_icc(profile({}, signature))->device_class, name);
    }
    Bytes odd = profile({});
    odd[8] = 2;
    // The two halves of 0x42 are the minor and bug-fix digits, so the version reads "2.4.2". The
    // bug-fix digit appears here because it is not zero.
    odd[9] = 0x42;
    be32(odd, 64, 7);
    // Month 0 is no real month, but the date is printed as stored and not refused. The unknown
    // intent 7 is likewise shown as its number.
    be16(odd, 26, 0);
    const auto odd_summary = summarize_icc(odd);
    EXPECT_EQ(odd_summary->version, "2.4.2");
    EXPECT_EQ(odd_summary->rendering_intent, "7");
    EXPECT_EQ(odd_summary->created, "1998-00-09 06:49:00");
}

TEST(SummarizeIcc, TextTags) {
    struct Case {
        std::vector<Tag> tags;
        const char* description;
        const char* manufacturer;
    };
    // The cases fix these rules: a description stops at its zero or at a count of 0; English is
    // preferred among languages, otherwise the first record counts; an empty dmnd leaves the
    // header's "APPL" in place; the last of several desc tags wins, even if it cannot be read and
    // so empties the description; and the byte 0xE9 in a plain text is read as Latin-1.
    const Case cases[] = {
        {{{"desc", desc_v2(std::string("sRGB\0", 5), 5)}}, "sRGB", "APPL"},
        {{{"desc", desc_v2("sRGB", 0)}}, "", "APPL"},
        {{{"desc", mluc({{"de", u"Farbe"}, {"en", u"Colour"}, {"fr", u"Couleur"}})}}, "Colour", "APPL"},
        {{{"desc", mluc({{"de", u"Farbe"}, {"fr", u"Couleur"}})}}, "Farbe", "APPL"},
        {{{"desc", mluc({{"ja", u"\u8272"}})}}, "\xE8\x89\xB2", "APPL"},
        {{{"desc", text_tag("Plain")}, {"dmnd", text_tag("")}}, "Plain", "APPL"},
        {{{"desc", text_tag("Plain")}, {"dmnd", text_tag("Maker")}}, "Plain", "Maker"},
        {{{"desc", text_tag("First")}, {"desc", text_tag("Second")}}, "Second", "APPL"},
        {{{"desc", text_tag("Gone")}, {"desc", Bytes{'x', 'x', 'x', 'x'}}}, "", "APPL"},
        {{{"desc", text_tag("Caf\xE9")}}, "Caf\xC3\xA9", "APPL"},
    };
    for (const Case& c : cases) {
        const auto summary = summarize_icc(profile(c.tags));
        ASSERT_TRUE(summary);
        EXPECT_EQ(summary->description, c.description);
        EXPECT_EQ(summary->manufacturer, c.manufacturer);
    }
    // A table claiming far more entries than fit reads those that do.
    const auto many = summarize_icc(profile({{"cprt", text_tag("Mine")}, {"dmdd", text_tag("Model")}}, "mntr", 100000));
    ASSERT_TRUE(many);
    // The table claims 100000 entries but has two. Reading must be bounded by the bytes present
    // and not by the count.
    EXPECT_EQ(many->copyright, "Mine");
    // The dmdd tag takes precedence over the header's model, which would have given "ab".
    EXPECT_EQ(many->model, "Model");
    // A tag pointing past the end reads as empty.
    Bytes outside = profile({{"desc", text_tag("Plain")}});
    // 132 + 4 is the offset field of the first table entry, after its four-byte signature. The bad
    // tag costs only its own text; the summary itself is still made.
    be32(outside, 132 + 4, 100000);
    EXPECT_EQ(summarize_icc(outside)->description, "");
}

TEST(SummarizeIcc, GhostscriptProfilesAsExiftoolReadsThem) {
    for (const char* name : {"srgb.icc", "default_cmyk.icc", "sgray.icc"}) {
        const std::filesystem::path path = std::filesystem::path("/usr/share/color/icc/ghostscript") / name;
        const Bytes bytes = test::read_bytes(path);
        ASSERT_FALSE(bytes.empty()) << path;
        const auto summary = summarize_icc(bytes);
        ASSERT_TRUE(summary) << name;
        // -G1 puts the group name in front of each key, which keeps the header fields apart from
        // the profile's tags in the lookups below.
        const QJsonObject json = test::exiftool_json(path, "-G1");
        EXPECT_EQ(summary->description, test::text_of(json, "ICC_Profile:ProfileDescription")) << name;
        EXPECT_EQ(summary->copyright, test::text_of(json, "ICC_Profile:ProfileCopyright")) << name;
        std::string space = test::text_of(json, "ICC-header:ColorSpaceData");
        // exiftool keeps the padding of the four-character signature, as in "RGB ", so it is
        // trimmed before comparing.
        while (!space.empty() && space.back() == ' ') {
            space.pop_back();
        }
        EXPECT_EQ(summary->color_space, space) << name;
        EXPECT_EQ(summary->rendering_intent, test::text_of(json, "ICC-header:RenderingIntent")) << name;
        // exiftool writes the version with its bug-fix digit; ours drops a zero one.
        EXPECT_EQ(summary->version + ".0", test::text_of(json, "ICC-header:ProfileVersion")) << name;
        EXPECT_EQ(summary->size, bytes.size());
    }
}

}  // namespace
}  // namespace velmor::metadata
