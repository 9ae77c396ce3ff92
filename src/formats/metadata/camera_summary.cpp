/*
 * Gathers the camera, exposure, date and location details of one document into a CameraSummary of
 * display strings and signed coordinates. The raw EXIF and XMP blocks are parsed first into one
 * Sources object, and the lookups then go through it. EXIF text arrives already formatted by
 * format_exif_value, so the XMP fallbacks have to add matching units themselves. An absent block
 * or tag reads as empty text, and that is what lets the next candidate take over.
 */
#include "formats/metadata/exif_tag_catalog.h"
#include "formats/metadata/file_info_summaries.h"
#include "formats/metadata/metadata_text_p.h"
#include "formats/metadata/tiff_stream.h"
#include "formats/metadata/xmp_packet.h"

#include <charconv>
#include <cmath>
#include <initializer_list>
#include <string_view>

namespace velmor::metadata {

namespace {

// An XMP property is identified by its namespace together with its local name, so these strings
// must match the packet's URIs exactly, trailing slash included.
constexpr std::string_view kTiffNs = "http://ns.adobe.com/tiff/1.0/";
constexpr std::string_view kExifNs = "http://ns.adobe.com/exif/1.0/";
constexpr std::string_view kExifExNs = "http://cipa.jp/exif/1.0/";
constexpr std::string_view kAuxNs = "http://ns.adobe.com/exif/1.0/aux/";
constexpr std::string_view kXmpNs = "http://ns.adobe.com/xap/1.0/";

// The longest decimal floating-point prefix after leading white space, read
// without the process locale; `found` tells whether there was one.
double leading_number(std::string_view text, bool& found) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r' ||
                                text[at] == '\f' || text[at] == '\v')) {
        ++at;
    }
    // std::from_chars takes a minus but no leading plus, so the sign is removed here and applied
    // to the result at the end.
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    double value = 0.0;
    const char* first = text.data() + at;
    const auto result = std::from_chars(first, text.data() + text.size(), value, std::chars_format::general);
    // An out-of-range number still counts as found, although from_chars then leaves value at its
    // initial 0.0.
    found = result.ec == std::errc{} || result.ec == std::errc::result_out_of_range;
    if (!found) {
        return 0.0;
    }
    return negative ? -value : value;
}

// Accepts a fraction or a plain number: "1/250" gives 1 / 250 = 0.004, and so does "0.004". A
// denominator without a number reads as 0.0 and is refused like a written zero.
std::optional<double> xmp_rational(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    bool found = false;
    if (const std::size_t slash = text.find('/'); slash != std::string_view::npos) {
        const double numerator = leading_number(text.substr(0, slash), found);
        const double denominator = leading_number(text.substr(slash + 1), found);
        if (denominator == 0.0) {
            return std::nullopt;
        }
        return numerator / denominator;
    }
    const double value = leading_number(text, found);
    if (!found) {
        return std::nullopt;
    }
    return value;
}

std::string number_text(double value, int precision) {
    return detail::number_text(value, precision);
}

// Reads comma-separated degrees, minutes and seconds followed by one direction letter. "48,30,0S"
// yields 48 + 30/60 + 0 = 48.5, negated to -48.5. Minutes may carry the fraction instead, as in
// "48,30.6N", because parts that are not present stay 0.0.
std::optional<double> xmp_gps(std::string_view text) {
    if (text.size() < 3) {
        return std::nullopt;
    }
    const char reference = text.back();
    std::string_view rest = text.substr(0, text.size() - 1);
    double parts[3] = {0.0, 0.0, 0.0};
    for (int index = 0; index < 3; ++index) {
        const std::size_t comma = rest.find(',');
        bool found = false;
        parts[index] = leading_number(index == 2 ? rest : rest.substr(0, comma), found);
        if (comma == std::string_view::npos || index == 2) {
            break;
        }
        rest = rest.substr(comma + 1);
    }
    double value = parts[0] + parts[1] / 60.0 + parts[2] / 3600.0;
    if (reference == 'S' || reference == 'W') {
        value = -value;
    }
    return value;
}

struct Sources {
    std::optional<TiffStream> exif;
    std::optional<XmpPacket> xmp;

    // The directory to search and the kind to format by are separate, so a tag found in an unusual
    // directory can still be shown as its usual kind.
    [[nodiscard]] std::string ifd_text(IfdKind kind, std::uint16_t tag, IfdKind as) const {
        if (!exif) {
            return {};
        }
        const TiffIfd* ifd = exif->find(kind);
        const TiffEntry* entry = ifd != nullptr ? ifd->find(tag) : nullptr;
        return entry != nullptr ? format_exif_value(*exif, as, *entry) : std::string();
    }
    [[nodiscard]] std::string ifd0(std::uint16_t tag) const { return ifd_text(IfdKind::ifd0, tag, IfdKind::ifd0); }
    // Camera tags normally sit in the Exif directory. When a block has none, IFD0 is searched
    // instead, still with Exif formatting.
    [[nodiscard]] std::string exif_dir(std::uint16_t tag) const {
        if (!exif) {
            return {};
        }
        const IfdKind kind = exif->find(IfdKind::exif) != nullptr ? IfdKind::exif : IfdKind::ifd0;
        return ifd_text(kind, tag, IfdKind::exif);
    }
    [[nodiscard]] std::string gps(std::uint16_t tag) const { return ifd_text(IfdKind::gps, tag, IfdKind::gps); }
    [[nodiscard]] std::string x(std::string_view ns, std::string_view name) const {
        return xmp ? xmp->text(ns, name) : std::string();
    }
};

