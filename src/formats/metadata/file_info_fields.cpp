#include "formats/metadata/file_info_fields.h"

#include "formats/metadata/iim_block.h"
#include "formats/metadata/tiff_stream.h"
#include "formats/metadata/xmp_packet.h"

#include <memory>
#include <utility>

namespace velmor::metadata {

namespace {

constexpr std::string_view kDublinCore = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kXmpRights = "http://ns.adobe.com/xap/1.0/rights/";
constexpr std::string_view kPlus = "http://ns.useplus.org/ldf/xmp/1.0/";
constexpr std::string_view kIptcCore = "http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/";

constexpr std::uint8_t kIimAuthors = 80;
constexpr std::uint8_t kIimCopyright = 116;
constexpr std::uint16_t kExifArtist = 315;
constexpr std::uint16_t kExifCopyright = 33432;

[[nodiscard]] XmpPacket packet_of(const DocumentFileInfo& info) {
    if (info.xmp) {
        if (std::optional<XmpPacket> packet = parse_xmp(*info.xmp)) {
            return std::move(*packet);
        }
    }
    return XmpPacket{};
}

[[nodiscard]] FileInfoFields read_xmp_fields(const XmpPacket& packet) {
    FileInfoFields fields;
    fields.authors = packet.items(kDublinCore, "creator");
    fields.copyright_notice = packet.text(kDublinCore, "rights");
    fields.data_mining = packet.text(kPlus, "DataMining");
    fields.contact_email = packet.struct_field(kIptcCore, "CreatorContactInfo", kIptcCore, "CiEmailWork");
    fields.contact_url = packet.struct_field(kIptcCore, "CreatorContactInfo", kIptcCore, "CiUrlWork");
    const std::string marked = packet.text(kXmpRights, "Marked");
    if (marked == "True" || marked == "true") {
        fields.copyright_status = CopyrightStatus::copyrighted;
    } else if (marked == "False" || marked == "false") {
        fields.copyright_status = CopyrightStatus::public_domain;
    }
    return fields;
}

[[nodiscard]] bool is_blank(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

[[nodiscard]] char ascii_lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

const std::array<std::string_view, 9> kDataMiningValues = {
    "http://ns.useplus.org/ldf/vocab/DMI-UNSPECIFIED",
    "http://ns.useplus.org/ldf/vocab/DMI-ALLOWED",
    "http://ns.useplus.org/ldf/vocab/DMI-PROHIBITED-AIMLTRAINING",
    "http://ns.useplus.org/ldf/vocab/DMI-PROHIBITED-GENAIMLTRAINING",
    "http://ns.useplus.org/ldf/vocab/DMI-PROHIBITED-EXCEPTSEARCHENGINEINDEXING",
    "http://ns.useplus.org/ldf/vocab/DMI-PROHIBITED",
    "http://ns.useplus.org/ldf/vocab/DMI-PROHIBITED-SEECONSTRAINT",
    "http://ns.useplus.org/ldf/vocab/DMI-PROHIBITED-SEEEMBEDDEDRIGHTSEXPR",
    "http://ns.useplus.org/ldf/vocab/DMI-PROHIBITED-SEELINKEDRIGHTSEXPR",
};

std::optional<std::size_t> data_mining_value_index(std::string_view text) noexcept {
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    for (std::size_t index = 0; index < kDataMiningValues.size(); ++index) {
        const std::string_view value = kDataMiningValues[index];
        if (value.size() != text.size()) {
            continue;
        }
        bool same = true;
        for (std::size_t i = 0; i < value.size() && same; ++i) {
            same = ascii_lower(value[i]) == ascii_lower(text[i]);
        }
        if (same) {
            return index;
        }
    }
    return std::nullopt;
}

std::string joined_items(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        if (!text.empty()) {
            text += "; ";
        }
        text += item;
    }
    return text;
}

FileInfoFields read_fields(const DocumentFileInfo& info) {
    FileInfoFields fields = read_xmp_fields(packet_of(info));
    if (fields.copyright_status == CopyrightStatus::unknown && info.copyright_flag.value_or(false)) {
        fields.copyright_status = CopyrightStatus::copyrighted;
    }
    if (info.iptc) {
        if (const std::optional<IimBlock> block = parse_iim(*info.iptc)) {
            if (fields.authors.empty()) {
                fields.authors = block->values(2, kIimAuthors);
            }
            if (fields.copyright_notice.empty()) {
                fields.copyright_notice = block->value(2, kIimCopyright);
            }
        }
    }
    if (info.exif) {
        if (const std::optional<TiffStream> stream = parse_tiff(*info.exif)) {
            if (const TiffIfd* ifd0 = stream->find(IfdKind::ifd0)) {
                if (const TiffEntry* artist = ifd0->find(kExifArtist); artist != nullptr && fields.authors.empty()) {
                    if (std::string text = stream->string_value(*artist); !text.empty()) {
                        fields.authors = {std::move(text)};
                    }
                }
                if (const TiffEntry* rights = ifd0->find(kExifCopyright);
                    rights != nullptr && fields.copyright_notice.empty()) {
                    fields.copyright_notice = stream->string_value(*rights);
                }
            }
        }
    }
    return fields;
}

bool apply_fields(DocumentFileInfo& info, const FileInfoFields& before, const FileInfoFields& after) {
    if (before == after) {
        return false;
    }
    XmpPacket packet = packet_of(info);
    const FileInfoFields held = read_xmp_fields(packet);
    if (after.authors != held.authors) {
        packet.set_array(kDublinCore, "creator", XmpValue::Kind::Seq, after.authors);
    }
    if (after.copyright_notice != held.copyright_notice) {
        packet.set_lang_alt(kDublinCore, "rights", after.copyright_notice);
    }
    if (after.data_mining != held.data_mining) {
        packet.set_simple(kPlus, "DataMining", after.data_mining);
    }
    if (after.contact_email != held.contact_email) {
        packet.set_struct_field(kIptcCore, "CreatorContactInfo", kIptcCore, "CiEmailWork", after.contact_email);
    }
    if (after.contact_url != held.contact_url) {
        packet.set_struct_field(kIptcCore, "CreatorContactInfo", kIptcCore, "CiUrlWork", after.contact_url);
    }
    if (after.copyright_status != held.copyright_status) {
        packet.set_simple(kXmpRights, "Marked",
                          after.copyright_status == CopyrightStatus::copyrighted     ? "True"
                          : after.copyright_status == CopyrightStatus::public_domain ? "False"
                                                                                     : "");
    }
    if (after.copyright_status != before.copyright_status) {
        if (after.copyright_status == CopyrightStatus::copyrighted) {
            info.copyright_flag = true;
        } else if (info.copyright_flag.has_value()) {
            info.copyright_flag = false;
        }
    }
    if (packet.properties.empty()) {
        info.xmp = nullptr;
    } else {
        const std::string text = serialize_xmp(packet, 2048);
        info.xmp = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
    }

    if (info.exif) {
        if (std::optional<TiffStream> stream = parse_tiff(*info.exif)) {
            if (joined_items(before.authors) != joined_items(after.authors)) {
                if (const std::string joined = joined_items(after.authors); !joined.empty()) {
                    stream->set_ascii(IfdKind::ifd0, kExifArtist, joined);
                } else if (TiffIfd* ifd0 = stream->find(IfdKind::ifd0)) {
                    ifd0->erase(kExifArtist);
                }
            }
            if (before.copyright_notice != after.copyright_notice) {
                if (!after.copyright_notice.empty()) {
                    stream->set_ascii(IfdKind::ifd0, kExifCopyright, after.copyright_notice);
                } else if (TiffIfd* ifd0 = stream->find(IfdKind::ifd0)) {
                    ifd0->erase(kExifCopyright);
                }
            }
            const std::vector<std::uint8_t> bytes = write_tiff(*stream);
            info.exif = std::make_shared<const std::vector<std::uint8_t>>(bytes);
        }
    }
    if (info.iptc) {
        if (std::optional<IimBlock> block = parse_iim(*info.iptc)) {
            if (before.authors != after.authors) {
                block->set_values(2, kIimAuthors, after.authors);
            }
            if (before.copyright_notice != after.copyright_notice) {
                const std::string notice[] = {after.copyright_notice};
                block->set_values(2, kIimCopyright, notice);
            }
            const std::vector<std::uint8_t> bytes = write_iim(*block);
            info.iptc_digest = iim_digest(bytes);
            info.iptc = std::make_shared<const std::vector<std::uint8_t>>(bytes);
        }
    }
    return true;
}

}  // namespace velmor::metadata
