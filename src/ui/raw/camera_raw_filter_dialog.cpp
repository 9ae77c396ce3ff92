/*
 * Runs a modal dialog that develops a layer with eight slider settings and returns the settings
 * with the finished pixels. A slider change raises a shared generation and starts two timers: a
 * short one for a quick job on a reduced copy, a longer one for an accurate job on the whole
 * layer. Background workers post results to the GUI thread, where outdated ones are dropped and
 * the lane's next job starts. OK reuses the last accurate result if its settings match, else it
 * waits for another accurate job. The shared state must be closed before the dialog goes, since
 * its callbacks point into it.
 */
#include "ui/raw/camera_raw_filter_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "core/edit/resample.h"
#include "ui/adjustments/adjustment_pixels.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/filters/filter_proxy_preview.h"
#include "ui/filters/zoomable_image_preview.h"
#include "ui/raw/raw_dialog_parts.h"
#include "ui/raw/raw_histogram_widget.h"
#include "ui/raw/raw_tone.h"
#include "ui/render/deep_display_image.h"
#include "ui/shell/preferences.h"
#include "ui/shell/background_workers.h"
#include "ui/shell/memory_budgets.h"
#include "ui/shell/themed_style.h"

namespace velmor::ui {

namespace {

constexpr int kProxyLimit = 1280;
constexpr int kQuickThrottleMs = 80;
constexpr int kRefineDebounceMs = 500;

[[nodiscard]] QString tr(const char* text) { return QCoreApplication::translate("QObject", text); }

// The background lanes of the preview: a quick one on a reduced copy and an
// accurate one on the whole layer, which also makes the final result. Jobs
// hold their own reference, so the state outlives the dialog.
struct FilterPreviewState {
    // One request for a lane. The generation is the value at the time of the request; deliver()
    // compares it with the current one to tell an outdated result.
    struct Work {
        std::uint64_t generation = 0;
        PhotoDevelopParams params;
        bool accurate = false;
    };
    struct Completion {
        QImage image;
        std::shared_ptr<const PixelBuffer> pixels;  // accurate jobs only
        bool accurate = false;
        PhotoDevelopParams params;
        std::optional<RawPreviewHistogram> histogram;
    };
    using Lane = PreviewLane<Work>;

    Lane quick;
    Lane accurate;
    std::shared_ptr<const PixelBuffer> source;
    Rect bounds;
    FilterSelection selection;
    PhotoDevelopParams initial;
    // Atomic, like generation, because workers read it while the GUI thread writes it.
    std::atomic<bool> closing{false};
    std::atomic<std::uint64_t> generation{0};
    // Written and read only by quick jobs. The quick lane is freed on the GUI thread after a job
    // has ended, so two of them do not overlap and no lock is taken; an accurate job must not
    // touch it.
    std::shared_ptr<const PixelBuffer> proxy;  // built by the first quick job
    FilterSelection proxy_selection;
    std::function<void(Work)> run_work;
    std::function<void(Completion)> on_completion;
    std::function<void(std::array<double, 3>)> on_mean_colour;

    Lane& lane(bool is_accurate) { return is_accurate ? accurate : quick; }

    // GUI thread. Raising the generation outdates the jobs still running, and dropping the
    // callbacks cuts their way back into the dialog. Jobs that end later still reach deliver(),
    // which stops at the closing flag. It runs more than once per dialog; a repeat only raises the
    // generation again.
    void close() {
        closing = true;
        ++generation;
        quick.pending.reset();
        accurate.pending.reset();
        run_work = nullptr;
        on_completion = nullptr;
        on_mean_colour = nullptr;
    }
};

using State = FilterPreviewState;

// Samples of the opaque pixels of the display image, at most about 2^20.
[[nodiscard]] std::optional<RawPreviewHistogram> display_histogram(const QImage& image) {
    if (image.isNull()) {
        return std::nullopt;
    }
    const std::int64_t pixels = static_cast<std::int64_t>(image.width()) * image.height();
    // The step is rounded up to keep the count near the limit: 4000 x 3000 pixels are 11.4 times
    // 2^20, the root is 3.38, so every 4th pixel of every 4th row is read, 750,000 samples.
    const int step = std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(pixels) / 1048576.0))));
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < image.height(); y += step) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < image.width(); x += step) {
            const uchar* p = row + static_cast<std::size_t>(x) * 4;
            // Only alpha 0 is skipped; a partly transparent pixel counts in full. The display
            // image must have four bytes per pixel in the order red, green, blue, alpha.
            if (p[3] != 0) {
                rgb.insert(rgb.end(), {p[0], p[1], p[2]});
            }
        }
    }
    if (rgb.empty()) {
        return std::nullopt;
    }
    return raw_preview_histogram(rgb, static_cast<int>(rgb.size() / 3), 1);
}

