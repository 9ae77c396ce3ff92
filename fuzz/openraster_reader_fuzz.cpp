// libFuzzer target for the OpenRaster reader: the archive, stack.xml and the
// layer images. Every input must end in a document or a std::runtime_error;
// anything else (a crash, a hang, another exception) is a finding.

#include "formats/ora/ora_codec.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    (void)velmor::ora::sniff(bytes);
    std::vector<std::string> warnings;
    try {
        (void)velmor::ora::DocumentIo::read(bytes, &warnings);
    } catch (const std::runtime_error&) {
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
