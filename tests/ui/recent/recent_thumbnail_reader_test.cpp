// Thumbnails of recent files read from files that independent programs wrote
// (ImageMagick, libvips, exiftool) and from lying headers: every outcome, the
// caps checked against the caller's size, and huge declared canvases refused
// before any pixel memory is taken.

#include "ui/recent/recent_thumbnail_reader.h"

#include "formats/own_codec_test_support.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace velmor::ui {
namespace {

using velmor::test::Bytes;
using velmor::test::read_bytes;
using velmor::test::run_command;
using velmor::test::shell_quoted;
using velmor::test::write_bytes;
using Outcome = RecentThumbnailOutcome;
using Pass = RecentThumbnailPass;

// Resident memory of this process in KiB, read from Linux's /proc. For a line such as "VmRSS:
// 5120 kB", stoll skips the blanks after the label, stops at the unit and gives 5120. Without that
// line the result is 0.
long long resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stoll(line.substr(6));
        }
    }
    return 0;
}

// Overwrites four bytes with the highest first, so 5001 (0x1389) is written as 00 00 13 89. The
// caller has to make sure that at + 3 lies inside the buffer.
void put_be32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    }
}

// Builds test files in a scratch folder, by a shell command or from bytes, and reads them with the
// size they have on disk unless a test states its own.
class RecentThumbnailReading : public ::testing::Test {
protected:
    velmor::test::ScratchFolder folder{"velmor-recent-thumbnails"};

    // Runs a shell command that writes the named file. The name's extension matters twice: convert
    // and vips choose the format to write by it, and the tests use it to pick a kind of file.
    QString made(const std::string& name, const std::string& command) {
        const auto path = folder / name;
        std::string line = command;
        // Replaces each %o, since a command may name its output more than once. The search starts
        // again from the front after a replacement, so the quoted path must not contain %o itself.
        for (std::size_t at = line.find("%o"); at != std::string::npos; at = line.find("%o")) {
            line.replace(at, 2, shell_quoted(path));
        }
        EXPECT_EQ(run_command(line + " 2>&1").status, 0) << line;
        return QString::fromStdString(path.string());
    }
    QString written(const std::string& name, const Bytes& bytes) {
        write_bytes(folder / name, bytes);
        return QString::fromStdString((folder / name).string());
    }
    QString written_text(const std::string& name, const std::string& text) {
        return written(name, Bytes(text.begin(), text.end()));
    }
    // Gives 0 for a file that does not exist, which the reader treats as an empty file. A test of
    // a missing file must therefore state a size of its own.
    static long long size_of(const QString& path) { return static_cast<long long>(QFileInfo(path).size()); }
    static RecentThumbnailReadResult read(const QString& path, Pass pass,
                                          const RecentThumbnailLimits& limits = kRecentThumbnailLocalLimits) {
        return read_recent_thumbnail(path, size_of(path), pass, limits);
    }
};

TEST_F(RecentThumbnailReading, EmptyFileGivesNoThumbnailWithoutOpeningIt) {
    const QString path = written("empty.png", {});
    const int opens = recent_thumbnail_file_opens_for_testing();
    // A stated size of zero settles the outcome in both passes, so the open counter below must not
    // move.
    for (const Pass pass : {Pass::preview, Pass::document}) {
        EXPECT_EQ(read(path, pass).outcome, Outcome::no_thumbnail);
    }
    EXPECT_EQ(recent_thumbnail_file_opens_for_testing(), opens);
}

