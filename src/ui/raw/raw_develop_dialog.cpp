/*
 * Runs the modal dialog that develops a camera raw file and returns the finished document with the
 * settings used. Each control change goes through settings_changed, which raises a shared
 * generation number and starts two timers: a short one for a quick draft and a longer one for the
 * accurate develop. Workers run run_develop off the GUI thread and post their results back to
 * deliver, which drops results of an older generation and hands current ones to on_completion.
 * Pressing Open freezes the settings, waits for an accurate result with exactly those settings,
 * saves them and closes the dialog. Closing clears the callbacks before the dialog goes, while
 * running jobs keep the shared state alive.
 */
#include "ui/raw/raw_develop_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTimer>
#include <QTransform>
#include <QVBoxLayout>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "formats/raw/camera_raw.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/filters/zoomable_image_preview.h"
#include "ui/open/raw_develop_settings.h"
#include "ui/raw/raw_dialog_parts.h"
#include "ui/raw/raw_histogram_widget.h"
#include "ui/raw/raw_tone.h"
#include "ui/shell/background_workers.h"
#include "ui/shell/image_file_reader.h"
#include "ui/shell/localization.h"
#include "ui/shell/memory_budgets.h"
#include "ui/shell/themed_style.h"

namespace velmor::ui {

namespace {

using raw::DevelopParams;

// 1 << 30 is 1,073,741,824 bytes. load_bytes refuses a larger file even when the open has no
// memory budget.
constexpr std::int64_t kMaxRawFileBytes = std::int64_t{1} << 30;

// The context must stay "QObject", because the labels marked with QT_TRANSLATE_NOOP in this file
// are filed under that context and looked up here.
[[nodiscard]] QString tr(const char* text) { return QCoreApplication::translate("QObject", text); }

using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;
using Session = std::shared_ptr<raw::DevelopSession>;

// The pipeline behind the preview: a quick lane of draft develops and an
// accurate lane of full ones, each with its own decoder session over the one
// file buffer, and a baseline develop that measures the photo with neutral
// tone for the automatic values. Jobs and queued results hold their own
// reference, so the state outlives the dialog.
struct RawPreviewState {
    struct Work {
        // The value of RawPreviewState::generation when the work was submitted. A later settings
        // change raises the shared counter, and the mismatch marks this work as out of date.
        std::uint64_t generation = 0;
        DevelopParams params;
        bool accurate = false;
    };
    struct Completion {
        QImage image;
        std::shared_ptr<const Document> document;  // accurate works only
        bool accurate = false;
        DevelopParams params;
        // The white balance the decoder really used. In As Shot and Auto modes the sliders are
        // moved to it, and Custom starts from it.
        std::optional<raw::WhiteBalance> applied_white_balance;
        // Taken from the develop's full_width and full_height rather than from the size of the
        // image itself, so a draft with fewer pixels can still be shown at the dimensions of the
        // finished picture.
        QSize logical_size;
        std::optional<RawPreviewHistogram> histogram;
    };
    struct Lane : PreviewLane<Work> {
        // The last percentage reported for this lane, kept so that show_open_progress can pick it
        // up when Open is pressed in the middle of a develop. Read and written on the GUI thread.
        int progress = 0;
        Session session;  // written by this lane's worker only
    };

    QString path;
    std::uint64_t memory_budget = 0;  // the open's budget; 0 for none
    // Set on the GUI thread and polled by the workers through their cancelled callbacks, hence
    // atomic. It is not set back to false, so a closed state cannot be used again.
    std::atomic<bool> closing{false};
    Lane quick;
    Lane accurate;
    // Raised by each settings change and by closing. Workers compare it with their own number to
    // stop an outdated full develop, and deliver compares it to discard outdated results.
    std::atomic<std::uint64_t> generation{0};
    // These callbacks are called on the GUI thread and become null once close_raw_develop has run.
    // Test them before each call, since a job may report after the dialog is gone.
    std::function<void(Work)> run_work;
    std::function<void(Completion)> on_completion;
    std::function<void(QString, bool)> on_failure;
    std::function<void(raw::RawFileInfo)> on_info;
    std::function<void(int, bool)> on_progress;
    // Keeps baseline jobs to one at a time. It is cleared in the posted end of a job, so the next
    // job starts after the previous one has finished with baseline_session.
    bool baseline_running = false;
    // Holds just the newest request that arrived during a running baseline job. With A running, B
    // and then C requested, C replaces B and B is not measured.
    std::optional<DevelopParams> pending_baseline;
    Session baseline_session;
    std::function<void(DevelopParams, RawPreviewHistogram)> on_baseline;

    Lane& lane(bool is_accurate) { return is_accurate ? accurate : quick; }

    // Null until load_bytes has succeeded once. Takes the same lock as the load, so a call made
    // during the read waits for it.
    [[nodiscard]] Bytes bytes() const {
        const std::lock_guard lock(bytes_mutex_);
        return raw_bytes_;
    }
    // Reads the file once; every later caller shares the same buffer.
    Bytes load_bytes() {
        // The lock is held during the whole read, so when both lanes start together the second
        // waits and then gets the first one's buffer. After a failure raw_bytes_ is still null,
        // and the next call tries again.
        const std::lock_guard lock(bytes_mutex_);
        if (raw_bytes_) {
            return raw_bytes_;
        }
        const QString could_not_read = tr("Could not read %1").arg(QFileInfo(path).fileName());
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            throw std::runtime_error(could_not_read.toStdString());
        }
        // A file beyond the decoder's reach or the open's memory budget is
        // refused before it is read.
        const auto size = static_cast<std::uint64_t>(file.size());
        // A budget of 0 means no budget, so it must not be compared with the size. With a budget
        // of 500,000,000 bytes a file of 600,000,000 is refused, although it is below the fixed
        // limit.
        if (file.size() > kMaxRawFileBytes || (memory_budget > 0 && size > memory_budget)) {
            throw std::runtime_error(could_not_read.toStdString());
        }
        auto bytes = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(file.size()));
        // A short read counts as a failure, so the decoder is not given a buffer with a tail of
        // zero bytes.
        if (file.read(reinterpret_cast<char*>(bytes->data()), file.size()) != file.size()) {
            throw std::runtime_error(could_not_read.toStdString());
        }
        raw_bytes_ = std::move(bytes);
        return raw_bytes_;
    }

private:
    mutable std::mutex bytes_mutex_;
    Bytes raw_bytes_;
};

using State = RawPreviewState;

// Ends the pipeline for a dialog that is going away. The order helps the workers stop: closing is
// set first, then the generation moves, then queued work and callbacks are dropped. The callbacks
// hold a plain pointer to the dialog, so they must be cleared before it is destroyed. It may be
// called repeatedly; the finished signal, run() and the destructor all do so. Call it on the GUI
// thread, because the pending works and callbacks have no lock.
void close_raw_develop(const std::shared_ptr<State>& state) {
    if (!state) {
        return;
    }
    state->closing.exchange(true);
    ++state->generation;
    state->quick.pending.reset();
    state->accurate.pending.reset();
    state->run_work = nullptr;
    state->on_completion = nullptr;
    state->on_failure = nullptr;
    state->on_info = nullptr;
    state->on_progress = nullptr;
    state->pending_baseline.reset();
    state->on_baseline = nullptr;
}

// Queues a function to run on the application object's thread. It is not run inside this call even
// when called from that thread, and functions posted by one worker arrive in the order they were
// posted.
template <typename Function>
void post(Function function) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(function), Qt::QueuedConnection);
}

// The GUI-thread end of every lane job, whether it succeeded, failed or was cancelled. A non-empty
// message means failure, and then the completion is ignored.
void deliver(const std::shared_ptr<State>& state, const State::Work& work, State::Completion completion,
             const QString& message, bool fatal, bool cancelled) {
    State::Lane& lane = state->lane(work.accurate);
    // The lane is released before anything else, even when closing, so that the callbacks below
    // may submit new work to it.
    lane.finish();
    if (state->closing) {
        return;
    }
    const bool current = work.generation == state->generation;
    if (!message.isEmpty()) {
        // An error of outdated work is of no interest to the user, but a fatal one is still
        // reported, because no later settings could develop the file either.
        if (state->on_failure && (current || fatal)) {
            state->on_failure(message, fatal);
        }
    } else if (current && !cancelled && state->on_completion) {
        state->on_completion(std::move(completion));
    }
    // The callbacks above may have accepted or rejected the dialog, which clears run_work and the
    // pending works, so both are looked at after them and not before.
    if (const std::optional<State::Work> next = lane.next(); next && state->run_work) {
        state->run_work(*next);
    }
}

