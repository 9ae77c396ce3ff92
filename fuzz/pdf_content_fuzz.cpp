// libFuzzer target for what reads PDF content: the security handler's
// inputs (the encryption values, the password and the data it decrypts),
// ToUnicode maps, and of an opened file every page run through the content
// interpreter into a counting sink (with an unmapped-text callable that
// answers from the input), the soft-mask groups the sink is given, every
// image XObject of the pages decoded on its own, every page's fonts with the
// strings of its content decoded, and every function object loaded and
// evaluated. A third mode runs the input as a content stream against fixed
// resources: fonts with and without widths or Unicode values, a vertical
// font, graphics states with soft masks, forms with transparency groups
// and images. Files are also opened by the page reader: every page probed
// and read as layers (in colour and in gray, culled and not), the image list
// built and each image decoded. Nothing of this may throw except the page
// reader's own one-sentence refusals; only exhausted memory would.

#include "formats/pdf/ciphers.h"
#include "formats/pdf/pdf_decryptor.h"
#include "formats/pdf/pdf_file.h"
#include "formats/pdf/pdf_font.h"
#include "formats/pdf/pdf_function.h"
#include "formats/pdf/pdf_lexer.h"
#include "formats/pdf/pdf_page_execution.h"
#include "formats/pdf/pdf_page_reader.h"
#include "formats/pdf/pdf_placed_image.h"
#include "formats/pdf/pdf_text_run.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <stdexcept>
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
    // The length byte is capped by what follows it: for the bytes 5, 'a', 'b' the length is min(5,
    // 2) = 2, the piece is "ab" and the data is then empty. Later calls return empty strings, so a
    // short input just leaves the remaining fields blank.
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
    // The remainders give versions 0 to 5 and revisions 0 to 7, and the doubled byte gives even
    // key lengths from 0 to 510 bits, so unsupported combinations are tried as well.
    inputs.version = data[0] % 6;
    inputs.revision = data[1] % 8;
    inputs.length_bits = static_cast<std::int32_t>(data[2]) * 2;
    // One byte sets three fields. 131 gives 131 % 6 = 5, "Other", for streams, 131 / 6 = 21 and 21
    // % 6 = 3, "Identity", for strings, and its top bit turns metadata encryption on.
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
    // When no decryptor can be made from the inputs, the ciphers below still run on the same
    // pieces.
    if (const std::optional<Decryptor> decryptor = Decryptor::create(inputs, password)) {
        (void)decryptor->decrypt_stream(7, 0, data);
        (void)decryptor->decrypt_string(7, 0, payload);
    }
    if (inputs.revision == 6) {
        // Four revision 6 hashes each time would slow every other input down.
        (void)make_aes256_security(password, inputs.owner_key, data, -4);
    }
    // The user key piece serves directly as cipher key, so its length can be anything from 0 to
    // 255 bytes. The initialisation vector is the front of the data, cut to the data's size
    // because first() must not ask for more than there is.
    const std::span<const std::uint8_t> key(reinterpret_cast<const std::uint8_t*>(inputs.user_key.data()),
                                            inputs.user_key.size());
    (void)rc4(key, data);
    (void)aes_cbc_decrypt(key, data, true, true);
    (void)aes_cbc_decrypt(key, data, false, false);
    (void)aes_cbc_encrypt(key, data.first(std::min<std::size_t>(16, data.size())), data);
}

struct CountingSink final : ContentSink {
    std::size_t events = 0;
    std::vector<SoftMask> masks;
    void on_soft_mask_begin(const SoftMask& mask) override {
        ++events;
        // Keeps copies of the first four masks only, which bounds the group runs fuzz_file makes
        // after the pages.
        if (masks.size() < 4) {
            masks.push_back(mask);
        }
    }
    void on_soft_mask_end() override { ++events; }
    void on_group_begin(const GroupStyle&) override { ++events; }
    void on_group_end() override { ++events; }
    void on_path(const PaintedPath&) override { ++events; }
    void on_text(const TextRun&) override { ++events; }
    void on_image(const PlacedImage&) override { ++events; }
    void on_shading(std::shared_ptr<const ResolvedShading>, const velmor::VectorPath&) override { ++events; }
    void on_notice(const std::string&) override { ++events; }
};