// Runs on a worker, in the first quick job. A 6000 x 4000 layer gets the scale 0.2133 and a 1280 x
// 853 copy; a side that would round to 0 becomes 1.
void build_proxy(State& state) {
    const PixelBuffer& source = *state.source;
    const int longer = std::max(source.width(), source.height());
    const double scale = longer <= kProxyLimit ? 1.0 : static_cast<double>(kProxyLimit) / longer;
    int width = std::max(1, static_cast<int>(std::lround(source.width() * scale)));
    int height = std::max(1, static_cast<int>(std::lround(source.height() * scale)));
    // With a selection, the size comes from make_filter_preview_proxy() so that the pixels match
    // the reduced selection it returns. Only its size and selection are used; the pixels are
    // resampled below.
    if (!state.selection.region.isEmpty()) {
        const FilterPreviewProxy reduced =
            make_filter_preview_proxy(source, state.bounds, state.selection, kProxyLimit);
        if (!reduced.pixels.empty()) {
            width = reduced.pixels.width();
            height = reduced.pixels.height();
            state.proxy_selection = reduced.selection;
        }
    }
    if (width == source.width() && height == source.height()) {
        state.proxy = state.source;
    } else {
        state.proxy =
            std::make_shared<const PixelBuffer>(resample_pixels(source, width, height, ResampleMethod::bilinear));
    }
}

// Called on a worker. The callback is looked up only when the queued call runs on the GUI thread,
// as the dialog may have closed in the meantime.
void post_mean_colour(const std::shared_ptr<State>& state, std::array<double, 3> mean) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [state, mean] {
            if (!state->closing && state->on_mean_colour) {
                state->on_mean_colour(mean);
            }
        },
        Qt::QueuedConnection);
}

// Runs on the GUI thread once per ended job, also for failed and outdated ones. The lane is freed
// before any test, so a dropped result still lets the pending job start.
void deliver(const std::shared_ptr<State>& state, const State::Work& work, State::Completion completion, bool stale) {
    State::Lane& lane = state->lane(work.accurate);
    lane.finish();
    if (state->closing) {
        return;
    }
    if (!stale && state->generation == work.generation && state->on_completion) {
        state->on_completion(std::move(completion));
    }
    // run_work is tested again because on_completion may have accepted the dialog, which closes
    // the state.
    if (const std::optional<State::Work> next = lane.next(); next && state->run_work) {
        state->run_work(*next);
    }
}

void run_job(const std::shared_ptr<State>& state, const State::Work& work) {
    State::Completion completion;
    completion.accurate = work.accurate;
    completion.params = work.params;
    bool stale = false;
    try {
        if (work.accurate) {
            // An outdated accurate job ends here, before it copies and develops the whole layer.
            // Quick jobs have no such test, so even an outdated first one builds the proxy and
            // posts the mean colour.
            stale = state->closing || state->generation != work.generation;
            if (!stale) {
                auto developed = std::make_shared<PixelBuffer>(*state->source);
                apply_camera_raw_filter_to_pixels(*developed, state->bounds, state->selection, work.params);
                completion.image = display_qimage_from_pixel_buffer(*developed);
                completion.pixels = std::move(developed);
            }
        } else {
            if (!state->proxy) {
                build_proxy(*state);
                post_mean_colour(state, photo_mean_linear_rgb(*state->proxy));
            }
            PixelBuffer developed = *state->proxy;
            // The proxy has its own coordinates: a rectangle of its size goes with the reduced
            // selection, while the bounds and selection in the state fit the full layer.
            apply_camera_raw_filter_to_pixels(developed, Rect::from_size(developed.width(), developed.height()),
                                              state->proxy_selection, work.params);
            completion.image = display_qimage_from_pixel_buffer(developed);
        }
        if (!stale) {
            completion.histogram = display_histogram(completion.image);
        }
    } catch (...) {
        // A failed develop frees its lane and shows nothing.
        stale = true;
    }
    // Posted after an exception too: without it the lane would stay busy and its pending job would
    // never start.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [state, work, completion = std::move(completion), stale]() mutable {
            deliver(state, work, std::move(completion), stale);
        },
        Qt::QueuedConnection);
}

