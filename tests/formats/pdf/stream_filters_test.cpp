// The stream filters: chains that stop at an image codec, Flate with and
// without its zlib header, cut short, capped and stopped early, LZW and the
// other decoders against Ghostscript's encoders, and the PNG and TIFF
// predictors against rows ImageMagick wrote.

#include "formats/pdf/stream_filters.h"

#include "formats/own_codec_test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

namespace velmor::pdf {
namespace {

using test::Bytes;
using namespace std::string_view_literals;

// The length comes from the view, so zero bytes inside survive only if the view was made with the
// sv suffix or an explicit size. A plain literal ends at its first zero.
Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// zlib's deflate: with the zlib header (window_bits 15) or raw (-15).
Bytes deflated(const Bytes& data, int window_bits = 15) {
    // The zeroed structure makes zlib use its default allocator.
    z_stream stream{};
    deflateInit2(&stream, 6, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY);
    // deflateBound is an upper limit for the output, so the single call with Z_FINISH below has
    // room to complete. It has to come after the initialisation, as the limit depends on the
    // settings.
    Bytes out(deflateBound(&stream, static_cast<uLong>(data.size())));
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    // Cut from the limit to the bytes really written. This reads the stream's total, so it stands
    // before deflateEnd.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Text with repeats and noise, long enough to take LZW past every width change.
Bytes sample_data(std::size_t words, std::uint32_t seed = 5) {
    // The output of this engine is fixed by the standard, and the plain remainder below avoids the
    // library's distributions, which are not. The same arguments therefore give the same bytes in
    // every run, and tests call this again to get their expected data.
    std::mt19937 random(seed);
    // The last word starts with a zero byte, so its length must be given.
    const std::vector<std::string_view> vocabulary = {"alpha ", "beta ", "gamma\n", "delta", std::string_view("\0\xff", 2)};
    Bytes data;
    for (std::size_t i = 0; i < words; ++i) {
        const std::string_view word = vocabulary[random() % vocabulary.size()];
        data.insert(data.end(), word.begin(), word.end());
        // About one word in seven is followed by a random byte, which breaks up the repeats.
        if (random() % 7 == 0) {
            data.push_back(static_cast<std::uint8_t>(random()));
        }
    }
    return data;
}

FilterStep step(std::string_view name, Dictionary parms = {}) {
    return FilterStep{filter_kind_from_name(name), std::string(name), std::move(parms)};
}

// The data run through one of Ghostscript's encoding filters, named with
// its parameters as PostScript, such as "<< /EarlyChange 0 >> /LZWEncode".
Bytes ghostscript_encoded(const Bytes& data, const std::string& filter) {
    const test::ScratchFolder folder("velmor-pdf-filters");
    test::write_bytes(folder / "in", data);
    // readstring returns false once a read comes up short, but it still leaves the part it read.
    // The loop writes that part before it exits, so the tail of the input is not lost. Closing the
    // filter makes it write its end marker.
    const std::string program = "/o (" + (folder / "out").string() + ") (w) file " + filter +
                                " filter def /i (" + (folder / "in").string() +
                                ") (r) file def /b 4096 string def "
                                "{ i b readstring exch o exch writestring not { exit } if } loop o closefile quit";
    // The program stands in single quotes for the shell, so the filter text must not contain one.
    // NOSAFER lets the PostScript open the files by name.
    const test::CommandOutput output = test::run_command("gs -q -dNOSAFER -dNODISPLAY -c '" + program + "' 2>&1");
    EXPECT_EQ(output.status, 0) << "gs failed (is ghostscript installed?): " << output.text;
    return test::read_bytes(folder / "out");
}

TEST(PdfStreamFilters, NamesAndKinds) {
    struct Case {
        std::string_view name;
        FilterKind kind;
    };
    // Names are matched exactly, with case. Most filters here also have a short form, but JPX is
    // not one: only JPXDecode names that codec. An empty name means no filter, which is not the
    // same as an unsupported one.
    const std::vector<Case> cases = {
        {"", FilterKind::none},          {"FlateDecode", FilterKind::flate},   {"Fl", FilterKind::flate},
        {"LZWDecode", FilterKind::lzw},  {"LZW", FilterKind::lzw},             {"ASCII85Decode", FilterKind::ascii85},
        {"A85", FilterKind::ascii85},    {"ASCIIHexDecode", FilterKind::ascii_hex},
        {"AHx", FilterKind::ascii_hex},  {"RunLengthDecode", FilterKind::run_length},
        {"RL", FilterKind::run_length},  {"Crypt", FilterKind::crypt},         {"DCTDecode", FilterKind::dct},
        {"DCT", FilterKind::dct},        {"JPXDecode", FilterKind::jpx},       {"JPX", FilterKind::unsupported},
        {"CCITTFaxDecode", FilterKind::ccitt_fax},                             {"CCF", FilterKind::ccitt_fax},
        {"JBIG2Decode", FilterKind::jbig2},                                    {"flatedecode", FilterKind::unsupported},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(filter_kind_from_name(c.name), c.kind) << c.name;
    }
    EXPECT_EQ(image_codec_extension(FilterKind::dct), "jpg");
    EXPECT_EQ(image_codec_extension(FilterKind::jpx), "jp2");
    // JBIG2 is a codec whose data gets no file extension.
    EXPECT_EQ(image_codec_extension(FilterKind::jbig2), "");
    EXPECT_TRUE(filter_is_image_codec(FilterKind::ccitt_fax));
    EXPECT_FALSE(filter_is_image_codec(FilterKind::unsupported));
}

TEST(PdfStreamFilters, ChainsStopAtImageCodecsAndAtFailures) {
    const Bytes data = sample_data(300);
    const Bytes packed = deflated(data);
    struct Case {
        const char* what;
        Bytes input;
        std::vector<FilterStep> chain;
        Bytes data;
        // The image codec at which the chain stopped, with the data still encoded by it, or none
        // when the chain ran through.
        FilterKind codec;
        std::string_view warning;
    };
    // Order matters in the two DCT cases. With Flate first the data is inflated and then handed
    // over as DCT; with DCT first the chain stops at once and the later Flate step is not run, so
    // the packed bytes come back. A failed step that leaves no data ends the chain with its
    // warning, while an empty result without a warning does not.
    const std::vector<Case> cases = {
        {"empty chain", packed, {}, packed, FilterKind::none, ""},
        {"flate then dct", packed, {step("FlateDecode"), step("DCTDecode")}, data, FilterKind::dct, ""},
        {"dct then flate", packed, {step("DCTDecode"), step("FlateDecode")}, packed, FilterKind::dct, ""},
        {"hex then flate", bytes_of("78 9c 4b 4c 4a 06 00 02 4d 01 27>"), {step("AHx"), step("Fl")}, bytes_of("abc"),
         FilterKind::none, ""},
        {"JPX is no abbreviation", packed, {step("JPX")}, packed, FilterKind::none,
         "an unsupported stream filter was skipped"},
        {"crypt passes", packed, {step("Crypt"), step("FlateDecode")}, data, FilterKind::none, ""},
        {"garbage stops the chain", bytes_of("not deflate data at all"), {step("FlateDecode"), step("AHx")}, {},
         FilterKind::none, "a Flate stream could not be decompressed"},
        {"empty output without warning goes on", bytes_of(">"), {step("AHx"), step("RL")}, {}, FilterKind::none, ""},
        {"first warning wins", bytes_of("\x02" "ab"), {step("RL"), step("JPX")}, bytes_of("ab"), FilterKind::none,
         "a RunLength stream ended mid-run"},
    };
    for (const Case& c : cases) {
        const DecodeResult result = apply_filter_chain(c.input, c.chain);
        EXPECT_EQ(result.data, c.data) << c.what;
        EXPECT_EQ(result.codec, c.codec) << c.what;
        EXPECT_EQ(result.warning, c.warning) << c.what;
    }
}

TEST(PdfStreamFilters, FlateDecodesDamagedAndHeaderlessData) {
    const Bytes data = sample_data(20000);
    const Bytes zlib = deflated(data);
    // Half of the stream, so that some blocks can be decoded and the end is missing.
    Bytes truncated(zlib.begin(), zlib.begin() + static_cast<std::ptrdiff_t>(zlib.size() / 2));
    Bytes bad_checksum = zlib;
    // The last byte belongs to the Adler-32 checksum behind the data. All the data can still be
    // decoded, so the result is whole and carries a warning all the same.
    bad_checksum.back() ^= 0x55;
    struct Case {
        const char* what;
        Bytes input;
        std::string_view warning;
        // True when all the data must come back, false when only a prefix of it may.
        bool whole;
    };
    const std::vector<Case> cases = {
        {"zlib", zlib, "", true},
        {"raw deflate", deflated(data, -15), "", true},
        {"cut in the middle", truncated, "a Flate stream ended early and was decoded as far as it went", false},
        {"wrong checksum", bad_checksum, "a Flate stream ended early and was decoded as far as it went", true},
        {"garbage", bytes_of("\xff\xfe garbage"), "a Flate stream could not be decompressed", false},
    };
    for (const Case& c : cases) {
        const DecodeResult result = inflate_bytes(c.input, {});
        EXPECT_EQ(result.warning, c.warning) << c.what;
        if (c.whole) {
            EXPECT_EQ(result.data, data) << c.what;
        } else {
            // Checked first and fatally, because the comparison below reads as many bytes of the
            // original as the result has.
            ASSERT_LE(result.data.size(), data.size()) << c.what;
            EXPECT_TRUE(std::equal(result.data.begin(), result.data.end(), data.begin())) << c.what;
            // Tells the two incomplete cases apart: garbage gives nothing, but a cut stream must
            // give at least some bytes.
            EXPECT_EQ(result.data.empty(), c.warning == "a Flate stream could not be decompressed") << c.what;
        }
    }
    // An empty stream counts as empty data and not as a damaged stream.
    EXPECT_TRUE(inflate_bytes({}, {}).data.empty());
    EXPECT_TRUE(inflate_bytes({}, {}).warning.empty());
}

TEST(PdfStreamFilters, FlateStopsEarlyAndHoldsItsCap) {
    // Zeros pack so tightly that a short input expands to 4 MiB, which a decoder that ignored its
    // limits would produce in full.
    const Bytes zeros(4 << 20, 0);
    const Bytes packed = deflated(zeros);
    // The first limit is the amount the caller wants, the second the most that may be held. Output
    // may overshoot the wanted amount, but by less than 32768 bytes. Stopping there is no error,
    // and a cap of 0 does not hold the output to nothing.
    const DecodeResult start = inflate_bytes(packed, {64, 0});
    EXPECT_GE(start.data.size(), 64U);
    EXPECT_LT(start.data.size(), 64U + 32768U);
    EXPECT_TRUE(start.warning.empty());

    const DecodeResult capped = inflate_bytes(packed, {UINT64_MAX, 100000});
    // The cap is strict, unlike the wanted amount: the result stays at or below it, and falls
    // short by less than 32768 bytes.
    EXPECT_LE(capped.data.size(), 100000U);
    EXPECT_GT(capped.data.size(), 100000U - 32768U);
    EXPECT_EQ(capped.warning, "a Flate stream decoded to more data than Velmor will hold");
}

TEST(PdfStreamFilters, LzwWithBothEarlyChangesMatchesGhostscript) {
    // Enough data to take the codes from 9 bits through the wider sizes. The two settings of
    // EarlyChange differ only in when the width grows, so short data would not tell them apart.
    const Bytes data = sample_data(40000);
    for (const bool early : {false, true}) {
        const std::string filter = std::string("<< /EarlyChange ") + (early ? "1" : "0") + " >> /LZWEncode";
        const Bytes encoded = ghostscript_encoded(data, filter);
        // Stops here if Ghostscript wrote nothing useful, since the comparisons below would then
        // say little about the decoder.
        ASSERT_GT(encoded.size(), 1000U);
        const DecodeResult decoded = decode_lzw(encoded, early);
        EXPECT_EQ(decoded.warning, "") << early;
        EXPECT_EQ(decoded.data, data) << early;
        Dictionary parms;
        // The late schedule is requested with a boolean false instead of the integer 0 and must be
        // understood too.
        parms.emplace("EarlyChange", early ? Object(1) : Object(false));
        EXPECT_EQ(apply_filter(FilterKind::lzw, encoded, parms).data, data) << early;
        // Read with the other width schedule, the codes go astray after 511 entries.
        EXPECT_NE(decode_lzw(encoded, !early).data, data) << early;
    }
    // Hand-made 9-bit codes: 65 is "A", 256 clears, 257 ends, 258 is the
    // first table entry.
    struct Case {
        std::vector<int> codes;
        std::string_view data;
        std::string_view warning;
    };
    // In {65, 258, 257} code 258 is used before it is in the table. It then stands for the
    // previous string plus its first character, "AA", and the total is "AAA". In the case with 300
    // that code is read the same way and "AA" is stored as 258, so the next code adds two more. In
    // {65, 66, 258, 257, 65} entry 258 is "AB", and what follows the end code is ignored.
    const std::vector<Case> cases = {
        {{}, "", "an LZW stream ended before any data was decoded"},
        {{257}, "", ""},
        {{256, 258}, "", "an LZW stream started with an invalid code"},
        {{65, 256, 300}, "A", "an LZW stream started with an invalid code"},
        {{65, 258, 257}, "AAA", ""},
        {{65, 300, 258, 257}, "AAAAA", ""},  // a code above the next free one too
        {{65, 66, 258, 257, 65}, "ABAB", ""},
        {{65, 258}, "AAA", ""},  // runs out quietly
    };
    for (const Case& c : cases) {
        Bytes packed;
        std::uint32_t buffer = 0;
        int held = 0;
        for (const int code : c.codes) {
            // Codes are packed with the highest bit first. At most 7 bits are left over before a
            // code is added, so 16 bits of the buffer matter and older ones may be shifted out.
            buffer = (buffer << 9) | static_cast<std::uint32_t>(code);
            for (held += 9; held >= 8; held -= 8) {
                packed.push_back(static_cast<std::uint8_t>(buffer >> (held - 8)));
            }
        }
        // The last bits are moved to the top of a final byte and padded with zeros. Code 257 alone
        // becomes 0x80 0x80: its first eight bits, then the single 1 that remains.
        if (held > 0) {
            packed.push_back(static_cast<std::uint8_t>(buffer << (8 - held)));
        }
        const DecodeResult result = decode_lzw(packed, true);
        EXPECT_EQ(text_of(result.data), c.data) << c.codes.size();
        EXPECT_EQ(result.warning, c.warning) << c.codes.size();
    }
}

TEST(PdfStreamFilters, AsciiAndRunLengthDecoders) {
    const Bytes data = sample_data(2000);
    EXPECT_EQ(decode_ascii85(ghostscript_encoded(data, "/ASCII85Encode")).data, data);
    EXPECT_EQ(decode_ascii_hex(ghostscript_encoded(data, "/ASCIIHexEncode")).data, data);
    EXPECT_EQ(decode_run_length(ghostscript_encoded(data, "0 /RunLengthEncode")).data, data);
    // One byte repeated far beyond the 128 that a single run can hold, so the encoder has to write
    // a series of repeat runs, which the mixed data above seldom calls for.
    const Bytes runs(5000, 'x');
    EXPECT_EQ(decode_run_length(ghostscript_encoded(runs, "0 /RunLengthEncode")).data, runs);

    struct Case {
        DecodeResult (*decode)(std::span<const std::uint8_t>);
        std::string_view input;
        std::string_view data;
        std::string_view warning;
    };
    // A length byte above 128 repeats the next byte 257 minus that many times. 0x81 is 129 and
    // gives 128, the longest run.
    const std::string q128(128, 'q');
    // Seven ASCII85 characters are a group of five for 4 bytes and a rest of two for 1 more, but a
    // rest of one cannot hold a byte and is reported. A z inside a group is skipped. An odd last
    // hex digit is padded with 0, so "4" becomes 0x40, "@". The run-length strings are split
    // because a hex escape would swallow a following a or b, and the sv suffix keeps their zero
    // bytes.
    const std::vector<Case> cases = {
        {decode_ascii85, "<~87cURDZ~>", "Hello", ""},
        {decode_ascii85, "87cU\nR DZ", "Hello", ""},
        {decode_ascii85, "z!!!!!~ ignored", std::string_view("\0\0\0\0\0\0\0\0", 8), ""},
        {decode_ascii85, "!!z!!!", std::string_view("\0\0\0\0", 4), ""},
        {decode_ascii85, "87cURD", "Hell", "an ASCII85 stream ended with an incomplete group"},
        {decode_ascii85, "s8W-!", "\xff\xff\xff\xff", ""},
        {decode_ascii_hex, "4142 43>44", "ABC", ""},
        {decode_ascii_hex, "414>", "A@", ""},
        {decode_ascii_hex, "4x1 g", "A", ""},
        {decode_run_length, "\x02" "abc" "\xfe" "z" "\x80" "junk"sv, "abczzz", ""},
        {decode_run_length, "\x05" "ab"sv, "ab", "a RunLength stream ended mid-run"},
        {decode_run_length, "\x00" "a" "\xff"sv, "a", "a RunLength stream ended mid-run"},
        {decode_run_length, "\x81" "q"sv, q128, ""},
    };
    for (const Case& c : cases) {
        const DecodeResult result = c.decode(bytes_of(c.input));
        EXPECT_EQ(text_of(result.data), c.data) << c.input;
        EXPECT_EQ(result.warning, c.warning) << c.input;
    }
}

// The filtered rows of a PNG that ImageMagick wrote with adaptive row
// filters, its IDAT data inflated.
struct PngRows {
    int width = 0;
    int channels = 0;
    int depth = 0;
    // Each row starts with its filter type byte, ahead of the sample bytes.
    Bytes filtered;
    Bytes pixels;  // what ImageMagick decodes
};

PngRows imagemagick_png_rows(const std::string& options, int channels, int depth) {
    const test::ScratchFolder folder("velmor-pdf-png");
    const std::string map = channels == 3 ? "rgb" : "gray";
    // The fixed seed asks for the same picture each time, and filter 5 lets the encoder choose a
    // filter type per row.
    const std::string made = test::run_command("/usr/bin/convert -size 37x23 -seed 4 plasma:fractal " + options +
                                               " -define png:compression-filter=5 -depth " + std::to_string(depth) +
                                               " " + test::shell_quoted(folder / "rows.png") + " 2>&1")
                                 .text;
    const Bytes png = test::read_bytes(folder / "rows.png");
    // 33 bytes are the 8 of the signature and the 25 of the header chunk, so a usable file must be
    // longer.
    EXPECT_GT(png.size(), 33U) << made;
    PngRows rows{37, channels, depth, {}, {}};
    Bytes idat;
    // Starts behind the signature. A chunk takes at least 12 bytes, so a shorter rest is not read
    // as one.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::size_t length =
            (std::size_t{png[at]} << 24) | (std::size_t{png[at + 1]} << 16) | (std::size_t{png[at + 2]} << 8) | png[at + 3];
        // The image data may be split over several IDAT chunks that form a single zlib stream, so
        // the parts are joined before they are inflated.
        if (std::string_view(reinterpret_cast<const char*>(&png[at + 4]), 4) == "IDAT") {
            idat.insert(idat.end(), png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                        png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
        }
        // The 12 bytes are the length, the type and the checksum around the chunk's data.
        at += 12 + length;
    }
    rows.filtered = inflate_bytes(idat, {}).data;
    // Error output is not redirected into this text, as it would mix with the pixels. MSB gives
    // 16-bit samples the byte order that PNG uses.
    const std::string raw = test::run_command("/usr/bin/convert " + test::shell_quoted(folder / "rows.png") +
                                              " -depth " + std::to_string(depth) + " -endian MSB " + map + ":-")
                                .text;
    rows.pixels = Bytes(raw.begin(), raw.end());
    return rows;
}

TEST(PdfStreamFilters, PngPredictorsUndoImageMagickRows) {
    for (const auto& [options, channels, depth] :
         std::vector<std::tuple<std::string, int, int>>{{"", 3, 8}, {"", 3, 16}, {"-colorspace gray", 1, 8}}) {
        const PngRows rows = imagemagick_png_rows(options, channels, depth);
        std::set<int> types;
        // For the 16-bit colour picture this is 37 x 3 x 16 / 8 = 222. The division is exact
        // because only whole-byte depths are used here.
        const std::size_t row_bytes = static_cast<std::size_t>(rows.width * channels * depth / 8);
        // The stride is one more than the row, which lands on the type byte each time.
        for (std::size_t at = 0; at < rows.filtered.size(); at += row_bytes + 1) {
            types.insert(rows.filtered[at]);
        }
        // With a single type in the file the comparison below would pass without trying the other
        // filters.
        EXPECT_GE(types.size(), 3U) << "the rows should mix filter types";
        Dictionary parms;
        // The value only has to select the PNG family: the type byte of each row decides how that
        // row is undone.
        parms.emplace("Predictor", Object(15));
        parms.emplace("Colors", Object(channels));
        parms.emplace("BitsPerComponent", Object(depth));
        parms.emplace("Columns", Object(rows.width));
        // The rows are packed again so that decoding and predictor run together through the same
        // entry as for a real stream.
        const DecodeResult undone = apply_filter(FilterKind::flate, deflated(rows.filtered), parms);
        EXPECT_EQ(undone.warning, "");
        EXPECT_EQ(undone.data, rows.pixels) << channels << " channels, " << depth << " bits";
    }
}

TEST(PdfStreamFilters, PredictorRowsAndParameters) {
    struct Case {
        const char* what;
        Bytes data;
        int predictor, colors, bits, columns;
        Bytes expected;
        std::string_view warning;
    };
    // TIFF adds the sample of the same colour to the left and starts afresh in each row: 10 20
    // then 1 2 gives 11 22, and the next row begins again with 3 4. At 16 bits the sum is taken
    // over the pair of bytes and wraps: 0x01FF + 2 is 0x0201, adding 0xFFFF gives 0x0200, and 2
    // more gives 0x0202.
    const std::vector<Case> cases = {
        {"none", {1, 2, 3}, 1, 1, 8, 3, {1, 2, 3}, ""},
        {"tiff 8-bit, two colours", {10, 20, 1, 2, 3, 4, 5, 6}, 2, 2, 8, 2, {10, 20, 11, 22, 3, 4, 8, 10}, ""},
        {"tiff short last row", {1, 1, 1, 1, 7, 1}, 2, 1, 8, 4, {1, 2, 3, 4, 7, 8}, ""},
        {"tiff 16-bit", {0x01, 0xFF, 0x00, 0x02, 0xFF, 0xFF, 0x00, 0x02}, 2, 1, 16, 4,
         {0x01, 0xFF, 0x02, 0x01, 0x02, 0x00, 0x02, 0x02}, ""},
        {"tiff sub-byte", {0x12, 0x34}, 2, 1, 4, 4, {0x12, 0x34}, "a TIFF predictor with sub-byte samples was left undecoded"},
        {"png types 0 to 4 and 7", {0, 10, 20, 1, 1, 1, 2, 5, 5, 3, 2, 2, 4, 1, 1, 7, 9, 9}, 10, 1, 8, 2,
         {10, 20, 1, 2, 6, 7, 5, 8, 6, 9, 9, 9}, ""},
        {"png partial row", {0, 1, 2, 2, 5}, 12, 1, 8, 2, {1, 2, 6}, ""},
        {"png lone type byte", {0, 1, 2, 2, 5, 2, 0}, 12, 1, 8, 2, {1, 2, 6, 4}, ""},
        {"png parameters clamped", {0, 1, 2, 3}, 15, 0, 99, -5, {1, 2}, ""},
        {"png huge columns take what is there", {2, 1, 2, 3}, 15, 32, 16, 2147483647, {1, 2, 3}, ""},
    };
    // In the PNG rows, average turns 2 2 below 6 7 into 2 + 3 = 5 and 2 + (5 + 7) / 2 = 8. Paeth
    // then picks the value above both times, giving 1 + 5 = 6 and 1 + 8 = 9. The unknown type 7 is
    // copied as it stands. The clamped parameters make rows of two data bytes, so the trailing 3
    // is a type byte without data. Huge columns must not lead to an overflow or to a row of that
    // size.
    for (const Case& c : cases) {
        const DecodeResult result = undo_predictor(c.data, c.predictor, c.colors, c.bits, c.columns);
        EXPECT_EQ(result.data, c.expected) << c.what;
        EXPECT_EQ(result.warning, c.warning) << c.what;
    }
    // The decoder's warning wins over the predictor's; no predictor runs on empty data.
    Dictionary parms;
    parms.emplace("Predictor", Object(2));
    parms.emplace("BitsPerComponent", Object(4));
    // Cut short so that the decoder has a warning of its own while some data is left for the
    // predictor. The check after the next shows that the predictor alone would warn as well.
    Bytes truncated = deflated(sample_data(500));
    truncated.resize(truncated.size() / 2);
    EXPECT_EQ(apply_filter(FilterKind::flate, truncated, parms).warning,
              "a Flate stream ended early and was decoded as far as it went");
    EXPECT_EQ(apply_filter(FilterKind::flate, deflated(sample_data(50)), parms).warning,
              "a TIFF predictor with sub-byte samples was left undecoded");
    // Replaces the entry, which emplace would leave alone. A predictor that is no whole number
    // leaves the data as decoded.
    parms.insert_or_assign("Predictor", Object(1.5));
    EXPECT_EQ(apply_filter(FilterKind::flate, deflated(sample_data(50)), parms).data, sample_data(50));
}

}  // namespace
}  // namespace velmor::pdf
