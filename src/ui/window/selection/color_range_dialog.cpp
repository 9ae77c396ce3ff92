/*
 * Turns a choice of colors or tones into a selection on the active canvas. A dialog collects the
 * options and shows a live mask of a reduced copy of the image; after OK the same classification
 * runs on the full-size image, and the mask, cropped to its bounds, goes to the canvas. Clicks on
 * the preview and on the canvas end in one sampling handler, which edits a sample list shared by
 * the dialog's handlers. While the dialog is open the canvas holds callbacks into it, so they must
 * be removed before the dialog is destroyed. Canvas and document are checked again after the wait,
 * since either may have changed.
 */
#include "ui/window/selection/color_range_dialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/selection/color_flood.h"
#include "ui/canvas/canvas_marks.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/drawn_cursors.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/selection/selection_mode.h"
#include "ui/session/canvas_events.h"
#include "ui/shell/preferences.h"
#include "ui/shell/theme_palette.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// Upper limit of the sample list, kept both for the samples passed in and for those clicked; the
// oldest go first.
constexpr std::size_t kMaximumSamples = 32;
// Longest side of the reduced image. The preview widget is 302 pixels wide and high: these 300
// plus one pixel of frame on each side.
constexpr int kPreviewSide = 300;

// The context has to equal the one in the QT_TRANSLATE_NOOP entries below, or the lookup falls
// back to the untranslated text.
QString tr(const char* text) { return QCoreApplication::translate("ColorRangeDialog", text); }
QString window_tr(const char* text) { return QCoreApplication::translate("velmor::ui::MainWindow", text); }

// The values double as button ids in the picker group, so they must follow the order of
// `picker_entries`.
enum class PickerMode { Pick = 0, Add = 1, Subtract = 2 };

