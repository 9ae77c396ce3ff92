/*
 * Rewrites a complete PDF held in memory, optionally with exact page sizes, Photoshop's private
 * layer data and password encryption. finish_pdf() opens the input as a File, copies its objects
 * into an Output under their old numbers and replaces those that change; added objects take
 * numbers above the highest existing one. Output encrypts while objects are added, so its security
 * must be set before the first of them, and its finish() then lays everything out with a single
 * cross-reference table. Problems are reported by exceptions, so a caller gets a whole file or
 * none.
 */
#include "formats/pdf/pdf_finish.h"

#include <sys/random.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "core/process/parallel_rows.h"
#include "core/process/worker_threads.h"
#include "formats/pdf/ciphers.h"
#include "formats/pdf/pdf_decryptor.h"
#include "formats/pdf/pdf_file.h"
#include "formats/pdf/pdf_serializer.h"
#include "formats/psd/photoshop_pdf_layers.h"

namespace velmor::pdf {

namespace {

const char kNotReadBack[] = "The PDF could not be finished: Velmor could not read back what it wrote.";
const char kTooLarge[] = "The PDF would pass the size its cross-reference table can address.";
const char kOnePage[] = "Layers for reopening are kept only in a PDF of one page.";

// In two's complement this is every bit set except the lowest two.
constexpr std::int32_t kAllPermissions = -4;
// What make_aes256_security() needs: a 32-byte file key, four 8-byte salts and 4 bytes for the end
// of /Perms, 32 + 32 + 4 = 68.
constexpr std::size_t kSecurityRandomBytes = 68;
constexpr std::size_t kIdentifierBytes = 16;

// The common exit for input or library results that the code cannot work with; being noreturn, it
// lets callers use the checked values afterwards without another branch.
[[noreturn]] void fail_read_back() { throw std::runtime_error(kNotReadBack); }

Object name(const char* text) { return Object(Object::Name{text}); }

Object string_of(std::string bytes) { return Object(Object::String{std::move(bytes)}); }

// The largest 64-bit value has 20 digits, so the buffer always suffices and the conversion result
// needs no check.
std::string decimal(std::uint64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// An object ready to be written: the body is already serialized and, where needed, encrypted, but
// lacks the "obj" and "endobj" lines that finish() puts around it.
struct NewObject {
    std::uint32_t object_number = 0;
    std::string body;
};

// Collects serialized objects in any order and writes the file at the end. Each number may be
// added once: finish() walks the sorted list in step with the numbers, and a duplicate would stop
// that walk, leaving later objects marked as free.
class Output {
public:
    // Borrowed, and null for a file without a password. It must outlive the add calls and must not
    // change between them, or parts of the file would be encrypted differently.
    const Aes256Security* security = nullptr;
    // With at least 16 bytes here the initialization vectors are derived from them, which makes
    // the output repeatable for the same input; otherwise each one is drawn from the system.
    std::vector<std::uint8_t> iv_seed;
    std::uint32_t iv_counter = 0;

    // Requires `security` to be set. Strings and streams share one counter, so the order in which
    // objects are added affects the bytes of a repeatable output.
    [[nodiscard]] std::vector<std::uint8_t> encrypt(std::span<const std::uint8_t> data) {
        std::vector<std::uint8_t> iv;
        if (iv_seed.size() >= 16) {
            iv.assign(iv_seed.begin(), iv_seed.begin() + 16);
            // The low two bytes of the counter are added to the last two bytes of the seed, each
            // wrapping by itself without a carry. Counter 258, or 0x0102, adds 2 to byte 15 and 1
            // to byte 14.
            iv[15] = static_cast<std::uint8_t>(iv[15] + (iv_counter & 0xFF));
            iv[14] = static_cast<std::uint8_t>(iv[14] + ((iv_counter >> 8) & 0xFF));
            ++iv_counter;
        } else {
            iv = secure_random_bytes(16);
        }
        std::vector<std::uint8_t> encrypted = aes_cbc_encrypt(security->file_key, iv, data);
        if (encrypted.empty()) {
            fail_read_back();
        }
        return encrypted;
    }

    [[nodiscard]] std::string encrypt_text(std::string_view text) {
        const std::vector<std::uint8_t> bytes =
            encrypt(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        return std::string(bytes.begin(), bytes.end());
    }

    // Takes the object by value, so encrypting its strings leaves the File's copy as it was.
    // `encrypt_strings` is false for the encryption dictionary, whose strings a reader needs in
    // the clear to derive the key.
    void add_object(std::uint32_t number, Object object, bool encrypt_strings) {
        if (encrypt_strings && security != nullptr) {
            object.transform_strings([this](std::string_view text) { return encrypt_text(text); });
        }
        NewObject added{number, {}};
        serialize_object(object, added.body);
        objects_.push_back(std::move(added));
    }

    void add_dictionary(std::uint32_t number, Dictionary dictionary, bool encrypt_strings) {
        add_object(number, Object(std::move(dictionary)), encrypt_strings);
    }

    // The data must already be encoded as the dictionary's "Filter" says, because encryption is
    // the last step when writing and the first to be undone when reading. Strings inside the
    // stream's dictionary are encrypted too.
    void add_stream(std::uint32_t number, Dictionary dictionary, std::span<const std::uint8_t> data) {
        std::vector<std::uint8_t> stored(data.begin(), data.end());
        if (security != nullptr) {
            stored = encrypt(stored);
            Object wrapped(std::move(dictionary));
            wrapped.transform_strings([this](std::string_view text) { return encrypt_text(text); });
            dictionary = *wrapped.dictionary();
        }
        // Set after encryption, since the initialization vector and the padding make the stored
        // data longer than the input. Any "Length" passed in is overwritten.
        dictionary["Length"] = Object(static_cast<std::int64_t>(stored.size()));
        NewObject added{number, serialized_dictionary(dictionary)};
        added.body += "\nstream\n";
        added.body.append(stored.begin(), stored.end());
        added.body += "\nendstream";
        objects_.push_back(std::move(added));
    }

    // Sorting puts the objects in the order the table needs. The offsets are taken while the text
    // grows, so nothing may be inserted before an object once it is written.
    [[nodiscard]] std::vector<std::uint8_t> finish(const std::string& version, Dictionary trailer) {
        std::sort(objects_.begin(), objects_.end(),
                  [](const NewObject& a, const NewObject& b) { return a.object_number < b.object_number; });
        // The comment line of four bytes above 127 marks the file as binary for programs that
        // would otherwise treat it as text.
        std::string out = "%PDF-" + version + "\n%\xE2\xE3\xCF\xD3\n";
        std::vector<std::uint64_t> offsets;
        offsets.reserve(objects_.size());
        for (const NewObject& object : objects_) {
            offsets.push_back(out.size());
            out += decimal(object.object_number);
            out += " 0 obj\n";
            out += object.body;
            out += "\nendobj\n";
        }
        // One more than the highest number, since the table begins at 0. Objects 1, 2 and 4 give a
        // count of 5, with entries 0 and 3 written as free.
        const std::uint64_t count = objects_.empty() ? 1 : std::uint64_t{objects_.back().object_number} + 1;
        const std::uint64_t xref_offset = out.size();
        out += "xref\n0 " + decimal(count) + "\n";
        std::size_t next = 0;
        for (std::uint64_t number = 0; number < count; ++number) {
            if (next < objects_.size() && objects_[next].object_number == number) {
                out += cross_reference_entry(offsets[next++]);
            } else {
                // Has to be 20 bytes long like the entries in use, because readers find an entry
                // by multiplying its index.
                out += "0000000000 65535 f \n";
            }
        }
        trailer["Size"] = Object(static_cast<std::int64_t>(count));
        // The trailer is serialized directly and does not pass through encrypt_text(), so the
        // strings of its "ID" stay readable.
        out += "trailer\n" + serialized_dictionary(trailer) + "\nstartxref\n" + decimal(xref_offset) + "\n%%EOF\n";
        return std::vector<std::uint8_t>(out.begin(), out.end());
    }

private:
    std::vector<NewObject> objects_;
};

// One zlib stream at level 6, the form "FlateDecode" reads. Large data is
// compressed in 1 MiB pieces side by side, each primed with the 32 KiB before
// it and ended on a byte boundary, and joined under one header and checksum:
// the same stream format, a few bytes longer, in a fraction of the time.
std::vector<std::uint8_t> mz_deflate(std::span<const std::uint8_t> data) {
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    constexpr std::size_t kWindow = 32768;
    const std::size_t pieces = (data.size() + kPiece - 1) / kPiece;
    // Below three pieces, that is up to 2 MiB, or with one thread, a single call does the work.
    // This also covers empty data, which has no pieces.
    if (pieces < 3 || hardware_worker_threads() < 2) {
        uLongf size = compressBound(static_cast<uLong>(data.size()));
        std::vector<std::uint8_t> out(size);
        if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 6) != Z_OK) {
            fail_read_back();
        }
        out.resize(size);
        return out;
    }
    std::vector<std::vector<std::uint8_t>> parts(pieces);
    std::vector<uLong> checksums(pieces);
    parallel_for_row_blocks(static_cast<int>(pieces), 1, hardware_worker_threads(), [&](int first, int end) {
        for (int index = first; index < end; ++index) {
            const std::size_t begin = static_cast<std::size_t>(index) * kPiece;
            const std::size_t length = std::min(kPiece, data.size() - begin);
            const bool last = static_cast<std::size_t>(index) + 1 == pieces;
            z_stream stream{};
            // Negative window bits select raw deflate data without header or checksum, as the
            // joined stream gets one of each from the code below.
            if (deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
                fail_read_back();
            }
            // Priming lets matches reach back into the previous piece, as they could in one
            // continuous stream. Pieces after the first begin at 1 MiB or later, so 32 KiB always
            // lie before them.
            if (begin > 0 &&
                deflateSetDictionary(&stream, data.data() + begin - kWindow, static_cast<uInt>(kWindow)) != Z_OK) {
                deflateEnd(&stream);
                fail_read_back();
            }
            std::vector<std::uint8_t>& out = parts[static_cast<std::size_t>(index)];
            // The extra 16 bytes leave room for the marker that a sync flush appends, so one call
            // to deflate() can finish the piece.
            out.resize(deflateBound(&stream, static_cast<uLong>(length)) + 16);
            stream.next_in = const_cast<Bytef*>(data.data() + begin);
            stream.avail_in = static_cast<uInt>(length);
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            // Only the last piece sets deflate's final-block mark. The others end with a sync
            // flush, which stops on a byte boundary, so the next piece can follow directly.
            const int result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
            const bool done = last ? result == Z_STREAM_END : result == Z_OK && stream.avail_in == 0;
            out.resize(out.size() - stream.avail_out);
            deflateEnd(&stream);
            if (!done) {
                fail_read_back();
            }
            // Workers write to the slot of their own index only, so the shared vectors, sized
            // beforehand, need no lock.
            checksums[static_cast<std::size_t>(index)] =
                adler32(adler32(0L, Z_NULL, 0), data.data() + begin, static_cast<uInt>(length));
        }
    });
    // Two header bytes and four checksum bytes.
    std::size_t total = 6;
    for (const std::vector<std::uint8_t>& part : parts) {
        total += part.size();
    }
    std::vector<std::uint8_t> out;
    out.reserve(total);
    // The usual two bytes that open a zlib stream with a 32 KiB window and default compression.
    out.push_back(0x78);
    out.push_back(0x9C);
    uLong checksum = checksums.front();
    for (std::size_t index = 0; index < pieces; ++index) {
        out.insert(out.end(), parts[index].begin(), parts[index].end());
        if (index > 0) {
            const std::size_t length = std::min(kPiece, data.size() - index * kPiece);
            // Combining needs the length of the piece being appended, so the pieces go in order
            // and the short last one passes its real length. The result equals the Adler-32 of the
            // whole data.
            checksum = adler32_combine(checksum, checksums[index], static_cast<z_off_t>(length));
        }
    }
    // The checksum is stored with its highest byte first.
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(checksum >> shift));
    }
    return out;
}

