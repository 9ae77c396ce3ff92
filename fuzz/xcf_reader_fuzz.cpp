// libFuzzer target for the GIMP reader: the gzip wrapper and its own bzip2
// and xz decoders (also alone, within a hard and a prefix limit), the header and
// property lists, parasites, layer, channel and path records, tile
// hierarchies in every compression, the layer tree and its erase and
// clip-to-backdrop passes, layer effects (drop shadows, blurs, colour filters
// and their masks), the text readers of effect settings (GEGL colours,
// settings forms, curves and point graphs) and of text layers (the text
// parasite and its markup). Every input must end
// in a document or a std::runtime_error; anything else (a crash, a hang,
// another exception) is a finding. The inputs are read inside small limits
// so that a forged canvas or layer size is refused instead of allocated.

#include "formats/xcf/xcf_document_p.h"
#include "formats/xcf/xcf_reader.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    (void)velmor::xcf::sniff(bytes);
    for (const std::uint64_t limit : {std::uint64_t{64}, std::uint64_t{1} << 20}) {
        try {
            (void)velmor::xcf::detail::decompress_bzip2(bytes, limit);
        } catch (const std::runtime_error&) {
        }
        try {
            (void)velmor::xcf::detail::decompress_xz(bytes, limit);
        } catch (const std::runtime_error&) {
        }
    }
    // The settings readers never throw; the S-expression reader throws ImportError.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)velmor::xcf::detail::parse_config_forms(text);
    (void)velmor::xcf::detail::parse_curves_config(text);
    if (const auto graph = velmor::xcf::detail::parse_point_graph(text)) {
        float pixel[4] = {0.25f, 0.5f, 0.75f, 0.5f};
        (*graph)(pixel);
    }
    const std::size_t split = text.find('\0');
    if (split != std::string_view::npos) {
        (void)velmor::xcf::detail::gegl_color_to_srgb(text.substr(0, split), bytes.subspan(split + 1));
    }
    try {
        velmor::xcf::detail::TextParasite parasite = velmor::xcf::detail::parse_text_parasite(text);
        if (parasite.markup.empty()) {
            parasite.markup = std::string(text);
        }
        parasite.font_size = 12.0;
        velmor::Layer layer(1, "text", velmor::PixelBuffer(4, 4, velmor::PixelFormat::rgba8()));
        (void)velmor::xcf::detail::apply_text_parasite(parasite, {72.0, 4, 4}, layer);
    } catch (const velmor::xcf::detail::ImportError&) {
    }
    const velmor::xcf::ScopedReadLimits limits({1u << 20, 64u << 20, false});
    std::vector<std::string> notices;
    try {
        (void)velmor::xcf::DocumentIo::read(bytes, &notices);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
