// libFuzzer target for what reads PDF content: the security handler's
// inputs (the encryption values, the password and the data it decrypts),
// ToUnicode maps, and of an opened file every page run through the content
// interpreter into a counting sink, every page's fonts with the strings of
// its content decoded, and every function object loaded and evaluated.
// Nothing of this may throw; only exhausted memory would.

#include "formats/pdf/ciphers.h"
#include "formats/pdf/pdf_decryptor.h"
#include "formats/pdf/pdf_file.h"
#include "formats/pdf/pdf_font.h"
#include "formats/pdf/pdf_function.h"
#include "formats/pdf/pdf_lexer.h"
#include "formats/pdf/pdf_page_execution.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace velmor::pdf;

// Takes a length-prefixed piece off the front of the data.
std::string take(std::span<const std::uint8_t>& data) {
    if (data.empty()) {
        return {};
    }
    const std::size_t length = std::min<std::size_t>(data.front(), data.size() - 1);
    std::string piece(data.begin() + 1, data.begin() + 1 + static_cast<std::ptrdiff_t>(length));
    data = data.subspan(1 + length);
    return piece;
}

void fuzz_security(std::span<const std::uint8_t> data) {
    static constexpr std::array<std::string_view, 6> kMethods{"V2", "AESV2", "AESV3", "Identity", "None", "Other"};
    if (data.size() < 4) {
        return;
    }
    Decryptor::Inputs inputs;
    inputs.version = data[0] % 6;
    inputs.revision = data[1] % 8;
    inputs.length_bits = static_cast<std::int32_t>(data[2]) * 2;
    inputs.stream_method = std::string(kMethods[data[3] % kMethods.size()]);
    inputs.string_method = std::string(kMethods[(data[3] / kMethods.size()) % kMethods.size()]);
    inputs.encrypt_metadata = (data[3] & 0x80) != 0;
    data = data.subspan(4);
    inputs.owner_key = take(data);
    inputs.user_key = take(data);
    inputs.owner_encrypted_key = take(data);
    inputs.user_encrypted_key = take(data);
    inputs.document_id = take(data);
    const std::string password = take(data);
    const std::string payload(data.begin(), data.end());
    if (const std::optional<Decryptor> decryptor = Decryptor::create(inputs, password)) {
        (void)decryptor->decrypt_stream(7, 0, data);
        (void)decryptor->decrypt_string(7, 0, payload);
    }
    if (inputs.revision == 6) {
        // Four revision 6 hashes each time would slow every other input down.
        (void)make_aes256_security(password, inputs.owner_key, data, -4);
    }
    const std::span<const std::uint8_t> key(reinterpret_cast<const std::uint8_t*>(inputs.user_key.data()),
                                            inputs.user_key.size());
    (void)rc4(key, data);
    (void)aes_cbc_decrypt(key, data, true, true);
    (void)aes_cbc_decrypt(key, data, false, false);
    (void)aes_cbc_encrypt(key, data.first(std::min<std::size_t>(16, data.size())), data);
}

struct CountingSink final : ContentSink {
    std::size_t events = 0;
    void on_soft_mask_begin(const SoftMask&) override { ++events; }
    void on_soft_mask_end() override { ++events; }
    void on_group_begin(const GroupStyle&) override { ++events; }
    void on_group_end() override { ++events; }
    void on_path(const PaintedPath&) override { ++events; }
    void on_text(const TextRun&) override { ++events; }
    void on_image(const PlacedImage&) override { ++events; }
    void on_shading(std::shared_ptr<const ResolvedShading>, const velmor::VectorPath&) override { ++events; }
    void on_notice(const std::string&) override { ++events; }
};

void fuzz_page_fonts(const File& file, const Page& page) {
    const Object& contents = file.get(page.dictionary, "Contents");
    const std::vector<std::uint8_t> data = file.stream_data(contents).data;
    Lexer lexer;
    lexer.data = data.data();
    lexer.size = data.size();
    std::vector<Object> operands;
    Font font;
    std::size_t tokens = 0;
    while (std::optional<Lexer::Token> token = lexer.next()) {
        if (++tokens > 100000) {
            break;
        }
        if (token->keyword.empty()) {
            operands.push_back(std::move(token->value));
            continue;
        }
        if (token->keyword == "Tf" && !operands.empty()) {
            font = load_font(file, file.get(file.get(page.resources, "Font"), operands.front().name()));
        } else if (!operands.empty()) {
            const Object& last = operands.back();
            if (last.kind() == Object::Kind::string) {
                (void)font.decode(last.string());
                (void)font.string_width(last.string());
            }
        }
        operands.clear();
    }
}

void fuzz_file(std::span<const std::uint8_t> data) {
    (void)parse_to_unicode_cmap(data);
    std::optional<File> file = File::open(std::vector<std::uint8_t>(data.begin(), data.end()), nullptr, "");
    if (!file) {
        return;
    }
    CountingSink sink;
    for (const Page& page : file->pages) {
        execute_page(*file, page, 1, sink, {});
        probe_page_content(*file, page, 0.5, sink);
        fuzz_page_fonts(*file, page);
    }
    std::vector<double> outputs;
    const std::array<double, 8> inputs{0, 0.25, 0.5, 0.75, 1, -3, 1e9, 0.1};
    for (const std::uint32_t number : file->object_numbers()) {
        const Object& object = file->object({number, 0});
        if (file->get(object, "FunctionType").is_null()) {
            if (!file->get(object, "ToUnicode").is_null() || file->get(object, "Type").name() == "Font") {
                (void)load_font(*file, object);
            }
            continue;
        }
        if (const std::unique_ptr<PdfFunction> function = load_function(*file, object)) {
            for (std::size_t i = 0; i < inputs.size(); ++i) {
                function->evaluate(std::span(inputs).subspan(i), outputs);
            }
        }
        (void)FunctionSet::load(*file, object).evaluate(0.5);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    if ((data[0] & 1) != 0) {
        fuzz_security(rest);
    } else {
        fuzz_file(rest);
    }
    return 0;
}