// The single page's object number, through a chain of one-kid tree nodes.
std::uint32_t single_page_number(const File& file) {
    if (file.pages.size() != 1) {
        throw std::runtime_error(kOnePage);
    }
    const Object* current = &file.catalog().get("Pages");
    // The step limit ends a tree whose nodes refer back to each other.
    for (int step = 0; step < 32; ++step) {
        const std::optional<Reference> reference = current->reference();
        const Object& node = file.resolve(*current);
        if (node.dictionary() == nullptr) {
            break;
        }
        if (file.get(node, "Type").name() == "Page") {
            // A page written directly into "Kids" has no object number under which it could be
            // replaced, so the search fails.
            if (!reference) {
                break;
            }
            return reference->number;
        }
        const Array* kids = file.resolve(node.get("Kids")).array();
        if (kids == nullptr || kids->size() != 1) {
            break;
        }
        current = &kids->front();
    }
    fail_read_back();
}

// Page object numbers in page-tree order; what is no indirect page is skipped.
void collect_page_numbers(const File& file, const Object& node, int depth, std::vector<std::uint32_t>& out) {
    // Stops trees that contain themselves; nodes deeper than this contribute no pages, which the
    // count check in exact_size_pages() then notices.
    if (depth > 64) {
        return;
    }
    const Object& resolved = file.resolve(node);
    if (resolved.dictionary() == nullptr) {
        return;
    }
    if (file.get(resolved, "Type").name() == "Page") {
        if (const std::optional<Reference> reference = node.reference()) {
            out.push_back(reference->number);
        }
        return;
    }
    if (const Array* kids = file.resolve(resolved.get("Kids")).array()) {
        for (const Object& kid : *kids) {
            collect_page_numbers(file, kid, depth + 1, out);
        }
    }
}

