// libFuzzer target for the TIFF directory reader: the header, every directory
// of the chain with the scalar value of each entry's tag, and the page lists
// with their names; then the layer data of tag 37724 turned into PSD bytes
// (refusals are std::runtime_error) and the same bytes read as document data
// after a signature. Nothing else may throw but std::bad_alloc; crashes, hangs, reads outside the
// bytes and unbounded allocations are the faults.

#include "formats/psd/tiff_directory.h"
#include "formats/psd/layered_tiff.h"
#include "formats/psd/tiff_pages.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmor::psd;
    const std::span<const std::uint8_t> file(data, size);
    const std::vector<std::uint32_t> pages = tiff_page_directory_offsets(file);
    if (tiff_page_count(file) != pages.size()) {
        __builtin_trap();
    }
    (void)tiff_has_photoshop_layers(file);
    std::vector<std::string> notes;
    try {
        (void)photoshop_document_from_tiff(file, &notes);
    } catch (const std::runtime_error&) {
    }
    try {
        const DocumentData data = parse_document_data(file, size % 2 == 1, kTiffMessages);
        (void)document_data_holds_layers(data);
        (void)photoshop_document_from_document_data(data, DocumentDataShape{}, {}, kTiffMessages, &notes);
    } catch (const std::runtime_error&) {
    }
    const std::vector<TiffPage> listed = tiff_pages(file);
    if (listed.size() != pages.size()) {
        __builtin_trap();
    }
    const auto header = tiff_detail::read_tiff_header(file);
    if (!header) {
        return 0;
    }
    for (const std::uint32_t offset : pages) {
        const auto directory = tiff_detail::read_directory(header->bytes, offset);
        if (!directory) {
            __builtin_trap();  // a listed page is a readable directory
        }
        for (const auto& [tag, entry] : directory->entries) {
            if (entry.offset + entry.size > size) {
                __builtin_trap();
            }
            (void)tiff_detail::scalar_value(header->bytes, *directory, tag);
        }
    }
    return 0;
}
