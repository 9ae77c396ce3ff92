/*
 * Rebuilds a PSD file in memory from the layer data Photoshop left in a one-page PDF, then lets
 * the PSD reader open it. Detection and rebuilding take the same way in: the file is parsed, then
 * its private dictionaries are looked up. The composite image gives size, depth and colour mode,
 * while the layer stream, image resources and spot images give the content. Detection answers
 * false when something fails; rebuilding throws a sentence for the user.
 */
#include "formats/pdf/pdf_photoshop_layers.h"

#include "formats/file_bytes.h"
#include "formats/pdf/pdf_file.h"
#include "formats/psd/document_data.h"
#include "formats/psd/image_resources.h"
#include "formats/psd/tagged_block.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace velmor::pdf {

namespace {

const char kNotPdf[] = "Not a PDF file Velmor reads Photoshop layers from";
const char kNoData[] = "The PDF has no Photoshop layer data";
const char kNoSize[] = "The PDF's Photoshop data does not say how large the document is";
const char kDepth[] = "Velmor reads a PDF's Photoshop layers only at 8 or 16 bits";
const char kMode[] = "Velmor reads a PDF's Photoshop layers only in RGB, CMYK, grayscale and Lab documents";
const char kChanged[] =
    "This PDF was changed after Photoshop saved it. Velmor opened the layers from Photoshop's last save, which may "
    "differ from what the PDF shows now.";

// The sentences are matched to the fields by position, so they have to stay in the order in which
// the struct declares them.
constexpr psd::DocumentDataMessages kMessages{
    "The PDF's Photoshop layer data mixes byte orders",
    "The PDF's Photoshop layer data is cut short",
    "The PDF's Photoshop layer data holds no layers",
    "The PDF's Photoshop layer data is too large",
    nullptr,
    "This PDF's saved channels are stored in a form Velmor cannot read, so they were left out. The layers are "
    "complete.",
};

// Checked before any size arithmetic: a 16-bit plane takes at most 300000 * 300000 * 2 =
// 180,000,000,000 bytes, which fits 64 bits but not 32.
constexpr std::int64_t kLargestSide = 300000;
constexpr std::int64_t kMaxSpotChannels = 56;

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
    // The year is made to start in March, so the leap day falls at its end and January and
    // February belong to the year before. For 1970-01-01 that gives year 1969, era 4, year of era
    // 369, day of year 306 and day of era 135080; 4 * 146097 + 135080 - 719468 is 0.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto year_of_era = static_cast<unsigned>(year - era * 400);
    const unsigned day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::optional<File> open_unlocked(std::span<const std::uint8_t> bytes) {
    std::optional<File> file = File::open(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), nullptr, {});
    if (!file || (file->encrypted && !file->decryptor)) {
        return std::nullopt;
    }
    return file;
}

// Pointers into the File they were found in, valid only while it lives. Callers therefore keep the
// File in a local of their own.
struct PrivateData {
    const Object* page = nullptr;
    const Object* photoshop = nullptr;
    const Object* data = nullptr;
};

// The page's "PieceInfo" / "AdobePhotoshop" / "Private", the last two dictionaries.
std::optional<PrivateData> private_data(const File& file) {
    // With exactly one page there is no doubt whose layers these are. The test also keeps front()
    // below valid for a file without pages.
    if (file.pages.size() != 1) {
        return std::nullopt;
    }
    PrivateData found;
    found.page = &file.pages.front().dictionary;
    const Object& pieces = file.get(*found.page, "PieceInfo");
    if (pieces.dictionary() == nullptr) {
        return std::nullopt;
    }
    found.photoshop = &file.get(pieces, "AdobePhotoshop");
    // A stream has a dictionary too, so the second test is what limits this to plain dictionaries.
    if (found.photoshop->dictionary() == nullptr || found.photoshop->stream() != nullptr) {
        return std::nullopt;
    }
    found.data = &file.get(*found.photoshop, "Private");
    if (found.data->dictionary() == nullptr || found.data->stream() != nullptr) {
        return std::nullopt;
    }
    return found;
}