std::string number_text(double value) {
    std::string out;
    serialize_object(Object(value), out);
    return out;
}

// The pages whose boxes change: their new dictionaries, and the scaling
// stream each gets before its content, numbered from `next`.
std::map<std::uint32_t, Object> exact_size_pages(const File& file, const std::vector<std::array<double, 2>>& sizes,
                                                 Output& output, std::uint32_t& next) {
    std::map<std::uint32_t, Object> changed;
    if (sizes.empty()) {
        return changed;
    }
    std::vector<std::uint32_t> numbers;
    collect_page_numbers(file, file.catalog().get("Pages"), 0, numbers);
    // Sizes, page numbers and File::pages are matched by position, so all three must have the same
    // length. A page without a number of its own makes the lists differ and ends here.
    if (numbers.size() != sizes.size() || file.pages.size() != sizes.size()) {
        fail_read_back();
    }
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const auto [width, height] = sizes[i];
        const std::array<double, 4>& box = file.pages[i].media_box;
        const double old_width = box[2] - box[0];
        const double old_height = box[3] - box[1];
        const Object& page = file.object(Reference{numbers[i], 0});
        // The negated comparisons also refuse NaN, for which a plain `<= 0` would be false.
        // Positive old sizes keep the divisions below defined.
        if (!(width > 0) || !(height > 0) || !(old_width > 0) || !(old_height > 0) || page.dictionary() == nullptr) {
            fail_read_back();
        }
        // A page that already has the size and starts at the origin is left out of the result, so
        // it is copied unchanged.
        if (std::abs(width - old_width) < 1e-6 && std::abs(height - old_height) < 1e-6 && box[0] == 0 && box[1] == 0) {
            continue;
        }
        const double sx = width / old_width;
        const double sy = height / old_height;
        // Scales and moves the old box onto one that starts at 0, 0. A box of 10, 20, 110, 220 and
        // a size of 200 by 400 give "2 0 0 2 -20 -40 cm", which takes 10, 20 to 0, 0 and 110, 220
        // to 200, 400.
        const std::string scale = number_text(sx) + " 0 0 " + number_text(sy) + " " + number_text(-box[0] * sx) + " " +
                                  number_text(-box[1] * sy) + " cm\n";
        output.add_stream(next, Dictionary{}, std::span(reinterpret_cast<const std::uint8_t*>(scale.data()), scale.size()));
        Dictionary dictionary = *page.dictionary();
        // The scaling stream must come first, since a transformation affects only what is drawn
        // after it. Existing content stays in its own objects and is merely listed behind it.
        Array contents{Object(Reference{next, 0})};
        const Object& old = dictionary["Contents"];
        if (const Array* parts = file.resolve(old).array()) {
            contents.insert(contents.end(), parts->begin(), parts->end());
        } else if (!old.is_null()) {
            contents.push_back(old);
        }
        dictionary["Contents"] = Object(std::move(contents));
        const Object exact(Array{Object(0), Object(0), Object(width), Object(height)});
        dictionary["MediaBox"] = exact;
        // These boxes would still be in the old coordinates, so those present get the new page
        // area as well; absent ones are not added.
        for (const char* key : {"CropBox", "TrimBox", "BleedBox", "ArtBox"}) {
            if (dictionary.count(key) != 0) {
                dictionary[key] = exact;
            }
        }
        // The page is not added to the output here: finish_pdf() writes it in place of the
        // original, so that its number occurs once and later changes can build on it.
        changed.emplace(numbers[i], Object(std::move(dictionary)));
        ++next;
    }
    return changed;
}

