/*
 * Plays layers as animation frames by changing their visibility in the open document itself, so
 * playback has to be undone. start_playback records the authored visibility, builds the frame list
 * and sets playing_document, the pointer that playing() tests. From then on show_current_frame
 * switches the layers and arms a one-shot timer, and advance_frame steps on and calls it again.
 * stop_playback writes the recorded visibility back and clears the shared state; the buttons that
 * rename or reorder layers call it before they act. The free functions at the end tie the window
 * to the main window through callbacks.
 */
#include "ui/window/animation_preview_window.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QSettings>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "formats/animation_frames.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/export/image_save_options.h"
#include "ui/export/save_option_widgets.h"
#include "ui/shell/glyph_icons.h"
#include "ui/shell/preferences.h"
#include "ui/shell/themed_style.h"
#include "ui/window/animation_delay_widgets.h"
#include "ui/window/layers/layer_frame_times.h"
#include "ui/window/lingering_child_window.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// The style sheet below spells this name out in its selectors, and animation_preview_window()
// finds the window by it, so a change here has to be made in the style sheet too.
constexpr char kObjectName[] = "animationPreviewWindow";
constexpr char kIgnoreNameDelaysKey[] = "animationPreview/ignoreNameDelays";
constexpr char kPlayHiddenKey[] = "animationPreview/playHiddenLayers";
constexpr char kPlaySelectedKey[] = "animationPreview/playSelectedLayers";
constexpr char kPlayReverseKey[] = "animationPreview/playReverse";
// Export uses the same setting, so changeEvent() reads it again when this window becomes active.
constexpr char kKeepEarlierKey[] = "saveOptions/animationKeepEarlierFrames";
constexpr char kApplyToAllKey[] = "animationPreview/applyToAllLayers";
constexpr char kNoteClosedKey[] = "animationPreview/noteClosed";
// set_default_delay_ms() writes this key and the next one together, one in milliseconds and one in
// hundredths of a second, so that the two stay in step.
constexpr char kDelayMsKey[] = "saveOptions/animationFrameDelayMs";
constexpr char kDelayCsKey[] = "saveOptions/gifFrameDelayCs";
// Floor for the timer interval. A frame delay may be 0, and a 0 ms timer would fire again on each
// pass of the event loop.
constexpr int kShortestTimerMs = 10;

// The selectors match the object names set in the constructor, so renaming a widget there drops
// its styling without an error. The @ words are not Qt style sheet syntax; the text has to go
// through append_themed_style().
constexpr char kStyle[] = R"(
QDialog#animationPreviewWindow QToolButton#animationFrameDelayPresetsButton,
QDialog#animationPreviewWindow QToolButton#animationSelectionTimePresetsButton {
    background: @field_bg; border: 1px solid @field_inset_border; border-top-color: @field_bevel_top;
    border-radius: 0; padding: 0; min-width: 16px; max-width: 16px; min-height: 26px;
}
QDialog#animationPreviewWindow QToolButton#animationFrameDelayPresetsButton:hover,
QDialog#animationPreviewWindow QToolButton#animationSelectionTimePresetsButton:hover {
    border-color: @button_hover_border;
}
QDialog#animationPreviewWindow QDoubleSpinBox#animationFrameDelaySpin,
QDialog#animationPreviewWindow QDoubleSpinBox#animationSelectionTimeSpin { padding-right: 30px; }
QDialog#animationPreviewWindow QFrame#animationPreviewNote {
    background: @info_banner_bg; border: 1px solid @info_banner_border; border-radius: 3px;
}
QDialog#animationPreviewWindow QFrame#animationPreviewNote QLabel {
    background: transparent; color: @info_banner_text;
}
QDialog#animationPreviewWindow QToolButton#animationPreviewNoteIcon,
QDialog#animationPreviewWindow QToolButton#animationPreviewNoteCloseButton {
    background: transparent; border: 0; border-radius: 2px; padding: 0;
}
QDialog#animationPreviewWindow QToolButton#animationPreviewNoteCloseButton:hover { background: @button_hover_bg; }
QDialog#animationPreviewWindow QToolButton#animationFrameDelayPresetsButton::menu-indicator,
QDialog#animationPreviewWindow QToolButton#animationSelectionTimePresetsButton::menu-indicator {
    image: none; width: 0;
}
)";

// Takes a long long because std::llround() returns one, so the range is applied before the value
// is narrowed to int. For example, -5 becomes 0.
int clamp_delay(long long ms) { return static_cast<int>(std::clamp<long long>(ms, 0, kMaxFrameDelayMs)); }

