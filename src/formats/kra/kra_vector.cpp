// Krita vector layers in SVG form: the root start tag is edited so that the
// drawing covers exactly the target canvas, the program's SVG importer reads
// it, and its layers come back renumbered for the target document.

#include "formats/kra/kra_document_p.h"
#include "formats/svg/svg_reader.h"

#include <locale>
#include <sstream>

namespace velmor::kra::detail {

namespace {

bool is_blank(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Sets one attribute in the start tag between `root_start`, at its "<", and `root_end`, at its
// ">". An existing value is replaced, otherwise the attribute is inserted. `root_end` is moved
// along with the text, so calls can follow one another; views into `text` taken earlier are no
// longer valid.
void set_root_attribute(std::string& text, std::size_t root_start, std::size_t& root_end, const std::string& name,
                        const std::string& value) {
    const std::string attribute = name + "=\"" + value + "\"";
    const std::string_view tag(text.data() + root_start, root_end - root_start);
    std::size_t found = std::string_view::npos;
    if (tag.size() > name.size() + 1) {
        for (std::size_t i = 0; i + 1 < tag.size(); ++i) {
            // The blank before the name keeps "width" from matching inside "stroke-width", and the
            // equals sign required below rules out longer names that merely begin with it.
            if (!is_blank(tag[i]) || tag.compare(i + 1, name.size(), name) != 0) {
                continue;
            }
            std::size_t after = i + 1 + name.size();
            while (after < tag.size() && tag[after] == ' ') {
                ++after;
            }
            if (after < tag.size() && tag[after] == '=') {
                found = i + 1;
                break;
            }
        }
    }
    if (found == std::string_view::npos) {
        // Four characters is the length of "<svg", so the attribute goes right behind the element
        // name.
        text.insert(root_start + 4, " " + attribute);
        root_end += attribute.size() + 1;
        return;
    }
    const std::size_t equals = tag.find('=', found + name.size());
    std::size_t quote = equals + 1;
    while (quote < tag.size() && tag[quote] == ' ') {
        ++quote;
    }
    // A value without quotes, or without its closing quote, is left as it stands.
    if (quote >= tag.size() || (tag[quote] != '"' && tag[quote] != '\'')) {
        return;
    }
    const std::size_t closing = tag.find(tag[quote], quote + 1);
    if (closing == std::string_view::npos) {
        return;
    }
    // Spans from the name through the closing quote. Replacing width="10" with width="1920" swaps
    // 10 characters for 12 and moves `root_end` by 2.
    const std::size_t old_length = closing + 1 - found;
    text.replace(root_start + found, old_length, attribute);
    root_end = root_end - old_length + attribute.size();
}

// Gives a layer and its descendants ids from the target document. The layer is replaced first, so
// the loop walks the children of the new copy.
void reassign_ids(Layer& layer, Document& document) {
    layer = layer.clone_with_id(document.allocate_layer_id());
    for (Layer& child : layer.children()) {
        reassign_ids(child, document);
    }
}

}  // namespace

// The classic locale keeps the decimal sign a point and leaves out digit grouping, whatever the
// global locale is; SVG numbers need that. At most ten significant digits are written.
std::string format_number(double value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(10);
    out << value;
    return out.str();
}

// Throws std::runtime_error when no complete root start tag is found. Importer notices are
// appended to `warnings`, and the returned layers are not yet part of `document`.
std::vector<Layer> read_vector_layer(std::span<const std::uint8_t> bytes, Document& document,
                                     std::vector<std::string>& warnings) {
    std::string text(bytes.begin(), bytes.end());
    std::size_t root_start = std::string::npos;
    for (std::size_t at = text.find("<svg"); at != std::string::npos;) {
        const std::size_t after = at + 4;
        // The name must end here, so elements such as "<svgfoo" or "<svg:g" are passed over.
        if (after == text.size() || is_blank(text[after]) || text[after] == '>') {
            root_start = at;
            break;
        }
        const std::size_t next = text.find('<', at + 1);
        at = next == std::string::npos ? std::string::npos : text.find("<svg", next);
    }
    if (root_start == std::string::npos) {
        throw std::runtime_error("the vector data is not SVG");
    }
    std::size_t root_end = text.find('>', root_start);
    if (root_end == std::string::npos) {
        throw std::runtime_error("the vector data is not SVG");
    }
    // This view is only good until the first edit of `text`, so it is used just for the test
    // below.
    const std::string_view tag(text.data() + root_start, root_end - root_start);
    if (tag.find("viewBox") == std::string_view::npos) {
        // A drawing without a viewBox is taken to be measured in points, 72 to the inch: 1000
        // pixels at 300 per inch give 240.
        const double width =
            static_cast<double>(document.width()) * 72.0 / document.print_settings().horizontal_resolution;
        const double height =
            static_cast<double>(document.height()) * 72.0 / document.print_settings().vertical_resolution;
        set_root_attribute(text, root_start, root_end, "viewBox",
                           "0 0 " + format_number(width) + " " + format_number(height));
    }
    // Lets the two axes scale independently, so the viewBox fills the whole canvas instead of
    // being fitted inside it with margins.
    set_root_attribute(text, root_start, root_end, "preserveAspectRatio", "none");
    set_root_attribute(text, root_start, root_end, "width", std::to_string(document.width()));
    set_root_attribute(text, root_start, root_end, "height", std::to_string(document.height()));

    std::vector<std::string> notices;
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    Document imported = svg::DocumentIo::read(std::span(data, text.size()), &notices);
    warnings.insert(warnings.end(), notices.begin(), notices.end());
    if (imported.width() != document.width() || imported.height() != document.height()) {
        warnings.emplace_back("the shapes were scaled to fit the canvas");
    }
    // The imported document ends with this call, so its patterns are handed to the target along
    // with the layers.
    for (const PatternResource& pattern : imported.metadata().pattern_store.patterns) {
        document.metadata().pattern_store.adopt(pattern);
    }
    std::vector<Layer> layers = std::move(imported.layers());
    for (Layer& layer : layers) {
        reassign_ids(layer, document);
    }
    return layers;
}

}  // namespace velmor::kra::detail