// The colour space is a device one by default; add_photoshop_layers() replaces it for the
// composite when a profile exists. The data must be compressed by mz_deflate() to match the filter
// named here.
Dictionary layer_image_dictionary(const psd::PhotoshopPdfLayers& layers, int channels) {
    return Dictionary{{"Type", name("XObject")},
                      {"Subtype", name("Image")},
                      {"Width", Object(static_cast<std::int64_t>(layers.width))},
                      {"Height", Object(static_cast<std::int64_t>(layers.height))},
                      {"BitsPerComponent", Object(static_cast<std::int64_t>(layers.depth))},
                      {"Filter", name("FlateDecode")},
                      {"ColorSpace", name(channels == 1 ? "DeviceGray" : "DeviceRGB")}};
}

// Describes what Output::encrypt() does, so the two must change together. The key length appears
// twice in different units, 256 bits for the dictionary and 32 bytes for the crypt filter.
Dictionary encryption_dictionary(const Aes256Security& security) {
    Dictionary filter{
        {"Type", name("CryptFilter")}, {"CFM", name("AESV3")}, {"AuthEvent", name("DocOpen")}, {"Length", Object(32)}};
    return Dictionary{{"Filter", name("Standard")},
                      {"V", Object(5)},
                      {"R", Object(6)},
                      {"Length", Object(256)},
                      {"CF", Object(Dictionary{{"StdCF", Object(std::move(filter))}})},
                      {"StmF", name("StdCF")},
                      {"StrF", name("StdCF")},
                      {"O", string_of(security.o)},
                      {"U", string_of(security.u)},
                      {"OE", string_of(security.oe)},
                      {"UE", string_of(security.ue)},
                      {"Perms", string_of(security.perms)},
                      {"P", Object(security.permissions)},
                      {"EncryptMetadata", Object(true)}};
}

