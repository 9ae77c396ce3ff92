/*
 * Rewrites the EXIF and XMP blocks of a document's file information for a save. The EXIF path
 * parses the block or starts a small one, sets software, date and the written document's
 * measurements, drops parts that should not travel along and serializes the result. The XMP path
 * sets dates and ids and adds one event to the history. The two work on separate blocks and can
 * run in either order. Date formatting uses integer arithmetic alone, so no time zone data or
 * locale is involved.
 */
#include "formats/metadata/file_info_stamp.h"

#include "formats/metadata/file_info_builder.h"
#include "formats/metadata/tiff_stream.h"
#include "formats/metadata/xmp_packet.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace velmor::metadata {

namespace {

// Properties are looked up by these namespace URIs together with a name, so the strings have to
// match exactly, including the final slash or hash.
constexpr std::string_view kXmpBasic = "http://ns.adobe.com/xap/1.0/";
constexpr std::string_view kXmpMm = "http://ns.adobe.com/xap/1.0/mm/";
constexpr std::string_view kResourceEvent = "http://ns.adobe.com/xap/1.0/sType/ResourceEvent#";
constexpr std::string_view kDublinCore = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kPhotoshop = "http://ns.adobe.com/photoshop/1.0/";

constexpr std::uint16_t kMakerNote = 37500;

// The sign comes before the zeros and is not counted in the width: -5 at width 4 gives "-0005". A
// number longer than the width is written in full.
void append_padded(std::string& out, std::int64_t value, int width) {
    if (value < 0) {
        out += '-';
        value = -value;
    }
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    const auto length = static_cast<int>(result.ptr - digits);
    out.append(static_cast<std::size_t>(width > length ? width - length : 0), '0');
    out.append(digits, result.ptr);
}

// Plain division rounds towards zero, which would put the last second before 1970 on day 0; here
// -1 / 86400 gives -1.
[[nodiscard]] std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Gives the numerator of a resolution stored over 100, so 72.0 becomes 7200. The result stays
// between 1 and 100000000.
std::uint32_t hundredths(double resolution) {
    const double scaled = std::round(resolution * 100.0);  // halves away from zero
    // The negated comparison also catches NaN, which compares false with everything; zero and
    // negative values end here too.
    if (!(scaled >= 1.0)) {
        return 1;
    }
    return scaled > 100000000.0 ? 100000000u : static_cast<std::uint32_t>(scaled);
}

void stamp_exif(DocumentFileInfo& info, const SaveStamp& stamp, const SaveStampDocument* document) {
    const bool absent = !info.exif || info.exif->empty();
    std::optional<TiffStream> stream;
    bool fresh = false;
    // A new block is started only for a described document that has none and was not stripped, so
    // stripping is not undone by the next save. An existing block is parsed instead, and in any
    // other case nothing is written.
    if (document != nullptr && absent && !info.stripped) {
        stream.emplace();
        stream->big_endian = true;
        stream->set_short(IfdKind::ifd0, 274, 1);
        stream->set_undefined(IfdKind::exif, 36864, kStampExifVersion);
        stream->set_short(IfdKind::exif, 40961, document->is_srgb ? 1 : 65535);
        fresh = true;
    } else if (!absent) {
        stream = parse_tiff(*info.exif);
    }
    if (!stream) {
        return;
    }
    stream->set_ascii(IfdKind::ifd0, 305, stamp.creator_tool);
    const std::string& when = stamp.when;
    // Checks the separators before turning "2024-05-06T14:03:09+02:00" into "2024:05:06 14:03:09",
    // without the offset. Text of another shape leaves the date entry as it was.
    if (when.size() >= 19 && when[4] == '-' && when[7] == '-' && when[10] == 'T') {
        std::string date = when.substr(0, 19);
        date[4] = ':';
        date[7] = ':';
        date[10] = ' ';
        stream->set_ascii(IfdKind::ifd0, 306, date);
    }
    if (document != nullptr) {
        // The thumbnail's directory and its bytes go together, so no directory is left describing
        // a picture that is gone.
        std::erase_if(stream->ifds, [](const TiffIfd& ifd) { return ifd.kind == IfdKind::ifd1; });
        stream->thumbnail.clear();
        // An existing block gets pixel sizes only if it already held at least one of them, and
        // then both are set; resolution follows the same rule below.
        if (const TiffIfd* exif = stream->find(IfdKind::exif);
            exif != nullptr && (fresh || exif->find(40962) != nullptr || exif->find(40963) != nullptr)) {
            stream->set_long(IfdKind::exif, 40962, document->width);
            stream->set_long(IfdKind::exif, 40963, document->height);
        }
        const TiffIfd* ifd0 = stream->find(IfdKind::ifd0);
        if (fresh || (ifd0 != nullptr && (ifd0->find(282) != nullptr || ifd0->find(283) != nullptr))) {
            stream->set_rational(IfdKind::ifd0, 282, hundredths(document->x_resolution), 100);
            stream->set_rational(IfdKind::ifd0, 283, hundredths(document->y_resolution), 100);
            stream->set_short(IfdKind::ifd0, 296, 2);
        }
    }
    // A maker note points into the block it came from by absolute offsets,
    // which the rewritten block does not keep.
    if (TiffIfd* exif = stream->find(IfdKind::exif)) {
        exif->erase(kMakerNote);
    }
    const std::vector<std::uint8_t> written = write_tiff(*stream);
    info.exif = share_bytes(written);
}

// Starts from an empty packet when there is none, so a save creates XMP even where no EXIF block
// is made. A packet that does not parse is left alone.
void stamp_xmp(DocumentFileInfo& info, const SaveStamp& stamp, const SaveStampDocument* document) {
    XmpPacket packet;
    if (info.xmp && !info.xmp->empty()) {
        std::optional<XmpPacket> parsed = parse_xmp(*info.xmp);
        if (!parsed) {
            return;
        }
        packet = std::move(*parsed);
    }
    // Has to be read before the date is filled in below, because the choice between "created" and
    // "saved" depends on what the packet held on arrival.
    const bool no_create_date = packet.text(kXmpBasic, "CreateDate").empty();
    if (packet.text(kXmpBasic, "CreatorTool").empty()) {
        packet.set_simple(kXmpBasic, "CreatorTool", stamp.creator_tool);
    }
    if (no_create_date) {
        packet.set_simple(kXmpBasic, "CreateDate", stamp.when);
    }
    packet.set_simple(kXmpBasic, "ModifyDate", stamp.when);
    packet.set_simple(kXmpBasic, "MetadataDate", stamp.when);
    if (document != nullptr) {
        packet.set_simple(kDublinCore, "format", document->format);
        packet.set_simple(kPhotoshop, "ColorMode", std::to_string(document->color_mode));
    }
    // Without a creation date and without a history, the packet is taken as new: missing document
    // ids are filled and the event says "created". Any other packet keeps its document ids as
    // found.
    const bool creation = no_create_date && packet.find(kXmpMm, "History") == nullptr;
    const std::string instance = "xmp.iid:" + stamp.id;
    if (creation) {
        const std::string document_id = "xmp.did:" + stamp.id;
        if (packet.text(kXmpMm, "DocumentID").empty()) {
            packet.set_simple(kXmpMm, "DocumentID", document_id);
        }
        if (packet.text(kXmpMm, "OriginalDocumentID").empty()) {
            packet.set_simple(kXmpMm, "OriginalDocumentID", document_id);
        }
    }
    // Unlike the document ids, this one is replaced at every save and repeated in the event.
    packet.set_simple(kXmpMm, "InstanceID", instance);

    XmpValue event;
    event.kind = XmpValue::Kind::Struct;
    // Appends to the event above by reference, so all fields must be added before the event is
    // moved into the history.
    const auto field = [&](std::string_view name, std::string_view text) {
        XmpProperty property;
        property.namespace_uri = std::string(kResourceEvent);
        property.name = std::string(name);
        property.value.text = std::string(text);
        event.fields.push_back(std::move(property));
    };
    field("action", creation ? "created" : "saved");
    field("instanceID", instance);
    field("when", stamp.when);
    field("softwareAgent", stamp.creator_tool);
    if (!creation) {
        field("changed", "/");
    }
    XmpProperty* history = packet.find(kXmpMm, "History");
    if (history != nullptr && history->value.kind == XmpValue::Kind::Seq) {
        history->value.items.push_back(std::move(event));
    } else {
        // A history that is not an ordered list is removed first; otherwise the packet would end
        // up with two properties of that name.
        packet.erase(kXmpMm, "History");
        XmpProperty property;
        property.namespace_uri = std::string(kXmpMm);
        property.name = "History";
        property.value.kind = XmpValue::Kind::Seq;
        property.value.items.push_back(std::move(event));
        packet.properties.push_back(std::move(property));
    }
    const std::string text = serialize_xmp(packet, 2048);
    info.xmp = share_bytes(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace

// Shifts the moment to local time first and then splits it into days and seconds. For 1714996989
// and 120 minutes this gives day 19849 and second 50589, which is 14:03:09.
std::string xmp_date(std::int64_t seconds_since_epoch, int offset_minutes) {
    const std::int64_t local = seconds_since_epoch + static_cast<std::int64_t>(offset_minutes) * 60;
    const std::int64_t days = floor_div(local, 86400);
    const std::int64_t second_of_day = local - days * 86400;

    // Civil date from days since 1970-01-01 over 400-year eras.
    const std::int64_t z = days + 719468;
    const std::int64_t era = floor_div(z, 146097);
    const std::int64_t day_of_era = z - era * 146097;
    // The corrections take out leap days before dividing by 365: (8832 - 6) / 365 gives year 24 of
    // the era, and day 66 counted from 1 March.
    const std::int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    // Months count from March as 0. Day 66 gives mp 2, hence day 6 and month 5; January and
    // February are 10 and 11 and belong to the next calendar year.
    const std::int64_t mp = (5 * day_of_year + 2) / 153;
    const std::int64_t day = day_of_year - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);

    std::string out;
    out.reserve(25);
    append_padded(out, year, 4);
    out += '-';
    append_padded(out, month, 2);
    out += '-';
    append_padded(out, day, 2);
    out += 'T';
    append_padded(out, second_of_day / 3600, 2);
    out += ':';
    append_padded(out, second_of_day / 60 % 60, 2);
    out += ':';
    append_padded(out, second_of_day % 60, 2);
    // The sign is written once and the parts come from the absolute value, so -90 minutes reads
    // "-01:30".
    out += offset_minutes < 0 ? '-' : '+';
    const std::int64_t offset = std::abs(static_cast<std::int64_t>(offset_minutes));
    append_padded(out, offset / 60, 2);
    out += ':';
    append_padded(out, offset % 60, 2);
    return out;
}

// Must be asked before stamping, since the stamped block no longer holds the note. An absent or
// unreadable block answers false, as stamping drops nothing from it.
bool stamp_leaves_out_maker_note(const DocumentFileInfo& info) {
    if (!info.exif || info.exif->empty()) {
        return false;
    }
    const std::optional<TiffStream> stream = parse_tiff(*info.exif);
    const TiffIfd* exif = stream ? stream->find(IfdKind::exif) : nullptr;
    return exif != nullptr && exif->find(kMakerNote) != nullptr;
}

void stamp_file_info_for_save(DocumentFileInfo& info, const SaveStamp& stamp, const SaveStampDocument* document) {
    stamp_exif(info, stamp, document);
    stamp_xmp(info, stamp, document);
}

}  // namespace velmor::metadata