void start_work(const std::shared_ptr<State>& state, const State::Work& work) {
    State::Lane& lane = state->lane(work.accurate);
    // Marks the lane busy before the worker exists. When the worker cannot be started no result
    // will be posted, so the lane is freed in the handler.
    lane.start(work);
    try {
        run_tracked_background_worker([state, work] { run_job(state, work); });
    } catch (...) {
        lane.finish();
    }
}

// Runs the work now, or after the lane's current job unless that job is the same work.
void lane_step(State& state, const PhotoDevelopParams& params, bool accurate) {
    if (state.closing || !state.run_work) {
        return;
    }
    state.lane(accurate).submit(State::Work{state.generation, params, accurate}, state.run_work);
}

// The eight settings in slider order, with the slider's unit per parameter unit.
struct Setting {
    double PhotoDevelopParams::*field;
    double scale;
};
// Sliders hold whole numbers, so exposure counts in hundredths: 1.25 EV is 125, and the slider
// range of -500 to 500 is -5 to 5 EV. The order must match Row.
constexpr std::array<Setting, 8> kSettings = {{
    {&PhotoDevelopParams::temperature, 1.0},
    {&PhotoDevelopParams::tint, 1.0},
    {&PhotoDevelopParams::exposure, 100.0},
    {&PhotoDevelopParams::contrast, 1.0},
    {&PhotoDevelopParams::highlights, 1.0},
    {&PhotoDevelopParams::shadows, 1.0},
    {&PhotoDevelopParams::saturation, 1.0},
    {&PhotoDevelopParams::vibrance, 1.0},
}};
// Indexes both rows_ and kSettings, so build() must add its rows in this order. Comparisons with
// Tint and Shadows split the rows by what a click can set: 0 and 1 from the average colour, 2 to 5
// an automatic value, 6 and 7 only the reset to 0.
enum Row { Temperature, Tint, Exposure, Contrast, Highlights, Shadows, Saturation, Vibrance };

class CameraRawFilterDialog {
public:
    explicit CameraRawFilterDialog(QWidget* parent, const CameraRawFilterRequest& request);
    ~CameraRawFilterDialog();
    std::optional<CameraRawFilterOutcome> run();

private:
    void build();
    QGroupBox* group(const QString& title, std::initializer_list<std::pair<const char*, const char*>> rows,
                     int first_row, QFormLayout** form);
    void sync_sliders_from_params();
    void sync_params_from_sliders();
    void update_value_labels();
    [[nodiscard]] PhotoDevelopParams effective_params() const;
    void request_preview(bool accurate);
    void parameters_changed();
    void on_completion(State::Completion completion);
    void auto_white_balance();
    bool click_shortcut(QObject* watched, QEvent* event);
    void on_drag(RawHistogramRegion region, double delta, RawHistogramDragPhase phase);
    void update_region_label();
    void reset();
    void apply();
    void finish_apply();
    void set_status(const QString& text) { status_->setText(text); }

    CameraRawFilterRequest request_;
    QDialog dialog_;
    PhotoDevelopParams params_;
    // Settings behind the image and histogram on screen. They can lag behind params_ while a job
    // runs, and are the defaults when the picture was made with Preview off.
    std::optional<PhotoDevelopParams> shown_params_;
    std::optional<RawPreviewHistogram> shown_histogram_;  // what the histogram widget shows
    // Settings of the last quick result shown; request_preview() starts an accurate job only when
    // they equal the ones wanted.
    std::optional<PhotoDevelopParams> quick_params_;
    // Last accurate result, kept when the settings change, so coming back to them or pressing OK
    // needs no new job.
    std::optional<State::Completion> cached_accurate_;
    std::optional<std::array<double, 3>> mean_colour_;
    PhotoDevelopParams apply_params_;
    std::optional<CameraRawFilterOutcome> outcome_;
    bool applying_settings_ = false;
    bool applying_ = false;
    // An accurate preview is wanted as soon as the matching quick one has been shown.
    bool refine_after_quick_ = false;
    HistogramSliderDrag drag_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
    QTimer quick_timer_;
    QTimer refine_timer_;

