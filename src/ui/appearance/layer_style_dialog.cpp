#include "ui/appearance/layer_style_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <span>

#include "core/model/layer.h"
#include "core/model/pattern_store.h"
#include "formats/presets/asl_file.h"
#include "ui/appearance/appearance_mixed.h"
#include "ui/dialogs/coalesced_preview_emitter.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/ui_profile.h"
#include "ui/presets/pattern_library.h"
#include "ui/presets/photo_texture_patterns.h"
#include "ui/presets/style_preview.h"
#include "ui/shell/preferences.h"
#include "ui/shell/themed_style.h"
#include "ui/shell/ui_text_size.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

QString tr_dialog(const char* text) { return QApplication::translate("velmor::ui::LayerStyleDialog", text); }

template <typename R, std::vector<R> LayerStyle::*List>
const EffectVectorOps* ops_of() {
    static const EffectVectorOps ops{
        [](const LayerStyle& style) { return (style.*List).size(); },
        [](LayerStyle& style, int index) {
            std::vector<R>& list = style.*List;
            const int n = static_cast<int>(list.size());
            R record = default_effect_record<R>();
            int position = 0;
            if (n > 0) {
                record = list[static_cast<std::size_t>(std::clamp(index, 0, n - 1))];
                position = index >= -1 ? std::min(index + 1, n) : 0;
            }
            record.enabled = true;
            list.insert(list.begin() + position, record);
            return position;
        },
        [](LayerStyle& style, int index) {
            std::vector<R>& list = style.*List;
            if (index >= 0 && index < static_cast<int>(list.size())) {
                list.erase(list.begin() + index);
            }
            return list.empty() ? 0 : std::min(index, static_cast<int>(list.size()) - 1);
        },
        [](LayerStyle& target, const LayerStyle& source, int index) {
            std::vector<R>& list = target.*List;
            const std::vector<R>& from = source.*List;
            const std::size_t b = static_cast<std::size_t>(std::max(index, 0));
            R record = b < list.size() ? list[b] : b < from.size() ? from[b] : default_effect_record<R>();
            record.enabled = true;
            const std::size_t p = from.empty() ? 0 : b + 1;
            while (list.size() < p) {
                R filler = default_effect_record<R>();
                filler.enabled = false;
                list.push_back(filler);
            }
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(p), record);
        },
    };
    return &ops;
}

const char* list_name(LayerStyleEffectKind kind) {
    switch (kind) {
        case LayerStyleEffectKind::bevel_emboss: return "bevels";
        case LayerStyleEffectKind::stroke: return "strokes";
        case LayerStyleEffectKind::inner_shadow: return "inner_shadows";
        case LayerStyleEffectKind::inner_glow: return "inner_glows";
        case LayerStyleEffectKind::satin: return "satins";
        case LayerStyleEffectKind::color_overlay: return "color_overlays";
        case LayerStyleEffectKind::gradient_overlay: return "gradient_fills";
        case LayerStyleEffectKind::outer_glow: return "outer_glows";
        case LayerStyleEffectKind::drop_shadow: return "drop_shadows";
        case LayerStyleEffectKind::pattern_overlay: return "pattern_overlays";
        default: return "";
    }
}

bool multi_instance(LayerStyleEffectKind kind) {
    const int k = static_cast<int>(kind);
    return k >= 2 && k <= 10;
}

struct KindNames {
    const char* check;
    const char* add;
    const char* add_tip;
};

KindNames kind_names(LayerStyleEffectKind kind) {
    switch (kind) {
        case LayerStyleEffectKind::bevel_emboss: return {"layerStyleBevelEmbossCategoryCheck", "", ""};
        case LayerStyleEffectKind::stroke:
            return {"layerStyleStrokeCategoryCheck", "layerStyleAddStrokeInstanceButton", "Add Stroke"};
        case LayerStyleEffectKind::inner_shadow:
            return {"layerStyleInnerShadowCategoryCheck", "layerStyleAddInnerShadowInstanceButton",
                    "Add Inner Shadow"};
        case LayerStyleEffectKind::inner_glow:
            return {"layerStyleInnerGlowCategoryCheck", "layerStyleAddInnerGlowInstanceButton", "Add Inner Glow"};
        case LayerStyleEffectKind::satin:
            return {"layerStyleSatinCategoryCheck", "layerStyleAddSatinInstanceButton", "Add Satin"};
        case LayerStyleEffectKind::color_overlay:
            return {"layerStyleColorOverlayCategoryCheck", "layerStyleAddColorOverlayInstanceButton",
                    "Add Color Overlay"};
        case LayerStyleEffectKind::gradient_overlay:
            return {"layerStyleGradientOverlayCategoryCheck", "layerStyleAddGradientOverlayInstanceButton",
                    "Add Gradient Overlay"};
        case LayerStyleEffectKind::outer_glow:
            return {"layerStyleOuterGlowCategoryCheck", "layerStyleAddOuterGlowInstanceButton", "Add Outer Glow"};
        case LayerStyleEffectKind::drop_shadow:
            return {"layerStyleDropShadowCategoryCheck", "layerStyleAddDropShadowInstanceButton",
                    "Add Drop Shadow"};
        case LayerStyleEffectKind::pattern_overlay:
            return {"layerStylePatternOverlayCategoryCheck", "layerStyleAddPatternOverlayInstanceButton",
                    "Add Pattern Overlay"};
        case LayerStyleEffectKind::bevel_contour: return {"layerStyleBevelContourCategoryCheck", "", ""};
        case LayerStyleEffectKind::bevel_texture: return {"layerStyleBevelTextureCategoryCheck", "", ""};
        default: return {"", "", ""};
    }
}

// Page object names and titles, in stack order.
struct PageName {
    const char* object_name;
    const char* title;
};
constexpr PageName kPages[] = {
    {"layerStyleBlendingPage", "Blending Options"},   {"layerStyleBevelEmbossPage", "Bevel & Emboss"},
    {"layerStyleStrokePage", "Stroke"},               {"layerStyleInnerShadowPage", "Inner Shadow"},
    {"layerStyleInnerGlowPage", "Inner Glow"},        {"layerStyleSatinPage", "Satin"},
    {"layerStyleColorOverlayPage", "Color Overlay"},  {"layerStyleGradientOverlayPage", "Gradient Overlay"},
    {"layerStyleOuterGlowPage", "Outer Glow"},        {"layerStyleDropShadowPage", "Drop Shadow"},
    {"layerStylePatternOverlayPage", "Pattern Overlay"}, {"layerStyleBevelContourPage", "Contour"},
    {"layerStyleBevelTexturePage", "Texture"},        {"layerStyleStylesPage", "Style Presets"},
};

int percent(float fraction) { return static_cast<int>(std::lround(fraction * 100.0F)); }

const MainWindow* window_of(const QWidget* widget) {
    for (const QObject* object = widget; object != nullptr; object = object->parent()) {
        if (const auto* window = qobject_cast<const MainWindow*>(object)) {
            return window;
        }
    }
    return nullptr;
}

