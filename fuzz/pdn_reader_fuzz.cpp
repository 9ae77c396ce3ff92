// libFuzzer target for the Paint.NET reader: the header, the gzip payload,
// the graph, the memory blocks and their chunks, the layers and the thumbnail
// fallback, within a small decode allowance. Every input ends in a document
// or a std::runtime_error; the header, user metadata and EXIF paths that the
// thumbnail cache and the metadata extractor call are run as well.

#include "formats/pdn/pdn_document.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr std::uint64_t kFuzzAllowance = std::uint64_t{64} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    (void)velmor::pdn::sniff(bytes);
    try {
        (void)velmor::pdn::read_header(bytes);
    } catch (const std::runtime_error&) {
    }
    try {
        (void)velmor::pdn::exif_from_user_metadata(velmor::pdn::read_user_metadata(bytes));
    } catch (const std::runtime_error&) {
    }
    std::vector<std::string> notices;
    try {
        (void)velmor::pdn::DocumentIo::read(bytes, &notices, kFuzzAllowance);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