// Runs on a worker thread. It touches the dialog only through posted functions, and it turns each
// outcome into one posted call of deliver; without that call the lane would stay busy.
void run_develop(const std::shared_ptr<State>& state, const State::Work& work) {
    State::Lane& lane = state->lane(work.accurate);
    State::Completion completion;
    QString message;
    bool fatal = false;
    bool cancelled = false;
    try {
        // The session is made by the lane's first work and kept for the later ones. If reading the
        // file or opening the session throws, lane.session stays null, which the error handler
        // below uses to recognise a file that cannot be opened.
        if (!lane.session) {
            lane.session = std::make_shared<raw::DevelopSession>(state->load_bytes());
            if (!work.accurate) {
                // The information is captured by value, so the GUI thread does not reach into a
                // session the worker is using. Posting it before the develop starts lets on_info
                // show camera data and the embedded thumbnail while the first draft is still being
                // made.
                post([state, info = lane.session->info()] {
                    if (!state->closing && state->on_info) {
                        state->on_info(info);
                    }
                });
            }
        }
        raw::DevelopOptions options;
        options.quality = work.accurate ? raw::DevelopQuality::full : raw::DevelopQuality::draft;
        const bool accurate = work.accurate;
        const std::uint64_t generation = work.generation;
        // An accurate develop gives up as soon as the settings change. A draft stops only when the
        // dialog closes; an outdated one runs to its end and deliver discards it.
        options.cancelled = [state, accurate, generation] {
            return state->closing.load() || (accurate && state->generation.load() != generation);
        };
        options.progress = [state, accurate, generation](int percent) {
            post([state, accurate, generation, percent] {
                if (!state->closing && state->on_progress && state->generation == generation) {
                    // Capped at 99 because a decoder that reports 100 has not yet had its pixels
                    // copied or its document built. on_completion sets the 100.
                    state->on_progress(std::min(percent, 99), accurate);
                }
            });
        };
        raw::DevelopSession::DevelopedImage image = lane.session->develop(work.params, options);
        QImage rgb(image.width, image.height, QImage::Format_RGB888);
        // Copied row by row because QImage pads each scan line to a multiple of four bytes while
        // the decoder's rows are packed. At width 5 a source row has 15 bytes and an image row 16.
        // The offset is computed in size_t so that large pictures do not overflow an int.
        for (int y = 0; y < image.height; ++y) {
            std::memcpy(rgb.scanLine(y), image.rgb.data() + static_cast<std::size_t>(y) * image.width * 3,
                        static_cast<std::size_t>(image.width) * 3);
        }
        completion.image = std::move(rgb);
        completion.accurate = work.accurate;
        completion.params = work.params;
        completion.applied_white_balance = image.white_balance;
        completion.logical_size = QSize(image.full_width, image.full_height);
        completion.histogram = raw_preview_histogram(image.rgb, image.width, image.height);
        // Building the document is left to accurate works, since finish_open takes its result from
        // an accurate completion and a draft would make it for nothing.
        if (work.accurate) {
            completion.document = std::make_shared<const Document>(raw::document_from_developed(image).document);
        }
    } catch (const raw::DevelopCancelled&) {
        // Cancellation is no error: the message stays empty, and deliver neither shows anything
        // nor calls on_completion.
        cancelled = true;
    } catch (const std::exception& error) {
        message = translate_data_text(error.what());
        // Fatal means that the quick lane could not even create its session, so the file is
        // unreadable or not a supported raw file. Once a session exists, a failed develop leaves
        // the dialog open with the Retry button. The accurate lane does not report a fatal error.
        fatal = !work.accurate && !lane.session;
    }
    post([state, work, completion = std::move(completion), message, fatal, cancelled]() mutable {
        deliver(state, work, std::move(completion), message, fatal, cancelled);
    });
}

// Starts one work on the GUI thread. The lane is marked as started before the worker exists, so
// its result cannot arrive at a lane that looks idle.
void start_develop(const std::shared_ptr<State>& state, const State::Work& work) {
    State::Lane& lane = state->lane(work.accurate);
    lane.start(work);
    lane.progress = 0;
    if (state->on_progress) {
        state->on_progress(0, work.accurate);
    }
    try {
        run_tracked_background_worker([state, work] { run_develop(state, work); });
    } catch (const std::exception& error) {
        // No worker was started, so no deliver will follow. The lane has to be released here or it
        // would accept no further run.
        lane.finish();
        if (state->on_failure) {
            state->on_failure(translate_data_text(error.what()), false);
        }
    }
}

// Measures the photo for the automatic tone values on a separate session, so neither lane is held
// up. It does nothing until the file has been loaded, because it borrows the shared buffer instead
// of reading the file itself. Call it on the GUI thread.
void request_baseline_develop(const std::shared_ptr<State>& state, DevelopParams params) {
    if (!state || state->closing || !state->bytes()) {
        return;
    }
    if (state->baseline_running) {
        state->pending_baseline = params;
        return;
    }
    state->baseline_running = true;
    // Runs at the end of the worker and posts the rest to the GUI thread. Without a histogram
    // on_baseline is skipped, but the running flag is still cleared and a waiting request still
    // started.
    const auto finished = [state, params](std::optional<RawPreviewHistogram> histogram) {
        post([state, params, histogram] {
            state->baseline_running = false;
            if (state->closing) {
                return;
            }
            if (histogram && state->on_baseline) {
                state->on_baseline(params, *histogram);
            }
            if (state->pending_baseline) {
                // The pending request is emptied before the recursive call, so the new job begins
                // with a free slot and does not repeat itself.
                const DevelopParams next = *std::exchange(state->pending_baseline, std::nullopt);
                request_baseline_develop(state, next);
            }
        });
    };
    try {
        run_tracked_background_worker([state, params, finished] {
            std::optional<RawPreviewHistogram> histogram;
            try {
                if (!state->baseline_session) {
                    state->baseline_session = std::make_shared<raw::DevelopSession>(state->bytes());
                }
                raw::DevelopOptions options;
                options.quality = raw::DevelopQuality::draft;
                // Not tied to the generation: tone changes made during the measurement do not
                // alter the baseline, so it is worth finishing. on_baseline checks whether the
                // result still fits.
                options.cancelled = [state] { return state->closing.load(); };
                const raw::DevelopSession::DevelopedImage image = state->baseline_session->develop(params, options);
                histogram = raw_preview_histogram(image.rgb, image.width, image.height);
            } catch (...) {
                histogram.reset();
            }
            finished(histogram);
        });
    } catch (...) {
        state->baseline_running = false;
    }
}

// Tone at zero and the detail settings at their defaults: what the
// automatic values are measured on.
[[nodiscard]] DevelopParams baseline_key(DevelopParams p) {
    p.exposure = p.contrast = p.highlights = p.shadows = 0.0;
    p.demosaic = raw::DemosaicMethod::ahd;
    p.noise_reduction = raw::NoiseReductionMode::automatic;
    p.wavelet_denoise = 0;
    p.fbdd = raw::FbddLevel::off;
    p.color_denoise_passes = 0;
    p.half_size = false;
    return p;
}

// What the baseline job really develops. Unlike baseline_key it keeps the detail settings and
// clears only the four tone values; the result is still filed under baseline_key.
[[nodiscard]] DevelopParams baseline_request(DevelopParams p) {
    p.exposure = p.contrast = p.highlights = p.shadows = 0.0;
    return p;
}

// ---- Slider scales.

[[nodiscard]] int temperature_slider(double kelvin) {
    // Written as a negated comparison so that NaN also gives 0 and does not reach the logarithm.
    if (!(kelvin >= 2000.0)) {
        return 0;
    }
    return static_cast<int>(std::lround(std::log(std::min(kelvin, 25000.0) / 2000.0) / std::log(12.5) * 1000.0));
}

// The inverse of temperature_slider, exact only to one step: 401 gives about 5507 K, not the 5500
// it came from. Position 500 is 2000 * sqrt(12.5), about 7071 K.
[[nodiscard]] double temperature_of_slider(int v) { return 2000.0 * std::pow(12.5, std::clamp(v, 0, 1000) / 1000.0); }

struct Preset {
    const char* label;
    double temperature;
    double tint;
};
// The position in this table is the number in the combo's "preset:N" data, so the combo entries
// and white_balance_combo_changed depend on one order. Preset 3, for example, is Tungsten with
// 2850 K and tint 0.
constexpr std::array<Preset, 6> kPresets = {{{QT_TRANSLATE_NOOP("QObject", "Daylight"), 5500, 10},
                                             {QT_TRANSLATE_NOOP("QObject", "Cloudy"), 6500, 10},
                                             {QT_TRANSLATE_NOOP("QObject", "Shade"), 7500, 10},
                                             {QT_TRANSLATE_NOOP("QObject", "Tungsten"), 2850, 0},
                                             {QT_TRANSLATE_NOOP("QObject", "Fluorescent"), 3800, 21},
                                             {QT_TRANSLATE_NOOP("QObject", "Flash"), 5500, 0}}};

// These values index rows_, so they must follow the order of the slider() calls in build(). The
// order also carries meaning: rows up to Tint are white balance, Exposure to Shadows have
// automatic values, and Exposure to Vibrance have a plain_scale.
enum Row { Temperature, Tint, Exposure, Contrast, Highlights, Shadows, Brightness, Saturation, Vibrance, Denoise };

// The double parameter a slider row shows, with its slider units per unit.
struct Scale {
    double DevelopParams::*field;
    double factor;
};
// None for Temperature, Tint and Denoise, which are converted elsewhere. The loops that
// dereference the result without a check run from Exposure to Vibrance, and each row in that span
// has a case here; a row added there needs one too.
[[nodiscard]] std::optional<Scale> plain_scale(int row) {
    switch (row) {
        case Exposure:
            return Scale{&DevelopParams::exposure, 100.0};
        case Contrast:
            return Scale{&DevelopParams::contrast, 1.0};
        case Highlights:
            return Scale{&DevelopParams::highlights, 1.0};
        case Shadows:
            return Scale{&DevelopParams::shadows, 1.0};
        case Brightness:
            return Scale{&DevelopParams::brightness, 100.0};
        case Saturation:
            return Scale{&DevelopParams::saturation, 1.0};
        case Vibrance:
            return Scale{&DevelopParams::vibrance, 1.0};
        default:
            return std::nullopt;
    }
}

