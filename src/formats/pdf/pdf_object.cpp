/*
 * Implements the accessors and copy-on-write of a variant-based value. Accessors probe the variant
 * with std::get_if, so a wrong kind yields a fallback instead of an exception. Containers sit
 * behind shared pointers, and the two mutating methods go through unshared() before they change
 * one, which keeps other Objects intact.
 */
#include "formats/pdf/pdf_object.h"

#include <cmath>
#include <limits>

namespace velmor::pdf {

Object::Object(Array value) : value_(std::make_shared<Array>(std::move(value))) {}
Object::Object(Dictionary value) : value_(std::make_shared<Dictionary>(std::move(value))) {}
// Defined out of line because RawStream is still incomplete where the header declares class
// Object.
Object::Object(RawStream value) : value_(std::make_shared<RawStream>(std::move(value))) {}

double Object::number(double fallback) const noexcept {
    if (const auto* real = std::get_if<double>(&value_)) {
        return *real;
    }
    if (const auto* integer = std::get_if<std::int64_t>(&value_)) {
        return static_cast<double>(*integer);
    }
    return fallback;
}

std::int64_t Object::integer(std::int64_t fallback) const noexcept {
    if (const auto* integer = std::get_if<std::int64_t>(&value_)) {
        return *integer;
    }
    if (const auto* real = std::get_if<double>(&value_)) {
        // Converting a double outside the 64-bit range is undefined behaviour.
        constexpr double limit = 9223372036854775808.0;
        // NaN compares false with both limits and would otherwise reach the cast.
        if (std::isnan(*real)) {
            return fallback;
        }
        // The limit is 2^63, one above the largest 64-bit integer, so equality must saturate as
        // well.
        if (*real >= limit) {
            return std::numeric_limits<std::int64_t>::max();
        }
        if (*real <= -limit) {
            return std::numeric_limits<std::int64_t>::min();
        }
        return static_cast<std::int64_t>(*real);
    }
    return fallback;
}

std::optional<bool> Object::boolean() const noexcept {
    if (const auto* value = std::get_if<bool>(&value_)) {
        return *value;
    }
    return std::nullopt;
}

// The view points into this Object, or at the caller's fallback, and lasts only as long as those
// bytes do; copy it before the Object is changed or destroyed.
std::string_view Object::name(std::string_view fallback) const noexcept {
    if (const auto* name = std::get_if<Name>(&value_)) {
        return name->bytes;
    }
    return fallback;
}

std::string_view Object::string(std::string_view fallback) const noexcept {
    if (const auto* string = std::get_if<String>(&value_)) {
        return string->bytes;
    }
    return fallback;
}

const Array* Object::array() const noexcept {
    if (const auto* array = std::get_if<std::shared_ptr<Array>>(&value_)) {
        return array->get();
    }
    return nullptr;
}

const Dictionary* Object::dictionary() const noexcept {
    if (const auto* dictionary = std::get_if<std::shared_ptr<Dictionary>>(&value_)) {
        return dictionary->get();
    }
    if (const auto* stream = std::get_if<std::shared_ptr<RawStream>>(&value_)) {
        // The pointer may be null even in the stream alternative, so it is tested before the
        // member's address is taken.
        return *stream ? &(*stream)->dictionary : nullptr;
    }
    return nullptr;
}

const RawStream* Object::stream() const noexcept {
    if (const auto* stream = std::get_if<std::shared_ptr<RawStream>>(&value_)) {
        return stream->get();
    }
    return nullptr;
}

std::optional<Reference> Object::reference() const noexcept {
    if (const auto* reference = std::get_if<Reference>(&value_)) {
        return *reference;
    }
    return std::nullopt;
}

// The result refers either into the shared map or to the static null, so lookups can be chained
// without checks. Copy the Object if it must outlive its container.
const Object& Object::get(std::string_view key) const noexcept {
    const Dictionary* map = dictionary();
    if (map == nullptr) {
        return null_object();
    }
    const auto found = map->find(key);
    return found == map->end() ? null_object() : found->second;
}

namespace {

// The container itself when this Object alone holds it, else a fresh copy
// that this Object then holds.
template <typename T>
T* unshared(std::shared_ptr<T>& pointer) {
    // The copy is shallow: nested containers become shared between the old and the new one. Their
    // count then exceeds one, so the descent in transform_strings() copies each of them in turn
    // before changing it.
    if (pointer && pointer.use_count() > 1) {
        pointer = std::make_shared<T>(*pointer);
    }
    return pointer.get();
}

// Only values are visited; keys stay as they are, and name values are left alone too.
void transform_dictionary(Dictionary& map, const std::function<std::string(std::string_view)>& transform) {
    for (auto& entry : map) {
        entry.second.transform_strings(transform);
    }
}

}  // namespace

void Object::transform_strings(const std::function<std::string(std::string_view)>& transform) {
    if (auto* string = std::get_if<String>(&value_)) {
        string->bytes = transform(string->bytes);
    } else if (auto* array = std::get_if<std::shared_ptr<Array>>(&value_)) {
        // A container alternative holding a null pointer has nothing to visit and stays null.
        if (Array* items = unshared(*array)) {
            for (Object& item : *items) {
                item.transform_strings(transform);
            }
        }
    } else if (auto* dictionary = std::get_if<std::shared_ptr<Dictionary>>(&value_)) {
        if (Dictionary* map = unshared(*dictionary)) {
            transform_dictionary(*map, transform);
        }
    } else if (auto* stream = std::get_if<std::shared_ptr<RawStream>>(&value_)) {
        if (RawStream* raw = unshared(*stream)) {
            transform_dictionary(raw->dictionary, transform);
        }
    }
}

// Once another Object copies this one, the stream is shared again and writes through an earlier
// pointer show in both. Call this anew before each round of changes.
RawStream* Object::mutable_stream() {
    if (auto* stream = std::get_if<std::shared_ptr<RawStream>>(&value_)) {
        return unshared(*stream);
    }
    return nullptr;
}

const Object& null_object() noexcept {
    // Initialized once on first use, even with several threads calling, and alive until the
    // program ends, so returned references do not dangle during normal running.
    static const Object null;
    return null;
}

}  // namespace velmor::pdf
