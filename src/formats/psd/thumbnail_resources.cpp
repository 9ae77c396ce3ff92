/*
 * Averages an image down to a small RGB buffer, puts a thumbnail header in front of JPEG bytes,
 * and collects audio file links from the timeline descriptor. The functions share no state. The
 * JPEG encoding lies between the first two and is left to the caller, who passes the encoded size
 * and bytes back in. The link search steps down through nested descriptor objects and skips
 * whatever lacks the expected shape.
 */
#include "formats/psd/thumbnail_resources.h"

#include "core/model/sample_access.h"
#include "formats/psd/big_endian_stream.h"
#include "formats/psd/descriptor.h"
#include "formats/psd/image_resources.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

namespace velmor::psd {

namespace {

constexpr std::uint16_t kTimelineResourceId = 1075;
constexpr std::uint32_t kTimelineDescriptorVersion = 16;

// Clamps before rounding, since lround gives no dependable result for NaN or values out of range;
// 127.5 becomes 128.
std::uint64_t sample_byte(float value) noexcept {
    if (!(value >= 0.0f)) {
        return 0;  // also NaN
    }
    if (value >= 255.0f) {
        return 255;
    }
    return static_cast<std::uint64_t>(std::lround(value));
}

// Rounds to nearest, in 64 bits so that the product cannot overflow, and keeps at least one pixel:
// for 4000 by 10 at a maximum of 160, the short side is (1600 + 2000) / 4000 = 0, raised to 1.
int scaled_side(int side, int longer, int max_side) noexcept {
    const std::int64_t scaled =
        (static_cast<std::int64_t>(max_side) * side + longer / 2) / static_cast<std::int64_t>(longer);
    return static_cast<int>(std::max<std::int64_t>(1, scaled));
}

}  // namespace

PixelBuffer thumbnail_pixels(const PixelBuffer& image, std::span<const std::uint8_t> coverage, int max_side) {
    const int w = image.width();
    const int h = image.height();
    // This also keeps zero out of the divisions by w, h and longer below.
    if (max_side <= 0 || w <= 0 || h <= 0) {
        return PixelBuffer(0, 0, PixelFormat::rgb8());
    }
    const int longer = std::max(w, h);
    int tw = w;
    int th = h;
    if (longer > max_side) {
        tw = scaled_side(w, longer, max_side);
        th = scaled_side(h, longer, max_side);
    }
    // A span of another size, the empty one included, is ignored, so the row pointers taken from
    // it below stay in range.
    const bool use_coverage = coverage.size() == static_cast<std::size_t>(w) * static_cast<std::size_t>(h);

    PixelBuffer out(tw, th, PixelFormat::rgb8());
    out.clear(255);  // a target pixel without source pixels stays white
    std::vector<int> target_column(static_cast<std::size_t>(w));
    for (int x = 0; x < w; ++x) {
        // Columns map by rounding down: with w 5 and tw 2, columns 0 to 2 feed target 0, and
        // columns 3 and 4 feed target 1.
        target_column[static_cast<std::size_t>(x)] =
            static_cast<int>(static_cast<std::int64_t>(x) * tw / w);
    }
    std::vector<float> row(static_cast<std::size_t>(w) * 4);
    // One target row is open at a time: target rows grow with source rows.
    std::vector<std::uint64_t> sums(static_cast<std::size_t>(tw) * 3);
    std::vector<std::uint64_t> counts(static_cast<std::size_t>(tw));
    int open_row = -1;
    const auto flush = [&](int target_row) {
        std::span<std::uint8_t> dst = out.row(target_row);
        for (int tx = 0; tx < tw; ++tx) {
            const std::uint64_t count = counts[static_cast<std::size_t>(tx)];
            if (count == 0) {
                continue;
            }
            // The sums carry an extra factor of 255 from the alpha weighting, so it is divided out
            // together with the count. One opaque pixel of value 200 sums to 51000, and (51000 +
            // 127) / 255 gives 200 again.
            const std::uint64_t divisor = count * 255;
            for (int c = 0; c < 3; ++c) {
                const std::uint64_t sum = sums[static_cast<std::size_t>(tx) * 3 + c];
                dst[static_cast<std::size_t>(tx) * 3 + c] = static_cast<std::uint8_t>((sum + divisor / 2) / divisor);
            }
        }
        // The next target row gathers into the same arrays, so they must start from zero.
        std::fill(sums.begin(), sums.end(), 0);
        std::fill(counts.begin(), counts.end(), 0);
    };

    for (int y = 0; y < h; ++y) {
        const int ty = static_cast<int>(static_cast<std::int64_t>(y) * th / h);
        if (ty != open_row) {
            // At the first source row nothing has been gathered yet, which -1 marks.
            if (open_row >= 0) {
                flush(open_row);
            }
            open_row = ty;
        }
        load_rgba_row(image, y, 0, w, DeepDomain::display, row);
        const std::uint8_t* coverage_row =
            use_coverage ? coverage.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) : nullptr;
        for (int x = 0; x < w; ++x) {
            const float* px = row.data() + static_cast<std::size_t>(x) * 4;
            std::uint64_t alpha = sample_byte(px[3]);
            if (coverage_row != nullptr) {
                // The rounded product stays within 0..255: alpha 128 with coverage 128 gives
                // (16384 + 127) / 255 = 64.
                alpha = (alpha * coverage_row[x] + 127) / 255;
            }
            const std::size_t tx = static_cast<std::size_t>(target_column[static_cast<std::size_t>(x)]);
            for (int c = 0; c < 3; ++c) {
                // Composites over white in integers at 255 times the scale. A fully transparent
                // pixel adds 255 * 255 = 65025, just as an opaque white one does.
                sums[tx * 3 + c] += alpha * sample_byte(px[c]) + (255 - alpha) * 255;
            }
            ++counts[tx];
        }
    }
    // The loop writes a row only when the next one opens, so the last row is still pending here.
    if (open_row >= 0) {
        flush(open_row);
    }
    return out;
}

