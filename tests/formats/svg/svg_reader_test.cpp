// SVG import's entry: recognition, SVGZ written by gzip and by zlib, the
// root check, and the canvas size, resolution and root transform.

#include "formats/svg/svg_reader.h"

#include "formats/svg/svg_importer_p.h"

#include "core/process/work_cancel.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::svg {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks how bytes become a canvas and how unusable input is turned away. The tests enter at two
// depths. DocumentIo::read takes bytes and covers unpacking, root check and import together, with
// error_of turning a thrown std::runtime_error into text that can be compared. canvas_of and the
// definition style test parse the text themselves and run a detail::Importer, whose transform,
// viewport, ids and styles are looked at after run(). Compressed input comes from gzip_of, which
// builds a member by hand so that single header bytes can be set or spoiled, and from the gzip
// command itself.
Bytes bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

// An empty result means the read went through, so comparing with a message also fails when nothing
// was thrown. Exceptions that are not std::runtime_error pass through to the test framework.
std::string error_of(const Bytes& bytes) {
    try {
        (void)DocumentIo::read(bytes, nullptr);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

// A raw deflate stream of `size` copies of `fill` after `head`, wrapped as a
// gzip member with the given header flags and fields.
Bytes gzip_of(std::string_view head, std::size_t size, char fill, std::uint8_t flags = 0,
              const Bytes& fields = {}) {
    // Sized first: GCC 12 misreads an insert into the ten-byte header as an overflow.
    Bytes out(10 + fields.size());
    // Index 2 is the compression method and index 3 the flags; tests further down overwrite or
    // read these positions. The optional fields follow directly after these ten bytes, so without
    // them the deflate data starts at index 10.
    const std::uint8_t header[10] = {0x1F, 0x8B, 8, flags, 0, 0, 0, 0, 0, 3};
    std::copy(std::begin(header), std::end(header), out.begin());
    std::copy(fields.begin(), fields.end(), out.begin() + 10);
    z_stream stream{};
    // Negative window bits make zlib write a bare deflate stream without its own header, which is
    // needed because the gzip header is already in place. Z_RLE only looks for runs of one byte,
    // which suits the long fill.
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_RLE), Z_OK);
    // The fill is fed in pieces of 1 MiB, so a size of 256 MiB does not need that much memory at
    // once.
    const std::string chunk(1 << 20, fill);
    std::array<std::uint8_t, 1 << 16> buffer{};
    // Compresses one piece of input and appends the result to out. A full output buffer means that
    // zlib may hold more, so the loop goes on until a call leaves room in it; stopping earlier
    // would lose data.
    const auto pump = [&](const char* data, std::size_t n, int flush) {
        // The cast only satisfies the type of next_in; deflate reads the input and does not change
        // it.
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        stream.avail_in = static_cast<uInt>(n);
        do {
            stream.next_out = buffer.data();
            stream.avail_out = buffer.size();
            deflate(&stream, flush);
            out.insert(out.end(), buffer.data(), buffer.data() + (buffer.size() - stream.avail_out));
        } while (stream.avail_out == 0);
    };
    pump(head.data(), head.size(), Z_NO_FLUSH);
    // A size of 256 MiB + 1000 runs through 256 full chunks and a last one of 1000 bytes; size 0
    // skips the loop and leaves only head.
    for (std::size_t left = size; left > 0;) {
        const std::size_t n = std::min(left, chunk.size());
        pump(chunk.data(), n, Z_NO_FLUSH);
        left -= n;
    }
    // No new input, only the request to end the stream. Without it the data would lack its final
    // block and could not be told from a cut file.
    pump(nullptr, 0, Z_FINISH);
    deflateEnd(&stream);
    out.insert(out.end(), {0xDE, 0xAD, 0xBE, 0xEF, 0, 0, 0, 0});  // CRC and length are not checked
    return out;
}

TEST(SvgReader, Sniffing) {
    // Sniffing looks at a bounded start of the data: after 500 blanks "<svg" ends at byte 504 and
    // is found, after 509 it ends at byte 513 and is not. An XML declaration or the two gzip bytes
    // are enough by themselves, so the html text passes here and is left for the root check in
    // read. Upper-case "<SVG>" and empty input are not recognised.
    const struct {
        Bytes bytes;
        bool svg;
    } cases[] = {
        {bytes_of("\xEF\xBB\xBF<?xml version='1.0'?><svg/>"), true},
        {Bytes{0x1F, 0x8B}, true},
        {bytes_of(std::string(500, ' ') + "<svg/>"), true},
        {bytes_of(std::string(509, ' ') + "<svg/>"), false},
        {bytes_of("<?xml version='1.0'?><html/>"), true},
        {bytes_of("<sv"), false},
        {Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, false},
        {bytes_of("<SVG>"), false},
        {{}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sniff(c.bytes), c.svg) << std::string(c.bytes.begin(), c.bytes.end());
    }
    EXPECT_EQ(svg_extensions(), (std::vector<std::string>{".svg", ".svgz"}));
}

