// The Affinity reader on files built from the container, tree and bitmap
// layouts: the front door's messages and notices in order, the container's
// streams and filters, the class tree, and the fall-backs to the snapshot
// and the embedded preview.

#include "formats/af/af_file_builder.h"
#include "formats/af/af_reader.h"
#include "formats/af/af_reader_p.h"
#include "formats/builtin_formats.h"
#include "formats/own_codec_test_support.h"

#include <gtest/gtest.h>

namespace velmor {
namespace {

namespace af_files = test::af_files;
using af_files::Body;
using af_files::Bytes;
using af_files::Packing;

// An empty `error` means the read returned. After a throw, `document` stays default-built, while
// the notices raised before the throw are kept because the reader writes straight into this
// vector.
struct Read {
    Document document;
    std::vector<std::string> notices;
    std::string error;
};

// Turns an exception into text so that table-driven cases can compare messages and go on to the
// next case. Only exceptions derived from std::exception are caught; another type escapes to the
// test framework.
Read read(const Bytes& bytes) {
    Read result;
    try {
        result.document = af::DocumentIo::read(bytes, &result.notices);
    } catch (const std::exception& error) {
        result.error = error.what();
    }
    return result;
}

Bytes solid_rgba(int width, int height, std::array<std::uint8_t, 4> color) {
    // The cast comes first so that the product is worked out in size_t and not in int. An 8 x 8
    // picture takes 8 * 8 * 4 = 256 bytes.
    Bytes pixels(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4) std::copy(color.begin(), color.end(), pixels.begin() + i);
    return pixels;
}

Bytes preview_png(int width, int height) {
    // The picture can be rebuilt with the same test_picture(width, height, true) call, which lets
    // a test compare a preview's pixels exactly.
    return af_files::png_of(width, height, test::test_picture(width, height, true).pixels);
}

// A file whose document stream is the tree given, with a 320 x 240 preview.
Bytes file_with_tree(const Bytes& tree, std::uint16_t version = 12) {
    af_files::Container container;
    // At version 12 no newer-version notice comes first, so a test may look at the front of the
    // list for the failure it caused. Version 13 puts such a notice ahead of it.
    container.version = version;
    container.add("doc.dat", tree);
    // With a readable preview in the file, a broken tree shows up as notices on an opened document
    // and not as an error.
    container.preview_png = preview_png(320, 240);
    return container.build();
}

TEST(AffinityReader, RefusedFilesSayWhy) {
    af_files::Container no_protocol;
    no_protocol.version = 8;
    no_protocol.protocol = false;
    Bytes no_info = af_files::Container{}.build();
    // Only the four tag bytes at offset 12 change, so the rest of the container still holds
    // together and the info block check is the one that fails.
    std::memcpy(no_info.data() + 12, "#Inx", 4);
    // 1048577 entries in the first table.
    Bytes implausible = af_files::Container{}.build();
    // The header keeps the first table's offset as a little-endian 64-bit number at byte 16.
    // Reading its two low bytes is enough only while the table starts below 65536.
    const std::uint64_t table = implausible[16] | (std::uint64_t(implausible[17]) << 8);
    // The entry count sits behind 4 bytes of magic, 8 of next-table offset and 32 more, hence +44.
    // The bytes 01 00 10 00 read as 0x00100001, one above 2^20.
    implausible[table + 44] = 0x01;
    implausible[table + 45] = 0x00;
    implausible[table + 46] = 0x10;
    implausible[table + 47] = 0x00;
    // 65 tables, each naming the next.
    Bytes chained = af_files::Container{}.build();
    std::vector<std::uint64_t> starts;
    for (int i = 0; i < 65; ++i) {
        // The start is noted before the table is appended. Each table is 59 bytes: 4 magic, 8 next
        // offset, 32 zeros, a 4-byte count of 0 and 11 zeros. The next offset stays 0 until every
        // start is known.
        starts.push_back(chained.size());
        af_files::put_text(chained, "#FT3");
        af_files::put_u64(chained, 0);
        chained.resize(chained.size() + 32, 0);
        af_files::put_u32(chained, 0);
        chained.resize(chained.size() + 11, 0);
    }
    // Table i gets the start of table i + 1, low byte first. The last one, number 64, keeps its 0
    // and so ends the chain; the refusal comes from the chain's length and not from a loop.
    for (int i = 0; i < 64; ++i) {
        for (int b = 0; b < 8; ++b) chained[starts[i] + 4 + b] = static_cast<std::uint8_t>(starts[i + 1] >> (8 * b));
    }
    // Pointing the header at the first new table makes the reader walk all 65 and leaves the
    // container's own table out of the chain.
    for (int b = 0; b < 8; ++b) chained[16 + b] = static_cast<std::uint8_t>(starts[0] >> (8 * b));
    Bytes sixty_four = chained;
    // Entering the same chain at its second table leaves 64 to walk, so the two files differ by
    // one table and pin the limit from both sides.
    for (int b = 0; b < 8; ++b) sixty_four[16 + b] = static_cast<std::uint8_t>(starts[1] >> (8 * b));

    struct Case {
        const char* what;
        Bytes bytes;
        const char* message;
    };
    const Case cases[] = {
        {"three bytes", {0x00, 0xFF, 0x4B}, "Not an Affinity document"},
        {"other magic", {0x00, 0xFF, 0x4B, 0x42, 0, 0, 0, 0}, "Not an Affinity document"},
        {"no info block", no_info, "Affinity document info block is missing"},
        {"version 8 without protocol", no_protocol.build(), "Affinity document protocol block is missing"},
        {"65 chained tables", chained, "Affinity document stream table recurses"},
        {"1048577 entries", implausible, "Affinity document stream table is implausible"},
        // 64 chained tables read: no doc.dat and no preview.
        {"64 chained tables", sixty_four, "Affinity document has no embedded preview"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read(c.bytes).error, c.message) << c.what;
    }
    // Three matching bytes are too few to decide; the fourth, 0x41, completes the magic.
    EXPECT_FALSE(af::sniff(Bytes{0x00, 0xFF, 0x4B}));
    EXPECT_TRUE(af::sniff(Bytes{0x00, 0xFF, 0x4B, 0x41}));
}

// Goes through the registry's handler and not through DocumentIo, so it also covers the lookup by
// extension, the probe and the passing on of warnings.
TEST(AffinityReader, TheRegistryOpensAffinityFiles) {
    const FormatHandler* handler = builtin_format_registry().find_by_extension(".afphoto");
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->id, "velmor.formats.af");
    af_files::Container container;
    const Body bitmap =
        af_files::bitmap_body(af_files::rgba_raster(8, 8, solid_rgba(8, 8, {200, 10, 20, 255})), container, "r");
    container.add("doc.dat", af_files::document_tree(8, 8, {{"PxlN", af_files::pixel_node("Red", bitmap)}}));
    const Bytes file = container.build();
    // The probe is checked before it is called, since a handler's probe may be unset and an empty
    // one cannot be called.
    ASSERT_TRUE(handler->probe);
    EXPECT_TRUE(handler->probe(file));
    const FormatReadResult result = handler->read(file);
    // A wrong layer count must stop the test here, because the lines below index layer 0.
    ASSERT_EQ(result.document.layers().size(), 1u);
    EXPECT_EQ(result.document.layers()[0].name(), "Red");
    EXPECT_EQ(test::rgba_of(result.document.layers()[0].pixels()),
              (test::Rgba{8, 8, solid_rgba(8, 8, {200, 10, 20, 255})}));
    // A file whose layers all decode gives no notices, so a warning here would mean that part of
    // the import fell back.
    EXPECT_TRUE(result.warnings.empty());
}

TEST(AffinityReader, NoticesFollowTheEventsInOrder) {
    // Newer container, bad canvas: the version notice, the fall-back and the preview.
    {
        Body doc;
        // A width of 0 makes the canvas invalid although the tree itself parses. That is why the
        // format version, 7, is already known and can end the last notice.
        doc.f64s("DfSz", {0, 100});
        Body root;
        root.child("DocR", "DocR", doc);
        const Read result = read(file_with_tree(af_files::tree("Doc ", 7, root), 13));
        ASSERT_EQ(result.error, "");
        // The whole list is compared, so an extra, missing or reordered notice fails too.
        EXPECT_EQ(result.notices,
                  (std::vector<std::string>{
                      "This file was saved by a newer Affinity (container version 13; Velmor has been verified up "
                      "to 12); the layer import may be incomplete",
                      "Full layer import failed (Affinity document has an invalid canvas size); fell back to the "
                      "embedded preview",
                      "Imported the embedded Affinity preview only (320x240; the document's layers could not be "
                      "decoded); document format version 7"}));
        ASSERT_EQ(result.document.layers().size(), 1u);
        EXPECT_EQ(result.document.layers()[0].name(), "Affinity preview");
        EXPECT_EQ(result.document.width(), 320);
        // The preview must arrive unchanged: its own 320 x 240 size replaces the unusable canvas,
        // and its pixels match the picture it was encoded from.
        EXPECT_EQ(test::rgba_of(result.document.layers()[0].pixels()), test::test_picture(320, 240, true));
    }
    // Three spreads and 20001 nodes: the pages notice, then the layer-count failure.
    {
        // 20001 empty groups are enough to trip the layer count. The spread count of 3 is noticed
        // before the layers are built, so the pages notice survives the failure and comes first.
        std::vector<std::pair<std::string, Body>> many(20001, {"Grup", Body{}});
        // The fourth argument is the format version. With 0 the preview notice has no version at
        // its end, unlike the one in the block above.
        const Read result = read(file_with_tree(af_files::document_tree(50, 50, many, 0, true, {}, 3)));
        ASSERT_EQ(result.error, "");
        EXPECT_EQ(result.notices,
                  (std::vector<std::string>{
                      "This document has 3 pages/artboards; only the first was imported",
                      "Full layer import failed (Affinity document has an implausible number of layers); fell back "
                      "to the embedded preview",
                      "Imported the embedded Affinity preview only (320x240; the document's layers could not be "
                      "decoded)"}));
    }
}

TEST(AffinityReader, BrokenDocumentStreamsFallBackToThePreview) {
    // A valid tree for an empty 10 x 10 document; the first case drops just its last byte.
    const Bytes good = af_files::document_tree(10, 10, {});
    struct Case {
        const char* what;
        Bytes tree;
        const char* reason;
    };
    // 513 untyped classes, each holding the next.
    Bytes value{0};
    // Each of the 512 turns wraps the value in a type byte 48 and an end byte 0. Around the
    // innermost empty class that makes 513 classes in 1 + 2 * 512 = 1025 bytes.
    for (int i = 1; i < 513; ++i) {
        // The braces matter: this is one byte of value 48, while parentheses would give 48 zero
        // bytes.
        Bytes outer{48};
        outer.insert(outer.end(), value.begin(), value.end());
        outer.push_back(0);
        value = std::move(outer);
    }
    Body deep;
    deep.field(48, "Nest").raw(value);
    const Case cases[] = {
        {"cut", Bytes(good.begin(), good.end() - 1), "Affinity document tree is truncated"},
        {"bad header", Bytes{0x00, 0xFF, 0x4B, 0x54, 2, 0}, "Affinity document tree has a bad header"},
        {"513 nested classes", af_files::tree("Doc ", 1, deep), "Affinity document tree nests too deeply"},
        {"no document node", af_files::tree("Doc ", 1, Body{}), "Affinity document has no document node"},
    };
    for (const Case& c : cases) {
        const Read result = read(file_with_tree(c.tree));
        ASSERT_EQ(result.error, "") << c.what;
        // front() on an empty vector is undefined, so an empty list has to stop the test first.
        ASSERT_FALSE(result.notices.empty()) << c.what;
        // Only the first notice is checked; the one about the imported preview follows it.
        EXPECT_EQ(result.notices.front(),
                  std::string("Full layer import failed (") + c.reason + "); fell back to the embedded preview")
            << c.what;
    }
}

// A file without "doc.dat" is not treated as a failed layer import: the preview notice stands
// alone, with no "Full layer import failed" before it and no format version, as no tree was read.
TEST(AffinityReader, AMissingDocumentStreamOpensThePreview) {
    af_files::Container container;
    container.preview_png = af_files::png_of(6, 5, test::test_picture(6, 5, true).pixels, 3, true);
    container.preview_gap = 12;
    const Read result = read(container.build());
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.notices, (std::vector<std::string>{"Imported the embedded Affinity preview only (6x5; the "
                                                        "document's layers could not be decoded)"}));
    EXPECT_EQ(test::rgba_of(result.document.layers()[0].pixels()), test::test_picture(6, 5, true));
}

