// Editable PDF export of one page with 200 shape layers (10 of them in
// multiply, so that the group pass has work) and 20 text layers: the whole
// export, the painting alone, and each post pass on the painted bytes, beside
// cairo writing the same document (our SVG export through rsvg-convert -f
// pdf). Then the password pass over a 100-page image PDF beside qpdf
// --encrypt ... 256 of the same file. Last, layers for reopening of a 4096 x
// 4096 document of 20 layers: the pass that stores them, the reopen, and
// psd-tools reading the PSD rebuilt from the same PDF.

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_application.h"
#include "bench_shape_layers.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/vector/vector_content.h"
#include "formats/pdf/pdf_finish.h"
#include "formats/pdf/pdf_photoshop_layers.h"
#include "formats/psd/photoshop_pdf_layers.h"
#include "formats/pdf/pdf_glyph_runs.h"
#include "formats/pdf/pdf_transparency_groups.h"
#include "formats/svg/svg_reader.h"
#include "ui/pdf/pdf_editable_pages.h"
#include "ui/pdf/pdf_export.h"
#include "ui/pdf/pdf_page_image.h"

namespace {

// Times the steps that turn a document into a finished PDF, and the way back from PDF to layers,
// with command-line tools as a yardstick. The editable benchmarks rebuild one document from a
// fixed seed, so they all work on the same content. The larger inputs, image_pdf,
// reopening_document and layered_pdf, are built on first use and then shared, outside the timed
// loops. Painted bytes travel with the plan made while painting them, since the group pass needs
// both. The tool benchmarks also pay for starting a process and for file access, which the
// in-memory passes do not.
constexpr int kSide = 2000;

// The name is a suffix after the process id, so two runs at the same time do not overwrite each
// other's files. The caller removes the file.
std::filesystem::path scratch(const std::string& name) {
    return std::filesystem::temp_directory_path() / ("velmor-pdf-editable-bench-" + std::to_string(getpid()) + name);
}

velmor::Document editable_document() {
    velmor::Document document(kSide, kSide, velmor::PixelFormat::rgba8());
    std::uint32_t seed = 7;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // The unsigned product wraps at 32 bits, and the top 24 bits are divided by 2^24. The
        // result is at least 0 and below 1: the largest is 16777215 / 16777216. Positions drawn
        // from it below therefore stay under 1800 on the 2000-pixel side.
        return static_cast<double>(seed >> 8) / static_cast<double>(1u << 24);
    };
    for (int i = 0; i < 200; ++i) {
        const double x = next() * (kSide - 200);
        const double y = next() * (kSide - 200);
        velmor::Layer layer = velmor::bench::octagon_shape_layer(
            document.allocate_layer_id(), "Shape " + std::to_string(i), x, y, static_cast<std::uint8_t>(i));
        if (i % 20 == 0) {
            layer.set_blend_mode(velmor::BlendMode::multiply);
        }
        document.add_layer(std::move(layer));
    }
    for (int i = 0; i < 20; ++i) {
        velmor::Layer text(document.allocate_layer_id(), "Text " + std::to_string(i), velmor::LayerKind::text);
        text.metadata()["velmor.text"] = "Editable text line " + std::to_string(i);
        text.metadata()["velmor.text.font"] = "DejaVu Sans";
        text.metadata()["velmor.text.size"] = "36";
        // Lines are 60 high at a pitch of 90, so they do not overlap. The last one spans 1750 to
        // 1810, inside the page.
        text.set_bounds({40, 40 + i * 90, 900, 60});
        document.add_layer(std::move(text));
    }
    return document;
}

velmor::ui::PdfExportOptions editable_options() {
    velmor::ui::PdfExportOptions options;
    options.editable_layers = true;
    options.page_source = velmor::ui::PdfPageSource::canvas;
    return options;
}

// The painter's bytes and plan, before the passes.
struct Painted {
    std::vector<std::uint8_t> bytes;
    velmor::pdf::TransparencyPlan plan;
};

Painted painted(const velmor::Document& document) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    velmor::ui::pdf_detail::EditablePdfGroups groups;
    {
        // The block ends the painter first and the writer after it, which completes the PDF in the
        // buffer. Read before that, the bytes would lack the closing parts of the file, such as
        // the cross-reference table.
        QPdfWriter writer(&buffer);
        // Done before the painter exists, because Qt takes the first page's layout when painting
        // begins.
        velmor::ui::configure_document_page(writer, document);
        QPainter painter(&writer);
        // The pointer is good only inside this block. After it, only the plan is read from groups.
        groups.writer = &writer;
        velmor::ui::pdf_detail::paint_editable_document(painter, document, editable_options(), nullptr, nullptr,
                                                        &groups);
    }
    const QByteArray data = buffer.data();
    return {std::vector<std::uint8_t>(data.begin(), data.end()), groups.plan};
}