void invalidate_layouts(QWidget& root) {
    for (QLayout* layout : root.findChildren<QLayout*>()) {
        layout->invalidate();
    }
    if (root.layout() != nullptr) {
        root.layout()->invalidate();
    }
}

constexpr const char* kSelectedRowStyle =
    "QWidget#layerStyleCategoryRow { background: @category_selected_bg; border: 1px solid "
    "@category_selected_border; }QWidget#layerStyleCategoryRow QLabel { background: transparent; color: "
    "@text_on_accent; font-weight: 600; }QWidget#layerStyleCategoryRow QCheckBox { background: transparent; }";
constexpr const char* kPlainRowStyle =
    "QWidget#layerStyleCategoryRow { background: @field_bg_large; border: 0; border-bottom: 1px solid "
    "@category_list_item_border; }QWidget#layerStyleCategoryRow QLabel { background: transparent; color: "
    "@text_primary; }QWidget#layerStyleCategoryRow QCheckBox { background: transparent; }";
constexpr const char* kBannerStyle =
    "QLabel#%1 { background: @warning_banner_bg; border: 1px solid @warning_banner_border; border-radius: 3px; "
    "color: @warning_banner_text; padding: 7px 9px; }";

// Names from files are shown as they are, never as markup.
QLabel* banner(QWidget* parent, const QString& name, const QString& text, const char* property) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setProperty(property, true);
    set_themed_style(*label, QString::fromLatin1(kBannerStyle).arg(name));
    return label;
}

constexpr int kMaxListedNames = 10;

// Everything one run of the dialog owns.
class LayerStyleDialogRun {
public:
    LayerStyleDialogRun(QWidget* parent, const Layer& layer, std::function<void(const LayerStyleSettings&)> preview,
                        PatternStore* pattern_store, PatternLibrary* pattern_library,
                        const AppearanceDialogContext<LayerStyleSettings>* context)
        : parent_(parent),
          layer_(layer),
          preview_(std::move(preview)),
          pattern_store_(pattern_store),
          pattern_library_(pattern_library),
          context_(context) {}

    void build(GlobalLight light, std::optional<LayerStyleEffect> start_effect, unsigned long start_instance,
               bool enable_start_effect, LayerStyleStartPage start_page);
    std::optional<LayerStyleSettings> run();

private:
    bool pattern_available(const std::string& id) const;
    void build_left_column(QHBoxLayout* main_row);
    void build_options_column(QHBoxLayout* main_row);
    void first_sizing();
    LayerStyleSettings current_settings(QListWidgetItem* row) const;
    void load_effect_page(QListWidgetItem* row);
    void settings_changed(bool immediate);
    void deliver_preview(const LayerStyleSettings& settings);
    void render_swatch();
    void draw_swatch(const LayerStyleSettings& settings);
    void rebuild_category_list(LayerStyleEffectKind kind, int index);
    void add_category_row(const QString& text, LayerStyleCategoryPage page, LayerStyleEffectKind kind, int index,
                          bool checked, bool checkable, bool indented, int& select_row);
    void restyle_category_rows();
    void fit_category_list_width();
    void row_changed(QListWidgetItem* current, QListWidgetItem* previous);
    void check_changed(QListWidgetItem* item);
    void add_instance_from_row(QListWidgetItem* item, LayerStyleEffectKind kind);
    void remove_selected_instance();
    int add_effect_instance(LayerStyleEffectKind kind, int index);
    int remove_effect_instance(LayerStyleEffectKind kind, int index);

    QWidget* parent_;
    const Layer& layer_;
    std::function<void(const LayerStyleSettings&)> preview_;
    PatternStore* pattern_store_;
    PatternLibrary* pattern_library_;
    const AppearanceDialogContext<LayerStyleSettings>* context_;

    std::unique_ptr<QDialog> dialog_;
    QListWidget* list_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QStackedWidget* pane_ = nullptr;
    QLabel* swatch_ = nullptr;
    QCheckBox* preview_check_ = nullptr;
    QPushButton* remove_button_ = nullptr;
    QTimer* swatch_timer_ = nullptr;
    OptionsPaneScreenCap* cap_ = nullptr;

    LayerStyleSettings initial_settings_;
    LayerStyle current_style_;
    std::vector<PatternResource> pending_patterns_;
    std::shared_ptr<AppearanceEdits<LayerStyleSettings>> edits_ =
        std::make_shared<AppearanceEdits<LayerStyleSettings>>();
    std::optional<LayerStyleSettings> baseline_settings_;
    std::vector<std::string> touched_properties_;
    bool loading_ = false;
    bool rebuilding_list_ = false;
    std::optional<LayerStyleSettings> swatch_request_;
    std::unique_ptr<CoalescedPreviewEmitter<LayerStyleSettings>> emitter_;
    bool handler_ready_ = false;
};

bool LayerStyleDialogRun::pattern_available(const std::string& id) const {
    if (id.empty()) {
        return false;
    }
    if (pattern_store_ != nullptr && pattern_store_->find(id) != nullptr) {
        return true;
    }
    if (pattern_library_ != nullptr &&
        pattern_library_->find_entry_by_pattern_id(QString::fromStdString(id)) != nullptr) {
        return true;
    }
    return is_bundled_pattern_id(id);
}

