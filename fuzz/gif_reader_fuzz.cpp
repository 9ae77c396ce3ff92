// libFuzzer target for GIF files on the open road: the framework's reader
// behind our size checks, every frame of an animation as a layer within the
// memory budget. Every input ends in a clean refusal (a std::exception) or a
// document; our GIF file of a document reads back at the same size.

#include "formats/gif/gif_encoder.h"
#include "ui/open/image_reader_step.h"

#include "fuzz_gui_application.h"
#include "fuzz_round_trip.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <span>

namespace {

velmor::Document read_gif(std::span<const std::uint8_t> bytes) {
    velmor::ui::ImageReadLimits limits;
    limits.max_side = 4096;
    limits.memory_budget_bytes = std::uint64_t{64} << 20;
    velmor::ui::OpenDocumentResult result;
    velmor::ui::OpenedPixelFlags flags;
    velmor::ui::read_through_image_reader(QStringLiteral("fuzz.gif"), QStringLiteral("gif"), bytes, limits, result,
                                          flags);
    return std::move(result.document);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velmor::fuzz::check_round_trip(
        std::span<const std::uint8_t>(data, size), &read_gif,
        [](const velmor::Document& document) { return velmor::gif::write(document); }, velmor::fuzz::Keep::size);
    return 0;
}
