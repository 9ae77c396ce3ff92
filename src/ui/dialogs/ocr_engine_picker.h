#pragma once

// The choice of text recognition engine and language, shared by every place
// that starts a recognition: an "Engine:" and a "Language:" row filled from
// the engine registry, and below them a note that says why the chosen engine
// cannot run, with the button that fixes it where there is one. The picker
// remembers the last usable choice ("ocr/engine", "ocr/language"), follows
// the engine list when the application becomes active again, reports every
// change through one callback, and can make its window grow or shrink with
// its note. GUI thread only.

#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

#include "ocr/recognition.h"

class QComboBox;
class QFormLayout;
class QLabel;
class QPushButton;

namespace velmor::ui {

class OcrEnginePicker : public QWidget {
public:
    // With an owner's form layout the two rows and the note row go into it;
    // without one the picker lays out rows of its own.
    OcrEnginePicker(const QString& name_prefix, QWidget* parent, QFormLayout* form = nullptr);
    ~OcrEnginePicker() override;

    [[nodiscard]] bool usable() const;
    [[nodiscard]] QString engine_id() const;
    [[nodiscard]] QString language_tag() const;
    // Writes "ocr/engine" and "ocr/language" only while usable.
    void store() const;
    // "Engine, Language" while usable; empty otherwise.
    [[nodiscard]] QString summary() const;
    void on_changed(std::function<void()> changed);
    void notify() const;
    // Rebuilds the lists; notifies only when what the owner sees changed.
    void refresh();
    void set_owner_offers_download(bool offers);
    void set_rows_visible(bool visible);
    void set_window_follows_layout(bool follows);
    void set_note_minimum_width(int width);
    [[nodiscard]] QWidget* followed_window() const;

private:
    class WindowFollower;

    void fill_engines();
    void fill_languages();
    void update_note();
    [[nodiscard]] std::shared_ptr<ocr::Engine> current_engine() const;

    QFormLayout* form_ = nullptr;
    bool rows_visible_ = true;
    bool note_row_needed_ = false;
    bool window_follows_layout_ = false;
    QComboBox* engine_combo_ = nullptr;
    QComboBox* language_combo_ = nullptr;
    QLabel* note_ = nullptr;
    QPushButton* language_settings_button_ = nullptr;
    QPushButton* download_button_ = nullptr;
    bool owner_offers_download_ = false;
    std::function<void()> changed_;
};

// The name shown for an engine, with the model download size when asked for
// and the models are missing.
[[nodiscard]] QString ocr_engine_display_name(const ocr::Engine& engine, bool with_download_size);

// Replaces opening the system's language settings (an empty callback
// restores it).
void set_ocr_language_settings_opener_for_testing(std::function<void()> opener);

}  // namespace velmor::ui
