// libFuzzer target for the PiPL and PE readers: they must never throw, read
// out of bounds or hang on any input. The input is read as a PE image, as one
// PiPL blob, and as a file through the file reader.

#include "formats/plugins/pipl.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const velmor::pipl::PiplInfo image = velmor::pipl::read_pipl_from_pe_bytes(bytes);
    const velmor::pipl::PiplInfo blob = velmor::pipl::parse_pipl_blob(bytes);
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("velmor-pipl-fuzz-" + std::to_string(getpid()) + ".8bf");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const velmor::pipl::PiplInfo from_file = velmor::pipl::read_pipl_from_pe_file(file);
    // Whatever was read from a file that fits the head must match the image.
    if (size <= 4096 && from_file.found && !image.found) {
        std::abort();
    }
    (void)blob.supports_filter_case(1);
    return 0;
}
