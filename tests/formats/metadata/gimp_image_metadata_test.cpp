// GIMP's image metadata document turned into XMP, EXIF and IPTC: items of
// every kind, the path and value rules, the limits, and the EXIF stream and
// IIM block read back by exiftool.

#include "formats/metadata/gimp_image_metadata.h"
#include "formats/metadata/iim_block.h"

#include "external_tools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmor::metadata {
namespace {

using test::Bytes;

constexpr std::string_view kDc = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kPhotoshop = "http://ns.adobe.com/photoshop/1.0/";
constexpr std::string_view kIptcCore = "http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/";

// Wraps the body in the XML declaration and the metadata root element. The body is pasted in
// unescaped, so callers must pass well-formed markup, with a declaration such as a namespace
// element written out in full.
Bytes document(const std::string& body) {
    const std::string text = "<?xml version='1.0' encoding='UTF-8'?>\n<metadata>\n" + body + "</metadata>\n";
    return {text.begin(), text.end()};
}

// Both text and extra go in verbatim. An extra attribute must therefore bring its own leading
// space, and the quotes in texts such as lang="x-default" reach the parser as ordinary element
// content.
std::string tag(const std::string& name, const std::string& text, const std::string& extra = "") {
    return "  <tag name=\"" + name + "\"" + extra + ">" + text + "</tag>\n";
}

GimpImageMetadata parse(const std::string& body) {
    return parse_gimp_image_metadata(document(body));
}

// Gives null both when there is no packet and when the packet lacks the property, so a null result
// alone does not tell the two apart. The pointer leads into m's packet, so m has to outlive it.
const XmpValue* value_of(const GimpImageMetadata& m, std::string_view ns, std::string_view name) {
    if (!m.xmp_packet) {
        return nullptr;
    }
    const XmpProperty* property = m.xmp_packet->find(ns, name);
    return property != nullptr ? &property->value : nullptr;
}

TEST(GimpImageMetadata, EmptyAndRejectedDocuments) {
    // Four inputs that give nothing: no bytes, only zeros, a different root element, and a root
    // that breaks off after its start tag. All three outputs must stay empty together, with no
    // half-filled result.
    for (const Bytes& bytes : {Bytes{}, Bytes{0, 0, 0}, Bytes{'<', 'm', 'e', 't', 'a', '/', '>'},
                               Bytes{'<', 'm', 'e', 't', 'a', 'd', 'a', 't', 'a', '>', '<'}}) {
        const GimpImageMetadata m = parse_gimp_image_metadata(bytes);
        EXPECT_FALSE(m.xmp_packet);
        EXPECT_TRUE(m.exif_bytes.empty());
        EXPECT_TRUE(m.iptc_bytes.empty());
    }
    Bytes with_nuls = document(tag("Xmp.dc.title", "x"));
    // Zeros after the closing tag must not spoil a good document, whereas the zeros-only input
    // above yields nothing.
    with_nuls.insert(with_nuls.end(), 4, 0);
    EXPECT_TRUE(parse_gimp_image_metadata(with_nuls).xmp_packet);
}

TEST(GimpImageMetadata, XmpValuesTakeTheirShapeFromTheItems) {
    // The order of the items matters here: repeated names, language markers and type markers are
    // judged against what came before them under the same name.
    const GimpImageMetadata m = parse(
        tag("Xmp.dc.subject", "a") + tag("Xmp.dc.subject", "b") + tag("Xmp.photoshop.Headline", "x") +
        tag("Xmp.photoshop.Headline", "y") + tag("Xmp.dc.title", "lang=\"x-default\" Hello") +
        tag("Xmp.dc.title", "lang=\"x-default\" Again") + tag("Xmp.dc.title", "lang=\"de\" Hallo") +
        tag("Xmp.photoshop.City", "type=\"Seq\"") + tag("Xmp.photoshop.City", "Paris") +
        tag("Xmp.photoshop.State", "S") + tag("Xmp.photoshop.State", "type=\"Seq\"") +
        tag("Xmp.dc.creator[003]", "third") + tag("Xmp.dc.rights[0]", "r") + tag("Xmp.dc.rights[4097]", "r") +
        tag("Xmp.iptc.CiAdrCity", "ignored") +
        tag("Xmp.iptc.CreatorContactInfo/Iptc4xmpCore:CiAdrCity", "Lyon") + tag("Xmp.dc.source?x", "q") +
        tag("Xmp.nope.thing", "unknown prefix") + tag("Xmp.dc.description/dc:x/dc:y", "z"));
    // Two plain items of the same name turn the property into a Bag that keeps their order, a
    // before b.
    const XmpValue* subject = value_of(m, kDc, "subject");
    ASSERT_NE(subject, nullptr);
    EXPECT_EQ(subject->kind, XmpValue::Kind::Bag);
    ASSERT_EQ(subject->items.size(), 2U);
    EXPECT_EQ(subject->items[1].text, "b");
    const XmpValue* headline = value_of(m, kPhotoshop, "Headline");
    ASSERT_NE(headline, nullptr);
    EXPECT_EQ(headline->kind, XmpValue::Kind::Bag);
    EXPECT_EQ(headline->items.size(), 2U);
    // A leading lang marker makes the property an Alt. The second x-default item replaces the text
    // of the first, so "Hello" gives way to "Again", while "de" is a new language and is added
    // behind it. Three items leave two entries.
    const XmpValue* title = value_of(m, kDc, "title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->kind, XmpValue::Kind::Alt);
    ASSERT_EQ(title->items.size(), 2U);
    EXPECT_EQ(title->items[0].text, "Again");
    EXPECT_EQ(title->items[0].lang, "x-default");
    EXPECT_EQ(title->items[1].lang, "de");
    // A type marker that comes before the values fixes the array kind and adds no item itself, so
    // City is a Seq holding only "Paris".
    const XmpValue* city = value_of(m, kPhotoshop, "City");
    ASSERT_NE(city, nullptr);
    EXPECT_EQ(city->kind, XmpValue::Kind::Seq);
    EXPECT_EQ(city->items.size(), 1U);
    // The same marker after a value has no effect: State already holds the plain text "S" and
    // keeps it.
    const XmpValue* state = value_of(m, kPhotoshop, "State");
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->kind, XmpValue::Kind::Simple);
    EXPECT_EQ(state->text, "S");
    // The index [003] is read as 3, leading zeros allowed, so positions 1 and 2 have to be filled
    // until the value is in place.
    const XmpValue* creator = value_of(m, kDc, "creator");
    ASSERT_NE(creator, nullptr);
    ASSERT_EQ(creator->items.size(), 1U);  // the two placeholders pruned
    EXPECT_EQ(creator->items[0].text, "third");
    // Indexes count from 1, so [0] is refused, and [4097] lies above the upper limit. With both
    // items dropped, the property must not appear at all, not even as an empty array.
    EXPECT_EQ(value_of(m, kDc, "rights"), nullptr);
    // The bare CiAdrCity item is dropped, but the same name is accepted below as a field of
    // CreatorContactInfo. The iptc prefix of the item names resolves to the IPTC Core namespace.
    EXPECT_EQ(value_of(m, kIptcCore, "CiAdrCity"), nullptr);
    const XmpValue* contact = value_of(m, kIptcCore, "CreatorContactInfo");
    ASSERT_NE(contact, nullptr);
    EXPECT_EQ(contact->kind, XmpValue::Kind::Struct);
    ASSERT_EQ(contact->fields.size(), 1U);
    EXPECT_EQ(contact->fields[0].name, "CiAdrCity");
    // A question mark is not allowed in a path, and the item is dropped whole; it is not shortened
    // to the valid name in front of the mark.
    EXPECT_EQ(value_of(m, kDc, "source"), nullptr);
    // Each slash opens one more level: description is a struct with field x, which is itself a
    // struct with field y holding "z".
    const XmpValue* description = value_of(m, kDc, "description");
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->fields.at(0).value.fields.at(0).value.text, "z");
}

