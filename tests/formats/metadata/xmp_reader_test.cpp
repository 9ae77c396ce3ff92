// Reading XMP packets: where the RDF is found, the abbreviated and full
// RDF/XML forms, namespace resolution, and what is dropped.

#include "formats/metadata/xmp_packet.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::metadata {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Kind = XmpValue::Kind;

// These URIs must match the literals in the packets below byte for byte. Properties are looked up
// by URI and local name, so the prefix used in a packet plays no part in a lookup.
constexpr std::string_view kDc = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kXmpMM = "http://ns.adobe.com/xap/1.0/mm/";
constexpr std::string_view kStRef = "http://ns.adobe.com/xap/1.0/sType/ResourceRef#";
constexpr std::string_view kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";

// Views the characters as bytes without copying them. The text need only outlive the call, so
// passing a temporary string is fine.
std::optional<XmpPacket> parse(std::string_view text) {
    return parse_xmp({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// Wraps descriptions in the two outer elements and binds the rdf prefix, so callers write only
// rdf:Description elements. The declarations go into the rdf:RDF start tag and are in force for
// each description; the literal ends in a space to keep them apart from the attribute before them.
std::string rdf(std::string_view descriptions, std::string_view declarations = {}) {
    return "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#' " +
           std::string(declarations) + ">" + std::string(descriptions) + "</rdf:RDF></x:xmpmeta>";
}

// Holds a single property, dc:format, in attribute form. The begin attribute carries a byte-order
// mark as three raw UTF-8 bytes, the only non-ASCII bytes in the packet.
constexpr std::string_view kTitlePacket =
    "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>"
    "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
    "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' dc:format='image/jpeg'/>"
    "</rdf:RDF></x:xmpmeta><?xpacket end='w'?>";

TEST(XmpReader, FindsThePacketWhateverSurroundsIt) {
    const std::string packet(kTitlePacket);
    Bytes utf16le{0xFF, 0xFE};
    Bytes utf16be{0xFE, 0xFF};
    // Widening puts a zero beside each byte, which is correct UTF-16 for ASCII only. Starting at
    // x:xmpmeta leaves out the xpacket line and its three-byte mark, which would otherwise become
    // three wrong characters.
    for (const char c : packet.substr(packet.find("<x:xmpmeta"))) {
        utf16le.insert(utf16le.end(), {static_cast<std::uint8_t>(c), 0});
        utf16be.insert(utf16be.end(), {0, static_cast<std::uint8_t>(c)});
    }
    // Six zero bytes are three whole UTF-16 zero units, so the padding keeps the two-byte
    // alignment of the text.
    utf16le.insert(utf16le.end(), 6, 0);
    const struct {
        const char* label;
        Bytes bytes;
    } cases[] = {
        {"plain", Bytes(packet.begin(), packet.end())},
        {"leading bytes", [&] {
             // None of these bytes is '<', so the reader has to get past them, a zero among them,
             // before it meets any markup.
             Bytes b{'J', 'F', 'I', 'F', 0x00, 0x10, 0x7F};
             b.insert(b.end(), packet.begin(), packet.end());
             return b;
         }()},
        {"zero padding", [&] {
             Bytes b(packet.begin(), packet.end());
             b.insert(b.end(), 4096, 0);
             return b;
         }()},
        {"UTF-8 byte-order mark", [&] {
             // The mark here stands directly before x:xmpmeta. The xpacket line is cut away, so
             // the packet has to be found without it.
             Bytes b{0xEF, 0xBB, 0xBF};
             const std::string body = packet.substr(packet.find("<x:xmpmeta"));
             b.insert(b.end(), body.begin(), body.end());
             return b;
         }()},
        {"UTF-16LE with zero padding", utf16le},
        {"UTF-16BE", utf16be},
    };
    for (const auto& c : cases) {
        const auto read = parse_xmp(c.bytes);
        ASSERT_TRUE(read.has_value()) << c.label;
        EXPECT_EQ(read->text(kDc, "format"), "image/jpeg") << c.label;
    }
}

// Text that is not well-formed and well-formed XML without an RDF element give the same answer: no
// packet. The element is recognised by its namespace URI, so a prefix spelled rdf but bound to
// another URI does not count.
TEST(XmpReader, GivesNoPacketWithoutRdf) {
    const struct {
        const char* label;
        std::string text;
    } cases[] = {
        {"no markup start", "just some text, no angle brackets"},
        {"malformed XML", "<x:xmpmeta><rdf:RDF></x:xmpmeta>"},
        {"no rdf:RDF", "<x:xmpmeta xmlns:x='adobe:ns:meta/'><other/></x:xmpmeta>"},
        {"RDF of another namespace", "<rdf:RDF xmlns:rdf='urn:not-rdf'/>"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(parse(c.text).has_value()) << c.label;
    }
    // An rdf:RDF element with nothing in it is still a packet. Callers can therefore tell "no
    // metadata found" (no value) from "metadata present but empty" (a value without properties).
    const auto empty = parse("<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'/>");
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->properties.empty());
}

TEST(XmpReader, RdfRootOrInsideOtherMarkupAtMostThirtyTwoLevelsDown) {
    const auto root = parse(
        "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
        "xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:format>a</dc:format></rdf:Description></rdf:RDF>");
    ASSERT_TRUE(root.has_value());
    EXPECT_EQ(root->text(kDc, "format"), "a");
    // Three elements enclose the RDF here: svg, metadata and x:xmpmeta. The title element comes
    // first, so the search must go on to later siblings after a branch without RDF.
    const auto svg = parse(
        "<svg xmlns='http://www.w3.org/2000/svg'><title>t</title><metadata>" +
        rdf("<rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/' dc:format='image/svg+xml'/>") +
        "</metadata><rect/></svg>");
    ASSERT_TRUE(svg.has_value());
    EXPECT_EQ(svg->text(kDc, "format"), "image/svg+xml");

    // Builds the given number of w elements around an empty rdf:RDF, so the argument equals the
    // count of ancestors the search has to descend through.
    const auto nested = [](int levels) {
        std::string text;
        for (int i = 0; i < levels; ++i) {
            text += "<w>";
        }
        text += "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'/>";
        for (int i = 0; i < levels; ++i) {
            text += "</w>";
        }
        return text;
    };
    // The two sides of the limit: with 32 ancestors the RDF is found, with 33 the result is the
    // same as if there were none.
    EXPECT_TRUE(parse(nested(32)).has_value());
    EXPECT_FALSE(parse(nested(33)).has_value());
}

// Descriptions are merged into one list. A property whose URI and name are already present is
// dropped whole, even when its kind differs: the simple "Second" neither replaces nor extends the
// Alt. The new dc:format is appended, so the order is that of first appearance: title, then
// format.
TEST(XmpReader, FirstDescriptionWins) {
    const auto packet = parse(rdf(
        "<rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:title><rdf:Alt><rdf:li "
        "xml:lang='x-default'>First</rdf:li></rdf:Alt></dc:title></rdf:Description>"
        "<rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/' dc:format='f'><dc:title>Second</dc:title>"
        "</rdf:Description>"));
    ASSERT_TRUE(packet.has_value());
    ASSERT_EQ(packet->properties.size(), 2u);
    EXPECT_EQ(packet->properties[0].value.kind, Kind::Alt);
    EXPECT_EQ(packet->text(kDc, "title"), "First");
    EXPECT_EQ(packet->properties[1].name, "format");
}

// Covers what an array drops as well as what it keeps. Children other than rdf:li are no items, a
// second container in the same property is ignored, and xml:lang is kept from the property element
// and from each rdf:li but not from the container, so 'lost' appears nowhere.
TEST(XmpReader, ArraysAndLanguages) {
    const auto packet = parse(rdf(
        "<rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/'>"
        "<dc:creator><rdf:Seq><rdf:li>Ann</rdf:li><rdf:li>Bob</rdf:li><dc:not-an-item/></rdf:Seq></dc:creator>"
        "<dc:subject><rdf:Bag><rdf:li>one</rdf:li></rdf:Bag><rdf:Seq><rdf:li>ignored</rdf:li></rdf:Seq></dc:subject>"
        "<dc:title xml:lang='fr'><rdf:Alt xml:lang='lost'><rdf:li xml:lang='x-default'>T</rdf:li>"
        "<rdf:li xml:lang='de'>D</rdf:li></rdf:Alt></dc:title>"
        "</rdf:Description>"));
    ASSERT_TRUE(packet.has_value());
    // A reference into the packet, valid while the packet lives and its properties are not
    // changed. find() is dereferenced directly, so a missing property would end the test program
    // instead of failing one check.
    const XmpValue& creator = packet->find(kDc, "creator")->value;
    EXPECT_EQ(creator.kind, Kind::Seq);
    ASSERT_EQ(creator.items.size(), 2u);
    EXPECT_EQ(creator.items[1].kind, Kind::Simple);
    EXPECT_EQ(creator.items[1].text, "Bob");
    EXPECT_EQ(packet->items(kDc, "subject"), std::vector<std::string>{"one"});
    const XmpValue& title = packet->find(kDc, "title")->value;
    EXPECT_EQ(title.kind, Kind::Alt);
    EXPECT_EQ(title.lang, "fr");
    ASSERT_EQ(title.items.size(), 2u);
    EXPECT_EQ(title.items[0].lang, "x-default");
    EXPECT_EQ(title.items[1].lang, "de");
    EXPECT_EQ(title.items[1].text, "D");
}

// Five spellings of one structure must give equal values, so later code need not know which form a
// file used. Each spelling lists instanceID before documentID, the order in which the expected
// fields are built.
TEST(XmpReader, StructuresInEveryForm) {
    const std::string declarations =
        "xmlns:xmpMM='http://ns.adobe.com/xap/1.0/mm/' xmlns:stRef='http://ns.adobe.com/xap/1.0/sType/ResourceRef#'";
    const auto attributes = parse(rdf(
        "<rdf:Description><xmpMM:DerivedFrom stRef:instanceID='i1' stRef:documentID='d1'/></rdf:Description>",
        declarations));
    const auto resource = parse(rdf(
        "<rdf:Description><xmpMM:DerivedFrom rdf:parseType='Resource'><stRef:instanceID>i1</stRef:instanceID>"
        "<stRef:documentID>d1</stRef:documentID></xmpMM:DerivedFrom></rdf:Description>",
        declarations));
    const auto nested = parse(rdf(
        "<rdf:Description><xmpMM:DerivedFrom><rdf:Description><stRef:instanceID>i1</stRef:instanceID>"
        "<stRef:documentID>d1</stRef:documentID></rdf:Description></xmpMM:DerivedFrom></rdf:Description>",
        declarations));
    const auto nested_attributes = parse(rdf(
        "<rdf:Description><xmpMM:DerivedFrom><rdf:Description stRef:instanceID='i1' stRef:documentID='d1'/>"
        "</xmpMM:DerivedFrom></rdf:Description>",
        declarations));
    // No rdf:parseType and no inner rdf:Description: child elements that are not RDF containers
    // are enough to make the property a structure.
    const auto bare = parse(rdf(
        "<rdf:Description><xmpMM:DerivedFrom><stRef:instanceID>i1</stRef:instanceID>"
        "<stRef:documentID>d1</stRef:documentID></xmpMM:DerivedFrom></rdf:Description>",
        declarations));
    XmpValue expected;
    expected.kind = Kind::Struct;
    // Each entry is namespace, name and a default value, which is an empty simple one. Only the
    // text has to be filled in afterwards.
    expected.fields = {{std::string(kStRef), "instanceID", {}}, {std::string(kStRef), "documentID", {}}};
    expected.fields[0].value.text = "i1";
    expected.fields[1].value.text = "d1";
    // The list holds pointers to the optionals, which avoids copying five packets; hence the
    // double step from pointer to optional to packet.
    for (const auto* read : {&attributes, &resource, &nested, &nested_attributes, &bare}) {
        ASSERT_TRUE(read->has_value());
        ASSERT_EQ((*read)->properties.size(), 1u);
        EXPECT_EQ((*read)->properties[0].namespace_uri, kXmpMM);
        EXPECT_EQ((*read)->properties[0].value, expected);
    }
}

// Four ways a value becomes simple text. An rdf:resource attribute wins over any element content,
// and an rdf:value child supplies the text while its sibling q:role, a qualifier, is dropped.
// Whitespace alone counts as empty, and character references are decoded: U+263A becomes the bytes
// E2 98 BA.
TEST(XmpReader, ResourceValueAndQualifiers) {
    const auto packet = parse(rdf(
        "<rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/' "
        "xmlns:q='urn:qualifiers/'>"
        "<dc:source rdf:resource='http://example.com/a'>ignored content<q:x>y</q:x></dc:source>"
        "<dc:relation xml:lang='en'><rdf:Description><rdf:value>main</rdf:value><q:role>qualifier</q:role>"
        "</rdf:Description></dc:relation>"
        "<dc:coverage>\n   \t\n  </dc:coverage>"
        "<dc:rights>a &amp; b &#x263A;</dc:rights>"
        "</rdf:Description>"));
    ASSERT_TRUE(packet.has_value());
    EXPECT_EQ(packet->find(kDc, "source")->value.kind, Kind::Simple);
    EXPECT_EQ(packet->text(kDc, "source"), "http://example.com/a");
    const XmpValue& relation = packet->find(kDc, "relation")->value;
    EXPECT_EQ(relation.kind, Kind::Simple);
    EXPECT_EQ(relation.text, "main");
    // The language sits on the property element, not on the inner rdf:Description, and must
    // survive when the structure collapses to its rdf:value.
    EXPECT_EQ(relation.lang, "en");
    EXPECT_EQ(packet->find(kDc, "coverage")->value, XmpValue{});
    EXPECT_EQ(packet->text(kDc, "rights"), "a & b \xE2\x98\xBA");
}

// An undeclared prefix does not make the packet fail: dc gets its well-known URI, while mystery,
// which is unknown, serves as its own URI. Unprefixed attributes take the default namespace here,
// although XML itself gives them none. The my:Photo element is read like an rdf:Description,
// whereas the rdf:Bag directly under rdf:RDF is skipped.
TEST(XmpReader, NamespaceResolution) {
    const auto packet = parse(
        "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description rdf:about='' xml:lang='en' dc:format='undeclared dc' mystery:thing='undeclared unknown' "
        "xmlns='urn:default/' plain='default namespace' xmlns:a='urn:same/' xmlns:b='urn:same/'>"
        "<a:first>1</a:first><b:second>2</b:second><unprefixed>3</unprefixed>"
        "<rdf:li>rdf element property</rdf:li></rdf:Description>"
        "<rdf:Bag><rdf:li>skipped</rdf:li></rdf:Bag>"
        "<my:Photo xmlns:my='urn:typed/' my:kind='typed node'/>"
        "</rdf:RDF>");
    ASSERT_TRUE(packet.has_value());
    EXPECT_EQ(packet->text(kDc, "format"), "undeclared dc");
    EXPECT_EQ(packet->text("mystery", "thing"), "undeclared unknown");
    EXPECT_EQ(packet->text("urn:default/", "plain"), "default namespace");
    EXPECT_EQ(packet->text("urn:same/", "first"), "1");
    EXPECT_EQ(packet->text("urn:same/", "second"), "2");
    EXPECT_EQ(packet->text("urn:default/", "unprefixed"), "3");
    EXPECT_EQ(packet->text(kRdf, "li"), "rdf element property");
    EXPECT_EQ(packet->text("urn:typed/", "kind"), "typed node");
    // The eight are format, thing, plain, first, second, unprefixed, li and kind. A ninth would
    // mean that rdf:about, xml:lang or the skipped rdf:Bag had been taken for a property.
    EXPECT_EQ(packet->properties.size(), 8u);
    // Both a and b are bound to this URI; the one declared first is remembered. The default
    // namespace has no prefix to remember, so its URI has no entry at all.
    EXPECT_EQ(packet->prefixes.at("urn:same/"), "a");
    EXPECT_EQ(packet->prefixes.at("urn:typed/"), "my");
    EXPECT_EQ(packet->prefixes.at(std::string(kRdf)), "rdf");
    EXPECT_EQ(packet->prefixes.count("urn:default/"), 0u);

    // Without a default namespace an unprefixed name has the empty URI.
    const auto bare = parse(rdf("<rdf:Description><loose>v</loose></rdf:Description>"));
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(bare->text("", "loose"), "v");
}

TEST(XmpReader, ValuesNestAtMostThirtyTwoLevels) {
    // Puts dc:leaf inside the given number of structures. The leaf is a value too, so it lies one
    // level deeper than the argument says.
    const auto nested = [](int levels) {
        std::string open;
        std::string close;
        for (int i = 0; i < levels; ++i) {
            open += "<dc:s rdf:parseType='Resource'>";
            close += "</dc:s>";
        }
        return rdf("<rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/'>" + open + "<dc:leaf>x</dc:leaf>" +
                   close + "</rdf:Description>");
    };
    // Follows the first field down until a value is not a structure or has no fields. Counting
    // starts at 1 for the property's own value, so 31 structures and their leaf give 32.
    const auto depth_of_leaf = [](const XmpPacket& packet) {
        const XmpValue* value = &packet.properties.at(0).value;
        int depth = 1;
        while (value->kind == Kind::Struct && !value->fields.empty()) {
            value = &value->fields[0].value;
            ++depth;
        }
        return std::pair<int, std::string>{depth, value->text};
    };
    const auto shallow = parse(nested(31));
    ASSERT_TRUE(shallow.has_value());
    EXPECT_EQ(depth_of_leaf(*shallow), (std::pair<int, std::string>{32, "x"}));
    const auto deep = parse(nested(40));
    ASSERT_TRUE(deep.has_value());
    // Too much nesting shortens the value but does not fail the packet. Of the 40 structures the
    // first 32 keep their field; the value at level 33 is left empty, and "x" further down is
    // gone.
    EXPECT_EQ(depth_of_leaf(*deep), (std::pair<int, std::string>{33, ""}));
}

TEST(XmpReader, WidePacketsReadWhole) {
    // Many declarations in force and many properties, half of them repeated:
    // every property is resolved and merged once.
    constexpr int kCount = 20000;
    std::string declarations;
    std::string properties;
    // Each index gets its own prefix, URI and text: 7 gives prefix p7 for urn:n7/ and the property
    // text "7". A property resolved against the wrong declaration would therefore show the wrong
    // number.
    for (int i = 0; i < kCount; ++i) {
        const std::string n = std::to_string(i);
        declarations += " xmlns:p" + n + "='urn:n" + n + "/'";
        properties += "<p" + n + ":v>" + n + "</p" + n + ":v>";
    }
    // Both descriptions are identical, so 40000 elements are read and 20000 kept. Searching the
    // declarations one by one would take up to 40000 × 20000 = 800 million comparisons, and
    // merging by a scan of the list would cost about as much.
    const auto packet = parse(rdf("<rdf:Description" + declarations + ">" + properties + "</rdf:Description>" +
                                  "<rdf:Description" + declarations + ">" + properties + "</rdf:Description>"));
    ASSERT_TRUE(packet.has_value());
    ASSERT_EQ(packet->properties.size(), static_cast<std::size_t>(kCount));
    EXPECT_EQ(packet->text("urn:n12345/", "v"), "12345");
    EXPECT_EQ(packet->prefixes.at("urn:n19999/"), "p19999");
}

TEST(XmpReader, EntityBombGivesNoPacket) {
    std::string laughs = "<!DOCTYPE x:xmpmeta [<!ENTITY l0 'laugh'>";
    // Every level refers ten times to the one below, so &l12; stands for 10^12 copies of "laugh",
    // five million million characters, from a document of about a thousand bytes.
    for (int level = 1; level <= 12; ++level) {
        laughs += "<!ENTITY l" + std::to_string(level) + " '";
        for (int i = 0; i < 10; ++i) {
            laughs += "&l" + std::to_string(level - 1) + ";";
        }
        laughs += "'>";
    }
    laughs += "]>" + rdf("<rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:title>&l12;</dc:title>"
                         "</rdf:Description>");
    // The whole packet is refused; the title is not merely left out or cut short.
    EXPECT_FALSE(parse(laughs).has_value());
    // A modest internal entity is honoured.
    const auto modest = parse("<!DOCTYPE x [<!ENTITY who 'Ann'>]>" +
                              rdf("<rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/' "
                                  "dc:creator='&who;'/>"));
    // The entity is expanded inside an attribute value, and the document type may name x although
    // the root element is x:xmpmeta.
    ASSERT_TRUE(modest.has_value());
    EXPECT_EQ(modest->text(kDc, "creator"), "Ann");
}

}  // namespace
}  // namespace velmor::metadata
