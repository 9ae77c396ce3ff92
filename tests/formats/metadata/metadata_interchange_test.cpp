// Metadata blocks exchanged with programs that share no code with us: JPEG
// and TIFF files made by ImageMagick and tagged by exiftool are read by our
// codecs and must give what `exiftool -j` reports, field by field; blocks we
// write are read back by exiftool with the same values and no warnings.

#include "formats/metadata/iim_block.h"
#include "formats/metadata/image_resource_block.h"
#include "formats/metadata/tiff_stream.h"
#include "formats/metadata/xmp_packet.h"

#include "external_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace velmor::metadata {
namespace {

using test::Bytes;
using test::exiftool_complaints;
using test::exiftool_json;
using test::number_of;
using test::quoted;
using test::run;
using test::text_of;

constexpr const char* kConvert = "/usr/bin/convert";

// The options are pasted into the shell command as they stand, so callers do their own quoting;
// only the file name is quoted here. ASSERT_EQ needs a void function and, on failure, returns from
// this helper only.
void make_image(const std::string& how, const std::filesystem::path& file) {
    const test::Output made = run(std::string(kConvert) + " " + how + " " + quoted(file) + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.text;
}

// Edits the file in place: -overwrite_original keeps exiftool from leaving a backup copy beside
// it. As in make_image, the assignments reach the shell unquoted, so values with spaces or a <
// need quotes from the caller.
void exiftool_tag(const std::string& assignments, const std::filesystem::path& file) {
    const test::Output tagged =
        run("exiftool -q -q -overwrite_original " + assignments + " " + quoted(file) + " 2>&1");
    ASSERT_EQ(tagged.status, 0) << tagged.text;
}

// Looks up a tag and records a failure if the directory or the tag is absent. It then returns a
// shared empty entry instead of dereferencing null, so the remaining fields still get compared.
// Otherwise the reference points into the stream, which must outlive it.
const TiffEntry& entry_of(const TiffStream& stream, IfdKind kind, std::uint16_t tag) {
    static const TiffEntry missing;
    const TiffIfd* ifd = stream.find(kind);
    const TiffEntry* entry = ifd != nullptr ? ifd->find(tag) : nullptr;
    EXPECT_NE(entry, nullptr) << "no tag " << tag << " in directory " << static_cast<int>(kind);
    return entry != nullptr ? *entry : missing;
}

double real(const TiffStream& stream, IfdKind kind, std::uint16_t tag, std::uint32_t index = 0) {
    // NAN stands for a value that cannot be read. It equals nothing and is near nothing, so the
    // caller's comparison fails instead of passing on a made-up number.
    return stream.real_value(entry_of(stream, kind, tag), index).value_or(NAN);
}

std::string text(const TiffStream& stream, IfdKind kind, std::uint16_t tag) {
    return stream.string_value(entry_of(stream, kind, tag));
}

// Degrees, minutes and seconds as three rationals.
double degrees(const TiffStream& stream, std::uint16_t tag) {
    // For 48.8583 the parts can be 48, 51 and 29.88: 48 + 0.85 + 0.0083. The result has no sign,
    // as the hemisphere sits in a reference tag of its own.
    return real(stream, IfdKind::gps, tag, 0) + real(stream, IfdKind::gps, tag, 1) / 60.0 +
           real(stream, IfdKind::gps, tag, 2) / 3600.0;
}

// The EXIF fields both tests compare, ours against exiftool's report of a
// file holding the same block.
void expect_exif_matches(const TiffStream& stream, const QJsonObject& json) {
    // Tags are looked up by number on our side and by exiftool's group and name on the other, so a
    // value filed under the wrong directory shows up as missing.
    EXPECT_EQ(text(stream, IfdKind::ifd0, 271), text_of(json, "IFD0:Make"));
    EXPECT_EQ(text(stream, IfdKind::ifd0, 272), text_of(json, "IFD0:Model"));
    EXPECT_EQ(stream.unsigned_value(entry_of(stream, IfdKind::ifd0, 274)), number_of(json, "IFD0:Orientation"));
    EXPECT_DOUBLE_EQ(real(stream, IfdKind::exif, 33434), number_of(json, "ExifIFD:ExposureTime"));
    EXPECT_DOUBLE_EQ(real(stream, IfdKind::exif, 33437), number_of(json, "ExifIFD:FNumber"));
    EXPECT_EQ(stream.unsigned_value(entry_of(stream, IfdKind::exif, 34855)), number_of(json, "ExifIFD:ISO"));
    EXPECT_EQ(text(stream, IfdKind::exif, 36867), text_of(json, "ExifIFD:DateTimeOriginal"));
    EXPECT_EQ(text(stream, IfdKind::interop, 1), text_of(json, "InteropIFD:InteropIndex"));
    EXPECT_EQ(text(stream, IfdKind::gps, 1), text_of(json, "GPS:GPSLatitudeRef"));
    // A tolerance is needed here because the divisions by 60 and 3600 may round differently from
    // exiftool's own sum.
    EXPECT_NEAR(degrees(stream, 2), number_of(json, "GPS:GPSLatitude"), 1e-9);
    EXPECT_EQ(text(stream, IfdKind::gps, 3), text_of(json, "GPS:GPSLongitudeRef"));
    EXPECT_NEAR(degrees(stream, 4), number_of(json, "GPS:GPSLongitude"), 1e-9);
    EXPECT_DOUBLE_EQ(real(stream, IfdKind::gps, 6), number_of(json, "GPS:GPSAltitude"));
    // The thumbnail is kept as bytes in the stream and not read through a tag, so its size is held
    // against the length that exiftool finds in IFD1.
    EXPECT_EQ(static_cast<double>(stream.thumbnail.size()), number_of(json, "IFD1:ThumbnailLength"));
}

TEST(ExifInterchange, JpegTaggedByExiftoolReadsAsExiftoolReportsAndWritesBack) {
    // Both byte orders run through the same steps, since a reader that mixed them up could still
    // pass with one.
    for (const char* order : {"Big-endian", "Little-endian"}) {
        SCOPED_TRACE(order);
        const test::ScratchFolder scratch;
        const auto jpeg = scratch / "tagged.jpg";
        const auto thumb = scratch / "thumb.jpg";
        make_image("-size 64x48 gradient:red-blue -strip", jpeg);
        make_image("-size 16x12 xc:green -strip", thumb);
        // The # after Orientation makes exiftool take 6 as the raw number instead of a
        // description. The thumbnail argument is in single quotes as a whole, or the shell would
        // treat its < as a redirection.
        exiftool_tag("-ExifByteOrder=" + std::string(order) +
                         " -Make='Velmor Test Camera' -Model=VT-1 -Orientation#=6"
                         " '-DateTimeOriginal=2024:03:05 10:11:12' -ExposureTime=1/125 -FNumber=2.8 -ISO=200"
                         " -InteropIndex=R98 -GPSLatitude=48.8583 -GPSLatitudeRef=N -GPSLongitude=2.2945"
                         " -GPSLongitudeRef=W -GPSAltitude=35.5 '-ThumbnailImage<=" +
                         thumb.string() + "'",
                     jpeg);
        // The length 6 keeps both NUL bytes of the signature, so that what follows it starts
        // exactly at the TIFF header parse_tiff expects.
        const std::vector<Bytes> app1 = test::jpeg_segments(test::read_bytes(jpeg), 0xE1, std::string_view("Exif\0\0", 6));
        ASSERT_EQ(app1.size(), 1u);
        const auto stream = parse_tiff(app1[0]);
        ASSERT_TRUE(stream.has_value());
        EXPECT_FALSE(stream->damaged);
        EXPECT_EQ(stream->big_endian, std::string(order) == "Big-endian");
        const QJsonObject json = exiftool_json(jpeg);
        expect_exif_matches(*stream, json);
        // With -b exiftool prints the raw image, which allows a comparison byte for byte and not
        // just by length.
        const test::Output thumbnail = run("exiftool -b -ThumbnailImage " + quoted(jpeg));
        EXPECT_EQ(Bytes(thumbnail.text.begin(), thumbnail.text.end()), stream->thumbnail);

        // Written by us, the same values reach exiftool without complaint.
        const auto exif = scratch / "ours.exif";
        // The block is written bare, without a JPEG around it. Both reports are compared with the
        // same parsed stream, so a value lost in writing cannot be hidden by parsing our own
        // output again.
        test::write_bytes(exif, write_tiff(*stream));
        const QJsonObject ours = exiftool_json(exif);
        EXPECT_EQ(exiftool_complaints(ours), "");
        expect_exif_matches(*stream, ours);
        // The stream keeps the byte order it was read with, and write_tiff must use it again: MM
        // for big-endian, II for little-endian.
        EXPECT_EQ(text_of(ours, "File:ExifByteOrder"), stream->big_endian ? "MM" : "II");
    }
}

TEST(ExifInterchange, StreamBuiltHereReadsInExiftool) {
    // Unlike the test above, nothing here comes from a parsed file, so the directories and their
    // links have to be created by the writer alone.
    TiffStream stream;
    stream.set_ascii(IfdKind::ifd0, 271, "Maker");
    stream.set_ascii(IfdKind::ifd0, 305, "Velmor");
    stream.set_rational(IfdKind::ifd0, 282, 300, 1);
    stream.set_rational(IfdKind::ifd0, 283, 300, 1);
    stream.set_short(IfdKind::ifd0, 296, 2);
    stream.set_undefined(IfdKind::exif, 36864, Bytes{'0', '2', '3', '2'});
    stream.set_ascii(IfdKind::exif, 36868, "2025:01:02 03:04:05");
    stream.set_long(IfdKind::exif, 40962, 4000);
    stream.set_ascii(IfdKind::gps, 1, "S");
    // The fraction 1234/10 must be read back as 123.4 metres.
    stream.set_rational(IfdKind::gps, 6, 1234, 10);
    stream.set_short(IfdKind::ifd1, 259, 6);
    const test::ScratchFolder scratch;
    make_image("-size 8x8 xc:white -strip", scratch / "thumb.jpg");
    // Only the bytes are set. The test adds no length tag to IFD1, yet expects exiftool to find
    // the right length there, so write_tiff has to derive it from this field.
    stream.thumbnail = test::read_bytes(scratch / "thumb.jpg");

    const auto exif = scratch / "built.exif";
    test::write_bytes(exif, write_tiff(stream));
    const QJsonObject json = exiftool_json(exif);
    EXPECT_EQ(exiftool_complaints(json), "");
    EXPECT_EQ(text_of(json, "IFD0:Make"), "Maker");
    EXPECT_EQ(text_of(json, "IFD0:Software"), "Velmor");
    EXPECT_EQ(number_of(json, "IFD0:XResolution"), 300);
    EXPECT_EQ(number_of(json, "IFD0:ResolutionUnit"), 2);
    EXPECT_EQ(text_of(json, "ExifIFD:ExifVersion"), "0232");
    EXPECT_EQ(text_of(json, "ExifIFD:CreateDate"), "2025:01:02 03:04:05");
    EXPECT_EQ(number_of(json, "ExifIFD:ExifImageWidth"), 4000);
    EXPECT_EQ(text_of(json, "GPS:GPSLatitudeRef"), "S");
    EXPECT_DOUBLE_EQ(number_of(json, "GPS:GPSAltitude"), 123.4);
    EXPECT_EQ(number_of(json, "IFD1:Compression"), 6);
    EXPECT_EQ(number_of(json, "IFD1:ThumbnailLength"), static_cast<double>(stream.thumbnail.size()));
    const test::Output thumbnail = run("exiftool -b -ThumbnailImage " + quoted(exif));
    EXPECT_EQ(Bytes(thumbnail.text.begin(), thumbnail.text.end()), stream.thumbnail);
}

TEST(ExifInterchange, TiffFileDirectoriesMatchExiftool) {
    const test::ScratchFolder scratch;
    const auto tiff = scratch / "pages.tif";
    // Three images given to one output file become three pages. Their widths of 20, 6 and 3
    // differ, so a page mistaken for another is noticed.
    make_image("-size 20x10 xc:blue -size 6x4 xc:red -size 3x2 xc:green -compress none", tiff);
    exiftool_tag("-IFD0:Artist='Ann Example' -IFD0:Copyright='(c) Ann' '-ExifIFD:DateTimeOriginal=2023:12:31 23:59:58'",
                 tiff);
    const Bytes bytes = test::read_bytes(tiff);
    // all_pages is what brings in the third page; the plain call at the end leaves it out.
    const auto stream = parse_tiff(bytes, {.all_pages = true, .sub_ifds = true});
    ASSERT_TRUE(stream.has_value());
    EXPECT_FALSE(stream->damaged);
    std::vector<IfdKind> kinds;
    for (const TiffIfd& ifd : stream->ifds) {
        kinds.push_back(ifd.kind);
    }
    // The order is part of the check: the Exif directory comes right after IFD0, which points to
    // it, and before the second page.
    EXPECT_EQ(kinds, (std::vector<IfdKind>{IfdKind::ifd0, IfdKind::exif, IfdKind::ifd1, IfdKind::page}));
    const QJsonObject json = exiftool_json(tiff);
    EXPECT_EQ(stream->unsigned_value(entry_of(*stream, IfdKind::ifd0, 256)), number_of(json, "IFD0:ImageWidth"));
    EXPECT_EQ(stream->unsigned_value(entry_of(*stream, IfdKind::ifd0, 257)), number_of(json, "IFD0:ImageHeight"));
    EXPECT_EQ(text(*stream, IfdKind::ifd0, 315), text_of(json, "IFD0:Artist"));
    EXPECT_EQ(text(*stream, IfdKind::ifd0, 33432), text_of(json, "IFD0:Copyright"));
    EXPECT_EQ(text(*stream, IfdKind::exif, 36867), text_of(json, "ExifIFD:DateTimeOriginal"));
    EXPECT_EQ(stream->unsigned_value(entry_of(*stream, IfdKind::ifd1, 256)), number_of(json, "IFD1:ImageWidth"));
    // What exiftool calls IFD2 has no kind of its own here; pages after IFD1 are of kind page.
    EXPECT_EQ(stream->unsigned_value(entry_of(*stream, IfdKind::page, 256)), number_of(json, "IFD2:ImageWidth"));
    // Without the options only IFD0, its Exif directory and IFD1 are read.
    const auto plain = parse_tiff(bytes);
    ASSERT_TRUE(plain.has_value());
    // The four directories above less the third page.
    EXPECT_EQ(plain->ifds.size(), 3u);
}

// Properties are looked up by namespace URI and not by prefix. The final slash or # belongs to the
// name and must be kept.
constexpr std::string_view kDc = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kIptcCore = "http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/";
constexpr std::string_view kXmpMM = "http://ns.adobe.com/xap/1.0/mm/";
constexpr std::string_view kStEvt = "http://ns.adobe.com/xap/1.0/sType/ResourceEvent#";
constexpr std::string_view kPhotoshop = "http://ns.adobe.com/photoshop/1.0/";

// A view without a copy: the text must outlive the span.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The language item of a language alternative, or "".
std::string lang_item(const XmpPacket& packet, std::string_view uri, std::string_view name, std::string_view lang) {
    // The tag is compared exactly, and a missing property gives the same empty result as a missing
    // language. A comparison with a value that exiftool does report therefore fails in both cases.
    const XmpProperty* property = packet.find(uri, name);
    if (property != nullptr) {
        for (const XmpValue& item : property->value.items) {
            if (item.lang == lang) {
                return item.text;
            }
        }
    }
    return {};
}

// The XMP fields compared with exiftool's structured report (-struct).
void expect_xmp_matches(const XmpPacket& packet, const QJsonObject& json) {
    EXPECT_EQ(packet.text(kDc, "title"), text_of(json, "XMP-dc:Title"));
    EXPECT_EQ(lang_item(packet, kDc, "title", "de"), text_of(json, "XMP-dc:Title-de"));
    EXPECT_EQ(packet.items(kDc, "creator"), test::texts_of(json, "XMP-dc:Creator"));
    EXPECT_EQ(packet.items(kDc, "subject"), test::texts_of(json, "XMP-dc:Subject"));
    EXPECT_EQ(packet.text(kPhotoshop, "City"), text_of(json, "XMP-photoshop:City"));
    // The -struct option makes exiftool report the contact as a nested object; a missing one turns
    // into an empty object, whose fields read as empty text.
    const QJsonObject contact = json.value("XMP-iptcCore:CreatorContactInfo").toObject();
    EXPECT_EQ(packet.struct_field(kIptcCore, "CreatorContactInfo", kIptcCore, "CiAdrCity"),
              contact.value("CiAdrCity").toString().toStdString());
    EXPECT_EQ(packet.struct_field(kIptcCore, "CreatorContactInfo", kIptcCore, "CiEmailWork"),
              contact.value("CiEmailWork").toString().toStdString());
    const XmpProperty* history = packet.find(kXmpMM, "History");
    // ASSERT, since the pointer is used next. The item count is asserted for the same reason
    // before the loop indexes our items by exiftool's positions.
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->value.kind, XmpValue::Kind::Seq);
    const QJsonArray events = json.value("XMP-xmpMM:History").toArray();
    ASSERT_EQ(history->value.items.size(), static_cast<std::size_t>(events.size()));
    for (qsizetype i = 0; i < events.size(); ++i) {
        const XmpValue& event = history->value.items[static_cast<std::size_t>(i)];
        EXPECT_EQ(event.kind, XmpValue::Kind::Struct);
        const QJsonObject reported = events[i].toObject();
        // Equal counts, together with the lookup of each of our fields below, leave no room for a
        // field that only exiftool saw.
        EXPECT_EQ(static_cast<qsizetype>(event.fields.size()), reported.size());
        for (const XmpProperty& field : event.fields) {
            EXPECT_EQ(field.namespace_uri, kStEvt);
            std::string key = field.name;
            // exiftool capitalises field names while XMP keeps them as written, so softwareAgent
            // is looked up as SoftwareAgent.
            key[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
            std::string ours = field.value.text;
            // Compared after the capitalisation above, hence the upper-case W. A date such as
            // 2024-01-02T03:04:05 becomes 2024:01:02 03:04:05.
            if (key == "When") {
                // exiftool shows XMP dates in the EXIF form even with -n.
                std::replace(ours.begin(), ours.end(), '-', ':');
                std::replace(ours.begin(), ours.end(), 'T', ' ');
            }
            EXPECT_EQ(ours, reported.value(QString::fromStdString(key)).toString().toStdString()) << key;
        }
    }
}

// Checks the XML with libxml2, a parser independent of our reader. The output must be empty as
// well, because xmllint can print a warning and still exit with 0.
void expect_well_formed_xml(const std::filesystem::path& file) {
    const test::Output checked = run("xmllint --noout " + quoted(file) + " 2>&1");
    EXPECT_EQ(checked.status, 0) << "xmllint (libxml2-utils) refused " << file << ": " << checked.text;
    EXPECT_EQ(checked.text, "") << file;
}

TEST(XmpInterchange, JpegTaggedByExiftoolReadsAsExiftoolReportsAndWritesBack) {
    const test::ScratchFolder scratch;
    const auto jpeg = scratch / "tagged.jpg";
    make_image("-size 32x24 xc:gray -strip", jpeg);
    // The values exercise escaping (<, > and &), a second language, lists with two items, UTF-8
    // text and a structure. The += adds a second History event whose fields differ from the first,
    // so events cannot be assumed to share one shape.
    exiftool_tag("'-XMP-dc:Title=A <title> & more' '-XMP-dc:Title-de=Ein Titel' -XMP-dc:Creator=Ann"
                 " '-XMP-dc:Creator=Bob Example' -XMP-dc:Subject=one -XMP-dc:Subject=two"
                 " '-XMP-photoshop:City=K\xC3\xB6ln'"
                 " '-XMP-iptcCore:CreatorContactInfo={CiAdrCity=Paris,CiEmailWork=ann@example.com}'"
                 " '-XMP-xmpMM:History={Action=created,When=2024:01:02 03:04:05,SoftwareAgent=Velmor}'"
                 " '-XMP-xmpMM:History+={Action=saved,Changed=/metadata}'",
                 jpeg);
    // The length 29 counts the 28 characters of the URI and its closing NUL, so the packet handed
    // to parse_xmp starts right after it.
    const std::vector<Bytes> app1 =
        test::jpeg_segments(test::read_bytes(jpeg), 0xE1, std::string_view("http://ns.adobe.com/xap/1.0/\0", 29));
    ASSERT_EQ(app1.size(), 1u);
    const auto packet = parse_xmp(app1[0]);
    ASSERT_TRUE(packet.has_value());
    const QJsonObject json = exiftool_json(jpeg, "-struct -G1 -n");
    expect_xmp_matches(*packet, json);
    // A literal check beside the comparison with exiftool: the entities in the XML must be
    // resolved exactly once.
    EXPECT_EQ(packet->text(kDc, "title"), "A <title> & more");

    // Padding is only room for later edits, so the packet must yield the same values with none and
    // with 2048 bytes.
    for (const std::size_t padding : {std::size_t{0}, std::size_t{2048}}) {
        const auto xmp = scratch / ("ours-" + std::to_string(padding) + ".xmp");
        test::write_bytes(xmp, serialize_xmp(*packet, padding));
        expect_well_formed_xml(xmp);
        const QJsonObject ours = exiftool_json(xmp, "-struct -G1 -n");
        EXPECT_EQ(exiftool_complaints(ours), "");
        EXPECT_EQ(text_of(ours, "XMP-x:XMPToolkit"), "Velmor");
        expect_xmp_matches(*packet, ours);
    }
}

TEST(XmpInterchange, EveryPacketWeWriteIsWellFormed) {
    // Gathers input that XML cannot hold as it stands: a property without a namespace, a name with
    // a space and one starting with a digit. The packet is filled directly where needed, and
    // serialize_xmp must still produce a document that both tools accept.
    XmpPacket awkward;
    awkward.properties.push_back({"", "unprefixed", {}});
    awkward.properties.push_back({std::string(kDc), "not a name", {}});
    awkward.properties.push_back({"urn:x/", "9lives", {}});
    // XML 1.0 has no way to write most control characters, even escaped; ]]> may not appear in
    // plain text, and the bytes FF FE are not valid UTF-8.
    awkward.set_simple(kDc, "description", "control \x01\x1F\x7F, quotes \"'\", ]]> and \xFF\xFE bytes");
    awkward.set_lang_alt(kDc, "rights", "<&>");
    // The language is written as an attribute, where a raw quote would end the value early and a
    // raw < is forbidden.
    awkward.find(kDc, "rights")->value.items[0].lang = "en\"<";
    awkward.set_simple("urn:odd\"&<namespace>/", "value", "v");
    // Neither requested prefix can be used: xmlns is reserved, and a prefix may not start with a
    // digit. They are wishes that the writer has to replace.
    awkward.prefixes["urn:x/"] = "xmlns";
    awkward.prefixes[std::string(kDc)] = "1bad";
    // What the lenient reader makes of a packet without namespaces.
    const auto loose = parse_xmp(bytes_of(
        "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description>"
        "<bare>no namespace</bare><undeclared:p>prefix as namespace</undeclared:p></rdf:Description></rdf:RDF>"));
    ASSERT_TRUE(loose.has_value());
    const test::ScratchFolder scratch;
    // Numbers the output files so that the second packet does not overwrite the first.
    int n = 0;
    for (const XmpPacket* packet : std::initializer_list<const XmpPacket*>{&awkward, &*loose}) {
        const auto file = scratch / ("packet-" + std::to_string(n++) + ".xmp");
        test::write_bytes(file, serialize_xmp(*packet, 100));
        expect_well_formed_xml(file);
        EXPECT_EQ(exiftool_complaints(exiftool_json(file)), "");
    }
    // Namespaces in XML 1.0 do not allow a prefix to be bound to an empty URI, so the bare element
    // must not lead to such a declaration.
    EXPECT_EQ(serialize_xmp(*loose, 0).find("xmlns:ns1=\"\""), std::string::npos);
}

// Two digits a byte, high half first, so AF gives af. Lower case matters, as the result is
// compared as text with the digests exiftool prints.
std::string hex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

// Returns the first resource with this id as a pointer into the vector, which must therefore stay
// alive and unchanged. A missing id is recorded as a failure and gives null, so callers check
// before using it.
const IrbResource* resource_of(const std::vector<IrbResource>& resources, std::uint16_t id) {
    for (const IrbResource& resource : resources) {
        if (resource.id == id) {
            return &resource;
        }
    }
    ADD_FAILURE() << "no image resource " << id;
    return nullptr;
}

TEST(IptcInterchange, JpegTaggedByExiftoolReadsAsExiftoolReports) {
    // exiftool stores the caption as UTF-8 only when the character set is declared; otherwise it
    // uses Latin-1. Our reader must notice which one applies and return UTF-8 text in both cases.
    for (const bool utf8 : {false, true}) {
        SCOPED_TRACE(utf8 ? "UTF-8" : "Latin-1");
        const test::ScratchFolder scratch;
        const auto jpeg = scratch / "tagged.jpg";
        make_image("-size 8x8 xc:red -strip", jpeg);
        exiftool_tag(std::string(utf8 ? "-IPTC:CodedCharacterSet=UTF8 " : "") +
                         "-IPTC:Keywords=alpha -IPTC:Keywords='beta gamma' '-IPTC:Caption-Abstract=Caf\xC3\xA9 caption'"
                         " -IPTC:By-line=Ann -IPTC:DateCreated=20240305 -IPTC:TimeCreated=10:11:12+02:00"
                         " -Photoshop:IPTCDigest=new",
                     jpeg);
        // The signature is 13 characters and a NUL, hence 14; image resources follow directly
        // after it.
        const std::vector<Bytes> app13 =
            test::jpeg_segments(test::read_bytes(jpeg), 0xED, std::string_view("Photoshop 3.0\0", 14));
        ASSERT_EQ(app13.size(), 1u);
        const std::vector<IrbResource> resources = parse_irb(app13[0]);
        // Resource 1028 carries the IPTC block, and 1061 the digest that exiftool was told to
        // compute with IPTCDigest=new.
        const IrbResource* iptc = resource_of(resources, 1028);
        const IrbResource* digest = resource_of(resources, 1061);
        ASSERT_TRUE(iptc != nullptr && digest != nullptr);
        const auto block = parse_iim(iptc->data);
        ASSERT_TRUE(block.has_value());
        EXPECT_EQ(block->utf8, utf8);
        const QJsonObject json = exiftool_json(jpeg, "-G1 -a");
        EXPECT_EQ(block->values(2, 25), test::texts_of(json, "IPTC:Keywords"));
        EXPECT_EQ(block->value(2, 120), text_of(json, "IPTC:Caption-Abstract"));
        // Also checked against the literal, so the accented letter must be right and not merely
        // equal in both reports.
        EXPECT_EQ(block->value(2, 120), "Caf\xC3\xA9 caption");
        EXPECT_EQ(block->value(2, 80), text_of(json, "IPTC:By-line"));
        EXPECT_EQ(iim_display_text(2, 60, block->value(2, 60)), text_of(json, "IPTC:TimeCreated"));
        // The raw value is 20240305. It is compared with a literal because our display form uses
        // dashes, while exiftool writes dates with colons.
        EXPECT_EQ(iim_display_text(2, 55, block->value(2, 55)), "2024-03-05");
        // Two different digests are checked: the one stored in the file, and below it the one we
        // compute from the block, which must agree with exiftool's own calculation.
        EXPECT_EQ(hex(digest->data), text_of(json, "Photoshop:IPTCDigest"));
        EXPECT_EQ(hex(iim_digest(iptc->data)), text_of(json, "File:CurrentIPTCDigest"));
    }
}

TEST(IptcInterchange, BlocksWeWriteReadInExiftool) {
    IimBlock block;
    // The empty keyword is expected to vanish on writing, which leaves alpha and beta.
    block.set_values(2, 25, std::vector<std::string>{"alpha", "", "beta"});
    // The literal is split because e is a hex digit: without the break it would be read as part of
    // the \x9F escape.
    block.set_values(2, 120, std::vector<std::string>{"Gr\xC3\xBC\xC3\x9F" "e, a caption"});
    block.set_values(2, 80, std::vector<std::string>{"Ann Example"});
    block.set_values(2, 116, std::vector<std::string>{"(c) 2024 Ann"});
    const Bytes iim = write_iim(block);
    // Taken from the very bytes stored in resource 1028. Any change to the block after this point
    // would make the stored digest stale.
    const std::array<std::uint8_t, 16> digest = iim_digest(iim);
    const std::vector<IrbResource> resources{{0x3842494D, 1028, "", iim},
                                             {0x3842494D, 1061, "", Bytes(digest.begin(), digest.end())}};
    const Bytes irb = write_irb(resources);

    // The block as an APP13 segment right after the start of a JPEG file.
    const test::ScratchFolder scratch;
    const auto plain = scratch / "plain.jpg";
    make_image("-size 8x8 xc:blue -strip", plain);
    const Bytes original = test::read_bytes(plain);
    ASSERT_GE(original.size(), 2u);
    const std::string_view signature("Photoshop 3.0\0", 14);
    // The length counts its own two bytes, the 14 of the signature and the resources, but not the
    // marker. Resources of 100 bytes give 116, written as 00 74.
    const std::size_t length = 2 + signature.size() + irb.size();
    // Only the start-of-image marker is copied first; the rest of the original follows after the
    // new segment, so the image data itself is untouched.
    Bytes jpeg(original.begin(), original.begin() + 2);
    jpeg.insert(jpeg.end(), {0xFF, 0xED, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
    jpeg.insert(jpeg.end(), signature.begin(), signature.end());
    jpeg.insert(jpeg.end(), irb.begin(), irb.end());
    jpeg.insert(jpeg.end(), original.begin() + 2, original.end());
    const auto file = scratch / "ours.jpg";
    test::write_bytes(file, jpeg);

    const QJsonObject json = exiftool_json(file, "-G1 -a");
    EXPECT_EQ(exiftool_complaints(json), "");
    EXPECT_EQ(test::texts_of(json, "IPTC:Keywords"), (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_EQ(text_of(json, "IPTC:Caption-Abstract"), "Gr\xC3\xBC\xC3\x9F" "e, a caption");
    EXPECT_EQ(text_of(json, "IPTC:By-line"), "Ann Example");
    EXPECT_EQ(text_of(json, "IPTC:CopyrightNotice"), "(c) 2024 Ann");
    // Neither the character set nor the record version was set on the block, so write_iim has to
    // add both by itself. Without the first, a reader could take the UTF-8 caption for Latin-1.
    EXPECT_EQ(text_of(json, "IPTC:CodedCharacterSet"), "UTF8");
    EXPECT_EQ(number_of(json, "IPTC:ApplicationRecordVersion"), 4);
    // The stored digest and the one exiftool calculates must both equal ours, which shows that the
    // block reached the file unaltered.
    EXPECT_EQ(text_of(json, "Photoshop:IPTCDigest"), hex(digest));
    EXPECT_EQ(text_of(json, "File:CurrentIPTCDigest"), hex(digest));
}

}  // namespace
}  // namespace velmor::metadata