    std::vector<SliderRow> rows_;
    ZoomableImagePreview* preview_ = nullptr;
    RawHistogramWidget* histogram_ = nullptr;
    QLabel* region_label_ = nullptr;
    QGroupBox* groups_[3] = {};
    QPushButton* auto_button_ = nullptr;
    RawZoomRow* zoom_row_ = nullptr;
    QCheckBox* preview_check_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* reset_button_ = nullptr;
    QPushButton* ok_button_ = nullptr;
    CallbackEventFilter* click_filter_ = nullptr;
};

CameraRawFilterDialog::CameraRawFilterDialog(QWidget* parent, const CameraRawFilterRequest& request)
    : request_(request), dialog_(parent), params_(normalize_photo_develop_params(request.params)) {
    state_->source = request_.pixels;
    state_->bounds = request_.bounds;
    state_->selection = request_.selection;
    state_->initial = params_;
    quick_timer_.setSingleShot(true);
    quick_timer_.setInterval(kQuickThrottleMs);
    refine_timer_.setSingleShot(true);
    refine_timer_.setInterval(kRefineDebounceMs);
    build();
}

// Members are destroyed in reverse order, so the widgets inside dialog_ outlive rows_, drag_ and
// the others declared after it. Whatever calls back into this object is therefore cut off first.
CameraRawFilterDialog::~CameraRawFilterDialog() {
    state_->close();
    histogram_->set_hover_callback(nullptr);
    histogram_->set_drag_callback(nullptr);
    zoom_row_->detach();
    click_filter_->clear();
}

QGroupBox* CameraRawFilterDialog::group(const QString& title,
                                        std::initializer_list<std::pair<const char*, const char*>> rows, int first_row,
                                        QFormLayout** form_out) {
    auto* box = new QGroupBox(title);
    auto* form = new QFormLayout(box);
    const int value_width =
        std::max(dialog_.fontMetrics().horizontalAdvance(tr("%1 EV").arg(QStringLiteral("-0.00"))), 52) + 6;
    int index = first_row;
    for (const auto& [label, name] : rows) {
        const bool exposure = index == Exposure;
        rows_.push_back(add_slider_row(*form, tr(label), QString::fromLatin1(name), exposure ? -500 : -100,
                                       exposure ? 500 : 100, value_width, true));
        ++index;
    }
    *form_out = form;
    return box;
}

