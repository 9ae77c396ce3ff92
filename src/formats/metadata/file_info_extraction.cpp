/*
 * Recognises a file's container by its leading bytes and collects its metadata into a
 * DocumentFileInfo. extract_file_info_from_path loads the bytes and hands them to
 * extract_file_info, which asks sniff_metadata_format for the format name and picks the matching
 * walker. The walkers write into one Builder, whose record is moved out at the end. TIFF is
 * handled here by walk_tiff, which also rebuilds the EXIF directories as a separate small stream.
 * The zlib and ICC helpers at the end are independent functions on byte spans.
 */
#include "formats/metadata/file_info_extraction.h"

#include "formats/jxl/jxl_codec.h"
#include "formats/metadata/file_info_builder.h"
#include "formats/metadata/file_info_bmff_p.h"
#include "formats/metadata/file_info_walkers_p.h"
#include "formats/metadata/iim_block.h"
#include "formats/metadata/tiff_stream.h"

#include <exception>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <limits>
#include <string_view>
#include <system_error>

namespace velmor::metadata {

namespace {

constexpr std::uint64_t kWholeFileLimit = 536870912;  // 512 MiB
constexpr std::uint64_t kExaminedPrefix = 67108864;   // 64 MiB
constexpr std::size_t kInflateStep = 65536;

// The length test comes first, so a short input gives false and is not read past its end.
// Characters are compared as unsigned bytes because a signed char would make "\x89" negative and
// unequal to 0x89.
bool starts_with(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view text) noexcept {
    return bytes.size() >= at + text.size() &&
           std::equal(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

std::string decimal(std::uint64_t value) {
    // The largest 64-bit value has 20 digits, so 24 places always suffice and the result needs no
    // error check.
    std::array<char, 24> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    return {digits.data(), result.ptr};
}

bool looks_like_tiff(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 8 || !(starts_with(bytes, 0, "II") || starts_with(bytes, 0, "MM"))) {
        return false;
    }
    // The parser sees at most the first 64 bytes. A valid file may keep its first directory far
    // beyond them, so a failed parse is not final and the header's magic number decides.
    if (parse_tiff(bytes.first(std::min<std::size_t>(bytes.size(), 64)))) {
        return true;
    }
    const bool big = bytes[0] == 'M';
    // The magic number is read in the byte order the first two letters announce: "II" 2A 00 and
    // "MM" 00 2A both give 42.
    const unsigned magic = big ? (unsigned{bytes[2]} << 8) | bytes[3] : (unsigned{bytes[3]} << 8) | bytes[2];
    return magic == 42 || magic == 85 || magic == 0x4F52 || magic == 0x5352;
}

void walk_tiff(Builder& builder, std::span<const std::uint8_t> bytes) {
    // Further pages and sub-directories are requested because the counts below depend on them.
    const std::optional<TiffStream> stream = parse_tiff(bytes, TiffParseOptions{.all_pages = true, .sub_ifds = true});
    if (!stream) {
        return;
    }
    const TiffIfd* ifd0 = stream->find(IfdKind::ifd0);
    if (ifd0 == nullptr) {
        return;
    }
    builder.segment(stream->big_endian ? "TIFF header (big-endian)" : "TIFF header (little-endian)", 0, 8);
    // Counts the directories of up to three kinds. Naming a kind twice is harmless, since each
    // directory is tested once; the preview count below uses this.
    const auto count_of = [&](IfdKind a, IfdKind b, IfdKind c) {
        return static_cast<std::size_t>(std::count_if(stream->ifds.begin(), stream->ifds.end(), [&](const TiffIfd& ifd) {
            return ifd.kind == a || ifd.kind == b || ifd.kind == c;
        }));
    };
    const std::size_t images = count_of(IfdKind::ifd0, IfdKind::ifd1, IfdKind::page);
    if (images > 1) {
        builder.segment(decimal(images) + " image directories", 0, 0);
    }
    // In a TIFF, whole metadata blocks are stored as values of tags in the first directory, so
    // each one is passed on as raw bytes. Tag 37724 is merely noted with its size.
    for (const TiffEntry& entry : ifd0->entries) {
        const std::span<const std::uint8_t> value(entry.data);
        switch (entry.tag) {
        case 700:
            builder.set_xmp(value);
            builder.segment("Tag 700 XMP", 0, value.size());
            break;
        case 33723:
            builder.set_iptc(value);
            builder.segment("Tag 33723 IPTC", 0, value.size());
            break;
        case 34377:
            builder.read_irb(value, "TIFF tag 34377");
            builder.segment("Tag 34377 Photoshop IRB", 0, value.size());
            break;
        case 34675:
            builder.set_icc(value);
            builder.segment("Tag 34675 ICC profile", 0, value.size());
            break;
        case 37724:
            builder.observe("TIFF tag 37724", "Photoshop layer data (ImageSourceData)", size_text(value.size()),
                            value.size(), MetadataPrivacy::hiddenImage);
            break;
        default:
            break;
        }
    }
    TiffStream exif;
    exif.big_endian = stream->big_endian;
    // This reference may dangle once more directories are appended to exif.ifds, so IFD0 is filled
    // completely before that happens. Adding it first also makes it the front element tested
    // below.
    TiffIfd& out0 = exif.find_or_add(IfdKind::ifd0);
    for (const TiffEntry& entry : ifd0->entries) {
        // Tags describing the image layout and the two directory pointers are left out: the
        // pointers hold offsets into the original file, which mean nothing in the new stream.
        if (!is_tiff_structure_tag(entry.tag) && entry.tag != 34665 && entry.tag != 34853) {
            out0.entries.push_back(entry);
        }
    }
    for (const IfdKind kind : {IfdKind::exif, IfdKind::gps, IfdKind::interop}) {
        if (const TiffIfd* found = stream->find(kind)) {
            exif.ifds.push_back(*found);
        }
    }
    // Nothing is written when IFD0 kept no entry and no other directory was found, so a plain
    // image does not get an empty EXIF block.
    if (!exif.ifds.front().entries.empty() || exif.ifds.size() > 1) {
        const std::vector<std::uint8_t> written = write_tiff(exif);
        builder.set_exif(written);
    }
    const std::size_t reduced = count_of(IfdKind::ifd1, IfdKind::sub_ifd, IfdKind::sub_ifd);
    // IFD1 and sub-directories count as previews only while there are at most two image
    // directories. IFD0 with IFD1 gives images = 2 and reduced = 1, which is reported; one further
    // page makes images 3, and nothing is.
    if (reduced >= 1 && images <= 2) {
        builder.observe("TIFF", "Preview images", decimal(reduced) + " reduced-resolution images", 0,
                        MetadataPrivacy::hiddenImage);
    }
}

}  // namespace

std::string sniff_metadata_format(std::span<const std::uint8_t> bytes) {
    const std::size_t n = bytes.size();
    if (n >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
        return "JPEG";
    }
    if (starts_with(bytes, 0, "\x89PNG\r\n\x1A\n")) {
        return "PNG";
    }
    if (starts_with(bytes, 0, "GIF87a") || starts_with(bytes, 0, "GIF89a")) {
        return "GIF";
    }
    // Bytes 4 to 7 hold the RIFF size, so the two signatures are tested apart.
    if (n >= 12 && starts_with(bytes, 0, "RIFF") && starts_with(bytes, 8, "WEBP")) {
        return "WebP";
    }
    if (starts_with(bytes, 0, "8BPS")) {
        return "PSD";
    }
    if (n > 6 && starts_with(bytes, 0, "PDN3")) {
        return "PDN";
    }
    if (jxl::sniff(bytes)) {
        return "JXL";
    }
    if (starts_with(bytes, 0, "%PDF")) {
        return "PDF";
    }
    if (starts_with(bytes, 0, "FUJIFILMCCD-RAW")) {
        return "RAF";
    }
    if (n >= 18 && starts_with(bytes, 0, "BM")) {
        return "BMP";
    }
    if (looks_like_tiff(bytes)) {
        return "TIFF";
    }
    // The first four bytes hold the box size, so "ftyp" is looked for at offset 4 and the major
    // brand at 8. Brands other than those named count as HEIF.
    if (n >= 12 && starts_with(bytes, 4, "ftyp")) {
        if (starts_with(bytes, 8, "crx ")) {
            return "CR3";
        }
        if (starts_with(bytes, 8, "avif") || starts_with(bytes, 8, "avis")) {
            return "AVIF";
        }
        return "HEIF";
    }
    // SVG has no fixed signature, so the tag is searched for anywhere in the first 4096 bytes.
    // This loose test comes last so that a binary format containing the same letters is matched by
    // its own signature first.
    const std::string_view head(reinterpret_cast<const char*>(bytes.data()), std::min<std::size_t>(n, 4096));
    if (head.find("<svg") != std::string_view::npos) {
        return "SVG";
    }
    return {};
}

DocumentFileInfo extract_file_info(std::span<const std::uint8_t> bytes) {
    Builder builder;
    builder.info.format = sniff_metadata_format(bytes);
    builder.info.file_size = bytes.size();
    // Refers into the builder's own record, so it must not be used after the move at the end. A
    // format without a branch below keeps just its name and size.
    const std::string& format = builder.info.format;
    if (format == "JPEG") {
        builder.segment("SOI", 0, 2);
        extract_jpeg(bytes, builder, false);
    } else if (format == "PNG") {
        walk_png(builder, bytes);
    } else if (format == "GIF") {
        walk_gif(builder, bytes);
    } else if (format == "WebP") {
        walk_webp(builder, bytes);
    } else if (format == "TIFF") {
        walk_tiff(builder, bytes);
    } else if (format == "RAF") {
        extract_raf(bytes, builder);
    } else if (format == "BMP") {
        extract_bmp(bytes, builder);
    } else if (format == "JXL") {
        extract_jxl(bytes, builder);
    } else if (format == "HEIF" || format == "AVIF" || format == "CR3") {
        extract_bmff(bytes, builder);
    } else if (format == "PDF") {
        extract_pdf(bytes, builder);
    } else if (format == "SVG") {
        extract_svg(bytes, builder);
    } else if (format == "PDN") {
        // Extraction never fails: a graph that does not read leaves what was found before it.
        try {
            extract_pdn(bytes, builder);
        } catch (const std::exception&) {
        }
    }
    // A member is not moved implicitly on return; without std::move the whole record would be
    // copied.
    return std::move(builder.info);
}

DocumentFileInfo extract_file_info_from_path(const std::filesystem::path& path) {
    std::error_code error;
    // The error_code overload reports a missing file through error, where the other one would
    // throw.
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) {
        return {};
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return {};
    }
    const std::uint64_t wanted = size <= kWholeFileLimit ? size : kExaminedPrefix;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(wanted));
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A read may deliver less than was asked for. Shrinking to the delivered count keeps the
    // zero-filled rest from being walked as file content.
    bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
    DocumentFileInfo info = extract_file_info(bytes);
    // Replaces the span's length set by extract_file_info: for a 600 MiB file that would be 64
    // MiB.
    info.file_size = size;
    return info;
}

