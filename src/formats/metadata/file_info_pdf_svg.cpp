/*
 * Fills a builder with what a PDF or an SVG states about itself. The PDF path opens the file with
 * the PDF parser, copies names and strings of the Info dictionary as texts and takes the catalog's
 * metadata stream as XMP. The SVG path builds no tree: it searches the raw markup for the title,
 * the description, the metadata element and a few editor attributes. Its RDF is wrapped, parsed
 * and serialized again, so the builder receives an XMP packet in both cases.
 */
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/metadata/file_info_walkers_p.h"
#include "formats/metadata/iim_block.h"
#include "formats/metadata/metadata_text_p.h"
#include "formats/metadata/xmp_packet.h"
#include "formats/pdf/pdf_file.h"

namespace velmor::metadata {

namespace {

// The span points into the storage of the text, which has to outlive it.
[[nodiscard]] std::span<const std::uint8_t> bytes_of(std::string_view text) noexcept {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A PDF text string: UTF-16 big-endian after its byte order mark, UTF-8
// after its own, else PDFDocEncoding read as Latin-1.
[[nodiscard]] std::string pdf_text(std::string_view bytes) {
    const std::span<const std::uint8_t> raw = bytes_of(bytes);
    if (raw.size() >= 2 && raw[0] == 0xFE && raw[1] == 0xFF) {
        std::string out;
        std::size_t i = 2;
        // Each unit takes two bytes, so an odd byte at the end is ignored.
        while (i + 1 < raw.size()) {
            std::uint32_t unit = static_cast<std::uint32_t>(raw[i]) << 8 | raw[i + 1];
            i += 2;
            // The index has already moved on, so i - 2 is the high byte of the unit just read; D8
            // to DB there marks the first half of a surrogate pair.
            if (raw[i - 2] >= 0xD8 && raw[i - 2] <= 0xDB && i + 1 < raw.size()) {
                const std::uint32_t next = static_cast<std::uint32_t>(raw[i]) << 8 | raw[i + 1];
                i += 2;
                // The constant folds the removal of both surrogate bases and the addition of
                // 0x10000 into one subtraction. For D83D DE00, 0xD83D * 1024 + 0xDE00 is
                // 0x361D200, and taking off 0x35FDC00 leaves U+1F600.
                unit = unit * 1024 + next - 0x35FDC00;
            }
            detail::append_utf8(out, unit);
        }
        return out;
    }
    if (raw.size() >= 3 && raw[0] == 0xEF && raw[1] == 0xBB && raw[2] == 0xBF) {
        return std::string(bytes.substr(3));
    }
    return legacy_text_to_utf8(raw);
}

[[nodiscard]] bool is_blank(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The attributes Inkscape and Sodipodi write about the author's machine.
constexpr std::pair<std::string_view, std::string_view> kSvgMachineAttributes[] = {
    {"sodipodi:docname", "Source document name"},
    {"inkscape:export-filename", "Export file path"},
    {"sodipodi:absref", "Absolute image reference"},
    {"inkscape:version", "Inkscape version"},
};

// The RDF of a metadata element parses on its own when these prefixes are
// declared only on the document's root.
constexpr std::string_view kRdfWrapperOpen =
    "<x xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
    "xmlns:cc=\"http://creativecommons.org/ns#\">";

}  // namespace

// Finds the first element of that name by plain text search and returns its content with each run
// of blanks folded to one space. Tags nested inside it stay in the result as written. A missing or
// unclosed element gives an empty string.
std::string element_text(std::string_view xml, std::string_view name) {
    const std::string opening = "<" + std::string(name);
    std::size_t at = xml.find(opening);
    while (at != std::string_view::npos) {
        const std::size_t after = at + opening.size();
        // The name must end here, otherwise a search for "desc" would stop at "<description>".
        if (after < xml.size() && (xml[after] == ' ' || xml[after] == '>')) {
            break;
        }
        at = xml.find(opening, at + 1);
    }
    if (at == std::string_view::npos) {
        return {};
    }
    const std::size_t tag_end = xml.find('>', at);
    const std::size_t closing = xml.find("</" + std::string(name) + ">", at);
    // A closing tag before the end of the opening one means the opening tag has no '>' of its own;
    // the length computed below would then wrap around.
    if (tag_end == std::string_view::npos || closing == std::string_view::npos || closing < tag_end) {
        return {};
    }
    const std::string_view raw = xml.substr(tag_end + 1, closing - tag_end - 1);
    std::string folded;
    bool pending_space = false;
    for (const char c : raw) {
        if (is_blank(c)) {
            // A blank is only remembered here and written before the next visible character.
            // Leading and trailing blanks thus vanish: "  A \n B " becomes "A B".
            pending_space = !folded.empty();
            continue;
        }
        if (pending_space) {
            folded += ' ';
            pending_space = false;
        }
        folded += c;
    }
    return folded;
}

void extract_pdf(std::span<const std::uint8_t> bytes, Builder& builder) {
    std::optional<pdf::File> file = pdf::File::open(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), nullptr);
    // An encrypted file without a decryptor adds nothing, not even its segment, since its strings
    // and streams cannot be read.
    if (!file || (file->encrypted && !file->decryptor)) {
        return;
    }
    const pdf::Object& info = file->get(file->trailer, "Info");
    if (const pdf::Dictionary* entries = info.dictionary()) {
        // The map keeps its keys in ascending byte order.
        for (const auto& [key, stored] : *entries) {
            const pdf::Object& value = file->resolve(stored);
            // Values of other kinds, such as numbers or arrays, are passed over. Names go in as
            // they are, while strings need their encoding worked out first.
            if (value.kind() == pdf::Object::Kind::name) {
                builder.info.texts.push_back({FileInfoTextKind::pdf_info, key, std::string(value.name()), {}});
            } else if (value.kind() == pdf::Object::Kind::string) {
                builder.info.texts.push_back({FileInfoTextKind::pdf_info, key, pdf_text(value.string()), {}});
            }
        }
    }
    const pdf::Object& metadata = file->get(file->catalog(), "Metadata");
    if (metadata.stream() != nullptr) {
        const pdf::DecodeResult decoded = file->stream_data(metadata);
        // One decoding warning is enough to drop the stream, so a partly decoded packet is not
        // taken for the document's XMP.
        if (decoded.warning.empty()) {
            builder.set_xmp(decoded.data);
        }
    }
    builder.segment("PDF " + file->version.substr(0, 8), 0, bytes.size());
}

void extract_svg(std::span<const std::uint8_t> bytes, Builder& builder) {
    const std::string_view xml(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    for (const std::string_view name : {std::string_view("title"), std::string_view("desc")}) {
        std::string text = element_text(xml, name);
        if (!text.empty()) {
            builder.info.texts.push_back({FileInfoTextKind::svg_metadata, std::string(name), std::move(text), {}});
        }
    }
    if (xml.size() >= 9) {
        const std::size_t start = xml.find("<metadata");
        // Eleven characters is the length of "</metadata>", the least that has to follow for the
        // element to be closed.
        if (start != std::string_view::npos && xml.size() - start >= 11) {
            const std::size_t closing = xml.find("</metadata>", start);
            if (closing != std::string_view::npos) {
                const std::size_t open_end = xml.find('>', start);
                // An element with nothing between its tags gives an empty view; the wrapper then
                // parses without properties and no XMP is set.
                const std::string_view inner = open_end != std::string_view::npos && open_end + 1 < closing
                                                   ? xml.substr(open_end + 1, closing - open_end - 1)
                                                   : std::string_view();
                std::string wrapped(kRdfWrapperOpen);
                wrapped += inner;
                wrapped += "</x>";
                const std::optional<XmpPacket> packet = parse_xmp(bytes_of(wrapped));
                if (packet && !packet->properties.empty()) {
                    const std::string text = serialize_xmp(*packet, 0);
                    builder.set_xmp(bytes_of(text));
                    builder.segment("<metadata> RDF", start, closing - start);
                }
            }
        }
    }
    for (const auto& [attribute, name] : kSvgMachineAttributes) {
        // Only the first occurrence of each attribute name is looked at; if no quoted value
        // follows it, the attribute is skipped.
        const std::size_t found = xml.find(attribute);
        if (found == std::string_view::npos) {
            continue;
        }
        std::size_t at = found + attribute.size();
        while (at < xml.size() && (xml[at] == ' ' || xml[at] == '=')) {
            ++at;
        }
        if (at >= xml.size() || (xml[at] != '"' && xml[at] != '\'')) {
            continue;
        }
        // The value ends at the same kind of quote that opened it, so the other kind may appear
        // inside. For sodipodi:docname="a.svg" the value is a.svg with a size of 5; an empty value
        // is not recorded.
        const std::size_t end = xml.find(xml[at], at + 1);
        if (end == std::string_view::npos || end == at + 1) {
            continue;
        }
        const std::string_view value = xml.substr(at + 1, end - at - 1);
        builder.observe("SVG attribute " + std::string(attribute), std::string(name), std::string(value), value.size(),
                        MetadataPrivacy::machineInfo);
    }
}

}  // namespace velmor::metadata