// These containers have no document stream, so the preview is the last thing left to open. Its
// fault therefore becomes the error of the whole read and not a notice.
TEST(AffinityReader, UnreadablePreviewsSayWhy) {
    const Bytes pixels = test::test_picture(4, 4, true).pixels;
    Bytes bad_filter = af_files::png_of(4, 4, pixels);
    struct Case {
        const char* what;
        Bytes png;
        const char* message;
    };
    const Case cases[] = {
        {"16-bit", af_files::png_of(4, 4, pixels, 1, false, 16),
         "Affinity preview image uses an unsupported PNG variant"},
        {"palette", af_files::png_of(4, 4, pixels, 1, false, 8, 3),
         "Affinity preview image uses an unsupported PNG variant"},
        {"not a PNG", Bytes{0x89, 'P', 'N', 'G', 0, 0, 0, 0}, "Affinity preview image is not a PNG"},
        {"too wide", af_files::png_of(8193, 1, Bytes(8193 * 4)), "Affinity preview image has implausible dimensions"},
    };
    for (const Case& c : cases) {
        af_files::Container container;
        container.preview_png = c.png;
        EXPECT_EQ(read(container.build()).error, c.message) << c.what;
    }
    // A row whose filter type is 5.
    Bytes raw;
    // Each row is the filter byte and 2 pixels of 4 bytes. PNG defines filter types 0 to 4, so 5
    // has no meaning, while the sizes and the zlib data stay correct.
    for (int y = 0; y < 2; ++y) {
        raw.push_back(5);
        raw.insert(raw.end(), 8, 0);
    }
    // The PNG is put together by hand so that the filter byte is the only thing wrong with it.
    // These eight bytes are the PNG signature.
    Bytes png{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes header;
    af_files::put_be32(header, 2);
    af_files::put_be32(header, 2);
    // Bit depth 8, colour type 6 (RGBA), then compression, filter method and interlace all 0. With
    // the two 4-byte sizes this fills the 13 bytes of an IHDR chunk.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    af_files::png_chunk(png, "IHDR", header);
    af_files::png_chunk(png, "IDAT", af_files::zlib_packed(raw));
    af_files::png_chunk(png, "IEND", {});
    af_files::Container container;
    container.preview_png = png;
    EXPECT_EQ(read(container.build()).error, "Affinity preview image is corrupt");
}

TEST(AffinityReader, StreamsDecodeThroughEveryPackingAndFilter) {
    Bytes data(70000);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>((i * 7) ^ (i >> 5));
    // The encoder's side of the byte delta. It runs from the end so that values[i - 1] still holds
    // its original value when it is subtracted: {10, 13, 11} becomes {10, 3, 254}. The input must
    // not be empty, or size() - 1 wraps around.
    const auto byte_delta_of = [](Bytes values) {
        for (std::size_t i = values.size() - 1; i > 0; --i)
            values[i] = static_cast<std::uint8_t>(values[i] - values[i - 1]);
        return values;
    };
    // The same for little-endian 16-bit words, modulo 65536: the words 0x0100, 0x00FF become
    // 0x0100, 0xFFFF. The first word is kept as it is, and the input needs at least one whole
    // word.
    const auto word_delta_of = [](Bytes values) {
        for (std::size_t i = (values.size() / 2) - 1; i > 0; --i) {
            const unsigned now = values[2 * i] | (values[2 * i + 1] << 8);
            const unsigned before = values[2 * i - 2] | (values[2 * i - 1] << 8);
            const unsigned delta = (now - before) & 0xFFFF;
            values[2 * i] = static_cast<std::uint8_t>(delta);
            values[2 * i + 1] = static_cast<std::uint8_t>(delta >> 8);
        }
        return values;
    };
    // Splits 32768 words into two planes, all high bytes first and then all low bytes. data[1]
    // lands in planar[0], and data[0] in planar[32768].
    Bytes planar(65536);
    for (std::size_t k = 0; k < 32768; ++k) {
        planar[k] = data[2 * k + 1];
        planar[32768 + k] = data[2 * k];
    }
    const Bytes sixty_four(data.begin(), data.begin() + 65536);
    struct Case {
        const char* what;
        Packing packing;
        std::uint8_t filter;
        Bytes stored;  // before packing
        Bytes expected;
    };
    // The top two bits of the filter select its kind: 0x40 is 1, 0x80 is 2 and 0xC0 is 3. 0xA0 is
    // kind 2 with 0x20 added; it undoes a byte delta over the planes and then weaves them back
    // into words.
    const Case cases[] = {
        {"stored", Packing::stored, 0, data, data},
        {"zlib", Packing::zlib, 0, data, data},
        {"zstd", Packing::zstd, 0, data, data},
        {"zlib byte delta", Packing::zlib, 0x40, byte_delta_of(data), data},
        {"zstd 16-bit delta", Packing::zstd, 0x80, word_delta_of(data), data},
        {"filter kind 3 is none", Packing::zlib, 0xC0, data, data},
        {"byte planes of a tile", Packing::zstd, 0xA0, byte_delta_of(Bytes(planar.begin(), planar.end())), sixty_four},
    };
    for (const Case& c : cases) {
        Bytes expected_planar = c.expected;
        if (c.filter == 0xA0) {
            // The planes become words: the stream decodes to the interleaved data.
            expected_planar = Bytes(sixty_four);
        }
        af_files::StreamPlan plan;
        plan.name = "s";
        plan.decoded = c.stored;
        plan.packing = c.packing;
        plan.filter_bits = c.filter;
        // The checksum belongs to the decoded bytes, after the filter is undone, so it is taken
        // from the expected output and not from `stored`.
        plan.crc = af_files::crc_of(expected_planar);
        plan.crc_given = true;
        af_files::Container container;
        container.add(plan);
        const Bytes file = container.build();
        const af::detail::Container parsed = af::detail::parse_container(file);
        std::vector<std::string> notices;
        EXPECT_EQ(af::detail::extract_stream(file, parsed.streams.at("s"), "s", &notices), expected_planar) << c.what;
        // No notice means the checksum matched as well; comparing the bytes alone would not show
        // that.
        EXPECT_TRUE(notices.empty()) << c.what;
    }
}

TEST(AffinityReader, StreamFaultsAreCaughtBeforeTheyCost) {
    const Bytes data(1000, 7);
    // Takes the plan by value and returns the error text, or "(no error)" on success. The
    // container is parsed outside error_of, so a fault there is not mistaken for an extraction
    // error.
    const auto extract = [](af_files::StreamPlan plan, std::vector<std::string>* notices) {
        af_files::Container container;
        container.add(plan);
        const Bytes file = container.build();
        const af::detail::Container parsed = af::detail::parse_container(file);
        return test::error_of(
            [&] { (void)af::detail::extract_stream(file, parsed.streams.at(plan.name), "x", notices); });
    };
    af_files::StreamPlan zero = af_files::stream_plan("x", data, Packing::stored);
    // One payload byte is present, yet a declared size of 0 is refused as it stands.
    zero.size = 0;
    zero.decoded = {};
    zero.payload = Bytes{1};
    EXPECT_EQ(extract(zero, nullptr), "Affinity stream 'x' has an implausible size");
    // A zlib stream that inflates past its declared size is refused, not followed.
    af_files::StreamPlan longer = af_files::stream_plan("x", Bytes(5000, 1), Packing::zlib);
    // The payload really inflates to 5000 bytes while the entry promises 1000. The zstd case below
    // does the same, since each decompressor has to stop at the declared size.
    longer.size = 1000;
    EXPECT_EQ(extract(longer, nullptr), "Affinity stream 'x' failed to decompress");
    af_files::StreamPlan zstd_longer = af_files::stream_plan("x", Bytes(5000, 1), Packing::zstd);
    zstd_longer.size = 1000;
    EXPECT_EQ(extract(zstd_longer, nullptr), "Affinity stream 'x' failed to decompress");
    af_files::StreamPlan cut = af_files::stream_plan("x", data, Packing::stored);
    // Uncompressed data must be there in full: 10 bytes cannot supply the 1000 declared.
    cut.payload = Bytes(10, 1);
    cut.size = 1000;
    EXPECT_EQ(extract(cut, nullptr), "Affinity stream 'x' is truncated");
    // The read's budget holds the decoded size.
    {
        // One byte short of the 1000 decoded bytes. The budget holds only while this object lives,
        // so the same stream opens once the block has ended.
        af::ScopedReadBudget budget(999);
        EXPECT_EQ(extract(af_files::stream_plan("x", data, Packing::zstd), nullptr),
                  "Affinity stream 'x' is larger than the memory allowed for opening");
    }
    EXPECT_EQ(extract(af_files::stream_plan("x", data, Packing::zstd), nullptr), "(no error)");

    // Compression 3 with more stored bytes than its size copies only `size` bytes.
    af_files::StreamPlan own_length = af_files::stream_plan("x", Bytes{}, Packing::stored);
    own_length.payload = Bytes(64, 9);
    own_length.size = 16;
    own_length.stored_size = 64;
    af_files::Container container;
    container.add(own_length);
    Bytes file = container.build();
    af::detail::Container parsed = af::detail::parse_container(file);
    // The record is copied so that its flags and size can be changed after parsing, which reaches
    // compression 3 without building a container for it.
    af::detail::StreamRecord record = parsed.streams.at("x");
    record.flags = 3;
    EXPECT_EQ(af::detail::extract_stream(file, record, "x", nullptr), Bytes(16, 9));
    // The other way round: 100 bytes are declared and 64 stored, so the result is the 64 stored
    // bytes followed by 36 zeros.
    record.size = 100;
    Bytes expected(100, 0);
    std::fill_n(expected.begin(), 64, std::uint8_t{9});
    EXPECT_EQ(af::detail::extract_stream(file, record, "x", nullptr), expected);

    // A damaged stream that still decompresses: its bytes and one notice.
    af_files::StreamPlan damaged = af_files::stream_plan("x", data, Packing::zlib);
    // The checksum is wrong but the data is intact. A mismatch does not stop the extraction; it
    // only adds a notice.
    damaged.crc = 1234;
    damaged.crc_given = true;
    std::vector<std::string> notices;
    EXPECT_EQ(extract(damaged, &notices), "(no error)");
    EXPECT_EQ(notices, (std::vector<std::string>{"Affinity stream 'x' failed its checksum; the file may be damaged"}));
}

TEST(AffinityReader, OldTablesTranslateTheirCodesAndTheFirstTableWins) {
    Bytes data(300);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 3);
    // The payload is stored as byte deltas because that is what the old table's code 2 stands for.
    Bytes delta = data;
    for (std::size_t i = delta.size() - 1; i > 0; --i) delta[i] = static_cast<std::uint8_t>(delta[i] - delta[i - 1]);
    const Bytes packed = af_files::zlib_packed(delta);
    // Header, two payloads, a "#FAT" table (code 2, "doc.dat") chained to a "#FT3" table naming it again.
    Bytes file = af_files::Container{}.build();
    // Keeps the first 64 bytes of a built container as the header; everything after them is laid
    // out by hand.
    file.resize(64, 0);
    af_files::put_text(file, "Prot");
    af_files::put_u32(file, 0);
    // A table entry's offset points at the "#Fil" marker in front of the payload, not at the
    // payload itself, so it is noted before the marker is written.
    const std::uint64_t first = file.size();
    af_files::put_text(file, "#Fil");
    file.insert(file.end(), packed.begin(), packed.end());
    const std::uint64_t second = file.size();
    af_files::put_text(file, "#Fil");
    // 300 zero bytes, unlike `data`, so the extracted bytes would show it if the second table's
    // entry had won.
    file.insert(file.end(), 300, 0);
    // Writes one table with one entry, id 5. The entry either carries its name or only the id, so
    // the second table refers to the stream without naming it.
    const auto table = [&](const char* magic, std::uint64_t next, std::uint64_t offset, std::uint64_t stored,
                           std::uint8_t flag, bool named) {
        af_files::put_text(file, magic);
        af_files::put_u64(file, next);
        file.resize(file.size() + 32, 0);
        af_files::put_u32(file, 1);
        file.resize(file.size() + 11, 0);
        af_files::put_u32(file, 5);
        file.push_back(named ? 0 : 1);
        af_files::put_u64(file, offset);
        af_files::put_u64(file, 300);
        af_files::put_u64(file, stored);
        af_files::put_u32(file, af_files::crc_of(data));
        file.push_back(flag);
        // Entries of the newer table have four more bytes after the flag. Writing them in a "#FAT"
        // table would shift the name that follows.
        if (std::string(magic) != "#FAT") af_files::put_u32(file, 0);
        if (named) {
            // The name's length, 7 for "doc.dat", comes before its characters.
            af_files::put_u16(file, 7);
            af_files::put_text(file, "doc.dat");
        }
    };
    const std::uint64_t fat = file.size();
    // The next offset is 0 for now, as the position of the "#FT3" table is only known once this
    // one is written; the loop below fills it in.
    table("#FAT", 0, first, packed.size(), 2, true);
    const std::uint64_t ft3 = file.size();
    table("#FT3", 0, second, 300, 0, false);
    for (int b = 0; b < 8; ++b) file[fat + 4 + b] = static_cast<std::uint8_t>(ft3 >> (8 * b));
    for (int b = 0; b < 8; ++b) file[16 + b] = static_cast<std::uint8_t>(fat >> (8 * b));
    const af::detail::Container parsed = af::detail::parse_container(file);
    ASSERT_EQ(parsed.streams.size(), 1u);
    const af::detail::StreamRecord& record = parsed.streams.at("doc.dat");
    EXPECT_EQ(record.offset, first);
    // Code 2 becomes the newer form 0x41: 0x40 is the byte delta, and the low part selects zlib,
    // which is how `packed` was made.
    EXPECT_EQ(record.flags, 0x41);
    std::vector<std::string> notices;
    EXPECT_EQ(af::detail::extract_stream(file, record, "doc.dat", &notices), data);
    EXPECT_TRUE(notices.empty());
    // The first character goes into the highest byte: 'D' 0x44, 'o' 0x6F, 'c' 0x63, 'R' 0x52. A
    // text that is not exactly four characters long gives 0.
    EXPECT_EQ(af::detail::tag_of("DocR"), 0x446F6352u);
    EXPECT_EQ(af::detail::tag_of("Doc"), 0u);
    EXPECT_EQ(af::detail::tag_of("DocRs"), 0u);
}