// A small interpreter of its own: values pile up as operands until a keyword arrives, Tf switches
// the font, and any other operator whose last operand is a string has it decoded with the current
// font. Strings before the first Tf go to a default Font, and the arrays of TJ are passed over.
void fuzz_page_fonts(const File& file, const Page& page) {
    const Object& contents = file.get(page.dictionary, "Contents");
    const std::vector<std::uint8_t> data = file.stream_data(contents).data;
    Lexer lexer;
    // The lexer reads through a raw pointer, so the decoded stream has to stay alive and unchanged
    // for the whole loop.
    lexer.data = data.data();
    lexer.size = data.size();
    std::vector<Object> operands;
    Font font;
    std::size_t tokens = 0;
    while (std::optional<Lexer::Token> token = lexer.next()) {
        // Caps the work that one page with a huge stream can cause.
        if (++tokens > 100000) {
            break;
        }
        if (token->keyword.empty()) {
            operands.push_back(std::move(token->value));
            continue;
        }
        if (token->keyword == "Tf" && !operands.empty()) {
            // In "/F1 9 Tf" the name is the first operand; the size plays no part here.
            font = load_font(file, file.get(file.get(page.resources, "Font"), operands.front().name()));
        } else if (!operands.empty()) {
            const Object& last = operands.back();
            if (last.kind() == Object::Kind::string) {
                (void)font.decode(last.string());
                (void)font.string_width(last.string());
            }
        }
        // Cleared after every operator, so that operands never carry over to the next one.
        operands.clear();
    }
}

// The reader refuses with std::runtime_error; anything else is a fault.
void fuzz_page_reader(std::span<const std::uint8_t> data) {
    // An optional lets the constructor run inside the try while the reader lives on after it.
    std::optional<PageReader> reader;
    try {
        reader.emplace(std::vector<std::uint8_t>(data.begin(), data.end()), "");
    } catch (const std::runtime_error&) {
        return;
    }
    const int pages = std::min(reader->page_count(), 3);
    for (int i = 0; i < pages; ++i) {
        (void)reader->probe_page(i);
        // The page index varies the options: page 0 is coloured, on white and culled at scale
        // 0.25, page 1 gray and not culled at 0.75, page 2 coloured and culled at 1.25. Each page
        // has its own try, so one refusal does not skip the rest.
        VectorReadOptions options;
        options.page_index = i;
        options.scale = 0.25 + 0.5 * i;
        options.grayscale = (i & 1) != 0;
        options.white_background = i == 0;
        options.cull_offpage_paths = i != 1;
        options.memory_budget = std::uint64_t{64} << 20;
        // Answers with 0 to 2 characters, often not matching the glyph count: 3 glyphs get an
        // empty string, 5 get "xx".
        options.unmapped_text = [](const UnmappedTextSpan& span) { return std::string(span.glyph_count % 3, 'x'); };
        try {
            (void)reader->read_page(options);
        } catch (const std::runtime_error&) {
        }
    }
    const std::size_t images = std::min<std::size_t>(reader->images().images.size(), 4);
    for (std::size_t i = 0; i < images; ++i) {
        try {
            (void)reader->read_image(i);
        } catch (const std::runtime_error&) {
        }
    }
}