// Translates the combo's data token, not its visible text, so the result does not depend on the
// interface language. Unknown or absent data gives the fallback.
template <typename Enum>
[[nodiscard]] Enum enum_of(const QComboBox* combo, std::initializer_list<std::pair<const char*, Enum>> tokens,
                           Enum otherwise) {
    const QString data = combo->currentData().toString();
    for (const auto& [token, value] : tokens) {
        if (data == QLatin1String(token)) {
            return value;
        }
    }
    return otherwise;
}

// Data that is not in the list selects the first entry. Unless signals are blocked, the combo's
// change handler runs, but just when the index really changes; row_click relies on that.
void select_data(QComboBox* combo, const QVariant& data) {
    const int index = combo->findData(data);
    combo->setCurrentIndex(index >= 0 ? index : 0);
}

// Owns the window and the settings being edited, and lives on the GUI thread throughout. Construct
// it and call run() once: closing the window shuts down the shared state for good.
class RawDevelopDialog {
public:
    RawDevelopDialog(QWidget* parent, const QString& path);
    ~RawDevelopDialog();
    std::optional<RawDevelopResult> run();

private:
    void build();
    QComboBox* combo(QFormLayout* form, const char* label, const char* name,
                     std::initializer_list<std::pair<const char*, QVariant>> items);
    SliderRow& slider(QFormLayout* form, const char* label, const char* name, int minimum, int maximum);
    void read_controls();
    void apply_params_to_controls();
    void sync_noise_controls();
    void update_value_labels();
    void settings_changed();
    void request_preview(bool refine);
    void submit(const DevelopParams& params, bool accurate);
    void on_completion(State::Completion completion);
    void on_progress(int percent, bool accurate);
    void show_open_progress();
    void on_failure(const QString& message, bool fatal);
    void on_info(const raw::RawFileInfo& info);
    void on_baseline(const DevelopParams& params, const RawPreviewHistogram& histogram);
    void request_auto_value(int row);
    void apply_auto_value(int row);
    void move_white_balance_sliders(double temperature, double tint);
    void white_balance_combo_changed();
    bool row_click(QObject* watched, QEvent* event);
    void on_drag(RawHistogramRegion region, double delta, RawHistogramDragPhase phase);
    void update_region_label();
    void reset();
    void open();
    void finish_open();
    void abandon_open(const QString& status);
    void set_editing_enabled(bool enabled);
    void set_status(const QString& text) { status_->setText(text); }

    QString path_;
    QDialog dialog_;
    // The settings as loaded, left untouched as the reference for finish_open: if the current ones
    // are still equal to them, nothing is written unless force_save_ is set.
    RawDevelopSettings settings_;
    // The settings the controls stand for. It can be finer than the sliders, because read_controls
    // replaces a value only when its slider has left the matching step.
    DevelopParams current_params_;
    // The copy taken when Open is pressed. An accurate result is accepted for opening only if it
    // was developed with exactly these values.
    DevelopParams final_params_;
    std::optional<raw::RawFileInfo> file_info_;
    std::optional<raw::WhiteBalance> as_shot_;
    std::optional<raw::WhiteBalance> last_applied_;
    // True while Auto white balance has been asked for and no develop has reported the values it
    // chose. The two sliders are disabled meanwhile and their labels say so.
    bool white_balance_calculating_ = false;
    // Tells the change handlers that the controls are being filled from current_params_, so they
    // must not write back or start a preview.
    bool applying_settings_ = false;
    bool force_save_ = false;
    // Kept until the dialog has closed; run() then throws it to the caller.
    QString fatal_error_;
    std::optional<RawDevelopResult> result_;
    // The last accurate result together with its document. Returning to the same settings, or
    // pressing Open with them, uses it again without a develop.
    std::optional<State::Completion> cached_accurate_;
    // The settings of the last quick result shown. A refine first requires a draft with the
    // current settings, and any value at all tells that the file has been opened successfully.
    std::optional<DevelopParams> quick_params_;
    // A refine was asked for before its draft was ready; on_completion of the draft carries on
    // with it.
    bool refine_after_quick_ = false;
    // True from pressing Open until the dialog is accepted or the open is abandoned. Previews and
    // edits are held off during that time.
    bool opening_ = false;
    bool preview_shown_ = false;
    // Names the settings that baseline_histogram_ was measured with. The histogram is usable for
    // the current settings when their baseline_key equals this one.
    std::optional<DevelopParams> baseline_key_;
    std::optional<RawPreviewHistogram> baseline_histogram_;
    // Set even when raw_auto_tone gave no values, so the same histogram is not evaluated again. It
    // is cleared whenever a new histogram is stored.
    bool auto_computed_ = false;
    std::optional<RawToneAutoValues> auto_values_;
    // The row waiting for a baseline measurement. A further request before it arrives replaces the
    // row, so one measurement sets one slider.
    std::optional<int> pending_auto_row_;
    HistogramSliderDrag drag_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
    QTimer quick_timer_;
    QTimer refine_timer_;

    // Indexed by Row. Slider rows are appended in build() alone; appending can move the elements,
    // so a reference returned by slider() must not be kept across the next call.
    std::vector<SliderRow> rows_;
    ZoomableImagePreview* preview_ = nullptr;
    RawHistogramWidget* histogram_ = nullptr;
    QLabel* region_label_ = nullptr;
    QLabel* info_label_ = nullptr;
    QLabel* processing_note_ = nullptr;
    QLabel* noise_note_ = nullptr;
    std::vector<QGroupBox*> groups_;
    QComboBox* profile_ = nullptr;
    QComboBox* white_balance_ = nullptr;
    QComboBox* recovery_ = nullptr;
    QComboBox* demosaic_ = nullptr;
    QComboBox* noise_ = nullptr;
    QComboBox* fbdd_ = nullptr;
    QComboBox* color_noise_ = nullptr;
    QCheckBox* auto_brighten_ = nullptr;
    QCheckBox* half_size_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* reset_button_ = nullptr;
    QPushButton* open_button_ = nullptr;
    QPushButton* retry_button_ = nullptr;
    RawZoomRow* zoom_row_ = nullptr;
    CallbackEventFilter* row_filter_ = nullptr;
};

// A saved Auto white balance begins as calculating, since its temperature is known only after a
// develop. The two intervals work differently: settings_changed leaves a running 80 ms timer
// alone, so drafts keep coming during a drag, but it restarts the 500 ms timer, so refining waits
// for a pause.
RawDevelopDialog::RawDevelopDialog(QWidget* parent, const QString& path) : path_(path), dialog_(parent) {
    settings_ = load_raw_develop_settings(path_);
    current_params_ = settings_.params;
    white_balance_calculating_ = current_params_.white_balance_mode == raw::WhiteBalanceMode::automatic;
    state_->path = path_;
    state_->memory_budget = default_image_read_limits().memory_budget_bytes;
    quick_timer_.setSingleShot(true);
    quick_timer_.setInterval(80);
    refine_timer_.setSingleShot(true);
    refine_timer_.setInterval(500);
    build();
}

// The callbacks are cleared by hand because members are destroyed in reverse order: the rows and
// timers go before dialog_, and a widget event during the dialog's own destruction could otherwise
// call into members that no longer exist.
RawDevelopDialog::~RawDevelopDialog() {
    close_raw_develop(state_);
    histogram_->set_hover_callback(nullptr);
    histogram_->set_drag_callback(nullptr);
    zoom_row_->detach();
    row_filter_->clear();
}

QComboBox* RawDevelopDialog::combo(QFormLayout* form, const char* label, const char* name,
                                   std::initializer_list<std::pair<const char*, QVariant>> items) {
    auto* box = new QComboBox;
    box->setObjectName(QString::fromLatin1(name));
    for (const auto& [text, data] : items) {
        box->addItem(tr(text), data);
    }
    form->addRow(tr(label), box);
    return box;
}

SliderRow& RawDevelopDialog::slider(QFormLayout* form, const char* label, const char* name, int minimum, int maximum) {
    rows_.push_back(add_slider_row(*form, tr(label), QString::fromLatin1(name), minimum, maximum, 58, false));
    return rows_.back();
}