void LayerStyleDialogRun::build(GlobalLight light, std::optional<LayerStyleEffect> start_effect,
                                unsigned long start_instance, bool enable_start_effect,
                                LayerStyleStartPage start_page) {
    const auto started = std::chrono::steady_clock::now();
    initial_settings_ = layer_style_settings(layer_);
    initial_settings_.global_light = light;
    current_style_ = layer_.layer_style();

    dialog_ = std::make_unique<QDialog>(parent_);
    QDialog& dialog = *dialog_;
    dialog.setObjectName(QStringLiteral("velmorLayerStyleDialog"));
    dialog.resize(840, 560);
    auto* outer = new QVBoxLayout(&dialog);
    QVBoxLayout* content =
        install_dark_dialog_chrome(dialog, outer, tr_dialog("Layer Style"), DialogChromeCloseMode::ApplyAndClose);

    auto* name_row = new QHBoxLayout();
    name_row->addWidget(new QLabel(tr_dialog("Name:"), &dialog));
    auto* name_edit = new QLineEdit(QString::fromStdString(layer_.name()), &dialog);
    name_edit->setObjectName(QStringLiteral("layerStyleLayerNameEdit"));
    name_edit->setReadOnly(true);
    name_row->addWidget(name_edit, 1);
    content->addLayout(name_row);

    if (context_ != nullptr && context_->selected_count >= 2) {
        QString text = appearance_selection_summary(static_cast<int>(context_->selected_count),
                                                    static_cast<int>(context_->layer_settings.size()),
                                                    QString::fromStdString(layer_.name()), context_->summary_note);
        if (!context_->summary_notices.isEmpty()) {
            text += QLatin1Char('\n') + context_->summary_notices;
        }
        auto* summary = new QLabel(text, &dialog);
        summary->setObjectName(QStringLiteral("layerStyleSelectionSummary"));
        summary->setWordWrap(true);
        summary->setTextFormat(Qt::PlainText);
        content->addWidget(summary);
    }

    QStringList missing;
    for (const LayerPatternOverlay& overlay : layer_.layer_style().pattern_overlays) {
        if (!overlay.enabled || overlay.pattern_id.empty() || pattern_available(overlay.pattern_id)) {
            continue;
        }
        const QString name = QString::fromStdString(overlay.pattern_name.empty() ? overlay.pattern_id
                                                                                 : overlay.pattern_name);
        if (!missing.contains(name)) {
            missing.push_back(name);
        }
    }
    if (!missing.isEmpty()) {
        if (missing.size() > kMaxListedNames) {
            missing = missing.mid(0, kMaxListedNames);
            missing.push_back(QStringLiteral("…"));
        }
        content->addWidget(banner(&dialog, QStringLiteral("layerStyleMissingPatternWarning"),
                                  tr_dialog("Pattern \"%1\" is not embedded in this document, so the effect that "
                                            "references it cannot render until you choose another pattern.")
                                      .arg(missing.join(QStringLiteral("\", \""))),
                                  "warningBanner"));
    }

    auto* velmor_only = new QLabel(
        velmor_only_explanation(tr_dialog("renders a regular drop shadow at the Distance value")), &dialog);
    velmor_only->setObjectName(QStringLiteral("layerStyleVelmorOnlyBanner"));
    velmor_only->setWordWrap(true);
    velmor_only->setProperty("infoBanner", true);
    set_themed_style(*velmor_only,
                     QStringLiteral("QLabel#layerStyleVelmorOnlyBanner { background: @info_banner_bg; border: 1px "
                                    "solid @info_banner_border; border-radius: 3px; color: @info_banner_text; "
                                    "padding: 7px 9px; }"));
    velmor_only->hide();
    content->addWidget(velmor_only);

    if (layer_.blend_if_payload_status() == BlendIfPayloadStatus::unsupported) {
        auto* row = new QWidget(&dialog);
        row->setObjectName(QStringLiteral("layerStyleBlendIfUnsupportedWarningRow"));
        auto* row_layout = new QHBoxLayout(row);
        row_layout->setContentsMargins(8, 6, 8, 6);
        row_layout->setSpacing(8);
        auto* warning = new QLabel(tr_dialog("This layer contains Photoshop Blend If data for an unsupported color "
                                             "mode or payload shape. Velmor preserves it unchanged and does not "
                                             "preview it unless you replace it."),
                                   row);
        warning->setObjectName(QStringLiteral("layerStyleBlendIfUnsupportedWarning"));
        warning->setWordWrap(true);
        warning->setProperty("warningBanner", true);
        row_layout->addWidget(warning, 1);
        auto* replace = new QPushButton(tr_dialog("Replace with Editable Defaults"), row);
        replace->setObjectName(QStringLiteral("layerStyleBlendIfReplaceButton"));
        row_layout->addWidget(replace, 0, Qt::AlignVCenter);
        set_themed_style(*row, QStringLiteral("QWidget#layerStyleBlendIfUnsupportedWarningRow { background: "
                                              "@warning_banner_bg; border: 1px solid @warning_banner_border; "
                                              "border-radius: 3px; }"));
        content->addWidget(row);
    }
    const std::vector<std::uint8_t>& boundary = layer_.raw_psd_group_boundary_blending_ranges();
    if (!boundary.empty()) {
        const DecodedLayerBlendIf decoded = decode_layer_blend_if(boundary);
        if (decoded.status == BlendIfPayloadStatus::unsupported || !blend_if_is_identity(decoded.blend_if)) {
            content->addWidget(banner(&dialog, QStringLiteral("layerStyleBlendIfBoundaryWarning"),
                                      tr_dialog("This folder's closing PSD record contains separate Blend If data. "
                                                "Velmor preserves that boundary data unchanged; the controls below "
                                                "edit only the visible folder record."),
                                      "warningBanner"));
        }
    }

    auto* main_row = new QHBoxLayout();
    content->addLayout(main_row, 1);
    build_left_column(main_row);
    build_options_column(main_row);

    emitter_ = std::make_unique<CoalescedPreviewEmitter<LayerStyleSettings>>(
        dialog, [this](const LayerStyleSettings& settings) { deliver_preview(settings); });
    swatch_timer_ = new QTimer(&dialog);
    swatch_timer_->setObjectName(QStringLiteral("layerStyleSwatchTimer"));
    swatch_timer_->setSingleShot(true);
    swatch_timer_->setInterval(40);
    QObject::connect(swatch_timer_, &QTimer::timeout, &dialog, [this] { render_swatch(); });
    QObject::connect(preview_check_, &QCheckBox::toggled, &dialog, [this](bool) { settings_changed(true); });

    // The effect list, once every page exists.
    QObject::connect(list_, &QListWidget::itemSelectionChanged, &dialog, [this] { restyle_category_rows(); });
    QObject::connect(list_, &QListWidget::currentItemChanged, &dialog,
                     [this](QListWidgetItem* current, QListWidgetItem* previous) { row_changed(current, previous); });
    QObject::connect(list_, &QListWidget::itemChanged, &dialog, [this](QListWidgetItem* item) { check_changed(item); });
    QObject::connect(remove_button_, &QPushButton::clicked, &dialog, [this] { remove_selected_instance(); });
    rebuild_category_list(LayerStyleEffectKind::none, -1);
    load_effect_page(list_->currentItem());
    handler_ready_ = true;
    if (context_ != nullptr) {
        baseline_settings_ = current_settings(list_->currentItem());
    }

    // Start selection.
    if (start_effect.has_value()) {
        const int kind = static_cast<int>(layer_style_effect_kind(*start_effect));
        for (int row = 0; row < list_->count(); ++row) {
            QListWidgetItem* item = list_->item(row);
            if (item->data(effect_kind_role).toInt() == kind &&
                item->data(instance_index_role).toInt() == static_cast<int>(start_instance)) {
                list_->setCurrentItem(item);
                if (enable_start_effect && (item->flags() & Qt::ItemIsUserCheckable) &&
                    item->checkState() != Qt::Checked) {
                    item->setCheckState(Qt::Checked);
                }
                break;
            }
        }
    } else if (start_page == LayerStyleStartPage::styles) {
        for (int row = 0; row < list_->count(); ++row) {
            if (list_->item(row)->data(category_page_role).toInt() ==
                static_cast<int>(LayerStyleCategoryPage::style_presets)) {
                list_->setCurrentRow(row);
                break;
            }
        }
    }

    align_page_label_columns(*stack_);
    QTimer::singleShot(0, &dialog, [this] {
        align_page_label_columns(*stack_);
        for (QDialogButtonBox* box : dialog_->findChildren<QDialogButtonBox*>()) {
            equalize_dialog_button_widths(box);
        }
    });
    first_sizing();
    log_ui_profile("layer_style_dialog_build", elapsed_ms_since(started));
    draw_swatch(current_settings(list_->currentItem()));
}

