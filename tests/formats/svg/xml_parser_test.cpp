// The XML reader behind SVG import and XMP: the tree it builds, encodings,
// entities, and the limits that keep hostile documents small.

#include "formats/svg/xml_parser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::svg {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

XmlNode parse(std::string_view text, XmlParseOptions options = {}) {
    return parse_xml(bytes_of(text), options);
}

// The parse error's message, or "" when the document parsed.
std::string error_of(std::string_view text) {
    try {
        (void)parse(text);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

TEST(XmlParser, BuildsElementsAttributesAndText) {
    const XmlNode root = parse(
        "<?xml version='1.0'?>\n<!-- before -->\n<root a=\"1\" b='two'>\n  <child>Hello &amp; &lt;bye&gt; &#65;&#x42;"
        "&apos;&quot;</child>\n  <empty/>\n  <mixed>one<i>two</i>three<!-- c -->four<?pi x?></mixed>"
        "<cdata><![CDATA[<not> &markup;]]><![CDATA[  ]]></cdata></root>\n<!-- after -->");
    EXPECT_EQ(root.name, "root");
    ASSERT_EQ(root.attributes.size(), 2u);
    EXPECT_EQ(root.attributes[0], (std::pair<std::string, std::string>{"a", "1"}));
    EXPECT_EQ(root.attributes[1], (std::pair<std::string, std::string>{"b", "two"}));
    ASSERT_EQ(root.children.size(), 4u);  // white space between elements is not kept
    const XmlNode& child = root.children[0];
    EXPECT_EQ(child.name, "child");
    ASSERT_EQ(child.children.size(), 1u);
    EXPECT_TRUE(child.children[0].name.empty());
    EXPECT_EQ(child.children[0].text, "Hello & <bye> AB'\"");
    EXPECT_TRUE(root.children[1].children.empty());
    const XmlNode& mixed = root.children[2];
    ASSERT_EQ(mixed.children.size(), 4u);
    EXPECT_EQ(mixed.children[0].text, "one");
    EXPECT_EQ(mixed.children[1].name, "i");
    EXPECT_EQ(mixed.all_text(), "onetwothreefour");
    const XmlNode& cdata = root.children[3];
    ASSERT_EQ(cdata.children.size(), 2u);
    EXPECT_EQ(cdata.children[0].text, "<not> &markup;");
    EXPECT_EQ(cdata.children[1].text, "  ");
    EXPECT_EQ(root.all_text(), "Hello & <bye> AB'\"onetwothreefour<not> &markup;  ");
    ASSERT_NE(root.attribute("b"), nullptr);
    EXPECT_EQ(*root.attribute("b"), "two");
    EXPECT_EQ(root.attribute("B"), nullptr);
}

TEST(XmlParser, WhiteSpaceInAttributesAndText) {
    const XmlNode root = parse("<a v='x\ty\nz\r\nw' r='1&#10;2&#9;3'>\n line one\r\n line two \n</a>");
    EXPECT_EQ(*root.attribute("v"), "x y z  w");
    EXPECT_EQ(*root.attribute("r"), "1\n2\t3");
    ASSERT_EQ(root.children.size(), 1u);
    EXPECT_EQ(root.children[0].text, "\n line one\r\n line two \n");
}

TEST(XmlParser, ByteOrderMarksAndUtf16) {
    const std::string utf8 = "<a t='\xC3\xA9'>caf\xC3\xA9 \xF0\x9F\x98\x80</a>";
    const auto utf16 = [&](bool big_endian) {
        // The same document in UTF-16, the emoji as a surrogate pair.
        const std::u16string text = u"<a t='\u00E9'>caf\u00E9 \U0001F600</a>";
        Bytes bytes = big_endian ? Bytes{0xFE, 0xFF} : Bytes{0xFF, 0xFE};
        for (const char16_t unit : text) {
            const auto high = static_cast<std::uint8_t>(unit >> 8);
            const auto low = static_cast<std::uint8_t>(unit);
            bytes.push_back(big_endian ? high : low);
            bytes.push_back(big_endian ? low : high);
        }
        return bytes;
    };
    const std::string with_bom = "\xEF\xBB\xBF" + utf8;
    for (const Bytes& bytes : {Bytes(utf8.begin(), utf8.end()), Bytes(with_bom.begin(), with_bom.end()), utf16(true),
                               utf16(false)}) {
        const XmlNode root = parse_xml(bytes);
        EXPECT_EQ(root.name, "a");
        EXPECT_EQ(*root.attribute("t"), "\xC3\xA9");
        EXPECT_EQ(root.all_text(), "caf\xC3\xA9 \xF0\x9F\x98\x80");
    }
}

TEST(XmlParser, SvgPrefixIsRemovedAndNamespaceAttributesFollowTheOption) {
    const std::string_view text =
        "<s:svg xmlns:s='http://www.w3.org/2000/svg' xmlns:o='urn:other' s:width='3'>"
        "<s:rect/><o:rect/><g xmlns:s='urn:not-svg'><s:circle/></g></s:svg>";
    const XmlNode root = parse(text);
    EXPECT_EQ(root.name, "svg");
    ASSERT_EQ(root.attributes.size(), 1u);
    EXPECT_EQ(root.attributes[0].first, "s:width");
    ASSERT_EQ(root.children.size(), 3u);
    EXPECT_EQ(root.children[0].name, "rect");
    EXPECT_EQ(root.children[1].name, "o:rect");
    EXPECT_EQ(root.children[2].children.at(0).name, "s:circle");

    const XmlNode kept = parse(text, {.keep_namespace_attributes = true});
    ASSERT_EQ(kept.attributes.size(), 3u);
    EXPECT_EQ(kept.attributes[0], (std::pair<std::string, std::string>{"xmlns:s", "http://www.w3.org/2000/svg"}));
    EXPECT_EQ(kept.attributes[1].first, "xmlns:o");
    EXPECT_EQ(kept.children[2].attributes.at(0).first, "xmlns:s");
}

TEST(XmlParser, ManyDeclarationsInForce) {
    // Every prefixed name is checked against the declarations in force.
    std::string text = "<r xmlns:s='http://www.w3.org/2000/svg'";
    for (int i = 0; i < 20000; ++i) {
        text += " xmlns:p" + std::to_string(i) + "='urn:n'";
    }
    text += ">";
    for (int i = 0; i < 20000; ++i) {
        text += i % 2 == 0 ? "<s:g/>" : "<p7:g/>";
    }
    const XmlNode root = parse(text + "</r>");
    ASSERT_EQ(root.children.size(), 20000u);
    EXPECT_EQ(root.children[0].name, "g");
    EXPECT_EQ(root.children[1].name, "p7:g");
}

TEST(XmlParser, InternalEntitiesOfTheDocumentType) {
    const XmlNode root = parse(
        "<!DOCTYPE svg PUBLIC '-//W3C//DTD SVG 1.1//EN' 'http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd' [\n"
        "  <!ENTITY ns_svg \"http://www.w3.org/2000/svg\">\n"
        "  <!ENTITY greeting 'Hello, &who;'>\n"
        "  <!ENTITY who 'world'>\n"
        "  <!ENTITY who 'second declaration'>\n"
        "  <!ENTITY % param 'ignored'>\n"
        "  <!ELEMENT svg ANY>\n"
        "  <!ATTLIST svg version CDATA '1.1'>\n"
        "  <!-- a comment with > inside -->\n"
        "  %param;\n"
        "]>\n"
        "<svg xmlns='&ns_svg;' note='&greeting;'>&greeting;!</svg>");
    EXPECT_EQ(*root.attribute("note"), "Hello, world");
    EXPECT_EQ(root.all_text(), "Hello, world!");
}

TEST(XmlParser, NothingAfterTheRootIsExamined) {
    EXPECT_EQ(parse("<a/><?xpacket end='w'?>   <<<&bogus; not xml").name, "a");
    EXPECT_EQ(parse(std::string_view("  \n<a></a>\0\0\0", 13)).name, "a");
}

TEST(XmlParser, DepthAndNodeLimits) {
    const auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i) {
            text += "<e>";
        }
        for (int i = 0; i < depth; ++i) {
            text += "</e>";
        }
        return text;
    };
    EXPECT_EQ(error_of(nested(512)), "");
    EXPECT_EQ(error_of(nested(513)), "SVG parse error: more than 512 nested elements");

    const auto siblings = [](std::size_t nodes) {
        std::string text = "<r>";
        for (std::size_t i = 1; i < nodes; ++i) {
            text += "<b/>";
        }
        return text + "</r>";
    };
    EXPECT_EQ(error_of(siblings(250000)), "");
    EXPECT_EQ(error_of(siblings(250001)), "SVG parse error: more than 250000 nodes");
    // Text nodes count as nodes too.
    std::string texts = "<r>";
    for (int i = 1; i < 125001; ++i) {
        texts += "x<b/>";
    }
    EXPECT_EQ(error_of(texts + "</r>"), "SVG parse error: more than 250000 nodes");
}

