// Editable PDF pages in process: shape layers as paths, groups needing a
// blend mode, opacity or mask as transparency groups (a masked one drawn by
// poppler with its soft mask), barriers merged into one image with a note,
// and the file around them: a refused group pass leaves the target untouched
// and the export paints the file again without groups.

#include "ui/pdf/pdf_editable_pages.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <filesystem>
#include <string>
#include <vector>

#include "core/model/layer.h"
#include "core/model/pattern_store.h"
#include "core/vector/vector_content.h"
#include "formats/own_codec_test_support.h"
#include "support/layer_fixtures.h"
#include "ui/pdf/pdf_export.h"
#include "ui/pdf/pdf_page_image.h"

namespace velmor::ui {
namespace {

using velmor::test::run_command;
using velmor::test::shell_quoted;

// Exports small documents built in memory and judges the written files from outside: by searching
// their raw text, by qpdf's structure check, and by what pdfimages, pdfinfo and pdftocairo make of
// them. The helpers here build the input, and the EditablePdf fixture supplies a temporary folder
// and the calls to the tools. Dictionaries are searched for directly in the file, while drawing
// operators inside page content are looked for in qpdf's expanded form. One test drives the output
// device, writer and painter by hand instead, to reach a commit that is refused.
Layer shape_layer(std::uint64_t id, const std::string& name, RgbColor color, double x0, double y0, double x1,
                  double y1) {
    Layer layer(id, name, LayerKind::vector);
    layer.metadata()["velmor.vector.shape"] = "1";
    VectorShapeContent content;
    PathSubpath box;
    // The corners go round the box in order, (x0, y0), (x1, y0), (x1, y1), (x0, y1); swapping two
    // neighbours would cross the outline into a bow tie.
    for (const auto& [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}) {
        // All three points of an anchor coincide, so the edges come out straight.
        box.anchors.push_back(PathAnchor{x, y, x, y, x, y, false});
    }
    content.path.subpaths.push_back(box);
    content.fill.kind = VectorFillKind::solid;
    content.fill.color = color;
    layer.set_vector_shape(std::move(content));
    return layer;
}

// White paper under the layers; 72 pixels per inch, so a pixel is a point.
Document page_document(int width, int height) {
    Document document(width, height, PixelFormat::rgba8());
    document.print_settings().horizontal_resolution = 72;
    document.print_settings().vertical_resolution = 72;
    // The paper takes id 1 and index 0, so tests number their own layers from 2 up and find the
    // first of them at layers()[1].
    document.add_layer(test::placed_layer(1, test::solid_rgba8(width, height, 255, 255, 255)));
    return document;
}

// The test framework builds a new fixture for each test, so folder_ starts empty and entries()
// counts just what that test left behind.
class EditablePdf : public ::testing::Test {
protected:
    [[nodiscard]] QString path(const char* name) const { return folder_.filePath(QString::fromLatin1(name)); }
    [[nodiscard]] static std::filesystem::path fs(const QString& path) { return path.toStdString(); }
    [[nodiscard]] static std::string text_of(const QString& path) {
        const auto bytes = velmor::test::read_bytes(fs(path));
        // Built from iterators and not as a C string, so zero bytes in compressed streams do not
        // cut the text short.
        return {bytes.begin(), bytes.end()};
    }
    [[nodiscard]] int entries() const { return static_cast<int>(QDir(folder_.path()).entryList(QDir::Files).size()); }
    static std::string uncompressed(const QString& file) {
        // The QDF form writes streams without compression and takes object streams apart, which
        // makes operators searchable as text. The lone dash sends the result to standard output.
        // The exit status is not looked at, so if qpdf fails, its error message is what gets
        // searched.
        return run_command("qpdf --qdf --object-streams=disable " + shell_quoted(fs(file)) + " - 2>&1").text;
    }
    static void check_with_qpdf(const QString& file) {
        // qpdf also exits with a nonzero status for mere warnings, so a file that it can read only
        // after repairs fails here as well.
        const auto report = run_command("qpdf --check " + shell_quoted(fs(file)) + " 2>&1");
        EXPECT_EQ(report.status, 0) << report.text;
    }
    // Poppler's page at 72 pixels per inch.
    static test::Rgba rendered(const QString& file) {
        const std::string prefix = fs(file).string() + ".page";
        // With -singlefile the image is named prefix.png without a page number, which is the name
        // read and removed below. Left in place, it would be counted by entries().
        run_command("pdftocairo -png -r 72 -singlefile " + shell_quoted(fs(file)) + " " + shell_quoted(prefix));
        test::Rgba page = test::magick_rgba(prefix + ".png");
        std::filesystem::remove(prefix + ".png");
        return page;
    }