// Creates the controls, then connects them, then fills in the callbacks of the shared state. No
// settings are shown yet; run() does that once everything is connected.
void RawDevelopDialog::build() {
    dialog_.setObjectName(QStringLiteral("rawDevelopDialog"));
    dialog_.setWindowTitle(tr("Develop Raw - %1").arg(QFileInfo(path_).fileName()));
    dialog_.resize(1120, 760);
    auto* main = new QVBoxLayout(&dialog_);
    auto* notice = new QLabel(settings_.notice);
    notice->setObjectName(QStringLiteral("rawSettingsNotice"));
    notice->setWordWrap(true);
    notice->setVisible(!settings_.notice.isEmpty());
    main->addWidget(notice);
    const RawDialogFrame frame =
        add_raw_dialog_frame(dialog_, *main, QStringLiteral("rawDevelop"), QStringLiteral("raw"));
    preview_ = frame.preview;
    histogram_ = frame.histogram;
    region_label_ = frame.region_label;
    QVBoxLayout* controls = frame.controls;

    std::vector<QFormLayout*> forms;
    const auto add_group = [&](const char* title) {
        auto* box = new QGroupBox(tr(title));
        auto* form = new QFormLayout(box);
        groups_.push_back(box);
        forms.push_back(form);
        controls->addWidget(box);
        return form;
    };
    QFormLayout* rendering = add_group(QT_TRANSLATE_NOOP("QObject", "Rendering"));
    profile_ = combo(
        rendering, QT_TRANSLATE_NOOP("QObject", "Profile:"), "rawProfileCombo",
        {{QT_TRANSLATE_NOOP("QObject", "Natural"), "natural"}, {QT_TRANSLATE_NOOP("QObject", "Neutral"), "neutral"}});
    profile_->setToolTip(
        tr("Natural adds photographic tone and color. Neutral retains the straight camera-to-sRGB "
           "rendering."));
    processing_note_ =
        new QLabel(tr("Original processing is preserved. Reset or changing Profile or Color noise uses "
                      "current processing."));
    processing_note_->setObjectName(QStringLiteral("rawProcessingNote"));
    processing_note_->setWordWrap(true);
    rendering->addRow(processing_note_);

    QFormLayout* balance = add_group(QT_TRANSLATE_NOOP("QObject", "White Balance"));
    white_balance_ =
        combo(balance, QT_TRANSLATE_NOOP("QObject", "Preset:"), "rawWhiteBalanceCombo",
              {{QT_TRANSLATE_NOOP("QObject", "As Shot"), "asShot"}, {QT_TRANSLATE_NOOP("QObject", "Auto"), "auto"}});
    // Stores the table index as data, so Shade gets "preset:2". read_controls treats these entries
    // as Custom, since it recognises only "auto" and "asShot" by name.
    for (std::size_t i = 0; i < kPresets.size(); ++i) {
        white_balance_->addItem(translate_data_text(kPresets[i].label), QStringLiteral("preset:%1").arg(i));
    }
    white_balance_->addItem(tr("Custom"), QStringLiteral("custom"));
    // From here on the order of the slider() calls must match the Row enum, because each call
    // appends to rows_. Temperature runs over the 0 to 1000 steps of temperature_slider, not over
    // kelvin.
    slider(balance, QT_TRANSLATE_NOOP("QObject", "Temperature:"), "rawTemperatureSlider", 0, 1000);
    slider(balance, QT_TRANSLATE_NOOP("QObject", "Tint:"), "rawTintSlider", -150, 150);

    QFormLayout* tone = add_group(QT_TRANSLATE_NOOP("QObject", "Tone"));
    slider(tone, QT_TRANSLATE_NOOP("QObject", "Exposure:"), "rawExposureSlider", -200, 300);
    slider(tone, QT_TRANSLATE_NOOP("QObject", "Contrast:"), "rawContrastSlider", -100, 100);
    slider(tone, QT_TRANSLATE_NOOP("QObject", "Highlights:"), "rawToneHighlightsSlider", -100, 100);
    slider(tone, QT_TRANSLATE_NOOP("QObject", "Shadows:"), "rawShadowsSlider", -100, 100);
    recovery_ = combo(tone, QT_TRANSLATE_NOOP("QObject", "Highlight recovery:"), "rawHighlightsCombo",
                      {{QT_TRANSLATE_NOOP("QObject", "Clip to white"), "clip"},
                       {QT_TRANSLATE_NOOP("QObject", "Unclipped"), "unclip"},
                       {QT_TRANSLATE_NOOP("QObject", "Blend"), "blend"},
                       {QT_TRANSLATE_NOOP("QObject", "Rebuild detail"), "rebuild"}});
    auto_brighten_ = new QCheckBox(tr("Auto brighten"));
    auto_brighten_->setObjectName(QStringLiteral("rawAutoBrightenCheck"));
    tone->addRow(auto_brighten_);
    // In hundredths: 25 to 400 stands for a brightness of 0.25 to 4.00.
    slider(tone, QT_TRANSLATE_NOOP("QObject", "Brightness:"), "rawBrightnessSlider", 25, 400);

    QFormLayout* color = add_group(QT_TRANSLATE_NOOP("QObject", "Color"));
    slider(color, QT_TRANSLATE_NOOP("QObject", "Saturation:"), "rawSaturationSlider", -100, 100);
    slider(color, QT_TRANSLATE_NOOP("QObject", "Vibrance:"), "rawVibranceSlider", -100, 100);

    QFormLayout* detail = add_group(QT_TRANSLATE_NOOP("QObject", "Detail"));
    demosaic_ = combo(detail, QT_TRANSLATE_NOOP("QObject", "Demosaic:"), "rawDemosaicCombo",
                      {{QT_TRANSLATE_NOOP("QObject", "AHD (default)"), "ahd"},
                       {QT_TRANSLATE_NOOP("QObject", "DHT (good for high ISO)"), "dht"},
                       {QT_TRANSLATE_NOOP("QObject", "Modified AHD"), "aahd"},
                       {QT_TRANSLATE_NOOP("QObject", "DCB"), "dcb"},
                       {QT_TRANSLATE_NOOP("QObject", "PPG"), "ppg"},
                       {QT_TRANSLATE_NOOP("QObject", "VNG"), "vng"},
                       {QT_TRANSLATE_NOOP("QObject", "Bilinear (fastest)"), "linear"}});
    noise_ = combo(detail, QT_TRANSLATE_NOOP("QObject", "Noise reduction:"), "rawNoiseReductionCombo",
                   {{QT_TRANSLATE_NOOP("QObject", "Auto"), "auto"},
                    {QT_TRANSLATE_NOOP("QObject", "Manual"), "manual"},
                    {QT_TRANSLATE_NOOP("QObject", "Off"), "off"}});
    slider(detail, QT_TRANSLATE_NOOP("QObject", "Denoise:"), "rawDenoiseSlider", 0, 1000);
    fbdd_ = combo(detail, QT_TRANSLATE_NOOP("QObject", "FBDD noise reduction:"), "rawFbddCombo",
                  {{QT_TRANSLATE_NOOP("QObject", "Off"), "off"},
                   {QT_TRANSLATE_NOOP("QObject", "Light"), "light"},
                   {QT_TRANSLATE_NOOP("QObject", "Full"), "full"}});
    // The data here are integers, the number of color noise passes itself, unlike the text tokens
    // of the other combos. It is therefore read with toInt and selected by number.
    color_noise_ = combo(detail, QT_TRANSLATE_NOOP("QObject", "Color noise:"), "rawColorNoiseCombo",
                         {{QT_TRANSLATE_NOOP("QObject", "Off"), 0},
                          {QT_TRANSLATE_NOOP("QObject", "Light"), 1},
                          {QT_TRANSLATE_NOOP("QObject", "Standard"), 2},
                          {QT_TRANSLATE_NOOP("QObject", "Strong"), 3},
                          {QT_TRANSLATE_NOOP("QObject", "Maximum"), 4}});
    color_noise_->setToolTip(
        tr("Reduces colored speckles separately from brightness grain. Stronger settings can "
           "soften thin colored details."));
    half_size_ = new QCheckBox(tr("Open at half size"));
    half_size_->setObjectName(QStringLiteral("rawHalfSizeCheck"));
    detail->addRow(half_size_);
    noise_note_ = new QLabel;
    noise_note_->setObjectName(QStringLiteral("rawNoiseReductionNote"));
    noise_note_->setWordWrap(true);
    detail->addRow(noise_note_);
    align_form_label_columns({forms[0], forms[1], forms[2], forms[3], forms[4]});
    // Done after the last slider() call, when rows_ no longer grows.
    drag_.set_rows(rows_[Shadows], rows_[Exposure], rows_[Highlights]);

    info_label_ = new QLabel(tr("Reading raw file..."));
    info_label_->setObjectName(QStringLiteral("rawInfoLabel"));
    info_label_->setWordWrap(true);
    controls->addWidget(info_label_);
    controls->addStretch();

    auto* bottom = new QHBoxLayout;
    main->addLayout(bottom, 0);
    zoom_row_ = new RawZoomRow(dialog_, *bottom, *preview_, QStringLiteral("raw"));
    bottom->addSpacing(8);
    status_ = new QLabel;
    status_->setObjectName(QStringLiteral("rawDevelopStatus"));
    status_->setToolTip(tr("Progress is estimated from processing stages. Some stages report only when complete."));
    bottom->addWidget(status_, 1);
    auto* buttons = new QDialogButtonBox;
    reset_button_ = buttons->addButton(tr("Reset"), QDialogButtonBox::ResetRole);
    reset_button_->setObjectName(QStringLiteral("rawResetButton"));
    open_button_ = buttons->addButton(tr("Open"), QDialogButtonBox::AcceptRole);
    open_button_->setObjectName(QStringLiteral("rawOpenButton"));
    open_button_->setDefault(true);
    retry_button_ = buttons->addButton(tr("Retry Preview"), QDialogButtonBox::ActionRole);
    retry_button_->setObjectName(QStringLiteral("rawRetryPreviewButton"));
    retry_button_->hide();
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    bottom->addWidget(buttons);

    rows_[Temperature].slider->setToolTip(
        tr("Estimated white balance temperature. Adjust to use Custom white balance."));
    rows_[Tint].slider->setToolTip(tr("Estimated white balance tint. Adjust to use Custom white balance."));
    row_filter_ = new CallbackEventFilter([this](QObject* w, QEvent* e) { return row_click(w, e); }, &dialog_);
    // The hints must agree with what row_click does: white balance rows switch the preset,
    // Exposure to Shadows can take an automatic value, Denoise goes back to Auto, and Brightness,
    // Saturation and Vibrance can only be reset.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const char* hint = i <= Tint      ? QT_TRANSLATE_NOOP("QObject",
                                                              "Shift-click uses Auto white balance. "
                                                                   "%ALT%-click returns to As Shot.")
                           : i == Denoise ? QT_TRANSLATE_NOOP("QObject", "%ALT%-click returns noise reduction to Auto.")
                           : i <= Shadows ? QT_TRANSLATE_NOOP("QObject",
                                                              "Shift-click sets the automatic value. "
                                                              "%ALT%-click resets it.")
                                          : QT_TRANSLATE_NOOP("QObject", "%ALT%-click resets it.");
        add_row_click_hint(rows_[i], resolve_modifier_names(tr(hint)), row_filter_);
    }

    // Handlers.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        QObject::connect(rows_[i].slider, &QSlider::valueChanged, &dialog_, [this, i] {
            if (applying_settings_) {
                return;
            }
            if (i <= Tint && white_balance_->currentData().toString() != QLatin1String("custom")) {
                // Moving Temperature or Tint by hand turns any preset into Custom. The combo's
                // signal is blocked because white_balance_combo_changed would move the sliders
                // back to the last applied white balance and undo the user's step.
                const QSignalBlocker blocker(white_balance_);
                select_data(white_balance_, QStringLiteral("custom"));
                white_balance_calculating_ = false;
            }
            update_value_labels();
            settings_changed();
        });
    }
    // Letting go of a slider asks for the draft at once instead of waiting out the quick timer,
    // then gives the refine timer its full interval again.
    for (QSlider* slider : dialog_.findChildren<QSlider*>()) {
        QObject::connect(slider, &QSlider::sliderReleased, &dialog_, [this] {
            quick_timer_.stop();
            request_preview(false);
            refine_timer_.start();
        });
    }
    QObject::connect(white_balance_, qOverload<int>(&QComboBox::currentIndexChanged), &dialog_,
                     [this] { white_balance_combo_changed(); });
    QObject::connect(profile_, qOverload<int>(&QComboBox::currentIndexChanged), &dialog_, [this] {
        if (applying_settings_) {
            return;
        }
        // Choosing a profile moves older settings to processing version 3, as the processing note
        // announces. sync_noise_controls then hides the note.
        current_params_.processing_version = 3;
        current_params_.profile = profile_->currentData().toString() == QLatin1String("natural")
                                      ? raw::RenderingProfile::natural
                                      : raw::RenderingProfile::neutral;
        sync_noise_controls();
        settings_changed();
    });
    QObject::connect(color_noise_, qOverload<int>(&QComboBox::currentIndexChanged), &dialog_, [this] {
        if (applying_settings_) {
            return;
        }
        current_params_.processing_version = 3;
        current_params_.color_denoise_passes = color_noise_->currentData().toInt();
        // Hidden directly, because this handler does not go through sync_noise_controls, which
        // would otherwise do it for version 3.
        processing_note_->hide();
        settings_changed();
    });
    QObject::connect(noise_, qOverload<int>(&QComboBox::currentIndexChanged), &dialog_, [this] {
        if (applying_settings_) {
            return;
        }
        const QString data = noise_->currentData().toString();
        if (data == QLatin1String("manual")) {
            // Switching to Manual starts from the values in effect so far, so the picture does not
            // jump. They have to be computed before noise_reduction is changed, since the function
            // reads the mode from current_params_.
            const raw::EffectiveNoiseReduction effective =
                raw::effective_noise_reduction(current_params_, file_info_.value_or(raw::RawFileInfo{}));
            current_params_.noise_reduction = raw::NoiseReductionMode::manual;
            current_params_.wavelet_denoise = effective.wavelet_threshold;
            current_params_.fbdd = static_cast<raw::FbddLevel>(effective.fbdd);
            current_params_.color_denoise_passes = effective.color_passes;
        } else {
            current_params_.noise_reduction =
                data == QLatin1String("auto") ? raw::NoiseReductionMode::automatic : raw::NoiseReductionMode::off;
        }
        sync_noise_controls();
        settings_changed();
    });
    for (QComboBox* box : {recovery_, demosaic_, fbdd_}) {
        QObject::connect(box, qOverload<int>(&QComboBox::currentIndexChanged), &dialog_, [this] {
            if (!applying_settings_) {
                settings_changed();
            }
        });
    }
    for (QCheckBox* box : {auto_brighten_, half_size_}) {
        QObject::connect(box, &QCheckBox::toggled, &dialog_, [this] {
            if (!applying_settings_) {
                settings_changed();
            }
        });
    }
    QObject::connect(&quick_timer_, &QTimer::timeout, &dialog_, [this] { request_preview(false); });
    QObject::connect(&refine_timer_, &QTimer::timeout, &dialog_, [this] {
        // While a slider is still held the wait begins again, so a full develop does not start in
        // the middle of a drag that pauses for half a second.
        if (any_slider_down(dialog_)) {
            refine_timer_.start();
        } else {
            request_preview(true);
        }
    });
    QObject::connect(retry_button_, &QPushButton::clicked, &dialog_, [this] { request_preview(true); });
    QObject::connect(reset_button_, &QPushButton::clicked, &dialog_, [this] { reset(); });
    QObject::connect(open_button_, &QPushButton::clicked, &dialog_, [this] { open(); });
    QObject::connect(cancel, &QPushButton::clicked, &dialog_, &QDialog::reject);
    QObject::connect(&dialog_, &QDialog::finished, &dialog_, [this] { close_raw_develop(state_); });
    histogram_->set_hover_callback([this](RawHistogramRegion) { update_region_label(); });
    histogram_->set_drag_callback([this](RawHistogramRegion region, double delta, RawHistogramDragPhase phase) {
        on_drag(region, delta, phase);
    });

    // run_work is stored in the very state it needs. A strong pointer here would make the state
    // own itself, so it holds a weak one.
    const std::weak_ptr<State> weak = state_;
    state_->run_work = [weak](State::Work work) {
        if (const std::shared_ptr<State> state = weak.lock()) {
            start_develop(state, work);
        }
    };
    // These capture the dialog by plain pointer and are valid only until close_raw_develop clears
    // them.
    state_->on_completion = [this](State::Completion completion) { on_completion(std::move(completion)); };
    state_->on_failure = [this](const QString& message, bool fatal) { on_failure(message, fatal); };
    state_->on_info = [this](const raw::RawFileInfo& info) { on_info(info); };
    state_->on_progress = [this](int percent, bool accurate) { on_progress(percent, accurate); };
    state_->on_baseline = [this](const DevelopParams& params, const RawPreviewHistogram& histogram) {
        on_baseline(params, histogram);
    };
}

