// libFuzzer target for every reader of the built-in format table, and for the
// look at a PNG file's metadata that the image reader fallback takes first.
// Byte 0 picks the handler (in the registry's order; one past the last is
// the PNG look), the rest is the file. Every input must end in a clean
// return or a std::exception; crashes, aborts inside a library, hangs,
// sanitizer reports and huge allocations are the faults.
//
// Run: build/fuzz/fuzz/format_readers_fuzz -max_total_time=300 corpus/

#include "formats/builtin_formats.h"
#include "formats/png/png_metadata.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>

// Instrumented here; see fuzz/CMakeLists.txt.
#define TINYEXR_IMPLEMENTATION
#include <tinyexr.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::span<const std::uint8_t> file(data + 1, size - 1);
    const auto& handlers = velmor::builtin_format_registry().handlers();
    const std::size_t pick = data[0] % (handlers.size() + 1);
    if (pick == handlers.size()) {
        (void)velmor::png::metadata_within_budget(file, 1 << 16);
        return 0;
    }
    const velmor::FormatHandler& handler = handlers[pick];
    try {
        if (handler.probe) {
            (void)handler.probe(file);
        }
    } catch (...) {
        // A probe answers false; it never throws.
        __builtin_trap();
    }
    try {
        (void)handler.read(file);
    } catch (const std::exception&) {
        // A clean refusal.
    }
    return 0;
}
