/*
 * Builds the registry of built-in file formats by joining a table of ids, names and extensions
 * with the functions that read, write and recognise each format. Registration walks the table in
 * order, looks up a codec by id and turns the pair into a FormatHandler; PSD has no codec entry
 * and gets a handler of its own. Handlers start out with functions that refuse with a message, and
 * the real ones then replace them. Small wrappers fit codecs with other signatures to the plain
 * function pointers of a codec entry. The shared registry is filled on its first request and is
 * const from then on.
 */
#include "formats/builtin_formats.h"

#include "formats/af/af_reader.h"
#include "formats/aseprite/aseprite_document.h"
#include "formats/avif/avif_codec.h"
#include "formats/bmp/bmp_codec.h"
#include "formats/dds/dds_codec.h"
#include "formats/dds/dds_writer.h"
#include "formats/exr/exr_codec.h"
#include "formats/hdr/hdr_codec.h"
#include "formats/heif/heif_reader.h"
#include "formats/ico/ico_codec.h"
#include "formats/iff/ilbm_codec.h"
#include "formats/jp2/jp2_codec.h"
#include "formats/jxl/jxl_codec.h"
#include "formats/jxr.h"
#include "formats/kra/kra_reader.h"
#include "formats/ora/ora_codec.h"
#include "formats/pcx/pcx_codec.h"
#include "formats/pdn/pdn_document.h"
#include "formats/psd/document_reader.h"
#include "formats/psd/write_options.h"
#include "formats/raw/camera_raw.h"
#include "formats/svg/svg_reader.h"
#include "formats/tga/tga_codec.h"
#include "formats/vntex/vntex_codec.h"
#include "formats/xcf/xcf_reader.h"

#include <stdexcept>