// The authored visibility of the top-level layers and, inside groups named
// "all", of their children; other groups' layers are never touched.
void record_visibility(const std::vector<Layer>& layers, std::vector<std::pair<std::uint64_t, bool>>& out) {
    // Walks from the back of the vector to the front and records a group before its children. The
    // order does not matter to the readers of this list, which look each layer up by id.
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        out.emplace_back(it->id(), it->visible());
        if (it->kind() == LayerKind::group && animation::is_shared_layer_name(it->name())) {
            record_visibility(it->children(), out);
        }
    }
}

// Searches the descendants at any depth but not the layer itself, so the caller tests the layer's
// own id separately. A layer without children gives false.
bool holds_any(const Layer& layer, const std::set<std::uint64_t>& ids) {
    for (const Layer& child : layer.children()) {
        if (ids.contains(child.id()) || holds_any(child, ids)) {
            return true;
        }
    }
    return false;
}

// A key that was never stored reads as false, so on first use the check boxes start off and the
// note starts open.
bool stored_flag(const char* key) { return app_settings().value(QString::fromLatin1(key), false).toBool(); }

// Builds a check box that loads and saves its own setting. The lambda keeps the bare key pointer,
// so the key must outlive the check box; the callers pass the constants above, which have static
// storage.
QCheckBox* stored_check(QWidget* parent, const QString& text, const char* name, const char* key,
                        const QString& tooltip) {
    auto* check = new QCheckBox(text, parent);
    check->setObjectName(QString::fromLatin1(name));
    check->setToolTip(tooltip);
    // Set before the connection below, so loading the stored state does not write it straight
    // back.
    check->setChecked(stored_flag(key));
    QObject::connect(check, &QCheckBox::toggled, check,
                     [key](bool on) { app_settings().setValue(QString::fromLatin1(key), on); });
    return check;
}

QPushButton* named_button(QWidget* parent, const QString& text, const char* name, const QString& tooltip) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(tooltip);
    return button;
}

QHBoxLayout* button_row() {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 6, 0, 0);
    row->setSpacing(8);
    return row;
}

QGridLayout* group_grid(QWidget* group) {
    auto* grid = new QGridLayout(group);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    grid->setColumnStretch(1, 1);
    return grid;
}

}  // namespace