void LayerStyleDialogRun::build_left_column(QHBoxLayout* main_row) {
    QDialog& dialog = *dialog_;
    auto* left = new QWidget(&dialog);
    auto* left_layout = new QVBoxLayout(left);
    left_layout->setContentsMargins(0, 0, 0, 0);
    left_layout->setSpacing(6);
    list_ = new QListWidget(left);
    list_->setObjectName(QStringLiteral("layerStyleCategoryList"));
    const int width = ui_text_length(230);
    list_->setMinimumWidth(width - 20);
    list_->setMaximumWidth(width);
    left_layout->addWidget(list_, 1);
    auto* bottom = new QHBoxLayout();
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(8);
    swatch_ = new QLabel(left);
    swatch_->setObjectName(QStringLiteral("layerStyleSwatch"));
    swatch_->setFixedSize(74, 74);
    swatch_->setAlignment(Qt::AlignCenter);
    swatch_->setToolTip(tr_dialog("The current style on a sample"));
    swatch_->setAccessibleName(tr_dialog("Style preview"));
    set_themed_style(*swatch_, QStringLiteral("QLabel#layerStyleSwatch { border: 1px solid @field_border; }"));
    bottom->addWidget(swatch_);
    auto* right = new QVBoxLayout();
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    auto* remove_row = new QHBoxLayout();
    remove_row->addStretch(1);
    remove_button_ = new QPushButton(left);
    remove_button_->setObjectName(QStringLiteral("layerStyleRemoveSelectedInstanceButton"));
    remove_button_->setIcon(dialog.style()->standardIcon(QStyle::SP_TrashIcon));
    remove_button_->setFixedSize(26, 24);
    remove_button_->setToolTip(tr_dialog("Remove Selected Instance"));
    remove_row->addWidget(remove_button_);
    right->addLayout(remove_row);
    right->addStretch(1);
    auto* preview_row = new QHBoxLayout();
    preview_row->setContentsMargins(0, 0, 0, 0);
    preview_check_ = new QCheckBox(tr_dialog("Preview"), left);
    preview_check_->setObjectName(QStringLiteral("layerStylePreviewCheck"));
    preview_check_->setChecked(true);
    preview_check_->setToolTip(tr_dialog("Show the changes on the canvas while this dialog is open"));
    preview_row->addWidget(preview_check_);
    preview_row->addStretch(1);
    right->addLayout(preview_row);
    bottom->addLayout(right, 1);
    left_layout->addLayout(bottom);
    main_row->addWidget(left, 0);
}

void LayerStyleDialogRun::build_options_column(QHBoxLayout* main_row) {
    QDialog& dialog = *dialog_;
    auto* column = new QWidget(&dialog);
    column->setObjectName(QStringLiteral("layerStyleOptionsColumn"));
    auto* column_layout = new QVBoxLayout(column);
    column_layout->setContentsMargins(0, 0, 0, 0);
    column_layout->setSpacing(6);
    pane_ = new QStackedWidget(column);
    pane_->setObjectName(QStringLiteral("layerStyleOptionsPane"));
    scroll_ = new QScrollArea(pane_);
    scroll_->setObjectName(QStringLiteral("layerStyleOptionsScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setStyleSheet(QStringLiteral(
        "QScrollArea#layerStyleOptionsScroll { background: transparent; }QScrollArea#layerStyleOptionsScroll > "
        "QWidget > QWidget { background: transparent; }"));
    stack_ = new QStackedWidget();
    stack_->setObjectName(QStringLiteral("layerStyleOptionsStack"));
    scroll_->setWidget(stack_);
    pane_->addWidget(scroll_);
    auto* styles_pane = new QWidget(pane_);
    styles_pane->setObjectName(QStringLiteral("layerStyleStylesPane"));
    auto* styles_layout = new QVBoxLayout(styles_pane);
    styles_layout->setContentsMargins(0, 0, 0, 10);
    pane_->addWidget(styles_pane);
    column_layout->addWidget(pane_, 1);

    // Each page is a titled box over an empty form until its controls exist.
    for (const PageName& page : kPages) {
        QVBoxLayout* page_layout = add_settings_page(*stack_, QString::fromLatin1(page.object_name));
        auto* box = new QGroupBox(tr_dialog(page.title));
        box->setObjectName(QString::fromLatin1(page.object_name) + QStringLiteral("Box"));
        new QFormLayout(box);
        page_layout->addWidget(box);
        page_layout->addStretch(1);
    }
    QObject::connect(stack_, &QStackedWidget::currentChanged, &dialog,
                     [this](int) { fit_options_stack_to_current_page(*stack_); });
    fit_options_stack_to_current_page(*stack_);

    auto* buttons_row = new QHBoxLayout();
    if (context_ != nullptr && context_->selected_count >= 2) {
        auto* apply_all = new QPushButton(tr_dialog("Apply All Settings to Selected Layers"), column);
        apply_all->setObjectName(QStringLiteral("layerStyleApplyAllButton"));
        buttons_row->addWidget(apply_all);
    }
    buttons_row->addStretch(1);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, column);
    equalize_dialog_button_widths(box);
    buttons_row->addWidget(box);
    auto* grip = new VisibleSizeGrip(column);
    grip->setObjectName(QStringLiteral("layerStyleSizeGrip"));
    buttons_row->addWidget(grip, 0, Qt::AlignBottom);
    column_layout->addLayout(buttons_row);
    preview_check_->setFixedHeight(std::max(buttons_row->sizeHint().height(), preview_check_->sizeHint().height()));
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    main_row->addWidget(column, 1);
}

void LayerStyleDialogRun::first_sizing() {
    QDialog& dialog = *dialog_;
    QScreen* screen = parent_ != nullptr && parent_->screen() != nullptr ? parent_->screen()
                                                                         : QGuiApplication::primaryScreen();
    for (QWidget* widget : dialog.findChildren<QWidget*>()) {
        widget->updateGeometry();
    }
    invalidate_layouts(dialog);
    const QSize full = options_stack_full_minimum_size(*stack_);
    scroll_->setMinimumSize(full);
    invalidate_layouts(dialog);
    QLayout* layout = dialog.layout();
    QSize minimum = layout->totalMinimumSize();
    cap_ = new OptionsPaneScreenCap(&dialog, scroll_, stack_);
    if (screen != nullptr) {
        const QRect available = screen->availableGeometry();
        cap_->max_dialog_height = std::max(available.height(), 360) - 40;
        cap_->preferred_height =
            std::min(available.height() < 695 ? 520 : available.height() * 3 / 4, cap_->max_dialog_height);
        const int width = std::min(dialog.width(), std::max(minimum.width(), available.width()));
        if (layout->hasHeightForWidth()) {
            minimum.setHeight(std::max(minimum.height(), layout->totalHeightForWidth(width)));
        }
        dialog.resize(width, std::min(cap_->preferred_height, dialog.height()));
        const int excess = std::max(0, minimum.height() - cap_->preferred_height);
        cap_->min_scroll_height = std::max(120, full.height() - excess);
        cap_->screen_width = available.width();
    } else {
        cap_->min_scroll_height = full.height();
    }
    cap_->stored_size = stored_layer_style_dialog_size();
    cap_->styles_views = dialog.findChild<QWidget*>(QStringLiteral("layerStyleStylesViews"));
    stack_->installEventFilter(cap_);
    dialog.installEventFilter(cap_);
    cap_->sync();
}

