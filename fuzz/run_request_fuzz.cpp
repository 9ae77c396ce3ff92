// libFuzzer target for the GEGL companion's run-request reader: the request
// lines, the size and format checks, the pixel block read from what follows,
// and the conversion of every setting. Every input must end in a clean
// return or a failure with one of the program's messages, and never size an
// allocation beyond what the checks allow.

#include "gegl_host/host_failure.h"
#include "gegl_host/run_request.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

using namespace velmor::gegl_host;

// Larger blocks are valid requests, but reading them from a small input only
// tests the allocator.
constexpr std::size_t max_fuzzed_block = std::size_t{1} << 20;

bool is_our_message(std::string_view message) {
    for (std::string_view prefix : {"Bad set line: ", "Run request too long", "Incomplete run request",
                                    "Run request too large", "The pixels ended early", "Not enough memory",
                                    "Unknown setting kind for ", "Bad color for ", "Bad shared line: "}) {
        if (message.substr(0, prefix.size()) == prefix) {
            return true;
        }
    }
    return false;
}

void check(const HostFailure& failure) {
    if (failure.code() != exit_bad_request || !is_our_message(failure.what())) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An empty input is an empty stream; fmemopen refuses a zero length.
    static char empty = 0;
    std::FILE* in = size == 0 ? fmemopen(&empty, 1, "rb") : fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (in == nullptr) {
        return 0;
    }
    if (size == 0) {
        std::fgetc(in);
    }
    try {
        const RunRequest request = read_run_request(in);
        for (const Setting& setting : request.settings) {
            try {
                (void)setting_value(setting);
            } catch (const HostFailure& failure) {
                check(failure);
            }
        }
        const std::size_t block_size = pixel_block_size(request);
        if (block_size == 0 || block_size > max_pixel_bytes) {
            std::abort();
        }
        if (block_size <= max_fuzzed_block) {
            const PixelBlock block = read_pixel_block(in, block_size);
        }
    } catch (const HostFailure& failure) {
        check(failure);
    }
    std::fclose(in);
    return 0;
}