TEST(XmlParser, EntityExpansionIsBounded) {
    // The classic: ten levels of ten references each would give 10^9 copies.
    std::string laughs = "<!DOCTYPE lolz [<!ENTITY lol0 'lol'>";
    for (int level = 1; level <= 9; ++level) {
        laughs += "<!ENTITY lol" + std::to_string(level) + " '";
        for (int i = 0; i < 10; ++i) {
            laughs += "&lol" + std::to_string(level - 1) + ";";
        }
        laughs += "'>";
    }
    laughs += "]><lolz>&lol9;</lolz>";
    EXPECT_TRUE(error_of(laughs).starts_with("SVG parse error: entity replacement text exceeds")) << error_of(laughs);

    // Empty entities: the work of expanding them is counted, not only their text.
    std::string empty = "<!DOCTYPE a [<!ENTITY e0 ''>";
    for (int level = 1; level <= 12; ++level) {
        empty += "<!ENTITY e" + std::to_string(level) + " '";
        for (int i = 0; i < 8; ++i) {
            empty += "&e" + std::to_string(level - 1) + ";";
        }
        empty += "'>";
    }
    empty += "]><a>&e12;</a>";
    EXPECT_TRUE(error_of(empty).starts_with("SVG parse error: entity replacement text exceeds"));

    // Four times the input: a 2 KiB entity used 20 times in a 6 KiB document.
    const std::string big(2048, 'x');
    std::string many = "<!DOCTYPE a [<!ENTITY big '" + big + "'>]><a>";
    std::string few = many;
    for (int i = 0; i < 20; ++i) {
        many += "&big;";
    }
    for (int i = 0; i < 4; ++i) {
        few += "&big;";
    }
    many += std::string(4000, ' ') + "</a>";
    few += "</a>";
    EXPECT_TRUE(error_of(many).starts_with("SVG parse error: entity replacement text exceeds"));
    EXPECT_EQ(parse(few).all_text(), big + big + big + big);
}