TEST_F(RecentThumbnailReading, PreviewPassOutcomesByFile) {
    struct Case {
        const char* name;
        const char* command;
        Outcome outcome;
        QSize size;  // of a ready image
    };
    // Pictures larger than 512 on a side are reduced to fit, so 1024 × 256 becomes 512 × 128, and
    // smaller ones keep their size. At 8001 × 8000 the PNG and the interlaced JPEG are refused,
    // while the plain JPEG still gives a thumbnail. The octal escapes write FF D8 FF E0, the start
    // of a JPEG with nothing usable after it: the preview pass leaves such a file to the document
    // pass, but gives up on the GIF that is plain text.
    const Case cases[] = {
        {"small.png", "/usr/bin/convert -size 64x48 xc:red %o", Outcome::ready, {64, 48}},
        {"wide.png", "/usr/bin/convert -size 1024x256 xc:blue %o", Outcome::ready, {512, 128}},
        {"photo.tif", "/usr/bin/convert -size 40x30 xc:green %o", Outcome::ready, {40, 30}},
        {"big.png", "vips black %o 8001 8000", Outcome::no_thumbnail, {}},
        {"big.jpg", "vips black %o 8001 8000", Outcome::ready, {512, 512}},
        {"progressive.jpg", "vips black %o[interlace] 8001 8000", Outcome::no_thumbnail, {}},
        {"image.bmp", "/usr/bin/convert -size 20x10 xc:red %o", Outcome::ready, {20, 10}},
        {"noise.gif", "printf 'not an image at all' > %o", Outcome::no_thumbnail, {}},
        {"cut.jpg", "printf '\\377\\330\\377\\340 cut short' > %o", Outcome::needs_document, {}},
        {"drawing.svg", "printf '<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>' > %o",
         Outcome::needs_document, {}},
        {"paper.pdf", "printf '%%PDF-1.4' > %o", Outcome::needs_document, {}},
        {"layers.exr", "/usr/bin/convert -size 8x8 xc:red %o", Outcome::needs_document, {}},
    };
    for (const Case& c : cases) {
        const QString path = made(c.name, c.command);
        const auto result = read(path, Pass::preview);
        EXPECT_EQ(result.outcome, c.outcome) << c.name;
        // A default QSize is invalid, so the cases without a stated size check that no image came
        // back.
        if (c.size.isValid()) {
            EXPECT_EQ(result.image.size(), c.size) << c.name;
        } else {
            EXPECT_TRUE(result.image.isNull()) << c.name;
        }
    }
}

// ImageMagick stores a flat colour as a one-bit palette PNG; reduced, it keeps its colour.
TEST_F(RecentThumbnailReading, ReducedOneBitImageKeepsItsColour) {
    const QString path = made("flat.png", "/usr/bin/convert -size 1600x800 xc:lime %o");
    // Checks the premise first: if the file were not one-bit, the colour test below would pass
    // without proving anything.
    ASSERT_EQ(QImageReader(path).imageFormat(), QImage::Format_Mono);
    const auto result = read(path, Pass::preview);
    ASSERT_EQ(result.outcome, Outcome::ready);
    ASSERT_EQ(result.image.size(), QSize(512, 256));
    // Looks at the middle of the reduced picture; the mask leaves the alpha byte out of the
    // comparison.
    EXPECT_EQ(result.image.pixel(256, 128) & 0xFFFFFF, 0x00FF00u);
}

// The framework readers' allocation limit is process-wide: thumbnail passes on worker threads leave it as it
// was, so a large photo read afterwards is not refused at a thumbnail's cap.
TEST_F(RecentThumbnailReading, PassesLeaveTheReadersAllocationLimitAlone) {
    // Read at the start instead of being written into the test as a number, so the test holds for
    // whatever limit the process has.
    const int before = QImageReader::allocationLimit();
    const QString photo = made("photo.jpg", "vips black %o 6000 4000");
    const QString png = made("large.png", "vips black %o 3000 3000");
    std::vector<std::thread> workers;
    // Four threads read the same two files, so eight passes overlap. A pass that changed the limit
    // and put it back could have its old value mixed up with that of another thread.
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&] {
            for (const QString& path : {photo, png}) {
                EXPECT_EQ(read(path, Pass::preview).outcome, Outcome::ready);
            }
        });
    }
    // All threads are joined before the limit is compared, so no pass is still under way at that
    // point.
    for (std::thread& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(QImageReader::allocationLimit(), before);
    // An ordinary reader with no thumbnail limits must still get the photo at its full 6000 ×
    // 4000.
    QImageReader reader(photo);
    EXPECT_EQ(reader.read().size(), QSize(6000, 4000)) << reader.errorString().toStdString();
}

