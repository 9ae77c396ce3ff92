#pragma once

// A PDF 1.7 file of page images: each page shows one encoded image (with its
// soft mask) and, optionally, invisible text that makes it searchable. The
// writer streams objects straight into a temporary file beside the target and
// keeps only their offsets; the target is replaced in one step by `finish`,
// and a writer destroyed or aborted before that removes its temporary file,
// leaving the target as it was.
//
// One thread at a time; no lock. Failures throw std::runtime_error with a
// user-readable sentence.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/process/atomic_file.h"
#include "formats/pdf/pdf_image_page.h"

namespace velmor::pdf {

// At most four decimals, trailing zeros and point dropped, "0" for a value
// that is not finite and no sign on a value that rounds to zero.
[[nodiscard]] std::string format_pdf_number(double value);

class ImageWriter {
public:
    // Throws "The PDF file could not be opened for writing." when the
    // temporary file cannot be created or opened.
    explicit ImageWriter(const std::filesystem::path& target);
    ~ImageWriter();
    ImageWriter(const ImageWriter&) = delete;
    ImageWriter& operator=(const ImageWriter&) = delete;

    // Extra Info entries in order; entries with an empty key or value are left out.
    void set_document_info(std::vector<std::pair<std::string, std::string>> entries);
    // A null or empty profile writes no output intent.
    void set_output_intent(std::shared_ptr<const std::vector<std::uint8_t>> profile, int components,
                           std::string description);

    // Checks the whole page before writing anything: a refused page leaves the
    // file as it was. Pages appear in the order of the calls.
    void add_page(const ImagePage& page);
    // Writes the font, page tree, catalog, Info and cross-reference table and
    // replaces the target. "There are no pages to export." without pages.
    void finish();
    // Removes the temporary file; nothing after finish.
    void abort() noexcept;

private:
    std::uint32_t begin_object();
    void begin_reserved_object(std::uint32_t number);
    void write(std::string_view text);
    void write(const std::vector<std::uint8_t>& bytes);
    // The rest of a stream object: `dictionary` (its opening "<<" and the
    // entries before /Length), /Length, `after_length`, then the data.
    void write_stream(std::string dictionary, const std::vector<std::uint8_t>& data,
                      std::string_view after_length = {});
    std::uint32_t icc_profile_object(const ImageStream& stream);
    void write_image_object(const ImageStream& stream, std::uint32_t soft_mask_object, bool as_soft_mask,
                            std::uint32_t icc_object);
    void check_size() const;
    // Hands the collected bytes to the temporary file; false once a write failed.
    bool flush_pending();

    // The hidden text layer.
    std::string hidden_text_content(const std::vector<TextLine>& lines);
    void write_hidden_text_font();

    std::vector<std::pair<std::string, std::string>> info_entries_;
    std::shared_ptr<const std::vector<std::uint8_t>> output_intent_profile_;
    int output_intent_components_ = 0;
    std::string output_intent_description_;
    AtomicFileReplacement replacement_;
    std::vector<std::uint8_t> pending_;  // bytes not yet in the temporary file
    bool write_failed_ = false;
    std::uint64_t bytes_written_ = 0;
    std::vector<std::uint64_t> object_offsets_;
    std::vector<std::uint32_t> page_objects_;
    std::vector<std::pair<std::shared_ptr<const std::vector<std::uint8_t>>, std::uint32_t>> icc_objects_;
    std::uint32_t hidden_font_object_ = 0;
    std::vector<char32_t> hidden_text_chars_;
    // CID of each code point in hidden_text_chars_, so a character is found
    // without walking up to 65,534 entries.
    std::unordered_map<char32_t, std::uint16_t> hidden_text_cids_;
    bool is_finished_ = false;
    bool is_open_ = false;
};

}  // namespace velmor::pdf
