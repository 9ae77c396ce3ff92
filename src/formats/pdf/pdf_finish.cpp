#include "formats/pdf/pdf_finish.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "formats/pdf/ciphers.h"
#include "formats/pdf/pdf_decryptor.h"
#include "formats/pdf/pdf_file.h"
#include "formats/pdf/pdf_serializer.h"

namespace velmor::pdf {

namespace {

const char kNotReadBack[] = "The PDF could not be finished: Velmor could not read back what it wrote.";
const char kTooLarge[] = "The PDF would pass the size its cross-reference table can address.";

constexpr std::int32_t kAllPermissions = -4;
constexpr std::size_t kSecurityRandomBytes = 68;
constexpr std::size_t kIdentifierBytes = 16;

[[noreturn]] void fail_read_back() { throw std::runtime_error(kNotReadBack); }

Object name(const char* text) { return Object(Object::Name{text}); }

Object string_of(std::string bytes) { return Object(Object::String{std::move(bytes)}); }

std::string decimal(std::uint64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

struct NewObject {
    std::uint32_t object_number = 0;
    std::string body;
};

class Output {
public:
    const Aes256Security* security = nullptr;
    std::vector<std::uint8_t> iv_seed;
    std::uint32_t iv_counter = 0;

    [[nodiscard]] std::vector<std::uint8_t> encrypt(std::span<const std::uint8_t> data) {
        std::vector<std::uint8_t> iv;
        if (iv_seed.size() >= 16) {
            iv.assign(iv_seed.begin(), iv_seed.begin() + 16);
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

    void add_stream(std::uint32_t number, Dictionary dictionary, std::span<const std::uint8_t> data) {
        std::vector<std::uint8_t> stored(data.begin(), data.end());
        if (security != nullptr) {
            stored = encrypt(stored);
            Object wrapped(std::move(dictionary));
            wrapped.transform_strings([this](std::string_view text) { return encrypt_text(text); });
            dictionary = *wrapped.dictionary();
        }
        dictionary["Length"] = Object(static_cast<std::int64_t>(stored.size()));
        NewObject added{number, serialized_dictionary(dictionary)};
        added.body += "\nstream\n";
        added.body.append(stored.begin(), stored.end());
        added.body += "\nendstream";
        objects_.push_back(std::move(added));
    }

    [[nodiscard]] std::vector<std::uint8_t> finish(const std::string& version, Dictionary trailer) {
        std::sort(objects_.begin(), objects_.end(),
                  [](const NewObject& a, const NewObject& b) { return a.object_number < b.object_number; });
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
        const std::uint64_t count = objects_.empty() ? 1 : std::uint64_t{objects_.back().object_number} + 1;
        const std::uint64_t xref_offset = out.size();
        out += "xref\n0 " + decimal(count) + "\n";
        std::size_t next = 0;
        for (std::uint64_t number = 0; number < count; ++number) {
            if (next < objects_.size() && objects_[next].object_number == number) {
                out += cross_reference_entry(offsets[next++]);
            } else {
                out += "0000000000 65535 f \n";
            }
        }
        trailer["Size"] = Object(static_cast<std::int64_t>(count));
        out += "trailer\n" + serialized_dictionary(trailer) + "\nstartxref\n" + decimal(xref_offset) + "\n%%EOF\n";
        return std::vector<std::uint8_t>(out.begin(), out.end());
    }

private:
    std::vector<NewObject> objects_;
};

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

}  // namespace

bool finish_needed(const FinishOptions& options) { return !options.password.empty(); }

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
    if (offset >= 10000000000ULL) {
        throw std::runtime_error(kTooLarge);
    }
    std::string digits = decimal(offset);
    return std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
}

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
        if (options.random_bytes.size() >= kSecurityRandomBytes + kIdentifierBytes) {
            material.assign(options.random_bytes.begin(), options.random_bytes.begin() + kSecurityRandomBytes);
            identifier.assign(options.random_bytes.begin() + kSecurityRandomBytes,
                              options.random_bytes.begin() + kSecurityRandomBytes + kIdentifierBytes);
            output.iv_seed = identifier;
        } else {
            material = secure_random_bytes(kSecurityRandomBytes);
            identifier = secure_random_bytes(kIdentifierBytes);
        }
        security = make_aes256_security(options.password, options.password, material, kAllPermissions);
        if (!security) {
            fail_read_back();
        }
        output.security = &*security;
    }

    const std::vector<std::uint32_t> numbers = file->object_numbers();
    const std::uint32_t next = numbers.empty() ? 1 : numbers.back() + 1;
    for (const std::uint32_t number : numbers) {
        if (number == 0) {
            continue;
        }
        const Object& object = file->object(Reference{number, 0});
        if (object.is_null()) {
            continue;
        }
        if (object.stream() != nullptr) {
            const std::string_view type = file->get(object, "Type").name();
            if (type == "ObjStm" || type == "XRef") {
                continue;
            }
            Dictionary dictionary = *object.dictionary();
            dictionary.erase("Length");
            output.add_stream(number, std::move(dictionary), file->raw_stream_bytes(object));
        } else if (protect && number == root->number && object.dictionary() != nullptr) {
            Dictionary catalog = *object.dictionary();
            Dictionary adobe{{"BaseVersion", name("1.7")}, {"ExtensionLevel", Object(8)}};
            catalog["Extensions"] = Object(Dictionary{{"ADBE", Object(std::move(adobe))}});
            output.add_dictionary(number, std::move(catalog), true);
        } else {
            output.add_object(number, object, true);
        }
    }

    Dictionary trailer{{"Root", Object(*root)}};
    if (const std::optional<Reference> info = file->trailer.get("Info").reference()) {
        trailer["Info"] = Object(*info);
    }
    std::string version = file->version.empty() ? std::string("1.4") : file->version;
    if (protect) {
        output.add_dictionary(next, encryption_dictionary(*security), false);
        trailer["Encrypt"] = Object(Reference{next, 0});
        const std::string id(identifier.begin(), identifier.end());
        trailer["ID"] = Object(Array{string_of(id), string_of(id)});
        if (version < "1.7") {
            version = "1.7";
        }
    } else if (file->trailer.get("ID").array() != nullptr) {
        trailer["ID"] = file->trailer.get("ID");
    }
    return output.finish(version, std::move(trailer));
}

}  // namespace velmor::pdf
