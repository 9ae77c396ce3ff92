/*
 * Turns the document's frames into one animated file. One list of frames drives everything:
 * for_each_animation_export_frame renders each entry, gives it the shared transform and an
 * optional background, and hands the pixels to a callback. write_animated_layers supplies that
 * callback, which feeds the encoder of the chosen format, and once the last frame is in it
 * finishes the encoder, adds metadata where its format takes that route, and writes the file. The
 * four functions at the end only choose the format.
 */
#include "ui/export/animated_export.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>

#include "core/color/rgb_profile.h"
#include "core/model/layer_bounds.h"
#include "formats/animation_frames.h"
#include "formats/apng/apng.h"
#include "formats/file_bytes.h"
#include "formats/flatten.h"
#include "formats/gif/gif_encoder.h"
#include "formats/jxl/jxl_codec.h"
#include "formats/metadata/metadata_injection.h"
#include "formats/webp/webp_animation.h"
#include "ui/export/export_images.h"
#include "ui/export/export_metadata.h"
#include "ui/export/export_transforms.h"
#include "ui/export/srgb_file_colors.h"
#include "ui/render/document_image.h"
#include "ui/render/image_conversion.h"
#include "ui/shell/file_output.h"
#include "ui/shell/path_conversion.h"

namespace velmor::ui {

namespace {

// The layer list, the transparency test and the export all take their frames from here, so their
// order and count agree.
[[nodiscard]] std::vector<animation::AnimationFrameRef> export_frames(const Document& document) {
    // The top-most frame plays first, as the open road stacks a file's first frame on top.
    return animation::animation_frames(document.layers(), false);
}

// Draws the layers of a whole run into one picture: a run of one frame gives that frame alone, a
// longer run shows its frames together.
[[nodiscard]] PixelBuffer render_frame(const Document& document, std::span<const animation::AnimationFrameRef> run) {
    return pixels_from_image_rgba(render_layers_isolated(document, animation::animation_frame_stack(document.layers(), run)));
}

// The largest 24-bit number, as a WebP animation frame stores its duration in 24 bits; in
// milliseconds that is about 4.6 hours.
constexpr unsigned kMaxWebpDelayMs = 16777215;

// Pixels per inch as pixels per metre; a resolution that is negative or not
// finite counts as 300 pixels per inch.
[[nodiscard]] int pixels_per_metre(double pixels_per_inch) {
    if (!std::isfinite(pixels_per_inch) || pixels_per_inch < 0) {
        // 300 / 0.0254 = 11811.02, rounded.
        return 11811;
    }
    // 72 pixels per inch give 2834.6 and so 2835. Zero passes the test above and is raised to 1
    // here.
    return static_cast<int>(std::clamp(std::lround(pixels_per_inch / 0.0254), 1L, 1000000L));
}

[[nodiscard]] const char* format_name(AnimatedFormat format) {
    switch (format) {
        case AnimatedFormat::webp:
            return "WebP";
        case AnimatedFormat::jxl:
            return "JPEG XL";
        case AnimatedFormat::png:
            return "PNG";
        case AnimatedFormat::gif:
            // Leaves the switch for the shared return, which also answers for a value outside the
            // enumeration.
            break;
    }
    return "GIF";
}

}  // namespace

// Keeps only the layer of each frame; write_animated_layers uses the result to find out whether
// there is anything to export.
std::vector<const Layer*> animation_export_layers(const Document& document) {
    std::vector<const Layer*> layers;
    for (const animation::AnimationFrameRef& frame : export_frames(document)) {
        layers.push_back(frame.layer);
    }
    return layers;
}

// Looks at the frames as drawn from the document: the options for earlier frames, trimming,
// scaling and background fill play no part. A document without frames gives false.
bool animation_export_frames_have_transparency(const Document& document) {
    const std::vector<animation::AnimationFrameRef> frames = export_frames(document);
    for (const animation::AnimationFrameRef& frame : frames) {
        QImage image = render_layers_isolated(document, animation::animation_frame_stack(document.layers(), frame));
        // The scan reads pixels as 32-bit QRgb values, so other layouts are converted first.
        // Premultiplied pixels can stay as they are, because premultiplying changes the colours
        // and not the alpha.
        if (image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_ARGB32_Premultiplied) {
            image = image.convertToFormat(QImage::Format_ARGB32);
        }
        for (int y = 0; y < image.height(); ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                if (qAlpha(row[x]) < 255) {
                    return true;
                }
            }
        }
    }
    return false;
}

