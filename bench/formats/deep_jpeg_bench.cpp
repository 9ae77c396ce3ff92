// A 4096 × 4096 12-bit gray JPEG (extended sequential and progressive, and
// lossless) that dcmtk wrote, decoded by our deep decoder and, in the same
// run, by dcmtk's dcmj2pnm (a program: its start, the DICOM parse and the
// 8-bit PGM it writes are in its time).

#include "formats/jpeg/dicom_jpeg_fixtures.h"
#include "formats/jpeg/jpeg_deep.h"

#include <benchmark/benchmark.h>

#include <map>

namespace {

// Times two decoders on identical 12-bit samples, once per set of encoder options. fixture() makes
// the JPEG on the first request for a set and keeps it, so both benchmarks with the same argument
// share one encoding. One takes the bare stream from memory, the other has a command read the
// DICOM file around it.
constexpr int kSide = 4096;

struct Fixture {
    velmor::test::Bytes stream;
    std::filesystem::path dicom;
};

const velmor::test::ScratchFolder& folder() {
    static const velmor::test::ScratchFolder scratch("velmor-deep-jpeg-bench");
    return scratch;
}

// Entries are made on demand and never removed. References stay valid as others are added, because
// std::map does not move its elements.
const Fixture& fixture(const std::string& options) {
    static std::map<std::string, Fixture> made;
    auto found = made.find(options);
    if (found == made.end()) {
        // Numbered by the entries so far (0, 1, 2), because the options contain spaces and plus
        // signs.
        const std::string name = "side4096-" + std::to_string(made.size());
        static const auto samples = velmor::test::deep_test_samples(kSide, kSide, 1, 12);
        Fixture f;
        f.stream = velmor::test::dicom_jpeg(folder().path, name, kSide, kSide, 1, 12, samples, options).stream;
        f.dicom = folder() / (name + "-jpeg.dcm");
        found = made.emplace(options, std::move(f)).first;
    }
    return found->second;
}

const char* options_of(int index) {
    static const char* const options[] = {"+ee", "+ep", "+e1 +pl"};
    // The index must be 0 to 2, which DenseRange(0, 2) guarantees. Adding a set means widening
    // both ranges.
    return options[index];
}

void BM_DeepJpegOurs(benchmark::State& state) {
    const Fixture& f = fixture(options_of(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        auto image = velmor::jpeg_deep::read_deep_jpeg(f.stream, velmor::jpeg_deep::kOpenPixelLimit);
        benchmark::DoNotOptimize(image.samples.data());
    }
    state.SetLabel(options_of(static_cast<int>(state.range(0))));
}

void BM_DeepJpegDcmj2pnm(benchmark::State& state) {
    const Fixture& f = fixture(options_of(static_cast<int>(state.range(0))));
    // The command is built once, and each iteration overwrites the same out.pgm.
    const std::string command = "dcmj2pnm +op " + velmor::test::shell_quoted(f.dicom) + " " +
                                velmor::test::shell_quoted(folder() / "out.pgm") + " 2>/dev/null";
    for (auto _ : state) {
        if (velmor::test::run_command(command).status != 0) {
            state.SkipWithError("dcmj2pnm failed");
            return;
        }
    }
    state.SetLabel(options_of(static_cast<int>(state.range(0))));
}

}  // namespace

BENCHMARK(BM_DeepJpegOurs)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeepJpegDcmj2pnm)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