// Brings current_params_ up to date with the controls. Profile, processing version and the noise
// reduction mode are missing here because their own change handlers write them. It may be called
// at any time, since unmoved controls leave their values as they are.
void RawDevelopDialog::read_controls() {
    DevelopParams& p = current_params_;
    const QString balance = white_balance_->currentData().toString();
    p.white_balance_mode = balance == QLatin1String("auto")     ? raw::WhiteBalanceMode::automatic
                           : balance == QLatin1String("asShot") ? raw::WhiteBalanceMode::as_shot
                                                                : raw::WhiteBalanceMode::custom;
    if (p.white_balance_mode == raw::WhiteBalanceMode::custom) {
        const int t = rows_[Temperature].slider->value();
        // The temperature is replaced only if the slider stands on another step than the stored
        // value. A loaded 5500 K sits on step 401 and stays 5500; converting it back each time
        // would make it 5507 and look like an edit.
        if (t != temperature_slider(p.white_balance.temperature)) {
            p.white_balance.temperature = temperature_of_slider(t);
        }
        const int n = rows_[Tint].slider->value();
        if (n != std::lround(p.white_balance.tint)) {
            p.white_balance.tint = n;
        }
    }
    for (int row = Exposure; row <= Vibrance; ++row) {
        const Scale scale = *plain_scale(row);
        const int v = rows_[static_cast<std::size_t>(row)].slider->value();
        // The same rule for the plain rows: an exposure of 0.333 shows as 33 and is kept, while
        // moving the slider to 34 stores 0.34. Without it, equality tests against the cached and
        // the loaded settings would fail after a mere read.
        if (v != std::lround(p.*scale.field * scale.factor)) {
            p.*scale.field = v / scale.factor;
        }
    }
    p.highlight_recovery = enum_of(recovery_,
                                   {{"clip", raw::HighlightRecovery::clip},
                                    {"unclip", raw::HighlightRecovery::unclip},
                                    {"blend", raw::HighlightRecovery::blend},
                                    {"rebuild", raw::HighlightRecovery::rebuild}},
                                   raw::HighlightRecovery::clip);
    p.demosaic = enum_of(demosaic_,
                         {{"linear", raw::DemosaicMethod::linear},
                          {"vng", raw::DemosaicMethod::vng},
                          {"ppg", raw::DemosaicMethod::ppg},
                          {"ahd", raw::DemosaicMethod::ahd},
                          {"dcb", raw::DemosaicMethod::dcb},
                          {"dht", raw::DemosaicMethod::dht},
                          {"aahd", raw::DemosaicMethod::aahd}},
                         raw::DemosaicMethod::ahd);
    p.auto_brighten = auto_brighten_->isChecked();
    p.half_size = half_size_->isChecked();
    // In Auto and Off modes the noise controls show effective values that are not the user's own,
    // so they must not be read into the settings.
    if (p.noise_reduction == raw::NoiseReductionMode::manual) {
        p.wavelet_denoise = rows_[Denoise].slider->value();
        p.fbdd = enum_of(
            fbdd_, {{"off", raw::FbddLevel::off}, {"light", raw::FbddLevel::light}, {"full", raw::FbddLevel::full}},
            raw::FbddLevel::off);
        // The color noise combo is enabled only for a regular Bayer sensor. For other sensors, or
        // before the file information has arrived, the stored number of passes is kept.
        if (file_info_ && file_info_->regular_bayer) {
            p.color_denoise_passes = color_noise_->currentData().toInt();
        }
    }
}

