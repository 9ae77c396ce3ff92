/*
 * Converts the image resource section between raw bytes and a list of records, and edits that
 * list. Reading goes record by record until the bytes run out, and one malformed record discards
 * the whole list, so callers never see a partial one. Lookup by id parses the complete section
 * first, which means damage after the wanted record also hides it. Editing works on the list alone
 * and takes effect in the bytes once write_image_resources serialises it.
 */
#include "formats/psd/image_resources.h"

#include "formats/psd/psd_stream_p.h"
#include "formats/psd/psd_string.h"

#include <algorithm>
#include <stdexcept>

namespace velmor::psd {

std::optional<std::vector<ImageResource>> read_image_resources(std::span<const std::uint8_t> section) {
    std::vector<ImageResource> resources;
    BigEndianReader reader(section);
    while (reader.remaining() > 0) {
        // Signature, id, an empty name and the size field.
        if (reader.remaining() < 12) {
            return std::nullopt;
        }
        ImageResource resource;
        resource.signature = read_signature(reader);
        if (resource.signature != four_char_key("8BIM") && resource.signature != four_char_key("8B64")) {
            return std::nullopt;
        }
        resource.id = reader.read_u16();
        // The 12-byte test above allows for an empty name only. A longer one can still run past
        // the end, and then the reader throws instead of giving none.
        resource.name = read_pascal_string(reader, 2);
        const std::uint32_t size = reader.read_u32();
        if (size > reader.remaining()) {
            return std::nullopt;
        }
        resource.payload = reader.read_bytes(size);
        // A payload of 5 bytes takes 6 in the section. The extra byte is required after the last
        // record too, and it stays out of the payload.
        if (size % 2 != 0) {
            if (reader.remaining() == 0) {
                return std::nullopt;
            }
            reader.skip(1);
        }
        resources.push_back(std::move(resource));
    }
    return resources;
}

std::optional<std::vector<std::uint8_t>> find_image_resource_payload(std::span<const std::uint8_t> section,
                                                                     std::uint16_t id) {
    std::optional<std::vector<ImageResource>> resources;
    try {
        resources = read_image_resources(section);
    } catch (const std::runtime_error&) {
        // A truncated name or size field: the section cannot be parsed.
        return std::nullopt;
    }
    if (!resources) {
        return std::nullopt;
    }
    for (ImageResource& resource : *resources) {
        if (resource.id == id) {
            // The list is local to this call, so the payload can be moved out of it.
            return std::move(resource.payload);
        }
    }
    return std::nullopt;
}

void upsert_image_resource(std::vector<ImageResource>& resources, std::uint16_t id,
                           std::vector<std::uint8_t> payload) {
    const auto first = std::find_if(resources.begin(), resources.end(),
                                    [id](const ImageResource& resource) { return resource.id == id; });
    if (first == resources.end()) {
        resources.push_back(ImageResource{four_char_key("8BIM"), id, {}, std::move(payload)});
        return;
    }
    // Overwriting in place keeps the record's position among the others; signature and name are
    // reset so that nothing of the old record remains.
    first->signature = four_char_key("8BIM");
    first->name.clear();
    first->payload = std::move(payload);
    // The search starts after the record just updated, which would otherwise match its own id and
    // be erased.
    resources.erase(std::remove_if(std::next(first), resources.end(),
                                   [id](const ImageResource& resource) { return resource.id == id; }),
                    resources.end());
}

void remove_image_resource(std::vector<ImageResource>& resources, std::uint16_t id) {
    std::erase_if(resources, [id](const ImageResource& resource) { return resource.id == id; });
}

std::vector<std::uint8_t> write_image_resources(std::span<const ImageResource> resources) {
    BigEndianWriter writer;
    for (const ImageResource& resource : resources) {
        write_signature(writer, resource.signature);
        writer.write_u16(resource.id);
        write_pascal_string(writer, resource.name, 2);
        writer.write_u32(checked_u32(resource.payload.size(), "image resource payload"));
        writer.write_bytes(resource.payload);
        // The size field above holds the unpadded size, so the reader has to work out the pad byte
        // from its parity.
        if (resource.payload.size() % 2 != 0) {
            writer.write_u8(0);
        }
    }
    return std::move(writer.bytes());
}

}  // namespace velmor::psd