// The mask of the preview base image, with the click that samples the source.
class ColorRangePreview final : public QWidget {
public:
    explicit ColorRangePreview(QWidget* parent) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setProperty("selectedPixels", 0);
        // Rises with each mask set, so a new mask can be told from the old one even when both
        // select the same number of pixels.
        setProperty("maskRevision", 0);
    }

    [[nodiscard]] QSize sizeHint() const override { return {302, 302}; }
    [[nodiscard]] QSize minimumSizeHint() const override { return {302, 302}; }

    // Takes a mask of one byte per pixel and counts its non-zero bytes. The count is in pixels of
    // the reduced image, not of the document. A null image has no rows, so it counts 0 and leaves
    // just the frame on screen.
    void set_mask(QImage mask) {
        mask_ = std::move(mask);
        int selected = 0;
        for (int y = 0; y < mask_.height(); ++y) {
            const uchar* row = mask_.constScanLine(y);
            selected += static_cast<int>(std::count_if(row, row + mask_.width(), [](uchar v) { return v != 0; }));
        }
        setProperty("selectedPixels", selected);
        setProperty("maskRevision", property("maskRevision").toInt() + 1);
        update();
    }
    // The size of the full image, not of the mask: clicks are mapped straight to full-size pixels.
    void set_source_size(QSize size) { source_size_ = size; }
    void set_click_callback(std::function<void(QPoint, Qt::KeyboardModifiers)> callback) {
        click_ = std::move(callback);
    }

    // Where the mask is drawn: fitted inside a one-pixel frame, centred.
    [[nodiscard]] QRect image_rect() const {
        // The frame takes two pixels each way, so a side below 3 leaves no room. The empty result
        // also turns off clicks, since it contains no point.
        if (mask_.isNull() || width() < 3 || height() < 3) {
            return {};
        }
        // A 300x150 mask in the 302x302 widget stays 300x150 and starts at x = 1, y = 1 + (300 -
        // 150) / 2 = 76. A smaller mask is enlarged to fit.
        const QSize fitted = mask_.size().scaled(width() - 2, height() - 2, Qt::KeepAspectRatio);
        return QRect(1 + (width() - 2 - fitted.width()) / 2, 1 + (height() - 2 - fitted.height()) / 2,
                     fitted.width(), fitted.height());
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.fillRect(rect(), theme().panel_inset_bg);
        const QRect target = image_rect();
        if (!target.isEmpty()) {
            // Smoothing is used only when shrinking; an enlarged mask keeps its hard pixel edges.
            painter.setRenderHint(QPainter::SmoothPixmapTransform, target.width() < mask_.width());
            painter.drawImage(target, mask_);
        }
        painter.setPen(QPen(theme().panel_inset_border, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.setBrush(Qt::NoBrush);
        // A one-pixel pen draws the right and bottom edges one pixel beyond the rectangle's size,
        // so it is made smaller by one to stay inside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

    void mousePressEvent(QMouseEvent* event) override {
        const QRect target = image_rect();
        const QPoint position = event->position().toPoint();
        // The size test must come before the mapping: with a size of 0 the clamp below would have
        // an upper bound of -1, under its lower one.
        if (event->button() == Qt::LeftButton && click_ && source_size_.width() > 0 && source_size_.height() > 0 &&
            target.contains(position)) {
            // Scales an offset in the drawn image to a source pixel. With 300 drawn pixels for
            // 1200 source pixels, offset 150 gives 600 and the last offset, 299, gives 1196. The
            // clamp keeps the result a valid index.
            const auto map = [](int offset, int extent, int size) {
                const auto value = static_cast<int>(
                    std::floor(static_cast<double>(size) * offset / static_cast<double>(extent)));
                return std::clamp(value, 0, size - 1);
            };
            const QPoint source(map(position.x() - target.left(), target.width(), source_size_.width()),
                                map(position.y() - target.top(), target.height(), source_size_.height()));
            click_(source, event->modifiers());
            event->accept();
            return;
        }
        QWidget::mousePressEvent(event);
    }

private:
    QImage mask_;
    QSize source_size_;
    std::function<void(QPoint, Qt::KeyboardModifiers)> click_;
};

// The last nine samples as swatches; a subtracting one carries a minus.
class ColorRangeSampleStrip final : public QWidget {
public:
    explicit ColorRangeSampleStrip(QWidget* parent) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Counts the whole list, including samples too old to be drawn.
        setProperty("sampleCount", 0);
    }
    // Nine swatches at a step of 19 pixels, the last one 16 wide: 8 * 19 + 16 = 168.
    [[nodiscard]] QSize sizeHint() const override { return {168, 16}; }
    [[nodiscard]] QSize minimumSizeHint() const override { return {168, 16}; }

    void set_samples(const std::vector<ColorRangeSample>& samples) {
        samples_ = samples;
        setProperty("sampleCount", static_cast<int>(samples_.size()));
        update();
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        // With 12 samples drawing starts at index 3. The size is tested first because the
        // subtraction is unsigned and would wrap for fewer than nine.
        const std::size_t first = samples_.size() > 9 ? samples_.size() - 9 : 0;
        int x = 0;
        for (std::size_t index = first; index < samples_.size(); ++index, x += 19) {
            const ColorRangeSample& sample = samples_[index];
            painter.fillRect(QRect(x, 0, 16, 16), QColor(sample.red, sample.green, sample.blue));
            painter.setPen(QPen(isEnabled() ? theme().swatch_border : theme().field_border_disabled, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRect(x, 0, 15, 15));
            if (sample.subtract != 0) {
                constexpr int middle = 7;
                // The minus is drawn twice: a 10x4 bar in the window color, then an 8x2 bar in the
                // text color inside it. The one-pixel rim keeps it readable on a swatch close to
                // the text color.
                painter.fillRect(QRect(QPoint(x + 3, middle - 1), QPoint(x + 12, middle + 2)), theme().window_bg);
                painter.fillRect(QRect(QPoint(x + 4, middle), QPoint(x + 11, middle + 1)), theme().text_primary);
            }
        }
    }

private:
    std::vector<ColorRangeSample> samples_;
};

// Gives the fixed byte order red, green, blue, alpha that the row classifier and the sampler are
// fed. An image already in that format is returned without converting, and a null one stays null.
[[nodiscard]] QImage rgba8888(const QImage& image) {
    return image.isNull() || image.format() == QImage::Format_RGBA8888
               ? image
               : image.convertToFormat(QImage::Format_RGBA8888);
}

}  // namespace

// Classifies the image row by row into an 8-bit mask of the same size, where non-zero means
// selected. It serves both the preview and the final run, so the two follow the same rules.
// `progress` may be empty; otherwise it runs after each row. A null image, or a mask that can't be
// allocated, gives a null result.
QImage color_range_mask_image(const QImage& image, const ColorRangeOptions& options,
                              const std::function<void()>& progress) {
    const QImage source = rgba8888(image);
    if (source.isNull()) {
        return {};
    }
    // QImage leaves the new pixels uninitialized, so each row depends on the classifier writing
    // its full width.
    QImage mask(source.size(), QImage::Format_Grayscale8);
    if (mask.isNull()) {
        return {};
    }
    const ColorRangeClassifier classifier(options);
    // Counted in pixels, not bytes per line: QImage pads 8-bit rows to a multiple of four bytes,
    // so mask rows may be longer than this.
    const auto width = static_cast<std::size_t>(source.width());
    for (int y = 0; y < source.height(); ++y) {
        classifier.classify_row(source.constScanLine(y), width, mask.scanLine(y));
        if (progress) {
            progress();
        }
    }
    return mask;
}

// Finds the smallest rectangle around the non-zero pixels. Pixels set at (3, 2) and (7, 5) give
// left 3, top 2, right 7, bottom 5, a rectangle of 5x4, since both corners are included. Any other
// format is refused because the scan reads one byte per pixel.
QRect color_range_mask_bounds(const QImage& mask) {
    if (mask.isNull() || mask.format() != QImage::Format_Grayscale8) {
        return {};
    }
    int left = mask.width();
    int right = -1;
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < mask.height(); ++y) {
        const uchar* row = mask.constScanLine(y);
        for (int x = 0; x < mask.width(); ++x) {
            if (row[x] != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                // Rows are visited from the top down, so the first hit fixes the top and the
                // latest one is the bottom.
                top = top < 0 ? y : top;
                bottom = y;
            }
        }
    }
    // `right` is still -1 when nothing was selected; the default QRect then reports itself as
    // empty, which the caller tests.
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Reads the color at an image point. Unlike the mask function it doesn't convert: an image that
// isn't RGBA8888 gives no color, just like a point outside the image.
std::optional<RgbColor> color_range_sample_at(const QImage& image, QPoint point) {
    if (image.isNull() || image.format() != QImage::Format_RGBA8888 || !image.rect().contains(point)) {
        return std::nullopt;
    }
    const std::uint32_t packed =
        wand_seed_color(image.constBits(), image.width(), image.height(),
                        static_cast<std::uint64_t>(image.bytesPerLine()), point.x(), point.y(), 3);
    // Red sits in the lowest byte and alpha in the highest: 0xFF3366CC is red 0xCC, green 0x66,
    // blue 0x33. A zero alpha has no visible color to offer, so it gives no sample.
    if ((packed >> 24U) == 0) {
        return std::nullopt;
    }
    return RgbColor{static_cast<std::uint8_t>(packed & 0xFFU), static_cast<std::uint8_t>((packed >> 8U) & 0xFFU),
                    static_cast<std::uint8_t>((packed >> 16U) & 0xFFU)};
}

// Shows the dialog, waits for the answer and returns the chosen settings, or none on Cancel. It
// touches the canvas only through the hooks, and it copes with empty ones: no source image means
// an empty preview, no sampling hook means that only the preview takes clicks.
std::optional<ColorRangeSettings> request_color_range_settings(QWidget* parent, const ColorRangeSettings& settings,
                                                               const ColorRangeDialogHooks& hooks) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("velmorColorRangeDialog"));
    dialog.setWindowTitle(tr("Color Range"));

    auto* outer = new QVBoxLayout(&dialog);
    auto* row = new QHBoxLayout();
    outer->addLayout(row);
    auto* preview = new ColorRangePreview(&dialog);
    preview->setObjectName(QStringLiteral("colorRangePreview"));
    preview->setFixedSize(302, 302);
    preview->setCursor(eyedropper_cursor());
    preview->setToolTip(tr("White is selected, black is not. Click here or on the image to sample a color."));
    row->addWidget(preview, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout();
    row->addLayout(column, 1);
    auto* form = new QFormLayout();
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    column->addLayout(form);

    auto* mode = new QComboBox(&dialog);
    mode->setObjectName(QStringLiteral("colorRangeModeCombo"));
    // The index of a label is stored as the entry's data and cast to ColorRangeMode, so the order
    // must follow that enum.
    const std::array<const char*, 10> labels{
        QT_TRANSLATE_NOOP("ColorRangeDialog", "Sampled Colors"), QT_TRANSLATE_NOOP("ColorRangeDialog", "Reds"),
        QT_TRANSLATE_NOOP("ColorRangeDialog", "Yellows"),       QT_TRANSLATE_NOOP("ColorRangeDialog", "Greens"),
        QT_TRANSLATE_NOOP("ColorRangeDialog", "Cyans"),         QT_TRANSLATE_NOOP("ColorRangeDialog", "Blues"),
        QT_TRANSLATE_NOOP("ColorRangeDialog", "Magentas"),      QT_TRANSLATE_NOOP("ColorRangeDialog", "Highlights"),
        QT_TRANSLATE_NOOP("ColorRangeDialog", "Midtones"),      QT_TRANSLATE_NOOP("ColorRangeDialog", "Shadows")};
    QStringList mode_texts;
    for (std::size_t value = 0; value < labels.size(); ++value) {
        // Separators take up rows of their own: Reds has value 1 but row 2, Highlights value 7 but
        // row 9. That is why the mode is looked up and read back by data, never by row.
        if (value == 1 || value == 7) {
            mode->insertSeparator(mode->count());
        }
        mode->addItem(tr(labels[value]), static_cast<int>(value));
        mode_texts << tr(labels[value]);
    }
    const int mode_index = mode->findData(static_cast<int>(settings.options.mode));
    // findData gives -1 for an unknown mode; the first entry is used then.
    mode->setCurrentIndex(std::max(0, mode_index));
    fit_combo_to_entries(*mode, mode_texts);
    form->addRow(tr("Select:"), mode);

    QSpinBox* fuzziness = add_dialog_slider_spin_row(
        form, &dialog, tr("Fuzziness:"), QStringLiteral("colorRangeFuzzinessSlider"),
        QStringLiteral("colorRangeFuzzinessSpin"), 0, 200, std::clamp(settings.options.fuzziness, 0, 200), QString(),
        72);

    auto* sample_label = new QLabel(tr("Sample:"), &dialog);
    auto* sample_row = new QWidget(&dialog);
    auto* sample_layout = new QHBoxLayout(sample_row);
    sample_layout->setContentsMargins(0, 0, 0, 0);
    auto* pickers = new QButtonGroup(&dialog);
    pickers->setExclusive(true);
    const std::array<std::array<const char*, 3>, 3> picker_entries{{
        {"colorRangePickButton", QT_TRANSLATE_NOOP("ColorRangeDialog", "Pick"),
         QT_TRANSLATE_NOOP("ColorRangeDialog", "A click starts over from the color under it")},
        {"colorRangeAddButton", QT_TRANSLATE_NOOP("ColorRangeDialog", "Add"),
         QT_TRANSLATE_NOOP("ColorRangeDialog", "A click adds the color under it (Shift+click)")},
        {"colorRangeSubtractButton", QT_TRANSLATE_NOOP("ColorRangeDialog", "Subtract"),
         QT_TRANSLATE_NOOP("ColorRangeDialog", "A click takes the color under it out (Alt+click)")},
    }};
    for (std::size_t index = 0; index < picker_entries.size(); ++index) {
        auto* button = new QPushButton(tr(picker_entries[index][1]), sample_row);
        button->setObjectName(QString::fromLatin1(picker_entries[index][0]));
        button->setToolTip(tr(picker_entries[index][2]));
        button->setCheckable(true);
        // A push button in a dialog is an auto-default button unless told otherwise, and Enter
        // could then press a picker instead of OK.
        button->setAutoDefault(false);
        button->setDefault(false);
        // One picker is checked from the start and the group is exclusive, so `checkedId` has a
        // valid id to return at the first click.
        button->setChecked(index == 0);
        pickers->addButton(button, static_cast<int>(index));
        sample_layout->addWidget(button);
    }
    sample_layout->addStretch(1);
    form->addRow(sample_label, sample_row);

    auto* colors_label = new QLabel(tr("Colors:"), &dialog);
    auto* colors_row = new QWidget(&dialog);
    auto* colors_layout = new QHBoxLayout(colors_row);
    colors_layout->setContentsMargins(0, 0, 0, 0);
    auto* strip = new ColorRangeSampleStrip(colors_row);
    strip->setObjectName(QStringLiteral("colorRangeSampleStrip"));
    auto* clear = new QPushButton(tr("Clear"), colors_row);
    clear->setObjectName(QStringLiteral("colorRangeClearSamplesButton"));
    clear->setAutoDefault(false);
    colors_layout->addWidget(strip);
    colors_layout->addStretch(1);
    colors_layout->addWidget(clear);
    form->addRow(colors_label, colors_row);

    auto* result = new QComboBox(&dialog);
    result->setObjectName(QStringLiteral("colorRangeResultCombo"));
    const QStringList result_texts{tr("New Selection"), tr("Add to Selection"), tr("Subtract from Selection"),
                                   tr("Intersect with Selection")};
    // The caller casts this number to SelectionMode, so the order of the texts must match that
    // enum.
    for (int value = 0; value < result_texts.size(); ++value) {
        result->addItem(result_texts[value], value);
    }
    result->setCurrentIndex(std::max(0, result->findData(settings.result_mode)));
    fit_combo_to_entries(*result, result_texts);
    form->addRow(tr("Result:"), result);

    auto* sample_all = new QCheckBox(tr("Sample All Layers"), &dialog);
    sample_all->setObjectName(QStringLiteral("colorRangeSampleAllLayersCheck"));
    // Without a usable single layer the box is checked and locked, so the source can only be all
    // layers.
    sample_all->setChecked(settings.sample_all_layers || !hooks.single_layer_available);
    sample_all->setEnabled(hooks.single_layer_available);
    form->addRow(sample_all);
    auto* invert = new QCheckBox(tr("Invert"), &dialog);
    invert->setObjectName(QStringLiteral("colorRangeInvertCheck"));
    invert->setChecked(settings.options.invert);
    form->addRow(invert);

    auto* hint = new QLabel(
        tr("Click the image or the preview to sample a color. Shift adds a color, Alt takes one out."), &dialog);
    hint->setObjectName(QStringLiteral("colorRangeHintLabel"));
    hint->setWordWrap(true);
    column->addWidget(hint);
    column->addStretch(1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    match_ok_cancel_widths(*buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    outer->addWidget(buttons);

    // Shared by the handlers, which live no longer than the dialog.
    struct State {
        // Full-size image that clicks read from, so a sample is a real pixel color and not one
        // blended by the reduction.
        QImage source;
        // Copy of at most 300 pixels a side that each preview refresh classifies; the source
        // itself when that is small enough.
        QImage preview_base;
        std::vector<ColorRangeSample> samples;
    };
    // The lambdas capture by copy. Sharing the state through a pointer lets them all see the same
    // images and samples, where a plain State would be duplicated in each one.
    auto state = std::make_shared<State>();
    const auto current_mode = [mode] { return static_cast<ColorRangeMode>(mode->currentData().toInt()); };
    // Reads the widgets afresh at each call, so the preview and the accepted result can't drift
    // apart.
    const auto build_options = [=] {
        ColorRangeOptions options;
        options.mode = current_mode();
        options.fuzziness = fuzziness->value();
        options.samples = state->samples;
        options.invert = invert->isChecked();
        return options;
    };
    // Reclassifies the whole reduced image, 90,000 pixels at most, which is why no progress
    // callback is passed.
    const auto refresh_preview = [=] {
        preview->set_mask(state->preview_base.isNull()
                              ? QImage()
                              : color_range_mask_image(state->preview_base, build_options(), {}));
    };
    // Fetches the source for the current layer choice and rebuilds what depends on it; the samples
    // are kept. A 3000x2000 source gets a 300x200 preview base.
    const auto reload_source = [=] {
        state->source = rgba8888(hooks.source_image ? hooks.source_image(sample_all->isChecked()) : QImage());
        state->preview_base = state->source;
        if (!state->source.isNull() &&
            std::max(state->source.width(), state->source.height()) > kPreviewSide) {
            // Smooth scaling may return a different pixel format, hence the second conversion.
            state->preview_base = rgba8888(
                state->source.scaled(kPreviewSide, kPreviewSide, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
        preview->set_source_size(state->source.size());
        refresh_preview();
    };
    // Handles a click from either the preview or the canvas, with the point in source pixels.
    // Clicks on a spot without color change nothing, not even in Pick mode, because the list is
    // cleared only after a color was found.
    const auto sample = [=](QPoint point, Qt::KeyboardModifiers modifiers) {
        // The preview stays clickable in the other modes, so the check is needed here too.
        if (current_mode() != ColorRangeMode::sampled) {
            return;
        }
        const std::optional<RgbColor> color = color_range_sample_at(state->source, point);
        if (!color) {
            return;
        }
        auto picker = static_cast<PickerMode>(pickers->checkedId());
        // A modifier overrides the checked picker for this click only. With both held, Alt wins
        // over Shift.
        if (modifiers.testFlag(Qt::AltModifier)) {
            picker = PickerMode::Subtract;
        } else if (modifiers.testFlag(Qt::ShiftModifier)) {
            picker = PickerMode::Add;
        }
        if (picker == PickerMode::Pick) {
            state->samples.clear();
        }
        const ColorRangeSample added{color->r, color->g, color->b,
                                     static_cast<std::uint8_t>(picker == PickerMode::Subtract ? 1 : 0)};
        // A sample equal to one in the list isn't added again and keeps its old place.
        if (std::find(state->samples.begin(), state->samples.end(), added) == state->samples.end()) {
            if (state->samples.size() >= kMaximumSamples) {
                // Adding a 33rd sample drops the first, so the list stays in click order, which
                // the strip relies on to show the latest ones.
                state->samples.erase(state->samples.begin());
            }
            state->samples.push_back(added);
        }
        strip->set_samples(state->samples);
        refresh_preview();
    };
    preview->set_click_callback(sample);
    QPointer<QDialog> dialog_guard(&dialog);
    // Brings the sampling controls, the canvas and the preview in line with the chosen mode. The
    // samples survive a switch to another mode and back.
    const auto mode_changed = [=] {
        const bool sampled = current_mode() == ColorRangeMode::sampled;
        for (QWidget* widget :
             std::initializer_list<QWidget*>{sample_label, sample_row, colors_label, colors_row, hint}) {
            widget->setEnabled(sampled);
        }
        if (hooks.set_canvas_sampling) {
            if (sampled) {
                hooks.set_canvas_sampling(sample, [dialog_guard, current_mode] {
                    // The canvas keeps this callback, so the dialog may be gone when it runs. The
                    // guard has to be tested first, because `current_mode` reads a combo box that
                    // the dialog owns.
                    if (dialog_guard != nullptr && current_mode() == ColorRangeMode::sampled) {
                        dialog_guard->reject();
                    }
                });
            } else {
                // Empty callbacks tell the hook to release the canvas.
                hooks.set_canvas_sampling({}, {});
            }
        }
        refresh_preview();
    };
    QObject::connect(mode, &QComboBox::currentIndexChanged, &dialog, [mode_changed](int) { mode_changed(); });
    QObject::connect(fuzziness, &QSpinBox::valueChanged, &dialog, [refresh_preview](int) { refresh_preview(); });
    QObject::connect(invert, &QCheckBox::toggled, &dialog, [refresh_preview](bool) { refresh_preview(); });
    QObject::connect(sample_all, &QCheckBox::toggled, &dialog, [reload_source](bool) { reload_source(); });
    QObject::connect(clear, &QPushButton::clicked, &dialog, [=] {
        state->samples.clear();
        strip->set_samples(state->samples);
        refresh_preview();
    });

    const std::vector<ColorRangeSample>& initial = settings.options.samples;
    // Keeps the newest samples: of 40 passed in, the first 8 are skipped.
    state->samples.assign(initial.size() > kMaximumSamples ? initial.end() - kMaximumSamples : initial.begin(),
                          initial.end());
    strip->set_samples(state->samples);
    // The widgets got their values before the signals were connected, so no handler has run yet
    // and the first state is set by hand. The preview is still empty after this call;
    // `reload_source` then fills it.
    mode_changed();
    reload_source();
    mode->setFocus();
    // The canvas has to receive clicks during this wait, which a modal dialog would block.
    const int answer = run_non_modal_dialog(dialog);
    // Must happen for both answers and before returning: the callbacks hold plain pointers to
    // widgets that are destroyed with the dialog.
    if (hooks.set_canvas_sampling) {
        hooks.set_canvas_sampling({}, {});
    }
    if (answer != QDialog::Accepted) {
        return std::nullopt;
    }
    ColorRangeSettings accepted;
    accepted.options = build_options();
    accepted.result_mode = result->currentData().toInt();
    accepted.sample_all_layers = sample_all->isChecked();
    return accepted;
}

// Runs the whole command: checks the canvas, seeds the settings, asks the user, then computes and
// applies the mask. With no document, an edit lock or an active quick mask it leaves without a
// message; a drag in progress gets an error.
void color_range_dialog(MainWindow& window) {
    CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr || canvas->document() == nullptr || !window.has_active_document() ||
        window.preview_dialog_edit_locked() || canvas->quick_mask_active()) {
        return;
    }
    if (canvas->pointer_gesture_active()) {
        window.show_status_error(window_tr("Finish the current drag before using Color Range"));
        return;
    }
    QSettings preferences = app_settings();
    ColorRangeSettings settings;
    // A stored value can be out of range, or not a number, which toInt reads as 0; the clamp keeps
    // it within the slider's limits.
    settings.options.fuzziness =
        std::clamp(preferences.value(QStringLiteral("tools/colorRangeFuzziness"), 40).toInt(), 0, 200);
    const QColor primary = canvas->primary_color();
    // The primary color is the first sample, so the preview has something to match before any
    // click. Its last field is 0, so it adds rather than subtracts.
    settings.options.samples.push_back(ColorRangeSample{static_cast<std::uint8_t>(primary.red()),
                                                        static_cast<std::uint8_t>(primary.green()),
                                                        static_cast<std::uint8_t>(primary.blue()), 0});
    settings.sample_all_layers = preferences.value(QStringLiteral("tools/colorRangeSampleAllLayers"), true).toBool();

    // Events are handled while the dialog is open, so the canvas could be destroyed meanwhile; the
    // guard then becomes null.
    const QPointer<CanvasWidget> guard(canvas);
    // Kept only to compare addresses after the dialog; it isn't dereferenced then.
    const Document* document_before = canvas->document();
    ColorRangeDialogHooks hooks;
    const Document& document = *canvas->document();
    const Layer* active = document.active_layer_id() ? document.find_layer(*document.active_layer_id()) : nullptr;
    // A hidden active layer counts as unavailable, the same as none.
    hooks.single_layer_available = active != nullptr && active->visible();
    hooks.source_image = [guard](bool all) {
        return guard != nullptr ? guard->automatic_selection_source(all, nullptr) : QImage();
    };
    hooks.set_canvas_sampling = [guard](std::function<void(QPoint, Qt::KeyboardModifiers)> sample,
                                        std::function<void()> cancel) {
        if (guard == nullptr) {
            return;
        }
        // An empty sample callback is the agreed sign to remove the interaction.
        if (!sample) {
            guard->clear_transient_read_interaction();
            return;
        }
        guard->set_transient_read_interaction(
            [sample = std::move(sample), cancel = std::move(cancel)](const CanvasReadGesture& gesture) {
                // Phase 0 takes a sample and phase 4 cancels; other phases are ignored, so one
                // gesture samples once and not along its path.
                if (gesture.phase == 0) {
                    sample(gesture.document_position, Qt::KeyboardModifiers(gesture.modifiers));
                } else if (gesture.phase == 4 && cancel) {
                    cancel();
                }
            },
            eyedropper_cursor());
    };

    window.begin_preview_dialog_edit_lock();
    const std::optional<ColorRangeSettings> accepted = request_color_range_settings(&window, settings, hooks);
    // Released before the checks below, so no early return can leave the lock held.
    window.end_preview_dialog_edit_lock();
    // The mask belongs to the document the user was looking at, so a closed or switched canvas, or
    // another document in it, drops the result.
    if (!accepted || guard == nullptr || window.active_canvas() != guard || !window.has_active_document() ||
        guard->document() != document_before) {
        return;
    }
    // Stored only after OK. The mode, samples, inversion and result mode aren't remembered and
    // start from their defaults or the primary color.
    preferences.setValue(QStringLiteral("tools/colorRangeFuzziness"), accepted->options.fuzziness);
    preferences.setValue(QStringLiteral("tools/colorRangeSampleAllLayers"), accepted->sample_all_layers);

    CanvasWidget& target = *guard;
    target.begin_processing_operation(QString(), -1);
    // Ends the processing operation on every return below, the error ones included. It holds a
    // guarded pointer because the canvas may go away before the scope closes.
    struct ProcessingScope {
        QPointer<CanvasWidget> canvas;
        ~ProcessingScope() {
            if (canvas != nullptr) {
                canvas->end_processing_operation();
            }
        }
    } scope{guard};
    QString message;
    // Fetched again from the canvas at full size, since the dialog returns settings and no image.
    const QImage source = target.automatic_selection_source(accepted->sample_all_layers, &message);
    if (source.isNull()) {
        window.show_status_error(message.isEmpty() ? window_tr("Color Range found nothing to sample") : message);
        return;
    }
    // Ticks once per row. The guard is tested at each tick and again after the loop, so a canvas
    // destroyed on the way isn't used.
    const QImage mask = color_range_mask_image(source, accepted->options, [guard] {
        if (guard != nullptr) {
            guard->tick_processing_operation();
        }
    });
    if (guard == nullptr) {
        return;
    }
    const QRect bounds = color_range_mask_bounds(mask);
    // Only the part inside the bounds is passed: a match of 20x10 pixels at (100, 50) hands over a
    // 20x10 mask with that rectangle. The call is made even when nothing matched, with a null
    // mask, so the chosen result mode still reaches the canvas.
    guard->apply_selection_mask(bounds, bounds.isEmpty() ? QImage() : mask.copy(bounds),
                                static_cast<SelectionMode>(accepted->result_mode), window_tr("Color Range"));
    window.statusBar()->showMessage(bounds.isEmpty() ? window_tr("Color Range found no matching pixels")
                                                     : window_tr("Selected a color range"));
}

}  // namespace velmor::ui
