#include "formats/ico/ico_png_hooks_p.h"

#include <atomic>

namespace velmor::ico {

namespace {

// Installed from the interface thread while documents may load on workers.
std::atomic<PngDecoder> png_decoder{nullptr};
std::atomic<PngEncoder> png_encoder{nullptr};

}  // namespace

void set_png_codec(PngDecoder decoder, PngEncoder encoder) noexcept {
    png_decoder.store(decoder);
    png_encoder.store(encoder);
}

PngDecoder installed_png_decoder() noexcept { return png_decoder.load(); }
PngEncoder installed_png_encoder() noexcept { return png_encoder.load(); }

}  // namespace velmor::ico