// libtiff refuses this file's directory (no BitsPerSample), so the framework gives no preview and the
// document pass reads its JPEG strip itself.
TEST_F(RecentThumbnailReading, JpegCompressedTiffTheFrameworkRefusesGetsADocumentThumbnail) {
    // Copied into the scratch folder so that the test data stays untouched and the file gets a
    // name of its own.
    const QString path =
        written("strip.tif", read_bytes(VELMOR_TEST_DATA_DIR "/tiff-jpeg/hand-no-bits-per-sample.tif"));
    EXPECT_EQ(read(path, Pass::preview).outcome, Outcome::needs_document);
    const auto result = read(path, Pass::document);
    ASSERT_EQ(result.outcome, Outcome::ready);
    EXPECT_EQ(result.image.size(), QSize(100, 70));
}

TEST_F(RecentThumbnailReading, PsdPreviewComesFromItsThumbnailResource) {
    // The file convert writes here holds no thumbnail resource, so the preview pass has nothing to
    // show and asks for the document pass.
    const QString plain = made("plain.psd", "/usr/bin/convert -size 64x48 xc:red %o");
    EXPECT_EQ(read(plain, Pass::preview).outcome, Outcome::needs_document);

    // The thumbnail differs from the canvas in both size and colour, blue 32 × 24 against red 64 ×
    // 48, so the result shows which of the two was read.
    made("thumb.jpg", "/usr/bin/convert -size 32x24 xc:blue %o");
    // Works on a copy, so that the plain file is still there for the document pass below. In
    // exiftool, "<=" takes the tag's value from a file.
    const QString with_thumbnail = made(
        "thumb.psd", "cp " + shell_quoted(folder / "plain.psd") + " %o && exiftool -q -overwrite_original "
                     "'-PhotoshopThumbnail<=" + (folder / "thumb.jpg").string() + "' %o");
    const auto result = read(with_thumbnail, Pass::preview);
    ASSERT_EQ(result.outcome, Outcome::ready);
    EXPECT_EQ(result.image.size(), QSize(32, 24));
    // The thumbnail is a JPEG, so the colour is compared with a threshold and not for an exact
    // value.
    EXPECT_GT(qBlue(result.image.pixel(5, 5)), 200);

    const auto document = read(plain, Pass::document);
    ASSERT_EQ(document.outcome, Outcome::ready);
    EXPECT_EQ(document.image.size(), QSize(64, 48));
    EXPECT_GT(qRed(document.image.pixel(10, 10)), 200);
}

TEST_F(RecentThumbnailReading, LayeredCapIsInclusiveAndIgnoresTheOtherCap) {
    const QString path = made("cap.psd", "/usr/bin/convert -size 16x16 xc:red %o");
    const long long size = size_of(path);
    // The layered cap is exactly the file's size and must still let it through, while the other
    // three limits are far away. One byte less, below, and both passes refuse.
    RecentThumbnailLimits limits{size * 100, size, size * 100, size * 100};
    EXPECT_EQ(read_recent_thumbnail(path, size, Pass::document, limits).outcome, Outcome::ready);
    limits.max_layered_file_bytes = size - 1;
    for (const Pass pass : {Pass::preview, Pass::document}) {
        EXPECT_EQ(read_recent_thumbnail(path, size, pass, limits).outcome, Outcome::no_thumbnail);
    }
    // Other files answer to the general cap.
    const QString png = made("cap.png", "/usr/bin/convert -size 16x16 xc:red %o");
    // The reverse setup: the general cap is one byte too small and the layered cap is roomy, so
    // the refusal of the PNG can only come from the general one.
    const RecentThumbnailLimits tight{size_of(png) - 1, size_of(png) * 10, size_of(png) * 10, size_of(png) * 10};
    EXPECT_EQ(read(png, Pass::preview, tight).outcome, Outcome::no_thumbnail);
}