void CameraRawFilterDialog::build() {
    dialog_.setObjectName(QStringLiteral("cameraRawFilterDialog"));
    dialog_.setWindowTitle(tr("Camera Raw Filter"));
    dialog_.resize(1120, 760);
    auto* main = new QVBoxLayout(&dialog_);
    const RawDialogFrame frame =
        add_raw_dialog_frame(dialog_, *main, QStringLiteral("cameraRawFilter"), QStringLiteral("cameraRawFilter"));
    preview_ = frame.preview;
    histogram_ = frame.histogram;
    region_label_ = frame.region_label;
    QVBoxLayout* controls = frame.controls;

    QFormLayout* forms[3] = {};
    groups_[0] = group(tr("White Balance"),
                       {{QT_TRANSLATE_NOOP("QObject", "Temperature:"), "cameraRawFilterTemperatureSlider"},
                        {QT_TRANSLATE_NOOP("QObject", "Tint:"), "cameraRawFilterTintSlider"}},
                       Temperature, &forms[0]);
    auto_button_ = new QPushButton(tr("Auto"));
    auto_button_->setObjectName(QStringLiteral("cameraRawFilterAutoWhiteBalanceButton"));
    auto_button_->setToolTip(tr("Neutralize the layer's average color"));
    auto_button_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto_button_->setEnabled(false);
    auto* auto_line = new QHBoxLayout;
    auto_line->setContentsMargins(0, 0, 0, 0);
    auto_line->setSpacing(0);
    auto_line->addStretch();
    auto_line->addWidget(auto_button_);
    auto_line->addSpacing(rows_[Temperature].value->width() + 6);
    forms[0]->addRow(auto_line);
    groups_[1] = group(tr("Tone"),
                       {{QT_TRANSLATE_NOOP("QObject", "Exposure:"), "cameraRawFilterExposureSlider"},
                        {QT_TRANSLATE_NOOP("QObject", "Contrast:"), "cameraRawFilterContrastSlider"},
                        {QT_TRANSLATE_NOOP("QObject", "Highlights:"), "cameraRawFilterHighlightsSlider"},
                        {QT_TRANSLATE_NOOP("QObject", "Shadows:"), "cameraRawFilterShadowsSlider"}},
                       Exposure, &forms[1]);
    groups_[2] = group(tr("Color"),
                       {{QT_TRANSLATE_NOOP("QObject", "Saturation:"), "cameraRawFilterSaturationSlider"},
                        {QT_TRANSLATE_NOOP("QObject", "Vibrance:"), "cameraRawFilterVibranceSlider"}},
                       Saturation, &forms[2]);
    for (QGroupBox* box : groups_) {
        controls->addWidget(box);
    }
    align_form_label_columns({forms[0], forms[1], forms[2]});
    drag_.set_rows(rows_[Shadows], rows_[Exposure], rows_[Highlights]);

    const PixelBuffer& pixels = *request_.pixels;
    const BitDepth depth = pixels.format().depth;
    QStringList info{tr("Layer: %1 x %2, %3 bits per channel")
                         .arg(pixels.width())
                         .arg(pixels.height())
                         .arg(depth == BitDepth::f32   ? 32
                              : depth == BitDepth::u16 ? 16
                                                       : 8)};
    if (!request_.selection.region.isEmpty()) {
        info << tr("Applies inside the selection.");
    }
    info << tr(
        "Profile, demosaic and noise reduction need raw sensor data: they are in Develop Raw when a camera "
        "raw file opens.");
    auto* info_label = new QLabel(info.join(QLatin1Char('\n')));
    info_label->setObjectName(QStringLiteral("cameraRawFilterInfoLabel"));
    info_label->setWordWrap(true);
    controls->addWidget(info_label);
    controls->addStretch();

    rows_[Temperature].slider->setToolTip(tr("Warms or cools the layer. 0 keeps its colors."));
    rows_[Tint].slider->setToolTip(tr("Shifts the layer toward magenta or green. 0 keeps its colors."));
    click_filter_ = new CallbackEventFilter([this](QObject* w, QEvent* e) { return click_shortcut(w, e); }, &dialog_);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const char* hint = i <= Tint      ? QT_TRANSLATE_NOOP("QObject",
                                                              "Shift-click neutralizes the average color. "
                                                                   "%ALT%-click resets it.")
                           : i <= Shadows ? QT_TRANSLATE_NOOP("QObject",
                                                              "Shift-click sets the automatic value. "
                                                              "%ALT%-click resets it.")
                                          : QT_TRANSLATE_NOOP("QObject", "%ALT%-click resets it.");
        add_row_click_hint(rows_[i], resolve_modifier_names(tr(hint)), click_filter_);
    }

    auto* bottom = new QHBoxLayout;
    main->addLayout(bottom, 0);
    zoom_row_ = new RawZoomRow(dialog_, *bottom, *preview_, QStringLiteral("cameraRawFilter"));
    preview_check_ = new QCheckBox(tr("Preview"));
    preview_check_->setObjectName(QStringLiteral("cameraRawFilterPreviewCheck"));
    preview_check_->setChecked(true);
    preview_check_->setToolTip(tr("Turn off to compare with the layer before the filter"));
    bottom->addWidget(preview_check_);
    bottom->addSpacing(8);
    status_ = new QLabel;
    status_->setObjectName(QStringLiteral("cameraRawFilterStatus"));
    bottom->addWidget(status_, 1);
    auto* buttons = new QDialogButtonBox;
    reset_button_ = buttons->addButton(tr("Reset"), QDialogButtonBox::ResetRole);
    reset_button_->setObjectName(QStringLiteral("cameraRawFilterResetButton"));
    ok_button_ = buttons->addButton(QDialogButtonBox::Ok);
    ok_button_->setObjectName(QStringLiteral("cameraRawFilterOkButton"));
    ok_button_->setDefault(true);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    bottom->addWidget(buttons);

    for (const SliderRow& row : rows_) {
        QObject::connect(row.slider, &QSlider::valueChanged, &dialog_, [this] {
            update_value_labels();
            parameters_changed();
        });
        // Letting go asks for the quick preview at once instead of waiting for the timer, and
        // gives the accurate one a fresh delay.
        QObject::connect(row.slider, &QSlider::sliderReleased, &dialog_, [this] {
            quick_timer_.stop();
            request_preview(false);
            refine_timer_.start();
        });
    }
    QObject::connect(preview_check_, &QCheckBox::toggled, &dialog_, [this] { parameters_changed(); });
    QObject::connect(auto_button_, &QPushButton::clicked, &dialog_, [this] { auto_white_balance(); });
    QObject::connect(reset_button_, &QPushButton::clicked, &dialog_, [this] { reset(); });
    QObject::connect(ok_button_, &QPushButton::clicked, &dialog_, [this] { apply(); });
    QObject::connect(cancel, &QPushButton::clicked, &dialog_, &QDialog::reject);
    // Covers OK, Cancel and closing the window, so no result reaches the dialog after it has
    // ended.
    QObject::connect(&dialog_, &QDialog::finished, &dialog_, [this] { state_->close(); });
    QObject::connect(&quick_timer_, &QTimer::timeout, &dialog_, [this] { request_preview(false); });
    QObject::connect(&refine_timer_, &QTimer::timeout, &dialog_, [this] {
        // A handle held still sends no change and would let the timer run out in mid-drag; it is
        // started again until the handle is let go.
        if (any_slider_down(dialog_)) {
            refine_timer_.start();
        } else {
            request_preview(true);
        }
    });
    histogram_->set_hover_callback([this](RawHistogramRegion) { update_region_label(); });
    histogram_->set_drag_callback([this](RawHistogramRegion region, double delta, RawHistogramDragPhase phase) {
        on_drag(region, delta, phase);
    });

    // The state owns this function, so a shared pointer in it would keep the state alive in a
    // circle until close() cleared it.
    const std::weak_ptr<State> weak = state_;
    state_->run_work = [weak](State::Work work) {
        if (const std::shared_ptr<State> state = weak.lock()) {
            start_work(state, work);
        }
    };
    state_->on_completion = [this](State::Completion completion) { on_completion(std::move(completion)); };
    state_->on_mean_colour = [this](std::array<double, 3> mean) {
        mean_colour_ = mean;
        if (!applying_) {
            auto_button_->setEnabled(true);
        }
    };
}

