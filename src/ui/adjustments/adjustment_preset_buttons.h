#pragma once

// The Save, Delete, Import and Export buttons of the adjustment dialogs that
// keep user presets. The buttons know nothing of the settings: the dialog's
// hooks write and read preset files and report or change its preset selection.
// GUI thread only.

#include <QWidget>

#include <functional>
#include <optional>

#include "ui/adjustments/user_adjustment_presets.h"

class QPushButton;

namespace velmor::ui {

class AdjustmentPresetButtons : public QWidget {
public:
    enum class Arrangement : int { row = 0, column = 1, grid = 2 };

    // Any may be empty: an empty writer or reader fails its flow with that
    // flow's message; the other two are skipped. The writer and the reader
    // report failure by throwing a std::exception.
    struct Hooks {
        std::function<void(const QString& path)> write_preset;
        std::function<void(const QString& path)> read_preset;
        std::function<std::optional<QString>()> selected_user_preset;
        std::function<void(const QString& name)> user_presets_changed;
    };

    AdjustmentPresetButtons(AdjustmentPresetKind kind, const QString& prefix, Arrangement arrangement, Hooks hooks,
                            QWidget* parent = nullptr);
    ~AdjustmentPresetButtons() override;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    // Four of the widest button side by side with the spacing between them.
    [[nodiscard]] QSize row_size() const;

    // Delete follows whether a user preset is selected.
    void refresh();

    void save_preset();
    void delete_preset();
    void import_preset();
    void export_preset();

private:
    [[nodiscard]] std::optional<QString> selected_name() const;
    void presets_changed(const QString& name);

    AdjustmentPresetKind kind_;
    Arrangement arrangement_;
    QString prefix_;
    Hooks hooks_;
    QPushButton* save_button_ = nullptr;
    QPushButton* delete_button_ = nullptr;
    QPushButton* import_button_ = nullptr;
    QPushButton* export_button_ = nullptr;
};

}  // namespace velmor::ui