// Big-endian. There is no bounds check: callers make sure that four bytes exist at `at`.
std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
           (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// `mode` is the PSD header's number: 1 grayscale, 3 RGB, 4 CMYK, 9 Lab. `profile` points into the
// File and must not outlive it.
struct ColorMode {
    std::uint16_t mode = 0;
    std::uint16_t channels = 0;
    const Object* profile = nullptr;  // the ICC stream, when the space names one
};

std::optional<ColorMode> color_mode_of(const File& file, const Object& space_value) {
    const Object& space = file.resolve(space_value);
    std::string_view family;
    if (const Array* array = space.array()) {
        if (array->empty()) {
            return std::nullopt;
        }
        family = file.resolve(array->front()).name();
        if (family == "ICCBased" && array->size() >= 2) {
            const Object& stream = file.resolve((*array)[1]);
            ColorMode mode;
            const std::int64_t n = file.get(stream, "N").integer(0);
            // For these three counts the PSD mode number equals the number of components, so N
            // serves as both. A missing N reads as 0 and gives none.
            if (n != 1 && n != 3 && n != 4) {
                return std::nullopt;
            }
            mode.mode = static_cast<std::uint16_t>(n);
            mode.channels = static_cast<std::uint16_t>(n);
            if (stream.stream() != nullptr) {
                mode.profile = &stream;
            }
            return mode;
        }
    } else {
        family = space.name();
    }
    if (family == "DeviceGray" || family == "CalGray") {
        return ColorMode{1, 1, nullptr};
    }
    if (family == "DeviceRGB" || family == "CalRGB") {
        return ColorMode{3, 3, nullptr};
    }
    if (family == "DeviceCMYK") {
        return ColorMode{4, 4, nullptr};
    }
    if (family == "Lab") {
        return ColorMode{9, 3, nullptr};
    }
    return std::nullopt;
}

struct ResourceWalk {
    std::vector<std::uint8_t> kept;
    bool has_profile = false;
    bool has_resolution = false;
};

// Whole blocks up to the first broken one, padded to an even length.
ResourceWalk walk_resources(std::span<const std::uint8_t> bytes) {
    ResourceWalk walk;
    std::size_t at = 0;
    // The smallest block has 12 bytes: signature 4, id 2, empty padded name 2, size 4. `at` never
    // passes the end, so the subtraction cannot wrap.
    while (bytes.size() - at >= 12 && std::memcmp(bytes.data() + at, "8BIM", 4) == 0) {
        const std::uint16_t id = static_cast<std::uint16_t>((bytes[at + 4] << 8) | bytes[at + 5]);
        // A length byte plus the text, padded to an even total: an empty name takes 2 bytes, one
        // of four letters 6.
        std::size_t name = 1 + bytes[at + 6];
        name += name % 2;
        const std::size_t size_at = at + 6 + name;
        if (size_at + 4 > bytes.size()) {
            break;
        }
        const std::uint64_t size = read_u32(bytes, size_at);
        const std::uint64_t left = bytes.size() - (size_at + 4);
        if (size > left) {
            break;
        }
        // Data of odd size is followed by a pad byte that `size` does not count, so 5 bytes
        // advance by 6. The last block may lack its pad, hence the cap at what is left.
        const std::size_t end = size_at + 4 + static_cast<std::size_t>(std::min<std::uint64_t>(size + size % 2, left));
        walk.has_profile = walk.has_profile || id == 1039;
        walk.has_resolution = walk.has_resolution || id == 1005;
        at = end;
    }
    walk.kept.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    // The last block lacked its pad byte. Without it, a resource appended later would start one
    // byte before the place where a reader looks.
    if (walk.kept.size() % 2 != 0) {
        walk.kept.push_back(0);
    }
    return walk;
}

// Unsigned 16.16 fixed point, rounded: 300 becomes 19660800. The clamp keeps the largest result,
// 30000 * 65536 = 1,966,080,000, inside 32 bits.
std::uint32_t fixed_resolution(double value) {
    value = std::clamp(value, 1.0, 30000.0);
    return static_cast<std::uint32_t>(value * 65536.0 + 0.5);
}

}  // namespace

