#pragma once

// The Palette panel: the active document's palette as a grid of swatches,
// twelve to a row, with the built-in palettes, Load, Save, Extract, add,
// remove, copy and the conversion to indexed colour around it. It holds a
// copy of what it shows; the main window pushes the palette in and answers
// every request the panel signals. GUI thread only.

#include <QPoint>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/model/pixel_format.h"

class QComboBox;
class QLabel;
class QScrollArea;
class QToolButton;

namespace velmor::ui {

class PalettePanel;

class PaletteSwatchGrid : public QWidget {
    Q_OBJECT

public:
    static constexpr int kColumns = 12;
    static constexpr int kPitch = 20;
    static constexpr int kSwatch = 18;

    explicit PaletteSwatchGrid(PalettePanel* panel);
    ~PaletteSwatchGrid() override;

    void set_colors(std::vector<RgbColor> colors, std::vector<std::string> names);
    // The entry under a point in grid coordinates; -1 in a gutter or beyond the last entry.
    [[nodiscard]] int hit_test(const QPoint& point) const;
    [[nodiscard]] QRect swatch_rect(int index) const;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

    std::optional<RgbColor> highlight;
    std::function<void()> selection_changed;
    int selected = -1;

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void select(int index);

    PalettePanel* panel_;
    std::vector<RgbColor> colors_;
    std::vector<std::string> names_;
    QPoint press_position_;
    int drop_target_ = -1;
    bool dragging_ = false;
};

class PalettePanel : public QWidget {
    Q_OBJECT

public:
    explicit PalettePanel(QWidget* parent = nullptr);

    void set_palette(std::vector<RgbColor> colors, bool palette_editing, std::vector<std::string> names);
    void set_highlight_color(std::optional<RgbColor> color);
    [[nodiscard]] int selected_index() const;
    [[nodiscard]] int color_count() const;
    [[nodiscard]] std::optional<RgbColor> selected_color() const;
    [[nodiscard]] bool has_duplicates() const noexcept { return has_duplicates_; }
    [[nodiscard]] PaletteSwatchGrid* grid() const noexcept { return grid_; }
    // Position in grid coordinates.
    void show_grid_context_menu(const QPoint& position);
    void update_selection_readout();

signals:
    void entry_clicked(int index);
    void entry_background_requested(int index);
    void entry_edit_requested(int index);
    void entry_name_requested(int index);
    void entry_swap_requested(int from_index, int to_index);
    void copy_color_requested(int index);
    void add_from_foreground_requested();
    void remove_entry_requested(int index);
    void preset_requested(const QString& preset_id);
    void load_from_file_requested();
    void save_to_file_requested();
    void extract_from_image_requested();
    void convert_requested();

protected:
    void changeEvent(QEvent* event) override;

private:
    QToolButton* make_button(const char* object_name, const char* text, const char* tooltip);
    [[nodiscard]] std::string name_at(int index) const;

    PaletteSwatchGrid* grid_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QComboBox* presets_ = nullptr;
    QLabel* readout_ = nullptr;
    QLabel* empty_hint_ = nullptr;
    QToolButton* convert_button_ = nullptr;
    QToolButton* remove_button_ = nullptr;
    QToolButton* copy_button_ = nullptr;
    std::vector<RgbColor> colors_;
    std::vector<std::string> names_;
    bool has_duplicates_ = false;
    bool palette_editing_ = false;
};

}  // namespace velmor::ui
