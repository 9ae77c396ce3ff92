#pragma once

// The Layer Style dialog: the frame around the option pages, the effect list
// with its instances, the change handler with the throttled live preview,
// and the sizing that keeps the dialog on its screen. It edits a working copy
// of one layer's settings (several layers through a context) and answers the
// edited settings on OK, nothing on Cancel. GUI thread only.

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/model/layer_style.h"
#include "core/model/pixel_format.h"
#include "ui/appearance/layer_style_settings.h"
#include "ui/layers/layer_content.h"

class QDialog;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace velmor {
class Layer;
class PixelBuffer;
struct PatternStore;
}  // namespace velmor

namespace velmor::ui {

class PatternLibrary;
class StyleLibrary;
class GradientLibrary;
class ContourLibrary;

enum class LayerStyleStartPage : int { options = 0, styles = 1 };

// The dialog's own numbering of effect rows; not in display order.
enum class LayerStyleEffectKind : int {
    none = 0,
    bevel_emboss = 1,
    stroke = 2,
    inner_shadow = 3,
    inner_glow = 4,
    satin = 5,
    color_overlay = 6,
    gradient_overlay = 7,
    outer_glow = 8,
    drop_shadow = 9,
    pattern_overlay = 10,
    bevel_contour = 11,
    bevel_texture = 12,
};

// The index of a page in "layerStyleOptionsStack".
enum class LayerStyleCategoryPage : int {
    blending_options = 0,
    bevel_emboss = 1,
    stroke = 2,
    inner_shadow = 3,
    inner_glow = 4,
    satin = 5,
    color_overlay = 6,
    gradient_overlay = 7,
    outer_glow = 8,
    drop_shadow = 9,
    pattern_overlay = 10,
    bevel_contour = 11,
    bevel_texture = 12,
    style_presets = 13,
};

inline constexpr int category_page_role = Qt::UserRole + 1;
inline constexpr int effect_kind_role = Qt::UserRole + 2;
inline constexpr int instance_index_role = Qt::UserRole + 3;

// The list row a menu effect selects.
[[nodiscard]] LayerStyleEffectKind layer_style_effect_kind(LayerStyleEffect effect) noexcept;

// "drop_shadows.0"; empty for kind 0; fixed for the bevel's contour and texture.
[[nodiscard]] std::string effect_property_prefix(LayerStyleEffectKind kind, int index);

// "base" for index 0 or less, else "base" and index + 1.
[[nodiscard]] QString numbered_object_name(const QString& base, int index);

// Add and remove instances of one multi-instance list (kinds 2 to 10).
struct EffectVectorOps {
    std::size_t (*count)(const LayerStyle& style) = nullptr;
    int (*add_instance)(LayerStyle& style, int index) = nullptr;
    int (*remove_instance)(LayerStyle& style, int index) = nullptr;
    void (*replay_add_instance)(LayerStyle& target, const LayerStyle& source, int index) = nullptr;
};

// Null outside kinds 2 to 10.
[[nodiscard]] const EffectVectorOps* effect_vector_ops_for_kind(LayerStyleEffectKind kind) noexcept;

// A new effect starts from the record's defaults, switched on.
template <typename R>
[[nodiscard]] R default_effect_record() {
    R record{};
    record.enabled = true;
    return record;
}

// The record at max(index, 0), growing the list with default records first.
template <typename R>
R& ensure_effect(std::vector<R>& list, int index, R (*make_default)()) {
    const std::size_t j = static_cast<std::size_t>(index < 0 ? 0 : index);
    while (j >= list.size()) {
        list.push_back(make_default());
    }
    return list[j];
}

// One page of the options stack: while inactive it asks for no room, so the
// stack sizes to the page shown.
class LayerStyleSettingsPage : public QWidget {
public:
    using QWidget::QWidget;
    ~LayerStyleSettingsPage() override = default;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] int heightForWidth(int width) const override;
    bool active = true;
};

QVBoxLayout* add_settings_page(QStackedWidget& stack, const QString& object_name);
void fit_options_stack_to_current_page(QStackedWidget& stack);
[[nodiscard]] QSize options_stack_full_minimum_size(const QStackedWidget& stack);
void align_page_label_columns(QWidget& widget);

// Keeps the options scroll area and the dialog within the screen as pages change.
class OptionsPaneScreenCap : public QObject {
public:
    OptionsPaneScreenCap(QDialog* dialog, QScrollArea* scroll, QStackedWidget* stack);
    void sync();
    void refresh_dialog_minimum();
    bool eventFilter(QObject* watched, QEvent* event) override;

    QDialog* dialog = nullptr;
    QScrollArea* scroll = nullptr;
    QStackedWidget* stack = nullptr;
    int min_scroll_height = 0;
    int max_scroll_width = 0;
    int screen_width = 0;
    int max_dialog_height = 0;
    QSize stored_size{-1, -1};
    int preferred_height = 0;
    QSize last_size{-1, -1};
    int last_stack_height = 0;
    QPointer<QWidget> styles_views;
    int styles_views_max_min_height = 160;
    bool shown = false;
    bool ready = false;
};

// Runs the dialog in a local event loop without blocking the window; the
// edited settings on OK (or the chrome's Apply and Close), nothing otherwise.
// Unattended runs answer nothing before anything is built.
[[nodiscard]] std::optional<LayerStyleSettings> request_layer_style_settings(
    QWidget* parent, const Layer& layer, const std::function<void(const LayerStyleSettings&)>& preview,
    PatternStore* pattern_store, PatternLibrary* pattern_library, StyleLibrary* style_library,
    const std::function<void(const QString&, const PixelBuffer&)>& open_pattern_as_image,
    GradientLibrary* gradient_library, RgbColor foreground, RgbColor background,
    const AppearanceDialogContext<LayerStyleSettings>* context, BitDepth bit_depth,
    std::optional<LayerStyleEffect> start_effect, unsigned long start_instance, bool enable_start_effect,
    ContourLibrary* contour_library, GlobalLight global_light, LayerStyleStartPage start_page);

}  // namespace velmor::ui