// What one importer run leaves behind, copied out so that it can be compared after the importer is
// gone. Only one resolution is kept, because canvas_of checks that both directions agree.
struct Canvas {
    int width;
    int height;
    double resolution;
    formats::Affine transform;
    double viewport_width;
    double viewport_height;
    std::vector<std::string> notices;
};

// Runs the importer directly, since the root transform and the viewport are read from it and not
// from the document. The root element is closed at once, so the results come from its attributes
// alone.
Canvas canvas_of(std::string_view root_attributes) {
    const std::string text = "<svg xmlns='http://www.w3.org/2000/svg' " + std::string(root_attributes) + "/>";
    const XmlNode root = parse_xml(bytes_of(text));
    Canvas canvas{};
    detail::Importer importer(root, &canvas.notices);
    importer.run();
    canvas.width = importer.document.width();
    canvas.height = importer.document.height();
    canvas.resolution = importer.document.print_settings().horizontal_resolution;
    EXPECT_EQ(importer.document.print_settings().vertical_resolution, canvas.resolution);
    // The importer keeps its own canvas rectangle beside the document; the two must describe the
    // same size.
    EXPECT_EQ(importer.canvas, Rect::from_size(canvas.width, canvas.height));
    canvas.transform = importer.root_transform;
    canvas.viewport_width = importer.viewport_width;
    canvas.viewport_height = importer.viewport_height;
    return canvas;
}

constexpr std::string_view kNoSize = "SVG has no usable width/height or viewBox; opened at 300 x 150";
constexpr std::string_view kScaled = "SVG canvas was scaled down to Velmor's 30000 px document limit";

TEST(SvgReader, CanvasSizeResolutionAndRootTransform) {
    using A = formats::Affine;
    // With a viewBox of 640 x 480 and width 320, the height comes from the box, the scale is
    // min(320 / 640, 480 / 480) = 0.5, and the 240 px high picture is centred by (480 - 240) / 2 =
    // 120. The slice case takes the larger scale 2: x moves by -10 * 2 = -20, and y by 100 - 200 -
    // 20 * 2 = -140. Physical units give 96 per inch and plain pixels 72, even if the size itself
    // falls back to 300 x 150.
    const struct {
        std::string_view attributes;
        int width, height;
        double resolution;
        A transform;
        std::string_view notice;
    } cases[] = {
        {"width='2in' height='1in'", 192, 96, 96, A{}, ""},
        {"width='200' height='100'", 200, 100, 72, A{}, ""},
        {"width=' 200PX ' height='100px'", 200, 100, 72, A{}, ""},
        {"width='2.54cm' height='72pt'", 96, 96, 96, A{}, ""},
        {"width='25.4mm' height='6pc'", 96, 96, 96, A{}, ""},
        {"viewBox='0 0 640 480'", 640, 480, 72, A{}, ""},
        {"viewBox='0 0 640 480' width='320'", 320, 480, 72, A{0.5, 0, 0, 0.5, 0, 120}, ""},
        {"viewBox='10 20 100 100' width='200' height='100' preserveAspectRatio='xMinYMax slice'", 200, 100, 72,
         A{2, 0, 0, 2, -20, -140}, ""},
        {"viewBox='0 0 100 50' width='200' height='200' preserveAspectRatio=' NONE '", 200, 200, 72,
         A{2, 0, 0, 4, 0, 0}, ""},
        {"width='60000' height='15000'", 30000, 7500, 72, A{0.5, 0, 0, 0.5, 0, 0}, kScaled},
        {"width='50%'", 300, 150, 72, A{}, kNoSize},
        {"width='50%' height='1in'", 300, 150, 96, A{}, kNoSize},
        {"width='0.4' height='100'", 1, 100, 72, A{}, ""},
        {"width='10em' height='10'", 300, 150, 72, A{}, kNoSize},
        {"width='10 px' height='10'", 300, 150, 72, A{}, kNoSize},
        {"width='1e' height='10'", 300, 150, 72, A{}, kNoSize},
        {"width='-5' height='10'", 300, 150, 72, A{}, kNoSize},
        {"viewBox='0 0 0 480' height='10'", 300, 150, 72, A{}, kNoSize},
        {"", 300, 150, 72, A{}, kNoSize},
    };
    for (const auto& c : cases) {
        const Canvas canvas = canvas_of(c.attributes);
        EXPECT_EQ(canvas.width, c.width) << c.attributes;
        EXPECT_EQ(canvas.height, c.height) << c.attributes;
        EXPECT_EQ(canvas.resolution, c.resolution) << c.attributes;
        // Both transforms are laid out as a to f, so the index in the failure text, 0 to 5, names
        // the coefficient that differs.
        const double got[] = {canvas.transform.a, canvas.transform.b, canvas.transform.c,
                              canvas.transform.d, canvas.transform.e, canvas.transform.f};
        const double want[] = {c.transform.a, c.transform.b, c.transform.c,
                               c.transform.d, c.transform.e, c.transform.f};
        for (int i = 0; i < 6; ++i) {
            EXPECT_NEAR(got[i], want[i], 1e-9) << c.attributes << " #" << i;
        }
        // An empty notice in the table stands for no notice at all, not for one empty string.
        const std::vector<std::string> notices =
            c.notice.empty() ? std::vector<std::string>{} : std::vector<std::string>{std::string(c.notice)};
        EXPECT_EQ(canvas.notices, notices) << c.attributes;
    }
    // The canvas is halved to 30000 x 7500, but the viewport keeps the size the file asked for;
    // the root transform of 0.5 links the two.
    const Canvas scaled = canvas_of("width='60000' height='15000'");
    EXPECT_EQ(scaled.viewport_width, 60000);
    EXPECT_EQ(scaled.viewport_height, 15000);
    // With a viewBox the viewport is the box's 640 x 480 in user units, not the 320 x 480 canvas.
    const Canvas boxed = canvas_of("viewBox='0 0 640 480' width='320'");
    EXPECT_EQ(boxed.viewport_width, 640);
    EXPECT_EQ(boxed.viewport_height, 480);
}