// The layer objects from `next` on, and the page again under its own number
// with Photoshop's private data.
void add_photoshop_layers(Output& output, std::uint32_t page_number, const Object& page, const psd::PhotoshopPdfLayers& layers,
                          const std::string& date, std::uint32_t& next) {
    const std::size_t bps = layers.depth / 8;
    const std::size_t samples = std::size_t{layers.width} * layers.height;
    const std::size_t plane_bytes = samples * bps;
    // Checked before any object is added: three planes of 8 or 16 bits per sample, each with at
    // least the bytes that the loop below reads. Longer planes are accepted and their surplus is
    // ignored.
    if (layers.composite_planes.size() != 3 || (bps != 1 && bps != 2) ||
        std::any_of(layers.composite_planes.begin(), layers.composite_planes.end(),
                    [&](const std::vector<std::uint8_t>& plane) { return plane.size() < plane_bytes; })) {
        fail_read_back();
    }
    // Counts up as the optional profile and alpha objects are added, so the numbers stay without
    // gaps when one is absent. The caller's `next` moves at the end.
    std::uint32_t n = next;
    Dictionary composite = layer_image_dictionary(layers, 3);
    if (!layers.icc_profile.empty()) {
        output.add_stream(n, Dictionary{{"N", Object(3)}, {"Filter", name("FlateDecode")}},
                          mz_deflate(layers.icc_profile));
        composite["ColorSpace"] = Object(Array{name("ICCBased"), Object(Reference{n, 0})});
        ++n;
    }
    if (!layers.alpha_plane.empty()) {
        if (layers.alpha_plane.size() < plane_bytes) {
            fail_read_back();
        }
        output.add_stream(n, layer_image_dictionary(layers, 1),
                          mz_deflate(std::span(layers.alpha_plane).first(plane_bytes)));
        // Links the alpha plane as the composite's soft mask, so viewers show the transparency.
        composite["SMask"] = Object(Reference{n, 0});
        ++n;
    }
    std::vector<std::uint8_t> interleaved(plane_bytes * 3);
    const std::size_t width = layers.width;
    parallel_for_row_bands(static_cast<int>(layers.height), hardware_worker_threads(), 64, [&](int first, int end) {
        for (std::size_t i = static_cast<std::size_t>(first) * width; i < static_cast<std::size_t>(end) * width; ++i) {
            for (std::size_t c = 0; c < 3; ++c) {
                // Sample c of pixel i goes to (i * 3 + c) * bps. With 2 bytes per sample, channel
                // 1 of pixel 5 is copied from byte 10 of its plane to byte 32. Bands cover
                // separate pixels, so threads never write the same bytes.
                std::memcpy(interleaved.data() + (i * 3 + c) * bps, layers.composite_planes[c].data() + i * bps, bps);
            }
        }
    });
    output.add_stream(n, std::move(composite), mz_deflate(interleaved));
    output.add_stream(n + 1, Dictionary{{"Filter", name("FlateDecode")}}, mz_deflate(layers.image_resources));
    output.add_stream(n + 2, Dictionary{{"Filter", name("FlateDecode")}}, mz_deflate(layers.document_data));
    Dictionary data{{"CompositeImage", Object(Reference{n, 0})},
                    {"ImageResources", Object(Reference{n + 1, 0})},
                    {"StandardImageFileData", Object(Reference{n + 2, 0})},
                    {"StandardImageFileLength", Object(static_cast<std::int64_t>(layers.document_data.size()))},
                    {"RoundTrip", Object(true)},
                    {"SaveTransparency", Object(!layers.alpha_plane.empty())}};
    output.add_dictionary(n + 3, std::move(data), true);
    if (page.dictionary() == nullptr) {
        fail_read_back();
    }
    Dictionary changed = *page.dictionary();
    Dictionary photoshop{{"LastModified", string_of(date)}, {"Private", Object(Reference{n + 3, 0})}};
    // Replaces any "PieceInfo" the page had. The page and the private data get the same date, so a
    // reader that compares the two finds them in agreement.
    changed["PieceInfo"] = Object(Dictionary{{"AdobePhotoshop", Object(std::move(photoshop))}});
    changed["LastModified"] = string_of(date);
    output.add_dictionary(page_number, std::move(changed), true);
    // Four numbers were used from n on: composite, resources, document data and the dictionary
    // that ties them together.
    next = n + 4;
}

}  // namespace