TEST(GimpImageMetadata, DeclaredNamespacesPathLimitsAndTagCount) {
    // Two paths on either side of the depth limit: seventeen index steps are refused and sixteen
    // are accepted.
    std::string deep = "Xmp.dc.format";
    for (int k = 0; k < 17; ++k) {
        deep += "[1]";
    }
    std::string sixteen = "Xmp.dc.coverage";
    for (int k = 0; k < 16; ++k) {
        sixteen += "[1]";
    }
    // The item using the prefix my stands before the element that declares it. It must still
    // resolve, so the declarations have to be known before item names are looked up; a strict
    // single pass in document order would lose it.
    const GimpImageMetadata m =
        parse(tag("Xmp.my.thing", "before its declaration") + "  <namespace prefix=\"my\" url=\"urn:my/\"/>\n" +
              "  <namespace prefix=\"dc\" url=\"http://purl.org/dc/elements/1.1/\"/>\n" + tag(deep, "x") +
              tag(sixteen, "y"));
    ASSERT_TRUE(m.xmp_packet);
    EXPECT_EQ(m.xmp_packet->text("urn:my/", "thing"), "before its declaration");
    // The declared prefix is remembered under its URL, so that the property can be written back
    // with the prefix the document used.
    EXPECT_EQ(m.xmp_packet->prefixes.at("urn:my/"), "my");
    EXPECT_FALSE(m.xmp_packet->prefixes.contains(std::string(kDc)));  // well known: not remembered
    EXPECT_EQ(value_of(m, kDc, "format"), nullptr);
    EXPECT_NE(value_of(m, kDc, "coverage"), nullptr);

    // These items have an undeclared prefix and produce no property, yet they still use up the tag
    // allowance. The title is tag 20001, so no packet comes out.
    std::string many;
    for (int k = 0; k < 20000; ++k) {
        many += tag("Xmp.other.x", "");
    }
    many += tag("Xmp.dc.title", "the 20001st");
    EXPECT_FALSE(parse(many).xmp_packet);
    // The accepted side of the same limit: 19999 tags without a name and then one good item make
    // exactly 20000, and the last one is still read.
    std::string nameless;
    for (int k = 0; k < 19999; ++k) {
        nameless += "<tag>no name</tag>";
    }
    EXPECT_TRUE(parse(nameless + tag("Xmp.dc.title", "the 20000th")).xmp_packet);
}

