/*
 * Opens one image directory of a TIFF as a document with a single pixel layer and one alpha
 * channel per remaining extra sample. Header, directory and layout are read in that order, each
 * step needing the one before. The layout then picks the path: samples that already match the
 * layer's pixels are decoded straight into it, others go through a sample buffer and a conversion.
 * Both paths leave their result in the same pixels and cut-short flag, from which the document and
 * the notices are built.
 */
#include "formats/psd/flat_tiff_reader.h"

#include "formats/metadata/tiff_stream.h"
#include "formats/psd/flat_tiff_p.h"
#include "formats/psd/psd_file_bytes.h"

#include <algorithm>

namespace velmor::psd {

namespace {

constexpr std::uint16_t kXResolution = 282;
constexpr std::uint16_t kYResolution = 283;
constexpr std::uint16_t kResolutionUnit = 296;

// Gives a resolution in pixels per inch. A missing tag, another type or a zero in either half
// gives 72, as does unit 1, which names no physical unit. Unit 3 is per centimetre: 118/1 becomes
// 118 × 2.54 = 299.72. The result is held to 1 to 30000.
double ppi_from(const tiff_detail::TiffBytes& bytes, const tiff_detail::Directory& directory, std::uint16_t tag) {
    const tiff_detail::Entry* entry = directory.find(tag);
    double value = 0.0;
    bool valid = false;
    if (entry != nullptr && entry->type == metadata::kTiffRational && entry->count != 0) {
        const std::uint32_t numerator = bytes.u32_at(entry->offset);
        const std::uint32_t denominator = bytes.u32_at(entry->offset + 4);
        if (numerator != 0 && denominator != 0) {
            value = static_cast<double>(numerator) / static_cast<double>(denominator);
            valid = true;
        }
    }
    // An absent unit counts as 2, inches, which is TIFF's default.
    const std::uint32_t unit = tiff_detail::scalar_value(bytes, directory, kResolutionUnit).value_or(2);
    if (unit == 1 || !valid) {
        return 72.0;
    }
    return std::clamp(unit == 3 ? value * 2.54 : value, 1.0, 30000.0);
}

}  // namespace

Document read_flat_tiff(std::span<const std::uint8_t> file, const FlatTiffReadOptions& options) {
    const std::optional<tiff_detail::TiffHeader> header = tiff_detail::read_tiff_header(file);
    if (!header) {
        flat_tiff::throw_unsupported();
    }
    const tiff_detail::TiffBytes& bytes = header->bytes;
    const std::uint32_t offset = options.directory_offset != 0 ? options.directory_offset : header->first_directory;
    const std::optional<tiff_detail::Directory> directory = tiff_detail::read_directory(bytes, offset);
    if (!directory) {
        flat_tiff::throw_damaged();
    }
    const flat_tiff::Layout layout = flat_tiff::read_flat_tiff_layout(bytes, *directory);
    flat_tiff::Pixels pixels;
    bool cut_short = false;
    if (flat_tiff::machine_order_samples_are_layer_pixels(layout)) {
        // Decoded straight into the layer (16-bit samples turned to the
        // machine's order on the way): no sample buffer, no conversion.
        (void)flat_tiff::checked_sample_bytes(bytes, layout);
        // The dimensions come from the file, so the size check has to stay ahead of this
        // allocation.
        pixels.layer = PixelBuffer(static_cast<int>(layout.width), static_cast<int>(layout.height),
                                   flat_tiff::layer_format(layout));
        cut_short =
            flat_tiff::decode_flat_tiff_samples_into(bytes, *directory, layout, pixels.layer.data().data(), true);
    } else {
        // The decoded samples are let go before the document is built.
        const flat_tiff::SampleImage samples = flat_tiff::decode_flat_tiff_samples(bytes, *directory, layout);
        cut_short = samples.cut_short;
        pixels = flat_tiff::convert_flat_tiff_samples(layout, samples);
    }
    // Taken now because the layer is moved into the document below.
    const PixelFormat format = pixels.layer.format();
    Document document(static_cast<int>(layout.width), static_cast<int>(layout.height), format);
    document.color_state().depth = format.depth;
    document.print_settings().horizontal_resolution = ppi_from(bytes, *directory, kXResolution);
    document.print_settings().vertical_resolution = ppi_from(bytes, *directory, kYResolution);
    document.add_pixel_layer(options.layer_name, std::move(pixels.layer));
    for (std::size_t k = 0; k < pixels.channels.size(); ++k) {
        const std::uint64_t id = document.allocate_channel_id();
        // Names count from 1, so k = 0 becomes "Alpha 1".
        document.add_channel(DocumentChannel(id, "Alpha " + std::to_string(k + 1), DocumentChannelKind::alpha,
                                             std::move(pixels.channels[k])));
    }
    // Without a notices list a partial image is returned with no sign of it.
    if (options.notices != nullptr) {
        if (cut_short) {
            options.notices->emplace_back(
                "The TIFF's image data is cut short or damaged; the missing part opened empty.");
        }
        if (pixels.channels_dropped) {
            options.notices->emplace_back(
                "Some of the TIFF's extra channels were left out: a document keeps at most 56 channels.");
        }
    }
    return document;
}

Document read_flat_tiff_file(const std::filesystem::path& path, const FlatTiffReadOptions& options) {
    // The reader works on a view of this vector, which lives until the document has been built.
    const std::vector<std::uint8_t> bytes = read_file_bytes(path);
    return read_flat_tiff(bytes, options);
}

}  // namespace velmor::psd