    QTemporaryDir folder_;
};

TEST_F(EditablePdf, BlendedAndMaskedShapesBecomeTransparencyGroupsPopplerDraws) {
    Document document = page_document(100, 60);
    document.add_layer(test::placed_layer(2, test::solid_rgba8(50, 60, 255, 0, 0)));
    // Blue spans x from 20 to 80 while the red layer is 50 wide, so one shape is multiplied over
    // red on its left and over white paper on its right.
    Layer multiply = shape_layer(3, "Blue", RgbColor{0, 0, 255}, 20, 10, 80, 50);
    multiply.set_blend_mode(BlendMode::multiply);
    document.add_layer(std::move(multiply));
    // A green box whose mask hides its right half.
    Layer masked = shape_layer(4, "Green", RgbColor{0, 255, 0}, 0, 52, 100, 60);
    PixelBuffer mask(100, 60, PixelFormat::gray8());
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 100; ++x) {
            // 255 shows the layer and 0 hides it. The green strip begins at y = 52, below the blue
            // box that ends at 50, so samples at y = 56 test the mask alone.
            mask.row(y)[x] = x < 50 ? 255 : 0;
        }
    }
    masked.set_mask(LayerMask{Rect{0, 0, 100, 60}, std::move(mask)});
    document.add_layer(std::move(masked));

