// The reduced copies of every scan of the book: a view copy of at most 1600
// pixels a side for the large previews and a small copy at 36 ppi for page
// thumbnails, kept in "thumbs/" beside the scans and in memory (all small
// copies, the twelve views used last). A copy older than its scan is made
// again from the scan. Nothing here reports to the user.

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <stdexcept>

#include "core/edit/book_outline.h"
#include "core/edit/photo_extract.h"
#include "ui/book/book_page_render.h"
#include "ui/book/book_project_file.h"
#include "ui/book_scan/book_scan_dialog.h"
#include "ui/book_scan/book_scan_preview.h"
#include "ui/filters/preview_zoom_controls.h"
#include "ui/shell/file_output.h"
#include "ui/shell/image_reader_allocation_limit.h"

namespace velmor::ui {

namespace {

// Rounded half away from zero; a side below 2 becomes 1.
[[nodiscard]] int scaled_side(double side) { return std::max(1, static_cast<int>(std::lround(side))); }

// The aspect ratio is ignored because callers round each side by itself and need exactly that size
// back.
[[nodiscard]] QImage scaled_exactly(const QImage& image, int width, int height) {
    return image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Only the last two bits of turns count, so 5 acts as 1 and -1 as 3. Whole turns and empty buffers
// come back unchanged.
[[nodiscard]] PixelBuffer turned(const PixelBuffer& pixels, int turns) {
    return (turns & 3) == 0 || pixels.empty() ? pixels : rotated_quarter_turns(pixels, turns & 3);
}

}  // namespace

// Both copies of a scan share one folder, and the suffix keeps them apart: "scans/a.png" has the
// view "thumbs/a-view.jpg" and the small copy "thumbs/a.png".
QString BookScanDialog::view_copy_file(const QString& path) {
    return QStringLiteral("thumbs/") + QFileInfo(path).completeBaseName() + QStringLiteral("-view.jpg");
}

QString BookScanDialog::small_copy_file(const QString& path) {
    return QStringLiteral("thumbs/") + QFileInfo(path).fileName();
}

// The file inside the project folder, links resolved; empty for a name that
// leads out of it.
QString BookScanDialog::project_file(const QString& path) const {
    const std::optional<std::filesystem::path> file = book_file_path(project, path.toStdString());
    return file.has_value() ? QString::fromStdString(file->string()) : QString();
}

QImage BookScanDialog::read_scan_image(const QString& file) {
    QImageReader reader(file);
    // Orientation tags are left alone, so the pixels match the size read below and the turns are
    // applied by this program only.
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kBookMaxSidePixels || size.height() > kBookMaxSidePixels) {
        return {};
    }
    // Qt refuses images above its allocation limit, so the limit is set from this image's own
    // need. The added 1 makes up for the division rounding down: 4960 x 7016 pixels of 4 bytes are
    // 132.7 MiB, which gives 133. The cap keeps the value within an int.
    const std::int64_t mib =
        std::int64_t{size.width()} * size.height() * book_decoded_pixel_bytes(reader) / (1024 * 1024) + 1;
    const ScopedImageReaderAllocationLimit limit(static_cast<int>(std::min<std::int64_t>(mib, 1 << 30)));
    return reader.read();
}

PixelBuffer BookScanDialog::upright_pixels(const QImage& image, int turns) {
    return turned(book_pixels_from_image(image), turns);
}

// The front of view_order is the view unused for longest. The map entry goes first, since its key
// is read from that front element. Pointers handed out by scan_view are dead once their path is
// dropped here.
void BookScanDialog::evict_views() {
    while (view_order.size() > kViewsKept) {
        scan_views.erase(view_order.front());
        view_order.erase(view_order.begin());
    }
}

namespace {

// The view copy's size for a scan of that size: the longer side at most 1600.
[[nodiscard]] QSize view_size_for(QSize full) {
    const int longer = std::max(full.width(), full.height());
    if (longer < BookScanDialog::kViewLongSide + 1) {
        return full;
    }
    // A scan of 4800 x 3200 gives a factor of one third and a view of 1600 x 1067; a longer side
    // of exactly 1600 is left alone.
    const double f = static_cast<double>(BookScanDialog::kViewLongSide) / longer;
    return {scaled_side(full.width() * f), scaled_side(full.height() * f)};
}

}  // namespace

// For a scan that is already decoded, which saves reading its file a second time. A null image
// leaves all copies as they are.
void BookScanDialog::remember_scan_copies(const QString& path, double dpi, const QImage& image) {
    if (image.isNull()) {
        return;
    }
    const QSize view_size = view_size_for(image.size());
    remember_view_copies(path, dpi,
                         view_size == image.size() ? image
                                                   : scaled_exactly(image, view_size.width(), view_size.height()),
                         image.size());
}

// Writes both copies to disk and puts them in memory. full is the size of the scan itself, which
// the reduced view no longer tells but both scales need. When the folder cannot be made, memory is
// not filled either.
void BookScanDialog::remember_view_copies(const QString& path, double dpi, const QImage& view, QSize full) {
    if (!(dpi > 0.0) || view.isNull() || full.isEmpty() || project.folder.empty()) {
        return;
    }
    const QDir folder(QString::fromStdString(project.folder));
    if (!folder.mkpath(QStringLiteral("thumbs"))) {
        return;
    }
    const QString view_file = project_file(view_copy_file(path));
    if (!view_file.isEmpty()) {
        // JPEG has neither transparency nor 16-bit channels, so all but 8-bit gray images become
        // plain RGB. The view kept in memory is not passed through JPEG.
        const QImage jpeg =
            view.format() == QImage::Format_Grayscale8 ? view : view.convertToFormat(QImage::Format_RGB888);
        try {
            replace_file_through_device(view_file, [&jpeg](QIODevice& device) {
                QImageWriter writer(&device, "jpeg");
                writer.setQuality(kViewJpegQuality);
                if (!writer.write(jpeg)) {
                    // The exception carries a failed write out of the callback to the handler
                    // below.
                    throw std::runtime_error(image_writer_failure(writer).toStdString());
                }
            });
        } catch (const std::exception&) {
            // A copy that was not written is made again from the scan.
        }
    }
    // At 300 dpi the factor is 36 / 300 = 0.12, so 2480 x 3508 pixels become 298 x 421. The limit
    // of 1 keeps scans below 36 dpi from being enlarged.
    const double f = std::min(kSmallCopyDpi / dpi, 1.0);
    const QImage small = scaled_exactly(view, scaled_side(full.width() * f), scaled_side(full.height() * f));
    const QString small_file = project_file(small_copy_file(path));
    if (!small_file.isEmpty()) {
        (void)save_qimage_atomically(small, small_file, "PNG");
    }
    // The scale is taken from the rounded width, 298 / 2480 = 0.1202 rather than 0.12, so that
    // cuts made in scan pixels land correctly on the copy.
    small_scans[path] = SmallScan{book_pixels_from_image(small), static_cast<double>(small.width()) / full.width()};
    scan_views[path] = ScanView{book_pixels_from_image(view), full, static_cast<double>(view.width()) / full.width()};
    // Removing the path before adding it keeps it in the list once, at the end as the view used
    // last.
    std::erase(view_order, path);
    view_order.push_back(path);
    evict_views();
}

// Only the view copy's pixels are decoded: a 2400 ppi glass scan would
// otherwise take over 2 GB just to be reduced to 1600 pixels.
bool BookScanDialog::decode_scan_copies(const QString& path, double dpi) {
    const QString file = project_file(path);
    if (file.isEmpty()) {
        return false;
    }
    QImageReader reader(file);
    reader.setAutoTransform(false);
    const QSize full = reader.size();
    if (!full.isValid() || full.isEmpty() || full.width() > kBookMaxSidePixels ||
        full.height() > kBookMaxSidePixels) {
        return false;
    }
    const QSize view_size = view_size_for(full);
    // The reader is asked to scale only when the view is really smaller; otherwise it returns the
    // scan as it is.
    if (view_size != full) {
        reader.setScaledSize(view_size);
    }
    QImage view;
    {
        // The reader scales 8-bit scans while it decodes them, but decodes a
        // 16-bit scan whole before it scales it.
        const int bytes = book_decoded_pixel_bytes(reader);
        const QSize decoded = bytes > 4 ? full : view_size;
        const std::int64_t mib = std::int64_t{decoded.width()} * decoded.height() * bytes / (1024 * 1024) + 2;
        const ScopedImageReaderAllocationLimit limit(static_cast<int>(mib));
        view = reader.read();
    }
    if (view.isNull()) {
        return false;
    }
    remember_view_copies(path, dpi, view, full);
    return true;
}

// Drops everything derived from a scan, in memory and on disk. It must run before new copies are
// remembered under the same name, or it would delete them.
void BookScanDialog::forget_scan(const QString& path) {
    small_scans.erase(path);
    scan_views.erase(path);
    std::erase(view_order, path);
    for (const QString& copy : {small_copy_file(path), view_copy_file(path)}) {
        const QString file = project_file(copy);
        if (!file.isEmpty()) {
            QFile::remove(file);
        }
    }
    thumbnails.clear();
    // A replaced scan usually keeps its name, so its key would still match and show the old
    // picture. An empty key matches no request, because each real key contains a slash.
    upright_key.clear();
}

namespace {

// A copy on disk that is not older than its scan, read whole; null otherwise.
[[nodiscard]] QImage fresh_copy(const QString& scan_file, const QString& copy_file) {
    if (copy_file.isEmpty()) {
        return {};
    }
    const QDateTime copy_time = QFileInfo(copy_file).lastModified();
    const QDateTime scan_time = QFileInfo(scan_file).lastModified();
    // Equal times count as fresh, because a copy made right after its scan can carry the same time
    // stamp.
    if (!copy_time.isValid() || copy_time < scan_time) {
        return {};
    }
    QImageReader reader(copy_file);
    return reader.read();
}

}  // namespace

// Looks in memory, then for a fresh copy on disk, and decodes the scan itself only as the last
// resort. The pointer must not be kept, since later calls for other scans can evict its view.
const BookScanDialog::ScanView* BookScanDialog::scan_view(const QString& path, double dpi) {
    if (const auto found = scan_views.find(path); found != scan_views.end()) {
        std::erase(view_order, path);
        view_order.push_back(path);
        return &found->second;
    }
    const QString file = project_file(path);
    // The size is read from the scan even when the copy on disk is used, because full_size and the
    // scale refer to the scan.
    const QSize full = file.isEmpty() ? QSize(-1, -1) : QImageReader(file).size();
    if (full.width() < 0 || full.height() < 0 || !(dpi > 0.0)) {
        return nullptr;
    }
    const QImage copy = fresh_copy(file, project_file(view_copy_file(path)));
    if (copy.isNull()) {
        if (!decode_scan_copies(path, dpi)) {
            return nullptr;
        }
        // Decoding can succeed without anything being remembered, for example when the "thumbs"
        // folder cannot be made, so the result is looked up instead of assumed.
        const auto made = scan_views.find(path);
        return made == scan_views.end() ? nullptr : &made->second;
    }
    ScanView view{book_pixels_from_image(copy), full, static_cast<double>(copy.width()) / full.width()};
    // The new path stands last in the order, so eviction takes older views before this one is
    // inserted.
    view_order.push_back(path);
    evict_views();
    return &(scan_views[path] = std::move(view));
}

// Follows the same three steps as scan_view but without eviction: small copies stay in memory
// until forget_scan drops them.
const BookScanDialog::SmallScan* BookScanDialog::small_scan(const QString& path, double dpi) {
    if (const auto found = small_scans.find(path); found != small_scans.end()) {
        return &found->second;
    }
    const QString file = project_file(path);
    const QSize full = file.isEmpty() ? QSize(-1, -1) : QImageReader(file).size();
    if (full.width() < 0 || full.height() < 0 || !(dpi > 0.0)) {
        return nullptr;
    }
    const QImage copy = fresh_copy(file, project_file(small_copy_file(path)));
    if (copy.isNull()) {
        if (!decode_scan_copies(path, dpi)) {
            return nullptr;
        }
        const auto made = small_scans.find(path);
        return made == small_scans.end() ? nullptr : &made->second;
    }
    return &(small_scans[path] =
                 SmallScan{book_pixels_from_image(copy), static_cast<double>(copy.width()) / full.width()});
}

// Holds a single preview, so the returned reference shows another scan after the next call with a
// different path or turn. Turns that differ by 4 share a key.
const BookScanDialog::UprightPreview& BookScanDialog::upright_preview(const QString& path, double dpi, int turns) {
    const QString key = path + QLatin1Char('/') + QString::number(turns & 3);
    if (key == upright_key) {
        return upright;
    }
    upright = UprightPreview{};
    if (const ScanView* view = scan_view(path, dpi)) {
        upright.image = book_image_from_pixels(turned(view->pixels, turns));
        // The image is the reduced view, but the size is that of the full scan, with its sides
        // swapped for an odd number of turns.
        upright.size = (turns & 1) != 0 ? view->full_size.transposed() : view->full_size;
    }
    upright_key = key;
    return upright;
}

// Cuts one page out of a reduced copy instead of the full scan. The size is fixed by the page: 6 x
// 9 at 36 ppi gives 216 x 324 pixels. A blank page is plain white, and a page whose source or copy
// cannot be had gives an empty buffer.
PixelBuffer BookScanDialog::cut_page_from_copy(const BookPageRef& page, BookPageSize size, double ppi, bool use_view) {
    const int width = scaled_side(size.width * ppi);
    const int height = scaled_side(size.height * ppi);
    if (page.kind == BookPageKind::blank) {
        PixelBuffer white(width, height, PixelFormat::gray8());
        white.clear(255);
        return white;
    }
    const std::optional<BookPageSource> source = book_page_source(project, page, size);
    const PixelBuffer none(0, 0, PixelFormat::rgb8());
    if (!source.has_value()) {
        return none;
    }
    const QString file = QString::fromStdString(source->file);
    PixelBuffer pixels = none;
    double scale = 1.0;
    if (use_view) {
        if (const ScanView* view = scan_view(file, source->dpi)) {
            pixels = view->pixels;
            scale = view->scale;
        }
    } else if (const SmallScan* small = small_scan(file, source->dpi)) {
        pixels = small->pixels;
        scale = small->scale;
    }
    if (pixels.empty()) {
        return none;
    }
    // The cut is given in the upright pixels of the full scan, so the copy is turned first and the
    // cut shrunk by the copy's scale. The page's own turns come last, which means an odd number
    // swaps the width and height of the result.
    PixelBuffer cut = extract_book_page_cut(turned(pixels, source->turns), scaled_page_cut(source->cut, scale), width,
                                            height);
    return cut.empty() ? cut : turned(cut, page.turns);
}

// The preview takes all spare height, and the stretches on both sides centre the zoom row below
// it. The column has no parent yet, so the caller must put it into a layout or widget that will
// own it.
QVBoxLayout* BookScanDialog::scan_view_column(BookScanPreview* preview, QWidget* parent, const QString& prefix) {
    auto* column = new QVBoxLayout();
    column->addWidget(preview, 1);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    const PreviewZoomControls controls = add_preview_zoom_controls(*row, parent, prefix);
    row->addStretch(1);
    column->addLayout(row, 0);
    controls.zoom_out->setToolTip(tr("Zooms out of the scan. The mouse wheel zooms too, at the pointer."));
    controls.zoom_in->setToolTip(
        tr("Zooms in on the scan to see it better. The mouse wheel zooms too, at the pointer."));
    controls.zoom_100->setToolTip(tr("Shows the scan at its real size: one scan pixel for each screen pixel. Drag "
                                     "with the middle or right mouse button to move the view."));
    controls.fit->setToolTip(
        tr("Fits the whole scan in the view, and its boxes where they reach past it. Another scan starts fitted."));
    const QString zoom_tip = tr("How large the scan is shown. The mouse wheel zooms at the pointer, and a drag with "
                                "the middle or right mouse button moves the view.");
    controls.caption->setToolTip(zoom_tip);
    controls.zoom_label->setToolTip(zoom_tip);
    connect_preview_zoom_controls(controls, preview);
    return column;
}

void BookScanDialog::release_scan_details() {
    // Either preview can be null here, so each is checked by itself.
    if (cover_preview != nullptr) {
        cover_preview->release_detail();
    }
    if (spread_preview != nullptr) {
        spread_preview->release_detail();
    }
}

}  // namespace velmor::ui
