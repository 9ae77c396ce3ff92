/*
 * Lets OpenJPEG read from a span of bytes and write into a growing vector through stream
 * callbacks. A Decompression sets up codec, message handlers and stream when constructed;
 * read_header() must then succeed before decode(), which fills the image the header produced.
 * encode_jp2_image() makes the same preparations for writing and runs the three compression steps
 * in order. On both sides the first error message is captured in a string that failure() appends
 * to a fixed sentence.
 */
#include "formats/jp2/jp2_library_p.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace velmor::jp2::detail {

// Keeps the first message and passes over later ones, as a text that is already filled is left
// alone.
void record_error(const char* message, void* capture) noexcept {
    auto* text = static_cast<std::string*>(capture);
    if (message == nullptr || text == nullptr || !text->empty()) {
        return;
    }
    // OpenJPEG calls this from C code, where no exception may pass. When memory runs out the
    // message is lost, but the failure is still reported by the call that caused it.
    try {
        text->assign(message);
    } catch (...) {
        return;
    }
    // The text ends up inside a sentence, so the library's trailing line breaks are removed.
    while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) {
        text->pop_back();
    }
}

void ignore_message(const char*, void*) noexcept {}

// Returns the exception instead of throwing it; callers write "throw failure(...)".
std::runtime_error failure(std::string_view message, const std::string& capture) {
    std::string text(message);
    if (!capture.empty()) {
        text += ": ";
        text += capture;
    }
    return std::runtime_error(text);
}

OPJ_SIZE_T read_bytes(void* buffer, OPJ_SIZE_T count, void* record) noexcept {
    auto* input = static_cast<InputStream*>(record);
    if (input->position >= input->size) {
        // OpenJPEG takes this value as the end of the stream. A request that is only partly
        // covered returns what is left: 4 bytes wanted at position 8 of 10 give 2.
        return static_cast<OPJ_SIZE_T>(-1);
    }
    const std::uint64_t available = input->size - input->position;
    const auto copied = static_cast<OPJ_SIZE_T>(std::min<std::uint64_t>(count, available));
    std::memcpy(buffer, input->data + input->position, copied);
    input->position += copied;
    return copied;
}

OPJ_OFF_T skip_bytes(OPJ_OFF_T offset, void* record) noexcept {
    auto* input = static_cast<InputStream*>(record);
    // Compared with the remaining bytes, so no sum can overflow. This relies on the position never
    // passing the size, which all three input callbacks maintain. A refused skip leaves the
    // position where it was.
    if (offset < 0 || static_cast<std::uint64_t>(offset) > input->size - input->position) {
        return -1;
    }
    input->position += static_cast<std::uint64_t>(offset);
    return offset;
}

OPJ_BOOL seek_bytes(OPJ_OFF_T offset, void* record) noexcept {
    auto* input = static_cast<InputStream*>(record);
    // Seeking exactly to the end is allowed; the next read then reports the end of the stream.
    if (offset < 0 || static_cast<std::uint64_t>(offset) > input->size) {
        return OPJ_FALSE;
    }
    input->position = static_cast<std::uint64_t>(offset);
    return OPJ_TRUE;
}

namespace {

// Grows the vector with zero bytes to `size`; false when memory runs out.
bool grow_to(std::vector<std::uint8_t>& bytes, std::uint64_t size) noexcept {
    // Never shrinks, so bytes already written behind the current position survive a seek back.
    if (size <= bytes.size()) {
        return true;
    }
    try {
        bytes.resize(static_cast<std::size_t>(size), 0);
    } catch (...) {
        return false;
    }
    return true;
}

}  // namespace

OPJ_SIZE_T write_bytes(void* buffer, OPJ_SIZE_T count, void* record) noexcept {
    auto* output = static_cast<OutputStream*>(record);
    // Only the part beyond the present end is added, so a write after a seek back overwrites in
    // place: 8 bytes at position 4 of 20 replace bytes 4 to 11 and the size stays 20.
    if (!grow_to(output->bytes, output->position + count)) {
        return static_cast<OPJ_SIZE_T>(-1);
    }
    if (count > 0) {
        std::memcpy(output->bytes.data() + output->position, buffer, count);
    }
    output->position += count;
    return count;
}

OPJ_OFF_T skip_write(OPJ_OFF_T offset, void* record) noexcept {
    auto* output = static_cast<OutputStream*>(record);
    // Skipped space becomes zero bytes in the file unless something is written there later.
    if (offset < 0 || !grow_to(output->bytes, output->position + static_cast<std::uint64_t>(offset))) {
        return -1;
    }
    output->position += static_cast<std::uint64_t>(offset);
    return offset;
}

