// Writing XMP packets: the exact bytes, prefix choice, escaping, padding,
// and reading what was written back.

#include "formats/metadata/xmp_packet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace velmor::metadata {
namespace {

using Kind = XmpValue::Kind;

constexpr std::string_view kDc = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kXmp = "http://ns.adobe.com/xap/1.0/";
constexpr std::string_view kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";

// Stops right after rdf:about="" with the start tag still open, so that a test can append either
// namespace declarations or the closing bracket.
constexpr std::string_view kHead =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"Velmor\">\n"
    " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
    "  <rdf:Description rdf:about=\"\"";
constexpr std::string_view kTail =
    "  </rdf:Description>\n"
    " </rdf:RDF>\n"
    "</x:xmpmeta>\n";
// Kept apart from the tail because the padding is written between the two.
constexpr std::string_view kTrailer = "<?xpacket end=\"w\"?>";

// Leaves the kind at its default, which is Simple, and by default leaves the language empty, in
// which case no xml:lang is written.
XmpValue simple(std::string text, std::string lang = {}) {
    XmpValue value;
    value.text = std::move(text);
    value.lang = std::move(lang);
    return value;
}

XmpProperty property(std::string_view uri, std::string name, XmpValue value) {
    return XmpProperty{std::string(uri), std::move(name), std::move(value)};
}

// The prefix map stays empty, so the writer has to use well-known prefixes or make up its own.
XmpPacket packet_of(std::vector<XmpProperty> properties) {
    XmpPacket packet;
    packet.properties = std::move(properties);
    return packet;
}

// The declarations of the written description, as (prefix, URI) pairs.
std::vector<std::pair<std::string, std::string>> declarations(const std::string& text) {
    // Returns the pairs in written order, with any escapes in the URI left as they are. The x and
    // rdf declarations are not picked up because they do not start a line of their own with four
    // spaces.
    std::vector<std::pair<std::string, std::string>> found;
    // End of the description's start tag. Matches beyond it are not declarations of this element
    // and end the loop.
    const std::size_t end = text.find(">\n", text.find("<rdf:Description"));
    std::size_t at = text.find("\n    xmlns:");
    while (at != std::string::npos && at < end) {
        const std::size_t eq = text.find('=', at);
        const std::size_t close = text.find('"', eq + 2);
        // The searched text is 11 characters long: a newline, four spaces and "xmlns:". The prefix
        // starts right after it and runs to the equals sign; the URI starts two past that sign,
        // behind the opening quote, and runs to the closing one.
        found.emplace_back(text.substr(at + 11, eq - at - 11), text.substr(eq + 2, close - eq - 2));
        at = text.find("\n    xmlns:", close);
    }
    return found;
}

// Padding is written in whole lines of 100 bytes, 99 spaces and a newline, and the requested size
// is rounded up: 101 bytes need 2 lines, and 2048 need 21, which is 2100 bytes. Zero gives no line
// at all.
TEST(XmpWriter, EmptyPacketAndPadding) {
    const std::string empty = serialize_xmp(XmpPacket{}, 0);
    EXPECT_EQ(empty, std::string(kHead) + ">\n" + std::string(kTail) + std::string(kTrailer));
    EXPECT_EQ(empty.find('\n'), 53u);  // the xpacket line is 54 bytes

    const struct {
        std::size_t padding;
        std::size_t lines;
    } cases[] = {{0, 0}, {1, 1}, {100, 1}, {101, 2}, {2048, 21}};
    for (const auto& c : cases) {
        const std::string padded = serialize_xmp(XmpPacket{}, c.padding);
        ASSERT_EQ(padded.size(), empty.size() + 100 * c.lines) << c.padding;
        // Counting back from the end, past the trailer and the padding lines, gives the first
        // padding byte. Everything before it must equal the unpadded output.
        const std::size_t start = padded.size() - kTrailer.size() - 100 * c.lines;
        EXPECT_EQ(padded.substr(0, start), empty.substr(0, start));
        for (std::size_t line = 0; line < c.lines; ++line) {
            EXPECT_EQ(padded.substr(start + 100 * line, 100), std::string(99, ' ') + "\n");
        }
        EXPECT_EQ(padded.substr(start - 13, 13), "</x:xmpmeta>\n");
        EXPECT_TRUE(padded.ends_with(kTrailer));
    }
}

// Compares the complete output, so indentation and attribute order are fixed too: properties are
// indented by three spaces, containers by four and items by five, and xml:lang precedes
// rdf:parseType.
TEST(XmpWriter, EveryKindWrittenExactly) {
    XmpValue title;
    title.kind = Kind::Alt;
    title.items = {simple("Default", "x-default"), simple("Titel", "de")};
    XmpValue creators;
    creators.kind = Kind::Seq;
    creators.items = {simple("Ann"), simple("Bob")};
    XmpValue derived;
    derived.kind = Kind::Struct;
    derived.lang = "en";
    // The field uses a namespace that no top-level property has. Its declaration shows that the
    // writer gathers namespaces from inside values as well.
    derived.fields = {property("http://ns.adobe.com/xap/1.0/sType/ResourceRef#", "documentID", simple("d1"))};
    // An array without items still writes its container tags, so its kind is not lost when it is
    // read again.
    XmpValue empty_bag;
    empty_bag.kind = Kind::Bag;
    XmpPacket packet = packet_of({
        property(kDc, "title", title),
        property(kDc, "creator", creators),
        property("http://ns.adobe.com/xap/1.0/mm/", "DerivedFrom", derived),
        property(kXmp, "Rating", simple("")),
        property(kDc, "subject", empty_bag),
    });
    const std::string expected = std::string(kHead) +
                                 "\n    xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\""
                                 "\n    xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\""
                                 "\n    xmlns:stRef=\"http://ns.adobe.com/xap/1.0/sType/ResourceRef#\""
                                 "\n    xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
                                 "   <dc:title>\n"
                                 "    <rdf:Alt>\n"
                                 "     <rdf:li xml:lang=\"x-default\">Default</rdf:li>\n"
                                 "     <rdf:li xml:lang=\"de\">Titel</rdf:li>\n"
                                 "    </rdf:Alt>\n"
                                 "   </dc:title>\n"
                                 "   <dc:creator>\n"
                                 "    <rdf:Seq>\n"
                                 "     <rdf:li>Ann</rdf:li>\n"
                                 "     <rdf:li>Bob</rdf:li>\n"
                                 "    </rdf:Seq>\n"
                                 "   </dc:creator>\n"
                                 "   <xmpMM:DerivedFrom xml:lang=\"en\" rdf:parseType=\"Resource\">\n"
                                 "    <stRef:documentID>d1</stRef:documentID>\n"
                                 "   </xmpMM:DerivedFrom>\n"
                                 "   <xmp:Rating></xmp:Rating>\n"
                                 "   <dc:subject>\n"
                                 "    <rdf:Bag>\n"
                                 "    </rdf:Bag>\n"
                                 "   </dc:subject>\n" +
                                 std::string(kTail) + std::string(kTrailer);
    EXPECT_EQ(serialize_xmp(packet, 0), expected);
}

// A remembered prefix beats the well-known one if it is a valid XML name and still free; otherwise
// the well-known one is used, and failing that ns1, ns2 and so on. URIs are served in sorted
// order, which settles conflicts: when both claim "p", the URI on ns.adobe.com sorts first and
// gets it, and the other falls back to dc.
TEST(XmpWriter, PrefixChoice) {
    const struct {
        const char* label;
        std::vector<std::string> uris;  // one property each, in this order
        std::map<std::string, std::string> remembered;
        // In the last case rdf and x are refused because the outer elements already bind them. The
        // RDF URI itself also gets a generated prefix, ns1, as it sorts before the two urn: names.
        std::vector<std::pair<std::string, std::string>> declared;  // in URI order
    } cases[] = {
        {"well-known", {std::string(kDc)}, {}, {{"dc", std::string(kDc)}}},
        {"remembered", {std::string(kDc)}, {{std::string(kDc), "foo"}}, {{"foo", std::string(kDc)}}},
        {"empty remembered", {std::string(kDc)}, {{std::string(kDc), ""}}, {{"dc", std::string(kDc)}}},
        {"not an XML name", {std::string(kDc)}, {{std::string(kDc), "a b"}}, {{"dc", std::string(kDc)}}},
        {"same prefix twice",
         {std::string(kXmp), std::string(kDc)},
         {{std::string(kDc), "p"}, {std::string(kXmp), "p"}},
         {{"p", std::string(kXmp)}, {"dc", std::string(kDc)}}},
        {"unknown namespaces", {"urn:b/", "urn:a/"}, {}, {{"ns1", "urn:a/"}, {"ns2", "urn:b/"}}},
        {"ns1 taken first",
         {"urn:z/", "urn:a/"},
         {{"urn:a/", "ns1"}},
         {{"ns1", "urn:a/"}, {"ns2", "urn:z/"}}},
        {"reserved prefixes",
         {"urn:a/", "urn:b/", std::string(kRdf)},
         {{"urn:a/", "rdf"}, {"urn:b/", "x"}},
         {{"ns1", std::string(kRdf)}, {"ns2", "urn:a/"}, {"ns3", "urn:b/"}}},
    };
    for (const auto& c : cases) {
        XmpPacket packet;
        for (const std::string& uri : c.uris) {
            // The same name and value everywhere, so that only the prefix differs between the
            // written properties.
            packet.properties.push_back(property(uri, "p", simple("v")));
        }
        packet.prefixes = c.remembered;
        const std::string text = serialize_xmp(packet, 0);
        // A sorted copy, because the table entry is const. Comparing it with the output also
        // checks that the declarations come in URI order.
        std::vector<std::pair<std::string, std::string>> sorted = c.declared;
        std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        EXPECT_EQ(declarations(text), sorted) << c.label;
        // The properties use the declared prefixes.
        for (const auto& [prefix, uri] : c.declared) {
            // The three leading spaces tie the match to a top-level property line. A prefix that
            // is declared but not used by the element would be caught here.
            EXPECT_NE(text.find("   <" + prefix + ":p>v</" + prefix + ":p>\n"), std::string::npos) << c.label;
        }
    }
}

TEST(XmpWriter, Escaping) {
    // The second text is built with an explicit length of 8, because it contains a zero byte at
    // which a plain C string would end.
    XmpPacket packet = packet_of({
        property(kDc, "a", simple("<&>\"'")),
        property(kDc, "b", simple(std::string("x\0y\x1B" "z\t\n\r", 8), "q\"<")),
        property("urn:q&'/", "c", simple("bad \xFF\xC3 utf-8 \xEF\xBF\xBE end")),
    });
    const std::string text = serialize_xmp(packet, 0);
    // Inside element text both kinds of quote stay as they are; only the two angle brackets and
    // the ampersand are replaced.
    EXPECT_NE(text.find("   <dc:a>&lt;&amp;&gt;\"'</dc:a>\n"), std::string::npos) << text;
    // The zero byte and 0x1B may not appear in XML 1.0 and are dropped, while tab, newline and
    // carriage return stay. In the attribute the double quote is escaped too, since it would end
    // the value.
    EXPECT_NE(text.find("   <dc:b xml:lang=\"q&quot;&lt;\">xyz\t\n\r</dc:b>\n"), std::string::npos) << text;
    EXPECT_NE(text.find("xmlns:ns1=\"urn:q&amp;'/\""), std::string::npos) << text;
    // Each invalid byte becomes one U+FFFD, so FF and the stray lead byte C3 give two. EF BF BE is
    // valid UTF-8 for U+FFFE, which XML does not allow, and its three bytes become a single one.
    EXPECT_NE(text.find("<ns1:c>bad \xEF\xBF\xBD\xEF\xBF\xBD utf-8 \xEF\xBF\xBD end</ns1:c>"), std::string::npos)
        << text;
}

TEST(XmpWriter, PropertiesXmpCannotNameAreLeftOut) {
    XmpValue holder;
    holder.kind = Kind::Struct;
    // The rule holds inside structures as well: the field without a namespace goes, while its
    // neighbour and the structure itself stay.
    holder.fields = {property("", "nameless", simple("x")), property(kDc, "ok", simple("kept"))};
    // Names fail when they are empty, start with a digit, or contain a space or colon. Namespaces
    // fail when they are empty or not a plain URI: a space, a raw non-ASCII letter, a quote, a
    // broken percent escape or a second '#'. Of the thirteen properties only the accented name and
    // the holder are left.
    XmpPacket packet = packet_of({
        property("", "loose", simple("no namespace")),
        property(kDc, "1digit", simple("x")),
        property(kDc, "with space", simple("x")),
        property(kDc, "pre:fixed", simple("x")),
        property(kDc, "", simple("x")),
        property("urn:only-bad/", "bad name", simple("x")),
        property("urn:a b/", "spaced", simple("x")),
        property("urn:k\xC3\xB6ln/", "iri", simple("x")),
        property("urn:q\"/", "quoted", simple("x")),
        property("urn:a%zz/", "percent", simple("x")),
        property("urn:a#b#c", "fragments", simple("x")),
        property(kDc, "caf\xC3\xA9", simple("accented names are names")),
        property(kDc, "holder", holder),
    });
    const std::string text = serialize_xmp(packet, 0);
    // A namespace whose properties were all dropped is not declared, so urn:only-bad/ leaves no
    // trace.
    EXPECT_EQ(declarations(text), (std::vector<std::pair<std::string, std::string>>{{"dc", std::string(kDc)}}));
    // "rdf:about" has 9 characters, so the first empty attribute value is the one belonging to it.
    // Searching on from offset 11, past its equals sign, must find no other, which rules out a
    // declaration with an empty URI.
    EXPECT_EQ(text.find("=\"\""), text.find("rdf:about=\"\"") + 9);
    EXPECT_EQ(text.find("=\"\"", text.find("rdf:about=\"\"") + 11), std::string::npos);
    const auto back = parse_xmp({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->properties.size(), 2u);
    EXPECT_EQ(back->properties[0].name, "caf\xC3\xA9");
    EXPECT_EQ(back->struct_field(kDc, "holder", kDc, "ok"), "kept");
    EXPECT_EQ(back->properties[1].value.fields.size(), 1u);
}

XmpPacket rich_packet() {
    XmpPacket packet;
    packet.set_lang_alt(kDc, "title", "A title");
    // The second language is added straight to the stored items, so the property has to exist
    // before this line; the call above creates it.
    packet.find(kDc, "title")->value.items.push_back(simple("Ein Titel", "de"));
    packet.set_array(kDc, "creator", Kind::Seq, std::vector<std::string>{"Ann", "Bob"});
    packet.set_array(kDc, "subject", Kind::Bag, std::vector<std::string>{"one", "two & three"});
    packet.set_simple(kXmp, "CreateDate", "2024-03-05T10:11:12.5+01:00");
    packet.set_struct_field("http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/", "CreatorContactInfo",
                            "http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/", "CiAdrCity", "Paris");
    // Goes to the same structure as the call before. Two separate properties of this name could
    // not survive the round trip, because the reader keeps only the first.
    packet.set_struct_field("http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/", "CreatorContactInfo",
                            "http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/", "CiEmailWork", "ann@example.com");
    // A history: a sequence of structures, each with fields of another namespace.
    XmpValue history;
    history.kind = Kind::Seq;
    for (const char* action : {"created", "saved"}) {
        XmpValue event;
        event.kind = Kind::Struct;
        // The angle brackets in the agent's name make the round trip cover escaping below an array
        // and a structure.
        event.fields = {property("http://ns.adobe.com/xap/1.0/sType/ResourceEvent#", "action", simple(action)),
                        property("http://ns.adobe.com/xap/1.0/sType/ResourceEvent#", "softwareAgent",
                                 simple("Velmor <1.0>"))};
        history.items.push_back(event);
    }
    packet.properties.push_back(property("http://ns.adobe.com/xap/1.0/mm/", "History", history));
    // Leading spaces and the final newline are part of the value. They come back only if the
    // writer adds no layout whitespace inside a simple element and the reader does not trim text.
    packet.properties.push_back(property("urn:example:custom/", "Note", simple("  spaced  \"quoted\"\n")));
    packet.prefixes["urn:example:custom/"] = "ex";
    return packet;
}

TEST(XmpWriter, WrittenThenReadGivesTheSamePacket) {
    const XmpPacket packet = rich_packet();
    for (const std::size_t padding : {std::size_t{0}, std::size_t{2048}}) {
        const std::string text = serialize_xmp(packet, padding);
        const auto back = parse_xmp({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
        ASSERT_TRUE(back.has_value());
        // Only the properties are compared as a whole. The reader fills its prefix map from the
        // declarations in the text, so the prefixes are checked one by one.
        EXPECT_EQ(back->properties, packet.properties);
        EXPECT_EQ(back->prefixes.at("urn:example:custom/"), "ex");
        EXPECT_EQ(back->prefixes.at(std::string(kDc)), "dc");
        // Equal packets give equal bytes, so writing what was read changes nothing.
        EXPECT_EQ(serialize_xmp(*back, padding), text);
    }
}

// The URI is already bound to rdf on the outer element, yet the property is neither dropped nor
// written with that prefix: the description declares a second one for the same URI, which XML
// namespaces allow.
TEST(XmpWriter, RdfNamespacePropertyGetsAnNsPrefix) {
    const std::string text = serialize_xmp(packet_of({property(kRdf, "value", simple("v"))}), 0);
    EXPECT_EQ(declarations(text), (std::vector<std::pair<std::string, std::string>>{{"ns1", std::string(kRdf)}}));
    EXPECT_NE(text.find("   <ns1:value>v</ns1:value>\n"), std::string::npos);
}

}  // namespace
}  // namespace velmor::metadata