void CameraRawFilterDialog::update_value_labels() {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const int value = rows_[i].slider->value();
        rows_[i].value->setText(i == Exposure ? tr("%1 EV").arg(QLocale().toString(value / 100.0, 'f', 2))
                                              : QLocale().toString(value));
    }
    update_region_label();
}

// Signals are blocked, so nothing is requested from here: the labels are updated by hand, and
// callers that want a preview call parameters_changed() or request_preview() themselves.
void CameraRawFilterDialog::sync_sliders_from_params() {
    applying_settings_ = true;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const QSignalBlocker blocker(rows_[i].slider);
        rows_[i].slider->setValue(static_cast<int>(std::lround(params_.*kSettings[i].field * kSettings[i].scale)));
    }
    update_value_labels();
    applying_settings_ = false;
}

void CameraRawFilterDialog::sync_params_from_sliders() {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        double& field = params_.*kSettings[i].field;
        const int value = rows_[i].slider->value();
        // A field is overwritten only when its slider shows another value, which keeps fractions
        // the slider cannot hold: a temperature of 12.4 stands at 12 and stays 12.4 until the
        // slider moves, then 13 is stored as 13.0.
        if (value != std::lround(field * kSettings[i].scale)) {
            field = value / kSettings[i].scale;
        }
    }
}

// With Preview off the default settings go through the same lanes and cache, which gives the
// picture to compare with. apply() uses params_ directly, so the box does not change the result.
PhotoDevelopParams CameraRawFilterDialog::effective_params() const {
    return preview_check_->isChecked() ? params_ : PhotoDevelopParams{};
}