void fuzz_file(std::span<const std::uint8_t> data) {
    (void)parse_to_unicode_cmap(data);
    std::optional<File> file = File::open(std::vector<std::uint8_t>(data.begin(), data.end()), nullptr, "");
    if (!file) {
        return;
    }
    CountingSink sink;
    // The answer is at most the first 12 bytes of the input, so it need not be valid text. The
    // lambda refers to this local, which outlives the page loop.
    const std::string answer(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(12, data.size())));
    const auto unmapped = [&answer](const UnmappedTextSpan&) { return answer; };
    for (const Page& page : file->pages) {
        execute_page(*file, page, 1, sink, unmapped);
        probe_page_content(*file, page, 0.5, sink);
        fuzz_page_fonts(*file, page);
        if (const Dictionary* xobjects = file->get(page.resources, "XObject").dictionary()) {
            // Forms are offered to the image decoder as well, so it must cope with an XObject that
            // is no image.
            for (const auto& [name, xobject] : *xobjects) {
                (void)decode_image_xobject(*file, file->resolve(xobject), page.resources);
            }
        }
    }
    // Iterates over a copy because running a group feeds the same sink, which may append masks and
    // reallocate its vector. Masks found during these runs are not run in turn.
    for (const SoftMask& mask : std::vector<SoftMask>(sink.masks)) {
        execute_soft_mask_group(*file, mask, sink);
    }
    std::vector<double> outputs;
    const std::array<double, 8> inputs{0, 0.25, 0.5, 0.75, 1, -3, 1e9, 0.1};
    for (const std::uint32_t number : file->object_numbers()) {
        const Object& object = file->object({number, 0});
        // Objects that are no function are still loaded as fonts if they look like one, which
        // reaches fonts that no page uses.
        if (file->get(object, "FunctionType").is_null()) {
            if (!file->get(object, "ToUnicode").is_null() || file->get(object, "Type").name() == "Font") {
                (void)load_font(*file, object);
            }
            continue;
        }
        if (const std::unique_ptr<PdfFunction> function = load_function(*file, object)) {
            for (std::size_t i = 0; i < inputs.size(); ++i) {
                // Each step drops one leading input, so the function sees from 8 arguments down to
                // 1, including values far outside 0 to 1.
                function->evaluate(std::span(inputs).subspan(i), outputs);
            }
        }
        (void)FunctionSet::load(*file, object).evaluate(0.5);
    }
}