// Null stands for a missing directory as well as for a missing tag. The entry belongs to the
// stream, which must stay alive while it is used.
const TiffEntry* entry(const TiffStream& stream, IfdKind kind, std::uint16_t tag_number) {
    const TiffIfd* ifd = stream.find(kind);
    return ifd != nullptr ? ifd->find(tag_number) : nullptr;
}

TEST(GimpImageMetadata, ExifItemsBecomeTypedBigEndianEntries) {
    const GimpImageMetadata m = parse(
        tag("Exif.Photo.UserComment", "charset=Unicode Hi") + tag("Exif.GPSInfo.GPSProcessingMethod", "charset=\"Ascii\" Hi") +
        tag("Exif.GPSInfo.GPSAreaInformation", "") + tag("Exif.Image.Orientation", "1") +
        tag("Exif.Photo.PixelXDimension", "640") + tag("Exif.Image.Rating", "70000") +
        tag("Exif.Photo.ExposureBiasValue", "-1/3") + tag("Exif.Photo.FNumber", "-1/3") +
        tag("Exif.Photo.ApertureValue", "28/10 1/0") + tag("Exif.Photo.ExifVersion", "48 50 51 48") +
        tag("Exif.Photo.FlashpixVersion", "0100") + tag("Exif.GPSInfo.GPSVersionID", "2 3 0 0") +
        tag("Exif.GPSInfo.GPSAltitudeRef", "2 300 0 0") + tag("Exif.Image.XPTitle", "-1") +
        tag("Exif.Image.ImageWidth", "10") + tag("Exif.Thumbnail.Compression", "6") +
        tag("Exif.Image.Make", "First") + tag("Exif.Image.Make", "Second") + tag("Exif.Photo.MakerNote", "1 2") +
        tag("Exif.Photo.ISOSpeedRatings", "1 x") + tag("Exif.Image.Artist", "QWxpY2U=", " encoding=\"base64\"") +
        tag("Exif.Photo.SubjectDistance", "-5"));
    const std::optional<TiffStream> stream = parse_tiff(m.exif_bytes);
    ASSERT_TRUE(stream);
    EXPECT_TRUE(stream->big_endian);
    // A missing entry is reported as the single byte 0xEE, so a comparison fails with a readable
    // message instead of following a null pointer, and a missing entry cannot pass for one with
    // empty data.
    const auto data = [&](IfdKind kind, std::uint16_t t) {
        const TiffEntry* e = entry(*stream, kind, t);
        return e != nullptr ? e->data : Bytes{0xEE};
    };
    // Type 0 is not a TIFF field type, so it marks a missing entry without clashing with a real
    // one.
    const auto type = [&](IfdKind kind, std::uint16_t t) {
        const TiffEntry* e = entry(*stream, kind, t);
        return e != nullptr ? e->type : std::uint16_t{0};
    };
    // The value opens with an eight-byte character code, padded with zeros. For Unicode the text
    // follows in two-byte units in the stream's big-endian order, so "Hi" becomes 0, H, 0, i.
    EXPECT_EQ(data(IfdKind::exif, 37510), (Bytes{'U', 'N', 'I', 'C', 'O', 'D', 'E', 0, 0, 'H', 0, 'i'}));
    // The charset name is accepted with quotes as well as without them, and in mixed case; the
    // code written is in capitals. ASCII text follows with one byte per character.
    EXPECT_EQ(data(IfdKind::gps, 27), (Bytes{'A', 'S', 'C', 'I', 'I', 0, 0, 0, 'H', 'i'}));
    // An empty item still gives an entry, made of the ASCII code and no text after it.
    EXPECT_EQ(data(IfdKind::gps, 28), (Bytes{'A', 'S', 'C', 'I', 'I', 0, 0, 0}));
    EXPECT_EQ(type(IfdKind::ifd0, 274), kTiffShort);
    EXPECT_EQ(data(IfdKind::ifd0, 274), (Bytes{0, 1}));
    // 640 would fit in a SHORT, but this tag is written as a LONG: 640 is 0x0280, hence the bytes
    // 0, 0, 2, 0x80.
    EXPECT_EQ(type(IfdKind::exif, 40962), kTiffLong);
    EXPECT_EQ(data(IfdKind::exif, 40962), (Bytes{0, 0, 2, 0x80}));
    // 70000 is above 65535, the most a SHORT can hold, so the rating is widened to a LONG and not
    // cut down.
    EXPECT_EQ(type(IfdKind::ifd0, 18246), kTiffLong);
    EXPECT_EQ(type(IfdKind::exif, 37380), kTiffSRational);
    // The numerator -1 is stored in two's complement as four 0xFF bytes, followed by the
    // denominator 3.
    EXPECT_EQ(data(IfdKind::exif, 37380), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 3}));
    // FNumber was given the same text, "-1/3", but its type is unsigned. The item is dropped,
    // since a stored -1 would read back as 4294967295.
    EXPECT_EQ(entry(*stream, IfdKind::exif, 33437), nullptr);
    EXPECT_EQ(type(IfdKind::exif, 37378), kTiffRational);
    // Two fractions parted by a space make one entry with count 2, and the zero denominator in 1/0
    // does not cause a refusal.
    EXPECT_EQ(entry(*stream, IfdKind::exif, 37378)->count, 2U);
    // Numbers parted by spaces are taken as byte values: 48 50 51 48 are the ASCII codes of
    // "0230". The next value, "0100", has no spaces and is taken as its four characters.
    EXPECT_EQ(data(IfdKind::exif, 36864), (Bytes{'0', '2', '3', '0'}));
    EXPECT_EQ(data(IfdKind::exif, 40960), (Bytes{'0', '1', '0', '0'}));
    EXPECT_EQ(type(IfdKind::gps, 0), kTiffByte);
    EXPECT_EQ(data(IfdKind::gps, 0), (Bytes{2, 3, 0, 0}));
    // 300 does not fit in a byte. One bad number drops the whole item, so no shortened or wrapped
    // value is stored.
    EXPECT_EQ(entry(*stream, IfdKind::gps, 5), nullptr);
    EXPECT_EQ(entry(*stream, IfdKind::ifd0, 40091), nullptr);
    // ImageWidth is left out although its value is valid. The thumbnail's Compression below must
    // likewise not turn up in IFD0, where it would describe the main image.
    EXPECT_EQ(entry(*stream, IfdKind::ifd0, 256), nullptr);
    EXPECT_EQ(entry(*stream, IfdKind::ifd0, 259), nullptr);
    // When an EXIF name is repeated the last item wins, unlike XMP, where repeated items build an
    // array.
    EXPECT_EQ(stream->string_value(*entry(*stream, IfdKind::ifd0, 271)), "Second");
    EXPECT_EQ(entry(*stream, IfdKind::exif, 37500), nullptr);
    // "1 x" starts with a usable number, but the item is refused as a whole.
    EXPECT_EQ(entry(*stream, IfdKind::exif, 34855), nullptr);
    // The item carried encoding="base64", and QWxpY2U= decodes to "Alice" before it is stored.
    EXPECT_EQ(stream->string_value(*entry(*stream, IfdKind::ifd0, 315)), "Alice");
    // A whole number with no slash is stored as an integer even for this tag, and the minus sign
    // makes it a signed one.
    EXPECT_EQ(type(IfdKind::exif, 37382), kTiffSLong);

    // Read back by exiftool from a bare EXIF file.
    test::ScratchFolder folder;
    const std::filesystem::path file = folder / "gimp.exif";
    test::write_bytes(file, m.exif_bytes);
    // With -n exiftool prints raw numbers in place of its wording, which lets Orientation be
    // compared with 1 and the exposure value with a fraction.
    const QJsonObject json = test::exiftool_json(file, "-n");
    EXPECT_EQ(test::text_of(json, "Make"), "Second");
    EXPECT_EQ(test::number_of(json, "Orientation"), 1);
    EXPECT_NEAR(test::number_of(json, "ExposureCompensation"), -1.0 / 3.0, 1e-6);
    EXPECT_EQ(test::exiftool_complaints(json), "");
}

