/*
 * Checks two layers of path storage: the conversion between vector paths and fixed-size Photoshop
 * path records, and the placing of those records in a document's image resources. Malformed input
 * is built byte by byte with the record helpers, so it does not depend on the writer, while
 * well-formed input mostly comes from the writer through records_of. Resource tests serialise a
 * list, parse it into a document, change the document, then let the upsert call edit a list in
 * place. Several tests feed the list from one upsert into the next, so the order of their
 * statements matters. Id 1025 holds the work path, 2999 names the clipping path, and the other ids
 * from 2000 up hold saved paths.
 */
#include "formats/psd/document_path_resources.h"

#include "formats/psd/document_reader.h"
#include "formats/psd/image_resources.h"
#include "formats/psd/path_records.h"
#include "formats/psd/psd_write_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Ids = std::vector<std::uint16_t>;

// Stores big-endian, as PSD files do: 0x0102 becomes the bytes 01 02. It overwrites existing bytes
// without a bounds check, so the buffer must already reach at + 2.
void put_u16(Bytes& out, std::size_t at, std::uint16_t value) {
    out[at] = static_cast<std::uint8_t>(value >> 8);
    out[at + 1] = static_cast<std::uint8_t>(value);
}

// Same contract as put_u16 with four bytes. The shifts run 24, 16, 8, 0, so the highest byte lands
// first.
void put_u32(Bytes& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    }
}

// One 26-byte record: the selector, then (for a length record) the count,
// the operation and the group.
Bytes length_record(std::uint16_t selector, std::uint16_t count, std::int16_t operation, std::uint32_t group) {
    Bytes record(kPathRecordSize, 0);
    put_u16(record, 0, selector);
    put_u16(record, 2, count);
    // The cast keeps the two's complement bits, so an operation of -1 is stored as FF FF and -2 as
    // FF FE. Bytes 6 to 11 stay zero.
    put_u16(record, 4, static_cast<std::uint16_t>(operation));
    put_u32(record, 12, group);
    return record;
}

// Builds a corner knot whose two handles lie on the anchor. The same point is written three times,
// at bytes 2, 10 and 18, which with the selector fills the 26 bytes exactly: 2 + 3 * 8.
Bytes knot_record(std::uint16_t selector, double x, double y, int width, int height) {
    Bytes record(kPathRecordSize, 0);
    put_u16(record, 0, selector);
    for (std::size_t at : {2U, 10U, 18U}) {
        // Vertical comes before horizontal in each point, and each is scaled by its own canvas
        // side. Swapping them would go unnoticed on a square canvas with x equal to y.
        put_u32(record, at, static_cast<std::uint32_t>(path_coordinate_to_fixed(y, height)));
        put_u32(record, at + 4, static_cast<std::uint32_t>(path_coordinate_to_fixed(x, width)));
    }
    return record;
}

Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// Walks the corners in the order (x0, y0), (x1, y0), (x1, y1), (x0, y1). Both handles of each
// anchor repeat its position, so the edges are straight, and the tests rely on index 2 being the
// (x1, y1) corner.
VectorPath rectangle(double x0, double y0, double x1, double y1) {
    PathSubpath subpath;
    for (const auto& [x, y] : {std::pair{x0, y0}, std::pair{x1, y0}, std::pair{x1, y1}, std::pair{x0, y1}}) {
        subpath.anchors.push_back(PathAnchor{x, y, x, y, x, y, false});
    }
    return VectorPath{{subpath}};
}

ImageResource resource(std::uint16_t id, Bytes payload, std::string name = {}) {
    ImageResource r;
    r.id = id;
    r.name = std::move(name);
    r.payload = std::move(payload);
    return r;
}

// Runs the real writer, so the result starts with its two fill rule records before the first
// length record.
Bytes records_of(const VectorPath& path, int width, int height) {
    Bytes out;
    append_path_records(out, path, width, height);
    return out;
}

// Gives the first resource with that id, or null. The pointer refers into the list, so it must not
// be used after the list has been changed.
const ImageResource* find(const std::vector<ImageResource>& list, std::uint16_t id) {
    for (const ImageResource& r : list) {
        if (r.id == id) {
            return &r;
        }
    }
    return nullptr;
}

// Keeps list order and duplicates, which lets a test compare both the set of ids and their
// placing.
Ids ids_of(const std::vector<ImageResource>& list) {
    Ids ids;
    for (const ImageResource& r : list) {
        ids.push_back(r.id);
    }
    return ids;
}

