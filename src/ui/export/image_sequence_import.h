#pragma once

// Numbered image files as the layers of one document: their natural order,
// the siblings of one numbered file, and the frames stacked on a canvas as
// wide as the widest and as tall as the tallest. GUI thread (the collator
// and the translated texts).

#include <QCollator>
#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

#include "core/model/document.h"
#include "ui/shell/image_reader_allocation_limit.h"

namespace velmor::ui {

// The document limits a stack of frames is held to: 30,000 pixels a side
// and 2^30 pixels over all its layers.
inline constexpr int kFramesMaxSide = 30000;
inline constexpr std::uint64_t kFramesMaxTotalPixels = std::uint64_t{1} << 30;

struct FramesToLayersOptions {
    bool first_frame_on_top = false;  // frames added in reverse order
    bool all_visible = false;         // else only the first frame's layer is visible
};

// The current locale's collation, numbers by value, case ignored.
[[nodiscard]] QCollator natural_name_collator();

// By file name in natural order (frame2 before frame10); equal names by the
// whole path, case-sensitively.
[[nodiscard]] QStringList sorted_sequence_paths(QStringList paths);

// The readable files of the folder with the same prefix and suffix (case
// ignored) and only digits after the prefix, in natural order; just the path
// when its base name ends in no digit or nothing matches.
[[nodiscard]] QStringList expand_numbered_sequence(const QString& path);

// The sentence that refuses frames of these largest sides and count under
// the document limits; empty when they fit.
[[nodiscard]] QString frames_limit_refusal(int max_width, int max_height, std::uint64_t count);

// One 8-bit RGBA layer per frame, each at the canvas's top-left corner,
// unscaled; the images are moved out of the list. Nothing for no frames;
// std::length_error with frames_limit_refusal's sentence past the limits.
[[nodiscard]] std::optional<Document> document_from_frames(std::vector<QImage>& frames, const QStringList& names,
                                                           const FramesToLayersOptions& options);

// The files read in order (orientation applied), named by their base names,
// first frame at the bottom and alone visible. Nothing on the first file that
// cannot be read, or when the frames pass the limits, with the reason in
// `error` ("<file name>: <reason>") when given.
[[nodiscard]] std::optional<Document> document_from_image_sequence(const QStringList& paths, QString* error);

// The size read from the file's header without decoding; invalid when it
// cannot be told.
[[nodiscard]] QSize sequence_frame_header_size(const QString& path);

// Raises the framework readers' allocation limit to what a frame within the
// document limits needs, and puts the old limit back when it ends.
class ScopedFrameAllocationLimit {
public:
    ScopedFrameAllocationLimit();

private:
    ScopedImageReaderAllocationLimit raise_;
};

}  // namespace velmor::ui
