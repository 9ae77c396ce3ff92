// Reading an opened PDF file: objects by reference with the one rescan when
// an offset is wrong, reference chains and loops, object streams, stream
// lengths that are indirect, wrong or circular, filter chains and stream
// data with early stops, and the page tree with inherited attributes, loops,
// depth and the recovery of pages without a tree.

#include "formats/pdf/pdf_file.h"
#include "pdf_test_files.h"
#include "support/comma_decimal_locale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <string_view>

#include <zlib.h>

namespace velmor::pdf {
namespace {

using sample::open_text;
using sample::PdfText;
using Box = std::array<double, 4>;

// Packs data in the zlib format that FlateDecode reads. The buffer starts at the worst-case size
// from compressBound; compress then writes the real length into size, and the string is cut to it,
// so that callers can use its size as the stream's Length.
std::string deflated(std::string_view data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
             static_cast<uLong>(data.size()));
    out.resize(size);
    return out;
}

// A file with the catalog (1) and the page-tree root (2) from the given
// texts, the other objects as given, and a table over all of them.
std::string file_with(std::string_view pages_root, const std::vector<std::pair<std::uint32_t, std::string>>& rest) {
    PdfText pdf;
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add(2, pages_root);
    for (const auto& [number, body] : rest) {
        pdf.add(number, body);
    }
    // The Size is fixed whatever the object numbers are. The depth tests use numbers well above
    // 100 and still expect those objects to be read.
    pdf.table("/Size 100 /Root 1 0 R");
    return pdf.text;
}

TEST(PdfObjectAccess, LookupsRescanOnceAndIgnoreGenerations) {
    PdfText pdf;
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add(2, "<< /Type /Pages /Kids [3 0 R] >>");
    pdf.add(3, "<< /Type /Page >>");
    pdf.add(7, "(seven)");
    pdf.add(8, "(eight)");
    // Object 10 gathers the references to follow: 11 and 12 point at each other, while 13 leads
    // through 14 to a string.
    pdf.add(10, "[10 0 R 11 0 R 12 0 R 11 0 R 13 0 R]");
    pdf.add(11, "12 0 R");
    pdf.add(12, "11 0 R");
    pdf.add(13, "14 0 R");
    pdf.add(14, "(end of chain)");
    pdf.add(15, "(fifteen)");
    std::map<std::uint32_t, std::size_t> offsets = pdf.offsets;
    pdf.offsets[7] = offsets[8];  // object 7 listed at the header of object 8
    pdf.table("/Size 15 /Root 1 0 R");
    const auto opened = open_text(pdf.text);
    ASSERT_TRUE(opened.file);
    const File& file = *opened.file;
    // Opening reads only objects whose offsets are right, so the one rescan is still unused at
    // this point.
    ASSERT_FALSE(file.rescanned);
    EXPECT_EQ(file.object({8, 5}).string(), "eight");  // the generation is never compared
    EXPECT_EQ(file.object({7, 0}).string(), "seven");  // found after one rescan
    EXPECT_TRUE(file.rescanned);
    EXPECT_TRUE(opened.warnings.empty());
    // A number that no object has reads as null instead of failing.
    EXPECT_TRUE(file.object({99, 0}).is_null());

    const Array& chain = *file.object({10, 0}).array();
    EXPECT_TRUE(file.resolve(chain[1]).is_null());  // 11 -> 12 -> 11 ...
    // The depth counter has to return to zero even after a loop was given up, or later lookups
    // would start with part of their allowance gone.
    EXPECT_EQ(file.resolve_depth, 0);
    EXPECT_EQ(file.resolve(chain[4]).string(), "end of chain");
    // A value that is not a reference comes back as it is.
    EXPECT_EQ(file.resolve(Object(7)).integer(), 7);

    // A second mismatch after the rescan gives null.
    file.locations[15] = file.locations.at(14);
    EXPECT_TRUE(file.object({15, 0}).is_null());
}

TEST(PdfObjectAccess, ObjectStreamsAreMatchedByNumber) {
    // Both streams list object 9; the cross-reference stream gives it to the
    // second. Object 4 is assigned to stream 5 at an index that is wrong.
    const std::string first_data = "9 0 4 13 (first nine) (four)";
    const std::string second_data = "9 0 (second nine)";
    PdfText pdf;
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add(2, "<< /Type /Pages /Kids [3 0 R] >>");
    pdf.add(3, "<< /Type /Page /Contents 4 0 R >>");
    // First is the length of the pair list, here the 9 bytes of "9 0 4 13 ". Offsets count from
    // there: "(first nine)" and a space fill 13 bytes, so offset 13 lands on "(four)".
    pdf.add(5, "<< /Type /ObjStm /N 2 /First 9 /Length " + std::to_string(first_data.size()) + " >>\nstream\n" +
                   first_data + "\nendstream");
    const std::string packed = deflated(second_data);
    pdf.add(6, "<< /Type /ObjStm /N 1 /First 4 /Filter /FlateDecode /Length " + std::to_string(packed.size()) +
                   " >>\nstream\n" + packed + "\nendstream");
    std::string rows;
    // One row in the layout W [1 2 1]: a type byte, two bytes with the high one first, and a last
    // byte. Offsets must therefore stay below 65536. Type 1 gives a byte offset, type 2 an object
    // stream's number and an index in it.
    const auto row = [&](unsigned type, unsigned second, unsigned third) {
        rows.push_back(static_cast<char>(type));
        rows.push_back(static_cast<char>(second >> 8));
        rows.push_back(static_cast<char>(second & 0xFF));
        rows.push_back(static_cast<char>(third));
    };
    // The rows carry no object numbers. Their order has to follow Index [1 9], one row each for
    // objects 1 to 9.
    row(1, unsigned(pdf.offsets[1]), 0);
    row(1, unsigned(pdf.offsets[2]), 0);
    row(1, unsigned(pdf.offsets[3]), 0);
    // Stream 5 holds two objects, so index 7 does not exist. Object 4 can only be found by looking
    // for its number in the stream's pair list.
    row(2, 5, 7);
    row(1, unsigned(pdf.offsets[5]), 0);
    row(1, unsigned(pdf.offsets[6]), 0);
    // Taken before object 7 is appended, because its own row and the startxref entry both need the
    // offset at which it will begin.
    const std::size_t at = pdf.text.size();
    row(1, unsigned(at), 0);
    row(2, 5, 0);  // 8: listed by no stream
    row(2, 6, 0);
    pdf.text += "7 0 obj\n<< /Type /XRef /W [1 2 1] /Index [1 9] /Size 10 /Root 1 0 R /Length " +
                std::to_string(rows.size()) + " >>\nstream\n" + rows + "\nendstream\nendobj\nstartxref\n" +
                std::to_string(at) + "\n%%EOF\n";
    const auto opened = open_text(pdf.text);
    ASSERT_TRUE(opened.file);
    const File& file = *opened.file;
    // The wrong index and the unlisted object are settled inside the object streams, without
    // falling back to a scan of the file.
    EXPECT_FALSE(file.rescanned);
    EXPECT_EQ(file.object({9, 0}).string(), "second nine");
    EXPECT_EQ(file.object({4, 0}).string(), "four");
    EXPECT_TRUE(file.object({8, 0}).is_null());
    EXPECT_EQ(file.get(file.pages.at(0).dictionary, "Contents").string(), "four");
    // Object 8 is listed although it reads as null: the numbers come from the table, not from what
    // could be loaded.
    EXPECT_EQ(file.object_numbers(), (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(PdfObjectAccess, ObjectStreamsInsideObjectStreamsAreRefused) {
    // Object k claimed by object stream k + 1, 200,000 times over.
    PdfText pdf;
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add(2, "<< /Type /Pages /Kids [3 0 R] >>");
    pdf.add(3, "<< /Type /Page /Contents 10 0 R >>");
    std::string rows;
    // Rows of five bytes for W [1 3 1]. The middle field needs three bytes because the stream
    // numbers go up to 200010, too large for two.
    const auto row = [&](unsigned type, unsigned second) {
        rows += {static_cast<char>(type), static_cast<char>(second >> 16), static_cast<char>(second >> 8),
                 static_cast<char>(second), '\0'};
    };
    for (const std::uint32_t number : {1u, 2u, 3u}) {
        row(1, static_cast<unsigned>(pdf.offsets[number]));
    }
    constexpr unsigned kClaims = 200000;
    for (unsigned number = 10; number < 10 + kClaims; ++number) {
        // Unpacking object 10 would need object 11, which would need 12, and so on. Following the
        // claims by recursion would nest 200,000 calls and could exhaust the stack.
        row(2, number + 1);
    }
    const std::size_t at = pdf.text.size();
    // Index holds two ranges: three rows from object 1 and the claims from object 10. The numbers
    // between them are left out, among them 4, this stream itself.
    pdf.text += "4 0 obj\n<< /Type /XRef /W [1 3 1] /Index [1 3 10 " + std::to_string(kClaims) +
                "] /Size 300000 /Root 1 0 R /Length " + std::to_string(rows.size()) + " >>\nstream\n" + rows +
                "\nendstream\nendobj\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
    const auto opened = open_text(pdf.text);
    ASSERT_TRUE(opened.file);
    EXPECT_FALSE(opened.file->rescanned);
    // The refusal is a plain null, and the page that names object 10 as its contents is kept.
    EXPECT_TRUE(opened.file->object({10, 0}).is_null());
    EXPECT_EQ(opened.file->pages.size(), 1u);
}

TEST(PdfObjectAccess, ObjectStreamsPastTheBudgetStayPacked) {
    // 20 MiB of numbers from 20 KiB of Flate data: more than 16 MiB plus
    // eight times the file, so the stream is not unpacked; a small one is.
    for (const std::size_t pairs : {std::size_t{1000}, std::size_t{10} << 20}) {
        // The pair list "5 0 " takes 4 bytes, matching First 4 below, so object 5 starts at the
        // bracket.
        std::string data = "5 0 [";
        // Each pair adds two bytes and the text around them six, so the large case never has to
        // regrow the string.
        data.reserve(2 * pairs + 8);
        for (std::size_t i = 0; i < pairs; ++i) {
            data += "0 ";
        }
        data += "]";
        const std::string packed = deflated(data);
        PdfText pdf;
        pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.add(2, "<< /Type /Pages /Kids [3 0 R] >>");
        pdf.add(3, "<< /Type /Page /Contents 5 0 R >>");
        pdf.add(4, "<< /Type /ObjStm /N 1 /First 4 /Filter /FlateDecode /Length " + std::to_string(packed.size()) +
                       " >>\nstream\n" + packed + "\nendstream");
        std::string rows;
        for (const std::uint32_t number : {1u, 2u, 3u, 4u}) {
            const auto offset = static_cast<unsigned>(pdf.offsets[number]);
            rows += {'\x01', static_cast<char>(offset >> 16), static_cast<char>(offset >> 8), static_cast<char>(offset),
                     '\0'};
        }
        // Object 5 as a row: type 2, stream number 4 in three bytes, index 0.
        rows += {'\x02', '\0', '\0', '\x04', '\0'};
        const std::size_t at = pdf.text.size();
        pdf.text += "6 0 obj\n<< /Type /XRef /W [1 3 1] /Index [1 5] /Size 7 /Root 1 0 R /Length " +
                    std::to_string(rows.size()) + " >>\nstream\n" + rows + "\nendstream\nendobj\nstartxref\n" +
                    std::to_string(at) + "\n%%EOF\n";
        const auto opened = open_text(pdf.text);
        ASSERT_TRUE(opened.file);
        const Array* numbers = opened.file->object({5, 0}).array();
        if (pairs == 1000) {
            ASSERT_NE(numbers, nullptr);
            // The small stream goes through the same path, which shows that the null for the large
            // one comes from its size and not from a badly built file.
            EXPECT_EQ(numbers->size(), pairs);
        } else {
            EXPECT_EQ(numbers, nullptr);
        }
        // Losing the page's contents must not lose the page.
        EXPECT_EQ(opened.file->pages.size(), 1u);
    }
}

TEST(PdfObjectAccess, StreamLengths) {
    struct Case {
        std::string_view label;
        std::string length;  // the Length entry's text
        std::string data;    // between "stream\n" and "endstream"
        std::string expected;
    };
    // A Length holds when only white space separates its end from "endstream"; otherwise the
    // keyword is searched for. Length 3 would give "hel" but "lo" follows, so the search finds
    // "hello". Length 15 over 9 bytes of data ends six letters into the keyword. The search drops
    // line ends before the keyword but keeps spaces, as the missing Length shows.
    const std::vector<Case> cases = {
        {"exact", "5", "hello\n", "hello"},
        {"indirect, stored after the stream", "21 0 R", "hello\n", "hello"},
        {"refers to the stream itself", "20 0 R", "hello\r\n", "hello"},
        {"ten too large", "15", "hello\r\n\r\n", "hello"},
        {"too short", "3", "hello\n", "hello"},
        {"missing", "null", "hello  \n", "hello  "},
        {"negative", "-4", "hello\n", "hello"},
        {"exact with padding", "5", "hello    endstream", "hello"},
    };
    for (const Case& c : cases) {
        // Object 21 exists in every case, but only the indirect one refers to it. A Length of 20 0
        // R asks for the very stream being read, which must end in the search instead of a loop.
        const std::string text = file_with("<< /Type /Pages /Kids [] >>",
                                           {{20, "<< /Length " + c.length + " >>\nstream\n" + c.data + "endstream"},
                                            {21, "5"}});
        const auto opened = open_text(text);
        ASSERT_TRUE(opened.file) << c.label;
        const File& file = *opened.file;
        const Object& stream = file.object({20, 0});
        ASSERT_NE(stream.stream(), nullptr) << c.label;
        EXPECT_EQ(stream.stream()->object_number, 20u);
        EXPECT_EQ(sample::text_of(file.raw_stream_bytes(stream)), c.expected) << c.label;
        // There is no filter, so the decoded data must equal the raw bytes.
        EXPECT_EQ(sample::text_of(file.stream_data(stream).data), c.expected) << c.label;
    }

    // Without "endstream" the data runs to the end of the file.
    PdfText pdf;
    pdf.add(1, "<< /Type /Catalog >>");
    pdf.table("/Root 1 0 R");
    // Appended after the table was written, so the table does not list object 9 and it has to be
    // found by scanning. Its Length reaches far past the end, where only three bytes are left.
    pdf.text += "9 0 obj << /Length 100 >>\nstream\nabc";
    const auto opened = open_text(pdf.text);
    const Object& cut = opened.file->object({9, 0});
    EXPECT_EQ(sample::text_of(opened.file->raw_stream_bytes(cut)), "abc");
    // Asking for the bytes of something that is not a stream gives empty data, not a failure.
    EXPECT_TRUE(opened.file->raw_stream_bytes(Object(5)).empty());
    EXPECT_TRUE(opened.file->stream_data(Object(5)).data.empty());
}

TEST(PdfObjectAccess, FilterChains) {
    struct Case {
        std::string_view label;
        std::string entries;
        std::vector<std::pair<FilterKind, std::int64_t>> steps;  // kind and its "Predictor" (0 for none)
    };
    // Parameters in an array pair with filters by position, while a single dictionary goes to the
    // first filter. In [5 /DCTDecode] the 5 yields no step but still uses up position 0, so
    // DCTDecode gets the second entry, Predictor 4. Dropping the 5 before pairing would give it
    // the null.
    const std::vector<Case> cases = {
        {"none", "", {}},
        {"one name", "/Filter /FlateDecode /DecodeParms << /Predictor 12 >>", {{FilterKind::flate, 12}}},
        {"one name, parameters in an array", "/Filter /LZW /DecodeParms [<< /Predictor 2 >>]", {{FilterKind::lzw, 2}}},
        {"abbreviated keys", "/F /AHx /DP << /Predictor 3 >>", {{FilterKind::ascii_hex, 3}}},
        {"array with parameters per step",
         "/Filter [/ASCII85Decode /FlateDecode] /DecodeParms [null << /Predictor 15 >>]",
         {{FilterKind::ascii85, 0}, {FilterKind::flate, 15}}},
        {"a dictionary serves the first step only", "/Filter [/FlateDecode /RunLengthDecode] /DecodeParms << /Predictor 11 >>",
         {{FilterKind::flate, 11}, {FilterKind::run_length, 0}}},
        {"non-names keep their place", "/Filter [5 /DCTDecode] /DecodeParms [null << /Predictor 4 >>]",
         {{FilterKind::dct, 4}}},
        {"indirect", "/Filter 30 0 R /DecodeParms [31 0 R]", {{FilterKind::flate, 10}}},
        {"a number", "/Filter 7", {}},
    };
    for (const Case& c : cases) {
        // The single byte x is not valid data for most of these filters. That does not matter,
        // because the chain is read from the dictionary and nothing is decoded.
        const std::string text =
            file_with("<< /Type /Pages /Kids [] >>", {{20, "<< " + c.entries + " /Length 1 >>\nstream\nx\nendstream"},
                                                       {30, "/Fl"},
                                                       {31, "<< /Predictor 10 >>"}});
        const auto opened = open_text(text);
        const File& file = *opened.file;
        const std::vector<FilterStep> chain = file.filter_chain(file.object({20, 0}));
        // Has to stop the test on a mismatch, as the loop indexes both lists by the length of the
        // chain.
        ASSERT_EQ(chain.size(), c.steps.size()) << c.label;
        for (std::size_t i = 0; i < chain.size(); ++i) {
            EXPECT_EQ(chain[i].kind, c.steps[i].first) << c.label << " " << i;
            const auto predictor = chain[i].parms.find("Predictor");
            // A step without parameters counts as predictor 0, matching the table.
            EXPECT_EQ(predictor == chain[i].parms.end() ? 0 : predictor->second.integer(), c.steps[i].second)
                << c.label << " " << i;
        }
    }

    // A chain of 40 filters keeps the first 32.
    std::string names = "/AHx";
    // One hex filter and 39 run-length filters make 40.
    for (int i = 1; i < 40; ++i) {
        names += " /RL";
    }
    const auto opened = open_text(file_with(
        "<< /Type /Pages /Kids [] >>", {{20, "<< /Filter [" + names + "] /Length 1 >>\nstream\nx\nendstream"}}));
    const std::vector<FilterStep> chain = opened.file->filter_chain(opened.file->object({20, 0}));
    ASSERT_EQ(chain.size(), 32u);
    // The hex filter stands only at the front, so finding it there shows that the tail was cut and
    // not the head.
    EXPECT_EQ(chain.front().kind, FilterKind::ascii_hex);
    EXPECT_EQ(chain.back().kind, FilterKind::run_length);
}

TEST(PdfObjectAccess, StreamDataStopsEarlyOnlyForPlainFlate) {
    // The rows come to 188,890 bytes, so a stop after 64 is clearly told apart from a full decode.
    std::string plain;
    for (int i = 0; i < 20000; ++i) {
        plain += "row " + std::to_string(i) + "\n";
    }
    const std::string packed = deflated(plain);
    // A PNG "up" predictor over one-column rows: every row is 0x02 and a byte.
    std::string rows;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        rows.push_back('\x02');
        // The predictor stores the difference from the byte above, and the row above the first
        // counts as zero. Differences wrap at 256: "r" is 114 and "o" is 111, so the second row
        // stores 253, and 114 + 253 wraps back to 111.
        rows.push_back(static_cast<char>(i == 0 ? plain[0] : plain[i] - plain[i - 1]));
    }
    const std::string packed_rows = deflated(rows);
    const std::string text = file_with(
        "<< /Type /Pages /Kids [] >>",
        {{20, "<< /Filter /FlateDecode /Length " + std::to_string(packed.size()) + " >>\nstream\n" + packed +
                  "\nendstream"},
         {21, "<< /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 1 >> /Length " +
                  std::to_string(packed_rows.size()) + " >>\nstream\n" + packed_rows + "\nendstream"},
         {22, "<< /Type /Metadata /Length 4 >>\nstream\n<x/>\nendstream"}});
    const auto opened = open_text(text);
    const File& file = *opened.file;
    const Object& flate = file.object({20, 0});
    const Object& predicted = file.object({21, 0});
    EXPECT_EQ(sample::text_of(file.stream_data(flate).data), plain);
    // Read without limits, both streams must give the same text, so the early stops below start
    // from data known to decode.
    EXPECT_EQ(sample::text_of(file.stream_data(predicted).data), plain);

    InflateLimits first_bytes;
    first_bytes.stop_after = 64;
    const DecodeResult early = file.stream_data(flate, first_bytes);
    // For plain Flate the limit is a point after which inflating may stop, not an exact length.
    // More than 64 bytes may arrive, but they must be a true beginning of the text.
    EXPECT_GE(early.data.size(), 64u);
    EXPECT_LT(early.data.size(), plain.size());
    EXPECT_EQ(sample::text_of(early.data), plain.substr(0, early.data.size()));
    const DecodeResult cut = file.stream_data(predicted, first_bytes);
    // With a predictor the limit applies to the finished bytes and is exact. Every row inflates to
    // two bytes for one of text, so stopping the inflating itself at 64 would leave only about 32.
    EXPECT_EQ(sample::text_of(cut.data), plain.substr(0, 64));
    // Data shorter than the limit comes back whole.
    EXPECT_EQ(sample::text_of(file.stream_data(file.object({22, 0}), first_bytes).data), "<x/>");
}

// Edges in the order left, bottom, right, top. As a call it can stand inside the test macros,
// where the commas of a bare brace list would split the arguments.
Box box(double l, double b, double r, double t) { return {l, b, r, t}; }

TEST(PdfPageTree, InheritedAttributesRotationAndBoxes) {
    // Node 3 also lists its parent 2 and itself as kids, and both must be skipped. The numbers
    // under Font only mark which Resources dictionary a page ended up with.
    const std::string text = file_with(
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /MediaBox [0 0 500 400] /Rotate 90 /Resources << /Font 1 >> >>",
        {{3, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R 7 0 R 2 0 R 3 0 R] /CropBox [10 10 300 300] >>"},
         {4, "<< /Type /Page /MediaBox [612 792 0 0] /Rotate -90 /Resources << /Font 2 >> >>"},
         {5, "<< /Type /Page /Rotate 45 >>"},
         {6, "<< /Type /Page /CropBox [600 600 700 700] /Rotate 540 >>"},
         {7, "<< /Type /Page /Kids [8 0 R] /CropBox [20 300 400 5] >>"},
         {8, "<< /Type /Page >>"}});
    const auto opened = open_text(text);
    const File& file = *opened.file;
    // Kids that loop back are passed over silently and do not count as an unreadable tree.
    EXPECT_TRUE(opened.warnings.empty());
    struct Expected {
        std::uint32_t object;
        Box media;
        Box crop;
        int rotate;
        std::int64_t font;
    };
    // Pages come in walking order, so the kids of node 3 precede page 4. Rotate 45 is no quarter
    // turn and gives 0, not the inherited 90; 540 gives 180 and -90 gives 270. Reversed corners
    // are sorted. Page 4 is not below node 3, so it does not get that CropBox and uses its media
    // box. Object 8 is absent because its parent 7 counts as a page.
    const std::vector<Expected> expected = {
        {5, box(0, 0, 500, 400), box(10, 10, 300, 300), 0, 1},
        {6, box(0, 0, 500, 400), box(0, 0, 500, 400), 180, 1},   // crop outside the media box
        {7, box(0, 0, 500, 400), box(20, 5, 400, 300), 90, 1},  // a page even with kids
        {4, box(0, 0, 612, 792), box(0, 0, 612, 792), 270, 2},
    };
    ASSERT_EQ(file.pages.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Page& page = file.pages[i];
        EXPECT_EQ(page.dictionary.dictionary(), file.object({expected[i].object, 0}).dictionary()) << i;
        EXPECT_EQ(page.media_box, expected[i].media) << i;
        EXPECT_EQ(page.crop_box, expected[i].crop) << i;
        EXPECT_EQ(page.rotate, expected[i].rotate) << i;
        // Page 4 has its own Resources, which replace the inherited ones, hence 2 and not 1.
        EXPECT_EQ(page.resources.get("Font").integer(), expected[i].font) << i;
    }
}

TEST(PdfPageTree, DepthLoopsFloodsAndRecovery) {
    {
        // 70 levels of inner nodes, each with a page: pages down to depth 64.
        std::vector<std::pair<std::uint32_t, std::string>> nodes;
        for (std::uint32_t level = 1; level <= 70; ++level) {
            const std::uint32_t node = 100 + level;
            // The deeper node comes before the page in each list, so the walk goes all the way
            // down before it collects any page. The pages above the limit must survive the branch
            // being cut off below.
            nodes.emplace_back(node, "<< /Type /Pages /Kids [" + std::to_string(node + 1) + " 0 R " +
                                         std::to_string(300 + level) + " 0 R] >>");
            nodes.emplace_back(300 + level, "<< /Type /Page >>");
        }
        const auto opened = open_text(file_with("<< /Type /Pages /Kids [101 0 R] >>", nodes));
        // The root has depth 1 and level n depth n + 1, so level 63 is the last one read and gives
        // page 63.
        EXPECT_EQ(opened.file->pages.size(), 63u);  // the node at depth 64 holds the last one
    }
    {
        // Inner nodes shared by both kids of their parent, 60 levels deep,
        // would be 2^60 walks.
        std::vector<std::pair<std::uint32_t, std::string>> nodes;
        for (std::uint32_t level = 1; level <= 60; ++level) {
            const std::string next = std::to_string(100 + level + 1) + " 0 R ";
            // Both kids are the same node, so the number of routes doubles at each level while
            // there are only 60 nodes. The test finishes only if repeated visits are cut short.
            nodes.emplace_back(100 + level, "<< /Type /Pages /Kids [" + next + next + "] >>");
        }
        nodes.emplace_back(161, "<< /Type /Pages /Kids [] >>");
        const auto opened = open_text(file_with("<< /Type /Pages /Kids [101 0 R] >>", nodes));
        ASSERT_TRUE(opened.file);
        EXPECT_TRUE(opened.file->pages.empty());
    }
    {
        // 30,000 direct kids give 20,000 pages.
        std::string kids;
        for (int i = 0; i < 30000; ++i) {
            // These pages are written straight into the array and have no object numbers, so
            // nothing marks them as already seen. Only a limit on the count can stop the flood.
            kids += "<< /Type /Page >> ";
        }
        const auto opened = open_text(file_with("<< /Type /Pages /Kids [" + kids + "] >>", {}));
        EXPECT_EQ(opened.file->pages.size(), 20000u);
    }
    {
        // No tree: the page objects in object-number order, nothing
        // inherited, and the warning.
        PdfText pdf;
        pdf.add(1, "<< /Type /Catalog /Outlines 2 0 R >>");
        pdf.add(2, "<< /Type /Outlines >>");
        // Added before object 4 so that the order in the file differs from the order of the
        // numbers; the recovered pages have to follow the numbers.
        pdf.add(9, "<< /Type /Page /MediaBox [0 0 10 20] /Rotate 90 /Resources 11 0 R >>");
        pdf.add(4, "<< /Type /Page >>");
        pdf.add(11, "<< /ProcSet [/PDF] >>");
        pdf.table("/Root 1 0 R");
        const auto opened = open_text(pdf.text);
        const File& file = *opened.file;
        ASSERT_EQ(file.pages.size(), 2u);
        EXPECT_EQ(file.pages[0].dictionary.dictionary(), file.object({4, 0}).dictionary());
        // A page without a MediaBox gets 612 by 792.
        EXPECT_EQ(file.pages[0].media_box, box(0, 0, 612, 792));
        EXPECT_EQ(file.pages[1].media_box, box(0, 0, 10, 20));
        EXPECT_EQ(file.pages[1].crop_box, box(0, 0, 10, 20));
        // The recovery does not take over the page's own Rotate 90, though it does read its boxes
        // and Resources.
        EXPECT_EQ(file.pages[1].rotate, 0);
        // Resources is a reference here and must have been followed to object 11.
        EXPECT_NE(file.pages[1].resources.get("ProcSet").array(), nullptr);
        EXPECT_EQ(opened.warnings,
                  std::vector<std::string>{"The PDF page tree was unreadable; pages were recovered individually."});
    }
    {
        // Page objects whose offsets are wrong: reading them during the
        // recovery rebuilds the locations under the walk.
        PdfText pdf;
        pdf.add(1, "<< /Type /Catalog >>");
        pdf.add(4, "<< /Type /Page >>");
        pdf.add(5, "<< /Type /Page >>");
        pdf.add(6, "<< /Type /Page >>");
        // Objects 4 and 6 now lead to each other's headers while 5 stays right. The first mismatch
        // sets off the rescan in the middle of the recovery, so a walk that held on to the old
        // locations would be reading a replaced table.
        std::swap(pdf.offsets[4], pdf.offsets[6]);
        pdf.table("/Root 1 0 R");
        const auto opened = open_text(pdf.text);
        EXPECT_TRUE(opened.file->rescanned);
        // Each page is found once, neither lost nor doubled when the locations change.
        EXPECT_EQ(opened.file->pages.size(), 3u);
        EXPECT_EQ(opened.file->resolve_depth, 0);
    }
}

TEST(PdfPageTree, RealBoxesIgnoreACommaDecimalLocale) {
    const std::string text =
        file_with("<< /Type /Pages /Kids [3 0 R] >>", {{3, "<< /Type /Page /MediaBox [0.5 -1.25 612.75 792.125] >>"}});
    // Set only after the text is built, so the locale affects the reading alone. A parser that
    // followed it would stop at the point and read 612.75 as 612.
    VELMOR_COMMA_DECIMAL_LOCALE(comma, LC_ALL);
    const auto opened = open_text(text);
    ASSERT_EQ(opened.file->pages.size(), 1u);
    // The fractions are halves, quarters and eighths, which a double holds exactly, so the boxes
    // can be compared without a tolerance.
    EXPECT_EQ(opened.file->pages[0].media_box, box(0.5, -1.25, 612.75, 792.125));
}

}  // namespace
}  // namespace velmor::pdf
