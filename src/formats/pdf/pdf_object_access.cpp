#include "formats/pdf/pdf_file.h"

#include "formats/pdf/pdf_lexer.h"

#include <algorithm>
#include <cstring>

namespace velmor::pdf {

namespace {

constexpr int kMaxResolveDepth = 64;
constexpr std::string_view kEndstream = "endstream";
constexpr std::uint64_t kObjectStreamBudget = 16 * 1024 * 1024;
// Real chains hold a few filters; every step may expand the data to the
// decoders' cap, so a long chain would take as many passes over it.
constexpr std::size_t kMaxFilterSteps = 32;

// Raises the resolution depth for one nested step and lowers it however the
// step ends.
class DepthStep {
public:
    explicit DepthStep(int& depth) noexcept : depth_(depth) { ++depth_; }
    ~DepthStep() { --depth_; }
    DepthStep(const DepthStep&) = delete;
    DepthStep& operator=(const DepthStep&) = delete;

private:
    int& depth_;
};

Lexer lexer_over(std::span<const std::uint8_t> data, std::size_t pos) noexcept {
    Lexer lexer;
    lexer.data = data.data();
    lexer.size = data.size();
    lexer.pos = std::min(pos, data.size());
    return lexer;
}

bool is_dictionary(const Object& object) noexcept { return object.kind() == Object::Kind::dictionary; }

}  // namespace

const Object& File::object(Reference reference) const {
    const std::uint32_t number = reference.number;
    while (true) {
        if (const auto cached = cache.find(number); cached != cache.end()) {
            return cached->second;
        }
        const auto located = locations.find(number);
        if (located == locations.end()) {
            return null_object();
        }
        const Location location = located->second;

        if (location.in_object_stream) {
            load_object_stream(location.stream_number);
            const auto loaded = cache.find(number);
            return loaded != cache.end() ? loaded->second : null_object();
        }

        // Cached as null first, so that a failed read is not repeated.
        Object& entry = cache[number];
        Lexer lexer = lexer_over(bytes, location.offset < bytes.size() ? location.offset : bytes.size());
        const std::optional<Lexer::Token> header = lexer.next();
        if (!header || header->keyword != "obj") {
            return entry;
        }
        const Reference found = *header->value.reference();
        if (found.number == number) {
            Object value = lexer.next_object();
            if (RawStream* stream = value.mutable_stream()) {
                stream->object_number = found.number;
                stream->generation = found.generation;
            }
            if (decryptor && number != encrypt_ref.number && decryptor->string_method() != Decryptor::Method::identity) {
                const Decryptor& strings = *decryptor;
                value.transform_strings([&](std::string_view text) {
                    return strings.decrypt_string(found.number, found.generation, text);
                });
            }
            entry = std::move(value);
            return entry;
        }
        if (rescanned) {
            return entry;
        }
        // The cross-reference data is wrong: rebuild the locations once and
        // look again.
        rescanned = true;
        locations.clear();
        loaded_object_streams.clear();
        rescan_object_locations();
        cache.erase(number);
    }
}

const Object& File::resolve(const Object& object) const {
    const std::optional<Reference> reference = object.reference();
    if (!reference) {
        return object;
    }
    if (resolve_depth >= kMaxResolveDepth) {
        return null_object();
    }
    const DepthStep step(resolve_depth);
    return resolve(this->object(*reference));
}

const Object& File::get(const Object& object, std::string_view key) const {
    return resolve(resolve(object).get(key));
}

const Object& File::get_any(const Object& object, std::string_view key, std::string_view other) const {
    const Object& first = get(object, key);
    return first.is_null() ? get(object, other) : first;
}

std::vector<double> File::numbers(const Object& object) const {
    std::vector<double> values;
    const Array* items = resolve(object).array();
    if (items == nullptr) {
        return values;
    }
    values.reserve(items->size());
    for (const Object& item : *items) {
        values.push_back(resolve(item).number(0));
    }
    return values;
}

const Object& File::catalog() const { return get(trailer, "Root"); }

std::vector<std::uint32_t> File::object_numbers() const {
    std::vector<std::uint32_t> numbers;
    numbers.reserve(locations.size());
    for (const auto& [number, location] : locations) {
        numbers.push_back(number);
    }
    return numbers;
}

void File::load_object_stream(std::uint32_t number) const {
    if (!loaded_object_streams.try_emplace(number, true).second) {
        return;
    }
    // A stream is never stored inside another object stream; following such
    // claims would nest one lookup per claim.
    if (const auto located = locations.find(number); located != locations.end() && located->second.in_object_stream) {
        return;
    }
    // A copy: decoding may read further objects into the cache.
    const Object stream = object(Reference{number, 0});
    if (stream.stream() == nullptr) {
        return;
    }
    const DecodeResult decoded = stream_data(stream);
    const std::vector<std::uint8_t>& data = decoded.data;
    const std::uint64_t budget = kObjectStreamBudget + 8 * static_cast<std::uint64_t>(bytes.size());
    if (data.empty() || data.size() > budget - std::min(budget, object_stream_bytes_)) {
        return;
    }
    object_stream_bytes_ += data.size();
    const Object& count_entry = get(stream, "N");
    const Object& first_entry = get(stream, "First");
    const std::int64_t count = count_entry.integer(0);
    const std::int64_t first = first_entry.integer(0);
    if (count < 1 || first < 0 || static_cast<std::uint64_t>(first) > data.size()) {
        return;
    }

    struct Member {
        std::uint32_t number;
        std::size_t offset;
    };
    // Grows with the pairs actually present, never with the declared count.
    std::vector<Member> members;
    Lexer header = lexer_over(data, 0);
    for (std::int64_t i = 0; i < count; ++i) {
        const Object member_number = header.next_object();
        const Object member_offset = header.next_object();
        if (!member_number.is_number() || !member_offset.is_number()) {
            break;
        }
        const std::int64_t relative = member_offset.integer();
        if (relative < 0 || static_cast<std::uint64_t>(relative) >= data.size() - static_cast<std::uint64_t>(first)) {
            continue;
        }
        members.push_back(
            {static_cast<std::uint32_t>(member_number.integer()), static_cast<std::size_t>(first + relative)});
    }
    for (const Member& member : members) {
        const auto located = locations.find(member.number);
        if (located == locations.end() || !located->second.in_object_stream ||
            located->second.stream_number != number || cache.contains(member.number)) {
            continue;
        }
        Lexer reader = lexer_over(data, member.offset);
        cache.emplace(member.number, reader.next_object());
    }
}

std::uint64_t File::resolve_stream_length(const RawStream& stream) const {
    std::optional<std::uint64_t> declared;
    if (const auto length = stream.dictionary.find("Length"); length != stream.dictionary.end()) {
        const Object& value = resolve(length->second);
        if (value.is_number() && value.integer() >= 0) {
            declared = static_cast<std::uint64_t>(value.integer());
        }
    }
    const std::uint64_t start = std::min<std::uint64_t>(stream.data_offset, bytes.size());
    const std::uint64_t available = bytes.size() - start;

    if (declared && *declared <= available) {
        std::uint64_t pos = start + *declared;
        for (int skipped = 0; skipped < 4 && pos < bytes.size() && is_whitespace(bytes[pos]); ++skipped) {
            ++pos;
        }
        if (bytes.size() - pos >= kEndstream.size() &&
            std::memcmp(bytes.data() + pos, kEndstream.data(), kEndstream.size()) == 0) {
            return *declared;
        }
    }

    if (!endstream_offsets_) {
        std::vector<std::uint64_t> found;
        const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        for (std::size_t at = all.find(kEndstream); at != std::string_view::npos; at = all.find(kEndstream, at + 1)) {
            found.push_back(at);
        }
        endstream_offsets_ = std::move(found);
    }
    const auto next = std::lower_bound(endstream_offsets_->begin(), endstream_offsets_->end(), start);
    if (next != endstream_offsets_->end()) {
        std::uint64_t end = *next;
        while (end > start && (bytes[end - 1] == '\r' || bytes[end - 1] == '\n')) {
            --end;
        }
        return end - start;
    }
    return declared && *declared < available ? *declared : available;
}

std::span<const std::uint8_t> File::raw_stream_bytes(const Object& object) const {
    const RawStream* stream = object.stream();
    if (stream == nullptr || stream->data_offset >= bytes.size()) {
        return {};
    }
    const std::uint64_t available = bytes.size() - stream->data_offset;
    const std::uint64_t length = std::min(resolve_stream_length(*stream), available);
    return {bytes.data() + stream->data_offset, static_cast<std::size_t>(length)};
}

std::vector<FilterStep> File::filter_chain(const Object& stream) const {
    std::vector<FilterStep> chain;
    const Object& filters = get_any(stream, "Filter", "F");
    const Object& parms = get_any(stream, "DecodeParms", "DP");
    const Array* parms_array = parms.array();
    const auto step_of = [](std::string_view name, const Object& parameters) {
        FilterStep step{filter_kind_from_name(name), std::string(name), {}};
        if (is_dictionary(parameters)) {
            step.parms = *parameters.dictionary();
        }
        return step;
    };

    if (filters.kind() == Object::Kind::name) {
        const Object& parameters =
            is_dictionary(parms) ? parms
                                 : (parms_array != nullptr && !parms_array->empty() ? resolve(parms_array->front())
                                                                                    : null_object());
        chain.push_back(step_of(filters.name(), parameters));
        return chain;
    }
    const Array* items = filters.array();
    if (items == nullptr) {
        return chain;
    }
    for (std::size_t i = 0; i < items->size() && chain.size() < kMaxFilterSteps; ++i) {
        const Object& item = resolve((*items)[i]);
        if (item.kind() != Object::Kind::name) {
            continue;
        }
        const Object* parameters = &null_object();
        if (parms_array != nullptr && i < parms_array->size() && is_dictionary(resolve((*parms_array)[i]))) {
            parameters = &resolve((*parms_array)[i]);
        } else if (i == 0 && is_dictionary(parms)) {
            parameters = &parms;
        }
        chain.push_back(step_of(item.name(), *parameters));
    }
    return chain;
}

DecodeResult File::stream_data(const Object& stream, InflateLimits limits) const {
    DecodeResult result;
    const RawStream* raw = stream.stream();
    if (raw == nullptr || raw->data_offset >= bytes.size()) {
        return result;
    }
    const std::span<const std::uint8_t> stored = raw_stream_bytes(stream);
    if (stored.empty()) {
        return result;
    }

    std::vector<std::uint8_t> decrypted;
    std::span<const std::uint8_t> input = stored;
    if (decryptor && raw->object_number != 0) {
        const std::string_view type = get(stream, "Type").name();
        if (type != "XRef" && !(type == "Metadata" && !encrypt_metadata)) {
            decrypted = decryptor->decrypt_stream(raw->object_number, raw->generation, stored);
            input = decrypted;
        }
    }

    const std::vector<FilterStep> chain = filter_chain(stream);
    const bool limited = limits != InflateLimits{};
    if (limited && chain.size() == 1 && chain.front().kind == FilterKind::flate &&
        !chain.front().parms.contains("Predictor")) {
        return inflate_bytes(input, limits);
    }
    result = apply_filter_chain(input, chain);
    if (limited && result.data.size() > limits.stop_after) {
        result.data.resize(static_cast<std::size_t>(limits.stop_after));
    }
    return result;
}

DecodeResult File::stream_data(const Object& stream) const { return stream_data(stream, InflateLimits{}); }

}  // namespace velmor::pdf