std::optional<std::int64_t> parse_pdf_date(std::string_view text) {
    std::size_t at = 0;
    if (text.substr(0, 2) == "D:") {
        at = 2;
    }
    // Moves `at` only when all `count` digits are there.
    auto digits = [&](std::size_t count, int& value) {
        if (text.size() - at < count) {
            return false;
        }
        value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (!is_digit(text[at + i])) {
                return false;
            }
            value = value * 10 + (text[at + i] - '0');
        }
        at += count;
        return true;
    };
    int year = 0;
    if (!digits(4, year)) {
        return std::nullopt;
    }
    int fields[5] = {1, 1, 0, 0, 0};  // month, day, hour, minute, second
    // Fields left off the end keep their defaults, so "D:2024" is 1 January 2024, 00:00:00. A lone
    // digit, as in "D:20245", is an error and not the end of the fields.
    for (int& field : fields) {
        if (at >= text.size() || !is_digit(text[at])) {
            break;
        }
        if (!digits(2, field)) {
            return std::nullopt;
        }
    }
    const auto [month, day, hour, minute, second] = fields;
    if (year == 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    std::int64_t offset = 0;
    if (at < text.size() && text[at] != 'Z') {
        const char sign = text[at];
        if (sign != '+' && sign != '-') {
            return std::nullopt;
        }
        ++at;
        int zone_hours = 0;
        int zone_minutes = 0;
        if (!digits(2, zone_hours) || zone_hours >= 24) {
            return std::nullopt;
        }
        // The apostrophe is optional, so +02'00', +0200 and +02 mean the same.
        if (at < text.size() && text[at] == '\'') {
            ++at;
        }
        if (at < text.size() && is_digit(text[at])) {
            if (!digits(2, zone_minutes) || zone_minutes >= 60) {
                return std::nullopt;
            }
        }
        offset = (zone_hours * 3600 + zone_minutes * 60) * (sign == '+' ? 1 : -1);
    }
    // Day 31 of a shorter month counts on from its first day.
    const std::int64_t days = days_from_civil(year, static_cast<unsigned>(month), 1) + (day - 1);
    // Subtracting the zone's offset turns local time into UTC: "D:20240131120000+02'00'" falls on
    // day 19753, so the result is 1706659200 + 43200 - 7200 = 1706695200.
    return days * 86400 + hour * 3600 + minute * 60 + second - offset;
}

bool page_changed_after_photoshop_save(std::string_view page_date, std::string_view photoshop_date) {
    const std::optional<std::int64_t> page = parse_pdf_date(page_date);
    const std::optional<std::int64_t> photoshop = parse_pdf_date(photoshop_date);
    if (page && photoshop) {
        // The difference is signed: a page dated before Photoshop's save counts as unchanged,
        // however large the gap.
        return *page - *photoshop > 60;
    }
    return page_date != photoshop_date;
}

bool has_photoshop_layers(std::span<const std::uint8_t> file) noexcept {
    try {
        if (file.size() <= 14) {
            return false;
        }
        static constexpr std::string_view kName = "/AdobePhotoshop";
        // A plain byte search turns down a file without the name before the costlier copy and
        // parse.
        if (std::search(file.begin(), file.end(), kName.begin(), kName.end()) == file.end()) {
            return false;
        }
        const std::optional<File> opened = open_unlocked(file);
        if (!opened) {
            return false;
        }
        const std::optional<PrivateData> found = private_data(*opened);
        if (!found) {
            return false;
        }
        const Object& composite = opened->get(*found->data, "CompositeImage");
        const Object& layers = opened->get(*found->data, "StandardImageFileData");
        // The composite's size, depth and colour space are not judged here, so a true answer can
        // still be followed by an exception from the rebuild.
        if (composite.stream() == nullptr || layers.stream() == nullptr) {
            return false;
        }
        InflateLimits limits;
        // The tests below need 14 bytes, so there is no reason to unpack the whole layer data.
        limits.stop_after = 64;
        const DecodeResult head = opened->stream_data(layers, limits);
        const std::vector<std::uint8_t>& data = head.data;
        if (data.size() < 14 || std::memcmp(data.data(), "8BIM", 4) != 0) {
            return false;
        }
        const std::string_view key(reinterpret_cast<const char*>(data.data()) + 4, 4);
        // Signature, key and length take 4 bytes each, so the layer count sits in bytes 12 and 13.
        // Testing for non-zero also accepts a negative count, which PSD uses to mark merged
        // transparency.
        return psd::is_layer_block_key(key) && (data[12] != 0 || data[13] != 0);
    } catch (const std::exception&) {
        // The function is noexcept, so an exception that left it would end the program.
        return false;
    }
}