    PdfExportOptions options;
    options.editable_layers = true;
    options.page_source = PdfPageSource::canvas;
    std::vector<std::string> notes;
    const QString target = path("groups.pdf");
    write_pdf_document_file(document, target, options, &notes);
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(notes.empty()) << notes.front();
    const std::string file = text_of(target);
    EXPECT_NE(file.find("/Count 1"), std::string::npos);
    EXPECT_NE(file.find("/BM /Multiply"), std::string::npos);
    EXPECT_NE(file.find("/SMask << /Type /Mask /S /Luminosity"), std::string::npos);
    check_with_qpdf(target);
    const test::Rgba page = rendered(target);
    // These stop the test on a wrong size, before at() indexes the pixels with coordinates meant
    // for a 100 x 60 page.
    ASSERT_EQ(page.width, 100);
    ASSERT_EQ(page.height, 60);
    const auto at = [&](int x, int y) {
        // Four bytes per pixel, row by row: (30, 30) starts at (30 * 100 + 30) * 4 = 12120.
        const std::size_t i = (std::size_t(y) * page.width + x) * 4;
        return std::array<int, 3>{page.pixels[i], page.pixels[i + 1], page.pixels[i + 2]};
    };
    // Multiply works per channel: red (255, 0, 0) times blue (0, 0, 255) leaves 0 in all three,
    // while white times blue stays blue.
    EXPECT_EQ(at(30, 30), (std::array<int, 3>{0, 0, 0})) << "blue multiplied over red";
    EXPECT_EQ(at(70, 30), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(at(25, 56), (std::array<int, 3>{0, 255, 0})) << "the mask shows the left half";
    EXPECT_EQ(at(75, 56), (std::array<int, 3>{255, 255, 255})) << "and hides the right";
}

TEST_F(EditablePdf, BarriersAreMergedWithANoteAndShapesStayPaths) {
    Document document = page_document(80, 40);
    // PDF has no linear burn, and its result depends on what lies beneath. The paper therefore has
    // to go into the same image as the burn, while the shape above them can stay a path.
    Layer burn = test::placed_layer(2, test::solid_rgba8(20, 20, 90, 90, 90), 10, 10, BlendMode::linear_burn);
    burn.set_name("Burn");
    document.add_layer(std::move(burn));
    Layer half = shape_layer(3, "Half", RgbColor{0, 128, 0}, 40, 5, 70, 35);
    half.set_opacity(0.5f);
    document.add_layer(std::move(half));
    // The note lists layers by name, so the paper needs a known one.
    document.layers()[0].set_name("Paper");

    PdfExportOptions options;
    options.editable_layers = true;
    std::vector<std::string> notes;
    const QString target = path("burn.pdf");
    write_pdf_document_file(document, target, options, &notes);
    EXPECT_EQ(notes, std::vector<std::string>{"Merged into one flattened image for PDF export (adjustment layers, or "
                                              "blend modes PDF does not have): Paper, Burn"});
    const std::string file = text_of(target);
    EXPECT_EQ(file.find("/PGS"), std::string::npos) << "a fill alone is painted at its opacity";
    const std::string images = run_command("pdfimages -list " + shell_quoted(fs(target))).text;
    // pdfimages lists the page and then the image number, counted from 0. A row for page 1 and
    // image 1 would thus be a second image.
    EXPECT_EQ(images.find("\n   1     1 "), std::string::npos) << "one merged image: " << images;
    // f* is PDF's even-odd fill operator; it stands on a line of its own in the expanded form.
    EXPECT_NE(uncompressed(target).find("\nf*\n"), std::string::npos) << "the shape filled as a path";
    check_with_qpdf(target);

    // Without groups a multiply layer is a barrier too.
    document.layers()[1].set_blend_mode(BlendMode::multiply);
    options.transparency_groups = false;
    // Emptied so that the size check below counts the notes of this export alone.
    notes.clear();
    write_pdf_document_file(document, target, options, &notes);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(text_of(target).find("/PGS"), std::string::npos);
    options.transparency_groups = true;
    write_pdf_document_file(document, target, options, &notes);
    EXPECT_NE(text_of(target).find("/BM /Multiply"), std::string::npos);
    // All three exports went to the same target, so a single entry means that each replaced the
    // file and left no temporary one beside it.
    EXPECT_EQ(entries(), 1);
}

TEST_F(EditablePdf, WhatBecomesAGroupAndWhatIsPaintedInPlace) {
    PdfExportOptions options;
    options.editable_layers = true;
    // Each call overwrites decisions.pdf. The returned text is a copy and stays usable, but a
    // check that opens the path again sees the latest export only.
    const auto written = [&](const Document& document, std::vector<std::string>* notes = nullptr) {
        const QString target = path("decisions.pdf");
        write_pdf_document_file(document, target, options, notes);
        check_with_qpdf(target);
        return text_of(target);
    };
    const auto count = [](const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
            ++n;
        }
        return n;
    };
    const auto group_of = [](std::uint64_t id, BlendMode mode, float opacity, std::vector<Layer> children) {
        Layer group(id, "Group", LayerKind::group);
        group.set_blend_mode(mode);
        group.set_opacity(opacity);
        group.children() = std::move(children);
        return group;
    };
    Layer child = shape_layer(10, "Child", RgbColor{0, 0, 200}, 5, 5, 30, 30);
    child.set_blend_mode(BlendMode::multiply);

