/*
 * Turns a finished PDF whose transparency groups were written as pages of their own into one where
 * they are form XObjects drawn from other content with blend mode, opacity and soft mask. The plan
 * says which page holds which group, and markers in the content streams say where each is drawn.
 * The work first checks the file, the plan and the pages, then builds new objects and replacement
 * bodies by object number, and last copies the file object by object with a fresh cross-reference
 * table. Object numbers stay as they were, so references in copied objects still hold. A failed
 * check returns false before the caller's bytes are exchanged.
 */
#include "formats/pdf/pdf_transparency_groups.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <set>
#include <span>
#include <string_view>
#include <utility>

#include "formats/pdf/pdf_file.h"
#include "formats/pdf/pdf_finish.h"
#include "formats/pdf/pdf_serializer.h"

namespace velmor::pdf {

namespace {

constexpr std::uint64_t kMaxEntries = 50000000;
// The first offset that no longer fits the ten digits of a cross-reference entry.
constexpr std::uint64_t kMaxOffset = 10000000000ULL;

// 24 characters are enough for any 64-bit value, which has at most 20 digits.
std::string decimal(std::uint64_t value) {
    char buffer[24];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

bool is_space(std::uint8_t byte) noexcept { return byte == ' ' || byte == '\r' || byte == '\n'; }

void skip_space(std::span<const std::uint8_t> bytes, std::size_t& pos) noexcept {
    while (pos < bytes.size() && is_space(bytes[pos])) {
        ++pos;
    }
}

bool is_digit(std::uint8_t byte) noexcept { return byte >= '0' && byte <= '9'; }

// Skips blanks and line ends, then reads at most 18 digits.
bool read_digits(std::span<const std::uint8_t> bytes, std::size_t& pos, std::uint64_t& value) noexcept {
    skip_space(bytes, pos);
    value = 0;
    int digits = 0;
    // Eighteen digits stay below 2^64, so the value can't overflow. Digits beyond that are left at
    // `pos`.
    while (digits < 18 && pos < bytes.size() && is_digit(bytes[pos])) {
        value = value * 10 + (bytes[pos++] - '0');
        ++digits;
    }
    return digits > 0;
}

// Testing `pos` first keeps the unsigned subtraction from wrapping.
bool has_text(std::span<const std::uint8_t> bytes, std::size_t pos, std::string_view text) noexcept {
    return pos <= bytes.size() && bytes.size() - pos >= text.size() &&
           std::memcmp(bytes.data() + pos, text.data(), text.size()) == 0;
}

// `dictionary` holds bare entries without the angle brackets. The line feed before endstream is
// not part of /Length.
std::string stream_object(const std::string& dictionary, std::span<const std::uint8_t> data) {
    std::string body = "<< " + dictionary + " /Length " + decimal(data.size()) + " >>\nstream\n";
    body.append(reinterpret_cast<const char*>(data.data()), data.size());
    body += "\nendstream";
    return body;
}

std::string stream_object(const std::string& dictionary, std::string_view data) {
    return stream_object(dictionary, std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

// zlib-format data at level 6; empty when compression fails.
std::vector<std::uint8_t> deflated(std::span<const std::uint8_t> data) {
    // compressBound gives the worst case, and compress2 then sets `size` to the bytes really
    // written. Even empty input gives a few bytes of zlib data, so callers can take an empty
    // result as failure.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::vector<std::uint8_t> out(size);
    if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 6) != Z_OK) {
        return {};
    }
    out.resize(size);
    return out;
}

// Needs four numbers; the page loop checks the media box for that.
std::string box_text(const std::vector<double>& box) {
    return "[" + pdf_real_text(box[0]) + " " + pdf_real_text(box[1]) + " " + pdf_real_text(box[2]) + " " +
           pdf_real_text(box[3]) + "]";
}

std::string reference_text(Reference reference) {
    return decimal(reference.number) + " " + decimal(reference.generation) + " R";
}

// What the checking pass learns about one page and the building pass uses. `group` is set when the
// page carries a group's content rather than a page of the document.
struct PageInfo {
    Reference page;
    Reference contents;
    Reference resources;
    std::optional<std::uint32_t> group;
    std::vector<double> media_box;
    RewrittenContent rewritten;
};

// Free entries hold no offset. `startxref` is where the table begins and so also where the last
// object's bytes end.
struct CrossReference {
    std::vector<std::optional<std::uint64_t>> offsets;  // by object number
    std::uint64_t startxref = 0;
};

// Accepts one plain table that starts at object 0 and runs straight into the trailer.
// Cross-reference streams and tables in several sections give nullopt, because the rewrite needs
// every object's place from this one table.
std::optional<CrossReference> read_cross_reference(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 9) {
        return std::nullopt;
    }
    constexpr std::string_view kStart = "startxref";
    // Starts one past the last possible place because the loop steps back before it tests. The
    // search from the end finds the last startxref; the length check above keeps this from
    // wrapping.
    std::size_t at = bytes.size() - kStart.size() + 1;
    do {
        --at;
    } while (at > 0 && !has_text(bytes, at, kStart));
    if (!has_text(bytes, at, kStart)) {
        return std::nullopt;
    }
    CrossReference table;
    std::size_t pos = at + kStart.size();
    std::uint64_t first = 0;
    std::uint64_t count = 0;
    if (!read_digits(bytes, pos, table.startxref) || table.startxref > bytes.size() ||
        !has_text(bytes, table.startxref, "xref")) {
        return std::nullopt;
    }
    pos = table.startxref + 4;
    if (!read_digits(bytes, pos, first) || first != 0 || !read_digits(bytes, pos, count) || count < 1 ||
        count > kMaxEntries) {
        return std::nullopt;
    }
    skip_space(bytes, pos);
    // Each entry takes 20 bytes. Dividing the rest of the file instead of multiplying the count
    // avoids overflow, and it keeps the reads below in bounds before anything is allocated.
    if ((bytes.size() - pos) / 20 < count) {
        return std::nullopt;
    }
    table.offsets.resize(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        // An entry is ten offset digits, a blank, five generation digits, a blank and the type
        // letter, which puts the letter at index 17.
        const std::uint8_t* entry = bytes.data() + pos + 20 * i;
        std::uint64_t offset = 0;
        for (int d = 0; d < 10; ++d) {
            if (!is_digit(entry[d])) {
                return std::nullopt;
            }
            offset = offset * 10 + (entry[d] - '0');
        }
        if (entry[17] == 'n') {
            // Objects must lie before the table, since the copy later takes the table's start as
            // the end of the last one.
            if (offset >= table.startxref) {
                return std::nullopt;
            }
            table.offsets[i] = offset;
        } else if (entry[17] != 'f') {
            return std::nullopt;
        }
    }
    pos += 20 * count;
    skip_space(bytes, pos);
    // A second section would stand here in place of the trailer.
    if (!has_text(bytes, pos, "trailer")) {
        return std::nullopt;
    }
    return table;
}

bool valid_group(const TransparencyGroup& group) {
    // The blend mode is written into the file as a bare PDF name, so only letters are let through.
    if (group.blend_mode.empty() || !std::all_of(group.blend_mode.begin(), group.blend_mode.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        })) {
        return false;
    }
    if (const auto& mask = group.soft_mask) {
        // One byte per pixel. The product is taken in 64 bits so that large sides don't overflow.
        return mask->width >= 1 && mask->height >= 1 &&
               mask->pixels.size() == std::uint64_t(mask->width) * std::uint64_t(mask->height);
    }
    return true;
}

}  // namespace