// The callbacks are the window's link to the application, and each is tested for being empty
// before it is called. The provider returns the active document or null. The visibility callback
// gets false after a frame is applied and true after the authored state is back. The frame time
// callback gets a time in milliseconds, or nullopt to remove it, and whether it applies to all
// layers.
AnimationPreviewWindow::AnimationPreviewWindow(std::function<Document*()> provider,
                                               std::function<void(bool)> visibility,
                                               std::function<void(std::optional<std::uint32_t>, bool)> frame_time,
                                               std::function<void()> reverse,
                                               std::function<std::vector<std::uint64_t>()> selected, QWidget* parent)
    : QDialog(parent, Qt::Tool),
      document_provider(std::move(provider)),
      visibility_changed(std::move(visibility)),
      set_frame_time(std::move(frame_time)),
      reverse_layers(std::move(reverse)),
      selected_layer_ids(std::move(selected)) {
    setObjectName(QString::fromLatin1(kObjectName));
    setWindowFlag(Qt::Tool, true);
    setWindowModality(Qt::NonModal);
    // Each frame can have its own delay, so the timer fires once and show_current_frame() starts
    // it again with the next interval.
    playback_timer.setSingleShot(true);
    connect(&playback_timer, &QTimer::timeout, this, [this] { advance_frame(); });

    auto* outer = new QVBoxLayout(this);
    QVBoxLayout* content =
        install_dark_dialog_chrome(*this, outer, tr("Animation Preview"), DialogChromeCloseMode::Close);
    content->setSpacing(8);
    const QString seconds = tr(" s");
    const QString presets_tip = tr("Frame delay presets");
    const auto field_row = [&](DelaySecondsSpinBox* field, const char* presets_name) {
        // The layout has no parent yet; addLayout() on the group's grid takes ownership of it.
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(1);
        row->addWidget(field, 1);
        row->addWidget(add_delay_presets_button(*field, QString::fromLatin1(presets_name), presets_tip, this));
        return row;
    };

    // Returns the field and hands the label back through the reference, because the label is kept
    // in a member of its own and showEvent() needs it to line up the two groups.
    const auto labelled_field = [&](QWidget* group, const QString& text, const char* label_name, const char* field_name,
                                    const QString& tooltip, QLabel*& label) {
        label = new QLabel(text, group);
        label->setObjectName(QString::fromLatin1(label_name));
        auto* field = new DelaySecondsSpinBox(seconds, group);
        field->setObjectName(QString::fromLatin1(field_name));
        field->setToolTip(tooltip);
        label->setBuddy(field);
        return field;
    };

    // Playback.
    auto* playback = new TitleButtonGroupBox(tr("Playback"), this);
    playback->setObjectName(QStringLiteral("animationPlaybackGroup"));
    QGridLayout* grid = group_grid(playback);
    default_delay_spin =
        labelled_field(playback, tr("Default frame delay:"), "animationFrameDelayLabel", "animationFrameDelaySpin",
                       tr("How long each frame shows when its layer name has no time. Type a value "
                          "in seconds, use the - and + buttons, or pick one from the list. Animated "
                          "GIF, WebP and PNG export use the same default."),
                       default_delay_label);
    grid->addWidget(default_delay_label, 0, 0);
    grid->addLayout(field_row(default_delay_spin, "animationFrameDelayPresetsButton"), 0, 1);
    // Nothing restarts when this is toggled. frame_delay_ms() reads the box as each frame starts,
    // so the frame on screen keeps its running timer and the change applies from the next one.
    ignore_name_delays_check = stored_check(
        playback, tr("Ignore delays in layer names"), "animationIgnoreNameDelaysCheck", kIgnoreNameDelaysKey,
        tr("Plays every frame for the frame delay above and skips times like \"0.25s\" at the end of layer names. "
           "Preview only: export still uses the times in the names."));
    // The tooltip is left empty here because sync_play_hidden_enabled() sets it, with a text that
    // depends on the selected-layers box.
    play_hidden_check =
        stored_check(playback, tr("Play hidden layers"), "animationPlayHiddenLayersCheck", kPlayHiddenKey, QString());
    play_selected_check = stored_check(
        playback, tr("Play selected layers only"), "animationPlaySelectedLayersCheck", kPlaySelectedKey,
        tr("Plays only the layers selected in the Layers panel, hidden ones too, and leaves the other layers as they "
           "are. Selecting a group named \"all\" plays the frames inside it. With fewer than two frames selected, "
           "every frame plays. Preview only: export still uses the visible layers."));
    play_reverse_check = stored_check(playback, tr("Play in reverse"), "animationPlayReverseCheck", kPlayReverseKey,
                                      tr("Plays the frames from the bottom layer to the top. Preview only: export "
                                         "still writes the top layer first."));
    keep_earlier_frames_check = stored_check(
        playback, animation_keep_earlier_frames_label(), "animationKeepEarlierFramesCheck", kKeepEarlierKey,
        tr("Each frame stays on screen while the later ones play, so the last frame shows them all. The layers keep "
           "their order in the stack. Animated GIF, WebP and PNG export have the same option and share this "
           "setting."));
    int row = 1;
    // The field is in row 0 and the five boxes take rows 1 to 5, which leaves row at 6 for the
    // button row added below.
    for (QCheckBox* check : {ignore_name_delays_check, play_hidden_check, play_selected_check, play_reverse_check,
                             keep_earlier_frames_check}) {
        grid->addWidget(check, row++, 1);
    }
    QHBoxLayout* playback_buttons = button_row();
    auto* reverse_button =
        named_button(playback, tr("Reverse Selected Layers"), "animationReverseLayersButton",
                     tr("Reverses the order of the selected layers (Layer > Arrange > Reverse). Duplicate "
                        "a run of frames and reverse the copies to make a bounce."));
    status_label = new QLabel(playback);
    status_label->setObjectName(QStringLiteral("animationFrameStatusLabel"));
    status_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    play_button = new QPushButton(tr("Play"), playback);
    play_button->setObjectName(QStringLiteral("animationPlayButton"));
    playback_buttons->addWidget(reverse_button);
    playback_buttons->addWidget(status_label, 1);
    playback_buttons->addWidget(play_button);
    grid->addLayout(playback_buttons, row, 0, 1, 2);

    const QString note_text =
        tr("Frames are the top-level layers, top layer first, as animated GIF, WebP and PNG export writes them. A "
           "layer named \"all\" is drawn in every frame instead of being one, and each layer inside a group named "
           "\"all\" is its own frame. A layer name ending in a time, like \"blink 0.25s\", sets that frame's delay.");
    // Stands in for the note: it is visible exactly when the note frame is hidden, and its tooltip
    // carries the same text.
    note_info_button = new InfoMarkButton(playback);
    note_info_button->setObjectName(QStringLiteral("animationPreviewNoteInfoButton"));
    note_info_button->setFixedSize(16, 12);
    note_info_button->setIcon(info_mark_icon());
    note_info_button->setIconSize(QSize(12, 12));
    note_info_button->setToolTip(note_text);
    note_info_button->setAccessibleName(tr("Show note"));
    note_info_button->setCursor(Qt::PointingHandCursor);
    note_info_button->setAttribute(Qt::WA_Hover, true);
    note_info_button->setFocusPolicy(Qt::NoFocus);
    playback->title_button = note_info_button;
    content->addWidget(playback);

    // Layer names.
    auto* names = new TitleButtonGroupBox(tr("Layer names"), this);
    names->setObjectName(QStringLiteral("animationFrameTimeGroup"));
    QGridLayout* names_grid = group_grid(names);
    frame_time_spin =
        labelled_field(names, tr("Frame delay:"), "animationSelectionTimeLabel", "animationSelectionTimeSpin",
                       tr("The time Set Time writes at the end of layer names."), frame_time_label);
    names_grid->addWidget(frame_time_label, 0, 0);
    names_grid->addLayout(field_row(frame_time_spin, "animationSelectionTimePresetsButton"), 0, 1);
    apply_to_all_check =
        stored_check(names, tr("Apply to all layers"), "animationFrameTimeAllLayersCheck", kApplyToAllKey,
                     tr("Set Time and Remove Time change every top-level layer instead of only the selected ones."));
    names_grid->addWidget(apply_to_all_check, 1, 1);
    QHBoxLayout* names_buttons = button_row();
    auto* set_time =
        named_button(names, tr("Set Time"), "animationSetFrameTimeButton",
                     tr("Renames the selected layers, or every top-level layer with Apply to all layers, to end "
                        "with this frame time, like \"blink 0.25s\"."));
    auto* remove_time =
        named_button(names, tr("Remove Time"), "animationRemoveFrameTimeButton",
                     tr("Removes the frame time from the end of the selected layers' names, or of every "
                        "top-level layer's name with Apply to all layers."));
    names_buttons->addStretch(1);
    names_buttons->addWidget(set_time);
    names_buttons->addWidget(remove_time);
    names_grid->addLayout(names_buttons, 2, 0, 1, 2);
    content->addWidget(names);

    // Note.
    note_frame = new QFrame(this);
    note_frame->setObjectName(QStringLiteral("animationPreviewNote"));
    auto* note_row = new QHBoxLayout(note_frame);
    note_row->setContentsMargins(8, 6, 4, 6);
    note_row->setSpacing(8);
    auto* note_icon = new QToolButton(note_frame);
    note_icon->setObjectName(QStringLiteral("animationPreviewNoteIcon"));
    note_icon->setFixedSize(16, 16);
    note_icon->setIcon(info_mark_icon());
    note_icon->setIconSize(QSize(16, 16));
    // The icon is a tool button used as a picture, so it lets mouse events through and takes no
    // focus.
    note_icon->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    note_icon->setFocusPolicy(Qt::NoFocus);
    auto* hint = new QLabel(note_text, note_frame);
    hint->setObjectName(QStringLiteral("animationPreviewHintLabel"));
    hint->setWordWrap(true);
    auto* note_close = new QToolButton(note_frame);
    note_close->setObjectName(QStringLiteral("animationPreviewNoteCloseButton"));
    note_close->setFixedSize(18, 18);
    note_close->setIcon(dialog_chrome_close_icon());
    note_close->setIconSize(QSize(16, 16));
    note_close->setAutoRaise(true);
    note_close->setFocusPolicy(Qt::NoFocus);
    note_close->setToolTip(tr("Hide this note. The info mark beside Playback shows it again."));
    note_close->setAccessibleName(tr("Hide note"));
    note_row->addWidget(note_icon, 0, Qt::AlignTop);
    note_row->addWidget(hint, 1);
    note_row->addWidget(note_close, 0, Qt::AlignTop);
    content->addWidget(note_frame);

    // Push buttons in a QDialog are auto-default, so Enter in a delay field would click one of
    // them. The loop has to run after the buttons are created, since it finds them as children.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setDefault(false);
        button->setAutoDefault(false);
    }
    append_themed_style(*this, QString::fromLatin1(kStyle) + dialog_spinbox_button_style());

    // Defaults and stored states.
    const int stored_delay = clamp_delay(load_image_save_option_defaults().animation_frame_delay_ms);
    default_delay_ms = stored_delay;
    {
        const QSignalBlocker quiet(default_delay_spin);
        default_delay_spin->setValue(stored_delay / 1000.0);
    }
    // Both fields start from the same stored delay but are independent afterwards; changing the
    // default does not move this one.
    frame_time_spin->setValue(stored_delay / 1000.0);
    sync_play_hidden_enabled();
    // Applied directly instead of through set_note_closed(), which would also resize the window.
    // The size is worked out once at the end of the constructor, when the hidden one of the two
    // widgets no longer counts in the layout.
    const bool note_closed = stored_flag(kNoteClosedKey);
    note_frame->setVisible(!note_closed);
    note_info_button->setVisible(note_closed);

    // Controls.
    connect(default_delay_spin, &QDoubleSpinBox::valueChanged, this,
            [this](double value) { set_default_delay_ms(clamp_delay(std::llround(value * 1000.0)), true); });
    // This box and the next one decide which layers are frames, so a running preview has to build
    // its list again.
    connect(play_hidden_check, &QCheckBox::toggled, this, [this] { restart_if_playing(); });
    connect(play_selected_check, &QCheckBox::toggled, this, [this] {
        sync_play_hidden_enabled();
        restart_if_playing();
    });
    connect(play_reverse_check, &QCheckBox::toggled, this, [this](bool on) { set_play_reverse(on); });
    // The frame list and the timer stay as they are; just the set of visible layers changes, so
    // the current frame is reapplied in place.
    connect(keep_earlier_frames_check, &QCheckBox::toggled, this, [this] {
        if (playing()) {
            apply_frame_visibility();
        }
    });
    connect(play_button, &QPushButton::clicked, this, [this] { toggle_playback(); });
    // Playback stops first, so the rename works on a document with its authored visibility and
    // after the layer list has been refreshed.
    connect(set_time, &QPushButton::clicked, this, [this] {
        stop_playback(true);
        // Commits text that was typed but not yet accepted by the field, so value() below returns
        // what the user sees.
        frame_time_spin->interpretText();
        if (set_frame_time) {
            set_frame_time(static_cast<std::uint32_t>(clamp_delay(std::llround(frame_time_spin->value() * 1000.0))),
                           apply_to_all_check->isChecked());
        }
    });
    connect(remove_time, &QPushButton::clicked, this, [this] {
        stop_playback(true);
        if (set_frame_time) {
            // An empty optional asks for the time to be removed, which differs from 0, a delay
            // that can be set.
            set_frame_time(std::nullopt, apply_to_all_check->isChecked());
        }
    });
    connect(reverse_button, &QPushButton::clicked, this, [this] {
        stop_playback(true);
        if (reverse_layers) {
            reverse_layers();
        }
    });
    connect(note_close, &QToolButton::clicked, this, [this] { set_note_closed(true, true); });
    connect(note_info_button, &QAbstractButton::clicked, this, [this] { set_note_closed(false, true); });

    // The note wraps, so the height depends on the width. The width is fixed first, at 360 or
    // more, and the height is then asked for that width. activate() brings the layout up to date
    // before its sizes are read.
    QLayout* top = layout();
    top->activate();
    const int width = std::max(top->minimumSize().width(), 360);
    const int height = top->hasHeightForWidth() ? top->totalHeightForWidth(width) : top->sizeHint().height();
    setMinimumSize(width, height);
    resize(width, height);
}