std::vector<std::uint8_t> photoshop_document_from_pdf(std::span<const std::uint8_t> bytes,
                                                      std::vector<std::string>* warnings) {
    const std::optional<File> file = open_unlocked(bytes);
    if (!file) {
        throw std::runtime_error(kNotPdf);
    }
    const std::optional<PrivateData> found = private_data(*file);
    if (!found) {
        throw std::runtime_error(kNoData);
    }
    const Object& composite = file->get(*found->data, "CompositeImage");
    const Object& width_value = file->get(composite, "Width");
    const Object& height_value = file->get(composite, "Height");
    if (composite.stream() == nullptr || width_value.kind() != Object::Kind::integer ||
        height_value.kind() != Object::Kind::integer) {
        throw std::runtime_error(kNoSize);
    }
    const std::int64_t width = width_value.integer();
    const std::int64_t height = height_value.integer();
    if (width < 1 || width > kLargestSide || height < 1 || height > kLargestSide) {
        throw std::runtime_error(kNoSize);
    }
    const std::int64_t depth = file->get(composite, "BitsPerComponent").integer(0);
    if (depth != 8 && depth != 16) {
        throw std::runtime_error(kDepth);
    }
    const std::optional<ColorMode> mode = color_mode_of(*file, composite.get("ColorSpace"));
    if (!mode) {
        throw std::runtime_error(kMode);
    }
    const Object& layer_stream = file->get(*found->data, "StandardImageFileData");
    if (layer_stream.stream() == nullptr) {
        throw std::runtime_error(kNoData);
    }
    // A missing or negative length becomes 0, which turns off the cut-short test below. Data
    // longer than declared passes that test.
    const std::int64_t expected = std::max<std::int64_t>(0, file->get(*found->data, "StandardImageFileLength").integer(0));
    InflateLimits limits;
    // A declared length above 512 MiB that still fits 32 bits becomes the decoder's output limit.
    // For other lengths the default limit stays.
    if (expected >= 536'870'913 && expected <= 4'294'967'295) {
        limits.max_output = static_cast<std::uint64_t>(expected);
    }
    const DecodeResult layer_data = file->stream_data(layer_stream, limits);
    if (expected > 0 && layer_data.data.size() < static_cast<std::uint64_t>(expected)) {
        throw std::runtime_error(kMessages.cut_short);
    }
    const psd::DocumentData document_data = psd::parse_document_data(layer_data.data, false, kMessages);

    const Object& resources_stream = file->get(*found->data, "ImageResources");
    std::vector<std::uint8_t> resource_bytes;
    if (resources_stream.stream() != nullptr) {
        resource_bytes = file->stream_data(resources_stream).data;
    }
    ResourceWalk resources = walk_resources(resource_bytes);
    if (!resources.has_profile && mode->profile != nullptr) {
        std::vector<std::uint8_t> profile = file->stream_data(*mode->profile).data;
        if (profile.size() >= 128) {
            const std::uint32_t size = read_u32(profile, 0);
            // An ICC header is 128 bytes long, with the profile's size in its first four bytes and
            // "acsp" at offset 36. A stream that fails these tests is left out without an error;
            // bytes past the declared size are cut off.
            if (size >= 128 && size <= profile.size() && std::memcmp(profile.data() + 36, "acsp", 4) == 0) {
                profile.resize(size);
                psd::append_image_resource(resources.kept, 1039, profile);
            }
        }
    }
    const Page& page = file->pages.front();
    const double page_width = page.media_box[2] - page.media_box[0];
    const double page_height = page.media_box[3] - page.media_box[1];
    // A default PDF unit is 1/72 inch, so 2550 pixels across 612 units give 2550 * 72 / 612 = 300
    // per inch. An empty or reversed media box gives no usable divisor and adds nothing.
    if (!resources.has_resolution && page_width > 0 && page_height > 0) {
        std::vector<std::uint8_t> resolution;
        put_u32(resolution, fixed_resolution(static_cast<double>(width) * 72.0 / page_width));
        put_u32(resolution, 0x00010001);
        put_u32(resolution, fixed_resolution(static_cast<double>(height) * 72.0 / page_height));
        put_u32(resolution, 0x00010001);
        psd::append_image_resource(resources.kept, 1005, resolution);
    }
    if (warnings != nullptr) {
        const Object& page_date = file->get(*found->page, "LastModified");
        const Object& photoshop_date = file->get(*found->photoshop, "LastModified");
        // Both dates must be present as strings, so a PDF that lacks one opens without the note.
        if (page_date.kind() == Object::Kind::string && photoshop_date.kind() == Object::Kind::string &&
            page_changed_after_photoshop_save(page_date.string(), photoshop_date.string())) {
            warnings->push_back(kChanged);
        }
    }

    psd::DocumentDataShape shape;
    shape.width = static_cast<std::uint32_t>(width);
    shape.height = static_cast<std::uint32_t>(height);
    shape.depth = static_cast<std::uint16_t>(depth);
    shape.color_mode = mode->mode;
    shape.color_channels = mode->channels;
    shape.saved_channels_in_data = true;
    const Object& spots = file->get(*found->data, "SpotChannels");
    if (spots.dictionary() != nullptr) {
        // The cap bounds the loop whatever count the file claims. A zero, negative or missing N
        // adds no planes.
        const std::int64_t count = std::min(file->get(spots, "N").integer(0), kMaxSpotChannels);
        const Object& images = file->get(spots, "XObject");
        const std::uint64_t plane_bytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) *
                                          static_cast<std::uint64_t>(depth / 8);
        // Images are numbered from Im1. One that is missing, too short or of another size or depth
        // still adds an empty plane, so the planes after it keep their positions.
        for (std::int64_t i = 1; i <= count; ++i) {
            std::vector<std::uint8_t> plane;
            const Object& image = file->get(images, "Im" + std::to_string(i));
            if (image.stream() != nullptr && file->get(image, "Width").integer(-1) == width &&
                file->get(image, "Height").integer(-1) == height &&
                file->get(image, "BitsPerComponent").integer(-1) == depth) {
                DecodeResult decoded = file->stream_data(image);
                // Data still held by an image codec is no use as samples. Because the size is
                // compared first, the cast below cannot lose bits; surplus bytes are dropped.
                if (decoded.codec == FilterKind::none && decoded.data.size() >= plane_bytes) {
                    decoded.data.resize(static_cast<std::size_t>(plane_bytes));
                    plane = std::move(decoded.data);
                }
            }
            shape.spot_planes.push_back(std::move(plane));
        }
    }
    return psd::photoshop_document_from_document_data(document_data, shape, std::move(resources.kept), kMessages,
                                                      warnings);
}

Document read_photoshop_layers(std::span<const std::uint8_t> file, psd::ReadOptions options) {
    const std::vector<std::uint8_t> psd = photoshop_document_from_pdf(file, options.notices);
    // Overrides the caller's choice, since the layers are what is wanted here. `options` is a
    // copy, so the caller's own stays as it was.
    options.prefer_composite = false;
    options.keep_composite = false;
    Document document = psd::DocumentIo::read(psd, options);
    // A rebuilt PSD can be readable and still yield no layers; that is reported instead of
    // returning an empty document.
    if (document.layers().empty()) {
        throw std::runtime_error(kMessages.no_layers);
    }
    document.metadata().text_entries["pdf.layers"] = "photoshop";
    return document;
}

Document read_photoshop_layers_file(const std::filesystem::path& path, psd::ReadOptions options) {
    const std::vector<std::uint8_t> bytes = formats::read_file_bytes(path, "PDF");
    return read_photoshop_layers(bytes, options);
}

}  // namespace velmor::pdf