// Fills the controls from current_params_ without starting a preview. Signals are blocked and
// applying_settings_ is set, so callers that want a new develop must ask for it themselves, as
// reset() does with settings_changed.
void RawDevelopDialog::apply_params_to_controls() {
    applying_settings_ = true;
    std::vector<std::unique_ptr<QSignalBlocker>> blockers;
    for (QWidget* widget : dialog_.findChildren<QWidget*>()) {
        if (qobject_cast<QComboBox*>(widget) || qobject_cast<QSlider*>(widget) || qobject_cast<QCheckBox*>(widget)) {
            blockers.push_back(std::make_unique<QSignalBlocker>(widget));
        }
    }
    const DevelopParams& p = current_params_;
    select_data(profile_, p.profile == raw::RenderingProfile::natural ? "natural" : "neutral");
    select_data(white_balance_, p.white_balance_mode == raw::WhiteBalanceMode::automatic ? "auto"
                                : p.white_balance_mode == raw::WhiteBalanceMode::custom  ? "custom"
                                                                                         : "asShot");
    // These lists are indexed by the numeric value of the matching enum, so their order must
    // follow the enum's declaration. A value beyond the end, such as one from damaged settings,
    // takes the fallback token instead of reading past the array.
    static constexpr std::array<const char*, 4> kRecovery{"clip", "unclip", "blend", "rebuild"};
    static constexpr std::array<const char*, 7> kDemosaic{"linear", "vng", "ppg", "ahd", "dcb", "dht", "aahd"};
    static constexpr std::array<const char*, 3> kNoise{"auto", "manual", "off"};
    const auto token = [](auto list, auto value, const char* otherwise) {
        const auto index = static_cast<std::size_t>(value);
        return index < list.size() ? list[index] : otherwise;
    };
    select_data(recovery_, token(kRecovery, p.highlight_recovery, "clip"));
    select_data(demosaic_, token(kDemosaic, p.demosaic, "ahd"));
    select_data(noise_, token(kNoise, p.noise_reduction, "off"));
    // In As Shot mode the sliders show the camera's values once on_info has delivered them; until
    // then they show the stored custom balance.
    const raw::WhiteBalance shown =
        p.white_balance_mode == raw::WhiteBalanceMode::as_shot && as_shot_ ? *as_shot_ : p.white_balance;
    rows_[Temperature].slider->setValue(temperature_slider(shown.temperature));
    rows_[Tint].slider->setValue(static_cast<int>(std::lround(std::clamp(shown.tint, -150.0, 150.0))));
    for (int row = Exposure; row <= Vibrance; ++row) {
        const Scale scale = *plain_scale(row);
        rows_[static_cast<std::size_t>(row)].slider->setValue(
            static_cast<int>(std::lround(p.*scale.field * scale.factor)));
    }
    rows_[Denoise].slider->setValue(p.wavelet_denoise);
    auto_brighten_->setChecked(p.auto_brighten);
    half_size_->setChecked(p.half_size);
    sync_noise_controls();
    // Signals come back before the flag is dropped, so at no point are both protections missing.
    blockers.clear();
    applying_settings_ = false;
}

// Shows the noise reduction that will really be applied, which in Auto mode depends on the file
// information. It runs again when on_info brings that information. The controls can be edited only
// in Manual mode, and current_params_ is not changed.
void RawDevelopDialog::sync_noise_controls() {
    const QSignalBlocker b1(rows_[Denoise].slider);
    const QSignalBlocker b2(fbdd_);
    const QSignalBlocker b3(color_noise_);
    const raw::EffectiveNoiseReduction effective =
        raw::effective_noise_reduction(current_params_, file_info_.value_or(raw::RawFileInfo{}));
    rows_[Denoise].slider->setValue(effective.wavelet_threshold);
    static constexpr std::array<const char*, 3> kFbdd{"off", "light", "full"};
    select_data(fbdd_, kFbdd[static_cast<std::size_t>(std::clamp(effective.fbdd, 0, 2))]);
    select_data(color_noise_, effective.color_passes);
    const bool manual = current_params_.noise_reduction == raw::NoiseReductionMode::manual;
    rows_[Denoise].slider->setEnabled(manual);
    fbdd_->setEnabled(manual);
    color_noise_->setEnabled(manual && file_info_ && file_info_->regular_bayer);
    processing_note_->setVisible(current_params_.processing_version < 3);
    // Auto needs a known ISO value to choose its strength, so without one the note explains why
    // nothing is chosen.
    const bool auto_unavailable =
        current_params_.noise_reduction == raw::NoiseReductionMode::automatic && !effective.iso_known;
    noise_note_->setText(auto_unavailable ? tr("Auto requires ISO metadata and a supported Bayer sensor.") : QString());
    noise_note_->setVisible(auto_unavailable);
    update_value_labels();
}

// Writes the label of each row from its slider position, not from current_params_. The temperature
// label is therefore the value of the step: 5500 K stands at 401 and reads 5507 K.
void RawDevelopDialog::update_value_labels() {
    const QLocale locale;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const int v = rows_[i].slider->value();
        QString text;
        switch (i) {
            case Temperature:
                text = tr("%1 K").arg(std::lround(temperature_of_slider(v)));
                break;
            case Exposure:
                text = tr("%1 EV").arg(locale.toString(v / 100.0, 'f', 2));
                break;
            case Brightness:
                text = locale.toString(v / 100.0, 'f', 2);
                break;
            case Denoise:
                text = v == 0 ? tr("Off") : locale.toString(v);
                break;
            default:
                text = locale.toString(v);
        }
        rows_[i].value->setText(text);
    }
    // Comes after the loop, because it replaces the two labels just written. The sliders stay
    // disabled until on_completion knows the automatic values, so nobody drags from a position
    // without meaning.
    if (white_balance_calculating_) {
        rows_[Temperature].value->setText(tr("Calculating..."));
        rows_[Tint].value->setText(tr("Calculating..."));
    }
    rows_[Temperature].slider->setEnabled(!white_balance_calculating_);
    rows_[Tint].slider->setEnabled(!white_balance_calculating_);
    update_region_label();
}

// Shows a white balance without counting as an edit. With signals on, the slider handler would
// switch the preset to Custom and start another develop. The tint is limited to the slider's range
// of -150 to 150 before rounding.
void RawDevelopDialog::move_white_balance_sliders(double temperature, double tint) {
    const QSignalBlocker b1(rows_[Temperature].slider);
    const QSignalBlocker b2(rows_[Tint].slider);
    rows_[Temperature].slider->setValue(temperature_slider(temperature));
    rows_[Tint].slider->setValue(static_cast<int>(std::lround(std::clamp(tint, -150.0, 150.0))));
}

void RawDevelopDialog::white_balance_combo_changed() {
    if (applying_settings_) {
        return;
    }
    const QString data = white_balance_->currentData().toString();
    bool ok = false;
    // Skips the seven characters of "preset:". Other data gives -1 and leaves ok false, so it
    // falls through to the named modes below.
    const int preset = data.startsWith(QLatin1String("preset:")) ? data.mid(7).toInt(&ok) : -1;
    if (ok && preset >= 0 && preset < static_cast<int>(kPresets.size())) {
        const Preset& chosen = kPresets[static_cast<std::size_t>(preset)];
        move_white_balance_sliders(chosen.temperature, chosen.tint);
        // A preset is kept as the custom white balance of the slider step it lands on.
        current_params_.white_balance = {temperature_of_slider(temperature_slider(chosen.temperature)), chosen.tint};
    } else if (data == QLatin1String("asShot")) {
        if (as_shot_) {
            move_white_balance_sliders(as_shot_->temperature, as_shot_->tint);
        }
    } else if (data == QLatin1String("custom")) {
        // Custom starts from the balance of the last develop, or else from the camera's, so
        // choosing it leaves the picture as it is until a slider moves. If neither is known, the
        // stored custom values remain.
        const std::optional<raw::WhiteBalance> from = last_applied_ ? last_applied_ : as_shot_;
        if (from) {
            move_white_balance_sliders(from->temperature, from->tint);
            current_params_.white_balance = *from;
        }
    }
    white_balance_calculating_ = data == QLatin1String("auto");
    update_value_labels();
    settings_changed();
}

// The common end of every user edit. Raising the generation stops a running full develop and makes
// results under way outdated; queued works are dropped because they carry old settings.
void RawDevelopDialog::settings_changed() {
    if (applying_settings_) {
        return;
    }
    read_controls();
    ++state_->generation;
    state_->quick.pending.reset();
    state_->accurate.pending.reset();
    refine_after_quick_ = false;
    dialog_.setProperty("rawPreviewAccurate", false);
    if (current_params_.white_balance_mode == raw::WhiteBalanceMode::automatic) {
        white_balance_calculating_ = true;
        update_value_labels();
    }
    set_status(tr("Updating quick preview... %1%").arg(0));
    // Not restarted when already running. A drag changes the value faster than every 80 ms, and
    // restarting would put off the draft until the hand stops.
    if (!quick_timer_.isActive()) {
        quick_timer_.start();
    }
    refine_timer_.start();
}

// Stamps the work with the present generation, so call it after the settings have been taken over,
// not before.
void RawDevelopDialog::submit(const DevelopParams& params, bool accurate) {
    if (state_->closing || !state_->run_work) {
        return;
    }
    state_->lane(accurate).submit(State::Work{state_->generation, params, accurate}, state_->run_work);
}

