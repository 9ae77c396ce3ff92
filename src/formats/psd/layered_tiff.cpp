/*
 * Recognises TIFF files that carry Photoshop layer data and turns that data into PSD bytes for the
 * ordinary PSD reader. The probe and the converter share the same steps: read the header, read the
 * first directory, find the signed layer block, parse it. The converter then takes size, depth and
 * colour mode from TIFF tags and fills gaps in the image resources with the TIFF's own profile and
 * resolution. The probe turns failures into a yes or no, while the converter throws sentences
 * meant for the user.
 */
#include "formats/psd/layered_tiff.h"

#include "formats/metadata/tiff_stream.h"
#include "formats/psd/image_resources.h"
#include "formats/psd/psd_file_bytes.h"
#include "formats/psd/tagged_block.h"
#include "formats/psd/tiff_directory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>

namespace velmor::psd {

// Passed to the parser and the converter so that their errors speak of a TIFF. The no-layers
// sentence is also thrown by read_layered_tiff itself.
const DocumentDataMessages kTiffMessages = {
    "The TIFF's Photoshop layer data mixes byte orders",
    "The TIFF's Photoshop layer data is cut short",
    "The TIFF's Photoshop layer data holds no layers",
    "The TIFF's Photoshop layer data is too large",
    "This TIFF stores its layers in IBM PC byte order, and some of that layer data is in a form Velmor cannot "
    "convert yet. Velmor left it out, so some layers may look different than in Photoshop.",
    nullptr,
};

namespace {

constexpr std::uint16_t kImageSourceData = 37724;
constexpr std::uint16_t kPhotoshopResources = 34377;
constexpr std::uint16_t kIccProfile = 34675;
constexpr std::size_t kSignatureSize = 36;
// The literal's closing zero byte belongs to the 36 bytes compared, so the comparison stays inside
// the array.
constexpr char kSignatureBlock[] = "Adobe Photoshop Document Data Block";
constexpr char kSignatureV2[] = "Adobe Photoshop Document Data V0002";

// A view into the file's bytes, which must outlive it.
struct LayerData {
    std::span<const std::uint8_t> blocks;  // after the signature
    bool large_document = false;
};

// Nothing is checked here: the entry's offset and size must already lie within the file.
std::span<const std::uint8_t> entry_bytes(const tiff_detail::TiffBytes& bytes, const tiff_detail::Entry& entry) {
    return {bytes.data + entry.offset, static_cast<std::size_t>(entry.size)};
}

std::optional<LayerData> find_layer_data(const tiff_detail::TiffBytes& bytes, const tiff_detail::Directory& directory) {
    const tiff_detail::Entry* entry = directory.find(kImageSourceData);
    // The size test guards the 36-byte comparisons below. A value of exactly 36 bytes passes and
    // leaves an empty block span.
    if (entry == nullptr || (entry->type != metadata::kTiffUndefined && entry->type != metadata::kTiffByte) ||
        entry->size < kSignatureSize) {
        return std::nullopt;
    }
    const std::span<const std::uint8_t> value = entry_bytes(bytes, *entry);
    // Both signatures are 35 characters and a zero byte.
    if (std::memcmp(value.data(), kSignatureBlock, kSignatureSize) == 0) {
        return LayerData{value.subspan(kSignatureSize), false};
    }
    // The V0002 signature marks the large document form, which the parser has to be told about
    // because the blocks are handed over without their signature.
    if (std::memcmp(value.data(), kSignatureV2, kSignatureSize) == 0) {
        return LayerData{value.subspan(kSignatureSize), true};
    }
    return std::nullopt;
}

// The first RATIONAL of the tag as a quotient when both parts are non-zero.
std::optional<double> rational(const tiff_detail::TiffBytes& bytes, const tiff_detail::Directory& directory,
                               std::uint16_t tag) {
    const tiff_detail::Entry* entry = directory.find(tag);
    if (entry == nullptr || entry->type != metadata::kTiffRational || entry->count < 1) {
        return std::nullopt;
    }
    // A RATIONAL is two 32-bit numbers, numerator first. 3000000 over 10000 gives 300.0.
    const std::uint32_t numerator = bytes.u32_at(entry->offset);
    const std::uint32_t denominator = bytes.u32_at(entry->offset + 4);
    if (numerator == 0 || denominator == 0) {
        return std::nullopt;
    }
    return static_cast<double>(numerator) / denominator;
}

std::uint32_t fixed_16_16(double ppi) {
    // Written as a negated comparison so that NaN also ends up here. 65536 is 1.0 in 16.16 form.
    if (!(ppi >= 1.0)) {
        return 65536;
    }
    // The cap keeps the product within 32 bits: 30000 * 65536 = 1966080000. Adding 0.5 rounds to
    // the nearest step, and 72 ppi becomes 4718592.
    return static_cast<std::uint32_t>(std::min(ppi, 30000.0) * 65536.0 + 0.5);
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.insert(out.end(), {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                           static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
}

void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.insert(out.end(), {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
}

// Builds the 16-byte payload of resource 1005: for both directions a 16.16 value in pixels per
// inch, then two unit fields. Callers must convert to inches first.
std::vector<std::uint8_t> resolution_resource(double horizontal, double vertical) {
    std::vector<std::uint8_t> payload;
    for (const double ppi : {horizontal, vertical}) {
        put_u32(payload, fixed_16_16(ppi));
        put_u16(payload, 1);  // pixels per inch
        put_u16(payload, 1);  // width in inches
    }
    return payload;
}

struct PhotometricMode {
    std::uint32_t photometric;
    std::uint16_t color_mode;
    std::uint16_t channels;
};

// Maps the TIFF photometric value to the PSD colour mode and its number of colour channels. Values
// 0 and 1 differ in which end is white, but that concerns the flat image, whose strips are not
// used, so both become grayscale.
constexpr PhotometricMode kPhotometricModes[] = {
    {0, 1, 1}, {1, 1, 1}, {2, 3, 3}, {5, 4, 4}, {8, 9, 3}, {9, 9, 3},
};

}  // namespace

bool tiff_has_photoshop_layers(std::span<const std::uint8_t> file) noexcept {
    try {
        const auto header = tiff_detail::read_tiff_header(file);
        if (!header) {
            return false;
        }
        const auto directory = tiff_detail::read_directory(header->bytes, header->first_directory);
        if (!directory) {
            return false;
        }
        const std::optional<LayerData> layer_data = find_layer_data(header->bytes, *directory);
        if (!layer_data) {
            return false;
        }
        // Parse errors get their own handler because the signature has already matched: from here
        // on, damage counts as having layers.
        try {
            return document_data_holds_layers(
                parse_document_data(layer_data->blocks, layer_data->large_document, kTiffMessages));
        } catch (const std::exception&) {
            return true;  // claims layers; reading says what is wrong
        }
    } catch (...) {
        // The function is noexcept, so an escaping exception would end the program. Failures
        // before the signature is found mean there is no layered TIFF to offer.
        return false;
    }
}

std::vector<std::uint8_t> photoshop_document_from_tiff(std::span<const std::uint8_t> file,
                                                       std::vector<std::string>* notes) {
    const auto header = tiff_detail::read_tiff_header(file);
    if (!header) {
        throw std::runtime_error("Not a TIFF file Velmor reads layers from");
    }
    const tiff_detail::TiffBytes& bytes = header->bytes;
    const auto directory = tiff_detail::read_directory(bytes, header->first_directory);
    if (!directory) {
        throw std::runtime_error("The TIFF's first directory is damaged");
    }
    const std::optional<LayerData> layer_data = find_layer_data(bytes, *directory);
    if (!layer_data) {
        throw std::runtime_error("The TIFF has no Photoshop layer data");
    }
    const auto width = tiff_detail::scalar_value(bytes, *directory, 256);
    const auto height = tiff_detail::scalar_value(bytes, *directory, 257);
    const auto photometric = tiff_detail::scalar_value(bytes, *directory, 262);
    // The fallbacks are the TIFF defaults: 1 bit per sample and unsigned integers. A file without
    // a depth tag is therefore refused below, while an 8-bit file without tag 339 passes.
    const std::uint32_t depth = tiff_detail::scalar_value(bytes, *directory, 258).value_or(1);
    const std::uint32_t sample_format = tiff_detail::scalar_value(bytes, *directory, 339).value_or(1);
    if (!width || !height || !photometric) {
        throw std::runtime_error("The TIFF's first directory lacks its image size or color layout");
    }
    // 32 bits are accepted with sample format 3, floating point. A 32-bit file that lacks the
    // format tag falls back to 1 and is refused.
    if (!(((depth == 8 || depth == 16) && sample_format == 1) || (depth == 32 && sample_format == 3))) {
        throw std::runtime_error("Velmor reads TIFF layers only at 8 or 16 bits or 32-bit float");
    }
    const auto mode = std::find_if(std::begin(kPhotometricModes), std::end(kPhotometricModes),
                                   [&](const PhotometricMode& m) { return m.photometric == *photometric; });
    if (mode == std::end(kPhotometricModes)) {
        throw std::runtime_error("Velmor reads TIFF layers only in RGB, CMYK, grayscale and Lab files");
    }
    const DocumentData data = parse_document_data(layer_data->blocks, layer_data->large_document, kTiffMessages);

    std::vector<std::uint8_t> resources;
    if (const tiff_detail::Entry* entry = directory->find(kPhotoshopResources)) {
        const std::span<const std::uint8_t> value = entry_bytes(bytes, *entry);
        // A value that does not start with a resource signature is dropped whole, and the resource
        // list starts empty.
        if (value.size() >= 4 && std::memcmp(value.data(), "8BIM", 4) == 0) {
            resources.assign(value.begin(), value.end());
        }
    }
    if (const tiff_detail::Entry* entry = directory->find(kIccProfile)) {
        // A profile already in the resources wins over the TIFF tag, so resource 1039 is not added
        // twice.
        if (entry->size > 0 && !find_image_resource_payload(resources, 1039)) {
            append_image_resource(resources, 1039, entry_bytes(bytes, *entry));
        }
    }
    // The TIFF's resolution tags are a fallback for files whose resources hold no resolution.
    if (!find_image_resource_payload(resources, 1005)) {
        if (const std::optional<double> horizontal = rational(bytes, *directory, 282)) {
            // A missing or zero vertical resolution takes the horizontal one, which treats the
            // pixels as square.
            const double vertical = rational(bytes, *directory, 283).value_or(*horizontal);
            // Unit 3 means per centimetre: 118.11 * 2.54 is about 300 ppi. An absent unit tag does
            // not compare equal to 3, so the value is taken as per inch.
            const double factor = tiff_detail::scalar_value(bytes, *directory, 296) == 3u ? 2.54 : 1.0;
            append_image_resource(resources, 1005, resolution_resource(*horizontal * factor, vertical * factor));
        }
    }
    DocumentDataShape shape;
    // The shape comes from the TIFF's tags because the layer data has no file header of its own.
    shape.width = *width;
    shape.height = *height;
    shape.depth = static_cast<std::uint16_t>(depth);
    shape.color_mode = mode->color_mode;
    shape.color_channels = mode->channels;
    return photoshop_document_from_document_data(data, shape, std::move(resources), kTiffMessages, notes);
}

Document read_layered_tiff(std::span<const std::uint8_t> file, ReadOptions options) {
    const std::vector<std::uint8_t> psd = photoshop_document_from_tiff(file, options.notices);
    // The conversion was given no pixels of the flat image, so the reader must build the picture
    // from the layers and not rely on a composite.
    options.prefer_composite = false;
    options.keep_composite = false;
    Document document = DocumentIo::read(psd, options);
    // Without this check a file that parsed but yielded no layers would open as an empty document.
    if (document.layers().empty()) {
        throw std::runtime_error(kTiffMessages.no_layers);
    }
    document.metadata().text_entries["tiff.layers"] = "photoshop";
    return document;
}

Document read_layered_tiff_file(const std::filesystem::path& path, ReadOptions options) {
    const std::vector<std::uint8_t> bytes = read_file_bytes(path);
    return read_layered_tiff(bytes, options);
}

}  // namespace velmor::psd
