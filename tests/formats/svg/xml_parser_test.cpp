// The XML reader behind SVG import and XMP: the tree it builds, encodings,
// entities, and the limits that keep hostile documents small.

#include "formats/svg/xml_parser.h"

#include "formats/file_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::svg {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A view without a copy: the span is valid only as long as the storage behind the text.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

XmlNode parse(std::string_view text, XmlParseOptions options = {}) {
    return parse_xml(bytes_of(text), options);
}

// The parse error's message, or "" when the document parsed.
std::string error_of(std::string_view text) {
    // Only std::runtime_error becomes a message; another exception type escapes and fails the
    // test.
    try {
        (void)parse(text);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

TEST(XmlParser, BuildsElementsAttributesAndText) {
    // One document covers the prolog, both quote styles, named and numeric references, mixed
    // content and CDATA. The comments and the white space outside the root must leave no trace in
    // the tree.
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
    // References do not split text: the six in this element are decoded into the same single node,
    // with &#65; giving A and &#x42; giving B.
    ASSERT_EQ(child.children.size(), 1u);
    EXPECT_TRUE(child.children[0].name.empty());
    EXPECT_EQ(child.children[0].text, "Hello & <bye> AB'\"");
    EXPECT_TRUE(root.children[1].children.empty());
    const XmlNode& mixed = root.children[2];
    // The four nodes are "one", the element i, "three" and "four". The comment ends one text node
    // and starts another, while the processing instruction adds none.
    ASSERT_EQ(mixed.children.size(), 4u);
    EXPECT_EQ(mixed.children[0].text, "one");
    EXPECT_EQ(mixed.children[1].name, "i");
    EXPECT_EQ(mixed.all_text(), "onetwothreefour");
    const XmlNode& cdata = root.children[3];
    ASSERT_EQ(cdata.children.size(), 1u);  // a section of only spaces leaves no node
    EXPECT_EQ(cdata.children[0].text, "<not> &markup;");
    // Text of all descendants is joined in document order with nothing put between elements, so
    // "four" runs straight into "<not>".
    EXPECT_EQ(root.all_text(), "Hello & <bye> AB'\"onetwothreefour<not> &markup;");
    ASSERT_NE(root.attribute("b"), nullptr);
    EXPECT_EQ(*root.attribute("b"), "two");
    // Lookup is case-sensitive, and a missing attribute is a null pointer, so callers must check
    // before dereferencing.
    EXPECT_EQ(root.attribute("B"), nullptr);
}

TEST(XmlParser, WhiteSpaceInAttributesAndText) {
    const XmlNode root = parse("<a v='x\ty\nz\r\nw' r='1&#10;2&#9;3'>\n line one\r\n line two \n</a>");
    // Each literal white space byte in an attribute value becomes one space, so \r\n turns into
    // two.
    EXPECT_EQ(*root.attribute("v"), "x y z  w");
    // Characters written as references escape that replacement: &#10; stays a line feed and &#9; a
    // tab.
    EXPECT_EQ(*root.attribute("r"), "1\n2\t3");
    ASSERT_EQ(root.children.size(), 1u);
    // Text content keeps its white space byte for byte, including \r\n, once it holds anything
    // else.
    EXPECT_EQ(root.children[0].text, "\n line one\r\n line two \n");
}

TEST(XmlParser, ByteOrderMarksAndUtf16) {
    // The expected bytes are UTF-8: C3 A9 is U+00E9 and F0 9F 98 80 is U+1F600. Whatever the input
    // encoding, the tree must hold these.
    const std::string utf8 = "<a t='\xC3\xA9'>caf\xC3\xA9 \xF0\x9F\x98\x80</a>";
    const auto utf16 = [&](bool big_endian) {
        // The same document in UTF-16, the emoji as a surrogate pair.
        const std::u16string text = u"<a t='\u00E9'>caf\u00E9 \U0001F600</a>";
        // The byte order mark comes first, FE FF for big-endian and FF FE for little-endian. The
        // document has no XML declaration, so the mark is all that announces the encoding.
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
    // Plain UTF-8, UTF-8 with a mark, and both UTF-16 orders must give the same tree. The mark
    // itself must not count as text before the root.
    for (const Bytes& bytes : {Bytes(utf8.begin(), utf8.end()), Bytes(with_bom.begin(), with_bom.end()), utf16(true),
                               utf16(false)}) {
        const XmlNode root = parse_xml(bytes);
        EXPECT_EQ(root.name, "a");
        EXPECT_EQ(*root.attribute("t"), "\xC3\xA9");
        EXPECT_EQ(root.all_text(), "caf\xC3\xA9 \xF0\x9F\x98\x80");
    }
}

TEST(XmlParser, SvgAndXlinkPrefixesAreResolved) {
    // The prefixes are chosen to differ from the customary ones, so a parser that matched "svg:"
    // or "xlink:" literally would fail. The g element rebinds s to a foreign namespace for its own
    // subtree.
    const std::string_view text =
        "<s:svg xmlns:s='http://www.w3.org/2000/svg' xmlns:o='urn:other' xmlns:l='http://www.w3.org/1999/xlink' "
        "s:width='3' xml:space='preserve'>"
        "<s:rect/><o:rect/><g xmlns:s='urn:not-svg'><s:circle/></g>"
        "<use l:href='#a' o:href='#b' q:href='#c'/></s:svg>";
    const XmlNode root = parse(text);
    EXPECT_EQ(root.name, "svg");
    // The three xmlns declarations are dropped by default, which leaves the width, its prefix
    // removed, and xml:space.
    ASSERT_EQ(root.attributes.size(), 2u);
    EXPECT_EQ(root.attributes[0].first, "width");
    EXPECT_EQ(root.attributes[1].first, "xml:space");
    ASSERT_EQ(root.children.size(), 4u);
    EXPECT_EQ(root.children[0].name, "rect");
    EXPECT_EQ(root.children[1].name, "o:rect");
    // The inner declaration of s hides the outer one, so the same prefix that vanished from s:rect
    // is kept on s:circle.
    EXPECT_EQ(root.children[2].children.at(0).name, "s:circle");
    const XmlNode& use = root.children[3];
    // The prefix l is bound to the XLink namespace, so l:href is found under the plain name. The
    // two other href attributes keep their prefixes and cannot be mistaken for it.
    ASSERT_NE(use.attribute("href"), nullptr);
    EXPECT_EQ(*use.attribute("href"), "#a");
    EXPECT_EQ(*use.attribute("o:href"), "#b");
    EXPECT_EQ(*use.attribute("q:href"), "#c");  // unbound prefixes stay as written

    // With the option set, the three declarations stay in the list ahead of the other two
    // attributes: 3 + 2 = 5.
    const XmlNode kept = parse(text, {.keep_namespace_declarations = true});
    ASSERT_EQ(kept.attributes.size(), 5u);
    EXPECT_EQ(kept.attributes[0], (std::pair<std::string, std::string>{"xmlns:s", "http://www.w3.org/2000/svg"}));
    EXPECT_EQ(kept.attributes[1].first, "xmlns:o");
    EXPECT_EQ(kept.children[2].attributes.at(0).first, "xmlns:s");

    // A default namespace changes no name; the first declaration of a prefix on one element decides.
    const XmlNode plain = parse("<svg xmlns='http://www.w3.org/2000/svg'><rect/></svg>");
    EXPECT_TRUE(plain.attributes.empty());
    EXPECT_EQ(plain.children.at(0).name, "rect");
    // The first binding of a is urn:n, so the later SVG binding on the same element has no effect
    // and the prefix stays.
    EXPECT_EQ(parse("<a:x xmlns:a='urn:n' xmlns:a='http://www.w3.org/2000/svg'/>").name, "a:x");
}

TEST(XmlParser, ManyDeclarationsInForce) {
    // Every prefixed name is looked up among the declarations in force.
    std::string text = "<r xmlns:s='http://www.w3.org/2000/svg'";
    // With 20,000 declarations and 20,000 prefixed children, scanning the whole list for each name
    // would take about 400 million comparisons. The assertions check only the names, so a slow
    // lookup shows up as running time.
    for (int i = 0; i < 20000; ++i) {
        text += " xmlns:p" + std::to_string(i) + "='urn:n'";
    }
    text += ">";
    for (int i = 0; i < 20000; ++i) {
        text += i % 2 == 0 ? "<s:g/>" : "<p7:g/>";
    }
    const XmlNode root = parse(text + "</r>");
    ASSERT_EQ(root.children.size(), 20000u);
    // Even children use s, bound to SVG, and lose the prefix; odd ones use p7, bound to urn:n, and
    // keep it.
    EXPECT_EQ(root.children[0].name, "g");
    EXPECT_EQ(root.children[1].name, "p7:g");
}

TEST(XmlParser, EncodingComesFromTheDeclarationOnly) {
    const std::string latin = "<?xml version='1.0' encoding='ISO-8859-1'?><a t='\xE9'>\xE9</a>";
    // Byte E9 is U+00E9 in both Latin-1 and Windows-1252, so the three labels share one expected
    // result, the UTF-8 pair C3 A9.
    for (const std::string encoding : {"ISO-8859-1", "latin1", "Windows-1252"}) {
        const std::string text = "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\n<a t='\xE9'>\xE9</a>";
        const XmlNode root = parse(text);
        EXPECT_EQ(*root.attribute("t"), "\xC3\xA9") << encoding;
        EXPECT_EQ(root.all_text(), "\xC3\xA9") << encoding;
    }
    EXPECT_EQ(parse(latin).all_text(), "\xC3\xA9");
    // Without the declaration the byte stays as it is; a comment that names
    // an encoding does not make UTF-8 text Latin-1.
    EXPECT_EQ(parse("<a>\xE9</a>").all_text(), "\xE9");
    const XmlNode utf8 = parse("<?xml version='1.0'?><!-- saved as iso-8859-1 once --><a>caf\xC3\xA9</a>");
    EXPECT_EQ(utf8.all_text(), "caf\xC3\xA9");
    // An attribute value that mentions latin1 must not switch the encoding either. If it did, C3
    // A9 would be converted a second time and come out as four bytes.
    EXPECT_EQ(parse("<?xml version='1.0' encoding='UTF-8'?><a note='latin1'>\xC3\xA9</a>").all_text(), "\xC3\xA9");
}

TEST(XmlParser, Utf16SurrogatesAndOddBytes) {
    // FF FE, "<a>", a lone high surrogate, "</a>", an odd last byte.
    Bytes bytes{0xFF, 0xFE, '<', 0, 'a', 0, '>', 0, 0x00, 0xD8, 'x', 0, '<', 0, '/', 0, 'a', 0, '>', 0, 0x41};
    const XmlNode root = parse_xml(bytes);
    EXPECT_EQ(root.name, "a");
    // The unpaired D800 becomes U+FFFD, which is EF BF BD, and the x after it survives instead of
    // being consumed as the missing half. The odd last byte lies behind the root and does no harm.
    EXPECT_EQ(root.all_text(), "\xEF\xBF\xBDx");
    EXPECT_EQ(parse_xml(Bytes{0xFF, 0xFE, '<', 0, 'a', 0, '/', 0, '>', 0}).name, "a");
}

TEST(XmlParser, ReferencesInTextAndAttributes) {
    // An undeclared entity is not an error: the reference stays in the text as written.
    EXPECT_EQ(parse("<a>&lt;&gt;&amp;&undeclared;&#x41;&#66;</a>").all_text(), "<>&&undeclared;AB");
    const struct {
        std::string_view text;
        // The zero character needs a view with an explicit length, since a plain literal would end
        // before it. A surrogate, a value above 10FFFF and one too large for 32 bits each become
        // one U+FFFD. References with bad digits, no digits, no name or no semicolon remain
        // literal text.
        std::string_view decoded;
    } cases[] = {
        {"<a>&#0;</a>", std::string_view("\0", 1)},
        {"<a>&#xD800;&#x110000;&#99999999999;</a>", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"<a>&#12a; &#x; &; &amp</a>", "&#12a; &#x; &; &amp"},
        {"<a>&#X1F600;</a>", "\xF0\x9F\x98\x80"},
        {"<a> x </a>", " x "},
        {"<a>\n<b/> \t</a>", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse(c.text).all_text(), c.decoded) << c.text;
    }
    // A reference name is at most 63 bytes.
    const std::string long_name(64, 'n');
    // The name is 64 bytes, one too many. The entity is declared, yet the reference to it stays
    // unexpanded.
    const std::string doc = "<!DOCTYPE a [<!ENTITY " + long_name + " 'x'>]><a>&" + long_name + ";</a>";
    EXPECT_EQ(parse(doc).all_text(), "&" + long_name + ";");
    // A space written as a reference makes a text node, whereas literal white space alone leaves
    // none.
    EXPECT_EQ(parse("<a>&#32;</a>").children.size(), 1u);
    EXPECT_EQ(*parse("<a v='&#10;&#9;'/>").attribute("v"), "\n\t");
}

TEST(XmlParser, InternalEntitiesOfTheDocumentType) {
    // The subset mixes general entities with declarations, a comment and a processing instruction
    // that must be skipped. The > inside the comment must not end anything early. greeting refers
    // to who before who is declared, so nested references have to be resolved at use and not at
    // declaration.
    const XmlNode root = parse(
        "<!DOCTYPE svg PUBLIC '-//W3C//DTD SVG 1.1//EN' 'http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd' [\n"
        "  <!ENTITY ns_svg \"http://www.w3.org/2000/svg\">\n"
        "  <!ENTITY greeting 'Hello, &who;'>\n"
        "  <!ENTITY who 'world'>\n"
        "  <!ENTITY who 'second declaration'>\n"
        "  <!ENTITY lt 'not less'>\n"
        "  <!ENTITY % param 'ignored'>\n"
        "  <!ENTITY ext SYSTEM 'file:///etc/passwd'>\n"
        "  <!ENTITY tabbed 'a\tb'>\n"
        "  <!ELEMENT svg ANY>\n"
        "  <!ATTLIST svg version CDATA '1.1'>\n"
        "  <!-- a comment with > inside -->\n"
        "  <?pi in the subset?>\n"
        "  %param;\n"
        "]>\n"
        "<svg xmlns:s='&ns_svg;' note='&greeting;' tab='&tabbed;'>&greeting;! &lt; &ext;&tabbed;</svg>");
    // The value &greeting; gives "Hello, &who;" and then "Hello, world": the first declaration of
    // who wins over the second.
    EXPECT_EQ(*root.attribute("note"), "Hello, world");
    // A tab that arrives through an entity is still turned into a space in an attribute, while the
    // text below keeps it.
    EXPECT_EQ(*root.attribute("tab"), "a b");
    // The predefined lt cannot be redeclared, so &lt; remains a less-than sign. The external
    // entity is not loaded and its reference stays as written.
    EXPECT_EQ(root.all_text(), "Hello, world! < &ext;a\tb");
    // Replacement text is character data: markup in it builds no element.
    EXPECT_EQ(parse("<!DOCTYPE a [<!ENTITY m '<b/>'>]><a>&m;</a>").all_text(), "<b/>");
}

TEST(XmlParser, EntityNestingAndExpansionAreBounded) {
    // Builds entities that refer to each other in a line. chain(3) declares e3 as 'end', e2 as
    // '&e3;' and e1 as '&e2;', and the body asks for e1, so the depth equals the number of
    // entities opened.
    const auto chain = [](int depth) {
        std::string text = "<!DOCTYPE a [<!ENTITY e" + std::to_string(depth) + " 'end'>";
        for (int level = depth - 1; level >= 1; --level) {
            text += "<!ENTITY e" + std::to_string(level) + " '&e" + std::to_string(level + 1) + ";'>";
        }
        return text + "]><a>&e1;</a>";
    };
    // Eight levels are the most allowed; the ninth is refused.
    EXPECT_EQ(parse(chain(8)).all_text(), "end");
    EXPECT_EQ(error_of(chain(9)), "SVG parse error: entity references nested too deeply (line 1)");
    // A self-reference needs no cycle detection of its own: it runs into the same depth limit.
    EXPECT_EQ(error_of("<!DOCTYPE a [<!ENTITY e '&e;'>]><a>&e;</a>"),
              "SVG parse error: entity references nested too deeply (line 1)");

    // Billion laughs within the nesting limit: eight levels of ten references.
    std::string laughs = "<!DOCTYPE lolz [<!ENTITY lol0 'lol'>";
    // Each level repeats the one below ten times, so lol7 would grow to 3 × 10^7 bytes. From lol7
    // down to lol0 it is eight levels deep, so the size limit must stop it, not the depth limit.
    for (int level = 1; level <= 7; ++level) {
        laughs += "<!ENTITY lol" + std::to_string(level) + " '";
        for (int i = 0; i < 10; ++i) {
            laughs += "&lol" + std::to_string(level - 1) + ";";
        }
        laughs += "'>";
    }
    EXPECT_EQ(error_of(laughs + "]><lolz>&lol7;</lolz>"), "SVG parse error: entity expansion too large (line 1)");
    EXPECT_EQ(error_of(laughs + "]><lolz a='&lol7;'/>"), "SVG parse error: entity expansion too large (line 1)");

    // Empty entities: the work of expanding them is counted, not only their text.
    std::string empty = "<!DOCTYPE a [<!ENTITY e0 ''>";
    // e7 reaches e0 through 8^7 = 2,097,152 references and yields no text at all, so a limit on
    // output bytes alone would let it run.
    for (int level = 1; level <= 7; ++level) {
        empty += "<!ENTITY e" + std::to_string(level) + " '";
        for (int i = 0; i < 8; ++i) {
            empty += "&e" + std::to_string(level - 1) + ";";
        }
        empty += "'>";
    }
    EXPECT_EQ(error_of(empty + "]><a>&e7;</a>"), "SVG parse error: entity expansion too large (line 1)");

    // The budget holds for the document as a whole: one entity, each use
    // within the per-string limit, referenced by a flood of attributes.
    std::string flood = "<!DOCTYPE a [<!ENTITY x0 'xxxxxxxxxxxxxxxx'>";
    for (int level = 1; level <= 1; ++level) {
        flood += "<!ENTITY x" + std::to_string(level) + " '";
        // x1 expands to 16 × 16 = 256 bytes, a harmless size for a single use.
        for (int i = 0; i < 16; ++i) {
            flood += "&x" + std::to_string(level - 1) + ";";
        }
        flood += "'>";
    }
    flood += "]><a";
    // 2,000 uses of 256 bytes make 512,000 bytes out of roughly 25 KB of attributes. The names
    // differ, so no attribute repeats another.
    for (int i = 0; i < 2000; ++i) {
        flood += " v" + std::to_string(i) + "='&x1;'";
    }
    EXPECT_EQ(error_of(flood + "/>"), "SVG parse error: entity expansion too large (line 1)");

    // Four times the input: a 2 KiB entity used 20 times in a 6 KiB document fails, four times passes.
    const std::string big(2048, 'x');
    std::string many = "<!DOCTYPE a [<!ENTITY big '" + big + "'>]><a>";
    std::string few = many;
    // Twenty uses ask for 40,960 bytes.
    for (int i = 0; i < 20; ++i) {
        many += "&big;";
    }
    // Three uses give 6,144 bytes, below four times this document's roughly 2,100 bytes.
    for (int i = 0; i < 3; ++i) {
        few += "&big;";
    }
    // The spaces raise the document to about 6,190 bytes and the allowance to about 24,700, which
    // is still less than the 40,960 asked for.
    many += std::string(4000, ' ') + "</a>";
    few += "</a>";
    EXPECT_EQ(error_of(many), "SVG parse error: entity expansion too large (line 1)");
    EXPECT_EQ(parse(few).all_text(), big + big + big);
}

TEST(XmlParser, HostileFilesFailCleanly) {
    const struct {
        const char* file;
        std::string_view message;
    } cases[] = {
        {"billion_laughs.svg", "entity expansion too large (line 12)"},
        {"entity_attribute_flood.svg", "entity expansion too large (line 8)"},
        {"deep_nesting.svg", "elements nested too deeply (line 1)"},
    };
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> bytes =
            formats::read_file_bytes(std::filesystem::path(VELMOR_TEST_DATA_DIR) / "xml" / c.file, "XML");
        try {
            (void)parse_xml(bytes);
            // Reached only if the parser returned normally. It records the failure and lets the
            // loop go on to the next file.
            ADD_FAILURE() << c.file << " parsed";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), "SVG parse error: " + std::string(c.message)) << c.file;
        }
    }
}