// Resources for content streams: F1 with widths, F2 without, F3 with codes
// of no character, F4 vertical; GS with a luminosity mask, Fm a
// transparency group, Self a form that draws itself, Im and Jp images.
const File& resource_file() {
    // Built on the first call and kept for the process, so that later inputs pay nothing for it.
    static const std::optional<File> file = [] {
        // Length is computed from the data, so the two cannot disagree. The data literals become
        // std::string up to their first zero byte, so a zero byte in one would cut it short.
        const auto stream = [](const std::string& dictionary, const std::string& data) {
            return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                   "\nendstream";
        };
        // The position in this list is the object number less one, and the references rely on it:
        // the mask group is 2 0 R, the soft mask of Im 7 0 R. A new object belongs at the end, or
        // the references must be renumbered.
        const std::vector<std::string> objects = {
            "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 40 "
            "/Widths [250 300 350 400 450 500 550 600 650] >> /F2 << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >> "
            "/F3 << /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Body /FirstChar 65 /LastChar 66 /Widths [500 500] "
            "/Encoding << /Differences [65 /g1 /g2] >> >> "
            "/F4 << /Type /Font /Subtype /Type0 /BaseFont /Mincho /Encoding /Identity-V "
            "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Mincho /DW 1000 >>] >> >> "
            "/ExtGState << /GS << /ca 0.5 /BM /Multiply /SMask << /S /Luminosity /G 2 0 R /BC [0.5] >> >> "
            "/No << /SMask /None /Font [1 0 R 12] >> >> "
            "/XObject << /Fm 3 0 R /Self 4 0 R /Im 5 0 R /Jp 6 0 R >> "
            "/ColorSpace << /Ix [/Indexed /DeviceRGB 1 <FF000000FF00>] >> >>",
            stream("/Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency /CS /DeviceGray >>", "0 g 0 0 5 5 re f"),
            stream("/Subtype /Form /BBox [0 0 9 9] /Group << /S /Transparency /I true >>", "/GS gs 0 0 m 9 9 l S"),
            stream("/Subtype /Form /Matrix [0.9 0 0 0.9 1 1]", "BT /F1 9 Tf (!#) Tj ET /Self Do"),
            stream("/Subtype /Image /Width 3 /Height 2 /ColorSpace /Ix /BitsPerComponent 1 /SMask 7 0 R", "\x80\x40"),
            stream("/Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode",
                   "\xFF\xD8\xFF\xD9"),
            stream("/Width 1 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x10\xF0"),
        };
        std::string text = "%PDF-1.7\n";
        std::vector<std::size_t> offsets;
        for (std::size_t i = 0; i < objects.size(); ++i) {
            // Taken before the object is appended, since the cross-reference table needs the
            // position where "1 0 obj" starts.
            offsets.push_back(text.size());
            text += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
        }
        offsets.push_back(text.size());
        // With seven objects the catalog is number 8, and the table header reads "0 9": the free
        // entry 0 plus eight objects.
        const std::size_t root = objects.size() + 1;
        text += std::to_string(root) + " 0 obj\n<< /Type /Catalog >>\nendobj\n";
        const std::size_t xref = text.size();
        text += "xref\n0 " + std::to_string(root + 1) + "\n0000000000 65535 f\r\n";
        for (const std::size_t offset : offsets) {
            // A cross-reference entry is exactly 20 bytes, 10 + 1 + 5 + 1 + 1 and a two-byte line
            // end; the 21st holds the terminator that snprintf adds.
            char entry[21];
            std::snprintf(entry, sizeof entry, "%010zu 00000 n\r\n", offset);
            text += entry;
        }
        text += "trailer\n<< /Size " + std::to_string(root + 1) + " /Root " + std::to_string(root) +
                " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        return File::open(std::vector<std::uint8_t>(text.begin(), text.end()), nullptr, "");
    }();
    return *file;
}

void fuzz_content(std::span<const std::uint8_t> data) {
    const File& file = resource_file();
    CountingSink sink;
    ContentOptions options;
    // In PDF matrix order this doubles the scale and turns the y axis over for a page 792 units
    // high: (10, 700) becomes (20, 1584 - 1400) = (20, 184).
    options.base_transform = {2, 0, 0, -2, 0, 1584};
    options.max_items = 20000;
    std::size_t asked = 0;
    options.unmapped_text = [&asked](const UnmappedTextSpan& span) {
        static constexpr std::array<std::string_view, 4> kAnswers{"ab", "a b", "\xE6\x97\xA5\xF0", "whole answer"};
        // The running count makes equal spans get different answers: with 3 glyphs the first call
        // picks (0 + 3) % 4 = 3, "whole answer", the next (1 + 3) % 4 = 0, "ab". One of the
        // answers ends in an incomplete UTF-8 sequence.
        return std::string(kAnswers[(asked++ + span.glyph_count) % kAnswers.size()]);
    };
    execute_content(file, data, file.object({1, 0}), options, sink);
    // The same content runs again with image decoding off; the answer counter carries on from the
    // first run.
    options.decode_images = false;
    execute_content(file, data, file.object({1, 0}), options, sink);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    // The lowest set bit decides: byte 6 has bits 1 and 2 set and goes to fuzz_content. Half of
    // all byte values select the security code, a quarter the content streams, and an eighth each
    // the page reader and the file path.
    if ((data[0] & 1) != 0) {
        fuzz_security(rest);
    } else if ((data[0] & 2) != 0) {
        fuzz_content(rest);
    } else if ((data[0] & 4) != 0) {
        fuzz_page_reader(rest);
    } else {
        fuzz_file(rest);
    }
    return 0;
}