LayerStyleSettings LayerStyleDialogRun::current_settings(QListWidgetItem* /*row*/) const {
    LayerStyleSettings settings = initial_settings_;
    settings.style = current_style_;
    LayerStyle& style = settings.style;
    // The list is the control of every instance's enabled flag.
    for (int row = 0; row < list_->count(); ++row) {
        const QListWidgetItem* item = list_->item(row);
        if (!(item->flags() & Qt::ItemIsUserCheckable)) {
            continue;
        }
        const bool on = item->checkState() == Qt::Checked;
        const auto kind = static_cast<LayerStyleEffectKind>(item->data(effect_kind_role).toInt());
        const int index = item->data(instance_index_role).toInt();
        const auto bevel = [&]() -> LayerBevelEmboss* {
            if (style.bevels.empty()) {
                if (!on) {
                    return nullptr;
                }
                style.bevels.push_back(default_effect_record<LayerBevelEmboss>());
                style.bevels.front().enabled = false;
            }
            return &style.bevels.front();
        };
        const auto set = [&](auto& list, auto make) {
            if (static_cast<std::size_t>(std::max(index, 0)) < list.size() || on) {
                ensure_effect(list, index, make).enabled = on;
            }
        };
        switch (kind) {
            case LayerStyleEffectKind::bevel_emboss:
                if (style.bevels.empty() && on) {
                    style.bevels.push_back(default_effect_record<LayerBevelEmboss>());
                } else if (!style.bevels.empty()) {
                    style.bevels.front().enabled = on;
                }
                break;
            case LayerStyleEffectKind::bevel_contour:
                if (LayerBevelEmboss* b = bevel()) {
                    b->contour.enabled = on;
                }
                break;
            case LayerStyleEffectKind::bevel_texture:
                if (LayerBevelEmboss* b = bevel()) {
                    b->texture.enabled = on;
                }
                break;
            case LayerStyleEffectKind::stroke: set(style.strokes, &default_effect_record<LayerStroke>); break;
            case LayerStyleEffectKind::inner_shadow:
                set(style.inner_shadows, &default_effect_record<LayerInnerShadow>);
                break;
            case LayerStyleEffectKind::inner_glow:
                set(style.inner_glows, &default_effect_record<LayerInnerGlow>);
                break;
            case LayerStyleEffectKind::satin: set(style.satins, &default_effect_record<LayerSatin>); break;
            case LayerStyleEffectKind::color_overlay:
                set(style.color_overlays, &default_effect_record<LayerColorOverlay>);
                break;
            case LayerStyleEffectKind::gradient_overlay:
                set(style.gradient_fills, &default_effect_record<LayerGradientFill>);
                break;
            case LayerStyleEffectKind::outer_glow:
                set(style.outer_glows, &default_effect_record<LayerOuterGlow>);
                break;
            case LayerStyleEffectKind::drop_shadow:
                set(style.drop_shadows, &default_effect_record<LayerDropShadow>);
                break;
            case LayerStyleEffectKind::pattern_overlay:
                set(style.pattern_overlays, &default_effect_record<LayerPatternOverlay>);
                break;
            default: break;
        }
    }
    return settings;
}

void LayerStyleDialogRun::load_effect_page(QListWidgetItem* row) {
    if (row == nullptr) {
        return;
    }
    loading_ = true;
    const int page = row->data(category_page_role).toInt();
    if (page == static_cast<int>(LayerStyleCategoryPage::style_presets)) {
        pane_->setCurrentIndex(1);
    } else {
        pane_->setCurrentIndex(0);
    }
    stack_->setCurrentIndex(std::clamp(page, 0, stack_->count() - 1));
    const auto kind = static_cast<LayerStyleEffectKind>(row->data(effect_kind_role).toInt());
    const EffectVectorOps* ops = effect_vector_ops_for_kind(kind);
    remove_button_->setEnabled(ops != nullptr && ops->count(current_style_) != 0);
    loading_ = false;
}

void LayerStyleDialogRun::settings_changed(bool immediate) {
    if (!handler_ready_ || loading_ || rebuilding_list_) {
        return;
    }
    LayerStyleSettings settings = current_settings(list_->currentItem());
    if (context_ != nullptr) {
        const LayerStyleProperties table = layer_style_properties(settings);
        if (touched_properties_.empty()) {
            if (baseline_settings_.has_value()) {
                capture_appearance_edits(*edits_, table, *baseline_settings_, settings);
            }
        } else {
            capture_appearance_edits(*edits_, table, baseline_settings_.value_or(settings), settings,
                                     touched_properties_);
        }
        touched_properties_.clear();
        baseline_settings_ = settings;
        settings.edits = std::make_shared<const AppearanceEdits<LayerStyleSettings>>(*edits_);
    }
    current_style_ = settings.style;
    swatch_request_ = settings;
    if (!swatch_timer_->isActive()) {
        swatch_timer_->start();
    }
    LayerStyleSettings value = context_ != nullptr || preview_check_->isChecked() ? settings : initial_settings_;
    if (context_ != nullptr) {
        value.preview = preview_check_->isChecked();
    }
    if (immediate) {
        emitter_->flush(std::move(value));
    } else {
        emitter_->schedule(std::move(value));
    }
}

void LayerStyleDialogRun::deliver_preview(const LayerStyleSettings& settings) {
    if (pattern_store_ != nullptr) {
        for (const PatternResource& pattern : pending_patterns_) {
            pattern_store_->adopt(pattern);
        }
    }
    if (preview_) {
        preview_(settings);
    }
}

void LayerStyleDialogRun::render_swatch() {
    if (!swatch_request_.has_value()) {
        return;
    }
    LayerStyleSettings settings = std::move(*swatch_request_);
    swatch_request_.reset();
    draw_swatch(settings);
}

void LayerStyleDialogRun::draw_swatch(const LayerStyleSettings& settings) {
    std::vector<std::string> ids;
    collect_referenced_pattern_ids(settings.style, ids);
    std::vector<PatternResource> patterns;
    for (const std::string& id : ids) {
        if (const PatternResource* found = pattern_store_ != nullptr ? pattern_store_->find(id) : nullptr) {
            patterns.push_back(*found);
        } else if (pattern_library_ != nullptr) {
            if (std::optional<PatternResource> resource = pattern_library_->resource(QString::fromStdString(id))) {
                patterns.push_back(std::move(*resource));
            }
        }
    }
    psd::AslBlendSettings blend;
    blend.opacity = settings.opacity;
    blend.blend_mode = settings.blend_mode;
    blend.blend_if = settings.blend_if;
    blend.fill_opacity = settings.fill_opacity;
    const bool text = layer_.kind() == LayerKind::text;
    swatch_->setPixmap(render_style_preview(settings.style, blend, patterns, 72,
                                            text ? StylePreviewSample::text : StylePreviewSample::square));
}