// With refine false, asks for a draft. With refine true, it takes the cheapest way to an accurate
// picture: the cached result, then a draft if the one shown has other settings, and a full develop
// last.
void RawDevelopDialog::request_preview(bool refine) {
    if (opening_ || state_->closing) {
        return;
    }
    read_controls();
    retry_button_->hide();
    if (refine) {
        if (cached_accurate_ && cached_accurate_->params == current_params_) {
            refine_after_quick_ = false;
            // The cached result goes through on_completion like a new one, so image, histogram,
            // white balance and status all agree with the settings again.
            on_completion(*cached_accurate_);
            return;
        }
        if (!quick_params_ || !(*quick_params_ == current_params_)) {
            // The draft comes first so that the user sees the change soon. on_completion calls
            // back here when it arrives, and the test above then passes.
            refine_after_quick_ = true;
            submit(current_params_, false);
            return;
        }
        refine_after_quick_ = false;
        set_status(tr("Refining... %1%").arg(0));
        submit(current_params_, true);
        return;
    }
    set_status(tr("Updating quick preview... %1%").arg(0));
    submit(current_params_, false);
}

// Takes each current result from deliver, and also the cached one from request_preview. It updates
// the view first and then decides what follows: finish the open, start the accurate develop or
// wait for the refine timer.
void RawDevelopDialog::on_completion(State::Completion completion) {
    // A draft must not replace a better picture of the same settings, so the cached accurate
    // result is shown and the rest of the method treats it as accurate.
    if (!completion.accurate && cached_accurate_ && cached_accurate_->params == completion.params) {
        completion = *cached_accurate_;
    }
    preview_shown_ = true;
    preview_->set_image(completion.image, completion.logical_size);
    histogram_->set_histogram(completion.histogram);
    const DevelopParams& p = completion.params;
    // With all four tone values at zero this histogram is already a baseline, so a later automatic
    // value needs no separate measurement. It is stored only for a new key, to keep values already
    // computed for the present one.
    if (completion.histogram && p.exposure == 0.0 && p.contrast == 0.0 && p.highlights == 0.0 && p.shadows == 0.0) {
        const DevelopParams key = baseline_key(p);
        if (!(baseline_key_ && *baseline_key_ == key)) {
            baseline_key_ = key;
            baseline_histogram_ = completion.histogram;
            auto_computed_ = false;
        }
    }
    if (completion.applied_white_balance) {
        last_applied_ = completion.applied_white_balance;
        // In Custom mode the sliders belong to the user and are left alone. In the other modes
        // they show what the develop chose, which also ends the calculating state.
        if (current_params_.white_balance_mode != raw::WhiteBalanceMode::custom) {
            move_white_balance_sliders(last_applied_->temperature, last_applied_->tint);
            white_balance_calculating_ = false;
            update_value_labels();
        }
    }
    dialog_.setProperty("rawPreviewAccurate", completion.accurate);
    dialog_.setProperty("rawProgressPercent", 100);
    if (completion.accurate) {
        cached_accurate_ = completion;
        set_status(QString());
        if (opening_) {
            finish_open();
        }
        return;
    }
    quick_params_ = completion.params;
    // Open was pressed before a first draft existed. The draft has now shown that the file can be
    // developed, so the full develop of the frozen settings follows.
    if (opening_) {
        show_open_progress();
        submit(final_params_, true);
        return;
    }
    set_status(tr("Quick preview - waiting to refine"));
    // With a slider held down, nothing is started here; the refine timer restarted by the change
    // or the release takes care of it.
    if (refine_after_quick_ && !any_slider_down(dialog_)) {
        request_preview(true);
    }
}

void RawDevelopDialog::on_progress(int percent, bool accurate) {
    state_->lane(accurate).progress = percent;
    if (opening_) {
        show_open_progress();
        return;
    }
    dialog_.setProperty("rawProgressPercent", percent);
    dialog_.setProperty("rawProgressAccurate", accurate);
    set_status((accurate ? tr("Refining... %1%") : tr("Updating quick preview... %1%")).arg(percent));
}

// Shows the progress of the lane the open is waiting for: the quick lane until a first draft
// exists, the accurate one after that.
void RawDevelopDialog::show_open_progress() {
    const bool accurate = quick_params_.has_value();
    const State::Lane& lane = state_->lane(accurate);
    // The lane may still be busy with other settings. Its percentage would belong to the wrong
    // job, so 0 is shown until the work with the frozen settings runs.
    const int percent =
        lane.current && lane.current->generation == state_->generation && lane.current->params == final_params_
            ? lane.progress
            : 0;
    dialog_.setProperty("rawProgressPercent", percent);
    dialog_.setProperty("rawProgressAccurate", accurate);
    const QString text = !accurate                 ? tr("Preparing RAW... %1%")
                         : final_params_.half_size ? tr("Developing half size... %1%")
                                                   : tr("Developing full resolution... %1%");
    set_status(text.arg(percent));
}

// A fatal error closes the dialog, and run() passes the message on. Any other error keeps it open,
// offers Retry and, if an open was waiting, gives the controls back to the user.
void RawDevelopDialog::on_failure(const QString& message, bool fatal) {
    if (fatal) {
        fatal_error_ = message;
        dialog_.reject();
        return;
    }
    dialog_.setProperty("rawPreviewAccurate", false);
    set_status(tr("Preview incomplete: %1").arg(message));
    retry_button_->show();
    if (opening_) {
        opening_ = false;
        set_editing_enabled(true);
    }
}

// Arrives once, from the quick lane's first session. Besides the text it supplies what other
// methods wait for: the sensor and ISO data for the noise controls and the camera's own white
// balance.
void RawDevelopDialog::on_info(const raw::RawFileInfo& info) {
    file_info_ = info;
    as_shot_ = info.as_shot;
    dialog_.setProperty("rawInfoReady", true);
    sync_noise_controls();
    const QLocale locale;
    QStringList lines;
    QStringList camera;
    for (const std::string& part : {info.make, info.model}) {
        if (!part.empty()) {
            camera << QString::fromStdString(part);
        }
    }
    if (!camera.isEmpty()) {
        lines << camera.join(QLatin1Char(' '));
    }
    if (!info.lens.empty()) {
        lines << QString::fromStdString(info.lens);
    }
    QStringList shooting;
    if (info.iso > 0) {
        shooting << tr("ISO %1").arg(std::lround(info.iso));
    }
    if (info.shutter > 0) {
        // Times below one second are shown as a fraction: 0.004 s becomes 1/250 s. The test for a
        // shutter above 0 protects the division.
        shooting << (info.shutter >= 1.0 ? tr("%1 s").arg(locale.toString(info.shutter, 'g', 3))
                                         : tr("1/%1 s").arg(std::lround(1.0 / info.shutter)));
    }
    if (info.aperture > 0) {
        shooting << tr("f/%1").arg(locale.toString(info.aperture, 'f', 1));
    }
    if (info.focal_length > 0) {
        shooting << tr("%1 mm").arg(std::lround(info.focal_length));
    }
    if (!shooting.isEmpty()) {
        lines << shooting.join(QStringLiteral("   "));
    }
    // The width is turned into a double before multiplying, so large sensors do not overflow an
    // int. 6000 x 4000 gives 24.0 MP.
    lines << tr("%1 x %2 (%3 MP)")
                 .arg(info.width)
                 .arg(info.height)
                 .arg(locale.toString(static_cast<double>(info.width) * info.height / 1000000.0, 'f', 1));
    if (info.timestamp > 0) {
        lines << locale.toString(QDateTime::fromSecsSinceEpoch(info.timestamp), QLocale::ShortFormat);
    }
    info_label_->setText(lines.join(QLatin1Char('\n')));
    // The camera's embedded picture fills the gap until the first develop. If a develop has
    // already been shown, it is not replaced.
    if (!preview_shown_ && !info.embedded_jpeg.empty()) {
        QImage thumbnail = QImage::fromData(info.embedded_jpeg.data(), static_cast<int>(info.embedded_jpeg.size()));
        if (!thumbnail.isNull()) {
            // Flip codes 3, 5 and 6 turn the thumbnail by 180, -90 and 90 degrees; with other
            // codes it is shown as stored.
            const int turn = info.flip == 3 ? 180 : info.flip == 5 ? -90 : info.flip == 6 ? 90 : 0;
            if (turn != 0) {
                thumbnail = thumbnail.transformed(QTransform().rotate(turn));
            }
            QSize logical(info.width, info.height);
            if (current_params_.half_size) {
                // Rounded up, so an odd edge keeps its last pixel: 4001 becomes 2001 and 4000
                // stays 2000.
                logical = QSize((logical.width() + 1) / 2, (logical.height() + 1) / 2);
            }
            preview_->set_image(thumbnail, logical);
        }
    }
    if (current_params_.white_balance_mode == raw::WhiteBalanceMode::as_shot && as_shot_) {
        move_white_balance_sliders(as_shot_->temperature, as_shot_->tint);
        update_value_labels();
    }
}

// Sets one tone slider to its automatic value, at once if a fitting baseline exists, otherwise
// after a measurement that ends in on_baseline. Before the first draft it does nothing, as the
// file may not have been read yet.
void RawDevelopDialog::request_auto_value(int row) {
    if (!quick_params_) {
        return;
    }
    read_controls();
    if (baseline_key_ && *baseline_key_ == baseline_key(current_params_)) {
        apply_auto_value(row);
        return;
    }
    pending_auto_row_ = row;
    dialog_.setProperty("rawAutoMeasuring", true);
    request_baseline_develop(state_, baseline_request(current_params_));
}