TEST(XmlParser, NothingAfterTheRootIsExamined) {
    // Parsing ends at the root's closing tag, so stray markup and the bogus reference behind it
    // cannot cause an error.
    EXPECT_EQ(parse("<a/><?xpacket end='w'?>   <<<&bogus; not xml").name, "a");
    // The length of 13 is given explicitly so that the three trailing zero bytes are part of the
    // input.
    EXPECT_EQ(parse(std::string_view("  \n<a></a>\0\0\0", 13)).name, "a");
    // A second, unclosed root element is ignored as well.
    EXPECT_EQ(parse("<a/><b>").name, "a");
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
    // The root and 512 levels below it are accepted; one more is refused.
    EXPECT_EQ(error_of(nested(513)), "");
    EXPECT_EQ(error_of(nested(514)), "SVG parse error: elements nested too deeply (line 1)");
    // Far past the limit the answer must be the same error, not an exhausted stack.
    EXPECT_EQ(error_of(nested(100000)), "SVG parse error: elements nested too deeply (line 1)");

    const auto siblings = [](std::size_t nodes) {
        std::string text = "<r>";
        // Starts at 1 because the root counts as a node: 250,000 nodes are the root and 249,999
        // children.
        for (std::size_t i = 1; i < nodes; ++i) {
            text += "<b/>";
        }
        return text + "</r>";
    };
    EXPECT_EQ(error_of(siblings(250000)), "");
    EXPECT_EQ(error_of(siblings(250001)), "SVG parse error: too many nodes (line 1)");
    // Text and CDATA nodes count as nodes too.
    for (const std::string_view piece : {"x<b/>", "<![CDATA[x]]><b/>"}) {
        std::string texts = "<r>";
        // 125,000 rounds of two nodes plus the root make 250,001, one over the limit. If only
        // elements counted there would be 125,001, and the document would pass.
        for (int i = 1; i < 125001; ++i) {
            texts += piece;
        }
        EXPECT_EQ(error_of(texts + "</r>"), "SVG parse error: too many nodes (line 1)");
    }
}