// Starts again from the first frame with a new list. The stop must restore the layers, because
// start_playback() records whatever visibility it finds as the authored one.
void AnimationPreviewWindow::restart_if_playing() {
    if (playing()) {
        stop_playback(true);
        start_playback();
    }
}

// Turns the running list around without restarting, so the same layer stays on screen and its
// timer runs on. When nothing plays there is nothing to do, as start_playback() reads the box
// itself.
void AnimationPreviewWindow::set_play_reverse(bool reverse) {
    if (!playing() || reverse == frames_reversed) {
        return;
    }
    std::reverse(frames.begin(), frames.end());
    // Mirrors the index to stay on the same layer: with 5 frames, index 1 becomes 5 - 1 - 1 = 3.
    current_frame = frames.size() - 1 - current_frame;
    frames_reversed = reverse;
    // With earlier frames kept, the frames before the current one are now those that used to
    // follow it, so the visible set changes. Without that option the one visible frame is the same
    // as before.
    if (keep_earlier_frames_check->isChecked()) {
        apply_frame_visibility();
    }
    update_frame_status();
}

// Does nothing when already playing or when there is no document. If no frame is found it leaves a
// message in the status label and playing() stays false.
void AnimationPreviewWindow::start_playback() {
    if (playing() || !document_provider) {
        return;
    }
    Document* document = document_provider();
    if (document == nullptr) {
        return;
    }
    authored_visibility.clear();
    frames.clear();
    // Must come before the first frame is applied, since this record is what stop_playback() puts
    // back.
    record_visibility(document->layers(), authored_visibility);

    std::vector<animation::AnimationFrameRef> chosen;
    if (play_selected_check->isChecked() && selected_layer_ids) {
        const std::vector<std::uint64_t> picked = selected_layer_ids();
        const std::set<std::uint64_t> ids(picked.begin(), picked.end());
        // The true argument takes in hidden layers, which can be picked as well as visible ones.
        for (const animation::AnimationFrameRef& frame : animation::animation_frames(document->layers(), true)) {
            const bool in_group = std::any_of(frame.shared_groups.begin(), frame.shared_groups.end(),
                                              [&](const Layer* group) { return ids.contains(group->id()); });
            // A frame counts as selected if its own layer is, if a layer anywhere inside it is, or
            // if one of the \"all\" groups around it is.
            if (ids.contains(frame.layer->id()) || holds_any(*frame.layer, ids) || in_group) {
                chosen.push_back(frame);
            }
        }
        // One frame makes no animation, so the choice is dropped and the block below plays the
        // normal list, with the hidden-layers box deciding about hidden ones.
        if (chosen.size() < 2) {
            chosen.clear();
        }
    }
    if (chosen.empty()) {
        chosen = animation::animation_frames(document->layers(), play_hidden_check->isChecked());
    }
    // The frame references hold layer pointers and are used just within this function. Ids are
    // kept instead, so a layer deleted between two timer ticks shows up as a failed lookup.
    for (const animation::AnimationFrameRef& frame : chosen) {
        PreviewFrame preview{frame.layer->id(), {}};
        for (const Layer* group : frame.shared_groups) {
            preview.group_ids.push_back(group->id());
        }
        frames.push_back(std::move(preview));
    }
    if (frames.empty()) {
        authored_visibility.clear();
        status_label->setText(play_hidden_check->isChecked() ? tr("No layers") : tr("No visible layers"));
        return;
    }
    frames_reversed = play_reverse_check->isChecked();
    if (frames_reversed) {
        std::reverse(frames.begin(), frames.end());
    }
    // This makes playing() true. It has to follow the filling of frames and come before
    // show_current_frame(), because apply_frame_visibility() returns at once while nothing plays.
    playing_document = document;
    current_frame = 0;
    update_playback_controls();
    show_current_frame();
}