TEST(AffinityTree, ValuesDecodeByTheirTypes) {
    Body body;
    // Two little-endian 16-bit numbers, the value 5 and then the version 1.
    body.field(42, "Enum").raw({0x05, 0x00, 0x01, 0x00});
    // This type is stepped over and kept as AfSkipped. The fields after it decode only if exactly
    // its own bytes are consumed.
    body.field(44, "Curv").raw({0x00, 0x00});
    // Read as integers, doubles are cut towards zero, so 2.9 gives 2 and -2.9 gives -2. Any
    // rounding would show. The integer 2 read as a boolean is true.
    body.f64("Dbl ", 2.9).f64("Neg ", -2.9).i32("Two ", 2);
    // 0x80 marks an array, and the count of 10 needs two bytes. Bits are taken from the lowest up:
    // 0x05 sets elements 0 and 2, and 0x02 in the second byte sets element 9.
    body.field(41 | 0x80, "Bits").raw({10, 0, 0, 0, 0x05, 0x02});
    body.field(33, "Tupl");
    // Halves are exact in both float and double, so the expected values can be compared without a
    // tolerance.
    for (float v : {1.5f, 2.5f, 3.5f, 4.5f}) {
        std::uint32_t raw;
        std::memcpy(&raw, &v, 4);
        af_files::put_u32(body.bytes, raw);
    }
    // The third byte is the count, and the three bytes after it form a little-endian number,
    // 0x030201.
    body.field(117, "Flag").raw({0, 0, 3, 0x01, 0x02, 0x03});
    body.bytes.push_back(0x80);  // type 0 with the array flag ends the body too
    body.i32("Aftr", 1);
    const Bytes bytes = af_files::tree("Root", 3, body);
    const af::AfDocument document = af::parse_tree(bytes);
    EXPECT_EQ(document.format_version, 3u);
    const af::AfClass& root = *document.root;
    const auto* value = std::get_if<af::AfEnum>(&root.field(af::tag("Enum"))->value);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->value, 5);
    EXPECT_EQ(value->version, 1);
    EXPECT_TRUE(std::holds_alternative<af::AfSkipped>(root.field(af::tag("Curv"))->value));
    EXPECT_EQ(root.int_field(af::tag("Dbl "), 0), 2);
    EXPECT_EQ(root.int_field(af::tag("Neg "), 0), -2);
    EXPECT_TRUE(root.bool_field(af::tag("Two "), false));
    EXPECT_EQ(root.vec_field(af::tag("Bits")), (std::vector<double>{1, 0, 1, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(root.vec_field(af::tag("Tupl")), (std::vector<double>{1.5, 2.5, 3.5, 4.5}));
    EXPECT_EQ(root.int_field(af::tag("Flag"), 0), 0x030201);
    // "Aftr" was written behind the end marker, so finding it would mean that the parser had read
    // on.
    EXPECT_EQ(root.field(af::tag("Aftr")), nullptr);
}

// A type-49 element: flag 1 (new, id, blocks) or 2 (reference to id).
void shared_new(Body& body, const char* field, std::uint32_t id, const std::vector<std::pair<int, const char*>>& blocks,
                const Body& last) {
    body.field(49, field);
    body.bytes.push_back(1);
    af_files::put_u32(body.bytes, id);
    for (const auto& [kind, class_tag] : blocks) {
        body.bytes.push_back(static_cast<std::uint8_t>(kind));
        if (kind == 0) {
            af_files::put_tag(body.bytes, class_tag);
            af_files::put_u16(body.bytes, 0);
            Body dropped;
            // Blocks of kind 0 get a body of their own whose field must not appear in the finished
            // class.
            dropped.i32("Drop", 1);
            body.append_body(dropped);
        } else if (kind == 1) {
            af_files::put_tag(body.bytes, class_tag);
            body.append_body(last);
        } else {
            body.append_body(last);
        }
    }
}

// Carries only the id and no body, so what it yields depends on what was defined earlier in the
// stream.
void shared_reference(Body& body, const char* field, std::uint32_t id) {
    body.field(49, field);
    body.bytes.push_back(2);
    af_files::put_u32(body.bytes, id);
}

TEST(AffinityTree, SharedClassesAreOneObjectAndCannotContainThemselves) {
    Body last;
    last.i32("Keep", 9);
    Body body;
    // A reference ahead of its definition gives a null child and no error.
    shared_reference(body, "Earl", 7);
    shared_new(body, "Defn", 7, {{0, "AAAA"}, {0, "BBBB"}, {1, "CCCC"}}, last);
    shared_reference(body, "Ref1", 7);
    shared_reference(body, "Ref2", 7);
    const af::AfDocument document = af::parse_tree(af_files::tree("Root", 3, body));
    const af::AfClass& root = *document.root;
    EXPECT_EQ(root.child_class(af::tag("Earl")), nullptr);
    const af::AfClassPtr defined = root.child_class(af::tag("Defn"));
    ASSERT_NE(defined, nullptr);
    // The tag comes from the first block, "AAAA", while the fields come from the last one, "CCCC".
    EXPECT_EQ(defined->tag, af::tag("AAAA"));
    EXPECT_EQ(defined->shared_id, 7u);
    EXPECT_EQ(defined->int_field(af::tag("Keep"), 0), 9);
    EXPECT_EQ(defined->field(af::tag("Drop")), nullptr);
    // This compares pointers and not contents: both references must give the very object that the
    // definition made.
    EXPECT_EQ(root.child_class(af::tag("Ref1")), defined);
    EXPECT_EQ(root.child_class(af::tag("Ref2")), defined);

    // A class whose own body refers to it would be a cycle.
    Body inner;
    // Id 8 is still being read when its own body refers to it. Unlike the early reference above,
    // this is refused, because a walk down such a tree would never end.
    shared_reference(inner, "Chld", 8);
    Body looping;
    shared_new(looping, "Loop", 8, {{2, ""}}, inner);
    EXPECT_EQ(test::error_of([&] { (void)af::parse_tree(af_files::tree("Root", 3, looping)); }),
              "Affinity document tree has an invalid shared class");

    Body bad_flag;
    bad_flag.field(49, "Bad ");
    bad_flag.bytes.push_back(1);
    af_files::put_u32(bad_flag.bytes, 3);
    // After the flag for a new class and the id 3 comes a block kind of 7, which does not exist.
    bad_flag.bytes.push_back(7);
    const Bytes bytes = af_files::tree("Root", 3, bad_flag);
    // The expected offset is worked out from the tree's real length, so it does not depend on how
    // many bytes the builder writes in front.
    EXPECT_EQ(test::error_of([&] { (void)af::parse_tree(bytes); }),
              "Affinity document tree has an invalid class type flag 7 at offset " + std::to_string(bytes.size() - 1));
}

TEST(AffinityTree, RefusedEncodingsNameTheirFault) {
    struct Case {
        Bytes field;
        const char* message;
    };
    // In each case the first byte is the type and the rest is what follows the tag. The lengths
    // are little-endian: {1, 0, 0, 1} is 16777217 and {0, 0, 0, 1} is 16777216, far more than the
    // few bytes present.
    const Case cases[] = {
        {{11}, "Affinity document tree has an unhandled field type"},
        {{120}, "Affinity document tree has an unknown field type"},
        {{45 | 0x80}, "Affinity document tree has an invalid binary array"},
        {{51 | 0x80}, "Affinity document tree has an invalid embedded array"},
        {{117 | 0x80}, "Affinity document tree has an invalid flags array"},
        {{117, 0, 0, 9}, "Affinity document tree has an invalid flags count"},
        {{1 | 0x80, 1, 0, 0, 1}, "Affinity document tree has an implausible array"},
        {{43, 1, 0, 0, 1}, "Affinity document tree has an implausible string"},
        {{45, 0, 0, 0, 1}, "Affinity document tree has an implausible length"},
        {{50, 3}, "Affinity document tree has an invalid class"},
        {{49, 3}, "Affinity document tree has an invalid shared class"},
    };
    for (const Case& c : cases) {
        Body body;
        body.bytes.push_back(c.field[0]);
        af_files::put_tag(body.bytes, "Fld ");
        body.bytes.insert(body.bytes.end(), c.field.begin() + 1, c.field.end());
        // The zero bytes leave the parser something to read, so the named fault is reported and
        // not a truncated tree.
        body.bytes.resize(body.bytes.size() + 16, 0);
        EXPECT_EQ(test::error_of([&] { (void)af::parse_tree(af_files::tree("Root", 3, body)); }), c.message)
            << int(c.field[0]);
    }
}

TEST(AffinityReader, LayersWithoutPixelsOpenTheLargestSnapshotFirstFound) {
    // Two snapshot bitmaps of 10000 pixels each: the first met in the walk wins.
    af_files::Container container;
    // Adds a stream to the container on each call, so the calls must come before build(). The
    // returned bitmap holds no pixels itself: "Bckg" names the stream, whose own tree has the PNG
    // under "Data".
    const auto placed_png = [&](const std::string& stream, int width, int height, std::array<std::uint8_t, 4> color) {
        Body block;
        block.blob("Data", af_files::png_of(width, height, solid_rgba(width, height, color)));
        container.add(stream, af_files::tree("Plcd", 1, block));
        Body bitmap;
        bitmap.stream("Bckg", stream);
        return bitmap;
    };
    Body snap_list;
    // 100 x 100 and 200 x 50 are equal in area, so size cannot decide; the differing widths show
    // which one was taken.
    Body first = placed_png("snapA", 100, 100, {255, 0, 0, 255});
    Body second = placed_png("snapB", 200, 50, {0, 0, 255, 255});
    Body root_extra;
    // The walk pops the last entry first.
    root_extra.children("Snap", {{"DyBm", first}, {"Wrap", Body{}.child("Inne", "DyBm", second)}});
    const Bytes tree =
        af_files::document_tree(40, 40, {{"Junk", Body{}.str("Desc", "Odd")}}, 9, true, {}, 1, root_extra);
    container.add("doc.dat", tree);
    const Read result = read(container.build());
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.notices,
              (std::vector<std::string>{
                  "Layer 'Odd' is unsupported content; imported as an empty placeholder (not rendered)",
                  "Imported the document's saved snapshot render only (200x50; the document's layers could not be "
                  "decoded); document format version 9"}));
    ASSERT_EQ(result.document.layers().size(), 1u);
    EXPECT_EQ(result.document.layers()[0].name(), "Affinity preview");
    // The snapshot's own width, not the canvas width of 40.
    EXPECT_EQ(result.document.width(), 200);
}

}  // namespace
}  // namespace velmor