// A quick request goes straight to its lane. An accurate one is answered from the cache if it can
// be; else it first needs a quick result with the same settings on screen. If the refine timer
// fires while the quick job still runs, refine_after_quick_ is set, on_completion() calls back
// here when that job is done, and this time the accurate job starts.
void CameraRawFilterDialog::request_preview(bool accurate) {
    if (applying_ || state_->closing) {
        return;
    }
    sync_params_from_sliders();
    const PhotoDevelopParams effective = effective_params();
    if (!accurate) {
        set_status(tr("Updating quick preview..."));
        lane_step(*state_, effective, false);
        return;
    }
    if (cached_accurate_ && cached_accurate_->params == effective) {
        refine_after_quick_ = false;
        on_completion(*cached_accurate_);
        return;
    }
    if (!quick_params_ || *quick_params_ != effective) {
        refine_after_quick_ = true;
        lane_step(*state_, effective, false);
        return;
    }
    refine_after_quick_ = false;
    set_status(tr("Refining..."));
    lane_step(*state_, effective, true);
}

// Outdates running jobs through the generation and drops waiting ones, then leaves the new
// requests to the timers. With changes every 20 ms, the quick timer still fires about 80 ms after
// the first, since it is not restarted while active, but the refine timer fires about 500 ms after
// the last.
void CameraRawFilterDialog::parameters_changed() {
    if (applying_settings_) {
        return;
    }
    sync_params_from_sliders();
    ++state_->generation;
    state_->quick.pending.reset();
    state_->accurate.pending.reset();
    refine_after_quick_ = false;
    dialog_.setProperty("cameraRawFilterPreviewAccurate", false);
    set_status(tr("Updating quick preview..."));
    if (!quick_timer_.isActive()) {
        quick_timer_.start();
    }
    refine_timer_.start();
}

void CameraRawFilterDialog::on_completion(State::Completion completion) {
    if (completion.accurate) {
        // Stored before the test below because finish_apply() takes its pixels from the cache.
        cached_accurate_ = completion;
    }
    if (applying_) {
        finish_apply();
        return;
    }
    // A late quick result must not replace a better one: with accurate pixels for the same
    // settings at hand, those are shown.
    if (!completion.accurate && cached_accurate_ && cached_accurate_->params == completion.params) {
        completion = *cached_accurate_;
    }
    preview_->set_image(completion.image, QSize(request_.pixels->width(), request_.pixels->height()));
    histogram_->set_histogram(completion.histogram);
    shown_histogram_ = completion.histogram;
    shown_params_ = completion.params;
    dialog_.setProperty("cameraRawFilterPreviewAccurate", completion.accurate);
    if (completion.accurate) {
        set_status(QString());
        return;
    }
    // Must come before request_preview(true), which compares it; with the old value that call
    // would ask for a quick job again instead of refining.
    quick_params_ = completion.params;
    set_status(tr("Quick preview - waiting to refine"));
    if (refine_after_quick_ && !any_slider_down(dialog_)) {
        request_preview(true);
    }
}

// The computed values may be fractions and go into params_ directly; the sliders only show them
// rounded. The sliders are read first because sync_sliders_from_params() then writes all eight
// back from params_.
void CameraRawFilterDialog::auto_white_balance() {
    if (!mean_colour_ || applying_) {
        return;
    }
    sync_params_from_sliders();
    std::tie(params_.temperature, params_.tint) = photo_auto_white_balance(*mean_colour_);
    sync_sliders_from_params();
    parameters_changed();
}