// A document of that size whose paths are read from the resources.
Document read_paths(const std::vector<ImageResource>& list, int width = 100, int height = 50) {
    Document document(width, height, PixelFormat::rgba8());
    // The list goes through its serialised form first, so the parser sees the same kind of bytes
    // it gets from a file.
    parse_document_path_resources(document, write_image_resources(list));
    return document;
}

// One bad record rejects the whole stream: the case with selector 9 starts with a valid subpath
// and still gives nothing. Clipboard records and a tail too short to be a record are passed over
// instead.
TEST(PsdPathRecords, MalformedStreamsGiveNothingAndOddRecordsAreSkipped) {
    const struct {
        const char* what;
        Bytes bytes;
        bool reads;
    } cases[] = {
        {"an empty subpath", length_record(0, 0, 1, 0), true},
        {"a subpath missing its knot", length_record(0, 1, 1, 0), false},
        {"more knots than announced", joined({length_record(0, 1, 1, 0), knot_record(2, 1, 1, 10, 10),
                                              knot_record(2, 2, 2, 10, 10)}),
         false},
        {"a knot before any length record", knot_record(2, 1, 1, 10, 10), false},
        {"a selector above 8", joined({length_record(0, 0, 1, 0), length_record(9, 0, 0, 0)}), false},
        {"an operation of 4", length_record(0, 0, 4, 0), false},
        {"an operation of -2", length_record(0, 0, -2, 0), false},
        {"a length record cutting a subpath short",
         joined({length_record(0, 2, 1, 0), knot_record(2, 1, 1, 10, 10), length_record(3, 0, 1, 1)}), false},
        {"a clipboard record among knots",
         joined({length_record(0, 1, 1, 0), length_record(7, 0, 0, 0), knot_record(2, 1, 1, 10, 10)}), true},
        {"trailing bytes shorter than a record", joined({length_record(0, 0, 1, 0), Bytes(25, 0xFF)}), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_records(c.bytes, 0, 10, 10).has_value(), c.reads) << c.what;
    }
    // Index 8 is the clipboard case, so a case inserted before it shifts this lookup. The check
    // shows that the record between length and knot neither ends the subpath nor counts as its one
    // knot.
    const std::optional<VectorPath> clipboard = parse_records(cases[8].bytes, 0, 10, 10);
    ASSERT_TRUE(clipboard);
    ASSERT_EQ(clipboard->subpaths.size(), 1U);
    EXPECT_EQ(clipboard->subpaths[0].anchors.size(), 1U);
    // The 25 stray bytes that were ignored after a full record are refused when they are all there
    // is, since a resource needs at least one whole record.
    EXPECT_FALSE(parse_path_resource_records(Bytes(25, 0), 10, 10));
}

TEST(PsdPathRecords, GroupsContinueWithTheOperationOfTheirFirstSubpath) {
    VectorPath path = rectangle(1, 2, 3, 4);
    path.subpaths.push_back(path.subpaths[0]);
    path.subpaths[0].operation = PathCombineOp::subtract;
    path.subpaths[0].shape_group = 5;
    path.subpaths[1].operation = PathCombineOp::subtract;
    path.subpaths[1].shape_group = 5;
    path.subpaths[1].closed = false;
    const Bytes bytes = records_of(path, 10, 10);
    // Two fill rule records, then length, four knots, length, four knots.
    ASSERT_EQ(bytes.size(), 12 * kPathRecordSize);
    // The first length record follows two fill rule records, at byte 52. The second follows five
    // more records, one length and four knots, at byte 182.
    const std::size_t first = 2 * kPathRecordSize;
    const std::size_t second = 7 * kPathRecordSize;
    // The low byte of the operation is 2 for subtract. The field at bytes 6 and 7 is 1 on the
    // subpath that opens the group and 0 on the one that continues it.
    EXPECT_EQ(bytes[first + 5], 2);
    EXPECT_EQ(bytes[first + 7], 1);
    // Selector 3 is the length record of an open subpath; a closed one has 0.
    EXPECT_EQ(bytes[second + 1], 3);
    // The second subpath shares group 5, so its operation is written as -1 and not as a repeated
    // subtract. The reader has to take subtract back from the group's first subpath, which the
    // round trip below checks.
    EXPECT_EQ((Bytes{bytes[second + 4], bytes[second + 5]}), (Bytes{0xFF, 0xFF}));
    EXPECT_EQ(bytes[second + 7], 0);
    EXPECT_EQ(bytes[second + kPathRecordSize + 1], 5);  // open, not smooth
    const std::optional<VectorPath> back = parse_records(bytes, 0, 10, 10);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->subpaths[1].operation, PathCombineOp::subtract);

    // -1 after a subpath of another group reads as exclude.
    const Bytes other_group = joined({length_record(0, 0, 2, 1), length_record(0, 0, -1, 2)});
    const std::optional<VectorPath> read = parse_records(other_group, 0, 10, 10);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->subpaths[1].operation, PathCombineOp::exclude);
}

