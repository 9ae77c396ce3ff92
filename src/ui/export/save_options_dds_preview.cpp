// The DDS mipmap preview: every level encoded with the page's compression
// and decoded again as a game's sampler sees it, with its size and bytes,
// over a checkerboard at a choice of zooms. It changes nothing.

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <numeric>

#include "formats/dds/dds_preview.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/export/save_options_dialogs_p.h"

namespace velmor::ui::save_options {

namespace {

// Limit in screen pixels for the longer side of an enlarged level. It holds back only factors of 2
// and up, so a level that is longer than this at 1x is still shown whole.
constexpr int kLongestShownSide = 8192;

// Two decimals in binary units: 1536 bytes reads "1.50 KiB" in an English locale.
QString data_size(const QLocale& locale, std::size_t bytes) {
    return locale.formattedDataSize(static_cast<qint64>(bytes), 2, QLocale::DataSizeIecFormat);
}

// Halved until the longer side fits; a level that never fits at 2× is shown at its own size.
int shown_factor(int zoom, int longest_side) {
    if (zoom < 2) {
        return zoom;
    }
    int factor = zoom;
    // The product is taken in 64 bits so that a large side cannot overflow int. Zoom 8 on a 2048
    // side gives 16384, which is too long, so it drops to 4, where 8192 just fits. A 5000 side
    // fails at 8, 4 and 2 and ends at 1.
    while (factor >= 2 && static_cast<long long>(factor) * longest_side > kLongestShownSide) {
        factor /= 2;
    }
    return factor < 2 ? 1 : factor;
}

// Copies the level into a QImage, enlarges it and only then lays it over the checkerboard, so the
// squares stay 8 pixels wide at every zoom.
QPixmap level_pixmap(const PixelBuffer& level, int factor) {
    const int width = level.width();
    const int height = level.height();
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y) {
        // Copies width * 4 bytes a row, so the level must hold four 8-bit channels in RGBA order.
        // Going row by row needs no assumption that both buffers have the same stride.
        std::memcpy(image.scanLine(y), level.row(y).data(), static_cast<std::size_t>(width) * 4);
    }
    if (factor > 1) {
        // Fast transformation repeats pixels instead of blending them: each texel becomes a factor
        // x factor block, and compression errors stay visible.
        image = image.scaled(width * factor, height * factor, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    QPixmap tile(16, 16);
    tile.fill(QColor(204, 204, 204));
    {
        // The inner scope ends this painter before the tile is used as a brush below.
        QPainter painter(&tile);
        painter.fillRect(0, 0, 8, 8, QColor(153, 153, 153));
        painter.fillRect(8, 8, 8, 8, QColor(153, 153, 153));
    }
    // A new pixmap has undefined content, so the opaque checkerboard has to cover all of it first.
    // The level is then blended by its alpha, which lets the squares show through transparent
    // texels.
    QPixmap shown(image.size());
    QPainter painter(&shown);
    painter.fillRect(shown.rect(), QBrush(tile));
    painter.drawImage(0, 0, image);
    return shown;
}

// Links the decoded levels to the widgets that show them: captions[i] and images[i] belong to
// levels[i]. The struct is copied into the zoom handler, which is cheap for the pixels because the
// preview is shared. The widget pointers own nothing; the Qt parents do.
struct PreviewWindow {
    std::shared_ptr<const dds::Preview> preview;
    QComboBox* zoom_combo = nullptr;
    std::vector<QLabel*> captions;
    std::vector<QLabel*> images;
    QLocale locale;

    // Const because the zoom handler calls it on a captured copy; it changes the labels through
    // their pointers, not the members.
    void apply_zoom() const {
        const int zoom = zoom_combo->currentData().toInt();
        for (std::size_t i = 0; i < preview->levels.size(); ++i) {
            const dds::PreviewLevel& level = preview->levels[i];
            const int w = level.image.width();
            const int h = level.image.height();
            const int factor = shown_factor(zoom, std::max(w, h));
            QString caption = tr("Level %1: %2 x %3, %4")
                                  .arg(static_cast<int>(i))
                                  .arg(w)
                                  .arg(h)
                                  .arg(data_size(locale, level.encoded_bytes));
            // Tells the user when the size limit overrode the chosen zoom: at 800% a level 2048
            // wide is drawn at factor 4 and gets "(shown at 400%)".
            if (factor != zoom) {
                caption += QLatin1Char(' ') + tr("(shown at %1%)").arg(factor * 100);
            }
            captions[i]->setText(caption);
            images[i]->setPixmap(level_pixmap(level.image, factor));
        }
    }
};

}  // namespace

// Blocks until the dialog closes. A failed encode ends in a message box, and an empty result
// returns silently. The flag mipmaps_written only picks the closing sentence of the summary; the
// levels are the same either way.
void show_dds_mipmap_preview(QDialog& parent, const Document& document, dds::Compression compression,
                             bool mipmaps_written) {
    auto preview = std::make_shared<dds::Preview>();
    // Override cursors stack, so each path out must restore exactly once. The failure path does so
    // before its message box, which would otherwise appear under the wait cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        *preview = dds::preview_levels(document, compression, true);
    } catch (const std::exception& failure) {
        QApplication::restoreOverrideCursor();
        show_critical_message(&parent, tr("Mipmap preview failed"),
                              QCoreApplication::translate("QObject", failure.what()),
                              QStringLiteral("ddsMipmapPreviewFailedMessageBox"));
        return;
    }
    QApplication::restoreOverrideCursor();
    // front() and back() are called below and need at least one level.
    if (preview->levels.empty()) {
        return;
    }