// More pixels than the largest document holds: refused with the limit,
// not shrunk to a 30000 x 30000 canvas a few bytes ask for.
TEST(SvgReader, CanvasesNoDocumentHoldsAreRefused) {
    // The pixel count decides, not a single long side: 60000 x 15000 in the test above equals
    // 30000 x 30000 = 900 million pixels and is scaled down, while 60000 x 30000 is twice that and
    // is refused. A thin 1000000000 x 2 canvas fails for the same reason. Inches are converted
    // first, 400 * 96 = 38400, so the message shows pixels.
    const struct {
        std::string_view attributes;
        std::string_view message;
    } cases[] = {
        {"width='1e9' height='1e9'", "SVG canvas of 1000000000 x 1000000000 px is larger than Velmor opens (at most "
                                     "30000 x 30000 px)"},
        {"width='60000' height='30000'",
         "SVG canvas of 60000 x 30000 px is larger than Velmor opens (at most 30000 x 30000 px)"},
        {"viewBox='0 0 1e9 2'",
         "SVG canvas of 1000000000 x 2 px is larger than Velmor opens (at most 30000 x 30000 px)"},
        {"width='400in' height='400in'",
         "SVG canvas of 38400 x 38400 px is larger than Velmor opens (at most 30000 x 30000 px)"},
    };
    for (const auto& c : cases) {
        const std::string text = "<svg xmlns='http://www.w3.org/2000/svg' " + std::string(c.attributes) +
                                 "><rect width='10' height='10' fill='red'/></svg>";
        // Keeps the premise true that a very short file is enough to ask for such a canvas.
        ASSERT_LT(text.size(), 130u);
        EXPECT_EQ(error_of(bytes_of(text)), c.message) << c.attributes;
    }
    // The limit itself is still allowed; only sizes beyond it are refused.
    EXPECT_EQ(canvas_of("width='30000' height='30000'").width, 30000);
}