std::vector<std::uint8_t> inflate_zlib_capped(std::span<const std::uint8_t> zlib, std::size_t cap) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return {};
    }
    // zlib counts its input in a uInt, so longer input is clamped to what that type can hold.
    const std::size_t offered = std::min<std::size_t>(zlib.size(), std::numeric_limits<uInt>::max());
    stream.next_in = const_cast<Bytef*>(zlib.data());
    stream.avail_in = static_cast<uInt>(offered);
    std::vector<std::uint8_t> out;
    std::array<std::uint8_t, kInflateStep> step{};
    bool ok = false;
    // Each round offers a fresh output buffer, so the result can pass the cap by less than one
    // step and is trimmed afterwards. With a cap of 100000, two full rounds give 131072 bytes, cut
    // to 100000. The loop leaves by break, not return, so that inflateEnd is still reached.
    while (out.size() < cap) {
        stream.next_out = step.data();
        stream.avail_out = static_cast<uInt>(step.size());
        const int status = inflate(&stream, Z_NO_FLUSH);
        const std::size_t produced = step.size() - stream.avail_out;
        out.insert(out.end(), step.begin(), step.begin() + static_cast<std::ptrdiff_t>(produced));
        if (status == Z_STREAM_END) {
            ok = true;
            break;
        }
        // With output space free, this status means the input ran out before the stream ended.
        // What was inflated so far is kept.
        if (status == Z_BUF_ERROR) {
            ok = !out.empty();
            break;
        }
        if (status != Z_OK) {
            break;
        }
    }
    inflateEnd(&stream);
    if (out.size() > cap) {
        out.resize(cap);
    }
    // Reaching the cap also ends the loop with ok still false, so the size is tested too: only
    // output shorter than the cap is dropped as corrupt.
    if (!ok && out.size() < cap) {
        return {};
    }
    return out;
}

bool icc_profile_is_rgb(std::span<const std::uint8_t> profile) noexcept {
    return profile.size() >= 128 && starts_with(profile, 16, "RGB ");
}

std::string icc_color_space(std::span<const std::uint8_t> profile) {
    if (profile.size() < 128) {
        return {};
    }
    std::string space(reinterpret_cast<const char*>(profile.data() + 16), 4);
    // Signatures are padded to four characters, so "RGB " becomes "RGB" while "GRAY" stays whole.
    while (!space.empty() && space.back() == ' ') {
        space.pop_back();
    }
    return space;
}

}  // namespace velmor::metadata