void BM_PdfEditableExport(benchmark::State& state) {
    // Qt needs an application object to paint text. Asking for it in the benchmark itself lets
    // this one run alone under a filter.
    velmor::bench::offscreen_application("pdf_editable_bench");
    const velmor::Document document = editable_document();
    const std::filesystem::path target = scratch(".pdf");
    for (auto _ : state) {
        velmor::ui::write_pdf_document_file(document, QString::fromStdString(target.string()), editable_options(),
                                            nullptr);
    }
    // Needs the file of the last round, so it is read before the removal.
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(target));
    std::filesystem::remove(target);
}
BENCHMARK(BM_PdfEditableExport)->Unit(benchmark::kMillisecond);

void BM_PdfEditablePainting(benchmark::State& state) {
    velmor::bench::offscreen_application("pdf_editable_bench");
    const velmor::Document document = editable_document();
    for (auto _ : state) {
        // The time includes copying the buffer into the vector, but neither of the post passes.
        benchmark::DoNotOptimize(painted(document).bytes.data());
    }
}
BENCHMARK(BM_PdfEditablePainting)->Unit(benchmark::kMillisecond);

void BM_PdfGlyphRunPass(benchmark::State& state) {
    velmor::bench::offscreen_application("pdf_editable_bench");
    const Painted page = painted(editable_document());
    bool merged = false;
    for (auto _ : state) {
        // The pass changes the bytes in place, so each round starts from a fresh copy. Otherwise
        // the second round would measure a page already processed. The copy is part of the time.
        std::vector<std::uint8_t> bytes = page.bytes;
        merged = velmor::pdf::merge_glyph_runs_in_qt_pdf(bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    // Shows what the pass returned in the last round, so that a time can be told apart from that
    // of a pass that returned false.
    state.counters["merged"] = merged ? 1 : 0;
}
BENCHMARK(BM_PdfGlyphRunPass)->Unit(benchmark::kMillisecond);

void BM_PdfTransparencyGroupPass(benchmark::State& state) {
    velmor::bench::offscreen_application("pdf_editable_bench");
    const Painted page = painted(editable_document());
    bool applied = false;
    for (auto _ : state) {
        std::vector<std::uint8_t> bytes = page.bytes;
        // The plan must come from the same painting as the bytes, which is why both are taken from
        // one Painted.
        applied = velmor::pdf::apply_transparency_groups(bytes, page.plan);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["groups"] = static_cast<double>(page.plan.groups.size());
    state.counters["applied"] = applied ? 1 : 0;
}
BENCHMARK(BM_PdfTransparencyGroupPass)->Unit(benchmark::kMillisecond);

// Cairo's PDF of the same document: our SVG export drawn by rsvg-convert.
void BM_CairoPdfOfTheSameDocument(benchmark::State& state) {
    velmor::bench::offscreen_application("pdf_editable_bench");
    const velmor::Document document = editable_document();
    const std::filesystem::path svg = scratch(".svg");
    const std::filesystem::path pdf = scratch("-cairo.pdf");
    const std::string command = "rsvg-convert -f pdf -o '" + pdf.string() + "' '" + svg.string() + "'";
    for (auto _ : state) {
        // Inside the timing, so the figure covers our SVG export as well as the conversion.
        velmor::svg::DocumentIo::write_file(document, svg, nullptr);
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("rsvg-convert failed");
            // Leaves the loop but not the function, so the scratch files are still removed.
            break;
        }
    }
    std::filesystem::remove(svg);
    std::filesystem::remove(pdf);
}
BENCHMARK(BM_CairoPdfOfTheSameDocument)->Unit(benchmark::kMillisecond);

// 100 pages of 400 x 400 noise, lossless: about 50 MB (a tenth of the 500 MB
// the comparison was planned with, to spare the shared disk).
const std::vector<std::uint8_t>& image_pdf() {
    static const std::vector<std::uint8_t> bytes = [] {
        velmor::bench::offscreen_application("pdf_editable_bench");
        std::vector<velmor::Document> documents;
        std::uint32_t seed = 3;
        for (int page = 0; page < 100; ++page) {
            velmor::PixelBuffer pixels(400, 400, velmor::PixelFormat::rgba8());
            for (std::uint8_t& byte : pixels.data()) {
                seed = seed * 1664525u + 1013904223u;
                // The shift binds before the or, so the top byte is taken and its lowest bit set:
                // 0x40 becomes 0x41. No byte is zero.
                byte = static_cast<std::uint8_t>(seed >> 24 | 0x01);
            }
            for (int y = 0; y < 400; ++y) {
                for (int x = 0; x < 400; ++x) {
                    // The noise loop also filled the alpha bytes. This makes every pixel opaque
                    // again.
                    pixels.row(y)[x * 4 + 3] = 255;
                }
            }
            velmor::Document document(400, 400, velmor::PixelFormat::rgba8());
            velmor::Layer layer(1, "Noise", std::move(pixels));
            layer.set_bounds({0, 0, 400, 400});
            document.add_layer(std::move(layer));
            documents.push_back(std::move(document));
        }
        // The pointers are collected only once all pages are stored, because a growing vector
        // moves its documents and would leave earlier pointers dangling.
        std::vector<const velmor::Document*> list;
        for (const velmor::Document& document : documents) {
            list.push_back(&document);
        }
        const std::filesystem::path path = scratch("-images.pdf");
        (void)velmor::ui::write_multipage_pdf_file(list, QString::fromStdString(path.string()),
                                                   velmor::ui::PdfExportOptions{}, nullptr);
        std::ifstream in(path, std::ios::binary);
        // The extra parentheses round the first iterator keep this from being parsed as a function
        // declaration.
        std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::filesystem::remove(path);
        return data;
    }();
    return bytes;
}

void BM_PdfPasswordPass(benchmark::State& state) {
    const std::vector<std::uint8_t>& input = image_pdf();
    velmor::pdf::FinishOptions options;
    options.password = "secret";
    for (auto _ : state) {
        // The input is const and the result a new vector, so every round encrypts the same plain
        // bytes without a copy beforehand.
        const std::vector<std::uint8_t> finished = velmor::pdf::finish_pdf(input, options);
        benchmark::DoNotOptimize(finished.data());
    }
    state.counters["input_bytes"] = static_cast<double>(input.size());
}
BENCHMARK(BM_PdfPasswordPass)->Unit(benchmark::kMillisecond);

void BM_QpdfEncrypt256(benchmark::State& state) {
    const std::vector<std::uint8_t>& input = image_pdf();
    const std::filesystem::path in = scratch("-plain.pdf");
    const std::filesystem::path out = scratch("-locked.pdf");
    // The temporary stream closes at the end of this statement, so the file is complete before
    // qpdf opens it.
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(input.data()), input.size());
    // The arguments after --encrypt are the user password, the owner password and the key length
    // in bits. The bare -- ends the encryption options.
    const std::string command = "qpdf --encrypt secret secret 256 -- '" + in.string() + "' '" + out.string() + "'";
    for (auto _ : state) {
        // qpdf also exits with a nonzero code when it only has warnings, so a warning ends the
        // benchmark too.
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("qpdf failed");
            break;
        }
    }
    std::filesystem::remove(in);
    std::filesystem::remove(out);
}
BENCHMARK(BM_QpdfEncrypt256)->Unit(benchmark::kMillisecond);