void LayerStyleDialogRun::rebuild_category_list(LayerStyleEffectKind kind, int index) {
    rebuilding_list_ = true;
    const bool was_blocked = list_->blockSignals(true);
    for (int row = 0; row < list_->count(); ++row) {
        QListWidgetItem* item = list_->item(row);
        if (QWidget* widget = list_->itemWidget(item)) {
            list_->setItemWidget(item, nullptr);
            delete widget;
        }
    }
    list_->clear();
    int select_row = 0;
    const auto add = [&](const char* text, LayerStyleCategoryPage page, LayerStyleEffectKind k, int i, bool checked,
                         bool checkable, bool indented) {
        if (k == kind && i == index) {
            select_row = list_->count();
        }
        add_category_row(tr_dialog(text), page, k, i, checked, checkable, indented, select_row);
    };
    const LayerBevelEmboss* bevel = current_style_.bevels.empty() ? nullptr : &current_style_.bevels.front();
    add("Style Presets", LayerStyleCategoryPage::style_presets, LayerStyleEffectKind::none, -2, false, false, false);
    add("Blending Options", LayerStyleCategoryPage::blending_options, LayerStyleEffectKind::none, -1, false, false,
        false);
    add("Bevel & Emboss", LayerStyleCategoryPage::bevel_emboss, LayerStyleEffectKind::bevel_emboss, 0,
        bevel != nullptr && bevel->enabled, true, false);
    add("Contour", LayerStyleCategoryPage::bevel_contour, LayerStyleEffectKind::bevel_contour, 0,
        bevel != nullptr && bevel->contour.enabled, true, true);
    add("Texture", LayerStyleCategoryPage::bevel_texture, LayerStyleEffectKind::bevel_texture, 0,
        bevel != nullptr && bevel->texture.enabled && pattern_available(bevel->texture.pattern_id), true, true);
    const auto add_list = [&](const auto& list, const char* text, LayerStyleEffectKind k) {
        const auto page = static_cast<LayerStyleCategoryPage>(static_cast<int>(k));
        if (list.empty()) {
            add(text, page, k, 0, false, true, false);
        }
        for (std::size_t i = 0; i < list.size(); ++i) {
            add(text, page, k, static_cast<int>(i), list[i].enabled, true, false);
        }
    };
    add_list(current_style_.strokes, "Stroke", LayerStyleEffectKind::stroke);
    add_list(current_style_.inner_shadows, "Inner Shadow", LayerStyleEffectKind::inner_shadow);
    add_list(current_style_.inner_glows, "Inner Glow", LayerStyleEffectKind::inner_glow);
    add_list(current_style_.satins, "Satin", LayerStyleEffectKind::satin);
    add_list(current_style_.color_overlays, "Color Overlay", LayerStyleEffectKind::color_overlay);
    add_list(current_style_.gradient_fills, "Gradient Overlay", LayerStyleEffectKind::gradient_overlay);
    add_list(current_style_.pattern_overlays, "Pattern Overlay", LayerStyleEffectKind::pattern_overlay);
    add_list(current_style_.outer_glows, "Outer Glow", LayerStyleEffectKind::outer_glow);
    add_list(current_style_.drop_shadows, "Drop Shadow", LayerStyleEffectKind::drop_shadow);
    list_->setCurrentRow(list_->count() < 2 ? 0 : std::clamp(select_row, 0, list_->count() - 1));
    restyle_category_rows();
    fit_category_list_width();
    QTimer::singleShot(0, dialog_.get(), [this] { fit_category_list_width(); });
    rebuilding_list_ = false;
    list_->blockSignals(was_blocked);
}

void LayerStyleDialogRun::add_category_row(const QString& text, LayerStyleCategoryPage page,
                                           LayerStyleEffectKind kind, int index, bool checked, bool checkable,
                                           bool indented, int& /*select_row*/) {
    auto* item = new QListWidgetItem(text, list_);
    item->setData(category_page_role, static_cast<int>(page));
    item->setData(effect_kind_role, static_cast<int>(kind));
    item->setData(instance_index_role, index);
    const KindNames names = kind_names(kind);
    if (checkable) {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    } else {
        item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
    }
    auto* row = new QWidget(list_);
    row->setObjectName(QStringLiteral("layerStyleCategoryRow"));
    row->setAttribute(Qt::WA_StyledBackground);
    row->setMinimumHeight(30);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(indented ? 28 : 10, 0, 10, 0);
    layout->setSpacing(4);
    QCheckBox* check = nullptr;
    if (checkable) {
        check = new QCheckBox(row);
        check->setObjectName(numbered_object_name(QString::fromLatin1(names.check), index));
        check->setChecked(checked);
        check->setMinimumHeight(24);
        layout->addWidget(check, 0, Qt::AlignVCenter);
    }
    auto* label = new QLabel(text, row);
    label->setMinimumHeight(24);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(label, 1, Qt::AlignVCenter);
    if (multi_instance(kind)) {
        auto* add_button = new QPushButton(QStringLiteral("+"), row);
        add_button->setObjectName(numbered_object_name(QString::fromLatin1(names.add), index));
        add_button->setToolTip(tr_dialog(names.add_tip));
        configure_compact_symbol_button(add_button);
        layout->addWidget(add_button, 0, Qt::AlignVCenter);
        QObject::connect(add_button, &QPushButton::clicked, dialog_.get(),
                         [this, item, kind] { add_instance_from_row(item, kind); });
    }
    item->setSizeHint(QSize(0, 30));
    list_->setItemWidget(item, row);
    if (check != nullptr) {
        QObject::connect(check, &QCheckBox::toggled, dialog_.get(), [this, item](bool on) {
            item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
            list_->setCurrentItem(item);
        });
    }
}

void LayerStyleDialogRun::restyle_category_rows() {
    for (int row = 0; row < list_->count(); ++row) {
        QListWidgetItem* item = list_->item(row);
        if (QWidget* widget = list_->itemWidget(item)) {
            set_themed_style(*widget, QString::fromLatin1(item->isSelected() ? kSelectedRowStyle : kPlainRowStyle));
        }
    }
}

void LayerStyleDialogRun::fit_category_list_width() {
    int width = 0;
    for (int row = 0; row < list_->count(); ++row) {
        if (QWidget* widget = list_->itemWidget(list_->item(row))) {
            width = std::max(width, widget->sizeHint().width());
        }
    }
    width += 2 * list_->frameWidth();
    if (width > list_->minimumWidth()) {
        list_->setMinimumWidth(width);
        list_->setMaximumWidth(std::max(width, list_->maximumWidth()));
    }
}

void LayerStyleDialogRun::row_changed(QListWidgetItem* current, QListWidgetItem* previous) {
    if (loading_ || rebuilding_list_) {
        return;
    }
    if (previous != nullptr) {
        current_style_ = current_settings(previous).style;
    }
    load_effect_page(current);
    settings_changed(true);
}

void LayerStyleDialogRun::check_changed(QListWidgetItem* item) {
    if (context_ != nullptr && !rebuilding_list_ && !loading_) {
        const auto kind = static_cast<LayerStyleEffectKind>(item->data(effect_kind_role).toInt());
        touched_properties_ = {effect_property_prefix(kind, item->data(instance_index_role).toInt()) + ".enabled"};
    }
    if (QWidget* widget = list_->itemWidget(item)) {
        if (auto* check = widget->findChild<QCheckBox*>()) {
            const QSignalBlocker blocker(check);
            check->setChecked(item->checkState() == Qt::Checked);
        }
    }
    settings_changed(true);
}

