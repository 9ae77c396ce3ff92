// The bytes one read works on: in place, or unpacked from the wrapper as the
// structure asks for them.

#include "formats/xcf/xcf_document_p.h"

#include "core/process/work_cancel.h"
#include "formats/xcf/xcf_unpack_p.h"

#include <algorithm>

namespace velmor::xcf::detail {

namespace {

// Unpacking asks for a little more than the read needs, so that reading a
// record field by field does not step the decoder byte by byte.
constexpr std::uint64_t kReadAhead = std::uint64_t{1} << 16;

}  // namespace

ByteSource::ByteSource(std::span<const std::uint8_t> bytes) noexcept : data_(bytes.data()), size_(bytes.size()) {}

ByteSource::ByteSource(std::unique_ptr<Unpacker> unpacker, std::size_t expected) : unpacker_(std::move(unpacker)) {
    unpacked_.reserve(expected);
    data_ = unpacked_.data();
}

ByteSource::~ByteSource() = default;

void ByteSource::unpack_to(std::uint64_t end) const {
    if (failure_) {
        std::rethrow_exception(failure_);
    }
    const std::uint64_t wanted = end > ~std::uint64_t{0} - kReadAhead ? end : end + kReadAhead;
    try {
        while (unpacker_ && size_ < wanted) {
            throw_if_cancelled();
            const bool more = unpacker_->step(unpacked_);
            data_ = unpacked_.data();
            size_ = unpacked_.size();
            if (!more) {
                unpacker_.reset();
            }
        }
    } catch (const OperationCancelled&) {
        throw;  // the stream itself is fine
    } catch (const SizeLimitError&) {
        failure_ = std::current_exception();
    } catch (const ImportError& error) {
        failure_ = std::make_exception_ptr(WrapperDamage(error.what()));
    } catch (...) {
        failure_ = std::current_exception();
    }
    if (failure_) {
        unpacker_.reset();
        std::rethrow_exception(failure_);
    }
}

bool ByteSource::holds(std::uint64_t offset, std::uint64_t length) const {
    if (offset > ~std::uint64_t{0} - length) {
        return false;
    }
    if (offset + length > size_) {
        unpack_to(offset + length);
    }
    return offset <= size_ && length <= size_ - offset;
}

std::uint64_t ByteSource::end_within(std::uint64_t offset, std::uint64_t length) const {
    const std::uint64_t end = offset > ~std::uint64_t{0} - length ? ~std::uint64_t{0} : offset + length;
    if (end > size_) {
        unpack_to(end);
    }
    return std::min(end, size_);
}

}  // namespace velmor::xcf::detail