// With trimming this takes two passes: the first renders and keeps every frame to find the common
// bounds, the second transforms them and calls back. Without trimming each frame is rendered just
// before its callback, so the whole animation is not held here.
void for_each_animation_export_frame(const Document& document, const ImageSaveOptions& options,
                                     std::vector<std::string>* warnings,
                                     const std::function<void(PixelBuffer, const Layer&)>& frame) {
    const std::vector<animation::AnimationFrameRef> frames = export_frames(document);
    // The frames drawn for one step. For index 2 this is frames 0, 1 and 2 when earlier frames are
    // kept, otherwise frame 2 alone.
    const auto run_for = [&](std::size_t index) {
        const std::span<const animation::AnimationFrameRef> all(frames);
        return options.animation_keep_earlier_frames ? all.first(index + 1) : all.subspan(index, 1);
    };
    const int canvas_width = document.width();
    const int canvas_height = document.height();
    ExportTransform transform;
    // Filled only when trimming; while it is empty, the last loop renders the frames itself.
    std::vector<PixelBuffer> rendered;
    int kept_width = canvas_width;
    int kept_height = canvas_height;
    if (options.export_trim) {
        std::optional<Rect> united;
        for (std::size_t index = 0; index < frames.size(); ++index) {
            rendered.push_back(render_frame(document, run_for(index)));
            // A frame without bounds leaves the union as it is, so an empty frame neither widens
            // nor resets it.
            if (const std::optional<Rect> bounds = visible_alpha_local_bounds(rendered.back())) {
                if (!united) {
                    united = *bounds;
                } else {
                    // The union is taken over edges, not sizes: x 10 with width 20 and x 25 with
                    // width 30 give left 10, right 55 and so width 45.
                    const int left = std::min(united->x, bounds->x);
                    const int top = std::min(united->y, bounds->y);
                    const int right = std::max(united->x + united->width, bounds->x + bounds->width);
                    const int bottom = std::max(united->y + united->height, bounds->y + bounds->height);
                    united = Rect{left, top, right - left, bottom - top};
                }
            }
        }
        if (united) {
            kept_width = united->width;
            kept_height = united->height;
            // A union as large as the canvas cuts nothing off, so no trim is recorded.
            if (kept_width != canvas_width || kept_height != canvas_height) {
                transform.trim = *united;
                transform.has_trim = true;
            }
        } else if (warnings != nullptr) {
            // No frame gave any bounds; the kept size remains that of the canvas.
            warnings->push_back(trim_kept_full_canvas_notice());
        }
    }
    // Needs the kept size, so it must follow the union above.
    resolve_export_resize(options, canvas_width, canvas_height, kept_width, kept_height, transform);
    // A scale of zero or less counts as 1.
    transform.scale = std::max(options.export_scale, 1);
    // Runs once the transform is complete and before the first callback, so a size refused here
    // stops the export before an encoder exists.
    check_export_transform_size(transform, canvas_width, canvas_height);
    for (std::size_t index = 0; index < frames.size(); ++index) {
        // A frame kept from the trim pass is moved out, not copied, since it is needed only once.
        PixelBuffer pixels = rendered.empty() ? render_frame(document, run_for(index)) : std::move(rendered[index]);
        pixels = transform_export_buffer(pixels, transform);
        // The fill must come after the bounds were measured: an opaque background put in earlier
        // would leave no transparent border to trim.
        if (options.export_fill_transparent) {
            composite_over_background(pixels, options.export_background_color);
        }
        frame(std::move(pixels), *frames[index].layer);
    }
}