    QDialog window(&parent);
    window.setObjectName(QStringLiteral("ddsMipmapPreviewDialog"));
    auto* outer = new QVBoxLayout(&window);
    QVBoxLayout* content =
        install_dark_dialog_chrome(window, outer, tr("Mipmap Preview"), DialogChromeCloseMode::Close);
    content->setSpacing(10);
    window.resize(320, 150);
    window.resize(760, 640);
    window.setSizeGripEnabled(true);

    PreviewWindow state;
    state.preview = preview;
    // The std::size_t start value sets the type of the running sum; a plain 0 would add up in int.
    const std::size_t total = std::accumulate(preview->levels.begin(), preview->levels.end(), std::size_t{0},
                                              [](std::size_t sum, const dds::PreviewLevel& level) {
                                                  return sum + level.encoded_bytes;
                                              });
    const QString name = dds_compression_short_name(preview->compression);
    const PixelBuffer& top = preview->levels.front().image;
    const PixelBuffer& last = preview->levels.back().image;
    QString summary =
        preview->levels.size() == 1
            ? tr("%1: one level, %2 x %3, %4 of texture data.")
                  .arg(name)
                  .arg(top.width())
                  .arg(top.height())
                  .arg(data_size(state.locale, total))
            : tr("%1: %2 mip levels, %3 x %4 down to %5 x %6, %7 of texture data.")
                  .arg(name)
                  .arg(static_cast<int>(preview->levels.size()))
                  .arg(top.width())
                  .arg(top.height())
                  .arg(last.width())
                  .arg(last.height())
                  .arg(data_size(state.locale, total));
    summary += QLatin1Char(' ') +
               (mipmaps_written ? tr("Every level is written: this is what the texture will sample at each size.")
                                : tr("Only level 0 is written with the current mipmap choice; the smaller levels "
                                     "show what Generate mipmaps would add."));
    auto* summary_label = new QLabel(summary, &window);
    summary_label->setObjectName(QStringLiteral("ddsMipmapPreviewSummary"));
    summary_label->setWordWrap(true);
    content->addWidget(summary_label);

    auto* zoom_row = new QHBoxLayout();
    zoom_row->setContentsMargins(0, 0, 0, 0);
    zoom_row->setSpacing(8);
    zoom_row->addWidget(new QLabel(tr("Zoom:"), &window));
    state.zoom_combo = new QComboBox(&window);
    state.zoom_combo->setObjectName(QStringLiteral("ddsMipmapPreviewZoomCombo"));
    // The item data carries the factor itself, so apply_zoom reads a number and never parses the
    // translated text.
    for (const int zoom : {1, 2, 4, 8}) {
        state.zoom_combo->addItem(tr("%1%").arg(zoom * 100), zoom);
    }
    zoom_row->addWidget(state.zoom_combo);
    zoom_row->addStretch();
    content->addLayout(zoom_row);

    auto* scroll = new QScrollArea(&window);
    scroll->setObjectName(QStringLiteral("ddsMipmapPreviewScroll"));
    // Lets the inner widget be resized along with its layout when a zoom change swaps in larger or
    // smaller pixmaps.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral(
        "QScrollArea#ddsMipmapPreviewScroll { background: transparent; }"
        "QScrollArea#ddsMipmapPreviewScroll > QWidget > QWidget { background: transparent; }"));
    auto* levels = new QWidget(scroll);
    levels->setObjectName(QStringLiteral("ddsMipmapPreviewLevels"));
    auto* levels_layout = new QVBoxLayout(levels);
    levels_layout->setContentsMargins(0, 0, 0, 0);
    levels_layout->setSpacing(6);
    for (std::size_t i = 0; i < preview->levels.size(); ++i) {
        auto* caption = new QLabel(levels);
        caption->setObjectName(QStringLiteral("ddsMipmapPreviewCaption%1").arg(i));
        auto* image = new QLabel(levels);
        image->setObjectName(QStringLiteral("ddsMipmapPreviewLevel%1").arg(i));
        image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        levels_layout->addWidget(caption);
        levels_layout->addWidget(image);
        state.captions.push_back(caption);
        state.images.push_back(image);
    }
    levels_layout->addStretch();
    scroll->setWidget(levels);
    content->addWidget(scroll, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &window);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &window, &QDialog::reject);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &window, &QDialog::reject);
    content->addWidget(buttons);

    // The combo settled on its first entry before any handler was connected, so the labels need
    // this first call to get their text and pixmaps.
    state.apply_zoom();
    // The handler keeps its own copy of the state, and with it a share of the levels. Using the
    // window as context drops the connection when the dialog is destroyed.
    QObject::connect(state.zoom_combo, &QComboBox::currentIndexChanged, &window, [state](int) { state.apply_zoom(); });
    (void)exec_dialog(window);
}

}  // namespace velmor::ui::save_options
