// libFuzzer target for the metadata codecs: TIFF/EXIF directories, the XML
// reader and XMP packets, IPTC-IIM blocks and Photoshop image resource
// blocks. None of them may throw for any input; what is read is written
// again, and what is written must read back (and settle: writing what was
// read from our own output gives the same bytes).
//
// Input layout: byte 0 picks the codec, the rest is its data.

#include "formats/metadata/iim_block.h"
#include "formats/metadata/image_resource_block.h"
#include "formats/metadata/tiff_stream.h"
#include "formats/metadata/xmp_packet.h"
#include "formats/svg/xml_parser.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using velmor::metadata::TiffStream;

// The span only borrows the string's bytes, so the string must outlive every use of it; fuzz_xmp
// passes named locals for that reason.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Asks for each value in several types whatever the entry declares, so mismatched types and
// indexes past the end are reached too: index 1 on an entry of count 1, or index 0 on an empty
// one. The last index is count - 1, guarded so that a count of 0 does not go below zero.
void touch_values(const TiffStream& stream) {
    for (const auto& ifd : stream.ifds) {
        for (const auto& entry : ifd.entries) {
            (void)stream.unsigned_value(entry, 0);
            (void)stream.signed_value(entry, entry.count > 0 ? entry.count - 1 : 0);
            (void)stream.rational_value(entry, 0);
            (void)stream.real_value(entry, 1);
            (void)stream.string_value(entry);
        }
    }
}

void fuzz_tiff(std::span<const std::uint8_t> data) {
    // A refusal in the narrow pass must not skip the wide one, hence the continue below.
    for (const bool everything : {false, true}) {
        const auto stream = velmor::metadata::parse_tiff(data, {.all_pages = everything, .sub_ifds = everything});
        if (!stream) {
            continue;
        }
        touch_values(*stream);
        const std::vector<std::uint8_t> written = velmor::metadata::write_tiff(*stream);
        // Our own output is read with the default options and must come back undamaged, whichever
        // options read the input.
        const auto back = velmor::metadata::parse_tiff(written);
        if (!back || back->damaged || velmor::metadata::write_tiff(*back) != written) {
            __builtin_trap();
        }
    }
}

void fuzz_xmp(std::span<const std::uint8_t> data) {
    // The XML reader gets the raw bytes on its own and may refuse them. parse_xmp stays outside
    // the try, so an exception from it ends the run as a failure.
    try {
        (void)velmor::svg::parse_xml(data, {});
    } catch (const std::runtime_error&) {
        // A clean refusal.
    }
    const auto packet = velmor::metadata::parse_xmp(data);
    if (!packet) {
        return;
    }
    for (const auto& property : packet->properties) {
        (void)packet->text(property.namespace_uri, property.name);
        (void)packet->items(property.namespace_uri, property.name);
    }
    const std::string first = velmor::metadata::serialize_xmp(*packet, 100);
    const auto read = velmor::metadata::parse_xmp(bytes_of(first));
    if (!read) {
        __builtin_trap();
    }
    // The first text may still differ from the second, since reading can normalise it once; only
    // the second and third must be equal.
    const std::string second = velmor::metadata::serialize_xmp(*read, 100);
    const auto again = velmor::metadata::parse_xmp(bytes_of(second));
    if (!again || velmor::metadata::serialize_xmp(*again, 100) != second) {
        __builtin_trap();
    }
}

void fuzz_iim(std::span<const std::uint8_t> data) {
    const auto block = velmor::metadata::parse_iim(data);
    if (!block) {
        return;
    }
    for (const auto& dataset : block->datasets) {
        (void)velmor::metadata::iim_display_text(dataset.record, dataset.number,
                                                 velmor::metadata::iim_text(*block, dataset));
        (void)velmor::metadata::iim_dataset_name(dataset.record, dataset.number);
    }
    const std::vector<std::uint8_t> written = velmor::metadata::write_iim(*block);
    const auto back = velmor::metadata::parse_iim(written);
    if (!back || velmor::metadata::write_iim(*back) != written) {
        __builtin_trap();
    }
    // The edit works on a copy and replaces the values of one dataset, so that writing and
    // digesting also run on a block that did not come straight from the parser.
    velmor::metadata::IimBlock edited = *block;
    edited.set_values(2, 25, std::vector<std::string>{"keyword"});
    (void)velmor::metadata::iim_digest(velmor::metadata::write_iim(edited));
}

void fuzz_irb(std::span<const std::uint8_t> data) {
    const std::vector<velmor::metadata::IrbResource> resources = velmor::metadata::parse_irb(data);
    for (const auto& resource : resources) {
        (void)velmor::metadata::psd_resource_name(resource.id);
        (void)velmor::metadata::psd_thumbnail_jpeg(resource.data);
    }
    // Compares the parsed resources, not the bytes, so the input's own layout need not survive. An
    // empty list takes the same path and must come back empty.
    if (velmor::metadata::parse_irb(velmor::metadata::write_irb(resources)) != resources) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    // Byte 6 gives 6 % 4 = 2, the IIM codec. A one-byte input is valid and hands the codec an
    // empty span.
    switch (data[0] % 4) {
    case 0:
        fuzz_tiff(rest);
        break;
    case 1:
        fuzz_xmp(rest);
        break;
    case 2:
        fuzz_iim(rest);
        break;
    default:
        fuzz_irb(rest);
        break;
    }
    return 0;
}