// Tiny files stating canvases far past the cap: refused before a reader takes pixel memory.
TEST_F(RecentThumbnailReading, HugeDeclaredCanvasesAreRefusedUndecoded) {
    Bytes psd = read_bytes(made("huge.psd", "/usr/bin/convert -size 16x16 xc:red %o").toStdString());
    // In a PSD header the signature, version, reserved bytes and channel count fill the first 14
    // bytes. The height follows at 14 and the width at 18, both big-endian, so this file states
    // 8000 × 5001 pixels.
    put_be32(psd, 14, 5001);
    put_be32(psd, 18, 8000);
    Bytes giant_psd = psd;
    put_be32(giant_psd, 14, 300000);
    put_be32(giant_psd, 18, 300000);
    // Byte 5 is the low byte of the version number; 1 is PSD and 2 is PSB.
    giant_psd[5] = 2;  // PSB allows that size

    Bytes exr = read_bytes(made("huge.exr", "/usr/bin/convert -size 16x16 xc:red %o").toStdString());
    const std::string key = "dataWindow";
    const auto found = std::search(exr.begin(), exr.end(), key.begin(), key.end());
    // Looks for the attribute by name because EXR header attributes have no fixed place.
    ASSERT_NE(found, exr.end());
    // Skips the name and its closing zero, the type "box2i" with its zero (6 bytes) and the
    // four-byte attribute size. That lands on xMin; xMin and yMin take 8 bytes, so the loop below
    // writes from box + 8.
    const std::size_t box = static_cast<std::size_t>(found - exr.begin()) + key.size() + 1 + 6 + 4;
    for (std::size_t i = 0; i < 2; ++i) {  // xMax and yMax, little-endian
        // The window's bounds are inclusive, so a maximum of 9999 with a minimum of 0 means 10000
        // pixels a side.
        const std::uint32_t v = 9999;  // under the readers' own cap, far over the thumbnail's
        for (int k = 0; k < 4; ++k) {
            exr[box + 8 + i * 4 + k] = static_cast<std::uint8_t>(v >> (8 * k));
        }
    }
    Bytes tga = read_bytes(made("huge.tga", "/usr/bin/convert -size 16x16 xc:red %o").toStdString());
    // TGA keeps the width in bytes 12 and 13 and the height in 14 and 15, low byte first: 0x2710
    // is 10000.
    tga[12] = tga[14] = 0x10;  // 10000 × 10000
    tga[13] = tga[15] = 0x27;

    const std::pair<const char*, Bytes> cases[] = {
        {"stated.psd", psd}, {"giant.psb", giant_psd}, {"lying.exr", exr}, {"lying.tga", tga}};
    // Taken after the files are built in memory, so that their own bytes do not count towards the
    // growth.
    const long long before = resident_kib();
    for (const auto& [name, bytes] : cases) {
        const auto reads = recent_thumbnail_document_reads_for_testing();
        EXPECT_EQ(read(written(name, bytes), Pass::document).outcome, Outcome::no_thumbnail) << name;
        // The counter rises by one per file, which shows that the document pass was entered and
        // that the refusal came from there, not from an earlier check on size or name.
        EXPECT_EQ(recent_thumbnail_document_reads_for_testing(), reads + 1) << name;
    }
    // The difference is in KiB, so the bound is 64 MiB. Even the smallest of these canvases, 8000
    // × 5001 at four bytes a pixel, would need about 153 MiB.
    EXPECT_LT(resident_kib() - before, 64 * 1024);
}

TEST_F(RecentThumbnailReading, DocumentPassByFile) {
    struct Case {
        const char* name;
        const char* command;
        Outcome outcome;
    };
    // The PDF and the cut JPEG, which the preview pass passes on, end here as no_thumbnail: there
    // is no later pass to hand them to.
    const Case cases[] = {
        {"image.exr", "/usr/bin/convert -size 24x12 xc:red %o", Outcome::ready},
        {"paper.pdf", "printf '%%PDF-1.4\\n%%%%EOF\\n' > %o", Outcome::no_thumbnail},
        {"paper.ai", "printf '%%PDF-1.4' > %o", Outcome::no_thumbnail},
        {"cut.jpg", "printf '\\377\\330\\377\\340 cut short' > %o", Outcome::no_thumbnail},
        {"broken.exr", "printf 'v/1\\001 broken' > %o", Outcome::no_thumbnail},
    };
    for (const Case& c : cases) {
        const auto result = read(made(c.name, c.command), Pass::document);
        EXPECT_EQ(result.outcome, c.outcome) << c.name;
        // An image comes back exactly when the outcome is ready, so a failed decode must not leave
        // a partial picture in the result.
        EXPECT_EQ(result.image.isNull(), c.outcome != Outcome::ready) << c.name;
    }
}