    // A pass-through group at full opacity is painted in place: only its
    // multiply child is a group.
    Document through = page_document(40, 40);
    // The braces copy child, so the same layer can go into the next document too.
    through.add_layer(group_of(20, BlendMode::pass_through, 1.0f, {child}));
    std::string file = written(through);
    // Counts graphics states of every blend mode: a second one would mean that the pass-through
    // group had become a group of its own.
    EXPECT_EQ(count(file, "/Type /ExtGState /BM"), 1u);
    EXPECT_NE(file.find("/I true"), std::string::npos);
    // A normal group around it is an isolated group of its own, the child a group inside.
    Document normal = page_document(40, 40);
    normal.add_layer(group_of(20, BlendMode::normal, 1.0f, {child}));
    file = written(normal);
    EXPECT_EQ(count(file, "/Type /ExtGState /BM /Normal"), 1u);
    EXPECT_EQ(count(file, "/Type /ExtGState /BM /Multiply"), 1u);
    // A pass-through group below full opacity is a group that is not isolated.
    Document faded = page_document(40, 40);
    // Opacity 0.5 has to apply to the children's combined result, which takes a group. The
    // children of a pass-through group still blend with the page below, so that group must not be
    // isolated.
    faded.add_layer(group_of(20, BlendMode::pass_through, 0.5f, {shape_layer(11, "Plain", {9, 9, 9}, 1, 1, 9, 9)}));
    file = written(faded);
    EXPECT_NE(file.find("/Type /ExtGState /BM /Normal /ca 0.5"), std::string::npos);
    EXPECT_NE(file.find("/I false"), std::string::npos);

    // A half-opaque shape with fill and stroke is a group; with a fill only it is painted at its opacity.
    Document stroked = page_document(40, 40);
    Layer both = shape_layer(2, "Both", RgbColor{200, 0, 0}, 5, 5, 30, 30);
    VectorShapeContent content = *both.vector_shape();
    content.stroke.enabled = true;
    content.stroke.width = 2;
    both.set_vector_shape(content);
    // Painted one after the other at 0.5, the fill would show through the stroke where they
    // overlap. A group lays both down opaque and fades them once.
    both.set_opacity(0.5f);
    stroked.add_layer(std::move(both));
    EXPECT_NE(written(stroked).find("/Type /ExtGState /BM /Normal /ca 0.5"), std::string::npos);

    // A missing pattern tile paints gray, with one note for every such fill.
    Document patterned = page_document(40, 40);
    // Two layers ask for the same absent tile, so that a repeated note would show up in the exact
    // comparison below.
    for (std::uint64_t id : {2, 3}) {
        Layer layer = shape_layer(id, "Pattern", RgbColor{}, 5, 5, 30, 30);
        VectorShapeContent fill = *layer.vector_shape();
        fill.fill.kind = VectorFillKind::pattern;
        fill.fill.pattern_id = "missing";
        layer.set_vector_shape(fill);
        patterned.add_layer(std::move(layer));
    }
    std::vector<std::string> notes;
    file = written(patterned, &notes);
    EXPECT_EQ(notes, std::vector<std::string>{"A pattern fill's tile was missing and exported as gray"});
    // With its tile the fill is a tiling pattern anchored to the document.
    patterned.metadata().pattern_store.adopt(PatternResource{"missing", "Dots", test::noise_rgba8(8, 8, 5)});
    notes.clear();
    file = written(patterned, &notes);
    EXPECT_EQ(notes, std::vector<std::string>{"A layer-linked pattern fill was exported anchored to the document "
                                              "origin"});
    EXPECT_NE(uncompressed(path("decisions.pdf")).find("/PatternType 1"), std::string::npos);

    // A hidden base layer takes the layers clipped to it along.
    Document hidden = page_document(40, 40);
    Layer base = shape_layer(2, "Base", RgbColor{200, 0, 0}, 5, 5, 30, 30);
    base.set_visible(false);
    hidden.add_layer(std::move(base));
    Layer clipped = shape_layer(3, "Clipped", RgbColor{0, 200, 0}, 5, 5, 30, 30);
    // Clipped is itself visible and lies directly above Base. Without the rule for hidden bases it
    // would be painted, or flattened with a note.
    clipped.set_clipped(true);
    hidden.add_layer(std::move(clipped));
    notes.clear();
    written(hidden, &notes);
    EXPECT_TRUE(notes.empty()) << notes.front();
    // Index 1 is Base, above the paper. Once it shows, the clipping takes effect and the pair is
    // exported as an image, reported under the base's name.
    hidden.layers()[1].set_visible(true);
    written(hidden, &notes);
    EXPECT_EQ(notes, std::vector<std::string>{"'Base' was flattened to an image for PDF export (clipping mask)"});
}

