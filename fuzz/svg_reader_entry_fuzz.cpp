// libFuzzer target for the SVG reader entry: recognition, SVGZ inflation,
// the XML parse, the style sheets and the canvas. Every input must end in a
// document within the canvas limit or in a std::runtime_error.

#include "formats/svg/svg_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    (void)velmor::svg::sniff(bytes);
    std::vector<std::string> notices;
    try {
        const velmor::Document document = velmor::svg::DocumentIo::read(bytes, &notices);
        if (document.width() < 1 || document.height() < 1 || document.width() > 30000 || document.height() > 30000) {
            std::abort();
        }
    } catch (const std::runtime_error&) {
    }
    for (std::size_t i = 0; i < notices.size(); ++i) {
        for (std::size_t j = i + 1; j < notices.size(); ++j) {
            if (notices[i] == notices[j]) {
                std::abort();  // each notice once
            }
        }
    }
    return 0;
}
