/*
 * Checks how file information such as XMP, IPTC, Exif, the URL and text notes moves between a
 * PSD's image resources and the document. Lifting takes the known records out of the raw resource
 * section into DocumentFileInfo and leaves the rest as bytes; saving adds them back to a list of
 * resources. The inputs are assembled by hand with the small writers at the top, so the code under
 * test is not checked against its own output. The later tests cover the repair of XMP dates, which
 * runs on the packet while resources are written and changes nothing if the packet cannot be
 * scanned completely.
 */
#include "formats/psd/file_info_lift.h"

#include "core/model/document.h"
#include "formats/psd/image_resources.h"
#include "formats/psd/psd_stream_p.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmor::psd {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

std::string text_of(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// PSD stores its integers with the high byte first, whatever the byte order of the machine, so the
// bytes are pushed one by one.
void put_u16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void put_u32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// Builds one resource record: signature, id, an empty name padded to two zero bytes, the payload's
// length and the payload. An odd payload gets a zero byte after it that the length does not count:
// three bytes are stored with length 3 but take up four.
Bytes record(std::uint16_t id, const Bytes& payload) {
    Bytes out = bytes_of("8BIM");
    put_u16(out, id);
    put_u16(out, 0);
    put_u32(out, static_cast<std::uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    if (payload.size() % 2 != 0) {
        out.push_back(0);
    }
    return out;
}

// Records follow each other without a count or separator, so a reader finds the next one only
// through the length and padding of the one before.
Bytes section_of(const std::vector<std::pair<std::uint16_t, Bytes>>& records) {
    Bytes out;
    for (const auto& [id, payload] : records) {
        const Bytes one = record(id, payload);
        out.insert(out.end(), one.begin(), one.end());
    }
    return out;
}

// A 4213 payload by hand.
Bytes texts_payload(const std::vector<std::tuple<std::uint8_t, std::string, std::string, std::string>>& texts) {
    // The signature fills bytes 0 to 3, the version bytes 4 and 5, two zero bytes follow, and the
    // count is in bytes 8 to 11. The damage tests below change single bytes at these offsets, so a
    // change of layout has to be carried over to them.
    Bytes out = bytes_of("VlmM");
    put_u16(out, 1);
    put_u16(out, 0);
    put_u32(out, static_cast<std::uint32_t>(texts.size()));
    for (const auto& [kind, a, b, c] : texts) {
        out.push_back(kind);
        // The three strings are keyword, text and language, in that order, each preceded by its
        // own length, so an empty one still takes four bytes.
        for (const std::string* s : {&a, &b, &c}) {
            put_u32(out, static_cast<std::uint32_t>(s->size()));
            out.insert(out.end(), s->begin(), s->end());
        }
    }
    return out;
}

std::vector<std::uint16_t> ids(const std::vector<ImageResource>& resources) {
    std::vector<std::uint16_t> out;
    for (const ImageResource& resource : resources) {
        out.push_back(resource.id);
    }
    return out;
}

// Lifting reads the section from the document's metadata and writes the remaining records back to
// the same place, so this field is both input and output of the tests.
Document document_with_resources(Bytes section) {
    Document document(4, 4, PixelFormat::rgb8());
    document.metadata().raw_image_resources = std::move(section);
    return document;
}

const Bytes kDigest = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

TEST(PsdFileInfoLift, MovesFileInformationOutOfThePreservedResources) {
    const Bytes xmp = bytes_of("<x:xmpmeta xmlns:x='adobe:ns:meta/'></x:xmpmeta>");
    // Mixes eight file information records with two others, 1005 and 4000, placed at the start and
    // in the middle, to show that removal neither reorders nor damages what stays.
    Document document = document_with_resources(section_of({
        {1005, Bytes(16, 1)},
        {1060, xmp},
        {1028, {0x1C, 2, 0}},
        {1035, {'a', 'b', 'c', 0, 0}},
        {1034, {1}},
        {1061, kDigest},
        {4000, {9, 9}},
        {1036, {7, 7, 7}},
        {1058, bytes_of("MM")},
        {4213, texts_payload({{3, "", "a comment", ""}, {2, "Title", "T", "en"}})},
    }));
    // The second argument is the colour mode from the file header, where 3 means RGB, and the last
    // one tells whether the file is a PSB.
    lift_file_info_resources(document, 3, false);
    const DocumentFileInfo& info = document.file_info();
    EXPECT_EQ(info.format, "PSD");
    ASSERT_TRUE(info.xmp);
    EXPECT_EQ(*info.xmp, xmp);
    ASSERT_TRUE(info.iptc);
    EXPECT_EQ(*info.iptc, (Bytes{0x1C, 2, 0}));
    ASSERT_TRUE(info.exif);
    EXPECT_EQ(text_of(*info.exif), "MM");
    // The payload ended with two zero bytes, which do not become part of the URL.
    EXPECT_EQ(info.url, "abc");
    ASSERT_TRUE(info.copyright_flag);
    EXPECT_TRUE(*info.copyright_flag);
    ASSERT_TRUE(info.iptc_digest);
    EXPECT_EQ(Bytes(info.iptc_digest->begin(), info.iptc_digest->end()), kDigest);
    // Record 1036 is file information too but has no field of its own, so its bytes are kept
    // unread under its id.
    ASSERT_EQ(info.opaque_resources.size(), 1u);
    EXPECT_EQ(info.opaque_resources[0].first, 1036);
    EXPECT_EQ(*info.opaque_resources[0].second, (Bytes{7, 7, 7}));
    ASSERT_EQ(info.texts.size(), 2u);
    EXPECT_EQ(info.texts[0].kind, FileInfoTextKind::comment);
    EXPECT_EQ(info.texts[0].text, "a comment");
    EXPECT_EQ(info.texts[1].kind, FileInfoTextKind::png_international_text);
    EXPECT_EQ(info.texts[1].keyword, "Title");
    EXPECT_EQ(info.texts[1].language, "en");
    // The segments describe the file as it was read, so all ten records are listed, including the
    // two that stay in the raw section.
    ASSERT_EQ(info.segments.size(), 10u);
    EXPECT_EQ(info.segments[0].name, "8BIM 1005");
    // The offset is that of the record within the section, while the length is the payload's
    // alone: 16 here, although the record with its 12-byte header takes 28.
    EXPECT_EQ(info.segments[0].offset, 0u);
    EXPECT_EQ(info.segments[0].length, 16u);
    EXPECT_EQ(info.segments[2].name, "8BIM 1028");
    EXPECT_FALSE(info.icc_profile);
    EXPECT_TRUE(info.icc_note.empty());
    // Only the other records stay, in their order.
    EXPECT_EQ(document.metadata().raw_image_resources, section_of({{1005, Bytes(16, 1)}, {4000, {9, 9}}}));
}

TEST(PsdFileInfoLift, ResetsTheInformationAndNamesTheFormat) {
    Document document = document_with_resources({});
    // A value left over from before must not survive, since it would be saved as if it had come
    // from this file.
    document.file_info().url = "old";
    lift_file_info_resources(document, 3, true);
    EXPECT_EQ(document.file_info().format, "PSB");
    EXPECT_TRUE(document.file_info().url.empty());

    // A malformed section leaves the information at its defaults and the bytes as they were.
    const Bytes broken = {'8', 'B', 'I', 'M', 0x04};
    Document damaged = document_with_resources(broken);
    lift_file_info_resources(damaged, 3, false);
    EXPECT_EQ(damaged.file_info().format, "PSD");
    EXPECT_TRUE(damaged.file_info().segments.empty());
    EXPECT_EQ(damaged.metadata().raw_image_resources, broken);
}

TEST(PsdFileInfoLift, ReferenceProfileOfConvertedFiles) {
    // Only the length and the bytes themselves are compared, so the content does not have to be a
    // real profile.
    const Bytes profile(3000, 0x42);
    const Bytes section = section_of({{1039, profile}});
    Document cmyk = document_with_resources(section);
    // Colour mode 4 is CMYK. Such a file is converted on reading, so its profile no longer
    // describes the pixels and is offered only as information with a note.
    lift_file_info_resources(cmyk, 4, false);
    ASSERT_TRUE(cmyk.file_info().icc_profile);
    EXPECT_EQ(*cmyk.file_info().icc_profile, profile);
    EXPECT_EQ(cmyk.file_info().icc_note,
              "Velmor converted this document to RGB, so this profile is shown for reference only and is not "
              "written to RGB saves.");
    // Unlike the other file information, the profile is copied and not moved: its record stays in
    // the raw section.
    EXPECT_EQ(cmyk.metadata().raw_image_resources, section);

    Document rgb = document_with_resources(section);
    lift_file_info_resources(rgb, 3, false);
    EXPECT_FALSE(rgb.file_info().icc_profile);
    EXPECT_TRUE(rgb.file_info().icc_note.empty());

    // An ICC profile begins with a header of 128 bytes, so 127 bytes cannot be one and are not
    // offered, even though colour mode 1 is not RGB either.
    Document small = document_with_resources(section_of({{1039, Bytes(127, 1)}}));
    lift_file_info_resources(small, 1, false);
    EXPECT_FALSE(small.file_info().icc_profile);
}

TEST(PsdFileInfoLift, MalformedValuesAreIgnored) {
    Document document = document_with_resources(section_of({
        {1061, Bytes(15, 1)},
        {1034, {}},
        {4213, texts_payload({{1, "k", "t", ""}, {4, "pdf", "x", ""}})},
    }));
    lift_file_info_resources(document, 3, false);
    const DocumentFileInfo& info = document.file_info();
    EXPECT_FALSE(info.iptc_digest);
    EXPECT_FALSE(info.copyright_flag);
    EXPECT_TRUE(info.texts.empty());  // a kind of 4 empties the list
    // Ignored records are still taken out of the raw section, so damaged values are not carried
    // into the next save.
    EXPECT_TRUE(document.metadata().raw_image_resources.empty());
}

TEST(PsdFileInfoTexts, ReadingRefusesDamage) {
    // The intact payload is accepted first, so the empty results below come from the damage and
    // not from the helper.
    EXPECT_EQ(file_info_texts_from_resource(texts_payload({{0, "a", "b", "c"}})).size(), 1u);
    Bytes truncated = texts_payload({{0, "a", "bcdef", "c"}});
    // Cutting three bytes removes the last string and half of its length field, while the count
    // still promises one text.
    truncated.resize(truncated.size() - 3);
    EXPECT_TRUE(file_info_texts_from_resource(truncated).empty());
    Bytes wrong_magic = texts_payload({{0, "a", "b", "c"}});
    wrong_magic[3] = 'X';
    EXPECT_TRUE(file_info_texts_from_resource(wrong_magic).empty());
    Bytes wrong_version = texts_payload({{0, "a", "b", "c"}});
    wrong_version[5] = 2;
    EXPECT_TRUE(file_info_texts_from_resource(wrong_version).empty());
    Bytes huge_count = texts_payload({});
    // Sets the high byte of the count, which then claims 4278190080 texts with no bytes behind
    // them. The reader has to refuse this and must not trust the count for reserving memory.
    huge_count[8] = 0xFF;
    EXPECT_TRUE(file_info_texts_from_resource(huge_count).empty());
}

// The SVG and PDF kinds have no place in this resource. The remaining texts keep their order, and
// their kinds are stored as the bytes 0 and 3.
TEST(PsdFileInfoTexts, WritingLeavesOutDocumentKinds) {
    const std::vector<FileInfoText> texts = {
        {FileInfoTextKind::png_plain_text, "Author", "Me", ""},
        {FileInfoTextKind::svg_metadata, "title", "dropped", ""},
        {FileInfoTextKind::pdf_info, "Producer", "dropped", ""},
        {FileInfoTextKind::comment, "", "hello", ""},
    };
    EXPECT_EQ(file_info_texts_resource(texts), texts_payload({{0, "Author", "Me", ""}, {3, "", "hello", ""}}));
}

TEST(PsdFileInfoWrite, UpsertsFromTheInformationInOrder) {
    DocumentFileInfo info;
    info.iptc = std::make_shared<const Bytes>(Bytes{1, 2});
    info.iptc_digest = std::array<std::uint8_t, 16>{};
    // A flag that is present but false is different from an absent one: it still produces a
    // record, with the payload byte 0.
    info.copyright_flag = false;
    info.url = "http://example.invalid/";
    info.exif = std::make_shared<const Bytes>(Bytes{'I', 'I'});
    info.xmp = std::make_shared<const Bytes>(bytes_of(
        "<r xmlns:xmp='http://ns.adobe.com/xap/1.0/'><xmp:CreateDate>2021:03:04 05:06:07</xmp:CreateDate></r>"));
    // Only the first entry may be written. The second has an id that does not count as file
    // information, and the third has no bytes to write.
    info.opaque_resources = {{1057, std::make_shared<const Bytes>(Bytes{0, 0, 0, 1, 1})},
                             {4000, std::make_shared<const Bytes>(Bytes{5})},  // not a file-information id
                             {1036, nullptr}};
    // This kind is left out on writing, so the list ends up empty and no 4213 record is expected
    // until a comment is added further down.
    info.texts = {{FileInfoTextKind::svg_metadata, "t", "x", ""}};

    std::vector<ImageResource> resources = {{four_char_key("8BIM"), 1005, "", Bytes(16, 0)}};
    add_file_info_resources(resources, info);
    // Existing resources stay in front, and the new ones follow in a fixed order that is not
    // sorted by id: 1058 and 1060 come before the opaque 1057, and the texts go last.
    EXPECT_EQ(ids(resources), (std::vector<std::uint16_t>{1005, 1028, 1061, 1034, 1035, 1058, 1060, 1057}));
    EXPECT_EQ(resources[2].payload, Bytes(16, 0));
    EXPECT_EQ(resources[3].payload, Bytes{0});
    // The date with colons is repaired in the written payload only.
    EXPECT_EQ(text_of(resources[6].payload),
              "<r xmlns:xmp='http://ns.adobe.com/xap/1.0/'><xmp:CreateDate>2021-03-04T05:06:07</xmp:CreateDate></r>");
    // The information itself keeps the packet as it was.
    EXPECT_NE(text_of(*info.xmp).find("2021:03:04"), std::string::npos);

    info.texts.push_back({FileInfoTextKind::comment, "", "c", ""});
    std::vector<ImageResource> with_texts;
    add_file_info_resources(with_texts, info);
    EXPECT_EQ(with_texts.back().id, 4213);
}

// Resources that still contain file information records were never lifted, so they take
// precedence: the URL in the information is not added, and the only change is the time zone in the
// XMP date.
TEST(PsdFileInfoWrite, NotLiftedResourcesOnlyHaveTheirDatesRepaired) {
    const std::string packet =
        "<r xmlns:exif='http://ns.adobe.com/exif/1.0/' exif:DateTimeOriginal='2021-03-04T05:06:07+0100'/>";
    std::vector<ImageResource> resources = {{four_char_key("8BIM"), 1034, "", {1}},
                                            {four_char_key("8BIM"), 1060, "", bytes_of(packet)}};
    DocumentFileInfo info;
    info.url = "not written";
    add_file_info_resources(resources, info);
    ASSERT_EQ(ids(resources), (std::vector<std::uint16_t>{1034, 1060}));
    EXPECT_EQ(text_of(resources[1].payload),
              "<r xmlns:exif='http://ns.adobe.com/exif/1.0/' exif:DateTimeOriginal='2021-03-04T05:06:07+01:00'/>");
}

// Ids and payloads survive the round trip, but the order need not: the file had 1060 before 1028,
// and writing puts 1028 first.
TEST(PsdFileInfoWrite, LiftThenWriteGivesTheResourcesBack) {
    const Bytes xmp = bytes_of("<a/>");
    Document document = document_with_resources(section_of({{1005, Bytes(16, 3)}, {1060, xmp}, {1028, {4, 4}}}));
    lift_file_info_resources(document, 3, false);
    std::vector<ImageResource> resources = *read_image_resources(document.metadata().raw_image_resources);
    add_file_info_resources(resources, document.file_info());
    ASSERT_EQ(ids(resources), (std::vector<std::uint16_t>{1005, 1028, 1060}));
    EXPECT_EQ(resources[1].payload, (Bytes{4, 4}));
    EXPECT_EQ(resources[2].payload, xmp);
}

// The repair works in place on the packet's bytes. Returning the text lets a test show that
// nothing happened by comparing with its own input.
std::string repaired(const std::string& packet) {
    Bytes bytes = bytes_of(packet);
    repair_xmp_dates(bytes);
    return text_of(bytes);
}

// XMP allows a simple property to be written as an element or as an attribute. This helper and the
// next produce one form each, with different quotes around the namespace, so both paths through
// the scanner are used.
std::string date_element(const std::string& value) {
    return "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:Description xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">"
           "<xmp:CreateDate>" +
           value + "</xmp:CreateDate></rdf:Description></x:xmpmeta>";
}

std::string date_attribute(const std::string& value) {
    return "<d xmlns:exif='http://ns.adobe.com/exif/1.0/' exif:DateTimeOriginal='" + value + "'/>";
}

TEST(PsdXmpDates, ValuesAsTheyAreRepaired) {
    struct Case {
        const char* value;
        const char* expected;
    };
    // Dates with colons get dashes, and the space before a time becomes T; a zone such as +0100
    // gets its colon. A value is repaired whole or not at all: hour 24, minute 60, day 32 or a
    // trailing point leaves every character as it was, including the parts that could have been
    // fixed. Blanks around the value are kept.
    const Case cases[] = {
        {"2021:03:04 05:06:07", "2021-03-04T05:06:07"},
        {"2021:03:04", "2021-03-04"},
        {" 2021:03:04T05:06 ", " 2021-03-04T05:06 "},
        {"2021-03-04T05:06:07+0100", "2021-03-04T05:06:07+01:00"},
        {"2021:03:04 05:06:07.25-0530", "2021-03-04T05:06:07.25-05:30"},
        {"2021-03-04T05:06:07+01:00", "2021-03-04T05:06:07+01:00"},
        {"2021-03-04T05:06:07Z", "2021-03-04T05:06:07Z"},
        {"2021-03-04T05:06+01", "2021-03-04T05:06+01"},
        {"2021-03-04", "2021-03-04"},
        {"2021", "2021"},
        {"2021:13:01", "2021:13:01"},
        {"2021:02:32", "2021:02:32"},
        {"2021-03-04 05:06", "2021-03-04 05:06"},
        {"2021:03-04", "2021:03-04"},
        {"2021:03:04 24:00", "2021:03:04 24:00"},
        {"2021:03:04 05:60", "2021:03:04 05:60"},
        {"2021:03:04 05:06:07.", "2021:03:04 05:06:07."},
        {"2021:03:04 05:06:07+2400", "2021:03:04 05:06:07+2400"},
        {"2021:03:04 05:06:07+0160", "2021:03:04 05:06:07+0160"},
        {"2021:03:04 05:06 x", "2021:03:04 05:06 x"},
        {"2021:03:04T05", "2021:03:04T05"},
    };
    // Comparing whole packets also shows that the markup around the value is not altered.
    for (const Case& c : cases) {
        EXPECT_EQ(repaired(date_element(c.value)), date_element(c.expected)) << c.value;
        EXPECT_EQ(repaired(date_attribute(c.value)), date_attribute(c.expected)) << c.value;
    }
}

TEST(PsdXmpDates, OnlyTheKnownPropertiesInTheirNamespaces) {
    // A prefix means nothing by itself. Without a declaration, even the customary xmp prefix does
    // not identify the property.
    const std::string unbound = "<r><xmp:CreateDate>2021:03:04</xmp:CreateDate></r>";
    EXPECT_EQ(repaired(unbound), unbound);
    const std::string other_namespace =
        "<r xmlns:xmp='http://example.invalid/'><xmp:CreateDate>2021:03:04</xmp:CreateDate></r>";
    EXPECT_EQ(repaired(other_namespace), other_namespace);
    const std::string other_name =
        "<r xmlns:xmp='http://ns.adobe.com/xap/1.0/'><xmp:Label>2021:03:04</xmp:Label></r>";
    EXPECT_EQ(repaired(other_name), other_name);
    // Any prefix bound to the namespace counts; a later binding replaces an earlier one.
    EXPECT_EQ(repaired("<r xmlns:p='http://ns.adobe.com/photoshop/1.0/' p:DateCreated='2021:03:04'/>"),
              "<r xmlns:p='http://ns.adobe.com/photoshop/1.0/' p:DateCreated='2021-03-04'/>");
    // The inner element binds e to another namespace, so the same tag name is repaired outside it
    // and left alone inside.
    EXPECT_EQ(repaired("<r xmlns:e='http://ns.adobe.com/xap/1.0/sType/ResourceEvent#'><e:when>2021:03:04</e:when>"
                       "<q xmlns:e='http://example.invalid/'><e:when>2021:03:04</e:when></q></r>"),
              "<r xmlns:e='http://ns.adobe.com/xap/1.0/sType/ResourceEvent#'><e:when>2021-03-04</e:when>"
              "<q xmlns:e='http://example.invalid/'><e:when>2021:03:04</e:when></q></r>");
}

TEST(PsdXmpDates, CommentsProcessingInstructionsAndCdataAreSkipped) {
    // The comment and the CDATA section contain what looks like opening tags without an end.
    // Reading either as markup would leave elements unclosed, and the date after them would not be
    // repaired.
    const std::string packet =
        "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><!-- <xmp:CreateDate> -->"
        "<r xmlns:xmp='http://ns.adobe.com/xap/1.0/'><![CDATA[<unclosed>]]>"
        "<xmp:ModifyDate>2021:03:04</xmp:ModifyDate></r><?xpacket end='w'?>";
    std::string expected = packet;
    expected.replace(expected.find("2021:03:04"), 10, "2021-03-04");
    EXPECT_EQ(repaired(packet), expected);
}

TEST(PsdXmpDates, PacketsThatCannotBeScannedStayUnchanged) {
    // The root element is left open on purpose so that each case below can add its own damage. The
    // date comes before that damage, so an unchanged result shows that a fault found later also
    // cancels a repair that was already possible.
    const std::string good = "<r xmlns:xmp='http://ns.adobe.com/xap/1.0/'><xmp:CreateDate>2021:03:04</xmp:CreateDate>";
    const std::string packets[] = {
        good,                                             // unclosed element
        good + "</r><!-- no end",                         // comment without its end
        "<!DOCTYPE r>" + good + "</r>",                   // document type declaration
        good + "</q></r>",                                // closing tag of another element
        good + "<a b></a></r>",                           // attribute without a value
        good + "<a b='x></a></r>",                        // unterminated value
        good + "< ></r>",                                 // empty name
        good + "<a/ ></r>",                               // "/" not followed by ">"
        good + "</r",                                     // tag cut off
    };
    for (const std::string& packet : packets) {
        EXPECT_EQ(repaired(packet), packet) << packet;
    }
}

TEST(PsdXmpDates, NestingDepth) {
    // The root counts as the first level, which is why the loops start at 1: a depth of 128 means
    // the root and 127 elements inside it. The date sits on the root, so it alone shows whether
    // the packet was accepted.
    const auto nested = [](int depth) {
        std::string packet = "<r xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:CreateDate='2021:03:04'>";
        for (int i = 1; i < depth; ++i) {
            packet += "<e>";
        }
        for (int i = 1; i < depth; ++i) {
            packet += "</e>";
        }
        return packet + "</r>";
    };
    // The limit is 128 levels. One more makes the packet count as unscannable, and it stays as it
    // was.
    EXPECT_NE(repaired(nested(128)), nested(128));
    EXPECT_EQ(repaired(nested(129)), nested(129));
}

}  // namespace
}  // namespace velmor::psd