namespace velmor {
namespace {

// Damaged copies of a whole document: every one ends in a document or a
// clean refusal, never in a crash or a hang.
TEST(AffinityReader, DamagedFilesEndInADocumentOrARefusal) {
    af_files::Container container;
    Bytes pixels = test::test_picture(300, 20, true).pixels;
    const Body bitmap = af_files::bitmap_body(af_files::rgba_raster(300, 20, pixels), container, "d");
    Body mask_node = af_files::pixel_node("Masked", bitmap, {0.5, 0.1, 3, -0.1, 0.5, 4});
    // The mask has one byte for each pixel, 300 * 20 = 6000. Together with the nested group and
    // the transform it gives the damage several different structures to hit.
    mask_node.children(
        "AdCh", {{"Mask", Body{}.child("Bitm", "DyBm",
                                       af_files::bitmap_body(af_files::mask_raster(300, 20, Bytes(6000, 90)), container,
                                                             "m", Packing::zlib))}});
    Body group;
    group.str("Desc", "G").children("Chld", {{"PxlN", mask_node}, {"TxtA", Body{}}});
    // Stored without compression, so a changed byte lands in the tree itself and reaches the
    // parser, not just a decompressor.
    container.add("doc.dat",
                  af_files::document_tree(320, 40, {{"Grup", group}, {"PxlN", af_files::pixel_node("Plain", bitmap)}}),
                  Packing::stored);
    container.preview_png = preview_png(8, 8);
    const Bytes original = container.build();
    // If the undamaged file did not open, the rounds below would show nothing about damage.
    ASSERT_EQ(read(original).error, "");
    // The seed is fixed and std::mt19937 gives the same sequence everywhere, so a failing round
    // can be repeated by its number.
    std::mt19937 random(44);
    int opened = 0;
    for (int round = 0; round < 400; ++round) {
        Bytes damaged = original;
        // One to four writes. Two may hit the same position, or write the value already there, so
        // a round may change fewer bytes than this.
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < flips; ++i) {
            damaged[random() % damaged.size()] = static_cast<std::uint8_t>(random());
        }
        // Rounds 0, 7, ... 399, which is 58 of the 400, are also cut. The new length runs from 0
        // to one less than the full size, so even an empty file can occur.
        if (round % 7 == 0) {
            damaged.resize(random() % damaged.size());
        }
        const Read result = read(damaged);
        opened += result.error.empty() ? 1 : 0;
        // A refusal with any message is accepted; a document that does open must have at least one
        // layer.
        if (result.error.empty()) {
            EXPECT_GE(result.document.layers().size(), 1u) << round;
        }
    }
    // Keeps the test from passing when every damaged file is merely refused.
    EXPECT_GT(opened, 0);
}

}  // namespace
}  // namespace velmor

