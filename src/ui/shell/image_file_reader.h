#pragma once

// Decoding a whole image file through the framework's image readers (PNG,
// JPEG, GIF, WebP, TIFF and whatever plug-ins are installed) for the files
// that no format handler reads. The file is read once, as a bounded read of
// a regular file, and decoded from memory. Before any pixels are decoded the
// size the file declares is held to the side limit and to the memory budget,
// and a PNG file's text chunks to their own budget, so that a small hostile
// file is refused instead of taking the machine's memory.
//
// Any thread; each call uses its own reader.

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <span>

class QIODevice;
class QImageReader;

namespace velmor::ui {

// The largest side of a document.
inline constexpr int kImageReaderMaxSide = 30000;

struct ImageReadLimits {
    int max_side = kImageReaderMaxSide;
    // What the decoded image and the layer made from it may take together.
    std::uint64_t memory_budget_bytes = 0;
};

// The side limit and the undo history's memory budget: one open may not
// need more than the history may hold.
[[nodiscard]] ImageReadLimits default_image_read_limits();

// The framework readers' allocation limit to set at start-up, in MiB: 1024,
// or the memory budget when that is smaller. Larger images fail with a reason.
[[nodiscard]] int image_reader_allocation_limit_mib();

enum class ImageReadFailure {
    none,
    file,        // missing, unreadable, no regular file or too large a file
    side,        // wider or taller than the side limit
    memory,      // over the memory budget
    metadata,    // PNG text or profile over its budget
    decode,      // the reader could not decode it
};

struct ImageFileRead {
    QImage image;  // null unless failure is none
    ImageReadFailure failure = ImageReadFailure::none;
    QString error;       // the reason, a sentence for the user
    QSize declared_size;  // as the reader announced it, when it could
    // Notes on what was left out: the files an SVG refers to outside its folder.
    QStringList notes;
};

// The reader's format comes from the file's suffix and, when no reader knows
// that, from the content. `auto_transform` applies a stored orientation.
[[nodiscard]] ImageFileRead read_image_file(const QString& path, const ImageReadLimits& limits,
                                            bool auto_transform = false);

// The size the file announces before anything is decoded, as read_image_file
// judges it; invalid when the file is no readable regular file, its PNG
// metadata is over budget or its reader cannot tell.
[[nodiscard]] QSize announced_image_size(const QString& path);

// The size a PNG file's header chunk declares, read from the file's first
// bytes alone: no other chunk is looked at, no reader is made. Invalid for
// any other file and for a file that cannot be read. Where
// announced_image_size answers for a PNG file it gives this size; this
// skips its checks of the other chunks.
[[nodiscard]] QSize png_header_size(const QString& path);

// The sentence that refuses an image of this size and reader format under
// the limits; empty when it fits.
[[nodiscard]] QString image_size_refusal(QSize size, QImage::Format format, const ImageReadLimits& limits);

// The sentence that refuses a file before any pixels are decoded: a PNG
// chunk that runs past the file's end, PNG text and profiles over their
// budget; empty when it passes.
[[nodiscard]] QString image_metadata_refusal(std::span<const std::uint8_t> bytes);

// Whether a PNG on a device has no chunk but image data running past its
// end (libpng would allocate the declared length); true for other data and
// sequential devices. Leaves the device where it was.
[[nodiscard]] bool png_chunks_within_device(QIODevice& device);

// The size a file's header declares where the framework's reader would
// allocate by a size it does not announce (GIF, MNG), else the reader's.
[[nodiscard]] QSize declared_or_announced_size(std::span<const std::uint8_t> bytes, QImageReader& reader);

// The bytes that decoding an image of this size and reader format and making
// a layer of it take, as the budget counts them.
[[nodiscard]] std::uint64_t image_decode_cost_bytes(QSize size, QImage::Format format);

}  // namespace velmor::ui
