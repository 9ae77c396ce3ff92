/*
 * Names EXIF, TIFF and GPS tags, assigns each a privacy class and turns raw entry values into
 * display text. Constant tables hold the names and enumerated meanings; a lookup picks its table
 * from the directory kind, since the same tag number can mean different things in different
 * directories. format_exif_value sends an entry to the GPS, image or generic formatter, and the
 * specialised ones fall back to generic_value for most values they cannot interpret. The
 * coordinate functions bypass the text path and return signed numbers. Nothing here changes the
 * stream or keeps state between calls.
 */
#include "formats/metadata/exif_tag_catalog.h"

#include "formats/metadata/metadata_text_p.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <span>
#include <vector>

namespace velmor::metadata {

namespace {

using detail::append_utf8;
using detail::bytes_text;
using detail::number_text;

// One catalog entry. The name views point at string literals, so exif_tag_name can hand them out
// without copying.
struct TagRow {
    std::uint16_t tag;
    std::string_view name;
    MetadataPrivacy privacy;
};

// One meaning of an enumerated tag; enum_text matches on value, so a table may have gaps and needs
// no order.
struct EnumText {
    std::uint32_t value;
    std::string_view text;
};

// Tags of the TIFF image directories. The array length must follow the number of rows: too small
// does not compile, while too large leaves rows with tag 0 and an empty name that a lookup of tag
// 0 would find. The privacy class is chosen per tag, so a new row needs a deliberate choice and
// not a copy of its neighbour's.
constexpr std::array<TagRow, 76> kImageTags{{
    {254, "NewSubfileType", MetadataPrivacy::none},
    {255, "SubfileType", MetadataPrivacy::none},
    {256, "ImageWidth", MetadataPrivacy::none},
    {257, "ImageLength", MetadataPrivacy::none},
    {258, "BitsPerSample", MetadataPrivacy::none},
    {259, "Compression", MetadataPrivacy::none},
    {262, "PhotometricInterpretation", MetadataPrivacy::none},
    {263, "Thresholding", MetadataPrivacy::none},
    {266, "FillOrder", MetadataPrivacy::none},
    {269, "DocumentName", MetadataPrivacy::machineInfo},
    {270, "ImageDescription", MetadataPrivacy::none},
    {271, "Make", MetadataPrivacy::none},
    {272, "Model", MetadataPrivacy::none},
    {273, "StripOffsets", MetadataPrivacy::none},
    {274, "Orientation", MetadataPrivacy::none},
    {277, "SamplesPerPixel", MetadataPrivacy::none},
    {278, "RowsPerStrip", MetadataPrivacy::none},
    {279, "StripByteCounts", MetadataPrivacy::none},
    {282, "XResolution", MetadataPrivacy::none},
    {283, "YResolution", MetadataPrivacy::none},
    {284, "PlanarConfiguration", MetadataPrivacy::none},
    {285, "PageName", MetadataPrivacy::none},
    {286, "XPosition", MetadataPrivacy::none},
    {287, "YPosition", MetadataPrivacy::none},
    {296, "ResolutionUnit", MetadataPrivacy::none},
    {297, "PageNumber", MetadataPrivacy::none},
    {301, "TransferFunction", MetadataPrivacy::none},
    {305, "Software", MetadataPrivacy::machineInfo},
    {306, "DateTime", MetadataPrivacy::timestamp},
    {315, "Artist", MetadataPrivacy::personal},
    {316, "HostComputer", MetadataPrivacy::machineInfo},
    {317, "Predictor", MetadataPrivacy::none},
    {318, "WhitePoint", MetadataPrivacy::none},
    {319, "PrimaryChromaticities", MetadataPrivacy::none},
    {320, "ColorMap", MetadataPrivacy::none},
    {322, "TileWidth", MetadataPrivacy::none},
    {323, "TileLength", MetadataPrivacy::none},
    {324, "TileOffsets", MetadataPrivacy::none},
    {325, "TileByteCounts", MetadataPrivacy::none},
    {330, "SubIFDs", MetadataPrivacy::none},
    {338, "ExtraSamples", MetadataPrivacy::none},
    {339, "SampleFormat", MetadataPrivacy::none},
    {513, "JPEGInterchangeFormat", MetadataPrivacy::hiddenImage},
    {514, "JPEGInterchangeFormatLength", MetadataPrivacy::hiddenImage},
    {529, "YCbCrCoefficients", MetadataPrivacy::none},
    {530, "YCbCrSubSampling", MetadataPrivacy::none},
    {531, "YCbCrPositioning", MetadataPrivacy::none},
    {532, "ReferenceBlackWhite", MetadataPrivacy::none},
    {700, "XMLPacket", MetadataPrivacy::none},
    {18246, "Rating", MetadataPrivacy::none},
    {18249, "RatingPercent", MetadataPrivacy::none},
    {32781, "ImageID", MetadataPrivacy::machineInfo},
    {33421, "CFARepeatPatternDim", MetadataPrivacy::none},
    {33422, "CFAPattern", MetadataPrivacy::none},
    {33432, "Copyright", MetadataPrivacy::personal},
    {33723, "IPTC-NAA", MetadataPrivacy::none},
    {34377, "PhotoshopSettings", MetadataPrivacy::none},
    {34665, "ExifIFDPointer", MetadataPrivacy::none},
    {34675, "ICCProfile", MetadataPrivacy::none},
    {34853, "GPSInfoIFDPointer", MetadataPrivacy::location},
    {37724, "ImageSourceData", MetadataPrivacy::hiddenImage},
    {40091, "XPTitle", MetadataPrivacy::none},
    {40092, "XPComment", MetadataPrivacy::none},
    {40093, "XPAuthor", MetadataPrivacy::personal},
    {40094, "XPKeywords", MetadataPrivacy::none},
    {40095, "XPSubject", MetadataPrivacy::none},
    {50341, "PrintIM", MetadataPrivacy::none},
    {50706, "DNGVersion", MetadataPrivacy::none},
    {50707, "DNGBackwardVersion", MetadataPrivacy::none},
    {50708, "UniqueCameraModel", MetadataPrivacy::none},
    {50709, "LocalizedCameraModel", MetadataPrivacy::none},
    {50735, "CameraSerialNumber", MetadataPrivacy::deviceIdentity},
    {50740, "DNGPrivateData", MetadataPrivacy::deviceIdentity},
    {50827, "OriginalRawFileName", MetadataPrivacy::machineInfo},
    {51041, "NoiseProfile", MetadataPrivacy::none},
    {52545, "C2PA", MetadataPrivacy::provenance},
}};

// Tags of the Exif directory. Their numbers do not overlap those in kImageTags, which lets
// catalog_row search both tables in turn. Names can overlap: CFAPattern is 33422 there and 41730
// here, so a lookup by name has to stay within one table.
constexpr std::array<TagRow, 89> kExifTags{{
    {33434, "ExposureTime", MetadataPrivacy::none},
    {33437, "FNumber", MetadataPrivacy::none},
    {34850, "ExposureProgram", MetadataPrivacy::none},
    {34852, "SpectralSensitivity", MetadataPrivacy::none},
    {34855, "ISOSpeedRatings", MetadataPrivacy::none},
    {34856, "OECF", MetadataPrivacy::none},
    {34864, "SensitivityType", MetadataPrivacy::none},
    {34865, "StandardOutputSensitivity", MetadataPrivacy::none},
    {34866, "RecommendedExposureIndex", MetadataPrivacy::none},
    {34867, "ISOSpeed", MetadataPrivacy::none},
    {36864, "ExifVersion", MetadataPrivacy::none},
    {36867, "DateTimeOriginal", MetadataPrivacy::timestamp},
    {36868, "DateTimeDigitized", MetadataPrivacy::timestamp},
    {36880, "OffsetTime", MetadataPrivacy::timestamp},
    {36881, "OffsetTimeOriginal", MetadataPrivacy::timestamp},
    {36882, "OffsetTimeDigitized", MetadataPrivacy::timestamp},
    {37121, "ComponentsConfiguration", MetadataPrivacy::none},
    {37122, "CompressedBitsPerPixel", MetadataPrivacy::none},
    {37377, "ShutterSpeedValue", MetadataPrivacy::none},
    {37378, "ApertureValue", MetadataPrivacy::none},
    {37379, "BrightnessValue", MetadataPrivacy::none},
    {37380, "ExposureBiasValue", MetadataPrivacy::none},
    {37381, "MaxApertureValue", MetadataPrivacy::none},
    {37382, "SubjectDistance", MetadataPrivacy::none},
    {37383, "MeteringMode", MetadataPrivacy::none},
    {37384, "LightSource", MetadataPrivacy::none},
    {37385, "Flash", MetadataPrivacy::none},
    {37386, "FocalLength", MetadataPrivacy::none},
    {37396, "SubjectArea", MetadataPrivacy::none},
    {37500, "MakerNote", MetadataPrivacy::deviceIdentity},
    {37510, "UserComment", MetadataPrivacy::none},
    {37520, "SubSecTime", MetadataPrivacy::timestamp},
    {37521, "SubSecTimeOriginal", MetadataPrivacy::timestamp},
    {37522, "SubSecTimeDigitized", MetadataPrivacy::timestamp},
    {37888, "Temperature", MetadataPrivacy::none},
    {37889, "Humidity", MetadataPrivacy::none},
    {37890, "Pressure", MetadataPrivacy::none},
    {37891, "WaterDepth", MetadataPrivacy::none},
    {37892, "Acceleration", MetadataPrivacy::none},
    {37893, "CameraElevationAngle", MetadataPrivacy::none},
    {40960, "FlashpixVersion", MetadataPrivacy::none},
    {40961, "ColorSpace", MetadataPrivacy::none},
    {40962, "PixelXDimension", MetadataPrivacy::none},
    {40963, "PixelYDimension", MetadataPrivacy::none},
    {40964, "RelatedSoundFile", MetadataPrivacy::none},
    {40965, "InteroperabilityIFDPointer", MetadataPrivacy::none},
    {41483, "FlashEnergy", MetadataPrivacy::none},
    {41484, "SpatialFrequencyResponse", MetadataPrivacy::none},
    {41486, "FocalPlaneXResolution", MetadataPrivacy::none},
    {41487, "FocalPlaneYResolution", MetadataPrivacy::none},
    {41488, "FocalPlaneResolutionUnit", MetadataPrivacy::none},
    {41492, "SubjectLocation", MetadataPrivacy::none},
    {41493, "ExposureIndex", MetadataPrivacy::none},
    {41495, "SensingMethod", MetadataPrivacy::none},
    {41728, "FileSource", MetadataPrivacy::none},
    {41729, "SceneType", MetadataPrivacy::none},
    {41730, "CFAPattern", MetadataPrivacy::none},
    {41985, "CustomRendered", MetadataPrivacy::none},
    {41986, "ExposureMode", MetadataPrivacy::none},
    {41987, "WhiteBalance", MetadataPrivacy::none},
    {41988, "DigitalZoomRatio", MetadataPrivacy::none},
    {41989, "FocalLengthIn35mmFilm", MetadataPrivacy::none},
    {41990, "SceneCaptureType", MetadataPrivacy::none},
    {41991, "GainControl", MetadataPrivacy::none},
    {41992, "Contrast", MetadataPrivacy::none},
    {41993, "Saturation", MetadataPrivacy::none},
    {41994, "Sharpness", MetadataPrivacy::none},
    {41995, "DeviceSettingDescription", MetadataPrivacy::none},
    {41996, "SubjectDistanceRange", MetadataPrivacy::none},
    {42016, "ImageUniqueID", MetadataPrivacy::deviceIdentity},
    {42032, "CameraOwnerName", MetadataPrivacy::deviceIdentity},
    {42033, "BodySerialNumber", MetadataPrivacy::deviceIdentity},
    {42034, "LensSpecification", MetadataPrivacy::none},
    {42035, "LensMake", MetadataPrivacy::none},
    {42036, "LensModel", MetadataPrivacy::none},
    {42037, "LensSerialNumber", MetadataPrivacy::deviceIdentity},
    {42038, "ImageTitle", MetadataPrivacy::none},
    {42039, "Photographer", MetadataPrivacy::personal},
    {42040, "ImageEditor", MetadataPrivacy::personal},
    {42041, "CameraFirmware", MetadataPrivacy::none},
    {42042, "RAWDevelopingSoftware", MetadataPrivacy::machineInfo},
    {42043, "ImageEditingSoftware", MetadataPrivacy::machineInfo},
    {42044, "MetadataEditingSoftware", MetadataPrivacy::machineInfo},
    {42080, "CompositeImage", MetadataPrivacy::none},
    {42081, "SourceImageNumberOfCompositeImage", MetadataPrivacy::none},
    {42082, "SourceExposureTimesOfCompositeImage", MetadataPrivacy::none},
    {42240, "Gamma", MetadataPrivacy::none},
    {59932, "Padding", MetadataPrivacy::none},
    {59933, "OffsetSchema", MetadataPrivacy::none},
}};

// These numbers are meaningful only inside the GPS directory; tag 1 here is a latitude reference,
// but in kInteropTags it is the interoperability index. Every row is classed as location, in line
// with exif_tag_privacy, which answers the same for GPS tags that are not listed.
constexpr std::array<TagRow, 32> kGpsTags{{
    {0, "GPSVersionID", MetadataPrivacy::location},
    {1, "GPSLatitudeRef", MetadataPrivacy::location},
    {2, "GPSLatitude", MetadataPrivacy::location},
    {3, "GPSLongitudeRef", MetadataPrivacy::location},
    {4, "GPSLongitude", MetadataPrivacy::location},
    {5, "GPSAltitudeRef", MetadataPrivacy::location},
    {6, "GPSAltitude", MetadataPrivacy::location},
    {7, "GPSTimeStamp", MetadataPrivacy::location},
    {8, "GPSSatellites", MetadataPrivacy::location},
    {9, "GPSStatus", MetadataPrivacy::location},
    {10, "GPSMeasureMode", MetadataPrivacy::location},
    {11, "GPSDOP", MetadataPrivacy::location},
    {12, "GPSSpeedRef", MetadataPrivacy::location},
    {13, "GPSSpeed", MetadataPrivacy::location},
    {14, "GPSTrackRef", MetadataPrivacy::location},
    {15, "GPSTrack", MetadataPrivacy::location},
    {16, "GPSImgDirectionRef", MetadataPrivacy::location},
    {17, "GPSImgDirection", MetadataPrivacy::location},
    {18, "GPSMapDatum", MetadataPrivacy::location},
    {19, "GPSDestLatitudeRef", MetadataPrivacy::location},
    {20, "GPSDestLatitude", MetadataPrivacy::location},
    {21, "GPSDestLongitudeRef", MetadataPrivacy::location},
    {22, "GPSDestLongitude", MetadataPrivacy::location},
    {23, "GPSDestBearingRef", MetadataPrivacy::location},
    {24, "GPSDestBearing", MetadataPrivacy::location},
    {25, "GPSDestDistanceRef", MetadataPrivacy::location},
    {26, "GPSDestDistance", MetadataPrivacy::location},
    {27, "GPSProcessingMethod", MetadataPrivacy::location},
    {28, "GPSAreaInformation", MetadataPrivacy::location},
    {29, "GPSDateStamp", MetadataPrivacy::location},
    {30, "GPSDifferential", MetadataPrivacy::location},
    {31, "GPSHPositioningError", MetadataPrivacy::location},
}};

// Tags 1 and 2 collide with GPS numbers, so this table is searched only for the interop kind.
constexpr std::array<TagRow, 5> kInteropTags{{
    {1, "InteroperabilityIndex", MetadataPrivacy::none},
    {2, "InteroperabilityVersion", MetadataPrivacy::none},
    {4096, "RelatedImageFileFormat", MetadataPrivacy::none},
    {4097, "RelatedImageWidth", MetadataPrivacy::none},
    {4098, "RelatedImageLength", MetadataPrivacy::none},
}};
// In this and the following meaning tables the declared length must equal the number of rows. A
// surplus row would have value 0 and empty text, and a stored 0 would then display as nothing
// instead of as its number.
constexpr std::array<EnumText, 6> kCompression{{
    {1, "Uncompressed"}, {5, "LZW"}, {6, "JPEG (old-style)"}, {7, "JPEG"}, {8, "Adobe Deflate"}, {32773, "PackBits"},
}};
constexpr std::array<EnumText, 10> kPhotometric{{
    {0, "WhiteIsZero"}, {1, "BlackIsZero"}, {2, "RGB"}, {3, "RGB Palette"}, {4, "Transparency Mask"}, {5, "CMYK"}, {6, "YCbCr"}, {8, "CIELab"}, {32803, "Color Filter Array"}, {34892, "Linear Raw"},
}};
constexpr std::array<EnumText, 8> kOrientation{{
    {1, "Horizontal (normal)"}, {2, "Mirror horizontal"}, {3, "Rotate 180"}, {4, "Mirror vertical"}, {5, "Mirror horizontal and rotate 270 CW"}, {6, "Rotate 90 CW"}, {7, "Mirror horizontal and rotate 90 CW"}, {8, "Rotate 270 CW"},
}};
// Serves two tags through kEnumTags: the image resolution unit 296 and the focal plane resolution
// unit 41488.
constexpr std::array<EnumText, 3> kResolutionUnit{{
    {1, "None"}, {2, "inches"}, {3, "cm"},
}};
constexpr std::array<EnumText, 2> kYCbCrPositioning{{
    {1, "Centered"}, {2, "Co-sited"},
}};
constexpr std::array<EnumText, 9> kExposureProgram{{
    {0, "Not Defined"}, {1, "Manual"}, {2, "Program AE"}, {3, "Aperture-priority AE"}, {4, "Shutter speed priority AE"}, {5, "Creative (Slow speed)"}, {6, "Action (High speed)"}, {7, "Portrait"}, {8, "Landscape"},
}};
constexpr std::array<EnumText, 8> kSensitivityType{{
    {0, "Unknown"}, {1, "Standard Output Sensitivity"}, {2, "Recommended Exposure Index"}, {3, "ISO Speed"}, {4, "SOS and REI"}, {5, "SOS and ISO Speed"}, {6, "REI and ISO Speed"}, {7, "SOS, REI and ISO Speed"},
}};
constexpr std::array<EnumText, 8> kMeteringMode{{
    {0, "Unknown"}, {1, "Average"}, {2, "Center-weighted average"}, {3, "Spot"}, {4, "Multi-spot"}, {5, "Multi-segment"}, {6, "Partial"}, {255, "Other"},
}};
constexpr std::array<EnumText, 21> kLightSource{{
    {0, "Unknown"}, {1, "Daylight"}, {2, "Fluorescent"}, {3, "Tungsten"}, {4, "Flash"}, {9, "Fine Weather"}, {10, "Cloudy"}, {11, "Shade"}, {12, "Daylight Fluorescent"}, {13, "Day White Fluorescent"}, {14, "Cool White Fluorescent"}, {15, "White Fluorescent"}, {17, "Standard Light A"}, {18, "Standard Light B"}, {19, "Standard Light C"}, {20, "D55"}, {21, "D65"}, {22, "D75"}, {23, "D50"}, {24, "ISO Studio Tungsten"}, {255, "Other"},
}};
constexpr std::array<EnumText, 3> kColorSpace{{
    {1, "sRGB"}, {2, "Adobe RGB"}, {65535, "Uncalibrated"},
}};
constexpr std::array<EnumText, 7> kSensingMethod{{
    {1, "Not defined"}, {2, "One-chip color area"}, {3, "Two-chip color area"}, {4, "Three-chip color area"}, {5, "Color sequential area"}, {7, "Trilinear"}, {8, "Color sequential linear"},
}};
constexpr std::array<EnumText, 2> kCustomRendered{{
    {0, "Normal"}, {1, "Custom"},
}};
constexpr std::array<EnumText, 3> kExposureMode{{
    {0, "Auto"}, {1, "Manual"}, {2, "Auto bracket"},
}};
constexpr std::array<EnumText, 2> kWhiteBalance{{
    {0, "Auto"}, {1, "Manual"},
}};
constexpr std::array<EnumText, 4> kSceneCaptureType{{
    {0, "Standard"}, {1, "Landscape"}, {2, "Portrait"}, {3, "Night"},
}};
constexpr std::array<EnumText, 5> kGainControl{{
    {0, "None"}, {1, "Low gain up"}, {2, "High gain up"}, {3, "Low gain down"}, {4, "High gain down"},
}};
// Shared by contrast (41992) and saturation (41993), whose values 0, 1 and 2 carry the same three
// meanings. Sharpness needs its own table because its words differ.
constexpr std::array<EnumText, 3> kContrast{{
    {0, "Normal"}, {1, "Low"}, {2, "High"},
}};
constexpr std::array<EnumText, 3> kSharpness{{
    {0, "Normal"}, {1, "Soft"}, {2, "Hard"},
}};
constexpr std::array<EnumText, 4> kSubjectDistanceRange{{
    {0, "Unknown"}, {1, "Macro"}, {2, "Close"}, {3, "Distant"},
}};
// Used directly by gps_value and not listed in kEnumTags, because tag 5 has this meaning only in
// the GPS directory.
constexpr std::array<EnumText, 2> kAltitudeRef{{
    {0, "Above sea level"}, {1, "Below sea level"},
}};

// Indexed by the component code stored in tag 37121, so the order is part of the meaning: code 1
// is Y and code 4 is R.
constexpr std::array<std::string_view, 7> kComponents{"-", "Y", "Cb", "Cr", "R", "G", "B"};

// Scans from the front, so row order does not affect correctness. The returned pointer refers to a
// constant table and stays valid; nullptr means the tag is not listed.
const TagRow* find_row(std::span<const TagRow> rows, std::uint16_t tag) noexcept {
    for (const TagRow& row : rows) {
        if (row.tag == tag) {
            return &row;
        }
    }
    return nullptr;
}

// GPS and interop have their own number spaces and must not fall through to the image tables. The
// other kinds search image tags and then Exif tags, so an Exif tag stored in IFD0 is still named.
const TagRow* catalog_row(IfdKind kind, std::uint16_t tag) noexcept {
    switch (kind) {
    case IfdKind::gps: return find_row(kGpsTags, tag);
    case IfdKind::interop: return find_row(kInteropTags, tag);
    default: {
        const TagRow* row = find_row(kImageTags, tag);
        return row != nullptr ? row : find_row(kExifTags, tag);
    }
    }
}

std::string decimal(std::int64_t value) { return std::to_string(value); }

// No value gives empty text, which callers such as first_of treat as absent. A number the table
// does not list is shown in decimal, so an unknown code is still visible: with kCompression, 7
// gives "JPEG" and 9 gives "9".
std::string enum_text(std::span<const EnumText> table, std::optional<std::uint32_t> value) {
    if (!value) {
        return {};
    }
    for (const EnumText& row : table) {
        if (row.value == *value) {
            return std::string(row.text);
        }
    }
    return decimal(*value);
}

// Decides whether a byte block can be shown as text. NUL is accepted so that terminated or padded
// strings pass, while a byte above 126 makes the block binary, which includes UTF-8 text beyond
// ASCII. Empty blocks and those over 256 bytes are refused.
bool printable_text(std::span<const std::uint8_t> data) noexcept {
    if (data.empty() || data.size() > 256) {
        return false;
    }
    for (const std::uint8_t byte : data) {
        if (byte != 0 && byte != '\t' && byte != '\n' && byte != '\r' && (byte < 32 || byte > 126)) {
            return false;
        }
    }
    return true;
}

// The fallback display for a type without special meaning for its tag: text as it is, opaque bytes
// as text or a length, and numbers as a list separated by spaces.
std::string generic_value(const TiffStream& stream, const TiffEntry& entry) {
    if (entry.type == kTiffAscii) {
        return stream.string_value(entry);
    }
    // Short byte arrays read better as numbers, so only those with 17 or more values are treated
    // like undefined data. The limit matches the 16 values the list below can show.
    const bool byte_type = entry.type == kTiffByte || entry.type == kTiffSByte;
    if (entry.type == kTiffUndefined || (byte_type && entry.count >= 17)) {
        if (printable_text(entry.data)) {
            return stream.string_value(entry);
        }
        return "(" + std::to_string(entry.data.size()) + " bytes of binary data)";
    }
    std::string text;
    // Caps the output for large arrays such as strip offsets. An entry with 20 values prints the
    // first 16 and then " ... (20 values)".
    const std::uint32_t shown = std::min<std::uint32_t>(entry.count, 16);
    for (std::uint32_t index = 0; index < shown; ++index) {
        std::string item;
        if (entry.type == kTiffRational || entry.type == kTiffSRational) {
            // The list ends at the first value that cannot be read, and the items gathered before
            // it are kept.
            const auto rational = stream.rational_value(entry, index);
            if (!rational) {
                break;
            }
            // A zero denominator is shown as written, for example "5/0", because dividing would
            // give infinity or NaN.
            item = rational->second == 0
                       ? decimal(rational->first) + "/0"
                       : number_text(static_cast<double>(rational->first) / static_cast<double>(rational->second), 4);
        } else if (entry.type == kTiffFloat || entry.type == kTiffDouble) {
            const auto real = stream.real_value(entry, index);
            if (!real) {
                break;
            }
            item = number_text(*real, 6);
        } else {
            // Integers go through the signed reader, so negative values keep their sign in the
            // text.
            const auto value = stream.signed_value(entry, index);
            if (!value) {
                break;
            }
            item = decimal(*value);
        }
        if (index > 0) {
            text += ' ';
        }
        text += item;
    }
    if (entry.count > 16) {
        text += " ... (" + std::to_string(entry.count) + " values)";
    }
    return text;
}

// Decodes little-endian UTF-16 to UTF-8 and stops at the first zero unit or the end of the data.
// An odd last byte is ignored, since the loop needs two bytes for a unit.
std::string utf16le_text(std::span<const std::uint8_t> data) {
    std::string out;
    std::size_t at = 0;
    while (at + 2 <= data.size()) {
        const std::uint32_t unit = data[at] | (static_cast<std::uint32_t>(data[at + 1]) << 8);
        at += 2;
        if (unit == 0) {
            break;
        }
        // A high surrogate is joined with the next unit only if that is a low surrogate. Units
        // D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Without a match, `at` has
        // not moved past the second unit, so it is decoded by itself in the next round.
        if (unit >= 0xD800 && unit <= 0xDBFF && at + 2 <= data.size()) {
            const std::uint32_t low = data[at] | (static_cast<std::uint32_t>(data[at + 1]) << 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                at += 2;
                append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                continue;
            }
        }
        append_utf8(out, unit);
    }
    return out;
}

// Reads a comment that starts with an eight-byte character code marker, as in UserComment and two
// GPS tags. Fewer than eight bytes give empty text; the check also makes the seven-byte comparison
// and the subspan valid.
std::string prefixed_comment_text(std::span<const std::uint8_t> data) {
    if (data.size() < 8) {
        return {};
    }
    const std::span<const std::uint8_t> rest = data.subspan(8);
    if (std::string_view(reinterpret_cast<const char*>(data.data()), 7) == "UNICODE") {
        // The marker does not state a byte order, so it is inferred from the zero bytes. Mostly
        // Latin text has its zero high byte first in big-endian order: "Hi" is 00 48 00 69, with
        // two zeros at even offsets and none at odd ones. A tie is read as little-endian.
        std::size_t even_zeros = 0;
        std::size_t odd_zeros = 0;
        for (std::size_t i = 0; i < rest.size(); ++i) {
            if (rest[i] == 0) {
                ++((i % 2 == 0) ? even_zeros : odd_zeros);
            }
        }
        if (even_zeros > odd_zeros) {
            // The entry's bytes are read-only here, so the swap works on a copy. The loop bound
            // leaves an unpaired last byte where it is.
            std::vector<std::uint8_t> swapped(rest.begin(), rest.end());
            for (std::size_t i = 0; i + 1 < swapped.size(); i += 2) {
                std::swap(swapped[i], swapped[i + 1]);
            }
            return utf16le_text(swapped);
        }
        return utf16le_text(rest);
    }
    // With another marker the bytes are copied unconverted up to the first NUL, and then the
    // padding spaces at the end are removed.
    std::string text;
    for (const std::uint8_t byte : rest) {
        if (byte == 0) {
            break;
        }
        text += static_cast<char>(byte);
    }
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

// Formats seconds in the way photographers write them. 0.005 is below 0.25, so 1/0.005 = 200 gives
// "1/200 s", while from 0.25 upward a decimal number is used. Zero and negative values are handled
// first, which keeps them out of the division.
std::string exposure_time_text(double seconds) {
    std::string text;
    if (seconds <= 0.0) {
        text = number_text(seconds, 6);
    } else if (seconds < 0.25) {
        text = "1/" + number_text(std::round(1.0 / seconds), 0);
    } else {
        text = number_text(seconds, 2);
    }
    return text + " s";
}

// Unpacks the Exif flash bit field: bit 0 fired, bits 1-2 strobe return, bits 3-4 mode, bit 5 no
// flash function, bit 6 red-eye reduction. Bit 5 is tested first because the other bits say
// nothing about a camera without a flash.
std::string flash_text(std::uint32_t value) {
    if ((value & 0x20) != 0) {
        return "No flash function";
    }
    // For 0x5F, bit 0 gives "Fired", (0x5F >> 3) & 3 = 3 adds auto, (0x5F >> 1) & 3 = 3 adds
    // return detected and 0x40 adds red-eye reduction. Mode 0 and return values 0 and 1 add
    // nothing.
    std::string text = (value & 1) != 0 ? "Fired" : "No flash";
    switch ((value >> 3) & 3) {
    case 1: text += ", compulsory"; break;
    case 2: text += ", off (suppressed)"; break;
    case 3: text += ", auto"; break;
    default: break;
    }
    switch ((value >> 1) & 3) {
    case 2: text += ", return not detected"; break;
    case 3: text += ", return detected"; break;
    default: break;
    }
    if ((value & 0x40) != 0) {
        text += ", red-eye reduction";
    }
    return text;
}

// Turns four ASCII digits into a dotted version: "0230" splits into "02" and "30", loses the
// leading and the trailing zero and becomes "2.3", while "0221" becomes "2.21". Other lengths or
// bytes give empty text, which tells image_value to use the generic display.
std::string version_text(std::span<const std::uint8_t> data) {
    if (data.size() != 4) {
        return {};
    }
    for (const std::uint8_t byte : data) {
        if (byte < '0' || byte > '9') {
            return {};
        }
    }
    std::string major(reinterpret_cast<const char*>(data.data()), 2);
    std::string minor(reinterpret_cast<const char*>(data.data()) + 2, 2);
    if (major.front() == '0') {
        major.erase(0, 1);
    }
    // At most one zero is removed, so a minor part of "00" still leaves "0" and "0100" reads as
    // "1.0".
    if (minor.back() == '0') {
        minor.pop_back();
    }
    return major + "." + minor;
}

// Expects four values: shortest and longest focal length, then the smallest f-number at each of
// them. Both lengths are required; without them the entry is shown as a plain list.
std::string lens_text(const TiffStream& stream, const TiffEntry& entry) {
    const auto shortest = stream.real_value(entry, 0);
    const auto longest = stream.real_value(entry, 1);
    if (!shortest || !longest) {
        return generic_value(stream, entry);
    }
    std::string text = number_text(*shortest, 1);
    // A fixed focal length stores the same number twice and is written once. Values 24 and 70 give
    // a range, 50 and 50 a single length.
    if (*longest != *shortest) {
        text += "-" + number_text(*longest, 1);
    }
    text += " mm";
    const auto widest = stream.real_value(entry, 2);
    const auto second = stream.real_value(entry, 3);
    // The aperture is optional, since a lens may not report it. It is left out unless both values
    // are readable and the first one is finite and positive.
    if (widest && second && std::isfinite(*widest) && *widest > 0.0) {
        text += " f/" + number_text(*widest, 1);
        if (*second != *widest) {
            text += "-" + number_text(*second, 1);
        }
    }
    return text;
}

// "%02d:%02d:%05.2f UTC" without the process locale.
std::string gps_time_text(double hours, double minutes, double seconds) {
    char buffer[64];
    // The result is not NUL-terminated, so the string is built from the range up to result.ptr. A
    // number too long for the buffer makes to_chars fail, and "0.00" is used instead.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 2);
    std::string second_text = result.ec == std::errc{} ? std::string(buffer, result.ptr) : std::string("0.00");
    // Five characters are two digits, the point and two decimals: 7.5 is written as "7.50" and
    // padded to "07.50". With hours 9 and minutes 5 the whole text is "09:05:07.50 UTC".
    while (second_text.size() < 5) {
        second_text.insert(second_text.begin(), '0');
    }
    auto two_digits = [](double value) {
        std::string text = std::to_string(static_cast<long long>(value));
        if (text.size() < 2 && value >= 0) {
            text.insert(text.begin(), '0');
        }
        return text;
    };
    return two_digits(hours) + ":" + two_digits(minutes) + ":" + second_text + " UTC";
}

// Formats entries of the GPS directory. A case that cannot read its values breaks out of the
// switch and ends in the generic display.
std::string gps_value(const TiffStream& stream, const TiffEntry& entry) {
    switch (entry.tag) {
    case 0:
        if (entry.data.size() == 4) {
            return std::to_string(entry.data[0]) + "." + std::to_string(entry.data[1]) + "." +
                   std::to_string(entry.data[2]) + "." + std::to_string(entry.data[3]);
        }
        break;
    case 2:
    case 4:
    case 20:
    case 22: {
        // Covers the position and the destination, latitude and longitude alike. The hemisphere is
        // not part of this text because it sits in a separate reference tag; dms_decimal is where
        // the two are combined.
        const auto degrees = stream.real_value(entry, 0);
        const auto minutes = stream.real_value(entry, 1);
        const auto seconds = stream.real_value(entry, 2);
        if (degrees && minutes && seconds) {
            return number_text(*degrees, 0) + " deg " + number_text(*minutes, 0) + "' " + number_text(*seconds, 2) +
                   "\"";
        }
        break;
    }
    case 5: return enum_text(kAltitudeRef, stream.unsigned_value(entry));
    case 6:
        // This is the stored magnitude without a sign. Tag 5 tells whether it lies above or below
        // sea level, and gps_altitude applies that.
        if (const auto metres = stream.real_value(entry)) {
            return number_text(*metres, 2) + " m";
        }
        break;
    case 7: {
        const auto hours = stream.real_value(entry, 0);
        const auto minutes = stream.real_value(entry, 1);
        const auto seconds = stream.real_value(entry, 2);
        if (hours && minutes && seconds) {
            // Hours and minutes are cut to whole numbers before printing, while the seconds keep
            // their fraction.
            return gps_time_text(std::trunc(*hours), std::trunc(*minutes), *seconds);
        }
        break;
    }
    case 27:
    case 28: return prefixed_comment_text(entry.data);
    case 29: return exif_date_display(generic_value(stream, entry));
    default: break;
    }
    return generic_value(stream, entry);
}

// Connects a tag number with its meaning table. The span does not own the rows, which works
// because the tables have static storage.
struct EnumTag {
    std::uint16_t tag;
    std::span<const EnumText> table;
};

// Tags whose value is a code with a fixed meaning. Listing a tag here is enough to have it
// translated, and several tags may share a table.
const std::array<EnumTag, 21> kEnumTags{{
    {259, kCompression},       {262, kPhotometric},    {274, kOrientation},      {531, kYCbCrPositioning},
    {34850, kExposureProgram}, {34864, kSensitivityType}, {37383, kMeteringMode}, {37384, kLightSource},
    {40961, kColorSpace},      {41495, kSensingMethod}, {41985, kCustomRendered}, {41986, kExposureMode},
    {41987, kWhiteBalance},    {41990, kSceneCaptureType}, {41991, kGainControl}, {41994, kSharpness},
    {41996, kSubjectDistanceRange}, {296, kResolutionUnit}, {41488, kResolutionUnit}, {41992, kContrast},
    {41993, kContrast},
}};

// The display of a value read as one number, or the generic text without one.
template <typename Format>
std::string real_or_generic(const TiffStream& stream, const TiffEntry& entry, Format format) {
    if (const auto value = stream.real_value(entry)) {
        return format(*value);
    }
    return generic_value(stream, entry);
}

// Formats entries of every kind other than GPS and interop, so image and Exif tags are handled
// together whichever directory they came from.
std::string image_value(const TiffStream& stream, const TiffEntry& entry) {
    // The enumerated tags are settled first and return at once, so a case added below for a tag
    // listed in kEnumTags would not be reached.
    for (const EnumTag& row : kEnumTags) {
        if (row.tag == entry.tag) {
            return enum_text(row.table, stream.unsigned_value(entry));
        }
    }
    switch (entry.tag) {
    case 282:
    case 283: return real_or_generic(stream, entry, [](double v) { return number_text(v, 2); });
    case 306:
    case 36867:
    case 36868: return exif_date_display(generic_value(stream, entry));
    case 36880:
    case 36881:
    case 36882: return exif_offset_display(generic_value(stream, entry));
    // These entries hold whole embedded blocks, such as an XMP packet, IPTC data or an ICC
    // profile, so the display gives their size and not their content.
    case 700:
    case 33723:
    case 34377:
    case 34675:
    case 37724:
    case 50341:
    case 50740:
    case 52545: return bytes_text(entry.data.size());
    case 37500: return "(" + std::to_string(entry.data.size()) + " bytes, maker-specific)";
    case 33434: return real_or_generic(stream, entry, exposure_time_text);
    // The stored shutter speed is logarithmic (APEX), with time = 2^-v. A value of 8 gives 2^-8 =
    // 0.00390625 seconds, shown as "1/256 s".
    case 37377: return real_or_generic(stream, entry, [](double v) { return exposure_time_text(std::pow(2.0, -v)); });
    case 33437: return real_or_generic(stream, entry, [](double v) { return "f/" + number_text(v, 1); });
    // Apertures are stored on the APEX scale too, where the f-number is the square root of 2
    // raised to v. A value of 5 gives about 5.657, shown as "f/5.7".
    case 37378:
    case 37381:
        return real_or_generic(stream, entry,
                               [](double v) { return "f/" + number_text(std::pow(std::sqrt(2.0), v), 1); });
    // Only a positive bias needs a sign added, since a negative number brings its own minus.
    case 37380:
        return real_or_generic(stream, entry,
                               [](double v) { return (v > 0.0 ? "+" : "") + number_text(v, 2) + " EV"; });
    case 37382: return real_or_generic(stream, entry, [](double v) { return number_text(v, 2) + " m"; });
    case 37386: return real_or_generic(stream, entry, [](double v) { return number_text(v, 1) + " mm"; });
    case 41989:
        if (const auto value = stream.unsigned_value(entry)) {
            return std::to_string(*value) + " mm";
        }
        break;
    case 37385:
        if (const auto value = stream.unsigned_value(entry)) {
            return flash_text(*value);
        }
        break;
    case 36864:
    case 40960: {
        std::string text = version_text(entry.data);
        if (!text.empty()) {
            return text;
        }
        break;
    }
    case 37121:
        // Each byte is an index into kComponents: 1, 2, 3, 0 gives "YCbCr-", where the dash stands
        // for an unused channel. Codes beyond the table are skipped, which keeps the index in
        // range.
        if (entry.data.size() == 4) {
            std::string text;
            for (const std::uint8_t byte : entry.data) {
                if (byte < kComponents.size()) {
                    text += kComponents[byte];
                }
            }
            return text;
        }
        break;
    case 37510: return prefixed_comment_text(entry.data);
    // The XP tags hold UTF-16LE text in a byte-typed entry, so the generic display would show
    // numbers or a byte count.
    case 40091:
    case 40092:
    case 40093:
    case 40094:
    case 40095: return utf16le_text(entry.data);
    // The meaning sits in a single byte of undefined type, hence the direct look at data[0]. Other
    // values are left to the generic display.
    case 41728:
        if (!entry.data.empty() && entry.data[0] == 3) {
            return "Digital Camera";
        }
        break;
    case 41729:
        if (!entry.data.empty() && entry.data[0] == 1) {
            return "Directly photographed";
        }
        break;
    case 42034: return lens_text(stream, entry);
    default: break;
    }
    return generic_value(stream, entry);
}

// Empty text also passes, so callers must make sure of the length; exif_date_display does this by
// checking the size before it cuts out fixed pieces.
bool digits(std::string_view text) noexcept {
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

}  // namespace

// The switch has no default, so compilers can warn when a new kind lacks a label. The return after
// it covers values outside the enumerators.
std::string_view ifd_kind_label(IfdKind kind) noexcept {
    switch (kind) {
    case IfdKind::ifd0: return "IFD0";
    case IfdKind::ifd1: return "IFD1 (thumbnail)";
    case IfdKind::exif: return "Exif";
    case IfdKind::gps: return "GPS";
    case IfdKind::interop: return "Interop";
    case IfdKind::sub_ifd: return "SubIFD";
    case IfdKind::page: return "Page IFD";
    }
    return "IFD";
}

// Uses the same table order as exif_tag_privacy, so name and privacy class come from one row. The
// view stays valid because it refers to a literal.
std::optional<std::string_view> exif_tag_name(IfdKind kind, std::uint16_t tag) noexcept {
    const TagRow* row = catalog_row(kind, tag);
    if (row == nullptr) {
        return std::nullopt;
    }
    return row->name;
}

// Gives an unlisted tag a stable name from its number, with four hexadecimal digits taken from the
// highest down. Tag 50000 is 0xC350, so the loop appends C, 3, 5 and 0.
std::string exif_tag_display_name(IfdKind kind, std::uint16_t tag) {
    if (const auto name = exif_tag_name(kind, tag)) {
        return std::string(*name);
    }
    constexpr std::string_view kHex = "0123456789ABCDEF";
    std::string text = "Tag 0x";
    for (int shift = 12; shift >= 0; shift -= 4) {
        text += kHex[(tag >> shift) & 0xF];
    }
    return text;
}

// The GPS directory is answered before the table lookup, so an unlisted GPS tag still counts as
// location. In the other directories an unlisted tag yields none, meaning that no class is known
// for it.
MetadataPrivacy exif_tag_privacy(IfdKind kind, std::uint16_t tag) noexcept {
    if (kind == IfdKind::gps) {
        return MetadataPrivacy::location;
    }
    const TagRow* row = catalog_row(kind, tag);
    return row != nullptr ? row->privacy : MetadataPrivacy::none;
}

// The caller chooses the kind, which need not be the directory the entry was found in. Interop
// entries skip the image formatter, whose cases are keyed by image and Exif numbers.
std::string format_exif_value(const TiffStream& stream, IfdKind kind, const TiffEntry& entry) {
    switch (kind) {
    case IfdKind::interop: return generic_value(stream, entry);
    case IfdKind::gps: return gps_value(stream, entry);
    default: return image_value(stream, entry);
    }
}

// Changes the Exif form YYYY:MM:DD, alone or followed by a time, to YYYY-MM-DD. Only the layout is
// checked and not the ranges, so blank or unusual text is returned as it came. The length test
// comes first and short-circuits, which keeps the fixed positions after it within the string.
std::string exif_date_display(std::string text) {
    const bool date = (text.size() == 10 || text.size() == 19) && digits(std::string_view(text).substr(0, 4)) &&
                      text[4] == ':' && digits(std::string_view(text).substr(5, 2)) && text[7] == ':' &&
                      digits(std::string_view(text).substr(8, 2));
    // Ten characters are a date alone and need no time check; nineteen must also have a space at
    // position 10 and colons at 13 and 16. The colons of the time are kept.
    const bool time = text.size() == 10 ||
                      (text.size() == 19 && text[10] == ' ' && digits(std::string_view(text).substr(11, 2)) &&
                       text[13] == ':' && digits(std::string_view(text).substr(14, 2)) && text[16] == ':' &&
                       digits(std::string_view(text).substr(17, 2)));
    if (date && time) {
        text[4] = '-';
        text[7] = '-';
    }
    return text;
}

// Completes an offset that has hours only, so "+02" becomes "+02:00". Text of another length,
// including the full "+02:00", passes through unchanged.
std::string exif_offset_display(std::string text) {
    if (text.size() == 3 && (text[0] == '+' || text[0] == '-') && text[1] >= '0' && text[1] <= '2' && text[2] >= '0' &&
        text[2] <= '9') {
        text += ":00";
    }
    return text;
}

// The reverse lookup is exact and case-sensitive and stays within the one table of the given kind.
// Unlike catalog_row it does not try Exif names for IFD0, so a tag is not resolved into the wrong
// directory. Thumbnail, sub-image and page directories have no table of their own here and give
// nullopt.
std::optional<std::uint16_t> exif_tag_by_name(IfdKind kind, std::string_view name) noexcept {
    std::span<const TagRow> rows;
    switch (kind) {
    case IfdKind::ifd0: rows = kImageTags; break;
    case IfdKind::exif: rows = kExifTags; break;
    case IfdKind::gps: rows = kGpsTags; break;
    case IfdKind::interop: rows = kInteropTags; break;
    default: return std::nullopt;
    }
    for (const TagRow& row : rows) {
        if (row.name == name) {
            return row.tag;
        }
    }
    return std::nullopt;
}

namespace {

// Combines a coordinate with its reference tag into signed degrees. Values 48, 30 and 36 give 48 +
// 30/60 + 36/3600 = 48.51, and a reference starting with the `negative` letter turns that into
// -48.51.
std::optional<double> dms_decimal(const TiffStream& stream, std::uint16_t value_tag, std::uint16_t ref_tag,
                                  char negative) noexcept {
    const TiffIfd* gps = stream.find(IfdKind::gps);
    if (gps == nullptr) {
        return std::nullopt;
    }
    const TiffEntry* entry = gps->find(value_tag);
    if (entry == nullptr) {
        return std::nullopt;
    }
    const std::optional<double> degrees = stream.real_value(*entry, 0);
    if (!degrees) {
        return std::nullopt;
    }
    // Degrees are required, but missing minutes or seconds count as zero, so a file that stores
    // fractional degrees alone still gives a position.
    const double minutes = stream.real_value(*entry, 1).value_or(0.0);
    const double seconds = stream.real_value(*entry, 2).value_or(0.0);
    double result = *degrees + minutes / 60.0 + seconds / 3600.0;
    // Only the first byte is compared, because the reference is a letter followed by a terminator.
    // Without a reference the value stays positive.
    if (const TiffEntry* ref = gps->find(ref_tag);
        ref != nullptr && !ref->data.empty() && ref->data.front() == static_cast<std::uint8_t>(negative)) {
        result = -result;
    }
    return result;
}

}  // namespace

std::optional<double> gps_latitude(const TiffStream& stream) noexcept {
    return dms_decimal(stream, 2, 1, 'S');
}

std::optional<double> gps_longitude(const TiffStream& stream) noexcept {
    return dms_decimal(stream, 4, 3, 'W');
}

// Returns metres above sea level, negative below it. The height and its direction are separate
// tags, 6 and 5, and a missing height gives nullopt whatever the reference says.
std::optional<double> gps_altitude(const TiffStream& stream) noexcept {
    const TiffIfd* gps = stream.find(IfdKind::gps);
    if (gps == nullptr) {
        return std::nullopt;
    }
    const TiffEntry* entry = gps->find(6);
    if (entry == nullptr) {
        return std::nullopt;
    }
    std::optional<double> altitude = stream.real_value(*entry, 0);
    if (!altitude) {
        return std::nullopt;
    }
    // An unreadable reference gives an empty optional, which does not compare equal to 1, so the
    // altitude then stays positive.
    if (const TiffEntry* ref = gps->find(5); ref != nullptr && stream.unsigned_value(*ref) == 1U) {
        altitude = -*altitude;
    }
    return altitude;
}

}  // namespace velmor::metadata