namespace velmor {

namespace {

// Only unavailable_handler looks at this. codec_handler installs whatever writer the codec has, so
// a read_only row must go with a codec whose write is null.
enum class Access { read_only, read_write };

// The id joins a row to its codec by exact string equality in codec_for. A spelling that differs
// between the two places finds no codec, and the format then gets the refusing handler.
struct BuiltinFormat {
    const char* id;
    const char* display_name;
    // Final for PSD and for codecs without an extensions function; otherwise codec_handler
    // replaces it with the codec's own list.
    std::vector<std::string> extensions;
    Access access;
    // True gives the handler a probe that answers false until a codec's probe replaces it. With
    // false here and no codec probe, the handler's probe stays unset.
    bool has_probe;
};

// Codecs whose readers and writers have not landed yet answer with a clear
// sentence instead of failing in some other way.
FormatHandler unavailable_handler(const BuiltinFormat& format) {
    FormatHandler handler;
    handler.id = format.id;
    handler.display_name = format.display_name;
    handler.extensions = format.extensions;
    // The refusing functions below outlive this call, so they capture their own copy of the name
    // instead of a reference to the argument.
    const std::string name = format.display_name;
    handler.read = [name](std::span<const std::uint8_t>) -> FormatReadResult {
        throw std::runtime_error(name + " files cannot be opened in this version of Velmor yet.");
    };
    // A read-only format leaves write unset, which keeps it distinct from a writable format whose
    // write throws.
    if (format.access == Access::read_write) {
        handler.write = [name](const Document&) -> std::vector<std::uint8_t> {
            throw std::runtime_error(name + " files cannot be saved in this version of Velmor yet.");
        };
    }
    if (format.has_probe) {
        handler.probe = [](std::span<const std::uint8_t>) { return false; };
    }
    return handler;
}

// The codec behind a handler, for the formats whose code has landed.
struct BuiltinCodec {
    // May be null; the extensions of the table row are then used.
    const std::vector<std::string>& (*extensions)();
    // Must not be null: codec_handler assigns it without a test, over the refusing reader.
    FormatReadResult (*read)(std::span<const std::uint8_t>);
    // Null for formats that are only read. The handler then keeps the write, or the lack of one,
    // that unavailable_handler gave it.
    std::vector<std::uint8_t> (*write)(const Document&);
    // May be null. The noexcept is part of the pointer's type, so a function not declared noexcept
    // needs a wrapper before it can be stored here.
    bool (*probe)(std::span<const std::uint8_t>) noexcept;
};

// The option values are given by position, so they depend on the order WriteOptions expects. A
// save through the registry cannot pass other values.
std::vector<std::uint8_t> write_jp2_default(const Document& document) {
    return jp2::write_jp2(document, jp2::WriteOptions{true, 80});
}

// Native colour kept, layers read, notices into the result.
FormatReadResult read_psd_document(std::span<const std::uint8_t> bytes) {
    FormatReadResult result;
    psd::ReadOptions options;
    options.keep_native_colors = true;
    // The reader gets the address of the list inside result, so result has to exist before the
    // read and stay in place until it ends.
    options.notices = &result.warnings;
    result.document = psd::DocumentIo::read(bytes, options);
    return result;
}

// The default develop settings (white balance as shot), whatever a sidecar says.
FormatReadResult read_camera_raw_default(std::span<const std::uint8_t> bytes) {
    return raw::read_camera_raw(bytes, raw::DevelopParams{});
}

// The reader is called with the bytes alone, so the warnings of the result stay empty.
FormatReadResult read_bmp(std::span<const std::uint8_t> bytes) { return {bmp::DocumentIo::read(bytes), {}, false}; }

std::vector<std::uint8_t> write_bmp_default(const Document& document) { return bmp::DocumentIo::write(document); }

// Our own codecs of the common shape, their notices into the result.
template <class Io>
FormatReadResult read_own_codec(std::span<const std::uint8_t> bytes) {
    // Io::read appends through a pointer into result, so result is built first and only its
    // document is assigned. The multiple_frames flag keeps its default, which is why a codec that
    // reports frames needs a function of its own.
    FormatReadResult result;
    result.document = Io::read(bytes, &result.warnings);
    return result;
}

// Each of these templates is instantiated separately. A type used just for reading, such as
// xcf::DocumentIo, therefore needs no write or can_read of the shape used here.
template <class Io>
std::vector<std::uint8_t> write_own_codec(const Document& document) {
    return Io::write(document);
}

// An exception that escaped ora::sniff would end the program here, because the wrapper promises
// noexcept to match the probe slot.
bool probe_ora(std::span<const std::uint8_t> bytes) noexcept { return ora::sniff(bytes); }

// The write slot takes a document and returns bytes, so there is nothing to hand over as second
// argument and it is null.
std::vector<std::uint8_t> write_ora_default(const Document& document) { return ora::DocumentIo::write(document, nullptr); }

// Serves codecs that name their test can_read instead of offering a free sniff function.
template <class Io>
bool probe_own_codec(std::span<const std::uint8_t> bytes) noexcept {
    return Io::can_read(bytes);
}

std::vector<std::uint8_t> write_svg_default(const Document& document) {
    return svg::DocumentIo::write(document, nullptr);
}

// Default arguments do not travel with a function pointer. A writer with further defaulted
// parameters can fill the one-argument slot only through a wrapper like this.
std::vector<std::uint8_t> write_avif_default(const Document& document) {
    return avif::write_avif(document);
}

std::vector<std::uint8_t> write_jxl_default(const Document& document) {
    return jxl::write_jxl(document);
}

std::vector<std::uint8_t> write_dds_default(const Document& document) { return dds::write_dds(document); }

std::vector<std::uint8_t> write_vntex_default(const Document& document) { return vntex::write_vntex(document); }

std::vector<std::uint8_t> write_jxr_default(const Document& document) {
    return jxr::write_jxr(document);
}

// No folder for file layers and no network servers: the registry has only bytes.
FormatReadResult read_kra_document(std::span<const std::uint8_t> bytes) {
    FormatReadResult result;
    result.document = kra::DocumentIo::read(bytes, &result.warnings, {}, {}, nullptr);
    return result;
}

bool probe_kra(std::span<const std::uint8_t> bytes) noexcept { return kra::sniff(bytes); }

// Animations come back as frame groups, which the several-frames flag reports.
FormatReadResult read_aseprite_document(std::span<const std::uint8_t> bytes) {
    FormatReadResult result;
    // read_own_codec passes only the warnings pointer; this call also hands over the flag, so both
    // are filled by the same read.
    result.document = aseprite::DocumentIo::read(bytes, &result.warnings, &result.multiple_frames);
    return result;
}

std::vector<std::uint8_t> write_aseprite_document(const Document& document) {
    return aseprite::DocumentIo::write(document);
}

// Takes the same steps as read_own_codec, so a change to how notices are collected there has to be
// repeated here.
FormatReadResult read_pdn_document(std::span<const std::uint8_t> bytes) {
    FormatReadResult result;
    result.document = pdn::DocumentIo::read(bytes, &result.warnings);
    return result;
}

// Maps an id to its codec entry, or to null when there is none. The entries have static storage,
// so the returned pointer stays valid for the rest of the program and callers must not free it.
const BuiltinCodec* codec_for(std::string_view id) {
    static const BuiltinCodec heif_codec{&heif::heif_extensions, &heif::read_heif, nullptr, &heif::sniff};
    static const BuiltinCodec jp2_codec{&jp2::jp2_extensions, &jp2::read_jp2, &write_jp2_default, &jp2::sniff};
    static const BuiltinCodec avif_codec{&avif::avif_extensions, &avif::read_avif, &write_avif_default,
                                         &avif::sniff};
    // With write and probe both null, and a row that is read_only without has_probe, the finished
    // handler has neither function.
    static const BuiltinCodec raw_codec{&raw::camera_raw_extensions, &read_camera_raw_default, nullptr, nullptr};
    static const BuiltinCodec jxr_codec{&jxr::jxr_extensions, &jxr::read_jxr, &write_jxr_default, &jxr::sniff};
    static const BuiltinCodec exr_codec{&exr::exr_extensions, &exr::read_exr, &exr::write_exr, &exr::sniff};
    static const BuiltinCodec jxl_codec{&jxl::jxl_extensions, &jxl::read_jxl, &write_jxl_default, &jxl::sniff};
    // The null extensions slot makes codec_handler take {".bmp"} from the table row.
    static const BuiltinCodec bmp_codec{nullptr, &read_bmp, &write_bmp_default, nullptr};
    static const BuiltinCodec ico_codec{nullptr, &read_own_codec<ico::DocumentIo>, &write_own_codec<ico::DocumentIo>,
                                        &probe_own_codec<ico::DocumentIo>};
    static const BuiltinCodec hdr_codec{&hdr::hdr_extensions, &hdr::read_hdr, &hdr::write_hdr, &hdr::sniff};
    static const BuiltinCodec dds_codec{&dds::dds_extensions, &dds::read_dds, &write_dds_default, &dds::sniff};
    // The ids are distinct and compared whole, so the order of these tests does not affect the
    // answer. An entry only has to be declared above the test that returns it.
    if (id == "velmor.formats.dds") {
        return &dds_codec;
    }
    static const BuiltinCodec vntex_codec{&vntex::vntex_extensions, &vntex::read_vntex, &write_vntex_default,
                                          &vntex::sniff};
    if (id == "velmor.formats.vntex") {
        return &vntex_codec;
    }
    if (id == "velmor.formats.hdr") {
        return &hdr_codec;
    }
    if (id == "velmor.formats.bmp") {
        return &bmp_codec;
    }
    static const BuiltinCodec tga_codec{nullptr, &read_own_codec<tga::DocumentIo>, &write_own_codec<tga::DocumentIo>,
                                        &probe_own_codec<tga::DocumentIo>};
    if (id == "velmor.formats.ico") {
        return &ico_codec;
    }
    static const BuiltinCodec pcx_codec{nullptr, &read_own_codec<pcx::DocumentIo>, &write_own_codec<pcx::DocumentIo>,
                                        &probe_own_codec<pcx::DocumentIo>};
    if (id == "velmor.formats.tga") {
        return &tga_codec;
    }
    static const BuiltinCodec ilbm_codec{nullptr, &read_own_codec<ilbm::DocumentIo>, &write_own_codec<ilbm::DocumentIo>,
                                         &probe_own_codec<ilbm::DocumentIo>};
    if (id == "velmor.formats.pcx") {
        return &pcx_codec;
    }
    if (id == "velmor.formats.ilbm") {
        return &ilbm_codec;
    }
    if (id == "velmor.formats.jxr") {
        return &jxr_codec;
    }
    if (id == "velmor.formats.exr") {
        return &exr_codec;
    }
    if (id == "velmor.formats.jxl") {
        return &jxl_codec;
    }
    if (id == "velmor.formats.camera_raw") {
        return &raw_codec;
    }
    if (id == "velmor.formats.heif") {
        return &heif_codec;
    }
    if (id == "velmor.formats.jp2") {
        return &jp2_codec;
    }
    if (id == "velmor.formats.avif") {
        return &avif_codec;
    }
    static const BuiltinCodec svg_codec{&svg::svg_extensions, &read_own_codec<svg::DocumentIo>, &write_svg_default,
                                        &svg::sniff};
    if (id == "velmor.formats.svg") {
        return &svg_codec;
    }
    // There is no writer, in step with the read_only row in the table.
    static const BuiltinCodec xcf_codec{&xcf::xcf_extensions, &read_own_codec<xcf::DocumentIo>, nullptr, &xcf::sniff};
    if (id == "velmor.formats.xcf") {
        return &xcf_codec;
    }
    static const BuiltinCodec ora_codec{nullptr, &read_own_codec<ora::DocumentIo>, &write_ora_default, &probe_ora};
    if (id == "velmor.formats.ora") {
        return &ora_codec;
    }
    static const BuiltinCodec aseprite_codec{&aseprite::aseprite_extensions, &read_aseprite_document,
                                             &write_aseprite_document, &aseprite::sniff};
    if (id == "velmor.formats.aseprite") {
        return &aseprite_codec;
    }
    static const BuiltinCodec pdn_codec{&pdn::pdn_extensions, &read_pdn_document, nullptr, &pdn::sniff};
    if (id == "velmor.formats.pdn") {
        return &pdn_codec;
    }
    static const BuiltinCodec af_codec{&af::af_extensions, &read_own_codec<af::DocumentIo>, nullptr, &af::sniff};
    if (id == "velmor.formats.af") {
        return &af_codec;
    }
    static const BuiltinCodec kra_codec{&kra::kra_extensions, &read_kra_document, nullptr, &probe_kra};
    if (id == "velmor.formats.kra") {
        return &kra_codec;
    }
    // Reached for PSD, which register_builtin_formats handles apart, and for any id without an
    // entry above.
    return nullptr;
}

// A layered PSD file; the PSB form is the save coordinator's choice.
std::vector<std::uint8_t> write_psd_document(const Document& document) {
    return psd::DocumentIo::write_layered_rgb8(document, psd::WriteOptions{});
}

// Keeps the id, name and extensions of the row and replaces both refusing functions. The row has
// has_probe false, so no probe is set.
FormatHandler psd_handler(const BuiltinFormat& format) {
    FormatHandler handler = unavailable_handler(format);
    handler.read = &read_psd_document;
    handler.write = &write_psd_document;
    return handler;
}

// Lays the codec's functions over the refusing handler. For BMP this yields the row's extension,
// the codec's read and write, and no probe, since neither the row nor the codec asks for one.
FormatHandler codec_handler(const BuiltinFormat& format, const BuiltinCodec& codec) {
    // A writable format whose writer has not landed keeps the clear refusal.
    FormatHandler handler = unavailable_handler(format);
    // The codec's list replaces the row's list and is not merged with it. For HEIF the list comes
    // from heif_extensions(), so an edit to that table row alone changes nothing in the registry.
    handler.extensions = codec.extensions != nullptr ? codec.extensions() : format.extensions;
    handler.read = codec.read;
    if (codec.write != nullptr) {
        handler.write = codec.write;
    }
    // When has_probe is true but the codec has no probe, the one that answers false remains.
    if (codec.probe != nullptr) {
        handler.probe = codec.probe;
    }
    return handler;
}

// The table is built on the first call, so it does not depend on the order in which globals of
// other source files are initialised.
const std::vector<BuiltinFormat>& builtin_formats() {
    // The order of the rows is the order of registration. A new row also needs an entry in
    // codec_for under the same id, or its files are refused with a message.
    static const std::vector<BuiltinFormat> formats = {
        {"velmor.formats.psd", "Photoshop Document", {".psd", ".psb", ".psdt"}, Access::read_write, false},
        {"velmor.formats.bmp", "Bitmap Image", {".bmp"}, Access::read_write, false},
        {"velmor.formats.ico", "Windows Icon", {".ico", ".cur"}, Access::read_write, true},
        {"velmor.formats.tga", "Targa Image", {".tga"}, Access::read_write, true},
        {"velmor.formats.aseprite", "Aseprite Image", {".aseprite", ".ase"}, Access::read_write, true},
        {"velmor.formats.ora", "OpenRaster Image", {".ora"}, Access::read_write, true},
        {"velmor.formats.svg", "SVG Image", {".svg", ".svgz"}, Access::read_write, true},
        {"velmor.formats.pcx", "PCX Image", {".pcx"}, Access::read_write, true},
        {"velmor.formats.ilbm", "Amiga IFF Image", {".lbm", ".iff", ".bbm"}, Access::read_write, true},
        {"velmor.formats.heif", "HEIF Image", {"heic", "heif", "hif"}, Access::read_only, true},
        {"velmor.formats.jxr", "JPEG XR Image", {"jxr", "wdp", "hdp"}, Access::read_write, true},
        {"velmor.formats.vntex", "Vantor Texture", {"vntex"}, Access::read_write, true},
        {"velmor.formats.dds", "DirectDraw Surface", {"dds"}, Access::read_write, true},
        {"velmor.formats.hdr", "Radiance HDR Image", {"hdr", "rgbe"}, Access::read_write, true},
        {"velmor.formats.exr", "OpenEXR Image", {"exr"}, Access::read_write, true},
        {"velmor.formats.jp2", "JPEG 2000 Image", {"jp2", "j2k", "j2c", "jpc", "jpx", "jpf"}, Access::read_write, true},
        {"velmor.formats.avif", "AVIF Image", {"avif", "avifs"}, Access::read_write, true},
        {"velmor.formats.jxl", "JPEG XL Image", {"jxl"}, Access::read_write, true},
        {"velmor.formats.af", "Affinity Document", {".af", ".afphoto", ".afdesign", ".afpub"}, Access::read_only, true},
        {"velmor.formats.pdn", "Paint.NET Image", {".pdn"}, Access::read_only, true},
        {"velmor.formats.xcf", "GIMP Image", {".xcf", ".xcfgz", ".xcfbz2", ".xcfxz"}, Access::read_only, true},
        {"velmor.formats.kra", "Krita Document", {".kra", ".krz"}, Access::read_only, true},
        {"velmor.formats.camera_raw", "Camera Raw Image", {}, Access::read_only, false},
    };
    return formats;
}

}  // namespace

void register_builtin_formats(FormatRegistry& registry) {
    for (const BuiltinFormat& format : builtin_formats()) {
        const BuiltinCodec* codec = codec_for(format.id);
        // PSD is tested by id before the codec pointer is used, because codec_for returns null for
        // it and the other branch would register the refusing handler.
        if (std::string_view(format.id) == "velmor.formats.psd") {
            // Layered saving arrives with the layered writer; reading works now.
            registry.register_handler(psd_handler(format));
        } else {
            registry.register_handler(codec != nullptr ? codec_handler(format, *codec)
                                                       : unavailable_handler(format));
        }
    }
}

const FormatRegistry& builtin_format_registry() {
    // The lambda fills a mutable registry and returns it into the const one. If filling throws,
    // the static counts as not initialised and the next call tries again.
    static const FormatRegistry registry = [] {
        FormatRegistry filled;
        register_builtin_formats(filled);
        return filled;
    }();
    return registry;
}

}  // namespace velmor