std::vector<std::uint8_t> thumbnail_resource(int width, int height, std::span<const std::uint8_t> jpeg) {
    const std::uint64_t w = static_cast<std::uint64_t>(std::max(width, 0));
    const std::uint64_t h = static_cast<std::uint64_t>(std::max(height, 0));
    // Rounds a row of 24-bit pixels up to whole 32-bit words: width 5 is 120 bits, (120 + 31) / 32
    // = 4 words, 16 bytes.
    const std::uint64_t row_bytes = (24 * w + 31) / 32 * 4;
    BigEndianWriter writer;
    writer.write_u32(1);
    writer.write_u32(checked_u32(w, "thumbnail size"));
    writer.write_u32(checked_u32(h, "thumbnail size"));
    writer.write_u32(checked_u32(row_bytes, "thumbnail size"));
    writer.write_u32(checked_u32(row_bytes * h, "thumbnail size"));
    writer.write_u32(checked_u32(jpeg.size(), "thumbnail size"));
    writer.write_u16(24);
    writer.write_u16(1);
    writer.write_bytes(jpeg);
    return std::move(writer.bytes());
}

namespace {

// Null stands for a missing key as well as a value of another kind, so callers need a single
// check.
const DescriptorValue* list_item(const DescriptorObject& object, std::string_view key) {
    const DescriptorValue* value = descriptor_value(object, key);
    return value != nullptr && value->kind == DescriptorValue::Kind::list ? value : nullptr;
}

const DescriptorObject* object_element(const DescriptorValue& element) {
    return element.kind == DescriptorValue::Kind::object ? element.object.get() : nullptr;
}

// A missing key and a value of another kind both read as empty text, so a link with only some of
// its fields still gives an entry.
std::string text_item(const DescriptorObject& object, std::string_view key) {
    const DescriptorValue* value = descriptor_value(object, key);
    return value != nullptr && value->kind == DescriptorValue::Kind::text ? value->text : std::string();
}

}  // namespace

std::vector<TimelineAudioLink> timeline_audio_links(std::span<const std::uint8_t> section) {
    std::vector<TimelineAudioLink> links;
    const std::optional<std::vector<std::uint8_t>> payload = find_image_resource_payload(section, kTimelineResourceId);
    if (!payload) {
        return links;
    }
    DescriptorObject root;
    // Only runtime errors become an empty list; std::bad_alloc is not one of them and passes
    // through.
    try {
        BigEndianReader reader(*payload);
        if (reader.read_u32() != kTimelineDescriptorVersion) {
            return links;
        }
        root = read_descriptor(reader);
    } catch (const std::runtime_error&) {
        return links;
    }

    const DescriptorObject* groups_object = descriptor_object(root, "audioClipGroupList");
    if (groups_object == nullptr) {
        return links;
    }
    // The same key is used at two levels: the root holds an object under it, and that object holds
    // the list.
    const DescriptorValue* groups = list_item(*groups_object, "audioClipGroupList");
    if (groups == nullptr) {
        return links;
    }
    std::set<TimelineAudioLink> seen;
    for (const DescriptorValue& group_value : groups->items) {
        const DescriptorObject* group = object_element(group_value);
        const DescriptorValue* clips = group != nullptr ? list_item(*group, "audioClipList") : nullptr;
        // A group or clip of the wrong shape is skipped by itself, so the links around it are
        // still collected.
        if (clips == nullptr) {
            continue;
        }
        for (const DescriptorValue& clip_value : clips->items) {
            const DescriptorObject* clip = object_element(clip_value);
            const DescriptorObject* frame_reader = clip != nullptr ? descriptor_object(*clip, "frameReader") : nullptr;
            const DescriptorObject* link = frame_reader != nullptr ? descriptor_object(*frame_reader, "Lnk ") : nullptr;
            if (link == nullptr || link->class_id != "ExternalFileLink") {
                continue;
            }
            TimelineAudioLink entry{text_item(*link, "Nm  "), text_item(*link, "relPath"),
                                    text_item(*link, "fullPath"), text_item(*link, "originalPath")};
            // The set only detects repeats, comparing all four strings; the vector keeps the
            // document order. Two clips with the same name but different paths are both listed.
            if (entry.name.empty() || !seen.insert(entry).second) {
                continue;
            }
            links.push_back(std::move(entry));
        }
    }
    return links;
}

}  // namespace velmor::psd