// Returns true with `bytes` rewritten, or untouched when the plan has no groups. On false the
// caller still has its old file, as the new one is built in `out` and moved over at the end.
bool apply_transparency_groups(std::vector<std::uint8_t>& bytes, const TransparencyPlan& plan) {
    if (plan.groups.empty()) {
        return true;
    }
    std::vector<std::string> warnings;
    const std::optional<File> file = File::open(bytes, &warnings, {});
    // A warning on opening counts as failure, because objects are copied by their exact offsets.
    if (!file || file->encrypted || !warnings.empty()) {
        return false;
    }
    const std::optional<CrossReference> table = read_cross_reference(bytes);
    if (!table) {
        return false;
    }

    std::map<std::uint32_t, const TransparencyGroup*> groups;
    for (const TransparencyGroup& group : plan.groups) {
        // A repeated id fails as well, since emplace reports that the key was there.
        if (!valid_group(group) || !groups.emplace(group.id, &group).second) {
            return false;
        }
    }

    const std::optional<Reference> pages_ref = file->catalog().get("Pages").reference();
    if (!pages_ref) {
        return false;
    }
    const Object& pages_object = file->object(*pages_ref);
    // The page tree must be flat: entry i of Kids is matched with entry i of plan.pages.
    const Array* kids = file->get(pages_object, "Kids").array();
    if (pages_object.dictionary() == nullptr || pages_object.stream() != nullptr || kids == nullptr ||
        kids->size() != plan.pages.size()) {
        return false;
    }

    std::vector<PageInfo> pages;
    std::set<std::uint32_t> numbers_seen;
    std::map<std::uint32_t, std::size_t> group_page;
    for (std::size_t i = 0; i < kids->size(); ++i) {
        PageInfo info;
        const std::optional<Reference> page_ref = (*kids)[i].reference();
        if (!page_ref) {
            return false;
        }
        info.page = *page_ref;
        const Object& page = file->object(info.page);
        // Both must be references: the contents object is replaced under its own number, and a
        // group's form points to the page's resources.
        const std::optional<Reference> contents = page.get("Contents").reference();
        const std::optional<Reference> resources = page.get("Resources").reference();
        info.media_box = file->numbers(page.get("MediaBox"));
        if (!contents || !resources || info.media_box.size() != 4 || file->get(page, "Type").name() != "Page") {
            return false;
        }
        info.contents = *contents;
        info.resources = *resources;
        // A page or content object used twice would need two different replacements under one
        // number.
        if (!numbers_seen.insert(info.page.number).second || !numbers_seen.insert(info.contents.number).second) {
            return false;
        }
        info.group = plan.pages[i];
        // The group must be in the plan and may not have a page already.
        if (info.group && (!groups.contains(*info.group) || !group_page.emplace(*info.group, i).second)) {
            return false;
        }
        const Object& content = file->object(info.contents);
        if (content.stream() == nullptr) {
            return false;
        }
        const std::vector<FilterStep> chain = file->filter_chain(content);
        // Content must be raw or packed with Flate alone, so that the markers can be read in plain
        // text.
        if (!chain.empty() && (chain.size() != 1 || chain.front().kind != FilterKind::flate)) {
            return false;
        }
        const DecodeResult decoded = file->stream_data(content);
        if (!decoded.warning.empty() || decoded.codec != FilterKind::none) {
            return false;
        }
        // The result carries the content to write back, the numbers of the groups it draws and the
        // base matrix used for soft masks.
        info.rewritten = rewrite_markers(decoded.data);
        if (!info.rewritten.ok) {
            return false;
        }
        pages.push_back(std::move(info));
    }
    // Each group needs a page of its own, and at least one page must be left over for the
    // document.
    if (group_page.size() != groups.size() || pages.empty() || group_page.size() == pages.size()) {
        return false;
    }

    // Every planned group must be invoked once: a group whose marker is on
    // no page would lose its content.
    std::set<std::uint32_t> referenced;
    for (const PageInfo& page : pages) {
        for (const std::uint32_t number : page.rewritten.group_numbers) {
            if (!groups.contains(number) || !referenced.insert(number).second) {
                return false;
            }
        }
    }
    // The ids are known and distinct by now, so equal sizes mean that no group is left out.
    if (referenced.size() != groups.size()) {
        return false;
    }

    const auto old_size = static_cast<std::uint32_t>(table->offsets.size());
    // New objects are numbered on from the old table. With 12 entries, a group with a mask takes
    // 12 for the image, 13 for the mask form and 14 for its graphics state; a group without one
    // takes a single number.
    std::uint32_t next = old_size;
    std::vector<std::pair<std::uint32_t, std::string>> new_objects;
    std::map<std::uint32_t, std::uint32_t> state_object;
    for (const std::uint32_t number : referenced) {
        const TransparencyGroup& group = *groups.at(number);
        // The page that holds the group's content, not the one that draws it. Its media box and
        // base matrix also frame the mask.
        const PageInfo& page = pages[group_page.at(number)];
        std::string state = "<< /Type /ExtGState /BM /" + group.blend_mode + " /ca " +
                            pdf_real_text(std::clamp(group.opacity, 0.0, 1.0)) + " /AIS false";
        if (const auto& mask = group.soft_mask) {
            const std::vector<std::uint8_t> packed = deflated(mask->pixels);
            if (packed.empty()) {
                return false;
            }
            const std::uint32_t image = next++;
            new_objects.emplace_back(
                image, stream_object("/Type /XObject /Subtype /Image /Width " + decimal(mask->width) + " /Height " +
                                         decimal(mask->height) +
                                         " /ColorSpace /DeviceGray /BitsPerComponent 8 "
                                         "/Filter /FlateDecode",
                                     packed));
            const std::uint32_t form = next++;
            // The later cm acts first, so the mask's matrix places the image's unit square and the
            // base matrix then maps the result.
            const std::string drawing =
                "q " + matrix_text(page.rewritten.base_matrix) + " cm " + matrix_text(mask->matrix) + " cm /Im0 Do Q\n";
            new_objects.emplace_back(
                form, stream_object("/Type /XObject /Subtype /Form /FormType 1 /BBox " + box_text(page.media_box) +
                                        " /Group << /S /Transparency /CS /DeviceGray /I true >> /Resources << "
                                        "/XObject << /Im0 " +
                                        decimal(image) + " 0 R >> >>",
                                    drawing));
            // A luminosity mask takes its alpha from the form's brightness. /BC is the level where
            // the image doesn't paint, scaled from 0-255 to 0-1, so 51 becomes 0.2.
            state += " /SMask << /Type /Mask /S /Luminosity /G " + decimal(form) + " 0 R /BC [" +
                     pdf_real_text(mask->backdrop / 255.0) + "] >>";
        }
        state += " >>";
        state_object[number] = next;
        new_objects.emplace_back(next++, std::move(state));
    }

    // New bodies by object number, written in place of the old bytes. Objects not listed here are
    // copied as they are.
    std::map<std::uint32_t, std::string> replacements;
    Array new_kids;
    for (const PageInfo& page : pages) {
        const bool group_form = page.group && referenced.contains(*page.group);
        const std::vector<std::uint32_t>& invoked = page.rewritten.group_numbers;
        // An ordinary page that draws no groups keeps its content stream byte for byte.
        if (group_form || !invoked.empty()) {
            const std::string& content = page.rewritten.content;
            const std::vector<std::uint8_t> packed =
                deflated(std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
            if (packed.empty()) {
                return false;
            }
            std::string dictionary = "/Filter /FlateDecode";
            // The group's content object turns into the form itself under its old number, so the
            // invoking resources can use the page's contents reference. It shares the page's
            // resources by reference.
            if (group_form) {
                dictionary = "/Type /XObject /Subtype /Form /FormType 1 /BBox " + box_text(page.media_box) +
                             " /Group << /S /Transparency /CS /DeviceRGB /I " +
                             (groups.at(*page.group)->isolated ? "true" : "false") + " >> /Resources " +
                             reference_text(page.resources) + " /Filter /FlateDecode";
            }
            replacements[page.contents.number] = stream_object(dictionary, packed);
        }
        // The names that the rewritten content uses must be found in this page's resources. A
        // group that draws other groups needs this too.
        if (!invoked.empty()) {
            const Object& resources = file->object(page.resources);
            if (resources.dictionary() == nullptr || resources.stream() != nullptr) {
                return false;
            }
            Dictionary copy = *resources.dictionary();
            // Gives a copy, whether the entry is direct or a reference, and an empty dictionary
            // when there is none. The additions go into the new resources, which leaves a shared
            // original as it was.
            const auto sub = [&](std::string_view key) {
                const Dictionary* found = file->get(resources, key).dictionary();
                return found != nullptr && file->get(resources, key).stream() == nullptr ? *found : Dictionary{};
            };
            Dictionary states = sub("ExtGState");
            Dictionary forms = sub("XObject");
            for (const std::uint32_t number : invoked) {
                states[group_state_name(number)] = Object(Reference{state_object.at(number), 0});
                forms[group_form_name(number)] = Object(pages[group_page.at(number)].contents);
            }
            copy["ExtGState"] = Object(std::move(states));
            copy["XObject"] = Object(std::move(forms));
            // Two contents that draw groups from the same resources object would overwrite each
            // other's entries, so the whole job is refused.
            if (replacements.contains(page.resources.number)) {
                return false;
            }
            replacements[page.resources.number] = serialized_dictionary(copy);
        }
        if (page.group) {
            // The group's page object becomes null and drops out of Kids, but its number stays in
            // use in the table.
            replacements[page.page.number] = "null";
        } else {
            new_kids.emplace_back(page.page);
            const Object& object = file->object(page.page);
            const Dictionary& dictionary = *object.dictionary();
            // A page without a group of its own gets an RGB transparency group; an existing one is
            // kept.
            if (dictionary.find("Group") == dictionary.end()) {
                Dictionary copy = dictionary;
                copy["Group"] = Object(
                    Dictionary{{"S", Object(Object::Name{"Transparency"})}, {"CS", Object(Object::Name{"DeviceRGB"})}});
                replacements[page.page.number] = serialized_dictionary(copy);
            }
        }
    }
    // With the tree flat, the count is the number of kids left: three pages of which one held a
    // group give 2.
    const std::int64_t document_pages = static_cast<std::int64_t>(new_kids.size());
    Dictionary root = *pages_object.dictionary();
    root["Count"] = Object(document_pages);
    root["Kids"] = Object(std::move(new_kids));
    replacements[pages_ref->number] = serialized_dictionary(root);

    // The offset comes first in the pair so that sorting gives file order, where each object ends
    // at the start of the next.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> in_use;
    for (std::uint32_t number = 0; number < old_size; ++number) {
        if (table->offsets[number]) {
            in_use.emplace_back(*table->offsets[number], number);
        }
    }
    std::sort(in_use.begin(), in_use.end());
    if (in_use.empty()) {
        return false;
    }
    // The number found at each offset must match its entry. This also refuses two entries with one
    // offset, as they can't both match.
    for (const auto& [offset, number] : in_use) {
        std::size_t pos = offset;
        std::uint64_t found = 0;
        if (!read_digits(bytes, pos, found) || found != number) {
            return false;
        }
    }
    // The copy loop visits only entries in use, so a replacement for any other number would be
    // lost without notice.
    for (const auto& [number, body] : replacements) {
        if (number >= old_size || !table->offsets[number]) {
            return false;
        }
    }
    const Dictionary* old_trailer = file->trailer.dictionary();
    if (old_trailer == nullptr) {
        return false;
    }

    std::vector<std::uint8_t> out;
    out.reserve(bytes.size() + 4096);
    std::vector<std::optional<std::uint64_t>> offsets(next);
    const auto append = [&out](std::string_view text) { out.insert(out.end(), text.begin(), text.end()); };
    const auto write_object = [&](std::uint32_t number, const std::string& body) {
        // The offset must be taken before the header is written, as it has to point at the object
        // number. Objects written here have generation 0.
        offsets[number] = out.size();
        append(decimal(number) + " 0 obj\n");
        append(body);
        append("\nendobj\n");
    };
    // Everything before the first object, the file header included, is kept.
    out.insert(out.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(in_use.front().first));
    for (std::size_t i = 0; i < in_use.size(); ++i) {
        const auto [offset, number] = in_use[i];
        // Taken from the old file: the next object's start, or the old table's start for the last
        // one. Bytes between objects go along with the one before them.
        const std::uint64_t end = i + 1 < in_use.size() ? in_use[i + 1].first : table->startxref;
        if (const auto replaced = replacements.find(number); replaced != replacements.end()) {
            write_object(number, replaced->second);
        } else {
            offsets[number] = out.size();
            out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                       bytes.begin() + static_cast<std::ptrdiff_t>(end));
        }
    }
    for (const auto& [number, body] : new_objects) {
        write_object(number, body);
    }
    // The table goes right behind the new objects, and the end of the file points back here.
    const std::uint64_t startxref = out.size();
    append("xref\n0 " + decimal(next) + "\n");
    for (const std::optional<std::uint64_t>& offset : offsets) {
        // Free numbers are written too, because the single section from 0 must cover each number.
        // This text is 20 bytes long with its blank and line feed, as entries have to be.
        if (!offset) {
            append("0000000000 65535 f \n");
            continue;
        }
        if (*offset >= kMaxOffset) {
            return false;
        }
        append(cross_reference_entry(*offset));
    }
    Dictionary trailer = *old_trailer;
    // Both would point at offsets of the old layout, and the new table is complete without them.
    trailer.erase("Prev");
    trailer.erase("XRefStm");
    // Size is one more than the highest object number, which is what `next` holds after the last
    // new object.
    trailer["Size"] = Object(static_cast<std::int64_t>(next));
    append("trailer\n" + serialized_dictionary(trailer) + "\nstartxref\n" + decimal(startxref) + "\n%%EOF\n");
    bytes = std::move(out);
    return true;
}

}  // namespace velmor::pdf