namespace velmor {
namespace {

// Groups defined one after another, each holding the one before: shallow in
// the file, 600 levels deep as layers. The build stops at 512 levels.
TEST(AffinityReader, SharedGroupsNestingPastTheLimitFallBack) {
    Body root_extra;
    // The ids must go up: each group refers to the one before, and a reference to an id not yet
    // defined would give null and break the chain.
    for (std::uint32_t id = 1; id <= 600; ++id) {
        Body group;
        group.str("Desc", "G" + std::to_string(id));
        // Group 1 is the innermost and has no child. The others hold an array of one element,
        // written as count 1, flag 2 for a reference, and the previous id.
        if (id > 1) {
            group.field(49 | 0x80, "Chld");
            af_files::put_u32(group.bytes, 1);
            group.bytes.push_back(2);
            af_files::put_u32(group.bytes, id - 1);
        }
        shared_new(root_extra, "Defs", id, {{1, "Grup"}}, group);
    }
    Body spread;
    spread.boolean("SprT", true);
    spread.field(49 | 0x80, "Chld");
    af_files::put_u32(spread.bytes, 1);
    spread.bytes.push_back(2);
    // Only group 600 is placed in the spread. Following the references from there leads through
    // 599 and on down to 1, one level deeper each time.
    af_files::put_u32(spread.bytes, 600);
    Body doc;
    // The canvas is valid, so the depth is what makes the import fail.
    doc.f64s("DfSz", {10, 10});
    doc.children("Chld", {{"Sprd", spread}});
    Body root;
    // The definitions go in front of the document node, so id 600 is already known when the spread
    // refers to it.
    root.raw(root_extra.bytes);
    root.child("DocR", "DocR", doc);
    const Read result = read(file_with_tree(af_files::tree("Doc ", 0, root)));
    ASSERT_EQ(result.error, "");
    ASSERT_FALSE(result.notices.empty());
    EXPECT_EQ(result.notices.front(),
              "Full layer import failed (Affinity document layers nest too deeply); fell back to the embedded preview");
}

}  // namespace
}  // namespace velmor