// Keeps the first non-empty candidate and leaves the field alone when there is none. The caller's
// list is built before the call, so every lookup in it runs even if the first one succeeds.
void first_of(std::string& field, std::initializer_list<std::string> candidates) {
    for (const std::string& candidate : candidates) {
        if (!candidate.empty()) {
            field = candidate;
            return;
        }
    }
}

}  // namespace

CameraSummary summarize_camera(const DocumentFileInfo& info) {
    Sources s;
    if (info.exif != nullptr && !info.exif->empty()) {
        s.exif = parse_tiff(*info.exif);
    }
    if (info.xmp != nullptr && !info.xmp->empty()) {
        s.xmp = parse_xmp(*info.xmp);
    }
    CameraSummary c;
    first_of(c.make, {s.ifd0(271), s.x(kTiffNs, "Make")});
    first_of(c.model, {s.ifd0(272), s.x(kTiffNs, "Model")});
    first_of(c.lens, {s.exif_dir(42036), s.x(kExifExNs, "LensModel"), s.x(kAuxNs, "Lens"), s.exif_dir(42034)});
    first_of(c.body_serial_number,
             {s.exif_dir(42033), s.x(kExifExNs, "BodySerialNumber"), s.x(kAuxNs, "SerialNumber")});
    first_of(c.lens_serial_number, {s.exif_dir(42037), s.x(kExifExNs, "LensSerialNumber")});
    first_of(c.owner_name, {s.exif_dir(42032), s.x(kExifExNs, "CameraOwnerName"), s.x(kAuxNs, "OwnerName")});

    c.exposure_time = s.exif_dir(33434);
    if (c.exposure_time.empty()) {
        if (const std::optional<double> v = xmp_rational(s.x(kExifNs, "ExposureTime"))) {
            // Short exposures become a reciprocal, with the same 0.25 limit as exposure_time_text:
            // 0.004 gives 1/0.004 = 250, shown as "1/250 s". The test for a positive value also
            // keeps zero out of the division.
            c.exposure_time = *v > 0.0 && *v < 0.25 ? "1/" + number_text(std::round(1.0 / *v), 0) + " s"
                                                    : number_text(*v, 2) + " s";
        }
    }
    c.f_number = s.exif_dir(33437);
    if (c.f_number.empty()) {
        if (const std::optional<double> v = xmp_rational(s.x(kExifNs, "FNumber"))) {
            c.f_number = "f/" + number_text(*v, 1);
        }
    }
    first_of(c.iso, {s.exif_dir(34855), s.x(kExifNs, "ISOSpeedRatings"), s.x(kExifExNs, "PhotographicSensitivity")});
    c.focal_length = s.exif_dir(37386);
    if (c.focal_length.empty()) {
        if (const std::optional<double> v = xmp_rational(s.x(kExifNs, "FocalLength"))) {
            c.focal_length = number_text(*v, 1) + " mm";
        }
    }
    c.focal_length_35mm = s.exif_dir(41989);
    c.exposure_bias = s.exif_dir(37380);
    c.exposure_program = s.exif_dir(34850);
    c.metering_mode = s.exif_dir(37383);
    c.flash = s.exif_dir(37385);
    c.white_balance = s.exif_dir(41987);
    first_of(c.date_taken, {s.exif_dir(36867), s.x(kExifNs, "DateTimeOriginal")});
    c.date_digitized = s.exif_dir(36868);
    c.time_zone_offset = s.exif_dir(36881);
    c.orientation = s.ifd0(274);
    first_of(c.software, {s.ifd0(305), s.x(kXmpNs, "CreatorTool")});

    if (s.exif) {
        c.latitude = gps_latitude(*s.exif);
        c.longitude = gps_longitude(*s.exif);
        c.altitude = gps_altitude(*s.exif);
        c.gps_direction = s.gps(17);
        c.gps_time = s.gps(7);
        // The time stamp must already be in gps_time here, because the date is put in front of it.
        if (const std::string date = s.gps(29); !date.empty()) {
            c.gps_time = date + " " + c.gps_time;
        }
        const TiffIfd* exif_ifd = s.exif->find(IfdKind::exif);
        c.has_maker_note = exif_ifd != nullptr && exif_ifd->find(37500) != nullptr;
    }
    // A missing EXIF latitude replaces longitude as well, so the pair comes from one source. The
    // EXIF altitude stays unless XMP supplies a readable one.
    if (s.xmp && !c.latitude) {
        c.latitude = xmp_gps(s.x(kExifNs, "GPSLatitude"));
        c.longitude = xmp_gps(s.x(kExifNs, "GPSLongitude"));
        if (const std::optional<double> altitude = xmp_rational(s.x(kExifNs, "GPSAltitude"))) {
            // A reference of "1" marks a height below sea level, which the summary holds as a
            // negative number.
            c.altitude = s.x(kExifNs, "GPSAltitudeRef") == "1" ? -*altitude : *altitude;
        }
    }
    return c;
}

}  // namespace velmor::metadata
