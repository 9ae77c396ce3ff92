// The numbers in metadata texts (dataset and resource names, namespace
// prefixes, character references, rationals) ignore the process locale: the
// same bytes come out under a comma-decimal, digit-grouping locale.

#include "formats/metadata/file_info_summaries.h"
#include "formats/metadata/iim_block.h"
#include "formats/metadata/image_resource_block.h"
#include "formats/metadata/tiff_stream.h"
#include "formats/metadata/xmp_packet.h"

#include "support/comma_decimal_locale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <memory>
#include <string>

namespace velmor::metadata {
namespace {

// Collects metadata texts and one rational value, computed once under the starting locale and once
// under a comma-decimal, digit-grouping one, and requires the two results to be equal. The helper
// fills every field afresh on each call, so a difference can come only from the locale. Literal
// checks on the first result keep two equally wrong results from passing.
struct Texts {
    std::string names;
    std::string packet;
    double rational = 0;
    std::string camera;

    bool operator==(const Texts&) const = default;
};

Texts texts() {
    Texts out;
    out.names = iim_dataset_name(3, 10) + "|" + iim_dataset_name(2, 200) + "|" + psd_resource_name(10001) + "|" +
                psd_resource_name(65535) + "|" + iim_display_text(2, 60, "101112+0200");
    XmpPacket packet;
    // Twelve namespaces push the generated prefixes to two digits. In text order urn:n10/ and
    // urn:n11/ come before urn:n2/, so urn:n9/ is twelfth and is expected as ns12.
    for (int i = 0; i < 12; ++i) {
        packet.set_simple("urn:n" + std::to_string(i) + "/", "p", "1.5");
    }
    // Decimal 1234 equals hexadecimal 4D2, so both references name the same character.
    const std::string_view xml = "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                                 "<rdf:Description xmlns:a='urn:a/' a:v='&#1234;&#x4D2;'/></rdf:RDF>";
    const auto read = parse_xmp({reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size()});
    out.packet = serialize_xmp(packet, 0) + (read ? read->text("urn:a/", "v") : "none");
    TiffStream stream;
    stream.set_rational(IfdKind::gps, 2, 3, 2);
    out.rational = stream.real_value(stream.find(IfdKind::gps)->entries.at(0)).value_or(0);
    DocumentFileInfo info;
    const std::string camera = "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
                               "xmlns:exif='http://ns.adobe.com/exif/1.0/' exif:ExposureTime='0.3' "
                               "exif:FNumber='2.8' exif:FocalLength='50.5' exif:GPSLatitude='48,51.5N'/></rdf:RDF>";
    info.xmp = std::make_shared<const std::vector<std::uint8_t>>(camera.begin(), camera.end());
    const CameraSummary summary = summarize_camera(info);
    // 48,51.5N is 48 + 51.5 / 60 degrees, which is printed as the whole number 48858333 after
    // scaling.
    out.camera = summary.exposure_time + "|" + summary.f_number + "|" + summary.focal_length + "|" +
                 std::to_string(std::lround(summary.latitude.value_or(0) * 1e6));
    return out;
}

TEST(MetadataLocale, TextsIgnoreTheNumericLocale) {
    // Must run before the locale changes, as it is the reference.
    const Texts plain = texts();
    EXPECT_NE(plain.names.find("Resource 10001|Resource 65535|10:11:12+02:00"), std::string::npos) << plain.names;
    EXPECT_NE(plain.packet.find("xmlns:ns12=\"urn:n9/\""), std::string::npos);
    EXPECT_EQ(plain.camera.substr(0, 22), "0.3 s|f/2.8|50.5 mm|48");
    VELMOR_COMMA_DECIMAL_LOCALE(comma, LC_ALL);
    EXPECT_EQ(texts(), plain);
}

}  // namespace
}  // namespace velmor::metadata
