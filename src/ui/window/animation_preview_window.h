#pragma once

// Image > Animation Preview: plays the top-level layers as animation frames
// in the live document by switching their visibility on a single-shot timer,
// and puts back the visibility the user authored when playback stops. It
// also edits the frame times in layer names and the default frame delay that
// animated export shares. GUI thread.

#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace velmor {
class Document;
}

namespace velmor::ui {

class DelaySecondsSpinBox;
class InfoMarkButton;
class MainWindow;

class AnimationPreviewWindow : public QDialog {
    Q_OBJECT

public:
    struct PreviewFrame {
        std::uint64_t layer_id = 0;
        std::vector<std::uint64_t> group_ids;  // enclosing "all" groups, outermost first
    };

    AnimationPreviewWindow(std::function<Document*()> document_provider, std::function<void(bool)> visibility_changed,
                           std::function<void(std::optional<std::uint32_t>, bool)> set_frame_time,
                           std::function<void()> reverse_layers,
                           std::function<std::vector<std::uint64_t>()> selected_layer_ids, QWidget* parent);

    void start_playback();
    void stop_playback(bool restore);
    void toggle_playback();
    void stop_playback_for(const Document* document);
    // Puts the authored visibility into a copy of the document being played.
    void restore_authored_visibility(const Document* playing, Document& copy) const;
    void advance_frame();
    void apply_frame_visibility();
    void show_current_frame();
    void update_frame_status();
    void update_playback_controls();
    [[nodiscard]] int frame_delay_ms(std::size_t index) const;
    [[nodiscard]] int current_frame_delay_ms() const;
    void set_default_delay_ms(int ms, bool store);
    void sync_play_hidden_enabled();
    void set_note_closed(bool closed, bool store);
    void fit_height_to_content();

    [[nodiscard]] bool playing() const noexcept { return playing_document != nullptr; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void done(int result) override;

private:
    void restart_if_playing();
    void set_play_reverse(bool reverse);

    std::function<Document*()> document_provider;
    std::function<void(bool)> visibility_changed;
    std::function<void(std::optional<std::uint32_t>, bool)> set_frame_time;
    std::function<void()> reverse_layers;
    std::function<std::vector<std::uint64_t>()> selected_layer_ids;
    QTimer playback_timer;
    QPushButton* play_button = nullptr;
    DelaySecondsSpinBox* default_delay_spin = nullptr;
    QLabel* default_delay_label = nullptr;
    QLabel* frame_time_label = nullptr;
    int default_delay_ms = 100;
    QCheckBox* ignore_name_delays_check = nullptr;
    QCheckBox* play_hidden_check = nullptr;
    QCheckBox* play_reverse_check = nullptr;
    QCheckBox* play_selected_check = nullptr;
    QCheckBox* keep_earlier_frames_check = nullptr;
    QFrame* note_frame = nullptr;
    InfoMarkButton* note_info_button = nullptr;
    QCheckBox* apply_to_all_check = nullptr;
    DelaySecondsSpinBox* frame_time_spin = nullptr;
    QLabel* status_label = nullptr;
    Document* playing_document = nullptr;
    std::vector<PreviewFrame> frames;
    bool frames_reversed = false;
    std::vector<std::pair<std::uint64_t, bool>> authored_visibility;
    std::size_t current_frame = 0;
};

// The menu command: closes the window when it is shown, else shows, raises
// and activates it (made once, deleted on close).
void toggle_animation_preview(MainWindow& window);
// The open window, or null.
[[nodiscard]] AnimationPreviewWindow* animation_preview_window(const MainWindow& window);
// Stops playback of that document with its visibility put back; nothing
// without a window or for another document.
void stop_animation_preview_for(const MainWindow& window, const Document* document);

}  // namespace velmor::ui