TEST(XmlParser, MalformedDocumentsAreRefused) {
    const struct {
        std::string_view text;
        std::string_view message;
    } cases[] = {
        {"", "the input does not start with markup"},
        {"  \n ", "the input does not start with markup"},
        {"text<a/>", "the input does not start with markup"},
        {"<?xml version='1.0'?>", "no root element"},
        {"<!-- only a comment -->", "no root element"},
        {"<?xml version='1.0'?>stray<a/>", "unexpected content before the root element"},
        {"<a>", "unterminated element <a>"},
        {"<a><b></a>", "mismatched end tag </a> for <b>"},
        {"<a", "unterminated start tag <a>"},
        {"<a b='1></a>", "unterminated attribute value"},
        {"<a b></a>", "attribute without value"},
        {"<a b='1'c='2'/>", "bad attribute in <a>"},
        {"<a><!-- open</a>", "unterminated comment"},
        {"<a><![CDATA[ open</a>", "unterminated CDATA section"},
        {"<?pi <a/>", "unterminated processing instruction"},
        {"<!DOCTYPE a [<!ENTITY e 'x'>", "unterminated document type declaration"},
        {"<a>&undefined;</a>", "undefined entity &undefined;"},
        {"<a v='&nope;'/>", "undefined entity &nope;"},
        {"<a>&#0;</a>", "bad character reference &#0;"},
        {"<a>&#xD800;</a>", "bad character reference &#xD800;"},
        {"<a>&#x110000;</a>", "bad character reference &#x110000;"},
        {"<a>&#12a;</a>", "bad character reference &#12a;"},
        {"<a>&amp</a>", "unterminated reference"},
        {"<!DOCTYPE a [<!ENTITY e '&e;'>]><a>&e;</a>", "recursive entity &e;"},
        {"<!DOCTYPE a [<!ENTITY a '&b;'><!ENTITY b '&a;'>]><a>&a;</a>", "recursive entity &a;"},
        {"<!DOCTYPE a [<!ENTITY ext SYSTEM 'file:///etc/passwd'>]><a>&ext;</a>", "undefined entity &ext;"},
        {"<a></a >x", ""},
        {"<a>< b/></a>", "bad markup in <a>"},
    };
    for (const auto& c : cases) {
        const std::string expected = c.message.empty() ? "" : "SVG parse error: " + std::string(c.message);
        EXPECT_EQ(error_of(c.text), expected) << c.text;
    }
}

}  // namespace
}  // namespace velmor::svg