TEST_F(RecentThumbnailReading, SvgThatReadsOtherFilesIsNotDrawn) {
    const std::string open = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\""
                             " width=\"40\" height=\"20\">";
    const std::string red = "<rect width=\"40\" height=\"20\" fill=\"red\"/>";
    // The picture is carried inside the SVG text itself, so drawing it reads no other file.
    const std::string inline_png =
        "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==";
    struct Case {
        const char* name;
        std::string text;
        Outcome outcome;
    };
    // References that stay inside the document, a data URI or a #fragment, are drawn. The filter
    // case varies the spelling with upper case, a line break, blanks around the equals sign and
    // single quotes, so a search for one exact form would miss it. A DOCTYPE that declares an
    // entity is refused even though the drawing does not use it.
    const Case cases[] = {
        {"plain.svg", open + red + "</svg>", Outcome::ready},
        {"inline.svg", open + "<image width=\"4\" height=\"4\" href=\"" + inline_png + "\"/></svg>", Outcome::ready},
        {"fragment.svg", open + "<defs><rect id=\"r\" width=\"9\" height=\"9\"/></defs><use xlink:href=\"#r\"/></svg>",
         Outcome::ready},
        {"outside.svg", open + "<image width=\"4\" height=\"4\" xlink:href=\"/etc/passwd.png\"/></svg>",
         Outcome::no_thumbnail},
        {"outside_filter.svg", open + "<filter id=\"f\"><FEIMAGE\n href = ' file:x.png'/></filter></svg>",
         Outcome::no_thumbnail},
        {"entity.svg", "<!DOCTYPE svg [<!ENTITY e \"x\">]>" + open + red + "</svg>", Outcome::no_thumbnail},
        {"not.svg", "plain words", Outcome::no_thumbnail},
    };
    for (const Case& c : cases) {
        const QString path = written_text(c.name, c.text);
        // The preview pass does not look for a reason to refuse: good and bad drawings alike are
        // left to the document pass.
        EXPECT_EQ(read(path, Pass::preview).outcome, Outcome::needs_document) << c.name;
        const auto result = read(path, Pass::document);
        EXPECT_EQ(result.outcome, c.outcome) << c.name;
        if (c.outcome == Outcome::ready) {
            // Drawings are scaled up as well, unlike small photos: 40 × 20 grows by 512 / 40 =
            // 12.8 to 512 × 256.
            EXPECT_EQ(result.image.size(), QSize(512, 256)) << c.name;
        }
    }
    // The kind is told from the extension without regard to case, and the compressed form counts
    // too; neither path needs to exist.
    EXPECT_TRUE(recent_thumbnail_is_drawn(QStringLiteral("/x/Y.SVGZ")));
    EXPECT_FALSE(recent_thumbnail_is_drawn(QStringLiteral("/x/y.png")));
}

TEST_F(RecentThumbnailReading, CompressedSvgNeedsAnHonestTrailer) {
    const QString source = written_text("source.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" "
                                                      "height=\"10\"><rect width=\"10\" height=\"10\"/></svg>");
    const QString packed = made("packed.svgz", "gzip -c " + shell_quoted(source.toStdString()) + " > %o");
    // The untouched file must be drawn first; otherwise the refusals below could have some other
    // cause than the trailer.
    EXPECT_EQ(read(packed, Pass::document).outcome, Outcome::ready);
    const Bytes good = read_bytes(packed.toStdString());
    // Three wrong sizes: nothing at all, one byte over 64 MiB (67108864 + 1), and 5, which is less
    // than the real text.
    for (const std::uint32_t stated : {0u, 67108865u, 5u}) {
        Bytes lying = good;
        for (int k = 0; k < 4; ++k) {
            // A gzip file ends with the length of the unpacked data in four bytes, low byte first.
            // The compressed data before it stays intact, so the stated length is the one thing
            // that is wrong.
            lying[lying.size() - 4 + k] = static_cast<std::uint8_t>(stated >> (8 * k));
        }
        EXPECT_EQ(read(written("lying" + std::to_string(stated) + ".svgz", lying), Pass::document).outcome,
                  Outcome::no_thumbnail)
            << stated;
    }
}