TEST(PsdPathRecords, CoordinatesComeBackWithinTheFixedPointStep) {
    VectorPath path = rectangle(12.25, 7.5, 987.125, 433.0625);
    // The handles are moved off their anchors so that a mix-up between the three points of a knot
    // shows. The negative out_y also proves that points outside the canvas survive, which needs a
    // signed fixed-point value.
    path.subpaths[0].anchors[1].in_x = 500.3;
    path.subpaths[0].anchors[1].out_y = -20.7;
    path.subpaths[0].anchors[2].smooth = true;
    path.path_fill_rule = 1;
    const std::optional<VectorPath> back = parse_records(records_of(path, 1000, 500), 0, 1000, 500);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->subpaths.size(), 1U);
    EXPECT_EQ(back->path_fill_rule, 1);
    const auto& want = path.subpaths[0].anchors;
    const auto& got = back->subpaths[0].anchors;
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        // Coordinates are stored as fractions of the canvas side in steps of 1 / 2^24, and
        // 16777216 is 2^24. On a side of 1000 one step is about 0.00006 pixels, which is the error
        // allowed here.
        EXPECT_NEAR(got[i].x, want[i].x, 1000.0 / 16777216.0);
        EXPECT_NEAR(got[i].in_x, want[i].in_x, 1000.0 / 16777216.0);
        EXPECT_NEAR(got[i].y, want[i].y, 500.0 / 16777216.0);
        EXPECT_NEAR(got[i].out_y, want[i].out_y, 500.0 / 16777216.0);
        EXPECT_EQ(got[i].smooth, want[i].smooth);
    }
    // Reading against a height of 0 must still succeed. The stored fraction is multiplied by the
    // height, so every y collapses to 0.
    const std::optional<VectorPath> flat = parse_records(records_of(path, 1000, 500), 0, 1000, 0);
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->subpaths[0].anchors[2].y, 0.0);
}

TEST(PsdPathRecords, ASubpathTooLongForItsLengthRecordFailsTheSave) {
    VectorPath path;
    // The knot count is a 16-bit field with a maximum of 65535. One more would wrap to 0 and make
    // an unreadable stream, so the writer throws.
    path.subpaths.emplace_back().anchors.resize(65536);
    Bytes out;
    EXPECT_THROW(append_path_records(out, path, 10, 10), std::runtime_error);
}

TEST(PsdDocumentPathResources, ReadingKeepsFileOrderAndSavingWritesAscendingIds) {
    const Bytes a = records_of(rectangle(1, 1, 5, 5), 100, 50);
    const Bytes b = records_of(rectangle(2, 2, 6, 6), 100, 50);
    // The ids run backwards on purpose: A has 2003 and B has 2001, so file order and id order
    // disagree.
    Document document = read_paths({resource(1005, {0, 1}), resource(2003, a, "A"), resource(2001, b, "B")});
    ASSERT_EQ(document.paths().size(), 2U);
    EXPECT_EQ(document.paths()[0].name(), "A");
    EXPECT_EQ(document.paths()[1].name(), "B");
    EXPECT_EQ(document.paths()[0].resource_id(), 2003);
    EXPECT_FALSE(document.paths()[0].dirty());

    std::vector<ImageResource> list = {resource(1005, {0, 1}), resource(2003, a, "A"), resource(2001, b, "B")};
    upsert_document_path_resources(list, document);
    // Saving reuses the two ids already held but deals them out in ascending order following the
    // document's path order. A comes first and moves from 2003 to 2001, and B takes 2003. The
    // unrelated 1005 keeps its place.
    EXPECT_EQ(ids_of(list), (Ids{1005, 2001, 2003}));
    EXPECT_EQ(find(list, 2001)->payload, a);
    EXPECT_EQ(find(list, 2001)->name, "A");
    EXPECT_EQ(find(list, 2003)->payload, b);
    EXPECT_EQ(find(list, 2003)->name, "B");
}

