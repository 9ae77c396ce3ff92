// Reading encrypted PDF content: a 100 MiB file of 100 pages, each with an
// uncompressed 1 MiB content stream, encrypted by qpdf with AES-256
// (revision 6).
// Opening it with its password and decrypting every content stream, and the
// same beside `qpdf --decrypt` of the file in one iteration, with the ratio
// of our time to qpdf's; and the bare stream decryption per byte.

#include "formats/pdf/pdf_file.h"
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

constexpr int kPages = 100;
constexpr std::size_t kContentBytes = 1024 * 1024;
constexpr const char* kPassword = "reader";

// Path operators with varying numbers, as a page of vector art holds.
std::string page_content(int page) {
    std::string content;
    std::uint32_t noise = 2463534242u + static_cast<std::uint32_t>(page);
    while (content.size() < kContentBytes) {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        content += std::to_string(noise % 612) + " " + std::to_string((noise >> 10) % 792) + " " +
                   std::to_string((noise >> 3) % 50) + " " + std::to_string((noise >> 7) % 50) + " re f\n";
    }
    content.resize(kContentBytes);
    return content;
}

void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error(command + " failed");
    }
}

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
        run("qpdf --compress-streams=n --encrypt " + std::string(kPassword) + " owner 256 -- '" +
            written.string() + "' '" + path.string() + "' 2>&1");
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

std::uint64_t open_and_decrypt(const Bytes& bytes) {
    const std::optional<velmor::pdf::File> file = velmor::pdf::File::open(bytes, nullptr, kPassword);
    if (!file || !file->decryptor || file->pages.size() != kPages) {
        throw std::runtime_error("the benchmark file did not unlock to its pages");
    }
    std::uint64_t total = 0;
    for (const velmor::pdf::Page& page : file->pages) {
        total += file->stream_data(file->get(page.dictionary, "Contents")).data.size();
    }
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
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kPages *
                            static_cast<std::int64_t>(kContentBytes));
    state.counters["file_MiB"] = static_cast<double>(input.bytes.size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_OpenAndDecryptAes256)->Unit(benchmark::kMillisecond)->UseRealTime();

// One stream's bytes through the decryptor alone.
void BM_DecryptStream(benchmark::State& state) {
    const std::optional<velmor::pdf::File> file = velmor::pdf::File::open(fixture().bytes, nullptr, kPassword);
    const velmor::pdf::Object& contents = file->get(file->pages.front().dictionary, "Contents");
    const std::span<const std::uint8_t> raw = file->raw_stream_bytes(contents);
    for (auto _ : state) {
        benchmark::DoNotOptimize(file->decryptor->decrypt_stream(4, 0, raw));
    }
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
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}
BENCHMARK(BM_OursBesideQpdfDecrypt)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
