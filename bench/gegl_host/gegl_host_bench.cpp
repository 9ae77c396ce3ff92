// A GEGL filter through the companion program against the same graph run by
// GEGL inside the process: gegl:gaussian-blur of std-dev 10 on a 4096 × 4096
// "RGBA float" block (start, request, pixels, answer), with the pixels on
// the pipes and in a shared memory file, and the --list scan.
// Times are wall-clock, since the companion's work is in a child process.

#include <benchmark/benchmark.h>

#include "gegl_host/host_process.h"

#include <gegl.h>

#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// Sends the same blur of one large float image along three routes and times each: to a child
// process with pixels on its pipes, to a child process with pixels in shared memory, and through
// GEGL calls in this process. The child routes build a text request that ends in "end" and hand it
// to run_host, which returns the exit code, the output and the error text. Every route starts from
// the samples made by pixels() and reports the block's size once per iteration, although the
// pixels travel both in and out. A fourth benchmark times a listing, which needs no pixels.
constexpr int kSide = 4096;
// 4096 × 4096 pixels of four 4-byte floats make 268,435,456 bytes, or 256 MiB.
constexpr std::size_t kBlockBytes = std::size_t{kSide} * kSide * 4 * sizeof(float);
const std::string kProgram = VELMOR_GEGL_HOST_PROGRAM;
const std::string kLibrary = VELMOR_DEBIAN_GEGL;

// Fills the block from a generator with a fixed seed, so all routes and runs get identical pixels.
// The upper 24 bits divided by 2^24 give a value from 0 up to but not including 1, which a float
// holds exactly: the first state, 1015568748, gives about 0.236. Every fourth sample is alpha and
// stays 1, though the generator still advances there.
std::vector<float> pixels() {
    std::vector<float> samples(kBlockBytes / sizeof(float));
    std::uint32_t state = 1;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        samples[i] = (i & 3) == 3 ? 1.0F : static_cast<float>(state >> 8) / 16777216.0F;
    }
    return samples;
}

void companion_blur(benchmark::State& state) {
    velmor::test::HostRun run;
    run.arguments = {"--gegl", kLibrary, "--gpl3", "--run"};
    run.input = "op gegl:gaussian-blur\nformat RGBA float\nsize " + std::to_string(kSide) + " " +
                std::to_string(kSide) + "\nset d std-dev-x 10\nset d std-dev-y 10\nend\n";
    const std::vector<float> samples = pixels();
    // The raw samples follow directly after the "end" line. The request never changes, so it is
    // put together once, outside the timing.
    run.input.append(reinterpret_cast<const char*>(samples.data()), kBlockBytes);
    for (auto _ : state) {
        const velmor::test::HostResult result = velmor::test::run_host(kProgram, run);
        // A successful answer is exactly one block of pixels; a short one counts as a failure even
        // with exit code 0.
        if (result.exit_code != 0 || result.out.size() != kBlockBytes) {
            state.SkipWithError(result.err.c_str());
            break;
        }
        benchmark::DoNotOptimize(result.out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kBlockBytes));
}

// The same request with the block in a fresh anonymous memory file: the
// pixels are copied in, filtered there, and read from there.
void companion_blur_shared(benchmark::State& state) {
    velmor::test::HostRun run;
    run.arguments = {"--gegl", kLibrary, "--gpl3", "--run"};
    const std::vector<float> samples = pixels();
    for (auto _ : state) {
        // The filter overwrites the block, so each iteration needs a new one filled from the
        // untouched samples. Making and filling it is part of the measured time.
        const velmor::test::SharedPixelBlock block(kBlockBytes);
        std::memcpy(block.data(), samples.data(), kBlockBytes);
        run.input = block.request_line() + "op gegl:gaussian-blur\nformat RGBA float\nsize " + std::to_string(kSide) +
                    " " + std::to_string(kSide) + "\nset d std-dev-x 10\nset d std-dev-y 10\nend\n";
        const velmor::test::HostResult result = velmor::test::run_host(kProgram, run);
        // The result comes back in the block, so here anything on the output means failure.
        if (result.exit_code != 0 || !result.out.empty()) {
            state.SkipWithError(result.err.c_str());
            break;
        }
        benchmark::DoNotOptimize(block.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kBlockBytes));
}

void in_process_blur(benchmark::State& state) {
    // The library may call this function several times while it settles the iteration count, but
    // GEGL is set up only once per process.
    static const bool ready = [] {
        // The same worker count the companion gives GEGL.
        const unsigned hardware = std::thread::hardware_concurrency();
        // The thread count is kept within 1 to 64: an unknown count of 0 becomes 1, and 128
        // becomes 64. The final 0 leaves a GEGL_THREADS value already in the environment alone.
        setenv("GEGL_THREADS", std::to_string(hardware < 1 ? 1 : hardware > 64 ? 64 : hardware).c_str(), 0);
        gegl_init(nullptr, nullptr);
        return true;
    }();
    benchmark::DoNotOptimize(ready);
    std::vector<float> samples = pixels();
    const Babl* format = babl_format("RGBA float");
    const GeglRectangle rectangle{0, 0, kSide, kSide};
    const int stride = kSide * 4 * static_cast<int>(sizeof(float));
    for (auto _ : state) {
        GeglBuffer* buffer = gegl_buffer_new(&rectangle, format);
        gegl_buffer_set(buffer, &rectangle, 0, format, samples.data(), stride);
        GeglNode* graph = gegl_node_new();
        GeglNode* source = gegl_node_new_child(graph, "operation", "gegl:buffer-source", "buffer", buffer, nullptr);
        GeglNode* blur = gegl_node_new_child(graph, "operation", "gegl:gaussian-blur", "std-dev-x", 10.0,
                                             "std-dev-y", 10.0, nullptr);
        gegl_node_link(source, blur);
        // The blur is computed here, when the graph is asked for pixels; linking the nodes only
        // describes it. The result is written over samples, which the next iteration loads into
        // its buffer.
        gegl_node_blit(blur, 1.0, &rectangle, format, samples.data(), stride, GEGL_BLIT_DEFAULT);
        benchmark::DoNotOptimize(samples.data());
        // The child nodes belong to the graph and go with it. Without these two releases every
        // iteration would leave another 256 MiB buffer behind.
        g_object_unref(graph);
        g_object_unref(buffer);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kBlockBytes));
}

void companion_list(benchmark::State& state) {
    velmor::test::HostRun run;
    run.arguments = {"--gegl", kLibrary, "--gpl3", "--list"};
    for (auto _ : state) {
        const velmor::test::HostResult result = velmor::test::run_host(kProgram, run);
        if (result.exit_code != 0) {
            state.SkipWithError(result.err.c_str());
            break;
        }
        benchmark::DoNotOptimize(result.out.data());
    }
}

// Five seconds at least, because one iteration moves 256 MiB and the default time would cover few
// of them.
BENCHMARK(companion_blur)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);
BENCHMARK(companion_blur_shared)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);
BENCHMARK(in_process_blur)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);
BENCHMARK(companion_list)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