void AnimationPreviewWindow::show_current_frame() {
    apply_frame_visibility();
    update_frame_status();
    // The timer starts after the layers are switched and the callback has run, so that work is not
    // taken out of the frame's delay.
    playback_timer.start(current_frame_delay_ms());
}

void AnimationPreviewWindow::apply_frame_visibility() {
    if (!playing() || frames.empty()) {
        return;
    }
    // The visible frames are those from first to current_frame. With frames A, B, C and index 1,
    // that is B alone, or A and B when earlier frames are kept.
    const std::size_t first = keep_earlier_frames_check->isChecked() ? 0 : current_frame;
    std::set<std::uint64_t> shown;
    std::set<std::uint64_t> frame_layers;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        frame_layers.insert(frames[i].layer_id);
        if (i >= first && i <= current_frame) {
            shown.insert(frames[i].layer_id);
            // A frame inside an \"all\" group cannot be seen while that group is hidden, so its
            // enclosing groups are shown with it.
            shown.insert(frames[i].group_ids.begin(), frames[i].group_ids.end());
        }
    }
    // Going through the recorded layers means that no layer is changed without an authored value
    // to return to. A layer deleted during playback is skipped.
    for (const auto& [id, authored] : authored_visibility) {
        Layer* layer = playing_document->find_layer(id);
        if (layer == nullptr) {
            continue;
        }
        // There are three cases: layers of the shown frames and their groups are on, layers of the
        // other frames are off, and the rest, such as a shared \"all\" layer, keep the authored
        // value.
        layer->set_visible(shown.contains(id) ? true : (frame_layers.contains(id) ? false : authored));
    }
    if (visibility_changed) {
        visibility_changed(false);
    }
}

