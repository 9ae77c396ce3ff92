/*
 * Checks how the outer layers of a .pdn file come apart, from the header text to the user
 * metadata. Bytes made by the builder helpers go through read_header, then locate_payload, then
 * nrbf::parse and document_root, the path an opened file takes to its object graph. Failures are
 * compared by their exact message, which the small helpers turn into strings so that one table can
 * hold many cases. The last tests read the user metadata in its two layouts and rebuild an EXIF
 * block from it, which is parsed again to see which directory each tag landed in.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/metadata/tiff_stream.h"
#include "formats/pdn/pdn_document.h"
#include "formats/pdn/pdn_document_p.h"
#include "formats/pdn/pdn_file_builder.h"

namespace velmor::pdn {
namespace {

using namespace test;
using detail::Allowance;
using detail::ImportError;

// A literal passed here becomes a std::string first and ends at its first zero byte. Text that
// must keep an embedded zero has to be given as a string with an explicit length, as the EXIF test
// does for "Cam\0".
Bytes as_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Returns the message of an ImportError, or "read" when the header was accepted. Another exception
// type passes through and fails the calling test.
std::string header_error(const Bytes& bytes) {
    try {
        (void)read_header(bytes);
    } catch (const ImportError& error) {
        return error.what();
    }
    return "read";
}

TEST(PdnHeader, ReadsTheHeaderTextWithoutAnXmlParser) {
    const Header empty = *read_header(pdn_file("", {}));
    EXPECT_EQ(empty.width, 0);
    EXPECT_EQ(empty.height, 0);
    EXPECT_EQ(empty.layer_count, 0);
    EXPECT_TRUE(empty.saved_with_version.empty());
    EXPECT_TRUE(empty.thumbnail_png.empty());
    // Four bytes of magic, three of length and no text put the payload at offset 7; the header
    // text would be added to that.
    EXPECT_EQ(empty.payload_offset, 7u);

    EXPECT_FALSE(read_header(as_bytes("PDN3\0\0")));
    EXPECT_FALSE(read_header(as_bytes("PDN4\0\0\0")));
    // The stored length says 12 bytes of text, but 11 remain after the cut. With the twelfth byte
    // back in place the same file reads, so the length may reach exactly to the end.
    Bytes past_end = pdn_file("<pdnImage />", {});
    past_end.pop_back();
    EXPECT_EQ(header_error(past_end), "the .pdn header is truncated");
    EXPECT_EQ(header_error(pdn_file("<pdnImage />", {})), "read");

    struct Case {
        std::string text;
        std::int32_t width;
        std::int32_t layers;
    };
    // The rules for numbers and names: a value must be plain digits, so a sign, an empty value or
    // 19 digits give 0. A readable value that is too large is clamped instead, 300001 to 300000
    // and 2000000 layers to 1048576. The attribute name must match whole, sit on the pdnImage
    // element itself and be followed directly by the equals sign, while tabs and line breaks
    // separate attributes as spaces do.
    const std::vector<Case> cases = {
        {R"(<pdnImage width="640" layers="3">)", 640, 3},
        {R"(<pdnImage width="+12">)", 0, 0},
        {R"(<pdnImage width="">)", 0, 0},
        {R"(<pdnImage width="1234567890123456789">)", 0, 0},
        {R"(<pdnImage width="300001" layers="2000000">)", 300000, 1048576},
        {R"(<pdnImage width ="5">)", 0, 0},
        {R"(<pdnImage maxwidth="5" width="6">)", 6, 0},
        {R"(<pdnImage maxwidth="5">)", 0, 0},
        {R"(<pdnImage><other width="5">)", 0, 0},
        {"<pdnImage\twidth=\"7\"\nlayers=\"2\">", 7, 2},
    };
    for (const Case& c : cases) {
        const Header header = *read_header(pdn_file(c.text, {}));
        EXPECT_EQ(header.width, c.width) << c.text;
        EXPECT_EQ(header.layer_count, c.layers) << c.text;
    }

    const Bytes png = {0x89, 'P', 'N', 'G', 1, 2, 3, 4, 5, 6, 7};
    // Eleven bytes encode to 16 characters with one padding sign. The first break falls between
    // two groups of four and the second inside a group, so the decoder has to skip white space
    // without losing the bits it has gathered so far.
    std::string broken = base64(png);
    broken.insert(4, "\r\n ");
    broken.insert(12, "\n");
    const Header header = *read_header(
        pdn_file("<pdnImage width=\"2\" height=\"3\" savedWithVersion=\"5.0.1\"><custom><thumb png=\"" + broken +
                     "\" /></custom></pdnImage>",
                 Bytes{1, 2}));
    EXPECT_EQ(header.height, 3);
    EXPECT_EQ(header.saved_with_version, "5.0.1");
    EXPECT_EQ(header.thumbnail_png, png);
    EXPECT_TRUE(sniff(pdn_file("", {})));
    EXPECT_FALSE(sniff(as_bytes("PDN3\0\0")));
    EXPECT_EQ(pdn_extensions(), std::vector<std::string>{".pdn"});
}

TEST(PdnHeader, Base64StopsAtPaddingAndSkipsOtherCharacters) {
    // Three characters before the padding give two bytes, and what follows the padding sign is
    // ignored. A missing padding sign is no error: the two characters "TQ" still hold one whole
    // byte.
    EXPECT_EQ(detail::decode_base64("TWFu"), as_bytes("Man"));
    EXPECT_EQ(detail::decode_base64("TW E=gg"), as_bytes("Ma"));
    EXPECT_EQ(detail::decode_base64("TQ"), as_bytes("M"));
    EXPECT_EQ(detail::decode_base64(""), Bytes{});
    // A value without its closing quote counts as absent. Entities come back as written, so a
    // caller that needs the plain text must decode them itself.
    EXPECT_EQ(detail::xml_attribute(R"(<a b="1>)", "a", "b"), std::nullopt);
    EXPECT_EQ(detail::xml_attribute(R"(<a b="x&amp;y">)", "a", "b"), "x&amp;y");
}

// A document graph of one 1 × 1 layer.
Bytes small_graph() {
    DocSpec doc;
    doc.layers = {LayerSpec{.name = "L", .width = 1, .height = 1, .bgra = {1, 2, 3, 4}}};
    return graph_of(doc);
}

// Gives the ImportError message of either step, or "located". With with_header false no header is
// handed over, and the payload is looked for from the first byte of the file.
std::string payload_error(const Bytes& file, bool with_header = true, std::uint64_t allowance = kDefaultDecodeAllowance) {
    Allowance budget{allowance};
    try {
        const std::optional<Header> header = with_header ? read_header(file) : std::nullopt;
        (void)detail::locate_payload(file, header, budget);
    } catch (const ImportError& error) {
        return error.what();
    }
    return "located";
}

TEST(PdnPayload, FindsTheGraphBehindTheHeader) {
    const Bytes graph = small_graph();
    Bytes marked = {0x00, 0x01};
    marked.insert(marked.end(), graph.begin(), graph.end());
    const Bytes gz_marked = gzip_member(marked);
    // The graph is split after 20 bytes into two gzip members, which must inflate into one joined
    // stream. Reading just the first member would leave a graph that breaks off.
    Bytes two_members = gzip_member(Bytes(graph.begin(), graph.begin() + 20));
    const Bytes rest = gzip_member(Bytes(graph.begin() + 20, graph.end()));
    two_members.insert(two_members.end(), rest.begin(), rest.end());
    Bytes trailing = gzip_member(graph);
    // It carries the gzip signature but is shorter than the 18 bytes that a member's header and
    // trailer take, so it must be passed over instead of reported as a damaged member.
    const Bytes short_member = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    trailing.insert(trailing.end(), short_member.begin(), short_member.end());

    struct Case {
        const char* what;
        Bytes payload;
        std::uint64_t offset;  // of the stream in the located bytes
        bool inflated;
    };
    const std::vector<Case> cases = {
        {"plain", graph, 7, false},
        {"marked", marked, 9, false},
        {"gzip", gzip_member(graph), 0, true},
        {"gzip of a marked stream", gz_marked, 2, true},
        {"two gzip members", two_members, 0, true},
        {"short trailing bytes", trailing, 0, true},
    };
    // The offset counts from the start of payload.bytes. For a plain stream that is the file
    // itself, so 7 header bytes plus the two marker bytes give 9; for gzip it is the inflated
    // data, so the same marker gives 2.
    for (const Case& c : cases) {
        const Bytes file = pdn_file("", c.payload);
        Allowance budget{kDefaultDecodeAllowance};
        const detail::Payload payload = detail::locate_payload(file, read_header(file), budget);
        EXPECT_EQ(payload.stream_offset, c.offset) << c.what;
        EXPECT_EQ(!payload.inflated.empty(), c.inflated) << c.what;
        if (c.inflated) {
            // Inflated bytes are charged to the allowance one for one, and the budget is passed on
            // to later steps with what is left.
            EXPECT_EQ(budget.remaining, kDefaultDecodeAllowance - payload.inflated.size()) << c.what;
        }
        const nrbf::Graph parsed = nrbf::parse(payload.bytes, payload.stream_offset, detail::parse_limits());
        EXPECT_EQ(detail::document_root(parsed).class_name(), "PaintDotNet.Document") << c.what;
    }

    Bytes truncated = gzip_member(graph);
    truncated.resize(truncated.size() / 2);
    Bytes damaged = gzip_member(graph);
    // gzip_member stores neither name nor time, so the gzip header is exactly 10 bytes and index
    // 10 is the first byte of the compressed data. Index 2, changed below, is the compression
    // method, where 8 means DEFLATE.
    damaged[10] = 0xFF;  // a final block of the reserved type
    Bytes no_method = gzip_member(graph);
    no_method[2] = 7;
    struct Failure {
        const char* what;
        Bytes payload;
        const char* message;
    };
    const std::vector<Failure> failures = {
        {"nothing", {}, "no .NET serialization stream follows the header"},
        {"other bytes", as_bytes("not a graph at all, no"), "no .NET serialization stream follows the header"},
        {"gzip under 18 bytes", {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 0}, "gzip data is empty"},
        {"gzip of nothing", gzip_member(Bytes{}), "gzip data is empty"},
        {"gzip of other bytes", gzip_member(as_bytes("hello there")), "the gzipped payload is not a .NET serialization stream"},
        {"truncated gzip", truncated, "gzip data is truncated"},
        {"damaged gzip", damaged, "gzip data is damaged"},
        {"not DEFLATE", no_method, "gzip header is invalid"},
    };
    for (const Failure& f : failures) {
        EXPECT_EQ(payload_error(pdn_file("", f.payload)), f.message) << f.what;
    }
    // Past the read's allowance the payload is too large rather than damaged.
    Allowance small{100};
    const Bytes file = pdn_file("", gzip_member(graph));
    EXPECT_THROW((void)detail::locate_payload(file, read_header(file), small), detail::SizeLimitError);
    // A header-less gzip payload.
    EXPECT_EQ(payload_error(gzip_member(graph), false), "located");
}

TEST(PdnPayload, GzipMemberHeadersSkipTheirOptionalFields) {
    // The flags announce an extra field, a name, a comment and a header checksum. The offsets add
    // up as 10 fixed bytes, 2 + 3 for the extra field with its length, 2 for "n" and its zero, 2
    // for "c" and its zero and 2 for the checksum: 21. Eight trailer bytes must still fit behind
    // that, so 29 bytes pass and 28 throw.
    Bytes member = {0x1F, 0x8B, 8, 4 | 8 | 16 | 2, 0, 0, 0, 0, 0, 3, 3, 0, 'x', 'y', 'z', 'n', 0, 'c', 0, 0xAA, 0xBB};
    member.resize(member.size() + 8, 0);
    EXPECT_EQ(detail::gzip_body_offset(member), 21u);
    member.resize(member.size() - 1);
    EXPECT_THROW((void)detail::gzip_body_offset(member), ImportError);
}

TEST(PdnPayload, RootMustBeAPaintNetDocument) {
    // Parsing stays outside the try block, so a stream the parser refuses fails the test instead
    // of passing as a root error.
    const auto root_error = [](const Bytes& stream) {
        const nrbf::Graph graph = nrbf::parse(stream, 0, detail::parse_limits());
        try {
            (void)detail::document_root(graph);
        } catch (const ImportError& error) {
            return std::string(error.what());
        }
        return std::string("root");
    };
    // Three near misses: a class name one letter off, a string object that merely holds the right
    // name, and a header naming object 2 as root while the document has id 1.
    nrbf::test::Writer near;
    near.header(1).typed_class(1, "PaintDotNet.Documemt", {}, 0).end();
    nrbf::test::Writer text;
    text.header(1).string_object(1, "PaintDotNet.Document").end();
    nrbf::test::Writer other_root;
    other_root.header(2).typed_class(1, "PaintDotNet.Document", {}, 0).end();
    EXPECT_EQ(root_error(near.out), "the graph's root is not a Paint.NET document");
    EXPECT_EQ(root_error(text.out), "the graph's root is not a Paint.NET document");
    EXPECT_EQ(root_error(other_root.out), "the graph's root is not a Paint.NET document");
    EXPECT_EQ(root_error(small_graph()), "root");
}

TEST(PdnUserMetadata, ReadsBothLayoutsAndTheExifTagsAmongThem) {
    DocSpec items;
    items.layers = {LayerSpec{.width = 1, .height = 1, .bgra = {1, 2, 3, 4}}};
    items.metadata = {{"a", "1"}, {"b", ""}, {"a", "2"}};
    items.old_metadata = {{"ignored", {"x"}}};
    EXPECT_EQ(read_user_metadata(pdn_of(items)),
              (std::vector<std::pair<std::string, std::string>>{{"a", "1"}, {"b", ""}, {"a", "2"}}));

    DocSpec old = items;
    // The newer layout wins when both are present, as the first half shows with its "ignored" key,
    // so it must be empty for the old one to be read. There a key with two values becomes two
    // pairs, and a key without values disappears.
    old.metadata.clear();
    old.old_metadata = {{"k", {"v1", "v2"}}, {"e", {}}, {"m", {"w"}}};
    EXPECT_EQ(read_user_metadata(pdn_of(old)),
              (std::vector<std::pair<std::string, std::string>>{{"k", "v1"}, {"k", "v2"}, {"m", "w"}}));

    EXPECT_THROW((void)read_user_metadata(pdn_file("", {})), std::runtime_error);
}

TEST(PdnUserMetadata, ExifBlockPutsEachTagInItsDirectory) {
    const Bytes make = as_bytes(std::string("Cam\0", 4));
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"other", "<exif id=\"271\" type=\"2\" len=\"4\" value=\"Q2FtAA==\" />"},
        exif_pair(0, 271, 2, make),                       // Make, IFD0
        exif_pair(1, 271, 2, as_bytes("Other")),          // repeated: the first stays
        exif_pair(2, 33434, 5, rational(1, 250)),         // ExposureTime, Exif
        exif_pair(3, 40091, 1, as_bytes("t")),            // XPTitle, IFD0
        exif_pair(4, 34665, 4, Bytes{1, 0, 0, 0}),        // pointer: never copied
        exif_pair(5, 2, 5, rational(1, 2), 6),            // 6 bytes of RATIONAL: no element
        exif_pair(6, 4, 5, rational(3, 1), 12),           // 12 bytes: one element
        exif_pair(7, 282, 5, Bytes{72, 0, 0, 0}, 8),      // padded with zeros
        exif_pair(8, 305, 14, as_bytes("x")),             // type out of range
        {"$exif.tag9", "<exif id=\"+5\" type=\"2\" len=\"1\" value=\"eA==\" />"},
    };
    // Entries are filtered by form here: the key must look like an EXIF key, the id must be plain
    // digits, the type must be in range and the length must hold one whole element. The repeated
    // tag 271 and the pointer tag still count among the seven; dropping them is left to
    // exif_from_user_metadata.
    const std::vector<detail::ExifEntry> entries = detail::exif_entries(pairs);
    ASSERT_EQ(entries.size(), 7u);
    EXPECT_EQ(entries[5].tag, 4);
    EXPECT_EQ(entries[5].count, 1u);
    EXPECT_EQ(entries[5].bytes, rational(3, 1));
    EXPECT_EQ(entries[6].bytes, (Bytes{72, 0, 0, 0, 0, 0, 0, 0}));

    const Bytes block = exif_from_user_metadata(pairs);
    ASSERT_GE(block.size(), 8u);
    EXPECT_EQ(block[0], 'I');
    const std::optional<metadata::TiffStream> stream = metadata::parse_tiff(block);
    ASSERT_TRUE(stream);
    const metadata::TiffIfd* ifd0 = stream->find(metadata::IfdKind::ifd0);
    const metadata::TiffIfd* exif = stream->find(metadata::IfdKind::exif);
    const metadata::TiffIfd* gps = stream->find(metadata::IfdKind::gps);
    ASSERT_TRUE(ifd0 && exif && gps);
    EXPECT_EQ(stream->string_value(*ifd0->find(271)), "Cam");
    ASSERT_NE(ifd0->find(40091), nullptr);
    ASSERT_NE(ifd0->find(282), nullptr);
    EXPECT_EQ(stream->rational_value(*exif->find(33434)), (std::pair<std::int64_t, std::int64_t>{1, 250}));
    EXPECT_EQ(exif->find(40091), nullptr);
    // Tag 4 goes to the GPS directory by its low number. Tag 2 would have gone there too, but 6
    // bytes are less than the 8 of one RATIONAL.
    ASSERT_NE(gps->find(4), nullptr);
    EXPECT_EQ(gps->find(2), nullptr);

    EXPECT_TRUE(exif_from_user_metadata({{"plain", "x"}}).empty());
}

}  // namespace
}  // namespace velmor::pdn