TEST(SvgReader, DocumentsAndRootChecks) {
    // The list starts with an entry to show that a read leaves existing notices alone. The defs
    // element draws nothing, so there are no layers and no new notice.
    std::vector<std::string> notices{"earlier"};
    const Document document =
        DocumentIo::read(bytes_of("<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'><defs/></svg>"),
                         &notices);
    EXPECT_EQ(document.width(), 20);
    EXPECT_EQ(document.height(), 10);
    EXPECT_TRUE(document.layers().empty());
    EXPECT_EQ(notices, std::vector<std::string>{"earlier"});
    // A prefix is fine when it is bound to the SVG namespace. The null pointer shows that a caller
    // may leave out the notices, and the missing size gives the default width of 300.
    EXPECT_EQ(DocumentIo::read(bytes_of("<s:svg xmlns:s='http://www.w3.org/2000/svg'/>"), nullptr).width(), 300);

    EXPECT_EQ(error_of(bytes_of("<html><svg/></html>")), "Not an SVG document (root element is <html>)");
    // The local name svg is not enough: this prefix belongs to another namespace, so the root is
    // refused and shown with its prefix.
    EXPECT_EQ(error_of(bytes_of("<o:svg xmlns:o='urn:other'/>")), "Not an SVG document (root element is <o:svg>)");
    // A name from the file is cut to 200 characters before it enters the message, so input cannot
    // make the error text arbitrarily long.
    const std::string long_name(1000, 'n');
    EXPECT_EQ(error_of(bytes_of("<" + long_name + "/>")),
              "Not an SVG document (root element is <" + long_name.substr(0, 200) + ">)");
    EXPECT_EQ(error_of(bytes_of("<svg>")), "SVG parse error: unexpected end of file inside <svg> (line 1)");
}

