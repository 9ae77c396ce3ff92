#pragma once

// The finishing pass of PDF export: a complete file that the exporter wrote
// is read back and written again whole (every object under its own number,
// objects of object streams as plain objects, a classic cross-reference table
// and a new trailer), protected with an AES-256 password (standard security
// handler, revision 6) when one is given, and carrying the document's layers
// in Photoshop's private page data when they are given, so that the one page
// shows flattened anywhere and still reopens layered. Pure apart from the
// clock and the random source; any thread.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velmor::psd {
struct PhotoshopPdfLayers;
}

namespace velmor::pdf {

struct FinishOptions {
    // Layers to keep for reopening; null for none. Borrowed for the call.
    const psd::PhotoshopPdfLayers* photoshop_layers = nullptr;
    // The "LastModified" text of the layer data; empty means pdf_date_now().
    std::string last_modified;
    // Exact page sizes in points (width, height), one per page in page order;
    // empty keeps every box. A page whose media box differs gets the exact box
    // and its content scaled into it, so that a writer's rounded box neither
    // stretches the page nor changes its size.
    std::vector<std::array<double, 2>> page_sizes;
    // UTF-8, already NFKC; empty means no protection. It is both the user and
    // the owner password, and every permission is granted.
    std::string password;
    // Reproducible output for tests: with 84 bytes or more and a password,
    // bytes 0..67 make the security values, 68..83 the file identifier and
    // the seed of the IVs. Ignored otherwise.
    std::vector<std::uint8_t> random_bytes;
};

// True when the pass has something to add.
[[nodiscard]] bool finish_needed(const FinishOptions& options);

// The finished file. Throws std::runtime_error "The PDF could not be
// finished: Velmor could not read back what it wrote." when the input does
// not read back as an unencrypted PDF with a catalog (or encryption fails, or
// the layer data is malformed, its page cannot be reached, or the file's
// page count differs from that of `page_sizes`), "Layers for
// reopening are kept only in a PDF of one page." for layers and another page
// count,
// and "The PDF would pass the size its cross-reference table can address."
// when an object would start at byte 10^10 or later. Errors of the random
// source propagate.
[[nodiscard]] std::vector<std::uint8_t> finish_pdf(std::span<const std::uint8_t> pdf, const FinishOptions& options);

// The current UTC time as "D:" followed by 14 digits and "Z".
[[nodiscard]] std::string pdf_date_now();

// `count` bytes from the system random source (getrandom).
[[nodiscard]] std::vector<std::uint8_t> secure_random_bytes(std::size_t count);

// The 20-byte cross-reference line of an object at `offset`; throws the size
// message when the offset does not fit ten digits.
[[nodiscard]] std::string cross_reference_entry(std::uint64_t offset);

}  // namespace velmor::pdf
