#include "formats/metadata/save_metadata.h"

#include "formats/metadata/iim_block.h"
#include "formats/metadata/tiff_stream.h"
#include "formats/metadata/xmp_packet.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace velmor::metadata {

namespace {

constexpr std::string_view kDublinCore = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kXmpRights = "http://ns.adobe.com/xap/1.0/rights/";
constexpr std::string_view kPlus = "http://ns.useplus.org/ldf/xmp/1.0/";
constexpr std::string_view kPhotoshop = "http://ns.adobe.com/photoshop/1.0/";
constexpr std::string_view kIptcCore = "http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/";
constexpr std::string_view kXmpBasic = "http://ns.adobe.com/xap/1.0/";
constexpr std::string_view kXmpTiff = "http://ns.adobe.com/tiff/1.0/";
constexpr std::string_view kXmpExif = "http://ns.adobe.com/exif/1.0/";

constexpr std::uint16_t kMakerNote = 37500;

// Numerator of a resolution over 100: 72 gives 7200.
std::uint32_t hundredths(double resolution) {
    const double scaled = std::round(resolution * 100.0);
    // Written as a negation so that NaN fails too; NaN, zero and negative values become 1. The
    // upper limit keeps the conversion within 32 bits.
    if (!(scaled >= 1.0)) {
        return 1;
    }
    return scaled > 100000000.0 ? 100000000u : static_cast<std::uint32_t>(scaled);
}

// Filters first and adjusts afterwards, so the adjustments see just the entries that survived the
// policy.
void prepare_exif(SaveMetadata& out, const Document& document, bool copyright, int width, int height) {
    const DocumentFileInfo& info = document.file_info();
    if (!info.exif) {
        return;
    }
    std::optional<TiffStream> stream = parse_tiff(*info.exif);
    if (!stream) {
        return;
    }
    if (copyright) {
        TiffStream kept;
        kept.big_endian = stream->big_endian;
        if (const TiffIfd* ifd0 = stream->find(IfdKind::ifd0)) {
            TiffIfd& primary = kept.find_or_add(IfdKind::ifd0);
            for (const std::uint16_t tag : {std::uint16_t{315}, std::uint16_t{33432}}) {
                if (const TiffEntry* entry = ifd0->find(tag)) {
                    primary.entries.push_back(*entry);
                }
            }
        }
        stream = std::move(kept);
    }
    // The thumbnail directory and its image bytes go together; they may show the picture as it was
    // before editing.
    std::erase_if(stream->ifds, [](const TiffIfd& ifd) { return ifd.kind == IfdKind::ifd1; });
    stream->thumbnail.clear();
    if (TiffIfd* exif = stream->find(IfdKind::exif); exif != nullptr && exif->find(kMakerNote) != nullptr) {
        // Its inner offsets point into the block it came from, which is rewritten.
        exif->erase(kMakerNote);
        out.notices.emplace_back(kMakerNoteLeftOutNotice);
    }
    // An existing orientation is reset so that viewers do not turn the written pixels again; none
    // is added where there was none.
    if (const TiffIfd* ifd0 = stream->find(IfdKind::ifd0); ifd0 != nullptr && ifd0->find(274) != nullptr) {
        stream->set_short(IfdKind::ifd0, 274, 1);
    }
    if (const TiffIfd* exif = stream->find(IfdKind::exif);
        exif != nullptr && (exif->find(40962) != nullptr || exif->find(40963) != nullptr)) {
        // If either dimension exists, both are written. Negative sizes become 0, as -1 would
        // convert to 4294967295.
        stream->set_long(IfdKind::exif, 40962, static_cast<std::uint32_t>(std::max(width, 0)));
        stream->set_long(IfdKind::exif, 40963, static_cast<std::uint32_t>(std::max(height, 0)));
    }
    if (const TiffIfd* ifd0 = stream->find(IfdKind::ifd0);
        ifd0 != nullptr && (ifd0->find(282) != nullptr || ifd0->find(283) != nullptr)) {
        stream->set_rational(IfdKind::ifd0, 282, hundredths(document.print_settings().horizontal_resolution), 100);
        stream->set_rational(IfdKind::ifd0, 283, hundredths(document.print_settings().vertical_resolution), 100);
        // Unit 2 means inches; it is set along with the resolutions so that an older unit cannot
        // change their meaning.
        stream->set_short(IfdKind::ifd0, 296, 2);
    }
    const bool any = std::any_of(stream->ifds.begin(), stream->ifds.end(),
                                 [](const TiffIfd& ifd) { return !ifd.entries.empty(); });
    if (any) {
        out.exif = write_tiff(*stream);
    }
}

// The rights namespace is kept whole; in the other namespaces single properties are kept by exact
// name.
bool kept_for_copyright(const XmpProperty& property) {
    const std::string_view uri = property.namespace_uri;
    const std::string_view name = property.name;
    return (uri == kDublinCore && (name == "creator" || name == "rights")) || uri == kXmpRights ||
           (uri == kPlus && (name == "DataMining" || name == "OtherConstraints")) ||
           (uri == kPhotoshop && name == "AuthorsPosition") || (uri == kIptcCore && name == "CreatorContactInfo");
}

void prepare_xmp(SaveMetadata& out, const DocumentFileInfo& info, bool copyright, int width, int height) {
    if (!info.xmp) {
        return;
    }
    std::optional<XmpPacket> packet = parse_xmp(*info.xmp);
    if (!packet) {
        return;
    }
    if (copyright) {
        std::erase_if(packet->properties, [](const XmpProperty& property) { return !kept_for_copyright(property); });
    }
    packet->erase(kXmpBasic, "Thumbnails");
    if (!packet->text(kXmpTiff, "Orientation").empty()) {
        packet->set_simple(kXmpTiff, "Orientation", "1");
    }
    // Updates a size that is already recorded and never adds one.
    const auto set_existing = [&](std::string_view uri, std::string_view name, int value) {
        if (packet->find(uri, name) != nullptr) {
            packet->set_simple(uri, name, std::to_string(value));
        }
    };
    set_existing(kXmpExif, "PixelXDimension", width);
    set_existing(kXmpExif, "PixelYDimension", height);
    set_existing(kXmpTiff, "ImageWidth", width);
    set_existing(kXmpTiff, "ImageLength", height);
    if (!packet->properties.empty()) {
        out.xmp = serialize_xmp(*packet, 2048);
    }
}

void prepare_iptc(SaveMetadata& out, const DocumentFileInfo& info, bool copyright) {
    if (!info.iptc) {
        return;
    }
    // Under "all" the block passes through byte for byte, so its stored digest still belongs to
    // it.
    if (!copyright) {
        out.iptc = *info.iptc;
        out.iptc_digest = info.iptc_digest;
        return;
    }
    std::optional<IimBlock> block = parse_iim(*info.iptc);
    if (!block) {
        return;
    }
    std::erase_if(block->datasets, [](const IimDataset& dataset) {
        return dataset.record == 2 && dataset.number != 0 && dataset.number != 80 && dataset.number != 85 &&
               dataset.number != 116;
    });
    if (!block->empty()) {
        out.iptc = write_iim(*block);
        // The stored digest describes the unfiltered block, so a new one is computed from the
        // written bytes.
        out.iptc_digest = iim_digest(out.iptc);
    }
}

}  // namespace

