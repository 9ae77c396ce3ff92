/*
 * Writes the prompts for looping animations, picks a sprite-sheet grid, and cuts a finished sheet
 * into timed frames. sheet_layout turns a frame count into columns and rows, and that one layout
 * has to go to the prompt, the request size and the cutting alike, or the cuts would not fall on
 * the panel borders. The grid can hold more panels than were asked for, and the later steps count
 * panels, not the original frames. Nothing is kept between calls.
 */
#include "ui/openai/animation_sheets.h"

#include "formats/gif/gif_encoder.h"
#include "ui/openai/request_images.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace velmor::ui::openai {

namespace {

// Each text ends in a space because the main prompt is joined straight on; with no start image and
// no references it is empty.
QString lead_sentence(bool has_start_image, int reference_count) {
    if (has_start_image && reference_count > 0) {
        return QStringLiteral(
            "Animate the first provided image. Keep its subject, composition, colors, lighting and style exactly as "
            "they are in every frame. The other provided images are references for how things should look, not "
            "frames. ");
    }
    if (has_start_image) {
        return QStringLiteral("Animate the provided image. Keep its subject, composition, colors, lighting and style "
                              "exactly as they are in every frame. ");
    }
    if (reference_count > 0) {
        return QStringLiteral("Use the provided images as references for how things should look. ");
    }
    return {};
}

}  // namespace

QString animation_prompt(const QString& motion, int frames, bool has_start_image, int reference_count) {
    // The motion text is joined on after arg() has run, so a "%1" typed by the user is not taken
    // for a marker.
    return lead_sentence(has_start_image, reference_count) +
           QStringLiteral("Create a single animation sprite sheet for a seamless looping GIF with exactly %1 "
                          "sequential frames. Every panel has identical dimensions, a fixed camera and the same "
                          "subject, background and lighting; only the motion described below changes, in small even "
                          "steps, and the last frame leads smoothly back into the first. No borders, no gutters, no "
                          "panel labels, no added text. Motion: ")
               .arg(std::clamp(frames, 2, 16)) +
           motion;
}

QString sheet_animation_prompt(const QString& motion, SheetLayout layout, bool has_start_image, int reference_count) {
    // The count asked for is the whole grid: 7 frames give a 4 x 2 layout, so the text says 8.
    return lead_sentence(has_start_image, reference_count) +
           QStringLiteral("Create a single animation sprite sheet for a seamless looping animation with exactly %1 "
                          "sequential frames, arranged in a grid of %2 columns and %3 rows, read left to right then "
                          "top to bottom. The panels fill the whole image edge to edge with no gaps, all the same "
                          "size. Every panel has a fixed camera and the same subject, background and lighting; only "
                          "the motion described below changes, in small even steps, and the last frame leads "
                          "smoothly back into the first. No borders, no gutters, no panel labels, no added text. "
                          "Motion: ")
               .arg(layout.columns * layout.rows)
               .arg(layout.columns)
               .arg(layout.rows) +
           motion;
}

SheetLayout sheet_layout(int frames) {
    const int n = std::clamp(frames, 2, 16);
    SheetLayout best{n, 1};
    int best_waste = -1;
    for (int rows = 1; rows <= n; ++rows) {
        // Columns are rounded up so that the grid holds all n frames: 7 frames in 2 rows need 4
        // columns.
        const int columns = (n + rows - 1) / rows;
        if (columns < rows || columns > 3 * rows) {
            continue;
        }
        const int waste = columns * rows - n;
        // Fewest empty panels wins, then the squarer grid. For 12 frames, 6 x 2 and 4 x 3 both
        // waste none, and 4 x 3 replaces 6 x 2 because its sides differ by 1 instead of 4.
        if (best_waste < 0 || waste < best_waste ||
            (waste == best_waste && columns - rows < best.columns - best.rows)) {
            best = {columns, rows};
            best_waste = waste;
        }
    }
    return best;
}

QSize sheet_request_size(SheetLayout layout, int frame_side) {
    const QSize sheet(layout.columns * frame_side, layout.rows * frame_side);
    // A 4 x 2 sheet of 256-pixel frames has 524,288 pixels and goes on to the fitting below; a 3 x
    // 3 sheet of 512-pixel frames has 2,359,296 and keeps its size.
    if (static_cast<long long>(sheet.width()) * sheet.height() >= 655360) {
        return sheet;
    }
    return fit_request_size(sheet, 655360, 8294400);
}

QList<GifFrame> sheet_frames(const QImage& sheet, SheetLayout layout, int delay_ms, QSize frame_size) {
    QList<GifFrame> frames;
    if (sheet.isNull() || layout.columns <= 0 || layout.rows <= 0) {
        return frames;
    }
    const QImage rgba = sheet.convertToFormat(QImage::Format_RGBA8888);
    // Division rounds down, so pixels left over at the right and bottom are dropped: 1000 pixels
    // in 3 columns give panels of 333 and one unused column.
    const int panel_width = rgba.width() / layout.columns;
    const int panel_height = rgba.height() / layout.rows;
    if (panel_width == 0 || panel_height == 0) {
        return frames;
    }
    // A default QSize has sides of -1 and therefore keeps the panels at their cut size.
    const bool scale = frame_size.width() >= 0 && frame_size.height() >= 0 &&
                       frame_size != QSize(panel_width, panel_height);
    for (int row = 0; row < layout.rows; ++row) {
        for (int column = 0; column < layout.columns; ++column) {
            QImage panel = rgba.copy(column * panel_width, row * panel_height, panel_width, panel_height);
            if (scale) {
                panel = scaled_rgba(panel, frame_size, Qt::IgnoreAspectRatio);
            }
            frames.append(GifFrame{panel, delay_ms});
        }
    }
    return frames;
}

QString animation_frame_layer_name(int index, int delay_ms) {
    // Delays become hundredths of a second, halves rounded up: 125 ms gives 13. The clamp keeps
    // the value within the 16 bits it is cast to.
    const long long hundredths = std::clamp<long long>(std::llround(delay_ms / 10.0), 0, 65535);
    return QCoreApplication::translate("velmor::ui::OpenAiImagesDialog", "Frame %1").arg(index) + QLatin1Char(' ') +
           QString::fromStdString(gif::format_delay_seconds_token(static_cast<std::uint16_t>(hundredths)));
}

}  // namespace velmor::ui::openai
