// libFuzzer target for the Aseprite reader: every input ends in a clean
// refusal (a std::exception) or a document, within a small decode allowance
// so that large declared cels are refused rather than decoded; our writer's
// file of that document is read back by the same reader at the same size.

#include "formats/aseprite/aseprite_document.h"

#include "fuzz_round_trip.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace {

constexpr std::uint64_t kFuzzAllowance = std::uint64_t{64} << 20;

velmor::Document read_with_everything(std::span<const std::uint8_t> bytes) {
    std::vector<std::string> notices;
    bool restructured = false;
    return velmor::aseprite::DocumentIo::read(
        bytes, &notices, &restructured,
        [](int frame, unsigned duration) { return std::to_string(frame) + " " + std::to_string(duration); },
        kFuzzAllowance);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    (void)velmor::aseprite::DocumentIo::can_read(bytes);
    velmor::fuzz::check_round_trip(bytes, &read_with_everything,
                                   [](const velmor::Document& document) {
                                       return velmor::aseprite::DocumentIo::write(document);
                                   },
                                   velmor::fuzz::Keep::size);
    return 0;
}
