// Reading PDF content. Page execution: a 200-page document that
// Ghostscript writes from a PostScript program (text in three standard
// fonts, filled and dashed paths, a Flate image and a JPEG per page) run
// through the content interpreter into a counting sink, and beside
// `pdftocairo -svg` and `pdftotext` of the same file in one iteration, with
// the ratios of our time to theirs.
// Decryption: a 100 MiB file of 100 pages, each with an uncompressed 1 MiB
// content stream, encrypted by qpdf with AES-256 (revision 6). Opening it
// with its password and decrypting every content stream, and the same
// beside `qpdf --decrypt` of the file in one iteration, with the ratio of
// our time to qpdf's; and the bare stream decryption per byte.
// Page as layers: an A4 page of 10,000 filled or stroked paths and 2,000
// words read as layers at 300 ppi, beside `pdftocairo -svg` and
// `pdftoppm -r 300` of the same page in one iteration, with the layers made
// and the peak resident memory of the read.

#include "formats/pdf/pdf_content_sink.h"
#include "formats/pdf/pdf_file.h"
#include "formats/pdf/pdf_page_execution.h"
#include "formats/pdf/pdf_page_reader.h"
#include "formats/pdf/pdf_placed_image.h"
#include "formats/pdf/pdf_text_run.h"
#include "formats/pdf_bench_pages.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// These two constants size the fixture and also set what open_and_decrypt demands: 100 x 1,048,576
// = 104,857,600 bytes of content.
constexpr int kPages = 100;
constexpr std::size_t kContentBytes = 1024 * 1024;
// Encrypts the fixture as the user password and later opens it, both in our reader and in `qpdf
// --decrypt`, so the uses must agree.
constexpr const char* kPassword = "reader";

// Path operators with varying numbers, as a page of vector art holds.
std::string page_content(int page) {
    std::string content;
    // The state must not start at zero, because shifts and xors would keep it there. Seeding from
    // the page number makes pages differ while each run still measures the same bytes.
    std::uint32_t noise = 2463534242u + static_cast<std::uint32_t>(page);
    while (content.size() < kContentBytes) {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        // Remainders of differently shifted copies give four varied numbers per step: x from 0 to
        // 611, y from 0 to 791 and sides from 0 to 49, so each rectangle starts within the 612 x
        // 792 page.
        content += std::to_string(noise % 612) + " " + std::to_string((noise >> 10) % 792) + " " +
                   std::to_string((noise >> 3) % 50) + " " + std::to_string((noise >> 7) % 50) + " re f\n";
    }
    // The loop overshoots by part of a line. Cutting to the exact size, even in the middle of an
    // operator, lets /Length be a constant and the total in open_and_decrypt be tested for
    // equality.
    content.resize(kContentBytes);
    return content;
}

// Blocks until the shell ends, so callers can read the files a command wrote, and clock readings
// around the call span the whole process. A nonzero status throws, which includes qpdf's exit code
// for mere warnings. The shell parses the command, hence the quotes around paths.
void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error(command + " failed");
    }
}

// Keeps the encrypted file twice: on disk for the qpdf runs and in memory for our reader, so disk
// reads stay out of our time. The process id in the folder name keeps simultaneous runs apart.
// Members are initialised in declaration order, so folder has to stand before path.
struct Fixture {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("velmor-pdf-content-bench-" + std::to_string(getpid()));
    std::filesystem::path path = folder / "encrypted.pdf";
    Bytes bytes;

