// libFuzzer target for the Affinity reader: the container parser, the class
// tree parser and the whole read. Every input ends in a clean refusal (a
// std::exception) or a document. The first byte picks the door, so that the
// tree parser and the container see inputs that pass their own magic.

#include "formats/af/af_reader.h"
#include "formats/af/af_reader_p.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::uint8_t door = data[0] % 3;
    std::vector<std::uint8_t> bytes;
    if (door == 1) {
        bytes = {0x00, 0xFF, 0x4B, 0x53};
    } else if (door == 2) {
        bytes = {0x00, 0xFF, 0x4B, 0x41};
    }
    bytes.insert(bytes.end(), data + 1, data + size);
    // A tight stream budget keeps declared sizes from costing memory.
    velmor::af::ScopedReadBudget budget(std::uint64_t{64} << 20);
    try {
        if (door == 1) {
            (void)velmor::af::parse_tree(bytes);
        } else {
            const velmor::af::detail::Container container = velmor::af::detail::parse_container(bytes);
            for (const auto& [name, record] : container.streams) {
                try {
                    std::vector<std::string> notices;
                    (void)velmor::af::detail::extract_stream(bytes, record, name, &notices);
                } catch (const std::exception&) {
                }
            }
        }
    } catch (const std::exception&) {
    }
    try {
        std::vector<std::string> notices;
        (void)velmor::af::DocumentIo::read(bytes, &notices);
    } catch (const std::exception&) {
    }
    return 0;
}
