/*
 * Lists the pages of a TIFF with their sizes and cleaned names, and stacks pages that are already
 * decoded as the layers of one RGBA document. Listing is a visitor on the shared directory walk
 * and touches no pixels. Stacking takes two passes: the first finds the largest sides and the
 * deepest samples, the second converts each page to that depth and moves its pixels into a layer.
 */
#include "formats/psd/tiff_pages.h"

#include "core/model/bit_depth.h"
#include "core/model/sample_access.h"
#include "core/process/parallel_rows.h"
#include "formats/metadata/tiff_stream.h"
#include "formats/psd/tiff_directory.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace velmor::psd {

namespace {

constexpr std::uint16_t kImageWidth = 256;
constexpr std::uint16_t kImageLength = 257;
constexpr std::uint16_t kPageName = 285;
constexpr std::size_t kMaxPageNameBytes = 255;

// Structure only: lead bytes and the right number of continuation bytes.
bool is_utf8_shaped(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        if (lead >= 0xF0 && lead <= 0xF7) {
            length = 4;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
        } else if (lead >= 0xC0 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0x80) {
            return false;
        }
        // Checked before the continuation bytes are read, so a character cut off at the end of the
        // text fails instead of being read past it.
        if (text.size() - i < length) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if (next < 0x80 || next > 0xBF) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

std::string page_name(const tiff_detail::TiffBytes& bytes, const tiff_detail::Directory& directory) {
    const tiff_detail::Entry* entry = directory.find(kPageName);
    if (entry == nullptr || entry->type != metadata::kTiffAscii || entry->size == 0) {
        return {};
    }
    std::string name;
    // The entry's range was checked when the directory was read, so taking the smaller of its size
    // and the cap stays inside the file. The loop also ends at the first NUL, as an ASCII value
    // may hold several strings.
    const std::uint64_t end = entry->offset + std::min<std::uint64_t>(entry->size, kMaxPageNameBytes);
    for (std::uint64_t i = entry->offset; i < end && bytes.data[i] != 0; ++i) {
        const std::uint8_t byte = bytes.data[i];
        // Control characters are dropped here, while bytes from 0x80 up are kept for the UTF-8
        // test below.
        if (byte >= 0x20 && byte != 0x7F) {
            name.push_back(static_cast<char>(byte));
        }
    }
    if (!is_utf8_shaped(name)) {
        // Text in some other encoding keeps just its ASCII part: the bytes 43 61 66 E9 become
        // "Caf", since E9 announces two more bytes that are not there.
        std::erase_if(name, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    }
    const std::size_t first = name.find_first_not_of(' ');
    // An empty or all-space name ends here; past this point a non-space character exists, so the
    // search from the back must find one.
    if (first == std::string::npos) {
        return {};
    }
    return name.substr(first, name.find_last_not_of(' ') - first + 1);
}

PixelBuffer as_rgba(PixelBuffer pixels, BitDepth depth) {
    // Four channels are returned as they are, without comparing their depth with the one asked
    // for, so the caller has to convert the page first.
    if (pixels.format().channel_count == 4) {
        return pixels;
    }
    const int width = pixels.width();
    PixelBuffer rgba(width, pixels.height(), PixelFormat{ColorMode::rgb, depth, 4});
    const DeepDomain domain = deep_domain_for(depth);
    // Row loads give a lone channel as its own alpha; a gray page is opaque.
    const bool opaque = pixels.format().channel_count == 1;
    // Each band has a row buffer of its own and stores different rows of the result, so bands do
    // not write to the same memory.
    parallel_for_row_bands(pixels.height(), 64, 16, [&](int begin, int end) {
        std::vector<float> row(static_cast<std::size_t>(width) * 4);
        for (int y = begin; y < end; ++y) {
            load_rgba_row(pixels, y, 0, width, domain, row);
            if (opaque) {
                for (std::size_t i = 3; i < row.size(); i += 4) {
                    row[i] = 255.0f;
                }
            }
            store_rgba_row(rgba, y, 0, width, domain, row);
        }
    });
    return rgba;
}

}  // namespace

std::vector<TiffPage> tiff_pages(std::span<const std::uint8_t> file) {
    std::vector<TiffPage> pages;
    const auto header = tiff_detail::read_tiff_header(file);
    if (!header) {
        return pages;
    }
    tiff_detail::walk_directory_chain(*header, [&](std::uint32_t offset, std::uint64_t index,
                                                   const tiff_detail::Directory& directory, bool page) {
        if (!page) {
            return;
        }
        TiffPage entry;
        entry.directory_offset = offset;
        entry.index = index;
        // A tag whose type or count scalar_value does not accept gives 0 as well, and the page is
        // still listed.
        entry.width = tiff_detail::scalar_value(header->bytes, directory, kImageWidth).value_or(0);
        entry.height = tiff_detail::scalar_value(header->bytes, directory, kImageLength).value_or(0);
        entry.name = page_name(header->bytes, directory);
        pages.push_back(std::move(entry));
    });
    return pages;
}

Document tiff_pages_as_layers(std::vector<TiffPageDocument> pages, std::vector<std::string>* warnings) {
    if (pages.empty()) {
        throw std::invalid_argument("The TIFF has no pages to open");
    }
    // Starting from 1 by 1 and 8 bits keeps both sides of the document positive, even when all
    // pages are empty.
    int width = 1;
    int height = 1;
    BitDepth depth = BitDepth::u8;
    for (const TiffPageDocument& page : pages) {
        width = std::max(width, page.document.width());
        height = std::max(height, page.document.height());
        // Depths are compared by bytes per channel, and of two with the same size the one met
        // first is kept.
        if (bytes_per_channel(page.document.format().depth) > bytes_per_channel(depth)) {
            depth = page.document.format().depth;
        }
    }
    Document& first = pages.front().document;
    // The first page is converted ahead of the others because its colour state is copied just
    // below and has to fit the shared depth.
    if (first.format().depth != depth) {
        convert_document_depth(first, depth);
    }
    Document document(width, height, PixelFormat{ColorMode::rgb, depth, 4});
    document.print_settings() = first.print_settings();
    document.color_state() = first.color_state();
    document.color_state().depth = depth;

    bool extra_channels = false;
    // Runs backwards so that the first page is added last and ends up on top: pages A, B, C are
    // added as C, B, A.
    for (auto it = pages.rbegin(); it != pages.rend(); ++it) {
        Document& page = it->document;
        // Noted before the checks that skip a page, so a page that gives no layer still counts for
        // the warning.
        extra_channels = extra_channels || !page.channels().empty();
        if (page.format().depth != depth) {
            convert_document_depth(page, depth);
        }
        if (page.layers().empty()) {
            continue;
        }
        // The conversion above must come first, as as_rgba expects pixels of the shared depth.
        // Moving them out avoids a copy and is allowed because the pages were passed by value.
        PixelBuffer pixels = as_rgba(std::move(page.layers().front().pixels()), depth);
        if (pixels.empty()) {
            continue;
        }
        document.add_layer(Layer(document.allocate_layer_id(), it->name, std::move(pixels)));
    }
    // When no page gave a layer there is no id here, and the active layer is left unset.
    if (const auto top = Document::last_layer_id(document.layers())) {
        document.set_active_layer(*top);
    }
    // The flag gathers over all pages, so the caller gets one warning however many pages had extra
    // channels.
    if (extra_channels && warnings != nullptr) {
        warnings->push_back(
            "The pages' extra channels were left out: they belong to single pages, not the layered document.");
    }
    return document;
}

}  // namespace velmor::psd
