// The PDF object layer on a 1,000-page file that qpdf rewrote with object
// and cross-reference streams, each page with a Flate content stream of
// 100 KiB (100 MiB decoded in all): opening it and walking the pages,
// decoding every content stream, and both together beside `qpdf --check` of
// the same file (which also parses every object and decodes every stream),
// with the ratio of our time to qpdf's.

#include "formats/pdf/pdf_file.h"
#include "formats/pdf_bench_pages.h"

#include <benchmark/benchmark.h>

#include <zlib.h>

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

// Together these fix the total that decode_contents demands: 1,000 x 102,400 = 102,400,000 decoded
// bytes.
constexpr int kPages = 1000;
constexpr std::size_t kContentBytes = 100 * 1024;

std::string deflated(const std::string& data) {
    // On entry to compress2, size is the room in the buffer, and on return the length actually
    // used. compressBound gives the worst case, so data that does not shrink still fits, and the
    // resize below drops the unused tail that would otherwise end up in the stream.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
              static_cast<uLong>(data.size()), 6);
    out.resize(size);
    return out;
}

// Drawing operators with varying numbers, as a page of vector art holds.
std::string page_content(int page) {
    std::string content;
    // A fixed, nonzero start per page makes the content repeatable between runs and different
    // between pages, so the compressed sizes vary too.
    std::uint32_t noise = 2463534242u + static_cast<std::uint32_t>(page);
    while (content.size() < kContentBytes) {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        content += std::to_string(noise % 612) + " " + std::to_string((noise >> 10) % 792) + " " +
                   std::to_string((noise >> 3) % 50) + " " + std::to_string((noise >> 7) % 50) + " re f\n";
    }
    // Every page must decode to exactly this size for the sum in decode_contents to hold, so the
    // last operator may be cut short.
    content.resize(kContentBytes);
    return content;
}

// Returns what the command printed. The pipe carries standard output alone, so callers add 2>&1 to
// have error messages in the exception text as well.
std::string run(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        throw std::runtime_error("could not run " + command);
    }
    std::string text;
    char buffer[4096];
    std::size_t n = 0;
    // Reading to the end before pclose keeps the command from stalling on a full pipe or failing
    // on a closed one.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        text.append(buffer, n);
    }
    const int status = pclose(pipe);
    if (status != 0) {
        throw std::runtime_error(command + " failed: " + text);
    }
    return text;
}

// Compresses the pages itself and leaves the file structure to qpdf. The rewritten file is kept on
// disk for `qpdf --check` and in memory for our reader, and folder must be declared before path,
// which is built from it.
struct Fixture {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("velmor-pdf-bench-" + std::to_string(getpid()));
    std::filesystem::path path = folder / "pages.pdf";
    Bytes bytes;

    Fixture() {
        std::filesystem::create_directories(folder);
        const std::string text = velmor::bench::pdf_of_pages(kPages, [](int page) {
            const std::string packed = deflated(page_content(page));
            return "<< /Filter /FlateDecode /Length " + std::to_string(packed.size()) + " >>\nstream\n" + packed +
                   "\nendstream";
        });
        const std::filesystem::path written = folder / "written.pdf";
        std::ofstream(written, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
        // Generating object streams packs the page dictionaries into compressed streams, which a
        // classic table cannot index, so the file gets a cross-reference stream and opening it has
        // to decode both kinds.
        run("qpdf --object-streams=generate '" + written.string() + "' '" + path.string() + "' 2>&1");
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ~Fixture() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

const Fixture& fixture() {
    static const Fixture instance;
    return instance;
}

// Looks up each page's content object and tests that it is a stream, without asking for its data,
// so this time can be set against that of decode_contents.
std::size_t open_and_walk(const Bytes& bytes) {
    const std::optional<velmor::pdf::File> file = velmor::pdf::File::open(bytes, nullptr);
    if (!file || file->pages.size() != kPages) {
        throw std::runtime_error("the benchmark file did not open to its pages");
    }
    std::size_t found = 0;
    for (const velmor::pdf::Page& page : file->pages) {
        found += file->get(page.dictionary, "Contents").stream() != nullptr ? 1 : 0;
    }
    return found;
}

// Works on a file that is already open, which lets one benchmark time decoding alone and another
// include the opening. The exact total exposes a stream that was cut short or failed to decode.
std::uint64_t decode_contents(const velmor::pdf::File& file) {
    std::uint64_t total = 0;
    for (const velmor::pdf::Page& page : file.pages) {
        total += file.stream_data(file.get(page.dictionary, "Contents")).data.size();
    }
    if (total != std::uint64_t{kPages} * kContentBytes) {
        throw std::runtime_error("the content streams did not decode in full");
    }
    return total;
}

void BM_OpenAndWalkPages(benchmark::State& state) {
    const Fixture& input = fixture();
    for (auto _ : state) {
        benchmark::DoNotOptimize(open_and_walk(input.bytes));
    }
    state.counters["pages"] = kPages;
    state.counters["file_MiB"] = static_cast<double>(input.bytes.size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_OpenAndWalkPages)->Unit(benchmark::kMillisecond);

void BM_DecodeFlateContent(benchmark::State& state) {
    // Opened once outside the loop, so iterations cover finding and decoding the streams but not
    // parsing the file.
    const std::optional<velmor::pdf::File> file = velmor::pdf::File::open(fixture().bytes, nullptr);
    for (auto _ : state) {
        benchmark::DoNotOptimize(decode_contents(*file));
    }
    // Counts decoded bytes, not the smaller compressed input, so the rate is that of the output.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kPages *
                            static_cast<std::int64_t>(kContentBytes));
}
BENCHMARK(BM_DecodeFlateContent)->Unit(benchmark::kMillisecond);

// Ours (open, walk, decode every content stream) and qpdf --check in the
// same iteration; "ratio" is our time over qpdf's.
void BM_OursBesideQpdfCheck(benchmark::State& state) {
    const Fixture& input = fixture();
    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Opening belongs to our share here, since `qpdf --check` also starts from the file. The
        // object lives until the iteration ends, after the last clock reading, so freeing it
        // counts for neither side.
        const std::optional<velmor::pdf::File> file = velmor::pdf::File::open(input.bytes, nullptr);
        benchmark::DoNotOptimize(decode_contents(*file));
        const auto middle = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(run("qpdf --check '" + input.path.string() + "' 2>&1"));
        const auto end = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double, std::milli>(middle - start).count();
        theirs += std::chrono::duration<double, std::milli>(end - middle).count();
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours / iterations;
    state.counters["qpdf_check_ms"] = theirs / iterations;
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}
// With a single iteration the means are the plain times of one run. Real time is used because
// qpdf's work happens in another process.
BENCHMARK(BM_OursBesideQpdfCheck)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