void LayerStyleDialogRun::add_instance_from_row(QListWidgetItem* item, LayerStyleEffectKind kind) {
    const LayerStyle style = current_settings(list_->currentItem()).style;
    const int index = item->data(instance_index_role).toInt();
    // The rebuild deletes the clicked button, so it runs after the click.
    QTimer::singleShot(0, dialog_.get(), [this, style, kind, index] {
        current_style_ = style;
        const int n = add_effect_instance(kind, index);
        rebuild_category_list(kind, n);
        load_effect_page(list_->currentItem());
        settings_changed(true);
    });
}

void LayerStyleDialogRun::remove_selected_instance() {
    QListWidgetItem* row = list_->currentItem();
    if (row == nullptr) {
        return;
    }
    const auto kind = static_cast<LayerStyleEffectKind>(row->data(effect_kind_role).toInt());
    if (!multi_instance(kind)) {
        return;
    }
    current_style_ = current_settings(row).style;
    const int n = remove_effect_instance(kind, row->data(instance_index_role).toInt());
    rebuild_category_list(kind, n);
    load_effect_page(list_->currentItem());
    settings_changed(true);
}

int LayerStyleDialogRun::add_effect_instance(LayerStyleEffectKind kind, int index) {
    const EffectVectorOps* ops = effect_vector_ops_for_kind(kind);
    if (ops == nullptr) {
        return 0;
    }
    if (context_ != nullptr) {
        const LayerStyle copy = current_style_;
        edits_->append({std::string(), [ops, copy, index](LayerStyleSettings& s) {
                            ops->replay_add_instance(s.style, copy, index);
                        }});
    }
    return ops->add_instance(current_style_, index);
}

int LayerStyleDialogRun::remove_effect_instance(LayerStyleEffectKind kind, int index) {
    const EffectVectorOps* ops = effect_vector_ops_for_kind(kind);
    if (ops == nullptr) {
        return 0;
    }
    if (context_ != nullptr) {
        edits_->append(
            {std::string(), [ops, index](LayerStyleSettings& s) { (void)ops->remove_instance(s.style, index); }});
    }
    return ops->remove_instance(current_style_, index);
}

std::optional<LayerStyleSettings> LayerStyleDialogRun::run() {
    QDialog& dialog = *dialog_;
    const auto started = std::chrono::steady_clock::now();
    const int result = run_non_modal_dialog(dialog);
    const QSize last = cap_->last_size;
    if (last.width() >= 0 && last.height() >= 0 && dialog.size() != last) {
        set_stored_layer_style_dialog_size(dialog.size());
    }
    log_ui_profile("layer_style_dialog_exec", elapsed_ms_since(started));
    if (result != QDialog::Accepted) {
        return std::nullopt;
    }
    if (pattern_store_ != nullptr) {
        for (const PatternResource& pattern : pending_patterns_) {
            pattern_store_->adopt(pattern);
        }
    }
    LayerStyleSettings settings = current_settings(list_->currentItem());
    if (context_ != nullptr) {
        settings.edits = std::make_shared<const AppearanceEdits<LayerStyleSettings>>(*edits_);
    }
    return settings;
}

}  // namespace

LayerStyleEffectKind layer_style_effect_kind(LayerStyleEffect effect) noexcept {
    switch (effect) {
        case LayerStyleEffect::bevel_emboss: return LayerStyleEffectKind::bevel_emboss;
        case LayerStyleEffect::stroke: return LayerStyleEffectKind::stroke;
        case LayerStyleEffect::inner_shadow: return LayerStyleEffectKind::inner_shadow;
        case LayerStyleEffect::inner_glow: return LayerStyleEffectKind::inner_glow;
        case LayerStyleEffect::satin: return LayerStyleEffectKind::satin;
        case LayerStyleEffect::color_overlay: return LayerStyleEffectKind::color_overlay;
        case LayerStyleEffect::gradient_overlay: return LayerStyleEffectKind::gradient_overlay;
        case LayerStyleEffect::pattern_overlay: return LayerStyleEffectKind::pattern_overlay;
        case LayerStyleEffect::outer_glow: return LayerStyleEffectKind::outer_glow;
        case LayerStyleEffect::drop_shadow: return LayerStyleEffectKind::drop_shadow;
    }
    return LayerStyleEffectKind::none;
}

std::string effect_property_prefix(LayerStyleEffectKind kind, int index) {
    if (kind == LayerStyleEffectKind::bevel_contour) {
        return "bevels.0.contour";
    }
    if (kind == LayerStyleEffectKind::bevel_texture) {
        return "bevels.0.texture";
    }
    const std::string name = list_name(kind);
    if (name.empty()) {
        return {};
    }
    return name + "." + std::to_string(std::max(index, 0));
}

QString numbered_object_name(const QString& base, int index) {
    return index <= 0 ? base : base + QString::number(index + 1);
}

const EffectVectorOps* effect_vector_ops_for_kind(LayerStyleEffectKind kind) noexcept {
    switch (kind) {
        case LayerStyleEffectKind::stroke: return ops_of<LayerStroke, &LayerStyle::strokes>();
        case LayerStyleEffectKind::inner_shadow: return ops_of<LayerInnerShadow, &LayerStyle::inner_shadows>();
        case LayerStyleEffectKind::inner_glow: return ops_of<LayerInnerGlow, &LayerStyle::inner_glows>();
        case LayerStyleEffectKind::satin: return ops_of<LayerSatin, &LayerStyle::satins>();
        case LayerStyleEffectKind::color_overlay: return ops_of<LayerColorOverlay, &LayerStyle::color_overlays>();
        case LayerStyleEffectKind::gradient_overlay: return ops_of<LayerGradientFill, &LayerStyle::gradient_fills>();
        case LayerStyleEffectKind::outer_glow: return ops_of<LayerOuterGlow, &LayerStyle::outer_glows>();
        case LayerStyleEffectKind::drop_shadow: return ops_of<LayerDropShadow, &LayerStyle::drop_shadows>();
        case LayerStyleEffectKind::pattern_overlay:
            return ops_of<LayerPatternOverlay, &LayerStyle::pattern_overlays>();
        default: return nullptr;
    }
}

QSize LayerStyleSettingsPage::sizeHint() const { return active ? QWidget::sizeHint() : QSize(0, 0); }

QSize LayerStyleSettingsPage::minimumSizeHint() const {
    return active ? QWidget::minimumSizeHint() : QSize(0, 0);
}

int LayerStyleSettingsPage::heightForWidth(int width) const { return active ? QWidget::heightForWidth(width) : 0; }

QVBoxLayout* add_settings_page(QStackedWidget& stack, const QString& object_name) {
    auto* page = new LayerStyleSettingsPage(&stack);
    page->setObjectName(object_name);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    stack.addWidget(page);
    return layout;
}