// True swallows the event. A recognised click is swallowed even when it changes nothing, such as a
// double click, a click during apply or one without Alt on Saturation.
bool CameraRawFilterDialog::click_shortcut(QObject* watched, QEvent* event) {
    const std::optional<RowClick> click = row_click_of(rows_, watched, event);
    if (!click) {
        return false;
    }
    if (click->double_click || applying_) {
        return true;
    }
    const std::size_t row = click->row;
    QSlider* slider = rows_[row].slider;
    if (click->alt) {
        slider->setValue(0);
        return true;
    }
    if (row <= Tint) {
        auto_white_balance();
        return true;
    }
    // The automatic values are worked out from the histogram on screen, so they need the settings
    // that image was made with, not those the sliders have reached since.
    if (row > Shadows || !shown_histogram_ || !shown_params_) {
        return true;
    }
    const PhotoDevelopParams& shown = *shown_params_;
    std::optional<double> value;
    switch (row) {
        case Exposure:
            if (const std::optional<double> ev = raw_auto_exposure_ev(*shown_histogram_, shown.exposure)) {
                // The exposure slider counts hundredths: 0.73 EV becomes 73.
                value = std::round(*ev * 100.0);
            }
            break;
        case Contrast:
            value = raw_auto_contrast(*shown_histogram_, shown.contrast);
            break;
        case Highlights:
            value = raw_auto_highlights(*shown_histogram_, shown.highlights);
            break;
        default:
            value = raw_auto_shadows(*shown_histogram_, shown.shadows);
    }
    if (value) {
        slider->setValue(static_cast<int>(std::lround(*value)));
    }
    return true;
}

void CameraRawFilterDialog::on_drag(RawHistogramRegion region, double delta, RawHistogramDragPhase phase) {
    drag_.handle(region, delta, phase, applying_);
    update_region_label();
}

void CameraRawFilterDialog::update_region_label() {
    if (region_label_ != nullptr && histogram_ != nullptr) {
        region_label_->setText(drag_.region_text(*histogram_));
    }
}

// Goes to the default settings, not to the ones the request came with.
void CameraRawFilterDialog::reset() {
    params_ = PhotoDevelopParams{};
    sync_sliders_from_params();
    parameters_changed();
}

// Accepts at once if the settings change nothing or their accurate result is cached. Otherwise the
// dialog stays open with its controls disabled until on_completion() calls finish_apply().
void CameraRawFilterDialog::apply() {
    if (applying_) {
        return;
    }
    sync_params_from_sliders();
    apply_params_ = params_;
    if (PhotoDeveloper(apply_params_).is_identity()) {
        // Null pixels tell the caller that there is no new image, while the outcome still carries
        // the settings.
        outcome_ = CameraRawFilterOutcome{apply_params_, nullptr};
        dialog_.accept();
        return;
    }
    applying_ = true;
    for (QWidget* widget : std::initializer_list<QWidget*>{histogram_, groups_[0], groups_[1], groups_[2],
                                                           reset_button_, ok_button_, preview_check_, auto_button_}) {
        widget->setEnabled(false);
    }
    quick_timer_.stop();
    refine_timer_.stop();
    if (cached_accurate_ && cached_accurate_->params == apply_params_) {
        finish_apply();
        return;
    }
    set_status(tr("Applying..."));
    // Outdates a quick job still running, so its result does not reach on_completion().
    ++state_->generation;
    state_->quick.pending.reset();
    if (state_->closing || !state_->run_work) {
        return;
    }
    state_->accurate.submit(State::Work{state_->generation, apply_params_, true}, state_->run_work);
}

// Accepts only pixels made with the settings frozen by apply(); another result leaves the dialog
// waiting.
void CameraRawFilterDialog::finish_apply() {
    if (cached_accurate_ && cached_accurate_->pixels && cached_accurate_->params == apply_params_) {
        outcome_ = CameraRawFilterOutcome{apply_params_, cached_accurate_->pixels};
        dialog_.accept();
    }
}

std::optional<CameraRawFilterOutcome> CameraRawFilterDialog::run() {
    sync_sliders_from_params();
    request_preview(false);
    // Lets the first quick result lead directly to the accurate one. Results are queued, so none
    // can arrive before the dialog's event loop runs.
    refine_after_quick_ = true;
    refine_timer_.start();
    const int result = exec_dialog(dialog_);
    state_->close();
    if (result == QDialog::Accepted && outcome_) {
        return outcome_;
    }
    return std::nullopt;
}

}  // namespace

std::optional<CameraRawFilterOutcome> run_camera_raw_filter_dialog(QWidget* parent,
                                                                   const CameraRawFilterRequest& request) {
    // build() reads the pixels without a test, so null or empty ones end here, with the same
    // answer as Cancel.
    if (!request.pixels || request.pixels->empty()) {
        return std::nullopt;
    }
    CameraRawFilterDialog dialog(parent, request);
    return dialog.run();
}

}  // namespace velmor::ui