// Timer handler. It compares the active document with the playing one by pointer before it looks
// up any layer through that pointer.
void AnimationPreviewWindow::advance_frame() {
    if (!playing()) {
        return;
    }
    if (document_provider && document_provider() == playing_document) {
        // Frames whose layers were deleted since the last tick are dropped here. If none is left,
        // playback ends and the remaining layers get their visibility back.
        std::erase_if(frames, [this](const PreviewFrame& frame) {
            return playing_document->find_layer(frame.layer_id) == nullptr;
        });
        if (frames.empty()) {
            stop_playback(true);
            return;
        }
        // Wraps to the start, so index 2 of 3 goes to 0. The modulo also brings the index into
        // range after frames were dropped: 4 + 1 with 2 frames left gives 1. The list must not be
        // empty here.
        current_frame = (current_frame + 1) % frames.size();
        show_current_frame();
        return;
    }
    // Another document is active: the recorded visibility is not its own.
    playback_timer.stop();
    playing_document = nullptr;
    frames.clear();
    authored_visibility.clear();
    frames_reversed = false;
    current_frame = 0;
    update_playback_controls();
}

// Ends playback and clears its state; calling it when nothing plays is harmless. Visibility is
// written back if restore is set and the playing document is still the active one. Otherwise the
// layers are left alone and the callback is not called.
void AnimationPreviewWindow::stop_playback(bool restore) {
    playback_timer.stop();
    if (!playing()) {
        return;
    }
    if (restore && document_provider && document_provider() == playing_document) {
        for (const auto& [id, authored] : authored_visibility) {
            if (Layer* layer = playing_document->find_layer(id)) {
                layer->set_visible(authored);
            }
        }
        // Cleared before the callback runs, so code reached from it sees playing() as false and a
        // nested stop returns early.
        playing_document = nullptr;
        if (visibility_changed) {
            visibility_changed(true);
        }
    } else {
        playing_document = nullptr;
    }
    frames.clear();
    authored_visibility.clear();
    frames_reversed = false;
    current_frame = 0;
    update_playback_controls();
}