TEST(XmlParser, MalformedDocumentsAreRefused) {
    // An empty message marks a document that must parse: attributes without a space between them,
    // and a space before the > of a closing tag. A quoted > does not end a declaration. In "<a><!x
    // '>'</a>" the > of </a> therefore ends it, and the element a is left open at the end of the
    // file.
    const struct {
        std::string_view text;
        std::string_view message;
    } cases[] = {
        {"", "no root element (line 1)"},
        {"  \n <!-- c -->\n<?pi?>\n", "no root element (line 4)"},
        {"text<a/>", "not an XML document (line 1)"},
        {"<?xml version='1.0'?>stray<a/>", "not an XML document (line 1)"},
        {"<a>", "unexpected end of file inside <a> (line 1)"},
        {"<a\n  b='1'", "unexpected end of file inside <a> (line 1)"},
        {"<a><b></a>", "mismatched closing tag </a> for <b> (line 1)"},
        {"<a>\n\n<b></b x>", "malformed closing tag (line 3)"},
        {"<a b='1></a>", "unterminated attribute value (line 1)"},
        {"<a\nb></a>", "attribute b has no value (line 2)"},
        {"<a b=1/>", "attribute b is not quoted (line 1)"},
        {"<a b='1'c='2'/>", ""},
        {"<a><!-- open</a>", "unterminated comment (line 1)"},
        {"<a><![CDATA[ open</a>", "unterminated CDATA section (line 1)"},
        {"<?pi <a/>", "unterminated processing instruction (line 1)"},
        {"<!DOCTYPE a [<!ENTITY e 'x'>", "unterminated DOCTYPE internal subset (line 1)"},
        {"<!DOCTYPE a", "unterminated DOCTYPE (line 1)"},
        {"<!DOCTYPE a [<!ENTITY e 'x]>", "unterminated entity value (line 1)"},
        {"<!DOCTYPE a [<!ENTITY 'x'>]><a/>", "expected a name (line 1)"},
        {"<!ELEMENT a '><a/>", "unterminated declaration (line 1)"},
        {"<a><!x '></a>", "unterminated declaration (line 1)"},
        {"<a><!x '>'</a>", "unexpected end of file inside <a> (line 1)"},
        {"<a>< b/></a>", "expected a name (line 1)"},
        {"<a></>", "expected a name (line 1)"},
        {"<a></a >x", ""},
        {"<a>\n<b>\n</c>", "mismatched closing tag </c> for <b> (line 3)"},
    };
    for (const auto& c : cases) {
        const std::string expected = c.message.empty() ? "" : "SVG parse error: " + std::string(c.message);
        EXPECT_EQ(error_of(c.text), expected) << c.text;
    }
    // Names quoted in messages are cut at 200 bytes.
    const std::string name(100000, 'n');
    // The cut keeps a 100,000-byte name from filling the error message.
    EXPECT_EQ(error_of("<" + name + ">"), "SVG parse error: unexpected end of file inside <" + name.substr(0, 200) +
                                              "> (line 1)");
}

}  // namespace
}  // namespace velmor::svg