TEST_F(EditablePdf, APasswordProtectsEditablePagesToo) {
    Document document = page_document(40, 40);
    Layer multiply = shape_layer(2, "Blue", RgbColor{0, 0, 255}, 5, 5, 30, 30);
    multiply.set_blend_mode(BlendMode::multiply);
    document.add_layer(std::move(multiply));
    PdfExportOptions options;
    options.editable_layers = true;
    options.password = QStringLiteral("secret");
    const QString target = path("locked.pdf");
    write_pdf_document_file(document, target, options, nullptr);
    const std::string file = text_of(target);
    EXPECT_TRUE(file.starts_with("%PDF-1.7\n"));
    // PDF encryption covers strings and streams but not names in dictionaries, so the blend mode
    // can still be found in the raw file.
    EXPECT_NE(file.find("/BM /Multiply"), std::string::npos);
    const auto check = run_command("qpdf --check --password=secret " + shell_quoted(fs(target)) + " 2>&1");
    EXPECT_EQ(check.status, 0) << check.text;
    const auto shown = run_command("qpdf --show-encryption --password=secret " + shell_quoted(fs(target)));
    // Revision 6 of the standard security handler is the AES-256 one.
    EXPECT_NE(shown.text.find("R = 6"), std::string::npos) << shown.text;
    // Without the password qpdf must fail, which shows that the password is needed to open the
    // file and not just to change it.
    EXPECT_NE(run_command("qpdf --check " + shell_quoted(fs(target)) + " 2>&1").status, 0);
    EXPECT_EQ(entries(), 1);
}

TEST_F(EditablePdf, ARefusedGroupPassLeavesTheTargetAsItWas) {
    const QString target = path("kept.pdf");
    velmor::test::write_bytes(fs(target), std::vector<std::uint8_t>{'o', 'l', 'd'});
    Document document = page_document(40, 40);
    {
        // Locals are destroyed in reverse order, so the painter goes before the writer and the
        // writer before the output whose device it uses. The scope closes before the target is
        // read back, so whatever the output does on destruction is covered too.
        pdf_detail::QtPdfOutput output(target);
        QPdfWriter writer(&output.device());
        configure_document_page(writer, document);
        QPainter painter(&writer);
        PdfExportOptions options;
        pdf_detail::paint_editable_document(painter, document, options, nullptr, nullptr, nullptr);
        // Ending the painter finishes the PDF, so commit gets a complete document and the plan is
        // what makes it refuse.
        painter.end();
        // A planned group whose marker was never painted.
        pdf::TransparencyPlan plan;
        plan.pages = {std::nullopt};
        // The painted document holds nothing but the white paper, so nothing on the page answers
        // to this Multiply group.
        plan.groups.push_back(pdf::TransparencyGroup{1, "Multiply", 1.0, true, std::nullopt});
        EXPECT_FALSE(output.commit(false, &plan));
    }
    EXPECT_EQ(text_of(target), "old");
    EXPECT_EQ(entries(), 1);

    std::vector<std::string> into{"a"};
    // Covers both kinds of duplicate: "a" is already in the target, and "b" comes twice in the new
    // list. The order of first appearance is kept.
    pdf_detail::append_export_notices(&into, {"a", "b", "b"});
    EXPECT_EQ(into, (std::vector<std::string>{"a", "b"}));
    // A null target means the caller wants no notes; the call only has to return.
    pdf_detail::append_export_notices(nullptr, {"c"});
}

