// libFuzzer target for the XML parser, with and without namespace
// declarations kept. Every input must end in a tree or in a
// std::runtime_error carrying the parser's "SVG parse error: " prefix.

#include "formats/svg/xml_parser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    for (const bool keep : {false, true}) {
        try {
            const velmor::svg::XmlNode root = velmor::svg::parse_xml(bytes, {.keep_namespace_declarations = keep});
            if (root.name.empty()) {
                std::abort();  // the root is always an element
            }
        } catch (const std::runtime_error& error) {
            if (!std::string_view(error.what()).starts_with("SVG parse error: ")) {
                std::abort();
            }
        }
    }
    return 0;
}