void fit_options_stack_to_current_page(QStackedWidget& stack) {
    for (int i = 0; i < stack.count(); ++i) {
        if (auto* page = dynamic_cast<LayerStyleSettingsPage*>(stack.widget(i))) {
            const bool active = i == stack.currentIndex();
            if (page->active != active) {
                page->active = active;
                page->updateGeometry();
            }
        }
    }
    if (stack.layout() != nullptr) {
        stack.layout()->invalidate();
    }
    stack.updateGeometry();
}

QSize options_stack_full_minimum_size(const QStackedWidget& stack) {
    QSize largest(0, 0);
    for (int i = 0; i < stack.count(); ++i) {
        QWidget* page = stack.widget(i);
        QSize size;
        if (dynamic_cast<LayerStyleSettingsPage*>(page) != nullptr) {
            size = page->QWidget::minimumSizeHint().expandedTo(page->minimumSize());
        } else {
            size = page->minimumSizeHint();
        }
        largest = largest.expandedTo(size);
    }
    const QMargins margins = stack.contentsMargins();
    return {largest.width() + margins.left() + margins.right(), largest.height() + margins.top() + margins.bottom()};
}

void align_page_label_columns(QWidget& widget) {
    std::vector<QWidget*> labels;
    int widest = 0;
    for (QFormLayout* form : widget.findChildren<QFormLayout*>()) {
        for (int row = 0; row < form->rowCount(); ++row) {
            QLayoutItem* item = form->itemAt(row, QFormLayout::LabelRole);
            QWidget* label = item != nullptr ? item->widget() : nullptr;
            if (label == nullptr) {
                continue;
            }
            label->setMinimumWidth(0);
            labels.push_back(label);
            widest = std::max(widest, label->sizeHint().width());
        }
    }
    for (QWidget* label : labels) {
        label->setMinimumWidth(widest);
    }
}

OptionsPaneScreenCap::OptionsPaneScreenCap(QDialog* dialog_in, QScrollArea* scroll_in, QStackedWidget* stack_in)
    : QObject(scroll_in), dialog(dialog_in), scroll(scroll_in), stack(stack_in) {}

void OptionsPaneScreenCap::sync() {
    const QSize full = options_stack_full_minimum_size(*stack);
    if (ready) {
        const int previous = last_stack_height;
        last_stack_height = full.height();
        const int viewport = scroll->viewport()->height();
        if (dialog->isVisible() && full.height() > previous && viewport >= previous) {
            const int need = full.height() - viewport;
            if (need > 0) {
                int height = dialog->height() + need;
                if (screen_width > 0 && max_dialog_height > 0) {
                    height = std::max(dialog->height(), std::min(height, max_dialog_height));
                }
                dialog->resize(dialog->width(), height);
                last_size = dialog->size();
            }
        }
    }
    QSize minimum;
    if (ready || min_scroll_height < full.height()) {
        minimum = QSize(full.width() + scroll->verticalScrollBar()->sizeHint().width(),
                        ready ? std::min(full.height(), 120) : min_scroll_height);
    } else {
        minimum = full;
    }
    if (max_scroll_width > 0) {
        minimum.setWidth(std::min(minimum.width(), max_scroll_width));
    }
    if (scroll->minimumSize() != minimum) {
        scroll->setMinimumSize(minimum);
    }
}

void OptionsPaneScreenCap::refresh_dialog_minimum() {
    for (QWidget* widget = scroll; widget != nullptr && widget != dialog; widget = widget->parentWidget()) {
        widget->updateGeometry();
    }
    invalidate_layouts(*dialog);
    if (dialog->layout() != nullptr) {
        dialog->layout()->activate();
    }
}

bool OptionsPaneScreenCap::eventFilter(QObject* watched, QEvent* event) {
    if (watched == stack && event->type() == QEvent::LayoutRequest) {
        sync();
    } else if (watched == dialog && event->type() == QEvent::Show && !shown) {
        shown = true;
        QLayout* layout = dialog->layout();
        if (screen_width > 0 && max_dialog_height > 0 && layout != nullptr) {
            layout->activate();
            const int target = preferred_height > 0 ? std::min(preferred_height, max_dialog_height)
                                                    : max_dialog_height;
            const int excess_height = dialog->height() - target;
            const int excess_width = dialog->width() - screen_width;
            if (excess_height > 0 || excess_width > 0) {
                if (excess_height > 0) {
                    min_scroll_height =
                        std::max(120, std::min(scroll->minimumHeight() - excess_height, min_scroll_height));
                }
                if (excess_width > 0) {
                    max_scroll_width = std::max(120, scroll->minimumWidth() - excess_width);
                    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
                }
                sync();
                refresh_dialog_minimum();
                dialog->resize(excess_width > 0 ? std::max(dialog->minimumWidth(), screen_width) : dialog->width(),
                               excess_height > 0 ? std::max(dialog->minimumHeight(), target) : dialog->height());
            }
        }
        if (layout != nullptr) {
            const QSize full = options_stack_full_minimum_size(*stack);
            last_stack_height = full.height();
            if (screen_width > 0 && max_dialog_height > 0 && max_scroll_width == 0) {
                const int need = scroll->verticalScrollBar()->sizeHint().width() + full.width() -
                                 scroll->minimumWidth();
                const int room = std::max(0, screen_width - dialog->minimumSizeHint().width());
                if (need > room) {
                    max_scroll_width = std::max(120, room + scroll->minimumWidth());
                    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
                }
            }
            ready = true;
            if (styles_views) {
                styles_views->setMinimumHeight(std::min(styles_views_max_min_height, styles_views->minimumHeight()));
            }
            sync();
            refresh_dialog_minimum();
            if (stored_size.width() >= 0 && stored_size.height() >= 0) {
                QSize size = stored_size;
                if (screen_width > 0 && max_dialog_height > 0) {
                    size = size.boundedTo(QSize(screen_width, max_dialog_height));
                }
                size = size.expandedTo(dialog->minimumSizeHint());
                dialog->resize(size);
            }
        }
        last_size = dialog->size();
    }
    return QObject::eventFilter(watched, event);
}

std::optional<LayerStyleSettings> request_layer_style_settings(
    QWidget* parent, const Layer& layer, const std::function<void(const LayerStyleSettings&)>& preview,
    PatternStore* pattern_store, PatternLibrary* pattern_library, StyleLibrary* /*style_library*/,
    const std::function<void(const QString&, const PixelBuffer&)>& /*open_pattern_as_image*/,
    GradientLibrary* /*gradient_library*/, RgbColor /*foreground*/, RgbColor /*background*/,
    const AppearanceDialogContext<LayerStyleSettings>* context, BitDepth /*bit_depth*/,
    std::optional<LayerStyleEffect> start_effect, unsigned long start_instance, bool enable_start_effect,
    ContourLibrary* /*contour_library*/, GlobalLight global_light, LayerStyleStartPage start_page) {
    // An agent's run gets nothing, and nothing is built or stored for it.
    if (const MainWindow* window = window_of(parent); window != nullptr && window->unattended_automation()) {
        return std::nullopt;
    }
    LayerStyleDialogRun run(parent, layer, preview, pattern_store, pattern_library, context);
    run.build(global_light, start_effect, start_instance, enable_start_effect, start_page);
    return run.run();
}

}  // namespace velmor::ui