TEST(PsdDocumentPathResources, UnchangedPathsKeepTheirBytesAndChangedOnesAreWrittenAgain) {
    // Bytes no writer of ours makes (a clipboard record first) show a kept payload.
    const Bytes kept = joined({length_record(7, 0, 0, 0), records_of(rectangle(1, 1, 5, 5), 100, 50)});
    const Bytes work = records_of(rectangle(3, 3, 9, 9), 100, 50);
    const std::vector<ImageResource> file = {resource(2000, kept, "Kept"), resource(2001, kept, "Edited"),
                                             resource(1025, work, "stored name")};
    Document document = read_paths(file);
    ASSERT_EQ(document.paths().size(), 3U);
    // The document gives the work path a fixed name and does not show the one stored with the
    // resource.
    EXPECT_EQ(document.work_path()->name(), "Work Path");
    // Only this path is changed, so only resource 2001 may get new bytes.
    document.paths()[1].set_path(rectangle(0, 0, 1, 1));

    std::vector<ImageResource> list = file;
    upsert_document_path_resources(list, document);
    EXPECT_EQ(ids_of(list), (Ids{1025, 2000, 2001}));
    // Encoding this path afresh would put fill rule records in front and lose the leading
    // clipboard record, so equality means the old bytes were carried over.
    EXPECT_EQ(find(list, 2000)->payload, kept);
    EXPECT_EQ(find(list, 1025)->payload, work);
    EXPECT_EQ(find(list, 1025)->name, "stored name");
    EXPECT_EQ(find(list, 2001)->payload, records_of(rectangle(0, 0, 1, 1), 100, 50));

    // A new work path is written with no name; a removed saved path loses its resource.
    document.work_path()->set_path(rectangle(4, 4, 8, 8));
    document.remove_path(document.paths()[0].id());
    upsert_document_path_resources(list, document);
    // The remaining saved path keeps 2001 and does not move down to the freed 2000. Ids are only
    // redistributed when their order calls for it.
    EXPECT_EQ(ids_of(list), (Ids{1025, 2001}));
    EXPECT_EQ(find(list, 1025)->name, "");
    EXPECT_EQ(find(list, 2001)->name, "Edited");
}

TEST(PsdDocumentPathResources, ThePathsOfADocumentMadeHereGetResources) {
    Document document(100, 50, PixelFormat::rgba8());
    document.add_path(DocumentPath(document.allocate_path_id(), "One", DocumentPathKind::saved, rectangle(1, 1, 2, 2)));
    document.add_path(DocumentPath(document.allocate_path_id(), "Work Path", DocumentPathKind::work,
                                   rectangle(3, 3, 4, 4)));
    // Coordinates the fixed-point form holds exactly on this canvas.
    document.add_path(
        DocumentPath(document.allocate_path_id(), "Two", DocumentPathKind::saved, rectangle(50, 25, 75, 12.5)));
    document.paths()[2].set_clipping_path(true);
    // A path resource that does not read is no path of ours and stays.
    std::vector<ImageResource> list = {resource(2005, Bytes(30, 0xEE), "odd"), resource(2999, {1, 'Z', 0, 0, 0, 0, 1})};
    upsert_document_path_resources(list, document);
    // Path resources are sorted among the places path resources hold.
    EXPECT_EQ(ids_of(list), (Ids{1025, 2999, 2000, 2001, 2005}));
    EXPECT_EQ(find(list, 2001)->name, "Two");
    // The stale "Z" is replaced by a length byte of 3, the name, and five closing bytes.
    EXPECT_EQ(find(list, 2999)->payload, (Bytes{3, 'T', 'w', 'o', 0, 0, 0, 0, 1}));

    const Document back = read_paths(list);
    ASSERT_EQ(back.paths().size(), 3U);
    EXPECT_EQ(back.paths()[0].kind(), DocumentPathKind::work);
    EXPECT_EQ(back.paths()[1].name(), "One");
    EXPECT_FALSE(back.paths()[1].is_clipping_path());
    EXPECT_TRUE(back.paths()[2].is_clipping_path());
    // Exact equality works because the fractions are 50/100, 25/50, 75/100 and 12.5/50, all of
    // which binary fixed point holds without rounding.
    EXPECT_EQ(back.paths()[2].path(), rectangle(50, 25, 75, 12.5));

    // With no clipping path left, the resource naming one is removed and not written empty.
    document.paths()[2].set_clipping_path(false);
    upsert_document_path_resources(list, document);
    EXPECT_EQ(find(list, 2999), nullptr);
}

