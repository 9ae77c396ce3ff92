/*
 * Turns a filled DocumentFileInfo into display rows. Each describe_ function handles one kind of
 * metadata, parses the raw block where one is stored, and appends to a shared Rows collector.
 * describe_file_info runs them in turn on that collector, so the order of the calls is the order
 * of the rows, and then moves the list out. An absent EXIF, XMP or IPTC block adds nothing, while
 * EXIF or XMP that does not parse shrinks to one row giving its size. Privacy classes are attached
 * as rows are added, and privacy_summary counts them later from the finished list.
 */
#include "formats/metadata/file_info_description.h"

#include "formats/metadata/exif_tag_catalog.h"
#include "formats/metadata/icc_summary.h"
#include "formats/metadata/iim_block.h"
#include "formats/metadata/image_resource_block.h"
#include "formats/metadata/metadata_display_text.h"
#include "formats/metadata/metadata_text_p.h"
#include "formats/metadata/tiff_stream.h"
#include "formats/metadata/xmp_display_rows.h"
#include "formats/metadata/xmp_packet.h"

#include <array>
#include <string_view>

namespace velmor::metadata {

namespace {

using detail::bytes_text;
using detail::number_text;

constexpr std::size_t kMaxValueBytes = 65536;
constexpr std::uint16_t kAutoSavePathResource = 1086;

class Rows {
public:
    // Every row goes through here: one cut on bytes for very long values.
    void add(std::string group, std::string name, std::string value, std::string source, MetadataPrivacy privacy) {
        // A value of exactly 65536 bytes passes unchanged; one of 70000 is cut and ends up 65539
        // bytes long with the dots. Functions that bypass add would lose this bound.
        if (value.size() > kMaxValueBytes) {
            value.resize(kMaxValueBytes);
            value += "...";
        }
        rows_.push_back({std::move(group), std::move(name), std::move(value), std::move(source), privacy});
    }
    // Moves the rows out, so the collector must not be read afterwards; describe_file_info calls
    // this last.
    [[nodiscard]] std::vector<MetadataEntry> take() { return std::move(rows_); }

private:
    std::vector<MetadataEntry> rows_;
};

// Views the block without copying it, so the block must outlive the span. A null block becomes an
// empty span, which spares callers the check.
std::span<const std::uint8_t> bytes_of(const DocumentFileInfo::Block& block) noexcept {
    return block ? std::span<const std::uint8_t>(*block) : std::span<const std::uint8_t>();
}

// A GPS directory without a position keeps only the tags that say something.
bool listed_gps_entry(const TiffStream& stream, const TiffIfd& gps, const TiffEntry& entry) {
    // Tags 2 and 4 are latitude and longitude. One of them is enough for the whole directory to be
    // listed.
    if (gps.find(2) != nullptr || gps.find(4) != nullptr) {
        return true;
    }
    // Tag 0 is the GPS version, which tells nothing about a place when no position is stored.
    if (entry.tag == 0) {
        return false;
    }
    // Altitude reference (5) and altitude (6) stand or fall together, judged by the altitude's
    // value. With 120 m both rows stay; with 0 m, an unreadable value or no tag 6 at all, both go.
    if (entry.tag == 5 || entry.tag == 6) {
        const TiffEntry* altitude = gps.find(6);
        const auto metres = altitude != nullptr ? stream.real_value(*altitude) : std::nullopt;
        return metres && *metres != 0.0;
    }
    return true;
}

bool listed_entry(const TiffStream& stream, const TiffIfd& ifd, const TiffEntry& entry) {
    // Tags 34665, 34853 and 40965 are pointers holding the offsets of the Exif, GPS and
    // interoperability directories. Those directories are listed under their own groups, so a row
    // with a bare offset would add nothing.
    switch (ifd.kind) {
    case IfdKind::ifd0: return entry.tag != 34665 && entry.tag != 34853;
    case IfdKind::exif: return entry.tag != 40965;
    case IfdKind::gps: return listed_gps_entry(stream, ifd, entry);
    default: return true;
    }
}

void describe_exif(const DocumentFileInfo& info, Rows& rows) {
    if (!info.exif) {
        return;
    }
    const auto stream = parse_tiff(*info.exif);
    if (!stream) {
        rows.add("EXIF", "Unreadable EXIF block", bytes_text(info.exif->size()), "EXIF", MetadataPrivacy::none);
        return;
    }
    // Rows follow this fixed order whatever order the directories have in the stream. A directory
    // kind missing from this array gets no rows.
    constexpr std::array<IfdKind, 5> kOrder{IfdKind::ifd0, IfdKind::exif, IfdKind::gps, IfdKind::interop,
                                            IfdKind::ifd1};
    for (const IfdKind kind : kOrder) {
        const TiffIfd* ifd = stream->find(kind);
        if (ifd == nullptr) {
            continue;
        }
        const std::string group = "EXIF " + std::string(ifd_kind_label(kind));
        for (const TiffEntry& entry : ifd->entries) {
            if (listed_entry(*stream, *ifd, entry)) {
                rows.add(group, exif_tag_display_name(kind, entry.tag), format_exif_value(*stream, kind, entry), "EXIF",
                         exif_tag_privacy(kind, entry.tag));
            }
        }
    }
    // The thumbnail's bytes are held apart from the directory entries, so it needs its own row. It
    // shares the IFD1 group but shows a size in place of the picture.
    if (!stream->thumbnail.empty()) {
        rows.add("EXIF " + std::string(ifd_kind_label(IfdKind::ifd1)), "ThumbnailImage",
                 bytes_text(stream->thumbnail.size()), "EXIF", MetadataPrivacy::hiddenImage);
    }
}

void describe_xmp(const DocumentFileInfo& info, Rows& rows) {
    if (!info.xmp) {
        return;
    }
    const auto packet = parse_xmp(*info.xmp);
    if (!packet) {
        rows.add("XMP", "Unreadable XMP packet", bytes_text(info.xmp->size()), "XMP", MetadataPrivacy::none);
        return;
    }
    for (XmpRow& row : flatten_xmp(*packet)) {
        // The prefix for the group name is looked up in three steps: the one the packet declares
        // for the namespace, then the well-known one, then the full namespace URI. The last step
        // keeps the group name telling even for a namespace nobody knows.
        const auto declared = packet->prefixes.find(row.namespace_uri);
        std::string prefix = declared != packet->prefixes.end() ? declared->second : std::string();
        if (prefix.empty()) {
            prefix = std::string(well_known_xmp_prefix(row.namespace_uri));
        }
        if (prefix.empty()) {
            prefix = row.namespace_uri;
        }
        rows.add("XMP " + prefix, std::move(row.path), std::move(row.value), "XMP", row.privacy);
    }
}

std::string iim_value(const IimBlock& block, const IimDataset& dataset) {
    // Dataset 2:00 is the record version, a big-endian binary number and not text: bytes 00 04
    // give "4". With a length other than two it falls through to the text path.
    if (dataset.record == 2 && dataset.number == 0 && dataset.data.size() == 2) {
        return std::to_string((dataset.data[0] << 8) | dataset.data[1]);
    }
    // 2:202 carries binary preview data, so its size is shown.
    if (dataset.record == 2 && dataset.number == 202) {
        return bytes_text(dataset.data.size());
    }
    // 1:90 names the character set through escape sequences that would not print well. It is shown
    // as "UTF-8" when the block was recognised as such, otherwise as a size.
    if (dataset.record == 1 && dataset.number == 90) {
        return block.utf8 ? "UTF-8" : bytes_text(dataset.data.size());
    }
    return iim_display_text(dataset.record, dataset.number, iim_text(block, dataset));
}

void describe_iim(const DocumentFileInfo& info, Rows& rows) {
    if (!info.iptc) {
        return;
    }
    // A block that does not parse ends the function here, so the digest row below is left out as
    // well.
    const auto block = parse_iim(*info.iptc);
    if (!block) {
        return;
    }
    for (const IimDataset& dataset : block->datasets) {
        rows.add("IPTC-IIM", iim_dataset_name(dataset.record, dataset.number), iim_value(*block, dataset), "IPTC",
                 iim_dataset_privacy(dataset.record, dataset.number));
    }
    if (info.iptc_digest) {
        // The digest is computed over the raw block as stored, not over the parsed datasets, and
        // compared with the one recorded in resource 1061. The row appears only when both the
        // block and a recorded digest exist.
        const bool matches = iim_digest(*info.iptc) == *info.iptc_digest;
        rows.add("IPTC-IIM", "CaptionDigest",
                 matches ? "matches (XMP is authoritative)"
                         : "does not match (the IPTC block was edited by another program)",
                 "8BIM 1061", MetadataPrivacy::none);
    }
}

// The path of resource 1086: a count, then UTF-16BE units shown as ASCII.
std::string auto_save_path(std::span<const std::uint8_t> data) {
    // The first four bytes are read unchecked, so the caller must pass at least four;
    // describe_photoshop tests this.
    const std::uint32_t count = (static_cast<std::uint32_t>(data[0]) << 24) |
                                (static_cast<std::uint32_t>(data[1]) << 16) |
                                (static_cast<std::uint32_t>(data[2]) << 8) | data[3];
    std::string text;
    // Each unit adds exactly one character, so text.size() doubles as the number of units read.
    // The loop stops at the count or at the end of the data, whichever comes first, so a count
    // that is too large reads nothing beyond the block. For example 00 00 00 02 00 43 00 3A gives
    // "C:", and a surrogate pair gives two question marks.
    for (std::size_t at = 4; text.size() < count && at + 2 <= data.size(); at += 2) {
        const unsigned unit = (static_cast<unsigned>(data[at]) << 8) | data[at + 1];
        text += unit > 127 ? '?' : static_cast<char>(unit);
    }
    return text;
}

void describe_photoshop(const DocumentFileInfo& info, Rows& rows) {
    if (info.copyright_flag) {
        rows.add("Photoshop", "CopyrightFlag", *info.copyright_flag ? "Copyrighted" : "Not marked", "8BIM 1034",
                 MetadataPrivacy::none);
    }
    if (!info.url.empty()) {
        rows.add("Photoshop", "CopyrightURL", info.url, "8BIM 1035", MetadataPrivacy::none);
    }
    for (const auto& [id, block] : info.opaque_resources) {
        std::string value;
        // A resource with a null block still gets its row, with an empty value. Resource 1086 is
        // shown as a path if it has room for the count; everything else is shown as a size.
        if (block) {
            value = id == kAutoSavePathResource && block->size() >= 4 ? auto_save_path(*block)
                                                                      : bytes_text(block->size());
        }
        rows.add("Photoshop", std::to_string(id) + " " + psd_resource_name(id), std::move(value),
                 "8BIM " + std::to_string(id), psd_resource_privacy(id));
    }
}

void describe_icc(const DocumentFileInfo& info, std::span<const std::uint8_t> current, Rows& rows) {
    // The current profile wins over the one recorded from the source file, and the source column
    // tells which was described. If the current one cannot be summarised, the recorded one is not
    // tried instead.
    const bool embedded = !current.empty();
    const std::span<const std::uint8_t> profile = embedded ? current : bytes_of(info.icc_profile);
    const std::string source = embedded ? "embedded" : "source file";
    if (const auto summary = summarize_icc(profile)) {
        const auto add = [&](const char* name, const std::string& value) {
            rows.add("ICC profile", name, value, source, MetadataPrivacy::none);
        };
        add("Description", summary->description);
        if (!summary->copyright.empty()) {
            add("Copyright", summary->copyright);
        }
        add("Manufacturer", summary->manufacturer);
        add("Model", summary->model);
        add("Version", summary->version);
        add("Class", summary->device_class);
        add("ColorSpace", summary->color_space);
        add("ConnectionSpace", summary->connection_space);
        add("Creator", summary->creator);
        add("Created", summary->created);
        add("RenderingIntent", summary->rendering_intent);
        add("Size", bytes_text(summary->size));
    }
    // The note stands outside the summary branch, so it is shown even when no profile could be
    // described.
    if (!info.icc_note.empty()) {
        rows.add("ICC profile", "Note", info.icc_note, "source file", MetadataPrivacy::none);
    }
}

// Reads four bytes without a bounds check; callers make sure that at + 4 does not pass the end.
std::uint32_t be32(std::span<const std::uint8_t> data, std::size_t at) noexcept {
    return (static_cast<std::uint32_t>(data[at]) << 24) | (static_cast<std::uint32_t>(data[at + 1]) << 16) |
           (static_cast<std::uint32_t>(data[at + 2]) << 8) | data[at + 3];
}

// The fixed-size chunks are decoded only at their exact length, which is what makes the unchecked
// reads below valid. Other lengths and unknown types fall through to a byte count.
std::string png_chunk_value(std::string_view type, std::span<const std::uint8_t> data) {
    if (type == "sRGB" && data.size() == 1) {
        return detail::rendering_intent_name(data[0]);
    }
    if (type == "gAMA" && data.size() == 4) {
        // Gamma is stored times 100000, so 45455 stands for 0.45455.
        return number_text(be32(data, 0) / 100000.0, 5);
    }
    if (type == "cHRM" && data.size() == 32) {
        constexpr std::array<std::string_view, 4> kPoints{"white", "red", "green", "blue"};
        std::string text;
        // Each point takes eight bytes, x then y, both times 100000. Red (i = 1) is read at
        // offsets 8 and 12, and a stored 31270 stands for 0.3127.
        for (std::size_t i = 0; i < kPoints.size(); ++i) {
            if (i > 0) {
                text += ", ";
            }
            text += std::string(kPoints[i]) + " " + number_text(be32(data, 8 * i) / 100000.0, 4) + "," +
                    number_text(be32(data, 8 * i + 4) / 100000.0, 4);
        }
        return text;
    }
    if (type == "cICP" && data.size() == 4) {
        return "primaries " + std::to_string(data[0]) + ", transfer " + std::to_string(data[1]) + ", matrix " +
               std::to_string(data[2]) + (data[3] != 0 ? ", full range" : ", limited range");
    }
    if (type == "cLLI" && data.size() == 8) {
        // Light levels are stored in steps of 0.0001 cd/m2, so 10000000 stands for 1000 cd/m2.
        return "MaxCLL " + number_text(be32(data, 0) / 10000.0, 4) + " cd/m2, MaxFALL " +
               number_text(be32(data, 4) / 10000.0, 4) + " cd/m2";
    }
    if (type == "sBIT") {
        std::string text;
        // One number per channel, so three bytes of 8 give "8 8 8 significant bits".
        for (const std::uint8_t byte : data) {
            text += std::to_string(byte) + " ";
        }
        return text + "significant bits";
    }
    return bytes_text(data.size());
}

void describe_png_chunks(const DocumentFileInfo& info, Rows& rows) {
    for (const FileInfoChunk& chunk : info.chunks) {
        std::string type(4, '\0');
        for (std::size_t i = 0; i < 4; ++i) {
            // The type is packed with its first letter in the lowest byte: 0x414D4167 unpacks to
            // "gAMA".
            type[i] = static_cast<char>((chunk.type >> (8 * i)) & 0xFF);
        }
        // Must come before the call below, which moves type away.
        std::string value = png_chunk_value(type, chunk.data);
        rows.add("PNG color", std::move(type), std::move(value), "PNG chunk", MetadataPrivacy::none);
    }
}

MetadataPrivacy text_key_privacy(std::string_view key) noexcept {
    // Tested first, so a key that counts as AI generation text gets that class even if it also
    // appears in a list below. The comparisons that follow are exact and case-sensitive: "author"
    // does not match "Author".
    if (is_ai_generation_text_key(key)) {
        return MetadataPrivacy::aiPrompt;
    }
    if (key == "Author" || key == "Copyright") {
        return MetadataPrivacy::personal;
    }
    if (key == "Source" || key == "Creator" || key == "Software" || key == "Producer") {
        return MetadataPrivacy::machineInfo;
    }
    constexpr std::array<std::string_view, 6> kTimestampKeys{"ModDate",     "CreationDate", "Creation Time",
                                                             "date:create", "date:modify",  "date:timestamp"};
    for (const std::string_view stamp : kTimestampKeys) {
        if (key == stamp) {
            return MetadataPrivacy::timestamp;
        }
    }
    return MetadataPrivacy::none;
}

void describe_texts(const DocumentFileInfo& info, Rows& rows) {
    for (const FileInfoText& item : info.texts) {
        std::string group = "Text";
        std::string source;
        switch (item.kind) {
        case FileInfoTextKind::png_plain_text: group = "PNG text"; source = "tEXt"; break;
        case FileInfoTextKind::png_compressed_text: group = "PNG text"; source = "zTXt"; break;
        case FileInfoTextKind::png_international_text: group = "PNG text"; source = "iTXt"; break;
        case FileInfoTextKind::comment: group = "Comment"; source = "Comment"; break;
        case FileInfoTextKind::pdf_info: group = "PDF Info"; source = "/Info"; break;
        case FileInfoTextKind::svg_metadata: group = "SVG"; source = "SVG element"; break;
        }
        // A language tag is added to the source, as in "iTXt [de]".
        if (!item.language.empty()) {
            source += " [" + item.language + "]";
        }
        // An empty keyword is displayed as "Comment", but the privacy class is still judged by the
        // stored keyword.
        rows.add(std::move(group), item.keyword.empty() ? std::string("Comment") : item.keyword, item.text,
                 std::move(source), text_key_privacy(item.keyword));
    }
}

void describe_observed(const DocumentFileInfo& info, Rows& rows) {
    for (const FileInfoObserved& item : info.observed) {
        // A stored text wins; the size stands in for it only when the text is empty and the size
        // is not zero.
        rows.add(item.source, item.name,
                 item.value.empty() && item.size != 0 ? bytes_text(item.size) : item.value, item.source,
                 item.privacy);
    }
}

}  // namespace

std::vector<MetadataEntry> describe_file_info(const DocumentFileInfo& info, std::span<const std::uint8_t> icc_profile) {
    Rows rows;
    describe_exif(info, rows);
    describe_xmp(info, rows);
    describe_iim(info, rows);
    describe_photoshop(info, rows);
    describe_icc(info, icc_profile, rows);
    describe_png_chunks(info, rows);
    describe_texts(info, rows);
    describe_observed(info, rows);
    return rows.take();
}

std::map<MetadataPrivacy, std::uint64_t> privacy_summary(std::span<const MetadataEntry> entries) {
    std::map<MetadataPrivacy, std::uint64_t> summary;
    for (const MetadataEntry& entry : entries) {
        if (entry.privacy != MetadataPrivacy::none) {
            // The first row of a class creates its counter at zero. Classes without rows are
            // therefore missing from the map, and a list with nothing private gives an empty one.
            ++summary[entry.privacy];
        }
    }
    return summary;
}

}  // namespace velmor::metadata