TEST(GimpImageMetadata, GpsOnlyItemsStillGetAnIfd0) {
    const GimpImageMetadata m = parse(tag("Exif.GPSInfo.GPSLatitudeRef", "N"));
    const std::optional<TiffStream> stream = parse_tiff(m.exif_bytes);
    ASSERT_TRUE(stream);
    // A TIFF stream starts with IFD0, and the GPS directory is reached through a pointer stored
    // there. IFD0 is therefore needed even if no item belongs to it.
    EXPECT_NE(stream->find(IfdKind::ifd0), nullptr);
    EXPECT_EQ(stream->string_value(*entry(*stream, IfdKind::gps, 1)), "N");
    // When the only item is one that is left out, the result is no bytes at all and not a stream
    // with an empty directory.
    EXPECT_TRUE(parse(tag("Exif.Image.ImageWidth", "4")).exif_bytes.empty());
}

TEST(GimpImageMetadata, IptcItemsBecomeRecordTwoDatasets) {
    const GimpImageMetadata m = parse(
        tag("Iptc.Application2.Keywords", "one") + tag("Iptc.Application2.DateCreated", "2024-05-06") +
        tag("Iptc.Application2.Keywords", "two") + tag("Iptc.Application2.TimeCreated", "12:30:00+01:00") +
        tag("Iptc.Application2.Keywords", "three") + tag("Iptc.Application2.Caption", std::string(32001, 'x')) +
        tag("Iptc.Application2.City", "") + tag("Iptc.Application2.Nothing", "x") + tag("Iptc.Envelope.Model", "x"));
    const std::optional<IimBlock> block = parse_iim(m.iptc_bytes);
    ASSERT_TRUE(block);
    // The keywords were mixed with date and time items. They must come back complete and in
    // document order.
    EXPECT_EQ(block->values(2, 25), (std::vector<std::string>{"one", "two", "three"}));
    // IIM dates have no separators, so the dashes go. The time on the next line loses its colons,
    // also in the zone, but keeps the sign: 12:30:00+01:00 becomes 123000+0100.
    EXPECT_EQ(block->value(2, 55), "20240506");
    EXPECT_EQ(block->value(2, 60), "123000+0100");
    // The caption of 32001 characters leaves no dataset, so an overlong text is dropped and not
    // cut off. The empty City item leaves none either.
    EXPECT_TRUE(block->values(2, 120).empty());
    EXPECT_TRUE(block->values(2, 90).empty());

    test::ScratchFolder folder;
    const std::filesystem::path block_file = folder / "gimp.iptc";
    test::write_bytes(block_file, m.iptc_bytes);
    const std::filesystem::path file = folder / "gimp.jpg";
    // exiftool needs a file to carry the block, so a small JPEG is made first. The option -IPTC<=
    // then loads the raw bytes as its IPTC data, which checks the block with a reader independent
    // of parse_iim.
    ASSERT_EQ(test::run("/usr/bin/convert -size 8x8 xc:red " + test::quoted(file)).status, 0);
    ASSERT_EQ(test::run("exiftool -q -q -overwrite_original '-IPTC<=" + block_file.string() + "' " +
                        test::quoted(file)).status,
              0);
    const QJsonObject json = test::exiftool_json(file, "");
    EXPECT_EQ(test::texts_of(json, "Keywords"), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(test::text_of(json, "DateCreated"), "2024:05:06");
}

TEST(GimpImageMetadata, MissingPropertiesJoinAnotherPacket) {
    XmpPacket target;
    target.set_simple(kPhotoshop, "City", "Mine");
    XmpPacket source;
    source.set_simple(kPhotoshop, "City", "Theirs");
    source.set_simple("urn:x/", "thing", "new");
    source.prefixes["urn:x/"] = "x";
    target.prefixes["urn:x/"] = "kept";
    // The return value counts the properties added. City exists in both packets and is skipped, so
    // only "thing" counts, and the target's own value stays.
    EXPECT_EQ(add_missing_xmp_properties(target, source), 1U);
    EXPECT_EQ(target.text(kPhotoshop, "City"), "Mine");
    EXPECT_EQ(target.text("urn:x/", "thing"), "new");
    // A prefix the target already has for a URL is kept as well, even though the source names it
    // differently.
    EXPECT_EQ(target.prefixes.at("urn:x/"), "kept");
    // Joining a second time adds nothing, because every source property is present by then.
    EXPECT_EQ(add_missing_xmp_properties(target, source), 0U);
}

TEST(GimpImageMetadata, SignedRationalTags) {
    for (const std::uint16_t t : {37377, 37379, 37380, 37888, 37891, 37893}) {
        EXPECT_TRUE(is_signed_rational_tag(IfdKind::exif, t)) << t;
        // The answer depends on the directory too: the same numbers in IFD0 are not treated as
        // signed.
        EXPECT_FALSE(is_signed_rational_tag(IfdKind::ifd0, t)) << t;
    }
    // This is FNumber, which is unsigned, in line with the negative value refused for it in the
    // typed entries test.
    EXPECT_FALSE(is_signed_rational_tag(IfdKind::exif, 33437));
}

}  // namespace
}  // namespace velmor::metadata