// Repacks a ZIP document with Python's zipfile: the stored "mimetype" first, then
// every entry of `source` (when given) with `replaced` entries swapped for files
// of the folder, or dropped when the file name is empty.
std::string zip_command(const std::string& source, const std::string& mimetype,
                        const std::vector<std::pair<std::string, std::string>>& replaced) {
    // The script sits inside single quotes for the shell, so the Python text may use double quotes
    // only. The %o is left in place for made() to fill in.
    std::string command =
        "python3 -c 'import sys, zipfile\n"
        "out, source, mimetype = sys.argv[1:4]\n"
        "swap = dict(a.split(\"=\", 1) for a in sys.argv[4:])\n"
        "z = zipfile.ZipFile(out, \"w\")\n"
        "z.writestr(zipfile.ZipInfo(\"mimetype\"), mimetype)\n"
        "old = zipfile.ZipFile(source) if source else None\n"
        "for name in (old.namelist() if old else []):\n"
        "    if name != \"mimetype\" and name not in swap:\n"
        "        z.writestr(name, old.read(name), zipfile.ZIP_DEFLATED)\n"
        "for name, path in swap.items():\n"
        "    if path:\n"
        "        z.write(path, name, zipfile.ZIP_DEFLATED)\n"
        "z.close()' %o " +
        shell_quoted(source) + " " + mimetype;
    // Each swap travels as one name=path argument and is split at the first equals sign, so an
    // entry name must not contain one. An empty path leaves the entry out of the new archive.
    for (const auto& [name, path] : replaced) {
        command += " " + shell_quoted(name + "=" + path);
    }
    return command;
}

// Previews of OpenRaster and Krita files come from the pictures stored in the archive, without the document pass.
TEST_F(RecentThumbnailReading, ZipDocumentsGiveTheirStoredPictures) {
    const std::string merged = made("merged.png", "/usr/bin/convert -size 40x30 xc:red %o").toStdString();
    const std::string thumbnail = made("thumbnail.png", "/usr/bin/convert -size 20x15 xc:blue %o").toStdString();
    const std::string wide = made("wide.png", "/usr/bin/convert -size 1600x800 xc:lime %o").toStdString();
    // Begins with the PNG signature, so it looks like a picture from its first bytes, but it
    // cannot be decoded.
    const std::string broken = written_text("broken.png", "\x89PNG\r\n\x1a\n not really").toStdString();
    const std::string kra = VELMOR_TEST_DATA_DIR "/kra/layers.kra";
    const std::string ora = "image/openraster";
    const std::string krita = "application/x-krita";
    struct Case {
        const char* name;
        std::string command;
        Outcome outcome;
        QSize size;  // of a ready image
        // Zero means that the colour is not checked, as for the Krita sample files.
        QRgb colour;
    };
    // The merged picture wins over the smaller one, and the smaller one steps in when the merged
    // one cannot be decoded. The names belong to their format: preview.png does not count in an
    // .ora, nor Thumbnails/thumbnail.png in a .kra. An .ora whose mimetype entry says something
    // else is left to the document pass even though it holds a good merged picture.
    const Case cases[] = {
        {"both.ora", zip_command("", ora, {{"mergedimage.png", merged}, {"Thumbnails/thumbnail.png", thumbnail}}),
         Outcome::ready, {40, 30}, qRgb(255, 0, 0)},
        {"corrupt.ora",
         zip_command("", ora, {{"mergedimage.png", broken}, {"Thumbnails/thumbnail.png", thumbnail}}), Outcome::ready,
         {20, 15}, qRgb(0, 0, 255)},
        {"thumbnail.ora", zip_command("", ora, {{"Thumbnails/thumbnail.png", thumbnail}}), Outcome::ready, {20, 15},
         qRgb(0, 0, 255)},
        {"wide.ora", zip_command("", ora, {{"mergedimage.png", wide}}), Outcome::ready, {512, 256}, qRgb(0, 255, 0)},
        {"neither.ora", zip_command("", ora, {{"stack.xml", merged}}), Outcome::needs_document, {}, 0},
        {"krita-preview.ora", zip_command("", ora, {{"preview.png", thumbnail}}), Outcome::needs_document, {}, 0},
        {"foreign.ora", zip_command("", "image/png", {{"mergedimage.png", merged}}), Outcome::needs_document, {}, 0},
        {"written.kra", "cp " + shell_quoted(kra) + " %o", Outcome::ready, {130, 70}, 0},
        {"preview.kra", zip_command(kra, krita, {{"mergedimage.png", broken}}), Outcome::ready, {256, 137}, 0},
        {"no-merged.kra", zip_command(kra, krita, {{"mergedimage.png", ""}, {"preview.png", ""}}),
         Outcome::needs_document, {}, 0},
        {"ora-thumbnail.kra", zip_command(kra, krita, {{"mergedimage.png", ""}, {"preview.png", ""},
                                                       {"Thumbnails/thumbnail.png", thumbnail}}),
         Outcome::needs_document, {}, 0},
        {"not-a-zip.kra", "printf 'PK but no archive' > %o", Outcome::needs_document, {}, 0},
    };
    // Compared again after the loop: whatever the outcome, the preview pass must not have started
    // a document read.
    const int reads = recent_thumbnail_document_reads_for_testing();
    for (const Case& c : cases) {
        const auto result = read(made(c.name, c.command), Pass::preview);
        EXPECT_EQ(result.outcome, c.outcome) << c.name;
        if (c.size.isValid()) {
            EXPECT_EQ(result.image.size(), c.size) << c.name;
        } else {
            EXPECT_TRUE(result.image.isNull()) << c.name;
        }
        if (c.colour != 0 && !result.image.isNull()) {
            // Takes the middle pixel of the expected size and leaves out the alpha byte.
            EXPECT_EQ(result.image.pixel(c.size.width() / 2, c.size.height() / 2) & 0xFFFFFF, c.colour & 0xFFFFFF)
                << c.name;
        }
    }
    EXPECT_EQ(recent_thumbnail_document_reads_for_testing(), reads);

    // Files past the preview scan cap are left to the document pass unopened.
    const QString both = QString::fromStdString((folder / "both.ora").string());
    // The third limit is the preview scan cap, here one byte below the file's size. The outcome is
    // needs_document and not no_thumbnail, because the file is still within the other caps.
    const RecentThumbnailLimits tight{size_of(both) * 10, size_of(both) * 10, size_of(both) - 1, size_of(both) * 10};
    const int opens = recent_thumbnail_file_opens_for_testing();
    EXPECT_EQ(read(both, Pass::preview, tight).outcome, Outcome::needs_document);
    EXPECT_EQ(recent_thumbnail_file_opens_for_testing(), opens);
}