TEST(PsdDocumentPathResources, ClippingPathNamesAndOddResources) {
    const Bytes a = records_of(rectangle(1, 1, 5, 5), 100, 50);
    const std::string long_name(300, 'n');
    Document document(100, 50, PixelFormat::rgba8());
    document.add_path(DocumentPath(1, long_name, DocumentPathKind::saved, rectangle(1, 1, 2, 2)));
    document.paths()[0].set_clipping_path(true);
    std::vector<ImageResource> list;
    upsert_document_path_resources(list, document);
    // This reference points into the list, so it may be used only until the next upsert below.
    const Bytes& clipping = find(list, 2999)->payload;
    // The name has a single length byte, so 300 characters are cut to 255. One length byte plus
    // 255 is already even and needs no padding before the five closing bytes.
    ASSERT_EQ(clipping.size(), 1U + 255U + 5U);
    EXPECT_EQ(clipping[0], 255);
    document.paths()[0].set_name("Four");
    upsert_document_path_resources(list, document);
    // "Four" takes 1 + 4 bytes, one more pads the name field to an even 6, and five closing bytes
    // make 11.
    EXPECT_EQ(find(list, 2999)->payload.size(), 11U);

    // A 2999 naming no path marks none; a short path resource is neither read
    // nor dropped; a second work path is passed over.
    const std::vector<ImageResource> file = {resource(2000, a, "A"), resource(2999, {1, 'Q', 0, 0, 0, 0, 1}),
                                             resource(2001, Bytes(25, 0), "short"), resource(1025, a),
                                             resource(1025, records_of(rectangle(0, 0, 1, 1), 100, 50))};
    const Document read = read_paths(file);
    ASSERT_EQ(read.paths().size(), 2U);
    EXPECT_FALSE(read.paths()[0].is_clipping_path());
    // The first 1025 wins. Both sides are decoded from the same bytes, so rounding cannot make
    // them differ.
    EXPECT_EQ(read.work_path()->path(), parse_records(a, 0, 100, 50));
    std::vector<ImageResource> list2 = file;
    upsert_document_path_resources(list2, read);
    EXPECT_NE(find(list2, 2001), nullptr);
}

TEST(PsdDocumentPathResources, ALayeredFileKeepsItsPathsThroughASaveAndOpen) {
    Document document(64, 32, PixelFormat::rgba8());
    PixelBuffer pixels(64, 32, PixelFormat::rgba8());
    pixels.clear(200);
    document.add_pixel_layer("Paper", std::move(pixels));
    document.add_path(DocumentPath(document.allocate_path_id(), "Outline", DocumentPathKind::saved,
                                   rectangle(4, 4, 60, 28)));
    document.add_path(DocumentPath(document.allocate_path_id(), "Work Path", DocumentPathKind::work,
                                   rectangle(8, 8, 16, 16)));
    document.paths()[0].set_clipping_path(true);
    const Document back = DocumentIo::read(DocumentIo::write_layered_rgb8(document, {}), {});
    ASSERT_EQ(back.paths().size(), 2U);
    // The work path was added second but comes back first, because resources are written by
    // ascending id and 1025 precedes the saved path.
    EXPECT_EQ(back.paths()[0].kind(), DocumentPathKind::work);
    EXPECT_EQ(back.paths()[1].name(), "Outline");
    EXPECT_TRUE(back.paths()[1].is_clipping_path());
    EXPECT_NEAR(back.paths()[1].path().subpaths[0].anchors[2].x, 60.0, 64.0 / 16777216.0);

    // Paths live in the image resources and not in the layer section, so a flattened save keeps
    // both of them.
    const Document flat = DocumentIo::read(DocumentIo::write_flat_rgb8(document, {}), {});
    EXPECT_EQ(flat.paths().size(), 2U);
}

}  // namespace
}  // namespace velmor::psd
