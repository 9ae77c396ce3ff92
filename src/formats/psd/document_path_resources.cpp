/*
 * Moves paths between a document and its image resources in both directions. Reading walks the
 * section once, collects path records and the clipping path's name, and then adds the readable
 * paths to the document, each with its original bytes. Writing takes the preserved resource list,
 * removes records of deleted paths, gives saved paths ids that follow their order in the document,
 * and reuses the original bytes of unchanged paths. The two sides meet in the resource id, raw
 * payload and dirty flag that a path carries.
 */
#include "formats/psd/document_path_resources.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "formats/psd/big_endian_stream.h"
#include "formats/psd/path_records.h"
#include "formats/psd/psd_string.h"

namespace velmor::psd {

namespace {

bool is_path_resource(std::uint16_t id) {
    return id == kWorkPathResource || (id >= kFirstSavedPathResource && id <= kLastSavedPathResource);
}

bool is_saved_path_resource(std::uint16_t id) {
    return id >= kFirstSavedPathResource && id <= kLastSavedPathResource;
}

struct PendingPath {
    std::uint16_t id = 0;
    std::string name;
    std::vector<std::uint8_t> payload;
};

// Applies the same two tests as parse_document_path_resources, so the writer treats as a path what
// the reader could have turned into one.
bool reads_as_path(const std::vector<std::uint8_t>& payload, const Document& document) {
    return payload.size() >= kPathRecordSize &&
           parse_records(payload, 0, document.width(), document.height()).has_value();
}

bool list_has(const std::vector<ImageResource>& resources, std::uint16_t id) {
    return std::any_of(resources.begin(), resources.end(), [&](const ImageResource& r) { return r.id == id; });
}

// A path without a resource id matches nothing here, because an empty optional does not equal a
// number.
bool path_claims(const Document& document, std::uint16_t id) {
    return std::any_of(document.paths().begin(), document.paths().end(),
                       [&](const DocumentPath& path) { return path.resource_id() == id; });
}

// Both checks are needed: the list may hold a kept record that does not read as a path, and a path
// may claim an id whose record is missing from the list.
bool id_free(const std::vector<ImageResource>& resources, const Document& document, std::uint16_t id) {
    return !list_has(resources, id) && !path_claims(document, id);
}

std::vector<std::uint8_t> clipping_path_payload(const std::string& name) {
    const std::size_t length = std::min<std::size_t>(name.size(), 255);
    // Pads the length byte plus name to an even size. "Path 1" gives 1 + 6 + 1 + 5 = 13 bytes,
    // while a five-letter name needs no pad and gives 11. Names are cut at 255 bytes, the most the
    // length byte can express.
    const std::size_t pad = (1 + length) % 2;
    // Length byte, name, pad, then 00 00 00 00 01.
    std::vector<std::uint8_t> payload(1 + length + pad + 5, 0);
    payload[0] = static_cast<std::uint8_t>(length);
    std::copy_n(name.data(), length, payload.begin() + 1);
    payload.back() = 1;
    return payload;
}

// Sorts path records by id among the places they already occupy, so other resources do not move.
// With a path of higher id, a resolution record and a path of lower id, the two paths swap and the
// resolution record stays in the middle.
void sort_path_resources(std::vector<ImageResource>& resources) {
    std::vector<std::size_t> places;
    std::vector<ImageResource> paths;
    for (std::size_t i = 0; i < resources.size(); ++i) {
        if (is_path_resource(resources[i].id)) {
            places.push_back(i);
            paths.push_back(std::move(resources[i]));
        }
    }
    std::stable_sort(paths.begin(), paths.end(),
                     [](const ImageResource& a, const ImageResource& b) { return a.id < b.id; });
    for (std::size_t i = 0; i < places.size(); ++i) {
        resources[places[i]] = std::move(paths[i]);
    }
}

}  // namespace

void parse_document_path_resources(Document& document, std::span<const std::uint8_t> section) {
    // Paths are held back until the walk is over, because the clipping record may come after the
    // path it names.
    std::vector<PendingPath> pending;
    std::string clipping_name;
    BigEndianReader reader(section);
    try {
        // The smallest record takes 12 bytes: signature 4, id 2, empty padded name 2, length 4.
        while (reader.remaining() > 11) {
            const FourCharKey signature = read_signature(reader);
            if (signature != FourCharKey{'8', 'B', 'I', 'M'}) {
                break;
            }
            const std::uint16_t id = reader.read_u16();
            std::string name = read_pascal_string(reader, 2);
            const std::uint32_t length = reader.read_u32();
            // A payload that runs past the end stops the walk; records collected before it are
            // still used.
            if (length > reader.remaining()) {
                break;
            }
            std::vector<std::uint8_t> payload = reader.read_bytes(length);
            // Odd payloads are followed by a pad byte, which may be absent after the last record.
            if (length % 2 != 0 && reader.remaining() > 0) {
                reader.skip(1);
            }
            if (is_path_resource(id)) {
                pending.push_back(PendingPath{id, std::move(name), std::move(payload)});
            } else if (id == kClippingPathResource && !payload.empty()) {
                // The stored length is limited to the bytes present: a payload of 05 41 42 yields
                // the two-letter name "AB".
                const std::size_t size = std::min<std::size_t>(payload[0], payload.size() - 1);
                clipping_name.assign(payload.begin() + 1, payload.begin() + 1 + static_cast<std::ptrdiff_t>(size));
            } else if (id == kClippingPathResource) {
                clipping_name.clear();
            }
        }
    } catch (const std::runtime_error&) {
        // A name or length cut off by the end of the section ends the walk.
    }
    for (PendingPath& entry : pending) {
        if (entry.payload.size() < kPathRecordSize) {
            continue;
        }
        std::optional<VectorPath> geometry = parse_records(entry.payload, 0, document.width(), document.height());
        if (!geometry) {
            // An unreadable record adds no path here, and upsert_document_path_resources leaves it
            // in the list for the same reason.
            continue;
        }
        const bool work = entry.id == kWorkPathResource;
        // A second work path would make the whole file unreadable; the first one counts.
        if (work && document.work_path() != nullptr) {
            continue;
        }
        DocumentPath path(document.allocate_path_id(), work ? std::string("Work Path") : entry.name,
                          work ? DocumentPathKind::work : DocumentPathKind::saved, std::move(*geometry));
        // The bytes are moved out only after the geometry has been parsed from them. Keeping them
        // lets an unchanged path be written back byte for byte instead of being rebuilt from its
        // geometry.
        path.set_resource_source(entry.id,
                                 std::make_shared<const std::vector<std::uint8_t>>(std::move(entry.payload)));
        if (!work && !clipping_name.empty() && clipping_name == entry.name) {
            path.set_clipping_path(true);
        }
        // Comes after the setters, so a path just read does not count as edited and its raw
        // payload stays usable.
        path.reset_dirty();
        document.add_path(std::move(path));
    }
}

// Builds records from the geometry and ignores raw bytes. Pass the document's size, since the
// records are parsed against that same width and height.
std::vector<std::uint8_t> document_path_resource_payload(const DocumentPath& path, int width, int height) {
    std::vector<std::uint8_t> payload;
    append_path_records(payload, path.path(), width, height);
    return payload;
}

void upsert_document_path_resources(std::vector<ImageResource>& resources, const Document& document) {
    // Resources of paths the document no longer holds; ones that do not read
    // as paths are not ours to judge and stay.
    std::erase_if(resources, [&](const ImageResource& resource) {
        return is_path_resource(resource.id) && !path_claims(document, resource.id) &&
               reads_as_path(resource.payload, document);
    });

    std::size_t saved_count = 0;
    // Ids sort themselves in the set, and two paths sharing one id count once. The set is then
    // smaller than saved_count, and the loops below draw another id for the difference.
    std::set<std::uint16_t> ids;
    for (const DocumentPath& path : document.paths()) {
        if (path.kind() == DocumentPathKind::work) {
            continue;
        }
        ++saved_count;
        if (path.resource_id() && is_saved_path_resource(*path.resource_id())) {
            ids.insert(*path.resource_id());
        }
    }
    // The search for new ids starts just above the highest one in use, limited to the last valid
    // id, and then wraps round to the gaps below. With ids at first and first + 3 and three saved
    // paths, it starts at first + 4.
    const std::uint16_t start =
        ids.empty() ? kFirstSavedPathResource
                    : static_cast<std::uint16_t>(std::min<std::uint16_t>(*ids.rbegin(), kLastSavedPathResource - 1) + 1);
    for (std::uint32_t candidate = start; candidate <= kLastSavedPathResource && ids.size() < saved_count;
         ++candidate) {
        if (id_free(resources, document, static_cast<std::uint16_t>(candidate))) {
            ids.insert(static_cast<std::uint16_t>(candidate));
        }
    }
    for (std::uint32_t candidate = kFirstSavedPathResource; candidate < start && ids.size() < saved_count;
         ++candidate) {
        if (id_free(resources, document, static_cast<std::uint16_t>(candidate))) {
            ids.insert(static_cast<std::uint16_t>(candidate));
        }
    }

    const bool every_path_has_an_id = ids.size() == saved_count;
    auto next_id = ids.begin();
    for (const DocumentPath& path : document.paths()) {
        const bool work = path.kind() == DocumentPathKind::work;
        std::optional<std::uint16_t> target;
        if (work) {
            target = kWorkPathResource;
        } else if (every_path_has_an_id) {
            // Ids are handed out in ascending order along the document's path order, not kept per
            // path. If paths A, B and C hold first + 1, none and first, they receive first, first
            // + 1 and first + 2, so sorting by id reproduces the document's order.
            target = *next_id++;
        } else if (path.resource_id() && is_saved_path_resource(*path.resource_id())) {
            target = path.resource_id();
        } else {
            // Reached when ids ran out. Records written earlier in this loop are already in the
            // list, so id_free does not offer their ids again.
            for (std::uint32_t candidate = kFirstSavedPathResource; candidate <= kLastSavedPathResource; ++candidate) {
                if (id_free(resources, document, static_cast<std::uint16_t>(candidate))) {
                    target = static_cast<std::uint16_t>(candidate);
                    break;
                }
            }
        }
        if (!target) {
            continue;  // more saved paths than resource ids
        }
        // A path without stored bytes has to be built from its geometry even if it is not dirty.
        const bool fresh = path.dirty() || path.raw_payload() == nullptr;
        // A kept resource missing from the list (its section did not parse)
        // is written again rather than lost.
        if (fresh || path.resource_id() != target || !list_has(resources, *target)) {
            // The payload comes from the path, not from the list, so two paths can trade ids:
            // overwriting the second path's record loses nothing, as its bytes are still held by
            // the path itself.
            upsert_image_resource(resources, *target,
                                  fresh ? document_path_resource_payload(path, document.width(), document.height())
                                        : *path.raw_payload());
        }
        if (!work) {
            // Set even when the payload was kept, so the record carries the path's current name
            // and a rename needs no new geometry.
            for (ImageResource& resource : resources) {
                if (resource.id == *target) {
                    resource.name = path.name();
                }
            }
        }
    }
    sort_path_resources(resources);

    // The first flagged saved path wins if several are flagged, which reading can cause when saved
    // paths share the clipping name. Without one, the preserved clipping record is removed so that
    // it cannot name a path that no longer clips.
    const auto clipping = std::find_if(document.paths().begin(), document.paths().end(), [](const DocumentPath& path) {
        return path.is_clipping_path() && path.kind() == DocumentPathKind::saved;
    });
    if (clipping != document.paths().end()) {
        upsert_image_resource(resources, kClippingPathResource, clipping_path_payload(clipping->name()));
    } else {
        remove_image_resource(resources, kClippingPathResource);
    }
}

}  // namespace velmor::psd