    Fixture() {
        std::filesystem::create_directories(folder);
        const std::string text = velmor::bench::pdf_of_pages(kPages, [](int page) {
            return "<< /Length " + std::to_string(kContentBytes) + " >>\nstream\n" + page_content(page) + "\nendstream";
        });
        const std::filesystem::path written = folder / "plain.pdf";
        std::ofstream(written, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
        // qpdf compresses plain streams by default, and then inflating would be timed along with
        // decrypting. The values after --encrypt are the user password, the owner password and the
        // key length, and the lone -- ends that group.
        run("qpdf --compress-streams=n --encrypt " + std::string(kPassword) + " owner 256 -- '" +
            written.string() + "' '" + path.string() + "' 2>&1");
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ~Fixture() {
        // With an error code, a failed removal does not throw out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

const Fixture& fixture() {
    // Built on the first call and destroyed at program exit. The benchmarks call this ahead of
    // their loops, which keeps the costly setup out of the measured iterations and lets them share
    // one file.
    static const Fixture instance;
    return instance;
}

// Opens the file anew on each call, so unlocking, parsing and, on return, freeing it are part of
// the timed work. A file without a decryptor is refused, as reading an unencrypted one would give
// a flattering but meaningless time.
std::uint64_t open_and_decrypt(const Bytes& bytes) {
    const std::optional<velmor::pdf::File> file = velmor::pdf::File::open(bytes, nullptr, kPassword);
    if (!file || !file->decryptor || file->pages.size() != kPages) {
        throw std::runtime_error("the benchmark file did not unlock to its pages");
    }
    std::uint64_t total = 0;
    for (const velmor::pdf::Page& page : file->pages) {
        total += file->stream_data(file->get(page.dictionary, "Contents")).data.size();
    }
    // The streams have no filter, so their decrypted size equals the size written. Exact equality
    // catches a stream that came back empty or short, which would otherwise look like a fast run.
    if (total != std::uint64_t{kPages} * kContentBytes) {
        throw std::runtime_error("the content streams did not decrypt in full");
    }
    return total;
}

void BM_OpenAndDecryptAes256(benchmark::State& state) {
    const Fixture& input = fixture();
    for (auto _ : state) {
        benchmark::DoNotOptimize(open_and_decrypt(input.bytes));
    }
    // The rate counts decrypted content, not the size of the file, which has its own counter
    // below.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kPages *
                            static_cast<std::int64_t>(kContentBytes));
    state.counters["file_MiB"] = static_cast<double>(input.bytes.size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_OpenAndDecryptAes256)->Unit(benchmark::kMillisecond)->UseRealTime();

// One stream's bytes through the decryptor alone.
void BM_DecryptStream(benchmark::State& state) {
    // Opening and finding the stream are done once before the loop, so that the iterations hold
    // just the decryption. The file has to outlive the loop because the decryptor is reached
    // through it.
    const std::optional<velmor::pdf::File> file = velmor::pdf::File::open(fixture().bytes, nullptr, kPassword);
    const velmor::pdf::Object& contents = file->get(file->pages.front().dictionary, "Contents");
    const std::span<const std::uint8_t> raw = file->raw_stream_bytes(contents);
    for (auto _ : state) {
        benchmark::DoNotOptimize(file->decryptor->decrypt_stream(4, 0, raw));
    }
    // This rate is over the encrypted length. AES in a PDF puts a 16-byte initialisation vector
    // first and pads to a full block, so 1,048,576 plain bytes take up 1,048,608.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(raw.size()));
}
BENCHMARK(BM_DecryptStream)->Unit(benchmark::kMillisecond);

// Ours and `qpdf --decrypt` (which also writes the decrypted file) in the
// same iteration; "ratio" is our time over qpdf's.
void BM_OursBesideQpdfDecrypt(benchmark::State& state) {
    const Fixture& input = fixture();
    const std::filesystem::path out = input.folder / "decrypted.pdf";
    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        // The middle reading ends our share and begins qpdf's, so no time falls between the two.
        // The qpdf share includes starting a shell and a process and writing the output file.
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(open_and_decrypt(input.bytes));
        const auto middle = std::chrono::steady_clock::now();
        run("qpdf --decrypt --password=" + std::string(kPassword) + " '" + input.path.string() + "' '" +
            out.string() + "' 2>&1");
        const auto end = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double, std::milli>(middle - start).count();
        theirs += std::chrono::duration<double, std::milli>(end - middle).count();
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours / iterations;
    state.counters["qpdf_decrypt_ms"] = theirs / iterations;
    // Sums are divided, not per-iteration ratios averaged: 300 ms against 600 ms gives 0.5, and
    // below 1 means ours took less time. The test avoids dividing by zero.
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}
// Real time matters here because qpdf works in a child process, which this process's CPU time
// leaves out. The benchmark's own time covers both sides together, so the comparison is in the
// counters.
BENCHMARK(BM_OursBesideQpdfDecrypt)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

constexpr int kDocumentPages = 200;

// Each page: 30 lines of text, 60 filled and stroked paths, a computed
// 128 x 128 RGB image (Flate) and a 64 x 48 JPEG.
std::string document_program(const std::filesystem::path& jpeg) {
    // The string s holds 128 x 128 x 3 = 49,152 bytes, byte k being 13k mod 256, so byte 20 is 4.
    // Text lines step down 14 points from 760 to 354. The squares stand in 3 rows of 20, and the
    // fill sits inside gsave and grestore because it would otherwise consume the path that the
    // stroke needs. The dash is cleared after the squares. The negative matrix entries put the
    // first image row at the top.
    return "/s 49152 string def 0 1 49151 { s exch dup 13 mul 256 mod put } for "
           "1 1 " + std::to_string(kDocumentPages) + " { /n exch def "
           "<< /PageSize [612 792] >> setpagedevice "
           "0 1 29 { /i exch def [/Helvetica /Times-Roman /Courier] i 3 mod get findfont 10 scalefont setfont "
           "40 760 i 14 mul sub moveto (Line of page text with some words in it, number ) show n 10 string cvs show "
           "} for "
           "0 1 59 { /i exch def i 20 mod 28 mul 40 add i 20 idiv 40 mul 250 add moveto 20 0 rlineto 0 20 rlineto "
           "closepath i 0.016 mul 0.3 0.6 setrgbcolor gsave fill grestore [3 1] 0 setdash 0.5 setlinewidth stroke "
           "} for [] 0 setdash "
           "gsave 40 40 translate 180 180 scale 128 128 8 [128 0 0 -128 0 128] s false 3 colorimage grestore "
           "gsave 300 40 translate 160 120 scale /DeviceRGB setcolorspace << /ImageType 1 /Width 64 /Height 48 "
           "/BitsPerComponent 8 /Decode [0 1 0 1 0 1] /ImageMatrix [64 0 0 -48 0 48] /DataSource (" +
           jpeg.string() + ") (r) file /DCTDecode filter >> image grestore showpage } for";
}

// Makes the JPEG first, then the PostScript program that names it, then the PDF, since each step
// reads the file of the one before. As in Fixture, the result stays on disk for the other tools
// and in memory for ours.
struct DocumentFixture {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("velmor-pdf-pages-bench-" + std::to_string(getpid()));
    std::filesystem::path path = folder / "document.pdf";
    Bytes bytes;

    DocumentFixture() {
        std::filesystem::create_directories(folder);
        const std::filesystem::path jpeg = folder / "photo.jpg";
        run("convert -size 64x48 plasma:fractal -seed 3 -quality 85 '" + jpeg.string() + "'");
        const std::filesystem::path program = folder / "document.ps";
        const std::string text = document_program(jpeg);
        std::ofstream(program, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
        // The program opens the JPEG itself, which -dSAFER forbids unless the folder is permitted
        // for reading. Inline images are switched off so that pictures become objects of their
        // own, and the automatic filter choice is off so that the computed image is stored with
        // Flate, not as a JPEG.
        run("gs -q -dNOPAUSE -dBATCH -dSAFER --permit-file-read='" + folder.string() +
            "/' -sDEVICE=pdfwrite -dMaxInlineImageSize=0 -dAutoFilterColorImages=false "
            "-dColorImageFilter=/FlateEncode -sOutputFile='" + path.string() + "' '" + program.string() + "'");
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ~DocumentFixture() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

const DocumentFixture& document() {
    static const DocumentFixture instance;
    return instance;
}

// Does no more than add one per event, so the measured time is that of the interpreter and not of
// a consumer. The arguments are not kept, so nothing in the sink outlives a page's execution.
struct CountingSink final : velmor::pdf::ContentSink {
    std::uint64_t paths = 0;
    std::uint64_t texts = 0;
    std::uint64_t images = 0;
    std::uint64_t others = 0;
    void on_path(const velmor::pdf::PaintedPath&) override { ++paths; }
    void on_text(const velmor::pdf::TextRun&) override { ++texts; }
    void on_image(const velmor::pdf::PlacedImage&) override { ++images; }
    void on_shading(std::shared_ptr<const velmor::pdf::ResolvedShading>, const velmor::VectorPath&) override {
        ++others;
    }
    void on_notice(const std::string&) override { ++others; }
};

// Opens the file and runs its pages in order into one sink, so opening is part of the timed work
// and the counts are totals for the document.
CountingSink execute_document(const Bytes& bytes) {
    const std::optional<velmor::pdf::File> file = velmor::pdf::File::open(bytes, nullptr);
    if (!file || file->pages.size() != kDocumentPages) {
        throw std::runtime_error("the benchmark document did not open to its pages");
    }
    CountingSink sink;
    for (const velmor::pdf::Page& page : file->pages) {
        velmor::pdf::execute_page(*file, page, 1, sink, {});
    }
    // Images must match exactly, 2 x 200 = 400. Text is a lower bound of 30 x 200 = 6,000, because
    // a line is shown in two pieces, phrase and page number, which may arrive as one run or more.
    // Paths are reported but not tested.
    if (sink.images != 2 * kDocumentPages || sink.texts < 30 * kDocumentPages) {
        throw std::runtime_error("the benchmark document did not run into its events");
    }
    return sink;
}

void BM_ExecutePages(benchmark::State& state) {
    const DocumentFixture& input = document();
    // Declared outside the loop so that the counters can be filled from the final iteration; each
    // run starts a fresh sink, so the counts do not add up across iterations.
    CountingSink last;
    for (auto _ : state) {
        last = execute_document(input.bytes);
        benchmark::DoNotOptimize(last.paths);
    }
    state.counters["pages"] = kDocumentPages;
    state.counters["paths"] = static_cast<double>(last.paths);
    state.counters["text_runs"] = static_cast<double>(last.texts);
    state.counters["images"] = static_cast<double>(last.images);
    state.counters["file_KiB"] = static_cast<double>(input.bytes.size()) / 1024.0;
}
BENCHMARK(BM_ExecutePages)->Unit(benchmark::kMillisecond)->UseRealTime();

// Ours, `pdftocairo -svg` and `pdftotext` on the same file in the same
// iteration; the ratios are our time over each of theirs.
void BM_ExecutePagesBesidePoppler(benchmark::State& state) {
    const DocumentFixture& input = document();
    const std::string file = "'" + input.path.string() + "'";
    double ours = 0;
    double cairo = 0;
    double text = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(execute_document(input.bytes).paths);
        const auto after_ours = std::chrono::steady_clock::now();
        // The output goes into the fixture's folder, so it is overwritten by the next iteration
        // and removed with the folder at exit.
        run("pdftocairo -svg " + file + " '" + (input.folder / "document.svg").string() + "' 2>&1");
        const auto after_cairo = std::chrono::steady_clock::now();
        run("pdftotext " + file + " '" + (input.folder / "document.txt").string() + "' 2>&1");
        const auto end = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double, std::milli>(after_ours - start).count();
        cairo += std::chrono::duration<double, std::milli>(after_cairo - after_ours).count();
        text += std::chrono::duration<double, std::milli>(end - after_cairo).count();
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours / iterations;
    state.counters["pdftocairo_svg_ms"] = cairo / iterations;
    state.counters["pdftotext_ms"] = text / iterations;
    state.counters["ratio_to_pdftocairo"] = cairo > 0 ? ours / cairo : 0;
    state.counters["ratio_to_pdftotext"] = text > 0 ? ours / text : 0;
}
BENCHMARK(BM_ExecutePagesBesidePoppler)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

using velmor::bench::kLayerPaths;
using velmor::bench::kLayerWords;
using velmor::bench::layered_page_file;

// Needs no outside tool: the same string becomes the bytes in memory and the file on disk, so our
// reader and the Poppler tools see the same page. It is built without images, leaving paths and
// text.
struct LayeredPageFixture {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("velmor-pdf-layers-bench-" + std::to_string(getpid()));
    std::filesystem::path path = folder / "page.pdf";
    Bytes bytes;

    LayeredPageFixture() {
        std::filesystem::create_directories(folder);
        const std::string text = layered_page_file();
        bytes.assign(text.begin(), text.end());
        std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    ~LayeredPageFixture() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

const LayeredPageFixture& layered_page() {
    static const LayeredPageFixture instance;
    return instance;
}

using velmor::bench::peak_resident_kib;
using velmor::bench::reset_peak_resident;

velmor::pdf::VectorReadResult read_layered_page(const Bytes& bytes) {
    velmor::pdf::VectorReadOptions options;
    // Pixels per point, about 4.17, which makes the 595 x 842 point page roughly 2479 x 3508
    // pixels. The 300.0 matters, as whole-number division would give 4.
    options.scale = 300.0 / 72;
    velmor::pdf::VectorReadResult result = velmor::pdf::read_page_as_vectors(bytes, options);
    // Each of the 10,000 paths must become a shape layer of its own. Text needs at least one layer
    // for each of the 200 lines, and finer splitting is accepted.
    if (result.shape_layers != kLayerPaths || result.text_layers < kLayerWords / 10) {
        throw std::runtime_error("the benchmark page did not become its layers");
    }
    return result;
}

// Ours, `pdftocairo -svg` and `pdftoppm -r 300` in the same iteration.
void BM_PageAsLayersBesidePoppler(benchmark::State& state) {
    const LayeredPageFixture& input = layered_page();
    const std::string file = "'" + input.path.string() + "'";
    double ours = 0;
    double cairo = 0;
    double raster = 0;
    double peak = 0;
    int shapes = 0;
    int texts = 0;
    for (auto _ : state) {
        // The reset has to come before the baseline: the peak then starts from the current
        // resident size, and the later difference is the growth caused by this read, not by
        // building the fixture.
        reset_peak_resident();
        const double before = peak_resident_kib();
        const auto start = std::chrono::steady_clock::now();
        {
            // The inner scope destroys the result before the next clock reading, so freeing the
            // layers counts as our time. Only the two counts are kept.
            const velmor::pdf::VectorReadResult result = read_layered_page(input.bytes);
            shapes = result.shape_layers;
            texts = result.text_layers;
        }
        const auto after_ours = std::chrono::steady_clock::now();
        // The peak survives the freeing above, so reading it here still shows the high point. The
        // largest growth of the iterations is kept, in KiB until the counter divides by 1024.
        peak = std::max(peak, peak_resident_kib() - before);
        run("pdftocairo -svg " + file + " '" + (input.folder / "page.svg").string() + "' 2>&1");
        const auto after_cairo = std::chrono::steady_clock::now();
        // Here pdftoppm takes a prefix and adds a page number and .png, so its output does not
        // overwrite page.pdf.
        run("pdftoppm -r 300 -png " + file + " '" + (input.folder / "page").string() + "' 2>&1");
        const auto end = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double, std::milli>(after_ours - start).count();
        cairo += std::chrono::duration<double, std::milli>(after_cairo - after_ours).count();
        raster += std::chrono::duration<double, std::milli>(end - after_cairo).count();
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours / iterations;
    state.counters["pdftocairo_svg_ms"] = cairo / iterations;
    state.counters["pdftoppm_300_ms"] = raster / iterations;
    state.counters["ratio_to_pdftocairo"] = cairo > 0 ? ours / cairo : 0;
    state.counters["ratio_to_pdftoppm"] = raster > 0 ? ours / raster : 0;
    state.counters["shape_layers"] = shapes;
    state.counters["text_layers"] = texts;
    state.counters["peak_MiB"] = peak / 1024;
}
BENCHMARK(BM_PageAsLayersBesidePoppler)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