void AnimationPreviewWindow::toggle_playback() {
    if (playing()) {
        stop_playback(true);
    } else {
        start_playback();
    }
}

// Compares pointers without reading through them. The null test keeps a null argument from
// matching the null playing_document of an idle window.
void AnimationPreviewWindow::stop_playback_for(const Document* document) {
    if (document != nullptr && document == playing_document) {
        stop_playback(true);
    }
}

// Lets a copy made during playback carry the authored state while the preview goes on. Layers are
// matched by id, so the copy must have the same ids; ids it lacks are skipped. If playing_now is
// not the document being played, the copy stays as it is.
void AnimationPreviewWindow::restore_authored_visibility(const Document* playing_now, Document& copy) const {
    if (playing_now == nullptr || playing_now != playing_document) {
        return;
    }
    for (const auto& [id, authored] : authored_visibility) {
        if (Layer* layer = copy.find_layer(id)) {
            layer->set_visible(authored);
        }
    }
}

void AnimationPreviewWindow::update_frame_status() {
    if (frames.empty()) {
        return;
    }
    const std::size_t count = frames.size();
    // The number follows the layer, not the playing order. With 5 frames in reverse, index 0 shows
    // as 5/5 and index 4 as 1/5, so changing direction keeps the number of the layer on screen.
    const std::size_t number = frames_reversed ? count - current_frame : current_frame + 1;
    status_label->setText(tr("Frame %1/%2").arg(number).arg(count));
}

void AnimationPreviewWindow::update_playback_controls() {
    play_button->setText(playing() ? tr("Stop") : tr("Play"));
    // During playback the label belongs to update_frame_status(), so it is cleared here just for
    // the stopped state.
    if (!playing()) {
        status_label->clear();
    }
}

// A time in the layer's name wins over the default, unless names are ignored, the index is out of
// range or the layer is gone. The name is read at each call, so a rename during playback counts
// the next time the frame starts. The result can be 0.
int AnimationPreviewWindow::frame_delay_ms(std::size_t index) const {
    if (!playing() || index >= frames.size() || ignore_name_delays_check->isChecked()) {
        return default_delay_ms;
    }
    const Layer* layer = playing_document->find_layer(frames[index].layer_id);
    if (layer == nullptr) {
        return default_delay_ms;
    }
    const std::optional<std::uint32_t> named = animation::parse_layer_name_delay_ms(layer->name());
    return named.has_value() ? static_cast<int>(*named) : default_delay_ms;
}

int AnimationPreviewWindow::current_frame_delay_ms() const {
    // Delays of 0 or 4 ms both give 10, while 250 stays 250. The floor affects the preview timer
    // and not the stored delay.
    return std::max(frame_delay_ms(current_frame), kShortestTimerMs);
}

void AnimationPreviewWindow::set_default_delay_ms(int ms, bool store) {
    ms = clamp_delay(ms);
    // Compared before the member is overwritten, so an unchanged value does not cause a write to
    // the settings.
    const bool changed = ms != default_delay_ms;
    default_delay_ms = ms;
    {
        // The field's valueChanged signal leads back to this method; blocking it keeps setValue()
        // from calling it again.
        const QSignalBlocker quiet(default_delay_spin);
        default_delay_spin->setValue(ms / 1000.0);
    }
    if (store && changed) {
        QSettings settings = app_settings();
        settings.setValue(QString::fromLatin1(kDelayMsKey), ms);
        // Rounds to the nearest hundredth of a second: 124 ms gives 12 and 125 ms gives 13. The
        // cap of 65535 is the largest delay a GIF frame can store in its 16 bits.
        settings.setValue(QString::fromLatin1(kDelayCsKey), std::min((ms + 5) / 10, 65535));
    }
}

// Disabling the box leaves its tick alone, and start_playback() still reads it when it falls back
// to the normal list.
void AnimationPreviewWindow::sync_play_hidden_enabled() {
    const bool enabled = !play_selected_check->isChecked();
    play_hidden_check->setEnabled(enabled);
    play_hidden_check->setToolTip(
        enabled ? tr("Includes hidden top-level layers as frames. Preview only: export still uses the visible layers.")
                : tr("Has no effect while Play selected layers only is ticked: selected layers play even when hidden. "
                     "It applies again when fewer than two frames are selected, because every frame plays then."));
}