TEST(SvgReader, SvgzHeadersAndLimits) {
    // There is no xmlns here, and the reads below still succeed: a root without a namespace is
    // accepted, unlike one bound to a foreign namespace.
    const std::string svg = "<svg width='4' height='3'/>";
    EXPECT_EQ(DocumentIo::read(gzip_of(svg, 0, ' '), nullptr).width(), 4);
    // FEXTRA, FNAME, FCOMMENT and FHCRC fields are skipped.
    Bytes fields{3, 0, 'x', 'y', 'z', 'n', 'a', 'm', 'e', 0, 'c', 0, 0xAA, 0xBB};
    // The flags 0x1E announce all four fields, and the bytes follow in their fixed order: length 3
    // with x, y, z, then the name and the comment with their zero bytes, then two checksum bytes.
    // Skipping one field wrongly would start the inflating at the wrong byte.
    EXPECT_EQ(DocumentIo::read(gzip_of(svg, 0, ' ', 0x1E, fields), nullptr).height(), 3);

    // Seventeen bytes, one fewer than a ten byte header and an eight byte trailer take together.
    Bytes short_gzip{0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0};
    Bytes stored_method = gzip_of(svg, 0, ' ');
    stored_method[2] = 7;
    // The name flag is set, but no zero byte ends the name, so the search for its end runs out of
    // data.
    Bytes unterminated_name{0x1F, 0x8B, 8, 0x08, 0, 0, 0, 0, 0, 3};
    unterminated_name.insert(unterminated_name.end(), 20, 'n');
    // The extra field claims 0x00FF = 255 bytes, while the whole input is only 40 bytes long.
    Bytes truncated{0x1F, 0x8B, 8, 0x04, 0, 0, 0, 0, 0, 3, 0xFF, 0x00};
    truncated.resize(40, 0);
    Bytes damaged = gzip_of(svg, 0, ' ');
    damaged[10] = 0xFF;  // a reserved block type
    Bytes cut = gzip_of(svg, 100000, ' ');
    // Keeps the first 30 bytes and the eight byte trailer. The header stays whole, but the deflate
    // stream stops midway, which only inflating can notice.
    cut.erase(cut.begin() + 30, cut.end() - 8);
    // The last row is a sound member with nothing in it: unpacking succeeds and the parser reports
    // the missing root, so the message shows which stage gave up.
    const struct {
        Bytes bytes;
        std::string_view message;
    } cases[] = {
        {short_gzip, "SVGZ gzip header is invalid"},
        {stored_method, "SVGZ gzip header is invalid"},
        {unterminated_name, "SVGZ gzip header is truncated"},
        {truncated, "SVGZ gzip data is truncated"},
        {damaged, "SVGZ data could not be decompressed"},
        {cut, "SVGZ data could not be decompressed"},
        {gzip_of("", 0, ' '), "SVG parse error: no root element (line 1)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of(c.bytes), c.message) << c.message;
    }
}

TEST(SvgReader, SvgzBeyondTheLimitStopsInflating) {
    // About 1:1000: a few hundred kilobytes that would inflate past 256 MiB.
    const Bytes bomb = gzip_of("<svg>", (std::size_t{256} << 20) + 1000, ' ');
    ASSERT_LT(bomb.size(), std::size_t{1} << 20);
    // The unclosed <svg> would give a parse error if the text reached the parser, so this message
    // shows that the size limit acts first.
    EXPECT_EQ(error_of(bomb), "SVGZ data decompresses to an unreasonable size");
}

// Runs a command through the shell and gives its exit status.
int run(const std::string& command) {
    // std::system returns a wait status, not the exit code, so it has to be unpacked. A command
    // ended by a signal gives -1 and cannot pass for success.
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads to the end of the file; a file that cannot be opened gives an empty vector, not an
// exception.
Bytes read_bytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(SvgReader, SvgzWrittenByGzip) {
    // The process id in the name keeps test runs going on at the same time out of each other's
    // files.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("velmor-svgz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path plain = folder / "drawing.svg";
    {
        // The inner block closes the stream before gzip starts; otherwise the text could still sit
        // in the buffer and gzip would pack an incomplete file.
        std::ofstream file(plain, std::ios::binary);
        file << "<?xml version='1.0' encoding='UTF-8'?>\n<!-- a comment -->\n"
                "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='48' viewBox='0 0 32 24'>"
                "<rect width='4' height='4'/></svg>\n";
    }
    // gzip -n writes no name, plain gzip writes the FNAME field.
    ASSERT_EQ(run("gzip -9 -n -c '" + plain.string() + "' > '" + (folder / "a.svgz").string() + "'"), 0);
    ASSERT_EQ(run("gzip -1 -c '" + plain.string() + "' > '" + (folder / "b.svgz").string() + "'"), 0);
    for (const char* name : {"a.svgz", "b.svgz"}) {
        const Document document = DocumentIo::read(read_bytes(folder / name), nullptr);
        EXPECT_EQ(document.width(), 64) << name;
        EXPECT_EQ(document.height(), 48) << name;
    }
    // Byte 3 holds the flags. This confirms that the second file really carried a name field, so
    // that the read above covered both header forms.
    EXPECT_EQ(read_bytes(folder / "b.svgz").at(3) & 0x08, 0x08);
    std::filesystem::remove_all(folder);
}

TEST(SvgReader, DefinitionStylesComeFromTheirOwnAncestors) {
    // The marker sits in a group and has a class, so its style mixes several sources: fill red
    // from the root, stroke blue from the rule and stroke width 3 from the group. The later group
    // with width 9 must not leak in.
    const XmlNode root = parse_xml(bytes_of(
        "<svg fill='red'><style>.m{stroke:blue}</style><g opacity='0.5' stroke-width='3'>"
        "<marker id='m' class='m'><path id='p'/></marker></g><g id='second' stroke-width='9'/></svg>"));
    detail::Importer importer(root, nullptr);
    importer.run();
    // The ids are m, p and second; nested elements inside definitions are registered too.
    ASSERT_EQ(importer.ids.size(), 3u);
    const XmlNode& marker = *importer.ids.at("m");
    const detail::Style& style = importer.definition_style(marker);
    EXPECT_EQ(style.fill, "red");
    EXPECT_EQ(style.stroke, "blue");
    EXPECT_EQ(style.stroke_width, 3);
    // The group's 0.5 does not reach the marker, because opacity is not inherited.
    EXPECT_EQ(style.opacity, 1);
    // Comparing addresses shows that a second call returns the stored style instead of working it
    // out again.
    EXPECT_EQ(&importer.definition_style(marker), &style);
    EXPECT_EQ(importer.root_style.fill, "red");
    // A direct child of the root has no entry in parents, so a walk up through the ancestors has
    // to go on to root_style when the lookup finds nothing.
    EXPECT_EQ(importer.parents.count(importer.ids.at("second")), 0u);
}

// The walk asks the caller's cancel between elements, references included,
// and gives up with OperationCancelled.
TEST(SvgReader, ACancelStopsTheWalk) {
    std::string text = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><defs><g id="g"/></defs>)";
    // A hundred references to one empty group give the walk enough steps to be stopped in the
    // middle.
    for (int i = 0; i < 100; ++i) {
        text += R"(<use href="#g"/>)";
    }
    text += "</svg>";
    const Bytes bytes = bytes_of(text);
    // Without a cancel check the same bytes read to the end, one layer for each use, so the
    // exception below can only come from the check.
    EXPECT_EQ(DocumentIo::read(bytes, nullptr).layers().size(), 100u);
    int asked = 0;
    // Answers no fifty times and yes on the 51st question. The check is in force while this object
    // lives.
    const ScopedCancelCheck cancel([&asked] { return ++asked > 50; });
    EXPECT_THROW((void)DocumentIo::read(bytes, nullptr), OperationCancelled);
    // Exactly 51 shows that the first yes ends the walk and that nothing asks again afterwards.
    EXPECT_EQ(asked, 51);
}

}  // namespace
}  // namespace velmor::svg
