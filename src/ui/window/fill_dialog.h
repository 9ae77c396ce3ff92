#pragma once

// Edit > Fill's dialog: what to fill with (a colour source, a pattern or a
// content-aware fill of the selection) and how to blend it, remembered in
// the preferences; and the contents field (a combo and a colour swatch) it
// shares with other dialogs. GUI thread.

#include <QColor>
#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "core/edit/edit_target.h"

class QComboBox;
class QHBoxLayout;
class QPushButton;
class QWidget;

namespace velmor::ui {

class PatternLibrary;

enum class FillContents : std::uint8_t {
    foreground = 0,
    background = 1,
    color = 2,
    black = 3,
    gray50 = 4,
    white = 5,
    content_aware = 6,
    transparent = 7,
    neutral = 8,
    pattern = 9,
};

struct FillDialogSettings {
    FillContents contents = FillContents::foreground;
    QColor color{0, 0, 0};  // the colour of the "Color..." choice, whatever the contents
    QString pattern_id;
    PaintMode mode;
    int opacity = 100;  // percent
    bool preserve_transparency = false;
    bool content_aware_new_layer = false;
};

struct FillPatternSource {
    const PatternLibrary* library = nullptr;
    bool allows_patterns = false;  // the target is a layer's pixels
};

struct FillContentsFieldOptions {
    std::vector<FillContents> choices;
    FillContents initial = FillContents::foreground;
    QColor custom_color;
    QColor foreground;
    QColor background;
    QString combo_name;
    QString swatch_name;
};

[[nodiscard]] QString fill_contents_token(FillContents contents);
// Only the tokens of the Fill dialog's choices; anything else is the fallback.
[[nodiscard]] FillContents fill_contents_from_token(const QString& text, FillContents fallback);
// The colour a choice paints with: background, the custom colour (else the
// foreground), black, 50 % gray, white, else the foreground.
[[nodiscard]] QColor fill_contents_color(const FillDialogSettings& settings, const QColor& foreground,
                                         const QColor& background);

// The themed look of a 49 × 24 colour swatch button, named by its object name.
void style_color_swatch(QPushButton& swatch, const QColor& color);

[[nodiscard]] FillDialogSettings load_fill_dialog_settings();
void save_fill_dialog_settings(const FillDialogSettings& settings);

// A contents combo and a colour swatch added to a layout; owned by its combo.
class FillContentsField : public QObject {
    Q_OBJECT

public:
    FillContentsField(QWidget* parent, QHBoxLayout* layout, const FillContentsFieldOptions& options);

    [[nodiscard]] QComboBox* combo() const noexcept { return combo_; }
    [[nodiscard]] QPushButton* swatch() const noexcept { return swatch_; }
    [[nodiscard]] int index_of(FillContents contents) const;
    [[nodiscard]] FillContents contents() const;
    void set_contents(FillContents contents);
    [[nodiscard]] QColor chosen_color() const;
    // Invalid when the choice paints no single colour.
    [[nodiscard]] QColor fill_color() const;
    void refresh_swatch();
    void set_choice_enabled(FillContents contents, bool enabled, const QString& reason);
    void set_neutral_color(const std::optional<QColor>& color);
    void pick_color();

private:
    [[nodiscard]] QColor entry_color(int index) const;

    QComboBox* combo_ = nullptr;
    QPushButton* swatch_ = nullptr;
    QColor foreground_;
    QColor background_;
    std::optional<QColor> neutral_;
    bool neutral_allowed_ = false;
    int last_index_ = 0;
};

// Nothing on Cancel; the accepted settings are saved.
[[nodiscard]] std::optional<FillDialogSettings> request_fill_settings(QWidget* parent, const QColor& foreground,
                                                                      const QColor& background,
                                                                      bool content_aware_possible,
                                                                      const FillPatternSource& patterns);

}  // namespace velmor::ui