// GIMP files have no preview pass; the document pass flattens them within the reader's own caps.
TEST_F(RecentThumbnailReading, GimpFilesAreFlattenedInTheDocumentPass) {
    // The last name is a gzip-compressed file, so the document pass has to unpack it before
    // flattening.
    for (const char* name : {"composite.xcf", "groups.xcf", "modes.xcf.gz"}) {
        const QString path = written(name, read_bytes(std::string(VELMOR_TEST_DATA_DIR "/xcf/") + name));
        EXPECT_EQ(read(path, Pass::preview).outcome, Outcome::needs_document) << name;
        const auto result = read(path, Pass::document);
        EXPECT_EQ(result.outcome, Outcome::ready) << name;
        // Takes the name up to its first dot, so modes.xcf.gz is compared with modes.xcf.png. If
        // that picture failed to load, its size would be 0 × 0 and the comparison below would
        // fail.
        const QImage expected(QString::fromLatin1(VELMOR_TEST_DATA_DIR "/xcf/") +
                              QString::fromLatin1(name).section(QLatin1Char('.'), 0, 0) + QStringLiteral(".xcf.png"));
        EXPECT_EQ(result.image.size(), expected.size()) << name;
    }
}

// A file that cannot be opened may come back, for instance on a drive that is away for now, so
// both passes answer retry_later and not the final no_thumbnail.
TEST_F(RecentThumbnailReading, MissingFileIsRetriedLater) {
    const QString gone = QString::fromStdString((folder / "gone.png").string());
    // The size of 100 is stated by hand: measured, a missing file would give 0 and be answered as
    // empty before any attempt to open it.
    EXPECT_EQ(read_recent_thumbnail(gone, 100, Pass::preview, kRecentThumbnailLocalLimits).outcome,
              Outcome::retry_later);
    const QString gone_psd = QString::fromStdString((folder / "gone.psd").string());
    EXPECT_EQ(read_recent_thumbnail(gone_psd, 100, Pass::document, kRecentThumbnailLocalLimits).outcome,
              Outcome::retry_later);
}

}  // namespace
}  // namespace velmor::ui