// Shows either the note or the info mark. The window is fitted last, once the layout knows which
// of them is visible.
void AnimationPreviewWindow::set_note_closed(bool closed, bool store) {
    if (store) {
        app_settings().setValue(QString::fromLatin1(kNoteClosedKey), closed);
    }
    note_frame->setVisible(!closed);
    note_info_button->setVisible(closed);
    fit_height_to_content();
}

// Keeps the width the user has chosen, if the layout allows it, and takes the height the content
// needs at that width.
void AnimationPreviewWindow::fit_height_to_content() {
    QLayout* top = layout();
    top->activate();
    const int width = std::max(top->minimumSize().width(), this->width());
    const int height = top->hasHeightForWidth() ? top->totalHeightForWidth(width) : top->sizeHint().height();
    // Set before resize(), because the old, larger minimum would otherwise stop the window from
    // shrinking when the note is hidden.
    setMinimumHeight(height);
    resize(width, height);
}

void AnimationPreviewWindow::showEvent(QShowEvent* event) {
    // The two groups have separate grids, which do not share column widths. Giving both labels the
    // wider of the two sizes makes the fields line up.
    const int label_width = std::max(default_delay_label->sizeHint().width(), frame_time_label->sizeHint().width());
    default_delay_label->setMinimumWidth(label_width);
    frame_time_label->setMinimumWidth(label_width);
    QDialog::showEvent(event);
}

void AnimationPreviewWindow::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        // An export dialog may have changed the shared setting.
        keep_earlier_frames_check->setChecked(
            app_settings()
                .value(QString::fromLatin1(kKeepEarlierKey), keep_earlier_frames_check->isChecked())
                .toBool());
    }
}

// QDialog sends accept, reject and the closing of a visible dialog through here, so the authored
// visibility is put back however the window is dismissed. It comes before the base call, while the
// window is still open.
void AnimationPreviewWindow::done(int result) {
    stop_playback(true);
    QDialog::done(result);
}

// ---- Main window binding.

AnimationPreviewWindow* animation_preview_window(const MainWindow& window) {
    // Looked up on each call and not cached, because the window deletes itself when it closes.
    return open_child_window<AnimationPreviewWindow>(window, QString::fromLatin1(kObjectName));
}

void stop_animation_preview_for(const MainWindow& window, const Document* document) {
    if (AnimationPreviewWindow* preview = animation_preview_window(window)) {
        preview->stop_playback_for(document);
    }
}

void toggle_animation_preview(MainWindow& window) {
    AnimationPreviewWindow* preview = animation_preview_window(window);
    // A window that exists but is not visible is not closed; it goes on to be shown again below.
    if (preview != nullptr && preview->isVisible()) {
        preview->close();
        return;
    }
    if (preview == nullptr) {
        // The callbacks hold this bare pointer. The main window is also the preview's parent and
        // so owns it.
        MainWindow* owner = &window;
        preview = new AnimationPreviewWindow(
            [owner]() -> Document* { return owner->has_active_document() ? &owner->document() : nullptr; },
            [owner](bool restored) {
                // Read before the layer list is refreshed, so the selection can be put back
                // afterwards. A frame step leaves it empty, since the list is not rebuilt then.
                const std::vector<std::uint64_t> selected = restored && owner->has_active_document()
                                                                ? owner->selected_layer_ids()
                                                                : std::vector<std::uint64_t>();
                if (CanvasWidget* canvas = owner->active_canvas()) {
                    canvas->document_changed();
                }
                // Runs for each frame, so it updates the visibility marks in the rows and leaves
                // the full refresh of the list to the end of playback.
                if (!restored) {
                    owner->sync_layer_row_visibility_indicators();
                    return;
                }
                owner->refresh_layer_list();
                owner->refresh_layer_controls();
                // Just a selection of two or more layers is put back, and it needs an active layer
                // to go with it.
                if (selected.size() > 1 && owner->has_active_document()) {
                    if (const std::optional<std::uint64_t> active = owner->document().active_layer_id()) {
                        owner->select_layers_in_layer_list(selected, *active, false);
                    }
                }
            },
            [owner](std::optional<std::uint32_t> ms, bool all) { set_selected_layers_frame_time(*owner, ms, all); },
            [owner] { owner->reverse_selected_layers(); },
            [owner] {
                // Without a document the empty list selects no frames, and start_playback() then
                // uses the normal list.
                return owner->has_active_document() ? owner->selected_or_active_layer_ids()
                                                    : std::vector<std::uint64_t>();
            },
            &window);
        // Closing frees the window, so the next use of the command builds a new one from the
        // stored settings.
        preview->setAttribute(Qt::WA_DeleteOnClose, true);
    }
    preview->show();
    preview->raise();
    preview->activateWindow();
}

}  // namespace velmor::ui
