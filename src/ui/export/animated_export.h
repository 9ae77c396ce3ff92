#pragma once

// A layered document as an animation: its visible top-level frames, bottom
// first, rendered one at a time, transformed alike (trim is the union over
// all frames) and written as GIF, JPEG XL, animated WebP or animated PNG.
// Failures are std::runtime_error with a sentence; the
// target is replaced only when every step succeeded. Any thread.

#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/pixel_buffer.h"
#include "ui/export/image_save_options.h"

namespace velmor::ui {

enum class AnimatedFormat : std::int32_t { gif = 0, webp = 1, jxl = 2, png = 3 };

// The frame layers in frame order; the pointers borrow from the document.
[[nodiscard]] std::vector<const Layer*> animation_export_layers(const Document& document);
// True at the first pixel of any frame (rendered alone) whose alpha is below 255.
[[nodiscard]] bool animation_export_frames_have_transparency(const Document& document);
// Calls `frame` once per frame in order with its finished RGBA8 pixels.
void for_each_animation_export_frame(const Document& document, const ImageSaveOptions& options,
                                     std::vector<std::string>* warnings,
                                     const std::function<void(PixelBuffer, const Layer&)>& frame);

void write_animated_layers(const Document& document, const QString& path, const ImageSaveOptions& options,
                           std::vector<std::string>* warnings, AnimatedFormat format);
void write_animated_gif_file(const Document& document, const QString& path, const ImageSaveOptions& options,
                             std::vector<std::string>* warnings);
void write_animated_webp_file(const Document& document, const QString& path, const ImageSaveOptions& options,
                              std::vector<std::string>* warnings);
void write_animated_jxl_file(const Document& document, const QString& path, const ImageSaveOptions& options,
                             std::vector<std::string>* warnings);
void write_animated_png_file(const Document& document, const QString& path, const ImageSaveOptions& options,
                             std::vector<std::string>* warnings);

}  // namespace velmor::ui