// When this is false, finish_pdf() would have nothing to change in the document's content, so a
// caller can keep the bytes it has.
bool finish_needed(const FinishOptions& options) {
    return options.photoshop_layers != nullptr || !options.password.empty() || !options.page_sizes.empty();
}

std::string pdf_date_now() {
    // Rounded down to whole seconds first, so that the day and the time of day come from the same
    // instant. The system clock counts in UTC, hence the "Z" at the end.
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    const auto day = std::chrono::floor<std::chrono::days>(now);
    const std::chrono::year_month_day date(day);
    const std::chrono::hh_mm_ss time(now - day);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "D:%04d%02u%02u%02d%02d%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return buffer;
}

// getrandom() may deliver fewer bytes than asked or be interrupted by a signal, so the loop
// continues until the buffer is full. Any other error throws, and no partly filled buffer is
// returned.
std::vector<std::uint8_t> secure_random_bytes(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    std::size_t filled = 0;
    while (filled < count) {
        const ssize_t got = getrandom(bytes.data() + filled, count - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        filled += static_cast<std::size_t>(got);
    }
    return bytes;
}

std::string cross_reference_entry(std::uint64_t offset) {
    // The offset field has ten digits, so 9,999,999,999 is the largest that fits. The check also
    // keeps the padding length below from wrapping.
    if (offset >= 10000000000ULL) {
        throw std::runtime_error(kTooLarge);
    }
    std::string digits = decimal(offset);
    // Offset 1234 gives "0000001234 00000 n" followed by a space and a line feed; the space brings
    // the entry to the required 20 bytes.
    return std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
}

// Reads the input without a password and refuses an encrypted one, since its objects are copied in
// the clear and encrypted anew at most once. A root given as a direct dictionary is refused too,
// because the new trailer refers to it by number.
std::vector<std::uint8_t> finish_pdf(std::span<const std::uint8_t> pdf, const FinishOptions& options) {
    std::optional<File> file = File::open(std::vector<std::uint8_t>(pdf.begin(), pdf.end()), nullptr, {});
    if (!file || file->encrypted || file->catalog().dictionary() == nullptr || file->trailer.dictionary() == nullptr) {
        fail_read_back();
    }
    const std::optional<Reference> root = file->trailer.get("Root").reference();
    if (!root) {
        fail_read_back();
    }

    Output output;
    std::optional<Aes256Security> security;
    std::vector<std::uint8_t> identifier;
    const bool protect = !options.password.empty();
    if (protect) {
        std::vector<std::uint8_t> material;
        // With 84 or more bytes given, the first 68 make the key material and the next 16 the
        // identifier, which also seeds the initialization vectors, so that equal input gives equal
        // output. With fewer, the given bytes are ignored and the system supplies everything.
        if (options.random_bytes.size() >= kSecurityRandomBytes + kIdentifierBytes) {
            material.assign(options.random_bytes.begin(), options.random_bytes.begin() + kSecurityRandomBytes);
            identifier.assign(options.random_bytes.begin() + kSecurityRandomBytes,
                              options.random_bytes.begin() + kSecurityRandomBytes + kIdentifierBytes);
            output.iv_seed = identifier;
        } else {
            material = secure_random_bytes(kSecurityRandomBytes);
            identifier = secure_random_bytes(kIdentifierBytes);
        }
        // The one password serves as both user and owner password.
        security = make_aes256_security(options.password, options.password, material, kAllPermissions);
        if (!security) {
            fail_read_back();
        }
        // Points into the local optional, which must not be reassigned while objects are being
        // added.
        output.security = &*security;
    }

    std::uint32_t page_number = 0;
    if (options.photoshop_layers != nullptr) {
        page_number = single_page_number(*file);
    }
    // Taken before anything is added and in ascending order, so the last number is the highest and
    // the loop below visits just the objects of the input.
    const std::vector<std::uint32_t> numbers = file->object_numbers();
    std::uint32_t next = numbers.empty() ? 1 : numbers.back() + 1;
    const std::string date = options.last_modified.empty() ? pdf_date_now() : options.last_modified;
    // Adds the scaling streams and moves `next` past them before the loop, where the layer objects
    // are numbered after them.
    const std::map<std::uint32_t, Object> resized = exact_size_pages(*file, options.page_sizes, output, next);
    for (const std::uint32_t number : numbers) {
        // Number 0 is reserved for the head of the free list in the cross-reference table.
        if (number == 0) {
            continue;
        }
        const auto replaced = resized.find(number);
        // A resized page replaces the original before the cases below, so page sizes and layers
        // can be combined on one page.
        const Object& object = replaced != resized.end() ? replaced->second : file->object(Reference{number, 0});
        if (object.is_null()) {
            continue;
        }
        if (object.stream() != nullptr) {
            const std::string_view type = file->get(object, "Type").name();
            // The objects packed in an object stream are listed and written individually, and
            // finish() writes a new table, so both containers would be outdated duplicates.
            if (type == "ObjStm" || type == "XRef") {
                continue;
            }
            Dictionary dictionary = *object.dictionary();
            // add_stream() sets the length itself. The bytes are copied as stored, with their
            // filters kept, so images are not compressed a second time.
            dictionary.erase("Length");
            output.add_stream(number, std::move(dictionary), file->raw_stream_bytes(object));
        } else if (options.photoshop_layers != nullptr && number == page_number) {
            add_photoshop_layers(output, number, object, *options.photoshop_layers, date, next);
        } else if (protect && number == root->number && object.dictionary() != nullptr) {
            Dictionary catalog = *object.dictionary();
            Dictionary adobe{{"BaseVersion", name("1.7")}, {"ExtensionLevel", Object(8)}};
            // Declares the extension to PDF 1.7 that covers revision 6 encryption. An "Extensions"
            // entry already in the catalog is replaced.
            catalog["Extensions"] = Object(Dictionary{{"ADBE", Object(std::move(adobe))}});
            output.add_dictionary(number, std::move(catalog), true);
        } else {
            output.add_object(number, object, true);
        }
    }

    // Built afresh instead of copied, as entries such as "Prev" describe the sections of the input
    // and would send readers to offsets that no longer apply.
    Dictionary trailer{{"Root", Object(*root)}};
    if (const std::optional<Reference> info = file->trailer.get("Info").reference()) {
        trailer["Info"] = Object(*info);
    }
    std::string version = file->version.empty() ? std::string("1.4") : file->version;
    if (protect) {
        // Takes the first number left over by all other additions; `next` need not move, as
        // nothing is added after it. Its strings are stored unencrypted.
        output.add_dictionary(next, encryption_dictionary(*security), false);
        trailer["Encrypt"] = Object(Reference{next, 0});
        const std::string id(identifier.begin(), identifier.end());
        trailer["ID"] = Object(Array{string_of(id), string_of(id)});
        // Compared as text, which orders versions of one digit, a dot and one digit correctly:
        // "1.4" is raised, while "2.0" stays.
        if (version < "1.7") {
            version = "1.7";
        }
    } else if (file->trailer.get("ID").array() != nullptr) {
        trailer["ID"] = file->trailer.get("ID");
    }
    return output.finish(version, std::move(trailer));
}

}  // namespace velmor::pdf
