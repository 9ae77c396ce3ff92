// The XML parser beside libxml2's xmllint on the same files: documents it
// accepts as well-formed parse here, and malformed ones it rejects fail here
// with our messages.

#include "formats/svg/xml_parser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include <sys/wait.h>
#include <unistd.h>

namespace velmor::svg {
namespace {

// Gives each test a scratch folder, because xmllint judges a file while parse_xml takes bytes in
// memory. The tests ask xmllint first and then error_of, so both parsers see the same text.
class XmlInterchange : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        folder_ = std::filesystem::temp_directory_path() / ("velmor-xml-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
    }
    // GoogleTest runs this after a failed ASSERT too, so an aborted test leaves no folder behind.
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // xmllint's verdict on the text, written to a file.
    bool xmllint_accepts(std::string_view text) {
        const std::filesystem::path file = folder_ / "doc.xml";
        {
            // The enclosing block closes the stream, so the bytes are on disk before xmllint
            // starts. Binary mode keeps sequences such as \r\n as the corpus spells them.
            std::ofstream out(file, std::ios::binary);
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
        }
        // With --nonet the DTD address in a DOCTYPE is not fetched, and --noout suppresses the
        // printed tree. The result is a wait status, not an exit code, so it has to be unpacked
        // below.
        const int status = std::system(("/usr/bin/xmllint --noout --nonet '" + file.string() + "' 2>/dev/null").c_str());
        EXPECT_TRUE(WIFEXITED(status)) << "xmllint did not run";
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    std::filesystem::path folder_;
};

std::string error_of(std::string_view text) {
    // An empty result means the text parsed. Exceptions of other types pass through and fail the
    // test.
    try {
        (void)parse_xml({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

TEST_F(XmlInterchange, WellFormedDocumentsParse) {
    const std::string_view corpus[] = {
        "<?xml version='1.0' encoding='UTF-8' standalone='no'?>\n<svg xmlns='http://www.w3.org/2000/svg'/>",
        "<!DOCTYPE svg PUBLIC '-//W3C//DTD SVG 1.1//EN' 'http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd'>\n"
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink'>"
        "<use xlink:href='#a'/></svg>",
        "<!DOCTYPE svg [<!ENTITY ns 'http://www.w3.org/2000/svg'><!ENTITY a '&b;'><!ENTITY b 'deep'>]>"
        "<svg xmlns='&ns;'><text>&a; &#x263A; &#9731;</text></svg>",
        "<svg><style><![CDATA[ rect { fill: red } ]]></style><!-- c --><?pi data?></svg>",
        "<a b=\"'\" c='\"' d='&lt;&amp;&gt;'>\n\t<b/>\r\n</a>",
        "<?xml version='1.0' encoding='ISO-8859-1'?><a>caf\xE9</a>",
        "<x:root xmlns:x='urn:x' x:attr='1'><x:child/></x:root>",
        "<a>line one\nline two<![CDATA[<not markup>]]></a>",
    };
    for (const std::string_view text : corpus) {
        // The ASSERT stops at a document xmllint refuses, since comparing our parser on it would
        // prove nothing.
        ASSERT_TRUE(xmllint_accepts(text)) << text;
        EXPECT_EQ(error_of(text), "") << text;
    }
}

TEST_F(XmlInterchange, MalformedDocumentsFailWithOurMessages) {
    const struct {
        std::string_view text;
        std::string_view message;
    } corpus[] = {
        {"", "no root element (line 1)"},
        {"<!-- only -->\n", "no root element (line 2)"},
        {"text", "not an XML document (line 1)"},
        {"<a>\n<b>\n</a>", "mismatched closing tag </a> for <b> (line 3)"},
        {"<a b=c/>", "attribute b is not quoted (line 1)"},
        {"<a b/>", "attribute b has no value (line 1)"},
        {"<a b='1/>", "unterminated attribute value (line 1)"},
        {"<a><!-- </a>", "unterminated comment (line 1)"},
        {"<a><![CDATA[ </a>", "unterminated CDATA section (line 1)"},
        {"<a>", "unexpected end of file inside <a> (line 1)"},
        {"<a></a b>", "malformed closing tag (line 1)"},
        {"<!DOCTYPE a [<!ENTITY e '&e;'>]><a>&e;</a>", "entity references nested too deeply (line 1)"},
    };
    for (const auto& c : corpus) {
        ASSERT_FALSE(xmllint_accepts(c.text)) << c.text;
        EXPECT_EQ(error_of(c.text), "SVG parse error: " + std::string(c.message)) << c.text;
    }
}

}  // namespace
}  // namespace velmor::svg