TEST_F(EditablePdf, SeveralPagesKeepTheirGroupsAndACancelWritesNothing) {
    Document first = page_document(50, 30);
    Layer screen = shape_layer(2, "Screen", RgbColor{200, 0, 0}, 5, 5, 45, 25);
    screen.set_blend_mode(BlendMode::screen);
    first.add_layer(std::move(screen));
    Document second = page_document(30, 50);
    Layer multiply = shape_layer(2, "Multiply", RgbColor{0, 0, 200}, 5, 5, 25, 45);
    multiply.set_blend_mode(BlendMode::multiply);
    second.add_layer(std::move(multiply));
    const Document* both[] = {&first, &second};
    PdfExportOptions options;
    options.editable_layers = true;
    const QString target = path("pages.pdf");
    // The callback agrees while page is below 2 and refuses from 2 on, so the export is stopped
    // after it has begun. It must return false and leave no partial file.
    EXPECT_FALSE(write_multipage_pdf_file(both, target, options, nullptr, [](int page, int) { return page < 2; }));
    EXPECT_FALSE(QFile::exists(target));
    ASSERT_TRUE(write_multipage_pdf_file(both, target, options, nullptr));
    const std::string file = text_of(target);
    EXPECT_NE(file.find("/Count 2"), std::string::npos);
    EXPECT_NE(file.find("/BM /Screen"), std::string::npos);
    EXPECT_NE(file.find("/BM /Multiply"), std::string::npos);
    // The two documents have swapped sides, so a size carried over from the first page to the
    // second would show here.
    const std::string info = run_command("pdfinfo -f 1 -l 2 " + shell_quoted(fs(target))).text;
    EXPECT_NE(info.find("Page    1 size:  50 x 30 pts"), std::string::npos) << info;
    EXPECT_NE(info.find("Page    2 size:  30 x 50 pts"), std::string::npos) << info;
    check_with_qpdf(target);
    EXPECT_EQ(entries(), 1);
}

// 60 pixels at 300 pixels per inch are 14.4 points: the framework's writer
// rounds its boxes to whole points, and the page keeps its exact size with
// the content unstretched.
TEST_F(EditablePdf, APageOfFractionalPointsKeepsItsExactSize) {
    // Built without page_document, which would set 72 pixels per inch and so give whole points.
    // The document's own default resolution applies: 60 / 300 * 72 = 14.4 points.
    Document document(60, 60, PixelFormat::rgba8());
    document.add_layer(test::placed_layer(1, test::solid_rgba8(60, 60, 255, 255, 255)));
    document.add_layer(shape_layer(2, "Corner", RgbColor{200, 0, 0}, 30, 30, 60, 60));
    PdfExportOptions options;
    options.editable_layers = true;
    options.page_source = PdfPageSource::canvas;
    const QString target = path("fraction.pdf");
    write_pdf_document_file(document, target, options, nullptr);
    const std::string info = run_command("pdfinfo " + shell_quoted(fs(target))).text;
    EXPECT_NE(info.find("Page size:       14.4 x 14.4 pts"), std::string::npos) << info;
    check_with_qpdf(target);
    // rendered() is fixed at 72 pixels per inch, which would shrink this page to about 14 pixels.
    // At 300 each document pixel becomes one image pixel again, so the samples below use document
    // coordinates.
    const std::string prefix = fs(target).string() + ".page";
    run_command("pdftocairo -png -r 300 -singlefile " + shell_quoted(fs(target)) + " " + shell_quoted(prefix));
    const test::Rgba page = test::magick_rgba(prefix + ".png");
    ASSERT_EQ(page.width, 60);
    ASSERT_EQ(page.height, 60);
    const auto red = [&](int x, int y) { return page.pixels[(std::size_t(y) * page.width + x) * 4]; };
    const auto green = [&](int x, int y) { return page.pixels[(std::size_t(y) * page.width + x) * 4 + 1]; };
    // The shape ends at the page's edge and starts at its middle.
    EXPECT_GT(red(58, 58), 150);
    // Green is the channel that tells shape from paper, 0 against 255; red is high in both, at 200
    // and 255.
    EXPECT_LT(green(58, 58), 60);
    // The shape's edge is at 30. Sampling at 27 and 32, with loose limits, leaves room for a
    // smoothed edge but catches content that is shifted or stretched by several pixels.
    EXPECT_GT(green(27, 27), 200);
    EXPECT_LT(green(32, 32), 60);
}

}  // namespace
}  // namespace velmor::ui
