// XMP as the file-information views list it: labels, languages, nesting,
// dates and privacy classes.

#include "formats/metadata/xmp_display_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmor::metadata {
namespace {

// Checks how an XMP packet becomes labelled rows and which privacy class each property falls into.
// The flatten_xmp tests build value trees by hand with simple() and array(), then read the
// resulting rows, in one case through paths(), which folds label and value into one string. The
// remaining tests feed tables or single inputs straight to the privacy, date and source-type
// functions. The tests share only constants and helpers, so they can run in any order.
constexpr const char* kDc = "http://purl.org/dc/elements/1.1/";
constexpr const char* kIptcExt = "http://iptc.org/std/Iptc4xmpExt/2008-02-29/";

// The kind is left at its default, so these tests depend on a fresh XmpValue being plain text. An
// empty lang stands for no language qualifier.
XmpValue simple(std::string text, std::string lang = {}) {
    XmpValue value;
    value.text = std::move(text);
    value.lang = std::move(lang);
    return value;
}

XmpValue array(XmpValue::Kind kind, std::vector<XmpValue> items) {
    XmpValue value;
    value.kind = kind;
    value.items = std::move(items);
    return value;
}

// Row order is kept, so comparing the result also checks that rows come out in packet order.
std::vector<std::string> paths(const std::vector<XmpRow>& rows) {
    std::vector<std::string> out;
    for (const XmpRow& row : rows) {
        out.push_back(row.path + "=" + row.value);
    }
    return out;
}

TEST(FlattenXmp, LabelsOfLanguagesItemsAndFields) {
    XmpPacket packet;
    // An x-default item gets a bare label and "de" becomes [de]. The third item has no language,
    // so it falls back to its one-based place in the whole array, [3], not to its place among the
    // unlabelled ones.
    packet.properties.push_back(
        {kDc, "title",
         array(XmpValue::Kind::Alt, {simple("Harbor", "x-default"), simple("Hafen", "de"), simple("Port")})});
    packet.properties.push_back({kDc, "creator", array(XmpValue::Kind::Seq, {simple("Ann"), simple("Bo")})});
    // An array without items must still give one row with an empty value, so the property stays
    // visible.
    packet.properties.push_back({kDc, "subject", array(XmpValue::Kind::Bag, {})});
    // Language labels are not limited to Alt arrays: a plain value shows [en] too, while x-default
    // on the next property stays hidden.
    packet.properties.push_back({kDc, "rights", simple("Mine", "en")});
    packet.properties.push_back({kDc, "source", simple("Here", "x-default")});
    XmpValue contact;
    contact.kind = XmpValue::Kind::Struct;
    contact.fields.push_back({"http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/", "CiEmailWork", simple("a@b.c")});
    packet.properties.push_back({"http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/", "CreatorContactInfo", contact});
    // A structure inside an array puts the index on the array's label and the field after a slash,
    // giving History[1]/stEvt:action.
    XmpValue event;
    event.kind = XmpValue::Kind::Struct;
    event.fields.push_back({"http://ns.adobe.com/xap/1.0/sType/ResourceEvent#", "action", simple("saved")});
    packet.properties.push_back(
        {"http://ns.adobe.com/xap/1.0/mm/", "History", array(XmpValue::Kind::Seq, {event})});
    // With no prefix to be found, the namespace URI itself takes the prefix's place. It already
    // ends in a colon, hence the double colon in "urn:private::thing".
    packet.properties.push_back({"urn:private:", "thing", simple("x")});
    packet.properties.push_back({"urn:declared:", "thing", simple("y")});
    packet.prefixes["urn:declared:"] = "dcl";

    const std::vector<XmpRow> rows = flatten_xmp(packet);
    const std::vector<std::string> expected{
        "dc:title=Harbor",
        "dc:title[de]=Hafen",
        "dc:title[3]=Port",
        "dc:creator[1]=Ann",
        "dc:creator[2]=Bo",
        "dc:subject=",
        "dc:rights[en]=Mine",
        "dc:source=Here",
        "Iptc4xmpCore:CreatorContactInfo/Iptc4xmpCore:CiEmailWork=a@b.c",
        "xmpMM:History[1]/stEvt:action=saved",
        "urn:private::thing=x",
        "dcl:thing=y",
    };
    EXPECT_EQ(paths(rows), expected);
    // EXPECT_EQ above lets the test go on after a mismatch, so this stops it before fixed indexes
    // could read past the end.
    ASSERT_EQ(rows.size(), expected.size());
    EXPECT_EQ(rows[3].privacy, MetadataPrivacy::personal);
    EXPECT_EQ(rows[8].privacy, MetadataPrivacy::personal);
    EXPECT_EQ(rows[9].privacy, MetadataPrivacy::editHistory);
    // A nested row carries the name of its top-level property, not of the field "action" that
    // holds the value.
    EXPECT_EQ(rows[9].name, "History");
    EXPECT_EQ(rows[0].privacy, MetadataPrivacy::none);
}

TEST(FlattenXmp, DeepNestingStopsAndDigitalSourceTypesDecidePrivacy) {
    XmpValue deep = simple("bottom");
    // Forty wrappers go past the nesting limit. The value then yields no row at all, so the three
    // rows counted below are the three DigitalSourceType entries.
    for (int i = 0; i < 40; ++i) {
        deep = array(XmpValue::Kind::Seq, {deep});
    }
    XmpPacket packet;
    packet.properties.push_back({kDc, "deep", deep});
    packet.properties.push_back(
        {kIptcExt, "DigitalSourceType", simple("http://cv.iptc.org/newscodes/digitalsourcetype/digitalCapture")});
    packet.properties.push_back(
        {kIptcExt, "DigitalSourceType",
         simple("http://cv.iptc.org/newscodes/digitalsourcetype/trainedAlgorithmicMedia")});
    // An empty source type still gets a row, but without the AI class.
    packet.properties.push_back({kIptcExt, "DigitalSourceType", simple("")});
    const std::vector<XmpRow> rows = flatten_xmp(packet);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].privacy, MetadataPrivacy::none);
    EXPECT_EQ(rows[1].privacy, MetadataPrivacy::aiPrompt);
    EXPECT_EQ(rows[2].privacy, MetadataPrivacy::none);

    XmpValue shallow = simple("bottom");
    // Thirty-two wrappers are still shown. Together with the forty above, this places the cut-off
    // between the two without fixing the exact depth.
    for (int i = 0; i < 32; ++i) {
        shallow = array(XmpValue::Kind::Seq, {shallow});
    }
    XmpPacket kept;
    kept.properties.push_back({kDc, "deep", shallow});
    EXPECT_EQ(flatten_xmp(kept).size(), 1u);
}