OPJ_BOOL seek_write(OPJ_OFF_T offset, void* record) noexcept {
    auto* output = static_cast<OutputStream*>(record);
    if (offset < 0 || !grow_to(output->bytes, static_cast<std::uint64_t>(offset))) {
        return OPJ_FALSE;
    }
    output->position = static_cast<std::uint64_t>(offset);
    return OPJ_TRUE;
}

Decompression::Decompression(std::span<const std::uint8_t> bytes, OPJ_CODEC_FORMAT format,
                             std::string_view creation_message)
    : input_{bytes.data(), bytes.size(), 0} {
    codec_.reset(opj_create_decompress(format));
    if (!codec_) {
        throw std::runtime_error(std::string(creation_message));
    }
    // Installed before the setup so that its errors are captured too. The codec keeps the address
    // of error_ and the stream below that of input_, so the object must stay in place while they
    // are in use, and the caller's bytes must live as long.
    opj_set_error_handler(codec_.get(), record_error, &error_);
    opj_set_warning_handler(codec_.get(), ignore_message, nullptr);
    opj_set_info_handler(codec_.get(), ignore_message, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(codec_.get(), &parameters)) {
        throw failure(creation_message, error_);
    }
    stream_.reset(opj_stream_default_create(OPJ_STREAM_READ));
    if (!stream_) {
        throw failure(creation_message, error_);
    }
    opj_stream_set_read_function(stream_.get(), read_bytes);
    opj_stream_set_skip_function(stream_.get(), skip_bytes);
    opj_stream_set_seek_function(stream_.get(), seek_bytes);
    opj_stream_set_user_data(stream_.get(), &input_, nullptr);
    opj_stream_set_user_data_length(stream_.get(), input_.size);
}

bool Decompression::read_header() noexcept {
    opj_image_t* header = nullptr;
    const OPJ_BOOL ok = opj_read_header(stream_.get(), codec_.get(), &header);
    // Takes ownership before the result is checked, so an image handed out along with a failure is
    // still released.
    image_.reset(header);
    return ok && image_;
}

bool Decompression::decode() noexcept {
    return opj_decode(codec_.get(), stream_.get(), image_.get()) &&
           opj_end_decompress(codec_.get(), stream_.get());
}

// Each further resolution halves the image, so the shorter side sets the limit: 300 × 20 gives 5,
// for 20, 10, 5, 2 and 1. Sides of 32 and more stay at 6.
int resolution_count(int width, int height) noexcept {
    const int side = std::min(width, height);
    if (side < 2) return 1;
    if (side < 4) return 2;
    if (side < 8) return 3;
    if (side < 16) return 4;
    if (side < 32) return 5;
    return 6;
}

std::vector<std::uint8_t> encode_jp2_image(opj_image_t& image, opj_cparameters_t& parameters) {
    // Changes the caller's image: its area on the reference grid is set from the first component,
    // which suits components of equal size with a step of 1.
    image.x0 = 0;
    image.y0 = 0;
    image.x1 = image.comps[0].w;
    image.y1 = image.comps[0].h;

    std::string error;
    CodecPtr codec(opj_create_compress(OPJ_CODEC_JP2));
    if (!codec) {
        throw std::runtime_error(kWriteFailed);
    }
    opj_set_error_handler(codec.get(), record_error, &error);
    opj_set_warning_handler(codec.get(), ignore_message, nullptr);
    opj_set_info_handler(codec.get(), ignore_message, nullptr);
    if (!opj_setup_encoder(codec.get(), &parameters, &image)) {
        throw failure(kWriteFailed, error);
    }
    // Declared before the stream, which holds its address, so that it is destroyed after it.
    OutputStream output;
    StreamPtr stream(opj_stream_default_create(OPJ_STREAM_WRITE));
    if (!stream) {
        throw failure(kWriteFailed, error);
    }
    opj_stream_set_write_function(stream.get(), write_bytes);
    opj_stream_set_skip_function(stream.get(), skip_write);
    opj_stream_set_seek_function(stream.get(), seek_write);
    opj_stream_set_user_data(stream.get(), &output, nullptr);
    // Each step runs only if the one before succeeded, and the bytes are complete only after
    // opj_end_compress().
    if (!opj_start_compress(codec.get(), &image, stream.get()) || !opj_encode(codec.get(), stream.get()) ||
        !opj_end_compress(codec.get(), stream.get())) {
        throw failure(kWriteFailed, error);
    }
    // A member of a local object is not moved by itself on return; without std::move the whole
    // file would be copied.
    return std::move(output.bytes);
}

}  // namespace velmor::jp2::detail