// 20 layers of 2048 x 2048 (a full canvas each would hold 1.3 GB on the
// shared machine), smooth with some grain, spread over the 4096 x 4096 canvas.
const velmor::Document& reopening_document() {
    static const velmor::Document document = [] {
        velmor::Document made(4096, 4096, velmor::PixelFormat::rgba8());
        std::uint32_t seed = 11;
        for (int i = 0; i < 20; ++i) {
            velmor::PixelBuffer pixels(2048, 2048, velmor::PixelFormat::rgba8());
            for (int y = 0; y < 2048; ++y) {
                std::uint8_t* row = pixels.row(y).data();
                for (int x = 0; x < 2048; ++x) {
                    seed = seed * 1664525u + 1013904223u;
                    // The shift makes the ramp rise by one every 8 pixels, and the cast wraps it
                    // at 256. In layer 19 the last column gives (2047 + 247) >> 3 = 286, stored as
                    // 30.
                    row[x * 4] = static_cast<std::uint8_t>((x + i * 13) >> 3);
                    row[x * 4 + 1] = static_cast<std::uint8_t>((y + i * 29) >> 3);
                    // The two top bits of the seed add a grain of 0 to 3. The largest value is 19
                    // * 12 + 3 = 231, so this channel does not wrap.
                    row[x * 4 + 2] = static_cast<std::uint8_t>(i * 12 + (seed >> 30));
                    row[x * 4 + 3] = 255;
                }
            }
            velmor::Layer layer(made.allocate_layer_id(), "Layer " + std::to_string(i), std::move(pixels));
            // Five layers to a row, each 512 pixels from the next, so neighbours overlap by 1536.
            // Layer 19 starts at (2048, 1536) and ends at (4096, 3584), inside the canvas.
            layer.set_bounds({(i % 5) * 512, (i / 5) * 512, 2048, 2048});
            made.add_layer(std::move(layer));
        }
        return made;
    }();
    return document;
}