SaveMetadata prepare_save_metadata(const Document& document, MetadataPolicy policy, int width, int height,
                                   const SaveStamp* stamp, const SaveStampDocument* stamp_document) {
    SaveMetadata out;
    const DocumentFileInfo& info = document.file_info();
    // Set before the policy is looked at, so the early returns below carry the colour data too.
    out.icc_profile = document.color_state().icc_profile;
    out.chunks = info.chunks;
    if (policy == MetadataPolicy::none) {
        return out;
    }
    if (policy == MetadataPolicy::basic) {
        if (stamp == nullptr) {
            return out;
        }
        // Stamping an empty record keeps the document's own metadata out of the result.
        DocumentFileInfo fresh;
        // A copy, so the caller's description stays as it was; size and resolution are overwritten
        // with those of this export.
        SaveStampDocument described = stamp_document != nullptr ? *stamp_document : SaveStampDocument{};
        described.width = static_cast<std::uint32_t>(std::max(width, 0));
        described.height = static_cast<std::uint32_t>(std::max(height, 0));
        described.x_resolution = document.print_settings().horizontal_resolution;
        described.y_resolution = document.print_settings().vertical_resolution;
        stamp_file_info_for_save(fresh, *stamp, &described);
        if (fresh.exif) {
            out.exif = *fresh.exif;
        }
        if (fresh.xmp) {
            out.xmp.assign(fresh.xmp->begin(), fresh.xmp->end());
        }
        return out;
    }
    const bool copyright = policy == MetadataPolicy::copyright;
    prepare_exif(out, document, copyright, width, height);
    prepare_xmp(out, info, copyright, width, height);
    prepare_iptc(out, info, copyright);
    for (const FileInfoText& text : info.texts) {
        if (text.kind == FileInfoTextKind::pdf_info || text.kind == FileInfoTextKind::svg_metadata) {
            continue;
        }
        if (copyright && text.keyword != "Author" && text.keyword != "Copyright") {
            continue;
        }
        out.texts.push_back(text);
    }
    return out;
}

}  // namespace velmor::metadata