TEST(XmpPropertyPrivacy, ExactNamespaceAndName) {
    struct Case {
        const char* ns;
        const char* name;
        MetadataPrivacy privacy;
    };
    // Near misses sit beside the hits: "gpsLatitude" and "city" differ only in case from listed
    // names and must get no class.
    const Case cases[] = {
        {"http://ns.adobe.com/exif/1.0/", "GPSLatitude", MetadataPrivacy::location},
        {"http://ns.adobe.com/exif/1.0/", "gpsLatitude", MetadataPrivacy::none},
        {"http://ns.adobe.com/xap/1.0/", "CreatorTool", MetadataPrivacy::machineInfo},
        {"http://ns.adobe.com/xap/1.0/", "Thumbnails", MetadataPrivacy::hiddenImage},
        {"http://ns.adobe.com/camera-raw-settings/1.0/", "Exposure2012", MetadataPrivacy::editHistory},
        {"http://ns.adobe.com/photoshop/1.0/", "City", MetadataPrivacy::location},
        {"http://ns.adobe.com/photoshop/1.0/", "city", MetadataPrivacy::none},
        {"http://cipa.jp/exif/1.0/", "BodySerialNumber", MetadataPrivacy::deviceIdentity},
        {"http://iptc.org/std/Iptc4xmpExt/2008-02-29/", "PersonInImage", MetadataPrivacy::personal},
        {"http://purl.org/dc/elements/1.1/", "title", MetadataPrivacy::none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(xmp_property_privacy(c.ns, c.name), c.privacy) << c.name;
    }
}

TEST(XmpDateDisplay, OffsetsGainTheirColon) {
    // "+0130" becomes "+01:30" and a bare "+05" gains ":00". Hour 25 and minute 60 are out of
    // range, and a trailing "x" breaks the pattern, so those texts come back unchanged rather than
    // half rewritten.
    const std::pair<const char*, const char*> cases[] = {
        {"2024-03-01T10:20:30.5+0130", "2024-03-01T10:20:30.5+01:30"},
        {"2024-03-01T10:20+05", "2024-03-01T10:20+05:00"},
        {"2024-03-01T10:20:30+2530", "2024-03-01T10:20:30+2530"},
        {"2024-03-01T10:20:30-0860", "2024-03-01T10:20:30-0860"},
        {"2024-03-01T10:20:30Z", "2024-03-01T10:20:30Z"},
        {"2024-03-01T10:20:30+01:00", "2024-03-01T10:20:30+01:00"},
        {"2024-03-01T10:20:30+0100x", "2024-03-01T10:20:30+0100x"},
        {"2024", "2024"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(xmp_date_display(in), out) << in;
    }
}

TEST(AiDigitalSourceType, LastPathPart) {
    // Without a slash the whole text counts as the last part, so bare names work as well as full
    // URIs.
    EXPECT_TRUE(is_ai_digital_source_type("trainedAlgorithmicMedia"));
    EXPECT_TRUE(is_ai_digital_source_type("http://cv.iptc.org/newscodes/digitalsourcetype/compositeWithTrainedAlgorithmicMedia"));
    // The trailing slash leaves an empty last part, which matches nothing.
    EXPECT_FALSE(is_ai_digital_source_type("http://cv.iptc.org/newscodes/digitalsourcetype/"));
    EXPECT_FALSE(is_ai_digital_source_type(""));
    EXPECT_FALSE(is_ai_digital_source_type("TrainedAlgorithmicMedia"));
}

}  // namespace
}  // namespace velmor::metadata
