// The XMP packet model: value texts, lookups and the editing operations.

#include "formats/metadata/xmp_packet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmor::metadata {
namespace {

// Exercises the XMP packet model: reading values as text, looking properties up by namespace and
// name, and editing them in place. The tests build packets with packet_of() and the value helpers,
// apply edits, and compare whole values or the texts read back. Several run a chain of edits on
// one packet, so later checks depend on the earlier calls in the same test. A rule running through
// the setters is that empty input removes data instead of storing an empty value.
constexpr std::string_view kDc = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kExif = "http://ns.adobe.com/exif/1.0/";
constexpr std::string_view kCrs = "http://ns.adobe.com/camera-raw-settings/1.0/";
constexpr std::string_view kIptc = "http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/";

using Kind = XmpValue::Kind;
using Texts = std::vector<std::string>;

// The kind stays at its default, which must be plain text. The language matters in whole-value
// comparisons, since a leftover qualifier would make them fail.
XmpValue simple(std::string text, std::string lang = {}) {
    XmpValue value;
    value.text = std::move(text);
    value.lang = std::move(lang);
    return value;
}

XmpValue array(Kind kind, std::vector<XmpValue> items) {
    XmpValue value;
    value.kind = kind;
    value.items = std::move(items);
    return value;
}

XmpValue structure(std::vector<XmpProperty> fields) {
    XmpValue value;
    value.kind = Kind::Struct;
    value.fields = std::move(fields);
    return value;
}

// The prefix table stays empty, which shows that lookups by namespace URI work without any
// declared prefix.
XmpPacket packet_of(std::vector<XmpProperty> properties) {
    XmpPacket packet;
    packet.properties = std::move(properties);
    return packet;
}

TEST(XmpPacket, TextOfEachKind) {
    const XmpPacket packet = packet_of({
        {std::string(kDc), "simple", simple("plain")},
        {std::string(kDc), "bag", array(Kind::Bag, {simple("a"), simple(""), simple("b")})},
        {std::string(kDc), "seq", array(Kind::Seq, {simple("one"), array(Kind::Bag, {simple("x"), simple("y")})})},
        {std::string(kDc), "alt", array(Kind::Alt, {simple("English", "en"), simple("Deutsch", "de")})},
        {std::string(kDc), "default", array(Kind::Alt, {simple("English", "en"), simple("Default", "x-default")})},
        {std::string(kDc), "empty_alt", array(Kind::Alt, {})},
        {std::string(kDc), "struct", structure({{std::string(kDc), "f", simple("field")}})},
    });
    // text() joins non-empty array items with "; ", so "a", "", "b" reads "a; b". A nested array
    // is flattened into one entry, "x; y". An Alt array yields its x-default item wherever it
    // stands, or else its first item, while items() still lists all of its texts. Structures and
    // absent properties give empty results.
    const struct {
        const char* name;
        std::string text;
        Texts items;
    } cases[] = {
        {"simple", "plain", {"plain"}},
        {"bag", "a; b", {"a", "b"}},
        {"seq", "one; x; y", {"one", "x; y"}},
        {"alt", "English", {"English", "Deutsch"}},
        {"default", "Default", {"English", "Default"}},
        {"empty_alt", "", {}},
        {"struct", "", {}},
        {"absent", "", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(packet.text(kDc, c.name), c.text) << c.name;
        EXPECT_EQ(packet.items(kDc, c.name), c.items) << c.name;
    }
    EXPECT_EQ(packet.struct_field(kDc, "struct", kDc, "f"), "field");
    // The field's own namespace must match as well as its name; the same name under another URI is
    // not found.
    EXPECT_EQ(packet.struct_field(kDc, "struct", kExif, "f"), "");
    // Asking a plain value for a field gives an empty text instead of failing.
    EXPECT_EQ(packet.struct_field(kDc, "simple", kDc, "f"), "");
}

TEST(XmpPacket, LookupsCompareWholeNamespaceAndName) {
    XmpPacket packet = packet_of({{std::string(kDc), "title", simple("dc")}, {"urn:other/", "title", simple("other")}});
    // Both namespaces get the same prefix on purpose. A lookup that went through prefixes would
    // confuse the two titles.
    packet.prefixes[std::string(kDc)] = "dc";
    packet.prefixes["urn:other/"] = "dc";
    EXPECT_EQ(packet.text(kDc, "title"), "dc");
    EXPECT_EQ(packet.text("urn:other/", "title"), "other");
    EXPECT_EQ(packet.find(kDc, "Title"), nullptr);
    // The missing final slash makes this a different namespace; URIs are not normalised.
    EXPECT_EQ(packet.find("http://purl.org/dc/elements/1.1", "title"), nullptr);
    EXPECT_EQ(packet.find("dc", "title"), nullptr);
}

TEST(XmpPacket, SetSimple) {
    XmpPacket packet = packet_of({{std::string(kDc), "t", simple("1")},
                                  {std::string(kDc), "u", simple("keep")},
                                  {std::string(kDc), "t", simple("2")}});
    // An empty text erases every entry with that namespace and name. Both copies of "t" go, and
    // "u" moves to index 0.
    packet.set_simple(kDc, "t", "");
    ASSERT_EQ(packet.properties.size(), 1u);
    EXPECT_EQ(packet.properties[0].name, "u");

    packet = packet_of({{std::string(kDc), "title", array(Kind::Alt, {simple("x", "x-default")})}});
    // The whole Alt array is replaced, so neither its kind nor its x-default qualifier survives.
    packet.set_simple(kDc, "title", "plain");
    EXPECT_EQ(packet.properties.at(0).value, simple("plain"));
    packet.set_simple(kExif, "New", "added");
    // A property not yet present is added at the end, leaving the positions of existing ones
    // alone.
    EXPECT_EQ(packet.properties.back().namespace_uri, kExif);
    EXPECT_EQ(packet.text(kExif, "New"), "added");
}

TEST(XmpPacket, SetLangAlt) {
    XmpPacket packet = packet_of({{std::string(kDc), "t", array(Kind::Alt, {simple("F", "fr"), simple("D", "de")})}});
    // With no x-default item present, one is put in front, and the French and German texts stay in
    // order behind it.
    packet.set_lang_alt(kDc, "t", "Default");
    EXPECT_EQ(packet.properties[0].value,
              array(Kind::Alt, {simple("Default", "x-default"), simple("F", "fr"), simple("D", "de")}));
    // Now an x-default item exists, so its text is overwritten. The count stays at three instead
    // of growing to four.
    packet.set_lang_alt(kDc, "t", "Again");
    EXPECT_EQ(packet.properties[0].value.items.size(), 3u);
    EXPECT_EQ(packet.text(kDc, "t"), "Again");

    packet = packet_of({{std::string(kDc), "t", simple("old", "en")}, {std::string(kDc), "e", array(Kind::Alt, {})}});
    // A plain value is not carried over as a translation: "old" in English is dropped and the new
    // array holds only the default text.
    packet.set_lang_alt(kDc, "t", "new");
    packet.set_lang_alt(kDc, "e", "filled");
    EXPECT_EQ(packet.properties[0].value, array(Kind::Alt, {simple("new", "x-default")}));
    EXPECT_EQ(packet.properties[1].value, array(Kind::Alt, {simple("filled", "x-default")}));
    packet.set_lang_alt(kDc, "t", "");
    EXPECT_EQ(packet.find(kDc, "t"), nullptr);
}

TEST(XmpPacket, SetArray) {
    XmpPacket packet;
    const Texts creators{"Ann", "", "Bob"};
    // Empty entries are left out, so three inputs give two items.
    packet.set_array(kDc, "creator", Kind::Seq, creators);
    EXPECT_EQ(packet.properties.at(0).value, array(Kind::Seq, {simple("Ann"), simple("Bob")}));
    // A second call replaces the kind and the items together; nothing is merged with the earlier
    // list.
    packet.set_array(kDc, "creator", Kind::Bag, Texts{"Cy"});
    EXPECT_EQ(packet.properties.at(0).value, array(Kind::Bag, {simple("Cy")}));
    // When only empty entries are given nothing is left to store, so the property is erased
    // instead of becoming an empty array.
    packet.set_array(kDc, "creator", Kind::Bag, Texts{"", ""});
    EXPECT_TRUE(packet.properties.empty());
    packet.set_array(kDc, "creator", Kind::Bag, Texts{});
    EXPECT_TRUE(packet.properties.empty());
}

TEST(XmpPacket, SetStructField) {
    XmpPacket packet;
    // Clearing a field of an absent structure must not create an empty property as a side effect.
    packet.set_struct_field(kIptc, "CreatorContactInfo", kIptc, "CiAdrCity", "");
    EXPECT_TRUE(packet.properties.empty());
    packet.set_struct_field(kIptc, "CreatorContactInfo", kIptc, "CiAdrCity", "Paris");
    packet.set_struct_field(kIptc, "CreatorContactInfo", kIptc, "CiEmailWork", "a@example.com");
    // Changing an existing field keeps its place, so the city still comes before the e-mail in the
    // comparison below.
    packet.set_struct_field(kIptc, "CreatorContactInfo", kIptc, "CiAdrCity", "Lyon");
    EXPECT_EQ(packet.properties.at(0).value, structure({{std::string(kIptc), "CiAdrCity", simple("Lyon")},
                                                        {std::string(kIptc), "CiEmailWork", simple("a@example.com")}}));
    EXPECT_EQ(packet.struct_field(kIptc, "CreatorContactInfo", kIptc, "CiEmailWork"), "a@example.com");
    packet.set_struct_field(kIptc, "CreatorContactInfo", kIptc, "CiAdrCity", "");
    EXPECT_EQ(packet.properties.at(0).value.fields.size(), 1u);
    // Removing the last field takes the whole property with it, whereas the removal before it left
    // one field and kept the structure.
    packet.set_struct_field(kIptc, "CreatorContactInfo", kIptc, "CiEmailWork", "");
    EXPECT_TRUE(packet.properties.empty());

    // A value that is no structure becomes one; an emptied one is erased.
    packet = packet_of({{std::string(kDc), "s", simple("text")}, {std::string(kDc), "t", simple("text")}});
    packet.set_struct_field(kDc, "s", kDc, "f", "v");
    EXPECT_EQ(packet.properties[0].value, structure({{std::string(kDc), "f", simple("v")}}));
    // The plain text of "t" does not count as a field, so after this call only "s" remains.
    packet.set_struct_field(kDc, "t", kDc, "f", "");
    EXPECT_EQ(packet.properties.size(), 1u);
}

TEST(XmpPacket, EraseAndEraseMatching) {
    XmpPacket packet = packet_of({{std::string(kExif), "GPSLatitude", simple("1")},
                                  {std::string(kExif), "ExposureTime", simple("2")},
                                  {std::string(kCrs), "Exposure2012", simple("3")},
                                  {std::string(kExif), "GPSLongitude", simple("4")},
                                  {std::string(kCrs), "Contrast2012", simple("5")},
                                  {std::string(kDc), "GPSnot", simple("6")}});
    // The name is matched by its beginning and only within the given namespace. Two exif entries
    // go, while "GPSnot" under dc stays.
    EXPECT_EQ(packet.erase_matching(kExif, "GPS"), 2u);
    // An empty beginning matches every name, which clears a whole namespace. The repeat call then
    // returns 0.
    EXPECT_EQ(packet.erase_matching(kCrs, ""), 2u);
    EXPECT_EQ(packet.erase_matching(kCrs, ""), 0u);
    ASSERT_EQ(packet.properties.size(), 2u);
    // The survivors keep their relative order after both removals.
    EXPECT_EQ(packet.properties[0].name, "ExposureTime");
    EXPECT_EQ(packet.properties[1].name, "GPSnot");
    EXPECT_TRUE(packet.erase(kDc, "GPSnot"));
    EXPECT_FALSE(packet.erase(kDc, "GPSnot"));
}

TEST(XmpPacket, WellKnownPrefixes) {
    // URIs must match in full. The camera-profile URI begins with the photoshop one yet has its
    // own prefix, and the xap URI without its final slash is unknown, which gives an empty prefix.
    const struct {
        std::string_view uri;
        std::string_view prefix;
    } cases[] = {
        {"http://www.w3.org/1999/02/22-rdf-syntax-ns#", "rdf"},
        {"http://purl.org/dc/elements/1.1/", "dc"},
        {"http://ns.adobe.com/xap/1.0/", "xmp"},
        {"http://ns.adobe.com/xap/1.0/mm/", "xmpMM"},
        {"http://ns.adobe.com/exif/1.0/aux/", "aux"},
        {"http://iptc.org/std/Iptc4xmpExt/2008-02-29/", "Iptc4xmpExt"},
        {"http://ns.adobe.com/photoshop/1.0/camera-profile", "stCamera"},
        {"http://ns.adobe.com/photoshop/1.0/", "photoshop"},
        {"http://creativecommons.org/ns#", "cc"},
        {"http://ns.adobe.com/xap/1.0", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(well_known_xmp_prefix(c.uri), c.prefix) << c.uri;
    }
}

}  // namespace
}  // namespace velmor::metadata
