// libFuzzer target for the HEIF reader (libheif, with our reading of the
// colour boxes and the EXIF orientation): every input ends in a clean
// refusal (a std::exception) or a document with a canvas; the box scan
// never throws. HEIF is read only.

#include "formats/heif/heif_reader.h"

#include "fuzz_round_trip.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    (void)velmor::heif::sniff(bytes);
    (void)velmor::heif::nclx_transfer_characteristics(bytes);
    const std::optional<velmor::Document> document = velmor::fuzz::read_or_refuse(
        [](std::span<const std::uint8_t> file) { return velmor::heif::read_heif(file).document; }, bytes);
    velmor::fuzz::require(!document || (document->width() > 0 && document->height() > 0));
    return 0;
}
