// Krita archives built by the test, one per refusal, budget and document
// property; the merged image comes from ImageMagick.

#include "formats/kra/kra_reader.h"

#include "formats/builtin_formats.h"
#include "formats/format_registry.h"
#include "formats/kra/kra_test_support.h"
#include "formats/own_codec_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace velmor::kra {
namespace {

namespace kf = test::kra_files;
using Bytes = std::vector<std::uint8_t>;

// Turns one read into a comparable string: the exception's text on refusal, or "read" when a
// document comes back. Only std::runtime_error is caught, so another exception type escapes and
// fails the test. Notices are collected and dropped, so a file that opens with empty layers still
// counts as "read".
std::string failure_of(const Bytes& bytes, std::uint64_t pixel_budget = kMaxDecodedPixels) {
    try {
        std::vector<std::string> warnings;
        (void)DocumentIo::read(bytes, &warnings, {}, {}, nullptr, pixel_budget);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "read";
}

// Unlike failure_of, this lets a refusal escape as an exception, which fails the calling test. The
// list is handed on as it is, so callers that reuse it decide when to clear it.
Document read(const Bytes& bytes, std::vector<std::string>& warnings,
              std::uint64_t pixel_budget = kMaxDecodedPixels) {
    return DocumentIo::read(bytes, &warnings, {}, {}, nullptr, pixel_budget);
}

// Passing std::nullopt leaves the mimetype entry out, which is a different case from an entry
// holding an empty string.
Bytes archive_of(const std::string& maindoc, std::optional<std::string> mimetype = std::string("application/x-krita")) {
    kf::Archive archive;
    archive.mimetype = std::move(mimetype);
    archive.maindoc = maindoc;
    return archive.build();
}

// Gives the first match in list order. An empty result means that no notice starts this way, so
// comparing with "" asserts absence.
std::string notice_starting(const std::vector<std::string>& warnings, std::string_view start) {
    for (const std::string& warning : warnings) {
        if (warning.starts_with(start)) {
            return warning;
        }
    }
    return {};
}

// The refusals are compared as whole strings, so a change of wording in the reader must be
// repeated here. kUnreadable is only the start of a notice; the layer names follow it.
constexpr const char* kNotKrita = "This file is not a Krita document";
constexpr const char* kDamagedXml = "The Krita layer list (maindoc.xml) is damaged or not valid XML";
constexpr const char* kTooLarge = "The Krita file is too large to open";
constexpr const char* kUnreadable = "Layers whose pixels could not be read opened empty: ";

TEST(KritaReader, RefusesWhatIsNotAKritaDocument) {
    struct Case {
        const char* what;
        Bytes bytes;
        const char* message;
    };
    kf::Archive no_maindoc;
    no_maindoc.add("other.xml", "<DOC/>");
    // The size rows separate two refusals. A width of 300001 is rejected as a bad attribute, while
    // 65536 is a valid width and fails only on the product. 16385 x 16384 is 268451840, one row of
    // 16384 pixels above 2^28. Bytes that do not start like a zip are "not Krita", while a PK
    // start without a zip directory is reported as damage.
    const std::vector<Case> cases = {
        {"three bytes", {0x50, 0x4B, 0x03}, kNotKrita},
        {"a GIF", test::bytes_of("GIF89a and more bytes"), kNotKrita},
        {"PK and no zip", test::bytes_of("PK this is no archive at all, just text"),
         "The Krita file is damaged: its zip directory is missing or cut short"},
        {"no maindoc.xml", no_maindoc.build(), kNotKrita},
        {"maindoc.xml not XML", archive_of("<DOC><IMAGE width=\"4\""), kDamagedXml},
        {"root DOCUMENT", archive_of("<DOCUMENT><IMAGE width=\"4\" height=\"3\"/></DOCUMENT>"), kDamagedXml},
        {"no IMAGE", archive_of("<DOC><PICTURE width=\"4\" height=\"3\"/></DOC>"), kDamagedXml},
        {"width 0", archive_of(kf::maindoc("0", "3")), kDamagedXml},
        {"width abc", archive_of(kf::maindoc("abc", "3")), kDamagedXml},
        {"width 300001", archive_of(kf::maindoc("300001", "3")), kDamagedXml},
        {"height missing", archive_of("<DOC><IMAGE width=\"4\"/></DOC>"), kDamagedXml},
        {"negative height", archive_of(kf::maindoc("4", "-3")), kDamagedXml},
        // Stricter than the format's 2^31: refused before a canvas is allocated.
        {"2^28 + 16384 pixels", archive_of(kf::maindoc("16385", "16384")), kTooLarge},
        {"2^31 pixels", archive_of(kf::maindoc("65536", "32768")), kTooLarge},
    };
    for (const Case& c : cases) {
        // A file that is wrongly accepted shows up here as "read" instead of the expected
        // sentence.
        EXPECT_EQ(failure_of(c.bytes), c.message) << c.what;
    }

    // The zip reader's own refusals carry the Krita sentences.
    const auto with_maindoc = [](auto&& adjust) {
        test::ZipBuilder builder;
        builder.add_file("mimetype", "application/x-krita", false);
        test::ZipBuildEntry entry;
        entry.name = "maindoc.xml";
        entry.data = test::bytes_of(kf::maindoc(4, 3));
        entry.deflate = true;
        // The case changes the entry just before it is added, so its archive differs from the
        // others only in that one header field.
        adjust(entry);
        builder.add(std::move(entry));
        return builder.build();
    };
    // Each case breaks one field of maindoc.xml: a declared size of 5000000 bytes that the short
    // XML cannot unpack to, bit 0 of the flags, which marks encryption in a zip, and a compression
    // method the reader does not support. The last two share one sentence.
    const std::vector<Case> archive_cases = {
        {"implausible unpacked size", with_maindoc([](test::ZipBuildEntry& e) { e.declared_uncompressed = 5000000; }),
         "The Krita file is damaged: an entry cannot be unpacked"},
        {"encrypted", with_maindoc([](test::ZipBuildEntry& e) { e.flags = 1; }),
         "The Krita file uses zip features Velmor cannot read (encryption or an unknown compression)"},
        {"unknown compression", with_maindoc([](test::ZipBuildEntry& e) { e.method_override = 14; }),
         "The Krita file uses zip features Velmor cannot read (encryption or an unknown compression)"},
    };
    for (const Case& c : archive_cases) {
        EXPECT_EQ(failure_of(c.bytes), c.message) << c.what;
    }
}

TEST(KritaReader, MimetypeMustSayKritaAfterTrailingBlanksAreDropped) {
    struct Case {
        std::optional<std::string> mimetype;
        bool reads;
    };
    // Trailing spaces, carriage returns and line feeds are dropped, but a trailing tab is not, and
    // neither is a leading space. The comparison is case-sensitive. A missing entry is accepted,
    // whereas an empty one is refused.
    const std::vector<Case> cases = {
        {"application/x-krita", true},    {"application/x-krita\r\n", true}, {"application/x-krita  ", true},
        {std::nullopt, true},             {" application/x-krita", false},   {"application/x-kritax", false},
        {"Application/x-krita", false},   {"application/x-krita\t", false},  {"", false},
    };
    for (const Case& c : cases) {
        const Bytes bytes = archive_of(kf::maindoc(4, 3), c.mimetype);
        EXPECT_EQ(failure_of(bytes), c.reads ? "read" : kNotKrita) << c.mimetype.value_or("(none)");
    }
    // An oversized mimetype entry gets the size refusal, not the "not Krita" one that its wrong
    // content alone would give.
    EXPECT_EQ(failure_of(archive_of(kf::maindoc(4, 3), std::string(5000, 'a'))), kTooLarge);
}

TEST(KritaReader, SniffingLooksAtTheStoredMimetypeEntryOnly) {
    EXPECT_TRUE(sniff(archive_of(kf::maindoc(4, 3))));
    // Sniffing is stricter than reading here: the same archive without a mimetype entry opens in
    // the reader, but its first bytes do not identify it.
    EXPECT_FALSE(sniff(archive_of(kf::maindoc(4, 3), std::nullopt))) << "no mimetype entry";
    EXPECT_FALSE(sniff(archive_of(kf::maindoc(4, 3), "image/openraster")));
    Bytes deflated = archive_of(kf::maindoc(4, 3));
    // A zip local header keeps the compression method at byte offset 8, and 8 means deflate. The
    // data itself stays stored, so the refusal comes from the method field alone.
    deflated[8] = 8;  // the first entry's method
    EXPECT_FALSE(sniff(deflated));
    const Bytes good = archive_of(kf::maindoc(4, 3));
    // The local header takes 30 bytes, the name "mimetype" 8 and "application/x-krita" 19, which
    // makes 57. With 56 bytes the last letter is missing.
    EXPECT_FALSE(sniff(std::span(good).first(56)));
    EXPECT_TRUE(sniff(std::span(good).first(57))) << "nothing after the 19 bytes is looked at";
    EXPECT_EQ(kra_extensions(), (std::vector<std::string>{".kra", ".krz"}));
}

TEST(KritaReader, ALayerlessFileOpensAsOneTransparentLayerOrItsMergedImage) {
    std::vector<std::string> warnings;
    const Document plain = read(archive_of(kf::maindoc(4, 3)), warnings);
    EXPECT_TRUE(warnings.empty());
    ASSERT_EQ(plain.layers().size(), 1u);
    EXPECT_EQ(plain.layers()[0].name(), "Layer 1");
    EXPECT_EQ(plain.width(), 4);
    EXPECT_EQ(plain.height(), 3);
    const PixelBuffer& empty = plain.layers()[0].pixels();
    ASSERT_EQ(empty.width(), 4);
    ASSERT_EQ(empty.height(), 3);
    // The buffer's size was asserted above, so this cannot pass on an empty buffer. Every byte is
    // zero, colour as well as alpha.
    EXPECT_TRUE(std::all_of(empty.data().begin(), empty.data().end(), [](std::uint8_t b) { return b == 0; }));

    const test::ScratchFolder folder("velmor-kra-merged");
    // The expected pixels are generated here and turned into a PNG by ImageMagick, so the reader
    // is compared with a file that its own code did not write. PNG32: forces 8-bit RGBA, which
    // keeps the alpha channel in the file.
    const test::Rgba picture = test::test_picture(4, 3, true, 5);
    const std::filesystem::path pam = folder / "merged.pam";
    test::write_pam(pam, picture);
    const std::filesystem::path png = folder / "merged.png";
    ASSERT_EQ(test::run_command("/usr/bin/convert " + test::shell_quoted(pam) + " PNG32:" + test::shell_quoted(png))
                  .status,
              0);
    // One pixel wider than the 4 x 3 canvas, for the case where the merged image does not match
    // the document's size.
    const test::Rgba other_size = test::test_picture(5, 3, true, 5);
    test::write_pam(folder / "wide.pam", other_size);
    ASSERT_EQ(test::run_command("/usr/bin/convert " + test::shell_quoted(folder / "wide.pam") + " PNG32:" +
                                test::shell_quoted(folder / "wide.png"))
                  .status,
              0);

    kf::Archive merged;
    merged.maindoc = kf::maindoc(4, 3);
    // At the archive's root, with the canvas size and within the budget, the image becomes the
    // only layer and is named "Background" instead of "Layer 1".
    merged.add("mergedimage.png", test::read_bytes(png));
    const Document background = read(merged.build(), warnings);
    ASSERT_EQ(background.layers().size(), 1u);
    EXPECT_EQ(background.layers()[0].name(), "Background");
    EXPECT_EQ(test::rgba_of(background.layers()[0].pixels()), picture);

    // Under the image folder, of another size, or beyond the budget: not used.
    struct Case {
        const char* what;
        std::string entry;
        std::filesystem::path file;
        std::uint64_t budget;
    };
    // Each row breaks one condition and leaves the others intact. A budget of 11 is one less than
    // the 4 x 3 = 12 pixels of the picture.
    const std::vector<Case> cases = {
        {"another size", "mergedimage.png", folder / "wide.png", kMaxDecodedPixels},
        {"inside the image folder", "Image/mergedimage.png", png, kMaxDecodedPixels},
        {"beyond the pixel budget", "mergedimage.png", png, 11},
    };
    for (const Case& c : cases) {
        kf::Archive archive;
        archive.maindoc = kf::maindoc(4, 3);
        archive.add(c.entry, test::read_bytes(c.file));
        // A decoy whose name merely begins with the right one; it must not be taken for the merged
        // image.
        archive.add("mergedimage.png.txt", "not a png");
        const Document document = read(archive.build(), warnings, c.budget);
        ASSERT_EQ(document.layers().size(), 1u) << c.what;
        EXPECT_EQ(document.layers()[0].name(), "Layer 1") << c.what;
    }
    kf::Archive broken;
    broken.maindoc = kf::maindoc(4, 3);
    // The eight signature bytes are a real PNG's, so a check of the signature alone would accept
    // this entry; the failure comes from decoding what follows.
    broken.add("mergedimage.png", "\x89PNG\r\n\x1a\n but then nothing a decoder wants");
    EXPECT_EQ(read(broken.build(), warnings).layers()[0].name(), "Layer 1");
    // Falling back to the empty layer is silent: an unusable merged image neither refuses the file
    // nor leaves a notice.
    EXPECT_TRUE(warnings.empty());
}

TEST(KritaReader, CanvasResolutionAndGuides) {
    struct Case {
        std::string width;
        std::string x_res;
        std::string y_res;
        int expected_width;
        double expected_x;
        double expected_y;
    };
    // Halves round up, so 1.5 gives 2 and 2.5 gives 3, and blanks around a number are ignored. A
    // resolution counts from 1 to 1000000 inclusive; text, 0.5 and 2000000 each fall back to 72
    // without affecting the other axis. An expected width of 0 marks a refusal: "-0.4e1" parses as
    // -4.
    const std::vector<Case> cases = {
        {"1.5", "300", "abc", 2, 300.0, 72.0},       {"2.5", "0.5", "2000000", 3, 72.0, 72.0},
        {" 7 ", "1000000", "1", 7, 1000000.0, 1.0}, {"-0.4e1", "72", "300.000000", 0, 72.0, 300.0},
    };
    for (const Case& c : cases) {
        const Bytes bytes = archive_of(kf::maindoc(c.width, "2", {}, "x-res=\"" + c.x_res + "\" y-res=\"" + c.y_res + "\""));
        if (c.expected_width == 0) {
            EXPECT_EQ(failure_of(bytes), kDamagedXml) << c.width;
            continue;
        }
        std::vector<std::string> warnings;
        const Document document = read(bytes, warnings);
        EXPECT_EQ(document.width(), c.expected_width) << c.width;
        EXPECT_EQ(document.print_settings().horizontal_resolution, c.expected_x) << c.x_res;
        EXPECT_EQ(document.print_settings().vertical_resolution, c.expected_y) << c.y_res;
    }
    std::vector<std::string> warnings;
    const Document missing = read(archive_of(kf::maindoc(4, 3)), warnings);
    EXPECT_EQ(missing.print_settings().horizontal_resolution, 72.0);
    EXPECT_EQ(missing.print_settings().vertical_resolution, 72.0);

    // The guides h2 (not a number) and h3 (far out of range) are dropped one by one, and their
    // neighbours survive. That leaves two horizontal guides and one vertical.
    const std::string guides =
        "<guides><horizontalGuides><h1 value=\"72\"/><h2 value=\"oops\"/><h3 value=\"1e9\"/><h4 value=\"-1.5\"/>"
        "</horizontalGuides><verticalGuides><v1 value=\"36\"/></verticalGuides></guides>";
    const Document guided =
        read(archive_of(kf::maindoc(400, 400, {}, "x-res=\"144\" y-res=\"300\"", guides)), warnings);
    ASSERT_EQ(guided.guides().size(), 3u);
    EXPECT_EQ(guided.guides()[0].orientation, GuideOrientation::horizontal);
    // Positions are stored in 1/32 pixel. A horizontal guide is converted with the vertical
    // resolution: 72 pt at 300 dpi is 300 px, and 300 * 32 = 9600. Using x-res by mistake would
    // give 4608.
    EXPECT_EQ(guided.guides()[0].position, 9600);
    EXPECT_EQ(guided.guides()[1].position, -200) << "-1.5 pt at 300 dpi is -6.25 px";
    EXPECT_EQ(guided.guides()[2].orientation, GuideOrientation::vertical);
    // A vertical guide uses the horizontal resolution: 36 pt at 144 dpi is 72 px.
    EXPECT_EQ(guided.guides()[2].position, 72 * 32);
}

TEST(KritaReader, PrefixedElementNamesAreReadByTheirLocalName) {
    std::vector<std::string> warnings;
    // The namespace address is arbitrary, so the match rests on the part of the name after the
    // colon.
    const Document document =
        read(archive_of("<kra:DOC xmlns:kra=\"urn:k\"><kra:IMAGE width=\"5\" height=\"6\"/></kra:DOC>"), warnings);
    EXPECT_EQ(document.width(), 5);
    EXPECT_EQ(document.height(), 6);
}

// A selection mask's one-byte tiles.
Bytes selection_tiles(std::uint8_t value, int x = 0, int y = 0) {
    // One 2 x 2 tile of one byte per pixel. The payload is a leading 0 byte, which is not a pixel,
    // followed by the four pixel values. x and y place the tile within the mask's own coordinates.
    return kf::tile_stream(kf::header(1, 1, 2, 2),
                           {kf::Tile{std::to_string(x), std::to_string(y), "LZF", Bytes{0, value, value, value, value},
                                     std::nullopt}});
}

TEST(KritaReader, SelectionMasksBecomeAlphaChannelsUpToTheLimit) {
    kf::Archive archive;
    std::string layers;
    // Sixty masks are offered, more than the document keeps. Each one's pixel value equals its
    // index, so a channel's content shows which mask it came from.
    for (int i = 0; i < 60; ++i) {
        const std::string file = "mask" + std::to_string(i);
        layers += "<layer nodetype=\"paintlayer\" name=\"L" + std::to_string(i) + "\"><masks>"
                  "<mask nodetype=\"selectionmask\" name=\"S\" filename=\"" + file + "\" x=\"3\" y=\"2\"/></masks></layer>";
        // The only "/layers/" entries live under Other/, so that is the image folder.
        archive.add("Other/layers/" + file + ".pixelselection", selection_tiles(static_cast<std::uint8_t>(i)));
        // The default pixel fills whatever the tiles do not cover.
        archive.add("Other/layers/" + file + ".pixelselection.defaultpixel", Bytes{9});
    }
    archive.maindoc = kf::maindoc(4, 3, layers);
    std::vector<std::string> warnings;
    const Document document = read(archive.build(), warnings);
    // The masks beyond the limit are dropped from the end: L0 to L52 are kept in file order.
    ASSERT_EQ(document.channels().size(), 53u);
    const DocumentChannel& first = document.channels().front();
    EXPECT_EQ(first.name(), "L0 S");
    EXPECT_EQ(first.kind(), DocumentChannelKind::alpha);
    EXPECT_EQ(document.channels()[52].name(), "L52 S");
    // Channel 7 holds the value 7 at column 3, row 2, which is byte 2 * 4 + 3 = 11, the last one.
    // The other eleven bytes are the default 9. The channel has the canvas size, not the tile's.
    const PixelBuffer& pixels = document.channels()[7].pixels();
    ASSERT_EQ(pixels.width(), 4);
    ASSERT_EQ(pixels.height(), 3);
    // The 2 x 2 tile at (3, 2): all but its top left pixel falls off the canvas.
    EXPECT_EQ(Bytes(pixels.data().begin(), pixels.data().end()), (Bytes{9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 7}));

    const std::string notice = notice_starting(warnings, "Selection masks opened as alpha channels: ");
    EXPECT_NE(notice.find("L0 S, L1 S"), std::string::npos) << notice;
    // The list of names stops at 50 although 53 channels were opened, so the notice does not give
    // the full count.
    EXPECT_NE(notice.find("L49 S, \u2026"), std::string::npos) << "50 names, then an ellipsis: " << notice;
    EXPECT_EQ(notice.find("L50 S"), std::string::npos) << notice;
    EXPECT_EQ(document.layers().size(), 60u) << "each layer without pixels opens as an empty placeholder";
}

TEST(KritaReader, AlphaChannelsAreChargedToThePixelBudget) {
    kf::Archive archive;
    std::string masks;
    for (int i = 0; i < 3; ++i) {
        const std::string file = "m" + std::to_string(i);
        masks += "<mask nodetype=\"selectionmask\" name=\"S" + std::to_string(i) + "\" filename=\"" + file + "\"/>";
        // These masks have no default pixel entry and no offset, so only the pixel counts matter
        // in this test.
        archive.add("Image/layers/" + file + ".pixelselection", selection_tiles(200));
    }
    archive.maindoc = kf::maindoc(4, 3, "<layer nodetype=\"paintlayer\" name=\"L\"><masks>" + masks + "</masks></layer>");
    // Three 2 x 2 selections, then 4 x 3 pixels a channel: room for two.
    std::vector<std::string> warnings;
    // The budget is 12 + 24 = 36 pixels. The selections take 3 * 4 = 12 and the first two channels
    // 12 each, so nothing is left for the third.
    const Document document = read(archive.build(), warnings, 3 * 4 + 2 * 12);
    ASSERT_EQ(document.channels().size(), 2u);
    // The mask that does not fit is named with its layer and the reason, and the file still opens.
    // Names here are joined by " / ", while a channel's name uses a plain space.
    EXPECT_EQ(notice_starting(warnings, kUnreadable), std::string(kUnreadable) + "L / S2 (too large)");
    EXPECT_EQ(notice_starting(warnings, "Selection masks"), "Selection masks opened as alpha channels: L S0, L S1");
}

TEST(KritaReader, NoticesNameWhatWasLeftOutInTheirFixedOrder) {
    kf::Archive archive;
    // Each layer provokes a different notice. The unnamed one is reported as "Layer 2", and
    // channelflags "1110" is what makes "Clipped" an Inherit Alpha layer. The file "l" is never
    // added, and a paint layer without its stream opens empty without a notice.
    const std::string layers =
        // Pass-through group dissolved (its bottom layer inherits alpha), listed before the masks.
        "<layer nodetype=\"grouplayer\" name=\"Pass\" passthrough=\"1\"><layers>"
        "<layer nodetype=\"paintlayer\" name=\"\" filename=\"none\"/>"
        "<layer nodetype=\"paintlayer\" name=\"Clipped\" filename=\"c\" channelflags=\"1110\"/>"
        "</layers></layer>"
        "<layer nodetype=\"paintlayer\" name=\"L\" filename=\"l\"><masks>"
        "<mask nodetype=\"transformmask\" name=\"T\" filename=\"t\"/>"
        "<mask nodetype=\"transparencymask\" name=\"Gone\" filename=\"gone\"/>"
        "</masks></layer>"
        "<layer nodetype=\"paintlayer\" name=\"Anim\" filename=\"own\" keyframes=\"anim.keyframes.xml\"/>";
    // Time 12 falls after the keyframe at 10, so frame f10 is the current one. Neither f0 nor the
    // layer's own file is in the archive.
    archive.maindoc = kf::maindoc(4, 3, layers,
                                  {}, "<animation><currentTime value=\"12\"/></animation>");
    archive.add("Image/layers/anim.keyframes.xml",
                "<keyframes><channel name=\"content\"><keyframe time=\"0\" frame=\"f0\"/>"
                "<keyframe time=\"10\" frame=\"f10\"/></channel></keyframes>");
    // The unsupported version is deliberate: the reason reported for "Anim" proves that f10 was
    // the stream chosen.
    archive.add("Image/layers/f10", kf::tile_stream({"VERSION 3", "DATA 0"}, {}));
    archive.add("Image/layers/none", kf::tile_stream(kf::header(4, 0, 4097), {}));
    // Compression names are case-sensitive: "lzf" is unknown, while the "LZF" used elsewhere in
    // these tests is read.
    archive.add("Image/layers/c", kf::tile_stream(kf::header(4, 1),
                                                  {kf::Tile{"0", "0", "lzf", Bytes{0, 1}, std::nullopt}}));
    std::vector<std::string> warnings;
    const Document document = read(archive.build(), warnings);
    // The exact count guards against extra notices; the checks below then fix both the wording and
    // the order.
    ASSERT_EQ(warnings.size(), 5u) << ::testing::PrintToString(warnings);
    // Within the list the mask comes first, although its layer is listed after the group in
    // maindoc.xml. The layers follow in file order.
    EXPECT_EQ(warnings[0],
              std::string(kUnreadable) +
                  "L / Gone (no selection data), Layer 2 (an unexpected tile layout), Clipped (an unknown tile "
                  "compression), Anim (an unknown tile format version)");
    // The dissolved group's Inherit Alpha layer clips to the two layers below it.
    EXPECT_EQ(warnings[1],
              "Layers below an Inherit Alpha layer were grouped as \"Inherit Alpha base\" so the layer clips to all "
              "of them, as in Krita: Clipped");
    EXPECT_EQ(warnings[2],
              "Pass-through groups whose bottom layer inherits alpha opened as their layers, so it clips to the "
              "layers below: Pass");
    EXPECT_EQ(warnings[3], "Krita masks Velmor does not have were left out: L / T (transformmask)");
    EXPECT_EQ(warnings[4], "Animated layers opened at the current frame; their other frames were left out");

    // No list: the same document, no notices.
    const Document quiet = DocumentIo::read(archive.build(), nullptr, {}, {}, nullptr);
    EXPECT_EQ(quiet.layers().size(), document.layers().size());
    EXPECT_EQ(quiet.width(), document.width());
}

TEST(KritaReader, DeclaredTilesAndDecodedSizesStayWithinTheBudget) {
    const Bytes pixel{1, 2, 3, 255};
    // Builds a 64 x 64 document with one paint layer per stream, so the canvas stays small and the
    // streams decide whether the budget holds.
    const auto archive_with = [&](const std::vector<Bytes>& streams) {
        kf::Archive archive;
        std::string layers;
        for (std::size_t i = 0; i < streams.size(); ++i) {
            const std::string file = "layer" + std::to_string(i);
            layers += kf::paint_layer("P" + std::to_string(i), file);
            archive.add("Image/layers/" + file, streams[i]);
        }
        archive.maindoc = kf::maindoc(64, 64, layers);
        return archive.build();
    };
    // One header claiming 600000 tiles is refused before anything is decoded.
    EXPECT_EQ(failure_of(archive_with({kf::tile_stream(kf::header(4, 600000), {})})), kTooLarge);
    // Two layers of 300000 claimed tiles each pass the budget alone, not together.
    const Bytes claim = kf::tile_stream(kf::header(4, 300000), {});
    // The stream claims tiles it does not contain, so this asserts only that the size refusal is
    // absent, not that the layer's pixels were read. A claim is priced at 64 x 64 = 4096 pixels a
    // tile, and the claims of all layers are summed.
    EXPECT_NE(failure_of(archive_with({claim})), kTooLarge);
    EXPECT_EQ(failure_of(archive_with({claim, claim})), kTooLarge);
    // A budget tied to memory refuses far less.
    const Bytes one_tile = kf::tile_stream(kf::header(4, 1), {kf::Tile{"0", "0", "LZF", kf::solid_payload(pixel, 64, 64), std::nullopt}});
    // Two layers of one tile need 8192 pixels, so 8191 refuses the whole file and 8192 is just
    // enough.
    EXPECT_EQ(failure_of(archive_with({one_tile, one_tile}), 4096 * 2 - 1), kTooLarge);
    EXPECT_EQ(failure_of(archive_with({one_tile, one_tile}), 4096 * 2), "read");

    // Two tiles far apart decode to a rectangle beyond their estimate: the
    // rest is charged as the layer is decoded and the layer opens empty.
    const Bytes sparse = kf::tile_stream(
        kf::header(4, 2), {kf::Tile{"0", "0", "LZF", kf::solid_payload(pixel, 64, 64), std::nullopt},
                           kf::Tile{"1024", "1024", "LZF", kf::solid_payload(pixel, 64, 64), std::nullopt}});
    // The tiles at 0 and 1024 span 1024 + 64 = 1088 pixels each way, which is 1183744 in all, but
    // the estimate is only 2 * 4096 = 8192. A budget of 100000 therefore passes the check made up
    // front and runs out during decoding.
    std::vector<std::string> warnings;
    (void)read(archive_with({sparse}), warnings, 100000);
    EXPECT_EQ(notice_starting(warnings, kUnreadable), std::string(kUnreadable) + "P0 (too large)");
    // Without this, the notice from the first read could still be found by the next check.
    warnings.clear();
    (void)read(archive_with({sparse}), warnings, 1088 * 1088);
    // The budget equals the rectangle exactly, so the 8192 pixels already charged must count
    // towards it and not come on top.
    EXPECT_EQ(notice_starting(warnings, kUnreadable), "");
    // Four bytes of memory pay for one pixel. 2^40 bytes would allow 2^38 pixels, so the fixed
    // maximum takes over.
    EXPECT_EQ(pixel_budget_for_memory(4000), 1000u);
    EXPECT_EQ(pixel_budget_for_memory(std::uint64_t{1} << 40), kMaxDecodedPixels);
}

TEST(KritaReader, NoticeListsNameAtMostFiftyLayers) {
    kf::Archive archive;
    std::string layers;
    // The 55 layers share one unreadable stream, yet each is listed under its own name.
    for (int i = 0; i < 55; ++i) {
        layers += kf::paint_layer("Bad" + std::to_string(i), "bad");
    }
    archive.maindoc = kf::maindoc(4, 3, layers);
    archive.add("Image/layers/bad", kf::tile_stream({"VERSION 3", "DATA 0"}, {}));
    std::vector<std::string> warnings;
    (void)read(archive.build(), warnings);
    ASSERT_EQ(warnings.size(), 1u);
    // Numbering starts at 0, so Bad49 is the fiftieth name; the last five are covered by the
    // ellipsis. The problem gives one notice, not one per layer.
    EXPECT_TRUE(warnings[0].ends_with("Bad49 (an unknown tile format version), \u2026")) << warnings[0];
}

TEST(KritaReader, NestingBeyondSixtyFourGroupsIsRefused) {
    // Wraps the leaf from the inside out, one group per pass. The leaf's file is not in the
    // archive, which does not stop the document from opening, so the depth alone decides the
    // result.
    const auto nested = [](int groups) {
        std::string xml = kf::paint_layer("Leaf", "leaf");
        for (int i = 0; i < groups; ++i) {
            xml = "<layer nodetype=\"grouplayer\" name=\"G\"><layers>" + xml + "</layers></layer>";
        }
        return archive_of(kf::maindoc(4, 3, xml));
    };
    EXPECT_EQ(failure_of(nested(64)), "read");
    // One group too many refuses the whole file with the damaged-XML sentence; the tree is not cut
    // off at the limit.
    EXPECT_EQ(failure_of(nested(65)), kDamagedXml);
}

TEST(KritaReader, TheRegistryReadsAndProbesKritaFiles) {
    // Looks the handler up by the second extension, which shows that .krz is registered as well as
    // .kra.
    const FormatHandler* handler = builtin_format_registry().find_by_extension(".krz");
    ASSERT_NE(handler, nullptr);
    ASSERT_TRUE(handler->read);
    ASSERT_TRUE(handler->probe);
    const Bytes bytes = archive_of(kf::maindoc(4, 3));
    EXPECT_TRUE(handler->probe(bytes));
    const FormatReadResult result = handler->read(bytes);
    EXPECT_EQ(result.document.width(), 4);
    // The write function is empty, so the format can be opened but not saved.
    EXPECT_FALSE(handler->write);

    const test::ScratchFolder folder("velmor-kra-read-file");
    test::write_bytes(folder / "small.kra", bytes);
    EXPECT_EQ(DocumentIo::read_file(folder / "small.kra", nullptr).height(), 3);
    // Reading must throw, so reaching the statement after it is recorded as a failure. The message
    // is the one for a file that cannot be opened, not the "not Krita" refusal given for bad
    // content.
    try {
        (void)DocumentIo::read_file(folder / "absent.kra", nullptr);
        ADD_FAILURE() << "an absent file read";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Could not open Krita file");
    }
}

}  // namespace
}  // namespace velmor::kra