std::vector<std::uint8_t> page_of(const velmor::Document& document) {
    const std::filesystem::path path = scratch("-page.pdf");
    const velmor::Document* only[] = {&document};
    velmor::ui::PdfExportOptions options;
    options.page_source = velmor::ui::PdfPageSource::canvas;
    (void)velmor::ui::write_multipage_pdf_file(only, QString::fromStdString(path.string()), options, nullptr);
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return data;
}

const std::vector<std::uint8_t>& layered_pdf() {
    static const std::vector<std::uint8_t> bytes = [] {
        velmor::bench::offscreen_application("pdf_editable_bench");
        const velmor::psd::PhotoshopPdfLayers layers = velmor::psd::photoshop_pdf_layers(reopening_document(), {});
        velmor::pdf::FinishOptions options;
        // The options hold only a pointer, so the layers must live until finish_pdf has returned.
        options.photoshop_layers = &layers;
        return velmor::pdf::finish_pdf(page_of(reopening_document()), options);
    }();
    return bytes;
}

// The layer data made from the document and stored in the written page.
void BM_PdfLayersForReopeningPass(benchmark::State& state) {
    velmor::bench::offscreen_application("pdf_editable_bench");
    const velmor::Document& document = reopening_document();
    const std::vector<std::uint8_t> page = page_of(document);
    for (auto _ : state) {
        // Made anew in each round, so the time covers both making the layer data and storing it.
        // BM_PdfLayersData times the first part alone, and the difference is roughly the cost of
        // storing.
        const velmor::psd::PhotoshopPdfLayers layers = velmor::psd::photoshop_pdf_layers(document, {});
        velmor::pdf::FinishOptions options;
        options.photoshop_layers = &layers;
        const std::vector<std::uint8_t> finished = velmor::pdf::finish_pdf(page, options);
        benchmark::DoNotOptimize(finished.data());
    }
    // The first call builds the whole layered file, so it is kept outside the loop.
    state.counters["pdf_bytes"] = static_cast<double>(layered_pdf().size());
}
BENCHMARK(BM_PdfLayersForReopeningPass)->Unit(benchmark::kMillisecond);

// The layer data alone: the layered PSD written and cut into its parts.
void BM_PdfLayersData(benchmark::State& state) {
    const velmor::Document& document = reopening_document();
    for (auto _ : state) {
        const velmor::psd::PhotoshopPdfLayers layers = velmor::psd::photoshop_pdf_layers(document, {});
        benchmark::DoNotOptimize(layers.document_data.data());
    }
}
BENCHMARK(BM_PdfLayersData)->Unit(benchmark::kMillisecond);

void BM_PdfLayersReopen(benchmark::State& state) {
    const std::vector<std::uint8_t>& pdf = layered_pdf();
    for (auto _ : state) {
        // The document is destroyed at the end of each round, so freeing its layers is timed too.
        const velmor::Document reopened = velmor::pdf::read_photoshop_layers(pdf, velmor::psd::ReadOptions{});
        benchmark::DoNotOptimize(reopened.layers().data());
    }
}
BENCHMARK(BM_PdfLayersReopen)->Unit(benchmark::kMillisecond);

// psd-tools opening the PSD rebuilt from the same PDF and decoding every layer.
void BM_PsdToolsReadsTheRebuiltPsd(benchmark::State& state) {
    const std::vector<std::uint8_t> psd = velmor::pdf::photoshop_document_from_pdf(layered_pdf(), nullptr);
    const std::filesystem::path path = scratch("-rebuilt.psd");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(psd.data()), psd.size());
    // The script is in double quotes for the shell, and the path follows as its first argument.
    // The numpy call makes psd-tools decode the pixels, and descendants also reaches layers inside
    // groups. Starting Python and its imports count in every round.
    const std::string command = "/usr/bin/python3 -c \"import sys; from psd_tools import PSDImage; "
                                "[l.numpy() for l in PSDImage.open(sys.argv[1]).descendants()]\" '" +
                                path.string() + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("psd-tools failed");
            break;
        }
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_PsdToolsReadsTheRebuiltPsd)->Unit(benchmark::kMillisecond);

}  // namespace