// Stores the measurement in any case, as it may serve a later request. The waiting row is set only
// if the measurement still fits the current settings.
void RawDevelopDialog::on_baseline(const DevelopParams& params, const RawPreviewHistogram& histogram) {
    const DevelopParams key = baseline_key(params);
    if (!(baseline_key_ && *baseline_key_ == key)) {
        baseline_key_ = key;
        baseline_histogram_ = histogram;
        auto_computed_ = false;
    }
    if (!pending_auto_row_ || opening_) {
        return;
    }
    read_controls();
    if (*baseline_key_ == baseline_key(current_params_)) {
        const int row = *std::exchange(pending_auto_row_, std::nullopt);
        dialog_.setProperty("rawAutoMeasuring", false);
        apply_auto_value(row);
    } else {
        // A setting that counts for the baseline was changed during the measurement. The row stays
        // pending and the present settings are measured instead.
        request_baseline_develop(state_, baseline_request(current_params_));
    }
}

// Expects baseline_histogram_ to belong to the current settings, which both callers check first.
// The values for all four tone rows are computed together and kept, so the next row needs no new
// calculation.
void RawDevelopDialog::apply_auto_value(int row) {
    if (!auto_computed_) {
        auto_computed_ = true;
        auto_values_.reset();
        if (baseline_histogram_) {
            auto_values_ = raw_auto_tone(*baseline_histogram_,
                                         RawToneModel(current_params_.profile, current_params_.processing_version));
        }
    }
    if (!auto_values_) {
        return;
    }
    // The exposure is in EV and its slider in hundredths, so 0.37 EV becomes 37; the other three
    // use slider units already. The last branch is Shadows, so only rows from Exposure to Shadows
    // may be passed in.
    const double value = row == Exposure     ? auto_values_->exposure_ev * 100.0
                         : row == Contrast   ? auto_values_->contrast
                         : row == Highlights ? auto_values_->highlights
                                             : auto_values_->shadows;
    // Signals are deliberately not blocked: the move counts as an edit and starts a preview
    // through the slider's handler.
    rows_[static_cast<std::size_t>(row)].slider->setValue(static_cast<int>(std::lround(value)));
}

// Returns false for events that are no row click and true for those used up here. Clicks during an
// open and the second click of a double click are swallowed without any action.
bool RawDevelopDialog::row_click(QObject* watched, QEvent* event) {
    const std::optional<RowClick> click = row_click_of(rows_, watched, event);
    if (!click) {
        return false;
    }
    if (opening_ || click->double_click) {
        return true;
    }
    const std::size_t row = click->row;
    if (click->alt) {
        if (row <= Tint) {
            // The combo's own handler does the rest. If the entry is already selected, no signal
            // is sent and no new develop starts.
            select_data(white_balance_, QStringLiteral("asShot"));
        } else if (row == Denoise) {
            select_data(noise_, QStringLiteral("auto"));
        } else {
            // Brightness is a factor, so its neutral position is 100, that is 1.00; the other rows
            // handled here are neutral at 0.
            rows_[row].slider->setValue(row == Brightness ? 100 : 0);
        }
        return true;
    }
    if (row <= Tint) {
        select_data(white_balance_, QStringLiteral("auto"));
    } else if (row >= Exposure && row <= Shadows) {
        request_auto_value(static_cast<int>(row));
    }
    return true;
}

void RawDevelopDialog::on_drag(RawHistogramRegion region, double delta, RawHistogramDragPhase phase) {
    drag_.handle(region, delta, phase, opening_);
    update_region_label();
}

void RawDevelopDialog::update_region_label() {
    if (region_label_ != nullptr && histogram_ != nullptr && rows_.size() > Highlights) {
        region_label_->setText(drag_.region_text(*histogram_));
    }
}

// Returns to default settings. The last applied balance is forgotten so that Custom starts from
// the camera's values, and settings_changed is called explicitly because filling the controls
// sends no signals.
void RawDevelopDialog::reset() {
    current_params_ = DevelopParams{};
    // Makes the next open write the settings even if the defaults equal what was loaded. It stays
    // set until the dialog ends.
    force_save_ = true;
    white_balance_calculating_ = false;
    last_applied_.reset();
    apply_params_to_controls();
    settings_changed();
}

void RawDevelopDialog::set_editing_enabled(bool enabled) {
    histogram_->setEnabled(enabled);
    for (QGroupBox* box : groups_) {
        box->setEnabled(enabled);
    }
    reset_button_->setEnabled(enabled);
    open_button_->setEnabled(enabled);
}

// Freezes the settings and obtains an accurate develop of them. The generation is not raised, so a
// refine already running with these settings may still complete the open.
void RawDevelopDialog::open() {
    if (opening_) {
        return;
    }
    opening_ = true;
    read_controls();
    final_params_ = current_params_;
    set_editing_enabled(false);
    // The controls are locked and the settings fixed, so a preview from either timer would have no
    // purpose.
    quick_timer_.stop();
    refine_timer_.stop();
    if (cached_accurate_ && cached_accurate_->document && cached_accurate_->params == final_params_) {
        finish_open();
        return;
    }
    show_open_progress();
    // Without a first draft, the quick lane goes ahead, because it is the one that delivers the
    // file information and reports a file that cannot be opened. on_completion then submits the
    // full develop.
    if (quick_params_) {
        submit(final_params_, true);
    } else {
        refine_after_quick_ = true;
        submit(final_params_, false);
    }
}

void RawDevelopDialog::abandon_open(const QString& status) {
    opening_ = false;
    set_editing_enabled(true);
    set_status(status);
}

// Saves the settings if needed and accepts the dialog. It is reached from open() with a cached
// result or from on_completion during an open, and does nothing if the cached result was developed
// with settings other than the frozen ones.
void RawDevelopDialog::finish_open() {
    if (!cached_accurate_ || !cached_accurate_->document || !(cached_accurate_->params == final_params_)) {
        return;
    }
    const QString title = tr("RAW settings");
    const bool save = force_save_ || !(current_params_ == settings_.params);
    bool replace = false;
    // A settings file exists but could not be loaded. It may hold something the user wants to
    // keep, so it is replaced only after an explicit choice; closing the question counts as Cancel
    // and returns to editing.
    if (save && settings_.file_exists && !settings_.loaded) {
        QMessageBox ask(QMessageBox::Warning, title,
                        tr("The existing RAW settings file is unreadable or unsupported. Replace it to save these "
                           "adjustments."),
                        QMessageBox::NoButton, &dialog_);
        ask.setObjectName(QStringLiteral("rawSettingsSaveMessageBox"));
        QPushButton* replace_button = ask.addButton(tr("Replace Settings"), QMessageBox::AcceptRole);
        replace_button->setObjectName(QStringLiteral("rawReplaceSettingsButton"));
        QPushButton* without = ask.addButton(tr("Open Without Saving"), QMessageBox::ActionRole);
        without->setObjectName(QStringLiteral("rawOpenWithoutSavingButton"));
        ask.addButton(QMessageBox::Cancel);
        exec_dialog(ask);
        if (ask.clickedButton() == without) {
            result_ = RawDevelopResult{*cached_accurate_->document, final_params_};
            dialog_.accept();
            return;
        }
        if (ask.clickedButton() != replace_button) {
            abandon_open(tr("Settings were not saved."));
            return;
        }
        replace = true;
    }
    // Repeats until the save succeeds, the user opens without saving, or the user cancels. The
    // condition itself does not change, so each way out is a break or a return.
    while (save) {
        const QString failure = save_raw_develop_settings(path_, current_params_, settings_, replace);
        // Success is a null string, which in Qt differs from an empty one; an empty message that
        // is not null would still count as a failure.
        if (failure.isNull()) {
            break;
        }
        QMessageBox box(QMessageBox::Warning, title, failure, QMessageBox::Retry | QMessageBox::Cancel, &dialog_);
        box.setObjectName(QStringLiteral("rawSettingsSaveMessageBox"));
        QPushButton* without = box.addButton(tr("Open Without Saving"), QMessageBox::ActionRole);
        without->setObjectName(QStringLiteral("rawOpenWithoutSavingButton"));
        exec_dialog(box);
        if (box.clickedButton() == without) {
            break;
        }
        if (box.clickedButton() != box.button(QMessageBox::Retry)) {
            abandon_open(tr("Settings were not saved."));
            return;
        }
    }
    result_ = RawDevelopResult{*cached_accurate_->document, final_params_};
    dialog_.accept();
}

// The first draft is requested directly, without the quick timer, and the refine timer is started
// to follow it. The call blocks in the dialog's event loop until the window closes.
std::optional<RawDevelopResult> RawDevelopDialog::run() {
    apply_params_to_controls();
    request_preview(false);
    refine_timer_.start();
    const int accepted = exec_dialog(dialog_);
    close_raw_develop(state_);
    if (!fatal_error_.isEmpty()) {
        // Thrown here, after the event loop has returned, because Qt does not support exceptions
        // passing through its event handlers.
        throw std::runtime_error(fatal_error_.toStdString());
    }
    if (accepted == QDialog::Accepted && result_) {
        return std::move(result_);
    }
    return std::nullopt;
}

}  // namespace

// Blocks until the dialog closes. Gives no value when the user cancels, and throws
// std::runtime_error with a translated message when the file cannot be read or opened as a raw
// file.
std::optional<RawDevelopResult> run_raw_develop_dialog(QWidget* parent, const QString& path) {
    RawDevelopDialog dialog(parent, path);
    return dialog.run();
}

}  // namespace velmor::ui