// Each encoder is created at the first callback, because the frame size after trim, resize and
// scale is known only then. GIF has no encoder object; its indexed frames are collected and
// encoded together at the end.
void write_animated_layers(const Document& document, const QString& path, const ImageSaveOptions& options,
                           std::vector<std::string>* warnings, AnimatedFormat format) {
    // Also protects the code after the loop: without a frame no callback runs, and finish() would
    // be called through a null encoder.
    if (animation_export_layers(document).empty()) {
        throw std::runtime_error(std::string("The document has no visible top-level layers to export as an animated ") +
                                 format_name(format) + ".");
    }
    // The cast turns a negative delay into a huge number (-1 becomes 4294967295), so one
    // comparison refuses both ends of the range.
    if (format == AnimatedFormat::webp &&
        static_cast<unsigned>(options.animation_frame_delay_ms) > kMaxWebpDelayMs) {
        throw std::runtime_error("Invalid animated WebP frame or duration.");
    }
    // GIF delays are 16-bit counts of hundredths of a second, so this one is clamped and not
    // refused: 70000 becomes 65535, -5 becomes 0.
    const std::uint16_t gif_delay = static_cast<std::uint16_t>(std::clamp(options.gif_frame_delay_cs, 0, 65535));
    // An empty palette does not count as indexed; such a document is quantized like any other.
    const bool indexed = document.palette_editing().has_value() && !document.palette_editing()->colors.empty();
    const QuantizeOptions quantize = quantize_options_of(options);
    // GIF names no colour profile: its frames and palette are sRGB.
    std::optional<RgbProfileTransform> to_srgb;
    // A copy, so that the conversion below leaves the document's own palette alone.
    std::vector<RgbColor> palette = indexed ? document.palette_editing()->colors : std::vector<RgbColor>{};
    if (format == AnimatedFormat::gif && document_needs_srgb_file_colors(document)) {
        const std::vector<std::uint8_t>& profile = document.color_state().icc_profile;
        to_srgb = RgbProfileTransform::create(profile, {}, RenderingIntent::relative_colorimetric, true);
        if (warnings != nullptr) {
            warnings->push_back(srgb_file_colors_note("GIF files", profile, to_srgb.has_value()));
        }
        // The palette takes the same transform as the pixels in the callback; with only one side
        // converted, pixels would be matched against colours from another space. When no transform
        // could be made, both stay unconverted.
        if (to_srgb) {
            for (RgbColor& color : palette) {
                color = to_srgb->convert_color(color);
            }
        }
    }

    int width = 0;
    int height = 0;
    std::vector<gif::GifFrame> gif_frames;
    std::unique_ptr<jxl::AnimationEncoder> jxl_encoder;
    std::unique_ptr<apng::AnimationEncoder> png_encoder;
    std::unique_ptr<webp::AnimationEncoder> webp_encoder;
    // The delay in milliseconds for PNG, WebP and JPEG XL: one given in the layer's name wins over
    // the option, and a negative option counts as 0.
    const auto delay_of = [&](const Layer& layer) {
        return animation::parse_layer_name_delay_ms(layer.name())
            .value_or(static_cast<std::uint32_t>(std::max(options.animation_frame_delay_ms, 0)));
    };
    for_each_animation_export_frame(document, options, warnings, [&](PixelBuffer pixels, const Layer& layer) {
        // Kept for the metadata and the GIF writer after the loop; the shared transform gives all
        // frames the same size.
        width = pixels.width();
        height = pixels.height();
        if (format == AnimatedFormat::png) {
            if (!png_encoder) {
                // The cast makes this refuse negative counts as well; 0 to 65535 pass.
                if (static_cast<unsigned>(options.png_loop_count) > 65535u) {
                    throw std::runtime_error("Invalid animated PNG frame or duration.");
                }
                const DocumentPrintSettings& print = document.print_settings();
                png_encoder = std::make_unique<apng::AnimationEncoder>(
                    width, height, static_cast<std::uint32_t>(options.png_loop_count),
                    pixels_per_metre(print.horizontal_resolution), pixels_per_metre(print.vertical_resolution));
            }
            png_encoder->add(pixels, delay_of(layer));
            return;
        }
        if (format == AnimatedFormat::webp) {
            if (!webp_encoder) {
                if (static_cast<unsigned>(options.webp_loop_count) > 65535u) {
                    throw std::runtime_error("Invalid animated WebP frame or duration.");
                }
                webp_encoder = std::make_unique<webp::AnimationEncoder>(
                    width, height, static_cast<std::uint16_t>(options.webp_loop_count), options.webp_quality,
                    options.webp_lossless);
            }
            webp_encoder->add(pixels, delay_of(layer));
            return;
        }
        if (format == AnimatedFormat::jxl) {
            if (!jxl_encoder) {
                if (static_cast<unsigned>(options.jxl_loop_count) > 65535u ||
                    static_cast<unsigned>(options.animation_frame_delay_ms) > 0xFFFFFFu) {
                    throw std::runtime_error("Invalid animated JPEG XL frame or duration.");
                }
                // The document's ICC profile goes along with the pixels, so unlike GIF this format
                // needs no conversion to sRGB.
                jxl_encoder = std::make_unique<jxl::AnimationEncoder>(
                    width, height, BitDepth::u8, static_cast<std::uint16_t>(options.jxl_loop_count),
                    jxl_write_options(document, options, width, height), document.color_state().icc_profile);
            }
            jxl_encoder->add(pixels, delay_of(layer));
            return;
        }
        // GIF only from here on, as the other formats have returned. The conversion must come
        // before the pixels are turned into indices.
        if (to_srgb) {
            to_srgb->convert(pixels);
        }
        // An indexed document maps every frame to its one palette. Otherwise each frame is
        // quantized by itself and may end up with different colours, which is why a palette is
        // stored with each frame.
        const IndexedFlattenResult result =
            indexed ? indexed_rgba8_with_palette(pixels, palette, document.palette_editing()->alpha_threshold)
                    : indexed_rgba8_quantized(pixels, 128, quantize);
        gif::GifFrame frame;
        frame.palette = result.palette;
        frame.transparent_index = result.transparent_index;
        frame.indices = result.indices;
        frame.delay_cs = gif::parse_layer_name_delay_cs(layer.name()).value_or(gif_delay);
        gif_frames.push_back(std::move(frame));
    });
    if (format == AnimatedFormat::jxl) {
        formats::write_file_bytes(to_filesystem_path(path), jxl_encoder->finish(), "JPEG XL");
        return;
    }
    if (format == AnimatedFormat::png || format == AnimatedFormat::webp) {
        const bool png = format == AnimatedFormat::png;
        std::vector<std::uint8_t> bytes = png ? png_encoder->finish() : webp_encoder->finish();
        const char* extension = png ? "png" : "webp";
        // Metadata goes into the finished bytes in memory, before the file is written; without
        // any, the bytes are written as encoded.
        if (const auto prepared = save_metadata_for(document, options, extension, width, height)) {
            bytes = metadata::inject_metadata(std::move(bytes), extension, *prepared);
        }
        formats::write_file_bytes(to_filesystem_path(path), bytes, png ? "PNG" : "WebP");
        return;
    }
    const std::optional<metadata::SaveMetadata> prepared = save_metadata_for(document, options, "gif", width, height);
    // Injection needs the encoded bytes, so this path encodes to memory first; without metadata
    // the GIF writer gets the frames and the path directly.
    if (prepared) {
        std::vector<std::uint8_t> bytes = gif::encode_animation(width, height, gif_frames);
        bytes = metadata::inject_metadata(std::move(bytes), "gif", *prepared);
        write_bytes_with_save_file(path, bytes);
        return;
    }
    gif::write_animation_file(width, height, gif_frames, to_filesystem_path(path));
}

// The one format that uses the document's palette, the quantizer and delays in hundredths of a
// second.
void write_animated_gif_file(const Document& document, const QString& path, const ImageSaveOptions& options,
                             std::vector<std::string>* warnings) {
    write_animated_layers(document, path, options, warnings, AnimatedFormat::gif);
}

void write_animated_webp_file(const Document& document, const QString& path, const ImageSaveOptions& options,
                              std::vector<std::string>* warnings) {
    write_animated_layers(document, path, options, warnings, AnimatedFormat::webp);
}

void write_animated_jxl_file(const Document& document, const QString& path, const ImageSaveOptions& options,
                             std::vector<std::string>* warnings) {
    write_animated_layers(document, path, options, warnings, AnimatedFormat::jxl);
}

// Here the document's print resolution goes to the encoder, as pixels per metre.
void write_animated_png_file(const Document& document, const QString& path, const ImageSaveOptions& options,
                             std::vector<std::string>* warnings) {
    write_animated_layers(document, path, options, warnings, AnimatedFormat::png);
}

}  // namespace velmor::ui
