/*
 * Runs the dialog in which a user builds a stack of filter steps, and hands back a recipe, a
 * notice that the stack was empty, or the default result after a cancel. The catalogue, saved
 * looks, effect list, parameter editor and preview overlays write to one shared stack; their
 * handlers then refresh the widgets, restart a short render timer and pass the recipe to the
 * canvas callback. Rendered previews return through a shared state object with the step frames the
 * overlays need. Thumbnails are made one at a time on a worker and count only while their
 * generation is current. Both render states must be closed before the widgets go, because their
 * callbacks reach into the dialog.
 */
#include "ui/menus/filter_gallery_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <exception>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "filters/builtin/builtin_filter_looks.h"
#include "filters/builtin/smart_filter_mapping.h"
#include "ui/dialogs/blend_mode_combo.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/measurement_unit.h"
#include "ui/filters/filter_dialog_description.h"
#include "ui/filters/filter_parameter_panel.h"
#include "ui/filters/preview_spatial_overlays.h"
#include "ui/filters/zoomable_image_preview.h"
#include "ui/menus/filter_menus.h"
#include "ui/presets/filter_look_library.h"
#include "ui/shell/background_workers.h"
#include "ui/shell/localization.h"
#include "ui/shell/preferences.h"
#include "ui/shell/themed_style.h"
#include "ui/shell/ui_text_size.h"

namespace velmor::ui {

namespace {

// Under this role the Original tile holds an empty string, and the handlers read an empty id as
// "no filter". A filter tile must therefore carry a non-empty id here, or choosing it would clear
// the stack.
constexpr int kFilterIdRole = Qt::UserRole + 1;
// True means the pump has nothing left to do for the tile, which also covers a filter that failed
// and kept its placeholder. Setting it back to false queues the tile for a new render.
constexpr int kThumbnailReadyRole = Qt::UserRole + 2;
constexpr int kCategoryRole = Qt::UserRole + 3;
// Used on rows of the applied effects list, not on catalogue tiles. It ties a row to its stack
// entry by id, so the link survives reordering and reallocation of the stack.
constexpr int kEntryIdRole = Qt::UserRole + 4;
constexpr int kThumbnailExactRole = Qt::UserRole + 5;
constexpr int kSmartFilterRole = Qt::UserRole + 6;

// Sets the order of both the tiles and the category combo. A category missing from this list, as
// Adjustments is, gives neither a tile nor a combo item, whatever the registry contains.
constexpr auto kGalleryCategoryOrder = std::to_array<FilterCategory>(
    {FilterCategory::PhotoLooks, FilterCategory::Blur, FilterCategory::Sharpen, FilterCategory::Distort,
     FilterCategory::Noise, FilterCategory::Pixelate, FilterCategory::Stylize, FilterCategory::Render,
     FilterCategory::Artistic});

const QColor kSmartFilterBadgeBorder(156, 207, 255);
const QColor kSmartFilterBadgeFill(20, 115, 230);

QString tr(const char* text) { return QCoreApplication::translate("FilterGallery", text); }

// These keys are stored in the settings as the chosen category and compared with the combo's data,
// so they must stay stable and untranslated. The search also matches them with underscores turned
// into spaces, so "photo looks" finds photo_looks.
QString category_key(FilterCategory category) {
    switch (category) {
        case FilterCategory::Adjustments: return QStringLiteral("adjustment");
        case FilterCategory::PhotoLooks: return QStringLiteral("photo_looks");
        case FilterCategory::Blur: return QStringLiteral("blur");
        case FilterCategory::Sharpen: return QStringLiteral("sharpen");
        case FilterCategory::Distort: return QStringLiteral("distort");
        case FilterCategory::Noise: return QStringLiteral("noise");
        case FilterCategory::Pixelate: return QStringLiteral("pixelate");
        case FilterCategory::Stylize: return QStringLiteral("stylize");
        case FilterCategory::Render: return QStringLiteral("render");
        case FilterCategory::Artistic: return QStringLiteral("artistic");
    }
    // Reached just for a value outside the cases above; it gives such a filter a key that the
    // category combo does not offer.
    return QStringLiteral("uncategorized");
}

// A filter needs an executor to be offered, since without one there is nothing to render. The
// category is passed in so that the constructor can collect the filters one category at a time and
// keep registry order within it.
bool offered_in_gallery(const FilterDefinition& definition, FilterCategory category) {
    return !is_adjustment_only_filter(definition) && static_cast<bool>(definition.catalog.executor) &&
           definition.catalog.category == category;
}

// Draws a checkerboard, then the image centred on it, then the optional badge. A null image leaves
// the bare checkerboard, which serves as the placeholder until a thumbnail is rendered or when the
// filter fails.
QIcon thumbnail_icon(const QImage& image, bool badge) {
    // The canvas starts with undefined pixels, so the checkerboard has to cover it completely: 13
    // columns of 10 give 130 for a width of 128, and 8 rows give 80 for a height of 78.
    QImage canvas(128, 78, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    const QColor light(218, 220, 224);
    const QColor dark(184, 187, 192);
    for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 13; ++column) {
            painter.fillRect(column * 10, row * 10, 10, 10, (row + column) % 2 == 0 ? light : dark);
        }
    }
    if (!image.isNull()) {
        // Keeping the aspect ratio leaves a margin on one axis, which is split evenly. A 180 by
        // 120 image is limited by its height, becomes 117 by 78 and is drawn at x = (128 - 117) /
        // 2 = 5, y = 0.
        const QImage scaled = image.scaled(128, 78, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        painter.drawImage((128 - scaled.width()) / 2, (78 - scaled.height()) / 2, scaled);
    }
    if (badge) {
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(101, 60, 24, 15);
        painter.setPen(QPen(kSmartFilterBadgeBorder, 1.0));
        painter.setBrush(kSmartFilterBadgeFill);
        painter.drawRoundedRect(box, 3, 3);
        QFont font = painter.font();
        font.setPointSize(8);
        font.setWeight(QFont::Bold);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(box, Qt::AlignCenter, QStringLiteral("SF"));
    }
    // Painting has to end before the image is converted, so that the painter no longer holds the
    // canvas.
    painter.end();
    return QIcon(QPixmap::fromImage(canvas));
}

QIcon favorite_icon(bool on) {
    QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPolygonF star;
    // Ten corners, 36 degrees apart, alternate between the outer radius 8 and the inner radius
    // 3.6. Taking off pi / 2 turns the first one to the top: i = 0 gives (10, 2), and i = 1 gives
    // about (12.1, 7.1).
    for (int i = 0; i < 10; ++i) {
        const double angle = i * std::numbers::pi / 5.0 - std::numbers::pi / 2.0;
        const double radius = i % 2 == 0 ? 8.0 : 3.6;
        star << QPointF(10.0 + radius * std::cos(angle), 10.0 + radius * std::sin(angle));
    }
    const QColor gold(255, 202, 58);
    painter.setPen(QPen(on ? gold : QColor(205, 207, 211), 1.4));
    painter.setBrush(on ? gold : QColor(Qt::black));
    painter.drawPolygon(star);
    painter.end();
    return QIcon(QPixmap::fromImage(image));
}

QIcon warning_icon() {
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(120, 90, 20), 1.0));
    painter.setBrush(QColor(255, 202, 58));
    painter.drawPolygon(QPolygonF{QPointF(8, 1.5), QPointF(15, 14.5), QPointF(1, 14.5)});
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(60, 45, 10));
    painter.drawRect(QRectF(7.2, 5.5, 1.6, 5.0));
    painter.drawEllipse(QRectF(7.2, 11.5, 1.6, 1.6));
    painter.end();
    return QIcon(QPixmap::fromImage(image));
}

// Items taken out of a list are deleted after the current event, so a
// rebuild inside the list's own signal never frees what the signal holds.
void take_all_items_later(QListWidget& list) {
    // Taking from the end avoids shifting the remaining rows. takeItem passes ownership to the
    // caller, so the pointers gathered here must be deleted by the timer below.
    std::vector<QListWidgetItem*> taken;
    while (list.count() > 0) {
        taken.push_back(list.takeItem(list.count() - 1));
    }
    if (taken.empty()) {
        return;
    }
    // The timer is bound to the application rather than to the list, so the items are still
    // deleted when the dialog closes before the event loop comes round again.
    QTimer::singleShot(0, qApp, [taken = std::move(taken)] {
        for (QListWidgetItem* item : taken) {
            delete item;
        }
    });
}

// One step of the stack as the dialog edits it. The id is what a recipe entry lacks: two copies of
// the same filter differ by it, and list rows, editor callbacks and rendered frames use it to find
// their entry after the stack has changed.
struct GalleryRecipeEntry {
    std::uint64_t id = 0;
    FilterInvocation invocation;
    bool enabled = true;
    double opacity = 1.0;
    BlendMode blend_mode = BlendMode::normal;
};

// What a thumbnail job reports. A cancelled job leaves its tile waiting for another attempt, while
// a failed one marks the tile as done with the placeholder still on it; exact tells whether the
// image came from the caller's exact render instead of the small proxy.
struct ThumbnailOutcome {
    QImage image;
    bool exact = false;
    bool cancelled = false;
    bool failed = false;
};

// Shared by the gallery and its worker jobs, so a job that finishes after the dialog is gone still
// has valid state to look at. The two flags are touched on the GUI thread alone; generation is
// atomic because the progress callback compares it on the worker.
struct GalleryThumbnailRenderState {
    bool closed = false;
    bool busy = false;
    std::atomic<std::uint64_t> generation{0};
    // Set while the dialog is open; the results reach the gallery through it.
    std::function<void(std::uint64_t, const std::string&, const ThumbnailOutcome&)> deliver;
};

// Owns the dialog, the filter stack and both preview pipelines for one opening of the gallery.
// Construct it, call run() once and drop it: run() closes the renders, so afterwards no preview or
// thumbnail would arrive. It cannot be copied, since its callbacks capture this.
class Gallery {
public:
    Gallery(QWidget* parent, const PixelBuffer& source, Rect rect, const FilterSelection& selection,
            const FilterRegistry& registry, RgbColor foreground, RgbColor background,
            std::function<void(const VisualFilterGalleryPreview&)> canvas_preview, FilterLookLibrary* looks,
            ExactFilterRender render, std::function<void(const VisualFilterGalleryExactPreview&)> exact_preview,
            GalleryTargetContext target);
    ~Gallery();
    Gallery(const Gallery&) = delete;
    Gallery& operator=(const Gallery&) = delete;

    VisualFilterGalleryResult run();

private:
    // Construction.
    void build_widgets();
    void create_tiles();
    void connect_signals();

    // Catalogue and looks.
    [[nodiscard]] bool is_gallery_filter(const std::string& id) const;
    [[nodiscard]] QString current_tile_filter_id() const;
    [[nodiscard]] QString focused_filter_id() const;
    void apply_catalog_filter();
    void refresh_favorite_button();
    void favorite_toggled(bool checked);
    void store_favorites(QSettings& settings) const;
    void rebuild_saved_looks(const QString& id);
    void refresh_look_buttons();
    void look_chosen();
    void save_look_clicked();
    void rename_look_clicked();
    void delete_look_clicked();
    [[nodiscard]] std::optional<QString> ask_look_name(const QString& title, const QString& initial,
                                                       const QString& ok_text);
    void show_look_error(const QString& title, FilterLookLibraryError error, const QString& verb);
    [[nodiscard]] bool look_supported(const FilterRecipe& recipe) const;

    // Applied effects.
    [[nodiscard]] FilterRecipe stack_recipe() const;
    [[nodiscard]] GalleryRecipeEntry* selected_entry();
    [[nodiscard]] GalleryRecipeEntry* entry_with_id(std::uint64_t id);
    void rebuild_list();
    void sync_effect_controls();
    void finish_stack_change(bool sync_catalog, bool reset_look);
    void sync_catalog_to_selection();
    void reset_saved_look();
    void choose_filter();
    void catalog_clicked(QListWidgetItem* item);
    void select_effect(QListWidgetItem* current);
    void effect_checked(QListWidgetItem* item);
    void rows_moved();
    void apply_blend_and_opacity();
    void duplicate_effect();
    void remove_effect();
    void reset_effect();
    void rebuild_parameter_editor();
    void parameters_edited(std::uint64_t id, const FilterParameterPanel::Changes& changes);
    void refresh_smart_object_notes();
    [[nodiscard]] FilterParameterPanelOptions panel_options() const;

    // Previews and thumbnails.
    void schedule_preview();
    void render_request();
    void show_unfiltered();
    void preview_rendered(FilterProxyRender render, FilterRecipe recipe, std::vector<std::uint64_t> ids,
                          std::string filter_id);
    void before_pressed();
    void update_zoom_label();
    void send_canvas_preview();
    void send_exact_preview();
    void refresh_overlays();
    void clear_frames_and_overlays();
    // The selected entry of an overlay drag, its description and frames, with
    // the dragged centre already written into its parameters.
    struct OverlayDragTarget {
        GalleryRecipeEntry* entry;
        FilterDialogDescription description;
        FilterOverlayGeometry geometry;
    };
    std::optional<OverlayDragTarget> overlay_drag_target(QPointF center);
    void center_radius_dragged(const NormalizedCenterRadiusOverlay& overlay, bool final);
    void tilt_shift_dragged(const NormalizedTiltShiftOverlay& overlay, bool final);
    bool write_overlay_value(const FilterDialogDescription& description, FilterParameterPresentation presentation,
                             double value, GalleryRecipeEntry& entry);
    void stop_render_for_drag();
    void invalidate_thumbnail(const std::string& filter_id);
    void restart_thumbnails();
    void continue_thumbnails();
    void pump_thumbnails();
    void thumbnail_rendered(std::uint64_t generation, const std::string& filter_id, const ThumbnailOutcome& outcome);
    void close_renders();

    // A reference, so the caller's pixels must outlive the gallery. After construction it is read
    // just for its size, when a built-in look is fitted to the image.
    const PixelBuffer& source_;
    Rect rect_;
    // Also a reference, and gallery_filters_ points at definitions inside it, so the registry must
    // stay in place and unchanged while the gallery exists. Background work uses registry_copy_
    // instead.
    const FilterRegistry& registry_;
    RgbColor foreground_;
    RgbColor background_;
    std::function<void(const VisualFilterGalleryPreview&)> canvas_preview_;
    ExactFilterRender render_;
    std::function<void(const VisualFilterGalleryExactPreview&)> exact_preview_;
    GalleryTargetContext target_;
    bool smart_target_ = false;

    FilterPreviewProxy preview_proxy_;
    QImage preview_image_;
    FilterPreviewProxy thumbnail_proxy_;
    QImage thumbnail_image_;
    Rect source_frame_;
    // The copy that render jobs share. A job may still be running when the gallery is destroyed,
    // and its share keeps the registry alive until it ends.
    std::shared_ptr<const FilterRegistry> registry_copy_;
    std::shared_ptr<FilterProxyPreviewState> preview_state_;
    std::shared_ptr<GalleryThumbnailRenderState> thumbnail_state_;

    std::vector<const FilterDefinition*> gallery_filters_;
    // Finds a tile by filter id. The list widget owns the items; filtering hides tiles instead of
    // removing them, so these pointers hold for as long as the catalogue lives.
    std::map<std::string, QListWidgetItem*> tiles_;
    std::set<std::string> favorites_;
    // The latest settings for each gallery filter, starting with the defaults. Choosing a tile
    // puts these on the stack and thumbnails are rendered from them, so an edit to an effect has
    // to be copied here as well.
    std::map<std::string, FilterInvocation> remembered_;
    // The single source for recipes, list rows and previews. The front entry is the first step of
    // the recipe; the effects list shows the order reversed, with the last step in its top row.
    std::vector<GalleryRecipeEntry> stack_;
    // Counts upwards and is not wound back when the stack is cleared, so a callback or frame that
    // belongs to a removed entry cannot match a newer one.
    std::uint64_t next_entry_id_ = 1;
    // An id instead of a pointer or index, because inserting, erasing and reordering move the
    // entries of the vector. It is empty when nothing is selected.
    std::optional<std::uint64_t> selected_id_;
    // Set while code changes the effects list, so that the handlers of its signals do not take
    // these changes for the user's. Nested users save the previous value and put it back.
    bool list_rebuilding_ = false;
    bool catalog_syncing_ = false;
    // Set while a look replaces the stack. It keeps reset_saved_look from turning the combo back
    // to Custom and look_chosen from being entered again.
    bool look_loading_ = false;

    // Bounds of the image last shown in the preview. Together with an entry's own frame it
    // converts between overlay positions and filter parameters, and it aligns the original for the
    // Before view.
    Rect preview_frame_;
    // The frame of each stack entry in the last preview, by entry id. An entry without a frame
    // gets no overlay, so clearing this map takes the handles away until a new render supplies
    // frames that match the stack.
    std::map<std::uint64_t, Rect> entry_frames_;
    // The last exact render together with its recipe, kept so that the live checkbox can send it
    // again without rendering. It must be dropped as soon as the stack changes, or the canvas
    // would be given an outdated picture.
    std::optional<VisualFilterGalleryExactPreview> exact_;

    std::unique_ptr<FilterLookLibrary> own_looks_;
    FilterLookLibrary* looks_ = nullptr;
    QString stored_category_;
    QString stored_last_filter_;
    bool stored_live_ = true;
    QString style_template_;
    QString spin_style_;

    // Declared last: destroyed first, with every widget and timer.
    std::unique_ptr<QDialog> dialog_;
    QLineEdit* search_ = nullptr;
    QComboBox* category_combo_ = nullptr;
    QListWidget* catalog_ = nullptr;
    QLabel* empty_label_ = nullptr;
    ZoomableImagePreview* preview_ = nullptr;
    QPushButton* before_ = nullptr;
    QCheckBox* live_check_ = nullptr;
    QToolButton* zoom_fit_ = nullptr;
    QToolButton* zoom_100_ = nullptr;
    QToolButton* zoom_out_ = nullptr;
    QToolButton* zoom_in_ = nullptr;
    QLabel* zoom_label_ = nullptr;
    QComboBox* looks_combo_ = nullptr;
    QPushButton* save_look_ = nullptr;
    QPushButton* rename_look_ = nullptr;
    QPushButton* delete_look_ = nullptr;
    QToolButton* favorite_ = nullptr;
    FilterParameterPanel* editor_ = nullptr;
    QListWidget* applied_ = nullptr;
    QComboBox* blend_combo_ = nullptr;
    QWidget* opacity_row_ = nullptr;
    QSlider* opacity_slider_ = nullptr;
    QDoubleSpinBox* opacity_spin_ = nullptr;
    QPushButton* duplicate_ = nullptr;
    QPushButton* remove_ = nullptr;
    QLabel* outcome_label_ = nullptr;
    QLabel* status_label_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    QTimer* render_timer_ = nullptr;
    QTimer* thumbnail_pump_ = nullptr;
};

Gallery::Gallery(QWidget* parent, const PixelBuffer& source, Rect rect, const FilterSelection& selection,
                 const FilterRegistry& registry, RgbColor foreground, RgbColor background,
                 std::function<void(const VisualFilterGalleryPreview&)> canvas_preview, FilterLookLibrary* looks,
                 ExactFilterRender render, std::function<void(const VisualFilterGalleryExactPreview&)> exact_preview,
                 GalleryTargetContext target)
    : source_(source),
      rect_(rect),
      registry_(registry),
      foreground_(foreground),
      background_(background),
      canvas_preview_(std::move(canvas_preview)),
      render_(std::move(render)),
      exact_preview_(std::move(exact_preview)),
      target_(std::move(target)),
      looks_(looks) {
    // 1. The proxies.
    preview_proxy_ = make_filter_preview_proxy(source, rect, selection, 640);
    // Kept beside the proxy because it is shown again whenever the stack is empty and while Before
    // is held down, without another conversion.
    preview_image_ = image_from_pixels(preview_proxy_.pixels);
    thumbnail_proxy_ = make_filter_preview_proxy(source, rect, selection, 180);
    thumbnail_image_ = image_from_pixels(thumbnail_proxy_.pixels);
    source_frame_ = Rect{rect.x, rect.y, source.width(), source.height()};
    preview_frame_ = Rect{0, 0, preview_proxy_.pixels.width(), preview_proxy_.pixels.height()};
    registry_copy_ = std::make_shared<const FilterRegistry>(registry);

    // 2. The gallery filters, by category, in registry order within one.
    for (const FilterCategory category : kGalleryCategoryOrder) {
        for (const FilterDefinition& definition : registry.filters()) {
            if (offered_in_gallery(definition, category)) {
                // Stores the address of a definition owned by the registry. The id check for
                // stored favourites further down depends on this list being filled first.
                gallery_filters_.push_back(&definition);
            }
        }
    }
    // 3. The looks.
    if (looks_ == nullptr) {
        // Without a library from the caller the gallery makes its own with an empty folder name,
        // so the code below can use looks_ without testing it for null.
        own_looks_ = std::make_unique<FilterLookLibrary>(QString(), nullptr);
        looks_ = own_looks_.get();
    }
    // 4. The preferences; unknown and repeated favourites are dropped for good.
    QSettings settings = app_settings();
    const QStringList stored = settings.value(QStringLiteral("filters/gallery/favorites")).toStringList();
    QStringList kept;
    for (const QString& id : stored) {
        const std::string utf8 = id.toStdString();
        // The insertion reports whether the id is new, so a repeated favourite fails here just
        // like an unknown one. A stored list of a, x, a, b with x unknown is kept as a, b.
        if (is_gallery_filter(utf8) && favorites_.insert(utf8).second) {
            kept << id;
        }
    }
    // Writes back only when something was dropped, which leaves the settings untouched in the
    // usual case.
    if (kept != stored) {
        settings.setValue(QStringLiteral("filters/gallery/favorites"), kept);
    }
    stored_category_ = settings.value(QStringLiteral("filters/gallery/category"), QStringLiteral("all")).toString();
    stored_last_filter_ = settings.value(QStringLiteral("filters/gallery/lastFilterId")).toString();
    stored_live_ = settings.value(QStringLiteral("filters/gallery/liveCanvasPreview"), true).toBool();
    // 5. The target.
    smart_target_ = target_.kind == 1;

    // 6. The dialog.
    dialog_ = std::make_unique<QDialog>(parent);
    dialog_->setObjectName(QStringLiteral("filterGalleryDialog"));
    dialog_->setWindowTitle(tr("Filter Gallery"));
    dialog_->setMinimumSize(880, 560);
    const QSize size = settings.value(QStringLiteral("filters/gallery/size")).toSize();
    // A missing setting yields an invalid size of -1 by -1, which fails the lower bounds and falls
    // back to 1120 by 720. The upper bounds turn away a stored size beyond 3200 by 2400.
    if (size.width() >= 880 && size.width() <= 3200 && size.height() >= 560 && size.height() <= 2400) {
        dialog_->resize(size);
    } else {
        dialog_->resize(1120, 720);
    }
    // 7-8.
    build_widgets();
    // Runs before connect_signals, so selecting the Original tile there does not reach
    // choose_filter while the timers and render states are still missing.
    create_tiles();
    // 9.
    rebuild_saved_looks(QString());
    // 10. The preview machinery.
    preview_state_ = std::make_shared<FilterProxyPreviewState>();
    // Receives a finished proxy render. The numeric id is ignored, since the frames are matched
    // through the list of entry ids that travelled with the recipe.
    preview_state_->on_result = [this](FilterProxyRender render, FilterRecipe recipe, std::vector<std::uint64_t> ids,
                                       std::uint64_t, std::string filter_id) {
        preview_rendered(std::move(render), std::move(recipe), std::move(ids), std::move(filter_id));
    };
    preview_state_->on_error = [this](const QString&) { status_label_->setText(tr("Ready")); };
    auto start = make_filter_proxy_render_start(preview_state_, registry_copy_, preview_proxy_, source_frame_, render_);
    // The wrapper below is stored inside the state itself, so a shared pointer captured by it
    // would keep that state alive for good. The weak one is locked for the moment it is needed.
    std::weak_ptr<FilterProxyPreviewState> weak_state = preview_state_;
    // A job that cannot start a thread would leave the status waiting for a
    // result that never comes.
    preview_state_->start = [this, weak_state, start = std::move(start)](FilterProxyPreviewState::Work work) {
        // The work is handed on first; afterwards a state that is neither closed nor running shows
        // that no job was started, and the preview falls back to the unfiltered image with the
        // status Ready.
        start(std::move(work));
        const std::shared_ptr<FilterProxyPreviewState> state = weak_state.lock();
        if (state && !state->closed && !state->running) {
            show_unfiltered();
        }
    };
    preview_->set_zoom_changed_callback([this] { update_zoom_label(); });
    preview_->set_center_radius_changed_callback(
        [this](const NormalizedCenterRadiusOverlay& overlay, bool final) { center_radius_dragged(overlay, final); });
    preview_->set_tilt_shift_changed_callback(
        [this](const NormalizedTiltShiftOverlay& overlay, bool final) { tilt_shift_dragged(overlay, final); });
    // Single shot, and started anew by each change: edits that follow one another within 35 ms
    // lead to one render for the last of them. As a child of the dialog the timer is destroyed
    // with it.
    render_timer_ = new QTimer(dialog_.get());
    render_timer_->setSingleShot(true);
    render_timer_->setInterval(35);
    // The style is captured once as a template, because rebuild_parameter_editor clears the
    // dialog's style sheet and sets it again from this text.
    style_template_ = themed_style_template(*dialog_);
    spin_style_ = dialog_spinbox_button_style();
    // 11.
    connect_signals();
    // 12. The thumbnails.
    thumbnail_state_ = std::make_shared<GalleryThumbnailRenderState>();
    // Captures this, so close_renders has to clear it before the gallery goes. Results are
    // delivered on the GUI thread, which lets the handler touch the tiles directly.
    thumbnail_state_->deliver = [this](std::uint64_t generation, const std::string& filter_id,
                                       const ThumbnailOutcome& outcome) {
        thumbnail_rendered(generation, filter_id, outcome);
    };
    thumbnail_pump_ = new QTimer(dialog_.get());
    thumbnail_pump_->setInterval(1);
    QObject::connect(thumbnail_pump_, &QTimer::timeout, dialog_.get(), [this] { pump_thumbnails(); });
    // 13.
    rebuild_list();
    // Needs the list to be built first, since rebuild_list may change which entry is selected.
    // With an empty stack it puts the hint to choose a filter into the editor.
    rebuild_parameter_editor();
    // 14. The category.
    int category_index = category_combo_->findData(stored_category_, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // findData gives -1 for a category that is unknown or no longer offered, and both -1 and 0 end
    // at index 0, which is All.
    category_combo_->setCurrentIndex(category_index > 0 ? category_index : 0);
    // Called directly because setting the combo to the index it already has sends no signal, in
    // which case the tiles would not have been filtered and the thumbnails not started.
    apply_catalog_filter();
    // 15. The last filter.
    if (!stored_last_filter_.isEmpty()) {
        const auto tile = tiles_.find(stored_last_filter_.toStdString());
        // A tile hidden by the restored category is passed over, and the gallery then opens on
        // Original with an empty stack.
        if (tile != tiles_.end() && !tile->second->isHidden()) {
            // The signals are connected by now, so this runs choose_filter: the filter goes on the
            // stack with its default settings, a preview is scheduled and the canvas callback is
            // called from within the constructor. The callback must be ready for that.
            catalog_->setCurrentItem(tile->second);
        }
    }
}

// The body runs before the members are destroyed, so the pump timer still exists and no callback
// is left that could reach a half-destroyed gallery.
Gallery::~Gallery() { close_renders(); }

// Cuts both pipelines off from the gallery. It is called when the dialog ends and once more from
// the destructor, so it has to bear being repeated.
void Gallery::close_renders() {
    close_filter_proxy_preview(preview_state_);
    if (thumbnail_state_) {
        thumbnail_state_->closed = true;
        // A running job compares the generation in its progress callback; moving it on makes the
        // callback return false, which asks the filter to stop early.
        thumbnail_state_->generation.fetch_add(1);
        // A result already queued in the event loop finds closed set and deliver empty, and
        // returns without touching the gallery.
        thumbnail_state_->deliver = nullptr;
    }
    if (thumbnail_pump_ != nullptr) {
        thumbnail_pump_->stop();
    }
}

void Gallery::build_widgets() {
    QDialog* dialog = dialog_.get();
    auto* main = new QVBoxLayout(dialog);
    main->setContentsMargins(10, 10, 10, 10);
    main->setSpacing(8);
    auto* columns = new QHBoxLayout();
    columns->setSpacing(10);
    main->addLayout(columns, 1);

    auto* catalog_column = new QVBoxLayout();
    catalog_column->addWidget(new QLabel(tr("Filters"), dialog));
    search_ = new QLineEdit(dialog);
    search_->setObjectName(QStringLiteral("filterGallerySearchEdit"));
    search_->setPlaceholderText(tr("Search filters"));
    search_->setClearButtonEnabled(true);
    catalog_column->addWidget(search_);
    category_combo_ = new QComboBox(dialog);
    category_combo_->setObjectName(QStringLiteral("filterGalleryCategoryCombo"));
    category_combo_->addItem(tr("All"), QStringLiteral("all"));
    category_combo_->addItem(tr("Favorites"), QStringLiteral("favorites"));
    for (const FilterCategory category : kGalleryCategoryOrder) {
        // A category is offered only if at least one gallery filter belongs to it, so picking one
        // with an empty search does not lead to an empty list.
        const bool used = std::any_of(gallery_filters_.begin(), gallery_filters_.end(),
                                      [category](const FilterDefinition* d) { return d->catalog.category == category; });
        if (used) {
            category_combo_->addItem(filter_category_display_name(category), category_key(category));
        }
    }
    catalog_column->addWidget(category_combo_);
    catalog_ = new QListWidget(dialog);
    catalog_->setObjectName(QStringLiteral("filterGalleryLooksList"));
    catalog_->setIconSize(QSize(128, 78));
    catalog_->setMinimumWidth(ui_text_length(270));
    catalog_->setMaximumWidth(ui_text_length(280));
    catalog_->setSpacing(3);
    catalog_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    catalog_column->addWidget(catalog_, 1);
    empty_label_ = new QLabel(tr("No filters match this view."), dialog);
    empty_label_->setObjectName(QStringLiteral("filterGalleryEmptyLabel"));
    empty_label_->setWordWrap(true);
    empty_label_->hide();
    catalog_column->addWidget(empty_label_);
    columns->addLayout(catalog_column);

    auto* preview_column = new QVBoxLayout();
    preview_ = new ZoomableImagePreview(dialog);
    preview_->setObjectName(QStringLiteral("filterGalleryPreview"));
    preview_->setProperty("filterGallerySpatialOverlay", true);
    preview_->setProperty("filterGalleryRenderedFilterId", QString());
    preview_->set_image(preview_image_);
    preview_column->addWidget(preview_, 1);
    auto* toolbar = new QHBoxLayout();
    toolbar->setSpacing(4);
    before_ = new QPushButton(tr("Before"), dialog);
    before_->setObjectName(QStringLiteral("filterGalleryBeforeButton"));
    before_->setToolTip(tr("Hold to compare with the unadjusted image"));
    toolbar->addWidget(before_);
    live_check_ = new QCheckBox(tr("Live Canvas Preview"), dialog);
    live_check_->setObjectName(QStringLiteral("filterGalleryCanvasPreviewCheck"));
    // Set before the toggled signal is connected, so restoring the stored choice does not send a
    // preview.
    live_check_->setChecked(stored_live_);
    QHBoxLayout* second_row = nullptr;
    // With interface text above 100% the checkbox moves to a row of its own, so that the zoom
    // buttons keep their room in the toolbar.
    if (ui_text_size_percent() <= 100) {
        toolbar->addWidget(live_check_);
    } else {
        second_row = new QHBoxLayout();
        second_row->addWidget(live_check_);
        second_row->addStretch(1);
    }
    toolbar->addStretch(1);
    const auto zoom_button = [&](const char* name, const QString& text, const QString& tip) {
        auto* button = new QToolButton(dialog);
        button->setObjectName(QString::fromLatin1(name));
        button->setText(text);
        button->setToolTip(tip);
        button->setAutoRaise(true);
        // Clicking a zoom button leaves the keyboard focus where it was, for example in a
        // parameter field.
        button->setFocusPolicy(Qt::NoFocus);
        toolbar->addWidget(button);
        return button;
    };
    zoom_fit_ = zoom_button("filterGalleryZoomFit", tr("Fit"), tr("Fit the image in the preview"));
    zoom_100_ = zoom_button("filterGalleryZoom100", tr("100%"), tr("Zoom to 100% (1 image pixel = 1 screen pixel)"));
    zoom_out_ = zoom_button("filterGalleryZoomOut", QStringLiteral("-"), tr("Zoom out"));
    zoom_in_ = zoom_button("filterGalleryZoomIn", QStringLiteral("+"), tr("Zoom in"));
    zoom_label_ = new QLabel(dialog);
    zoom_label_->setObjectName(QStringLiteral("filterGalleryZoomLabel"));
    zoom_label_->setMinimumWidth(ui_text_length(78));
    zoom_label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    toolbar->addWidget(zoom_label_);
    preview_column->addLayout(toolbar);
    if (second_row != nullptr) {
        preview_column->addLayout(second_row);
    }
    columns->addLayout(preview_column, 1);

    auto* panel = new QWidget(dialog);
    panel->setObjectName(QStringLiteral("filterGalleryParameters"));
    panel->setFixedWidth(ui_text_length(340));
    auto* panel_layout = new QVBoxLayout(panel);
    panel_layout->setContentsMargins(10, 8, 10, 8);
    auto* looks_heading = new QLabel(tr("Saved Looks"), panel);
    looks_heading->setObjectName(QStringLiteral("filterGallerySavedLooks"));
    panel_layout->addWidget(looks_heading);
    looks_combo_ = new QComboBox(panel);
    looks_combo_->setObjectName(QStringLiteral("filterGallerySavedLooksCombo"));
    panel_layout->addWidget(looks_combo_);
    auto* look_buttons = new QHBoxLayout();
    look_buttons->setContentsMargins(0, 0, 0, 4);
    look_buttons->setSpacing(5);
    save_look_ = new QPushButton(tr("Save Look..."), panel);
    save_look_->setObjectName(QStringLiteral("filterGallerySaveLookButton"));
    rename_look_ = new QPushButton(tr("Rename..."), panel);
    rename_look_->setObjectName(QStringLiteral("filterGalleryRenameLookButton"));
    delete_look_ = new QPushButton(tr("Delete"), panel);
    delete_look_->setObjectName(QStringLiteral("filterGalleryDeleteLookButton"));
    look_buttons->addWidget(save_look_);
    look_buttons->addWidget(rename_look_);
    look_buttons->addWidget(delete_look_);
    panel_layout->addLayout(look_buttons);
    auto* settings_header = new QHBoxLayout();
    settings_header->addWidget(new QLabel(tr("Settings"), panel));
    settings_header->addStretch(1);
    favorite_ = new QToolButton(panel);
    favorite_->setObjectName(QStringLiteral("filterGalleryFavoriteButton"));
    favorite_->setCheckable(true);
    favorite_->setAutoRaise(true);
    favorite_->setAccessibleName(tr("Favorite filter"));
    favorite_->setToolTip(tr("Add or remove this filter from Favorites"));
    settings_header->addWidget(favorite_);
    panel_layout->addLayout(settings_header);
    editor_ = new FilterParameterPanel(panel);
    editor_->setObjectName(QStringLiteral("filterGalleryParameterEditor"));
    panel_layout->addWidget(editor_);
    auto* effects = new QWidget(panel);
    effects->setObjectName(QStringLiteral("filterGalleryAppliedEffects"));
    auto* effects_layout = new QVBoxLayout(effects);
    effects_layout->setContentsMargins(0, 6, 0, 0);
    effects_layout->setSpacing(5);
    effects_layout->addWidget(new QLabel(tr("Applied Effects"), effects));
    applied_ = new QListWidget(effects);
    applied_->setObjectName(QStringLiteral("filterGalleryAppliedEffectsList"));
    applied_->setSelectionMode(QAbstractItemView::SingleSelection);
    applied_->setDragEnabled(true);
    applied_->setAcceptDrops(true);
    applied_->setDropIndicatorShown(true);
    applied_->setDragDropOverwriteMode(false);
    applied_->setDefaultDropAction(Qt::MoveAction);
    // Internal moves let the user reorder the effects by dragging. The rows change first and
    // rows_moved copies the new order to the stack, so the list is briefly ahead of it.
    applied_->setDragDropMode(QAbstractItemView::InternalMove);
    applied_->setMinimumHeight(110);
    set_themed_style(*applied_,
                     QStringLiteral("QListWidget#filterGalleryAppliedEffectsList::item { min-height: 30px; padding: 0 "
                                    "4px; }\n"
                                    "QListWidget#filterGalleryAppliedEffectsList::indicator { width: 13px; height: "
                                    "13px; min-width: 13px; min-height: 13px; max-width: 13px; max-height: 13px; "
                                    "margin-left: 4px; margin-right: 5px; background: @checkbox_indicator_bg; "
                                    "border: 1px solid @checkbox_indicator_border; }\n"
                                    "QListWidget#filterGalleryAppliedEffectsList::indicator:checked { background: "
                                    "@accent; border-color: @checkbox_accent_border; image: url(@icon(checkmark)); "
                                    "}\n"));
    effects_layout->addWidget(applied_, 1);
    auto* form = new QFormLayout();
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(5);
    blend_combo_ = new QComboBox(effects);
    blend_combo_->setObjectName(QStringLiteral("filterGalleryBlendModeCombo"));
    add_blend_mode_items(blend_combo_, BlendModeMenu::SmartFilter);
    blend_combo_->setEnabled(false);
    opacity_row_ = new QWidget(effects);
    auto* opacity_layout = new QHBoxLayout(opacity_row_);
    opacity_layout->setContentsMargins(0, 0, 0, 0);
    opacity_layout->setSpacing(5);
    opacity_slider_ = new QSlider(Qt::Horizontal, opacity_row_);
    opacity_slider_->setObjectName(QStringLiteral("filterGalleryOpacitySlider"));
    opacity_slider_->setRange(0, 100);
    opacity_slider_->setValue(100);
    opacity_layout->addWidget(opacity_slider_, 1);
    opacity_spin_ = new QDoubleSpinBox(opacity_row_);
    opacity_spin_->setObjectName(QStringLiteral("filterGalleryOpacitySpin"));
    opacity_spin_->setRange(0, 100);
    opacity_spin_->setDecimals(0);
    opacity_spin_->setSingleStep(1);
    opacity_spin_->setSuffix(percent_suffix());
    opacity_spin_->setValue(100);
    configure_dialog_spinbox(opacity_spin_, 84);
    opacity_layout->addWidget(opacity_spin_);
    opacity_row_->setEnabled(false);
    form->addRow(tr("Mode:"), blend_combo_);
    form->addRow(tr("Opacity:"), opacity_row_);
    effects_layout->addLayout(form);
    auto* effect_buttons = new QHBoxLayout();
    effect_buttons->setContentsMargins(0, 0, 0, 0);
    effect_buttons->setSpacing(6);
    duplicate_ = new QPushButton(tr("Duplicate"), effects);
    duplicate_->setObjectName(QStringLiteral("filterGalleryDuplicateEffectButton"));
    duplicate_->setToolTip(tr("Duplicate the selected effect"));
    remove_ = new QPushButton(tr("Remove"), effects);
    remove_->setObjectName(QStringLiteral("filterGalleryRemoveEffectButton"));
    remove_->setToolTip(tr("Remove the selected effect"));
    effect_buttons->addWidget(duplicate_);
    effect_buttons->addWidget(remove_);
    effects_layout->addLayout(effect_buttons);
    panel_layout->addWidget(effects, 1);
    columns->addWidget(panel);

    outcome_label_ = new QLabel(dialog);
    outcome_label_->setObjectName(QStringLiteral("filterGalleryOutcomeLabel"));
    outcome_label_->setWordWrap(true);
    // On a pixel layer this text is fixed. For a smart object the label stays empty here and
    // refresh_smart_object_notes fills it, since the outcome depends on the current stack.
    if (!smart_target_) {
        outcome_label_->setText(tr("Applies permanently to this layer. To keep effects editable, use Filter > "
                                   "Convert for Smart Filters first."));
    }
    main->addWidget(outcome_label_);
    auto* bottom = new QHBoxLayout();
    status_label_ = new QLabel(tr("Ready"), dialog);
    status_label_->setObjectName(QStringLiteral("filterGalleryStatusLabel"));
    bottom->addWidget(status_label_, 1);
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Reset, dialog);
    buttons_->setObjectName(QStringLiteral("filterGalleryButtonBox"));
    buttons_->button(QDialogButtonBox::Ok)->setText(tr("Apply"));
    bottom->addWidget(buttons_);
    main->addLayout(bottom);
}

void Gallery::create_tiles() {
    auto* original = new QListWidgetItem(thumbnail_icon(thumbnail_image_, false), tr("Original"));
    original->setData(kFilterIdRole, QString());
    original->setData(kThumbnailReadyRole, true);
    original->setData(kThumbnailExactRole, false);
    catalog_->addItem(original);
    for (const FilterDefinition* definition : gallery_filters_) {
        // Gives the filter its starting settings from the registry and the current colours.
        // choose_filter ignores a tile without such an entry, so tile and settings are created
        // together.
        remembered_[definition->id] = registry_.default_invocation(definition->id, foreground_, background_);
        const bool smart = native_smart_filter_kind_for(definition->id).has_value();
        auto* tile = new QListWidgetItem(thumbnail_icon(QImage(), smart), filter_display_name(*definition));
        tile->setData(kFilterIdRole, QString::fromStdString(definition->id));
        // New tiles carry the placeholder and are marked as not ready; the pump later renders
        // those that are visible, in list order.
        tile->setData(kThumbnailReadyRole, false);
        tile->setData(kCategoryRole, category_key(definition->catalog.category));
        tile->setData(kThumbnailExactRole, false);
        tile->setData(kSmartFilterRole, smart);
        if (smart) {
            tile->setToolTip(smart_target_ ? tr("Applies to this Smart Object as an editable Smart Filter.")
                                           : tr("This filter can run as an editable Smart Filter. Use Filter > Convert "
                                                "for Smart Filters on this layer to keep it editable."));
        } else {
            tile->setToolTip(smart_target_ ? tr("This filter has no Smart Filter mapping. Applying it will rasterize "
                                                "the Smart Object.")
                                           : tr("Applies permanently to the layer pixels."));
        }
        catalog_->addItem(tile);
        tiles_[definition->id] = tile;
    }
    // No signal handler is connected yet, so this merely marks Original as current and leaves the
    // stack alone.
    catalog_->setCurrentRow(0);
}

void Gallery::connect_signals() {
    QDialog* dialog = dialog_.get();
    QObject::connect(render_timer_, &QTimer::timeout, dialog, [this] { render_request(); });
    QObject::connect(zoom_fit_, &QToolButton::clicked, dialog, [this] { preview_->zoom_to_fit(); });
    QObject::connect(zoom_100_, &QToolButton::clicked, dialog, [this] { preview_->zoom_to(1.0); });
    QObject::connect(zoom_out_, &QToolButton::clicked, dialog, [this] { preview_->zoom_step(-1); });
    QObject::connect(zoom_in_, &QToolButton::clicked, dialog, [this] { preview_->zoom_step(1); });
    QObject::connect(before_, &QPushButton::pressed, dialog, [this] { before_pressed(); });
    // Letting go of Before schedules a normal render, which replaces the original shown by
    // before_pressed and brings the overlays back through the new frames.
    QObject::connect(before_, &QPushButton::released, dialog, [this] { schedule_preview(); });
    // The switch changes no pixels here. Both callbacks are called again so that the receiver
    // learns the new live flag; the exact one is skipped when no exact render is at hand.
    QObject::connect(live_check_, &QCheckBox::toggled, dialog, [this] {
        send_canvas_preview();
        send_exact_preview();
    });
    QObject::connect(catalog_, &QListWidget::currentItemChanged, dialog, [this] { choose_filter(); });
    // Needed in addition to currentItemChanged, which stays silent when the clicked tile is
    // current already. That happens with Original when a search or category change made it current
    // while effects were still applied.
    QObject::connect(catalog_, &QListWidget::itemClicked, dialog,
                     [this](QListWidgetItem* item) { catalog_clicked(item); });
    QObject::connect(applied_, &QListWidget::currentItemChanged, dialog,
                     [this](QListWidgetItem* current) { select_effect(current); });
    QObject::connect(applied_, &QListWidget::itemChanged, dialog,
                     [this](QListWidgetItem* item) { effect_checked(item); });
    QObject::connect(applied_->model(), &QAbstractItemModel::rowsMoved, dialog, [this] { rows_moved(); });
    // The slider does not touch the entry itself. Moving it to 40 sets the spin box to 40, whose
    // signal then writes the opacity 0.4, so there is one path to the stack.
    QObject::connect(opacity_slider_, &QSlider::valueChanged, opacity_spin_,
                     [this](int value) { opacity_spin_->setValue(value); });
    QObject::connect(opacity_spin_, &QDoubleSpinBox::valueChanged, dialog, [this](double value) {
        // Without the blocker, setting the slider would call back into the spin box whose signal
        // is being handled.
        const QSignalBlocker block(opacity_slider_);
        opacity_slider_->setValue(static_cast<int>(std::lround(value)));
        apply_blend_and_opacity();
    });
    QObject::connect(blend_combo_, &QComboBox::currentIndexChanged, dialog, [this] { apply_blend_and_opacity(); });
    QObject::connect(duplicate_, &QPushButton::clicked, dialog, [this] { duplicate_effect(); });
    QObject::connect(remove_, &QPushButton::clicked, dialog, [this] { remove_effect(); });
    QObject::connect(search_, &QLineEdit::textChanged, dialog, [this] { apply_catalog_filter(); });
    QObject::connect(category_combo_, &QComboBox::currentIndexChanged, dialog, [this] { apply_catalog_filter(); });
    QObject::connect(favorite_, &QToolButton::toggled, dialog, [this](bool checked) { favorite_toggled(checked); });
    QObject::connect(looks_combo_, &QComboBox::currentIndexChanged, dialog, [this] { look_chosen(); });
    QObject::connect(save_look_, &QPushButton::clicked, dialog, [this] { save_look_clicked(); });
    QObject::connect(rename_look_, &QPushButton::clicked, dialog, [this] { rename_look_clicked(); });
    QObject::connect(delete_look_, &QPushButton::clicked, dialog, [this] { delete_look_clicked(); });
    QObject::connect(buttons_, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons_, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // Reset acts on the selected effect and keeps the dialog open; the rest of the stack is left
    // as it is.
    QObject::connect(buttons_->button(QDialogButtonBox::Reset), &QPushButton::clicked, dialog,
                     [this] { reset_effect(); });
}

VisualFilterGalleryResult Gallery::run() {
    // 16-18.
    restart_thumbnails();
    // Waits for the event loop so that the canvas hears of the stack once the dialog is showing.
    // With the dialog as context, the call is dropped if the dialog is destroyed first.
    QTimer::singleShot(0, dialog_.get(), [this] {
        if (dialog_->isVisible()) {
            send_canvas_preview();
        }
    });
    const int code = run_non_modal_dialog(*dialog_);
    // Done before the settings are written and the result is built, so no late render calls back
    // into the dialog after it has ended.
    close_renders();
    QSettings settings = app_settings();
    store_favorites(settings);
    settings.setValue(QStringLiteral("filters/gallery/category"), category_combo_->currentData(Qt::UserRole).toString());
    // Stores the filter of the selected effect, or else that of the current tile. An empty id is
    // stored for Original, and the next opening then starts without an effect.
    settings.setValue(QStringLiteral("filters/gallery/lastFilterId"), focused_filter_id());
    settings.setValue(QStringLiteral("filters/gallery/liveCanvasPreview"), live_check_->isChecked());
    settings.setValue(QStringLiteral("filters/gallery/size"), dialog_->size());
    settings.sync();
    VisualFilterGalleryResult result;
    // After a cancel the result keeps its default status and has no recipe. An accepted dialog
    // with an empty stack is reported as NoEffects, so the caller need not inspect the recipe for
    // that.
    if (code == QDialog::Accepted) {
        if (stack_.empty()) {
            result.status = VisualFilterGalleryStatus::NoEffects;
        } else {
            result.status = VisualFilterGalleryStatus::ApplyRecipe;
            result.recipe = stack_recipe();
        }
    }
    return result;
}

// ---- Catalogue and looks.

bool Gallery::is_gallery_filter(const std::string& id) const {
    return std::any_of(gallery_filters_.begin(), gallery_filters_.end(),
                       [&id](const FilterDefinition* definition) { return definition->id == id; });
}

QString Gallery::current_tile_filter_id() const {
    const QListWidgetItem* item = catalog_->currentItem();
    return item != nullptr ? item->data(kFilterIdRole).toString() : QString();
}

// The selected effect takes precedence over the catalogue, because its tile may be hidden by the
// search, with Original current in its place. The favourite button and the stored last filter
// depend on this.
QString Gallery::focused_filter_id() const {
    for (const GalleryRecipeEntry& entry : stack_) {
        if (selected_id_ && entry.id == *selected_id_ && !entry.invocation.filter_id.empty()) {
            return QString::fromStdString(entry.invocation.filter_id);
        }
    }
    return current_tile_filter_id();
}

// Hides or shows the tiles by search text and category; both must match. The stack is not touched,
// so effects stay applied when their tiles disappear from view.
void Gallery::apply_catalog_filter() {
    const QString key = category_combo_->currentData(Qt::UserRole).toString();
    const QString search = search_->text().trimmed();
    int shown = 0;
    for (const FilterDefinition* definition : gallery_filters_) {
        const auto tile = tiles_.find(definition->id);
        if (tile == tiles_.end()) {
            continue;
        }
        const FilterCategory category = definition->catalog.category;
        QString spaced_key = category_key(category);
        spaced_key.replace(QLatin1Char('_'), QLatin1Char(' '));
        // The text is tried against the translated and the registered name, the category's name
        // and its spaced key, ignoring case. "photo looks" therefore finds that category even
        // where the interface is translated.
        const bool search_match = search.isEmpty() ||
                                  filter_display_name(*definition).contains(search, Qt::CaseInsensitive) ||
                                  QString::fromStdString(definition->display_name).contains(search, Qt::CaseInsensitive) ||
                                  filter_category_display_name(category).contains(search, Qt::CaseInsensitive) ||
                                  spaced_key.contains(search, Qt::CaseInsensitive);
        bool category_match = true;
        if (key == QLatin1String("favorites")) {
            category_match = favorites_.contains(definition->id);
        } else if (key != QLatin1String("all")) {
            category_match = key == category_key(category);
        }
        const bool show = search_match && category_match;
        tile->second->setHidden(!show);
        shown += show ? 1 : 0;
    }
    // Original stays visible under every search and category, so there is a row to fall back to.
    // It does not count in shown, which decides whether the empty notice appears.
    catalog_->item(0)->setHidden(false);
    QListWidgetItem* current = catalog_->currentItem();
    if (current == nullptr || current->isHidden()) {
        // Blocked because making Original current would otherwise reach choose_filter and clear
        // the whole stack, just because the user typed in the search field.
        const QSignalBlocker block(catalog_);
        catalog_->setCurrentRow(0);
    }
    empty_label_->setVisible(shown == 0);
    refresh_favorite_button();
    // Tiles that came into view may lack their thumbnail; a job already
    // running is still wanted.
    continue_thumbnails();
}

void Gallery::refresh_favorite_button() {
    // setChecked would otherwise send toggled, and favorite_toggled would store the favourites and
    // filter the catalogue again, which leads back to this method.
    const QSignalBlocker block(favorite_);
    const std::string id = focused_filter_id().toStdString();
    const bool known = !id.empty() && is_gallery_filter(id);
    favorite_->setEnabled(known);
    favorite_->setChecked(known && favorites_.contains(id));
    favorite_->setIcon(favorite_icon(favorite_->isChecked()));
}

void Gallery::store_favorites(QSettings& settings) const {
    // The list is written in catalogue order, whatever order the favourites were added in, and
    // holds gallery filters only.
    QStringList list;
    for (const FilterDefinition* definition : gallery_filters_) {
        if (favorites_.contains(definition->id)) {
            list << QString::fromStdString(definition->id);
        }
    }
    settings.setValue(QStringLiteral("filters/gallery/favorites"), list);
}

void Gallery::favorite_toggled(bool checked) {
    const std::string id = focused_filter_id().toStdString();
    if (id.empty() || !is_gallery_filter(id)) {
        return;
    }
    if (checked) {
        favorites_.insert(id);
    } else {
        favorites_.erase(id);
    }
    favorite_->setIcon(favorite_icon(checked));
    QSettings settings = app_settings();
    store_favorites(settings);
    settings.sync();
    // Under the Favorites category the tile has to appear or vanish at once. If the current tile
    // vanishes, Original becomes current without a signal and the applied effect remains.
    apply_catalog_filter();
}

// An empty recipe is refused here, which is what allows look_chosen to read the last entry of the
// stack without a further test.
bool Gallery::look_supported(const FilterRecipe& recipe) const {
    return !recipe.entries.empty() && registry_.supports(recipe);
}

// Fills the combo anew and selects the look with the given id. Index 0, Custom, is used for an
// empty or unknown id and for a look that is not supported; signals are blocked, so selecting a
// look here does not load it.
void Gallery::rebuild_saved_looks(const QString& id) {
    const QSignalBlocker block(looks_combo_);
    looks_combo_->clear();
    const auto add_header = [this](const QString& text) {
        looks_combo_->addItem(text, QString());
        // A heading carries an empty id like Custom and is disabled so that it cannot be picked.
        // That works through the combo's standard item model; with another model the heading would
        // stay plain.
        auto* model = qobject_cast<QStandardItemModel*>(looks_combo_->model());
        if (model != nullptr) {
            QStandardItem* item = model->item(looks_combo_->count() - 1);
            item->setEnabled(false);
            QFont font = item->font();
            font.setWeight(QFont::Bold);
            item->setFont(font);
        }
    };
    int selected = 0;
    looks_combo_->addItem(tr("Custom"), QString());
    add_header(tr("Built-in Looks"));
    for (const BuiltinFilterLook& look : builtin_filter_looks()) {
        const QString look_id = QString::fromUtf8(look.id.data(), static_cast<qsizetype>(look.id.size()));
        looks_combo_->addItem(translate_data_text(std::string(look.name)), look_id);
        looks_combo_->setItemData(looks_combo_->count() - 1, translate_data_text(std::string(look.description)),
                                  Qt::ToolTipRole);
        if (look_id == id) {
            selected = looks_combo_->count() - 1;
        }
    }
    if (!looks_->entries().empty()) {
        add_header(tr("My Looks"));
        auto* model = qobject_cast<QStandardItemModel*>(looks_combo_->model());
        for (const FilterLookLibraryEntry& entry : looks_->entries()) {
            looks_combo_->addItem(entry.name, entry.id);
            const int index = looks_combo_->count() - 1;
            const bool supported = look_supported(entry.recipe);
            looks_combo_->setItemData(index,
                                      supported ? tr("Apply this saved Look")
                                                : tr("This Look uses filters or settings that this version of "
                                                     "Velmor cannot apply."),
                                      Qt::ToolTipRole);
            if (!supported && model != nullptr) {
                model->item(index)->setEnabled(false);
            }
            // A look that cannot be applied is disabled in the list and must not become the
            // current one either, even if its id was asked for.
            if (supported && entry.id == id) {
                selected = index;
            }
        }
    }
    looks_combo_->setCurrentIndex(selected);
    refresh_look_buttons();
}

void Gallery::refresh_look_buttons() {
    // Saving requires a stack that the registry supports, the same condition save_look_clicked
    // tests again before it asks for a name.
    save_look_->setEnabled(!stack_.empty() && registry_.supports(stack_recipe()));
    const QString id = looks_combo_->currentData(Qt::UserRole).toString();
    // Built-in looks have an id too, but the user's library does not know it, so Rename and Delete
    // stay disabled for them as well as for Custom.
    const bool user_look = !id.isEmpty() && looks_->find_entry(id) != nullptr;
    rename_look_->setEnabled(user_look);
    delete_look_->setEnabled(user_look);
}

// Replaces the whole stack with the chosen look. Custom is not a look: choosing it keeps the
// effects and just updates the buttons.
void Gallery::look_chosen() {
    if (look_loading_) {
        return;
    }
    const QString id = looks_combo_->currentData(Qt::UserRole).toString();
    if (id.isEmpty()) {
        refresh_look_buttons();
        return;
    }
    std::optional<FilterRecipe> recipe;
    // The user's library is asked first, so an id found there wins over a built-in one. The recipe
    // is copied, while a built-in look is first turned into a recipe for the size of the source
    // image.
    if (const FilterLookLibraryEntry* entry = looks_->find_entry(id)) {
        recipe = entry->recipe;
    } else if (const BuiltinFilterLook* look = find_builtin_filter_look(id.toStdString())) {
        recipe = builtin_look_recipe_for_size(registry_, *look, source_.width(), source_.height());
    }
    if (recipe && look_supported(*recipe)) {
        look_loading_ = true;
        stack_.clear();
        for (const FilterRecipeEntry& step : recipe->entries) {
            // Each step gets a fresh id, so editor callbacks and frames from the previous stack
            // find no entry any more.
            stack_.push_back(
                GalleryRecipeEntry{next_entry_id_++, step.invocation, step.enabled, step.opacity, step.blend_mode});
        }
        selected_id_ = stack_.back().id;
        // The combo must keep showing the look just loaded, so reset_look is false here; the flag
        // set above guards against resets along the way.
        finish_stack_change(true, false);
        look_loading_ = false;
        refresh_look_buttons();
        return;
    }
    {
        const QSignalBlocker block(looks_combo_);
        // Goes back to Custom without a signal. The stack has not been changed at this point, so
        // the effects applied before remain.
        looks_combo_->setCurrentIndex(0);
    }
    status_label_->setText(tr("Unsupported Look"));
    refresh_look_buttons();
}

// Returns nothing when the user cancels, and otherwise the trimmed text, which may be empty.
// Judging the name is left to the library, whose error the callers show.
std::optional<QString> Gallery::ask_look_name(const QString& title, const QString& initial, const QString& ok_text) {
    QInputDialog input(dialog_.get());
    input.setObjectName(QStringLiteral("filterGalleryLookNameDialog"));
    input.setWindowTitle(title);
    input.setLabelText(tr("Look name:"));
    input.setInputMode(QInputDialog::TextInput);
    input.setTextValue(initial);
    input.setOkButtonText(ok_text);
    input.resize(420, input.sizeHint().height());
    if (exec_dialog(input) != QDialog::Accepted) {
        return std::nullopt;
    }
    return input.textValue().trimmed();
}

void Gallery::show_look_error(const QString& title, FilterLookLibraryError error, const QString& verb) {
    QString text;
    switch (error) {
        case FilterLookLibraryError::NotFound: text = tr("The selected Look no longer exists."); break;
        case FilterLookLibraryError::InvalidRecipe: text = tr("This Look cannot be saved."); break;
        case FilterLookLibraryError::InvalidName: text = tr("Enter a name for the Look."); break;
        // The verb is a translated word put into the sentence, such as "save" giving "Could not
        // save the Look". The other messages do not use it.
        default: text = tr("Could not %1 the Look. Check that the Looks folder is writable.").arg(verb); break;
    }
    show_warning_message(dialog_.get(), title, text, QMessageBox::Ok, QMessageBox::Ok,
                         QStringLiteral("filterGalleryLookErrorMessageBox"));
}

void Gallery::save_look_clicked() {
    const FilterRecipe recipe = stack_recipe();
    if (recipe.entries.empty() || !registry_.supports(recipe)) {
        return;
    }
    const std::optional<QString> name = ask_look_name(tr("Save Look"), QString(), tr("Save"));
    if (!name) {
        return;
    }
    FilterLookLibraryError error = FilterLookLibraryError::None;
    const QString id = looks_->add_look(*name, recipe, &error);
    // A null id is the sign of failure, with the reason in error. On success the new look becomes
    // current in the rebuilt combo, without being loaded over the stack it was made from.
    if (!id.isNull()) {
        rebuild_saved_looks(id);
    } else {
        show_look_error(tr("Save Look"), error, tr("save"));
    }
}

void Gallery::rename_look_clicked() {
    const QString id = looks_combo_->currentData(Qt::UserRole).toString();
    const FilterLookLibraryEntry* entry = id.isEmpty() ? nullptr : looks_->find_entry(id);
    if (entry == nullptr) {
        return;
    }
    const std::optional<QString> name = ask_look_name(tr("Rename Look"), entry->name, tr("Rename"));
    if (!name) {
        return;
    }
    FilterLookLibraryError error = FilterLookLibraryError::None;
    if (looks_->rename_look(id, *name, &error)) {
        rebuild_saved_looks(id);
    } else {
        show_look_error(tr("Rename Look"), error, tr("rename"));
    }
}

void Gallery::delete_look_clicked() {
    const QString id = looks_combo_->currentData(Qt::UserRole).toString();
    const FilterLookLibraryEntry* entry = id.isEmpty() ? nullptr : looks_->find_entry(id);
    if (entry == nullptr) {
        return;
    }
    // No is the default button, so pressing Enter by mistake keeps the look. After a deletion the
    // combo returns to Custom and the applied effects stay.
    if (show_warning_message(dialog_.get(), tr("Delete Look"), tr("Delete Look \"%1\"?").arg(entry->name),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
                             QStringLiteral("filterGalleryDeleteLookMessageBox")) != QMessageBox::Yes) {
        return;
    }
    FilterLookLibraryError error = FilterLookLibraryError::None;
    if (looks_->remove_look(id, &error)) {
        rebuild_saved_looks(QString());
    } else {
        show_look_error(tr("Delete Look"), error, tr("delete"));
    }
}

// ---- Applied effects.

FilterRecipe Gallery::stack_recipe() const {
    FilterRecipe recipe;
    for (const GalleryRecipeEntry& entry : stack_) {
        recipe.entries.push_back(FilterRecipeEntry{entry.invocation, entry.enabled, entry.opacity, entry.blend_mode});
    }
    return recipe;
}

// Gives null for an id that is no longer on the stack. The pointer is good until the stack is next
// changed, so callers look it up again instead of keeping it.
GalleryRecipeEntry* Gallery::entry_with_id(std::uint64_t id) {
    for (GalleryRecipeEntry& entry : stack_) {
        if (entry.id == id) {
            return &entry;
        }
    }
    return nullptr;
}

GalleryRecipeEntry* Gallery::selected_entry() { return selected_id_ ? entry_with_id(*selected_id_) : nullptr; }

// Rebuilds the rows from the stack with signals blocked, so neither the selection nor the check
// marks come back as user edits. It may run inside a signal of this same list, which is why the
// old items are deleted later.
void Gallery::rebuild_list() {
    const bool was_rebuilding = list_rebuilding_;
    list_rebuilding_ = true;
    {
        const QSignalBlocker block(applied_);
        take_all_items_later(*applied_);
        QListWidgetItem* current = nullptr;
        // Runs backwards so that the last step comes first in the list: a stack of A, B, C shows
        // C, B, A from top to bottom.
        for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
            const FilterDefinition* definition = registry_.find(it->invocation.filter_id);
            auto* item = new QListWidgetItem(definition != nullptr ? filter_display_name(*definition)
                                                                   : QString::fromStdString(it->invocation.filter_id));
            item->setData(kEntryIdRole, QVariant::fromValue<qulonglong>(it->id));
            // The drop flag is missing on purpose of the move: a dragged row can land between rows
            // but not on another effect.
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsUserCheckable |
                           Qt::ItemIsEnabled);
            item->setCheckState(it->enabled ? Qt::Checked : Qt::Unchecked);
            applied_->addItem(item);
            if (selected_id_ && *selected_id_ == it->id) {
                current = item;
            }
        }
        // If the selection is empty or points to a removed entry, the top row takes over, which is
        // the last step of the stack. Callers that need the selection must therefore read it after
        // this method.
        if (current == nullptr && applied_->count() > 0) {
            current = applied_->item(0);
            selected_id_ = current->data(kEntryIdRole).toULongLong();
        }
        if (current != nullptr) {
            applied_->setCurrentItem(current);
        }
        const bool has_selection = selected_entry() != nullptr;
        duplicate_->setEnabled(has_selection);
        remove_->setEnabled(has_selection);
        sync_effect_controls();
        list_rebuilding_ = was_rebuilding;
        refresh_smart_object_notes();
    }
}

// Loads mode and opacity of the selected entry into the controls. Signals are blocked, because
// each setter would otherwise run apply_blend_and_opacity with the controls half updated.
void Gallery::sync_effect_controls() {
    const QSignalBlocker block_combo(blend_combo_);
    const QSignalBlocker block_slider(opacity_slider_);
    const QSignalBlocker block_spin(opacity_spin_);
    const GalleryRecipeEntry* entry = selected_entry();
    blend_combo_->setEnabled(entry != nullptr);
    opacity_row_->setEnabled(entry != nullptr);
    const int mode = static_cast<int>(entry != nullptr ? entry->blend_mode : BlendMode::normal);
    int index = blend_combo_->findData(mode, Qt::UserRole, Qt::MatchExactly);
    // A blend mode that the smart filter menu does not list is shown as Normal. The entry keeps
    // its own mode until the user changes one of the controls.
    if (index < 0) {
        index = blend_combo_->findData(static_cast<int>(BlendMode::normal), Qt::UserRole, Qt::MatchExactly);
    }
    blend_combo_->setCurrentIndex(index);
    const double percent = entry == nullptr ? 100.0 : std::clamp(entry->opacity, 0.0, 1.0) * 100.0;
    opacity_spin_->setValue(percent);
    // The slider holds whole percent: an opacity of 0.254 becomes 25.4 and is shown at 25. The
    // entry itself is not rounded by this.
    opacity_slider_->setValue(static_cast<int>(std::lround(percent)));
}

void Gallery::reset_saved_look() {
    if (look_loading_) {
        return;
    }
    {
        const QSignalBlocker block(looks_combo_);
        looks_combo_->setCurrentIndex(0);
    }
    refresh_look_buttons();
}

// Makes the tile of the selected effect current, or Original if there is none. Guarded twice, by
// the flag and by the blocker, since choose_filter would otherwise overwrite the entry's settings
// with the remembered ones.
void Gallery::sync_catalog_to_selection() {
    catalog_syncing_ = true;
    {
        const QSignalBlocker block(catalog_);
        const GalleryRecipeEntry* entry = selected_entry();
        QListWidgetItem* item = catalog_->item(0);
        if (entry != nullptr && !entry->invocation.filter_id.empty()) {
            if (const auto tile = tiles_.find(entry->invocation.filter_id); tile != tiles_.end()) {
                item = tile->second;
            }
        }
        catalog_->setCurrentItem(item);
    }
    catalog_syncing_ = false;
    refresh_favorite_button();
}

// The common end of changes that replace, add or remove entries. sync_catalog is false when the
// catalogue itself caused the change; reset_look is false when a look was just loaded. The list is
// rebuilt before catalogue and editor, because it may pick a new selection that both of them
// follow.
void Gallery::finish_stack_change(bool sync_catalog, bool reset_look) {
    // The old frames describe a different stack, so overlays must not use them until the next
    // render brings new ones.
    clear_frames_and_overlays();
    if (reset_look) {
        reset_saved_look();
    }
    rebuild_list();
    if (sync_catalog) {
        sync_catalog_to_selection();
    } else {
        refresh_favorite_button();
    }
    rebuild_parameter_editor();
    schedule_preview();
    send_canvas_preview();
}

// Reacts to a new current tile. Original clears the stack; a filter replaces the selected effect,
// or becomes the first one when nothing is selected. It does not pile up effects by itself,
// Duplicate does that.
void Gallery::choose_filter() {
    if (catalog_syncing_) {
        return;
    }
    const std::string id = current_tile_filter_id().toStdString();
    if (id.empty()) {
        stack_.clear();
        selected_id_.reset();
    } else {
        const auto remembered = remembered_.find(id);
        if (remembered == remembered_.end()) {
            return;
        }
        if (GalleryRecipeEntry* entry = selected_entry()) {
            // Only the filter and its settings are exchanged. The entry keeps its id, place, check
            // mark, opacity and blend mode, so trying out filters does not lose these.
            entry->invocation = remembered->second;
        } else {
            stack_.push_back(GalleryRecipeEntry{next_entry_id_++, remembered->second, true, 1.0, BlendMode::normal});
            selected_id_ = stack_.back().id;
        }
    }
    finish_stack_change(false, true);
}

void Gallery::catalog_clicked(QListWidgetItem* item) {
    // Acts on a click on Original while effects are still applied. If the click also changed the
    // current tile, choose_filter has cleared the stack already and the last test ends the method.
    if (catalog_syncing_ || item == nullptr || !item->data(kFilterIdRole).toString().isEmpty() || stack_.empty()) {
        return;
    }
    stack_.clear();
    selected_id_.reset();
    finish_stack_change(false, true);
}

void Gallery::select_effect(QListWidgetItem* current) {
    if (list_rebuilding_ || current == nullptr) {
        return;
    }
    selected_id_ = current->data(kEntryIdRole).toULongLong();
    // Catalogue, editor, opacity controls and overlay all follow the new selection. The picture
    // does not depend on which effect is selected, so no render is scheduled.
    sync_catalog_to_selection();
    rebuild_parameter_editor();
    sync_effect_controls();
    refresh_overlays();
}

// itemChanged is also sent for icons and tooltips; the code that sets these raises
// list_rebuilding_, so what arrives past the first test is meant as a change of the check mark.
void Gallery::effect_checked(QListWidgetItem* item) {
    if (list_rebuilding_ || item == nullptr) {
        return;
    }
    GalleryRecipeEntry* entry = entry_with_id(item->data(kEntryIdRole).toULongLong());
    if (entry == nullptr) {
        return;
    }
    clear_frames_and_overlays();
    entry->enabled = item->checkState() == Qt::Checked;
    reset_saved_look();
    refresh_smart_object_notes();
    schedule_preview();
    send_canvas_preview();
}

void Gallery::rows_moved() {
    if (list_rebuilding_) {
        return;
    }
    clear_frames_and_overlays();
    // Deferred until the event loop comes round, so that the rows are read after the move has been
    // completed. The dialog as context drops the call if it is gone by then.
    QTimer::singleShot(0, dialog_.get(), [this] {
        if (list_rebuilding_) {
            return;
        }
        std::map<std::uint64_t, GalleryRecipeEntry> by_id;
        for (const GalleryRecipeEntry& entry : stack_) {
            by_id.emplace(entry.id, entry);
        }
        std::vector<GalleryRecipeEntry> reordered;
        // Read from the bottom up, since the bottom row is the first step. With the stack A, B, C
        // the rows are C, B, A; dragging C to the bottom gives B, A, C and so the stack C, A, B.
        for (int row = applied_->count() - 1; row >= 0; --row) {
            const auto found = by_id.find(applied_->item(row)->data(kEntryIdRole).toULongLong());
            if (found != by_id.end()) {
                reordered.push_back(found->second);
                // Removing the id once it is used keeps a row that appears twice from adding its
                // entry twice.
                by_id.erase(found);
            }
        }
        // Rows and stack must describe the same entries. If the counts differ, for instance
        // because the stack changed before this ran, the order is discarded and the list is built
        // again from the stack.
        if (reordered.size() == stack_.size()) {
            stack_ = std::move(reordered);
            reset_saved_look();
            schedule_preview();
            send_canvas_preview();
        } else {
            rebuild_list();
        }
    });
}

void Gallery::apply_blend_and_opacity() {
    GalleryRecipeEntry* entry = selected_entry();
    if (entry == nullptr) {
        return;
    }
    const auto mode = static_cast<BlendMode>(blend_combo_->currentData(Qt::UserRole).toInt());
    const double opacity = std::clamp(opacity_spin_->value() / 100.0, 0.0, 1.0);
    // Signals that leave both values as they were are ignored, so they do not reset the saved look
    // or start a render. The small tolerance absorbs the rounding of percent / 100.
    if (mode == entry->blend_mode && std::fabs(opacity - entry->opacity) < 1e-7) {
        return;
    }
    entry->blend_mode = mode;
    entry->opacity = opacity;
    clear_frames_and_overlays();
    reset_saved_look();
    refresh_smart_object_notes();
    schedule_preview();
    send_canvas_preview();
}

void Gallery::duplicate_effect() {
    const auto found = std::find_if(stack_.begin(), stack_.end(), [this](const GalleryRecipeEntry& entry) {
        return selected_id_ && entry.id == *selected_id_;
    });
    if (found == stack_.end()) {
        return;
    }
    // Copied before the insertion, which can move the vector's storage and would leave a reference
    // to the original dangling. The copy gets its own id and goes directly after the original,
    // which puts it one row above in the list.
    GalleryRecipeEntry copy = *found;
    copy.id = next_entry_id_++;
    selected_id_ = copy.id;
    stack_.insert(found + 1, std::move(copy));
    finish_stack_change(true, true);
}

void Gallery::remove_effect() {
    const auto found = std::find_if(stack_.begin(), stack_.end(), [this](const GalleryRecipeEntry& entry) {
        return selected_id_ && entry.id == *selected_id_;
    });
    if (found == stack_.end()) {
        return;
    }
    const auto index = static_cast<std::size_t>(found - stack_.begin());
    stack_.erase(found);
    if (stack_.empty()) {
        selected_id_.reset();
    } else {
        // Selects the step before the removed one, or the new first step. From A, B, C removing C
        // selects B, and removing A selects B, now at index 0.
        selected_id_ = stack_[index > 0 ? index - 1 : 0].id;
    }
    finish_stack_change(true, true);
}

// Restores the filter's default settings, full opacity and the Normal mode, but leaves the check
// mark and the place in the stack. Without a selected effect it merely refreshes the editor and
// the previews.
void Gallery::reset_effect() {
    if (GalleryRecipeEntry* entry = selected_entry()) {
        entry->invocation = registry_.default_invocation(entry->invocation.filter_id, foreground_, background_);
        entry->opacity = 1.0;
        entry->blend_mode = BlendMode::normal;
        sync_effect_controls();
        // The remembered settings follow, so choosing the filter again starts from the defaults
        // and its thumbnail, invalidated next, is rendered with them.
        remembered_[entry->invocation.filter_id] = entry->invocation;
        invalidate_thumbnail(entry->invocation.filter_id);
        restart_thumbnails();
        reset_saved_look();
        refresh_smart_object_notes();
    }
    rebuild_parameter_editor();
    schedule_preview();
    send_canvas_preview();
}

FilterParameterPanelOptions Gallery::panel_options() const {
    FilterParameterPanelOptions options;
    options.plus_minus_buttons = true;
    options.integer_spin_width = 78;
    options.real_spin_width = 84;
    options.row_spacing = 6;
    options.form_margins = QMargins(0, 4, 0, 0);
    options.horizontal_spacing = 8;
    options.vertical_spacing = 8;
    options.companion_rows = true;
    options.two_column_threshold = 0;
    return options;
}

void Gallery::rebuild_parameter_editor() {
    const GalleryRecipeEntry* entry = selected_entry();
    const FilterDefinition* definition = entry != nullptr ? registry_.find(entry->invocation.filter_id) : nullptr;
    if (entry == nullptr || definition == nullptr) {
        editor_->clear(tr("Choose a filter to adjust its settings."), panel_options());
    } else {
        editor_->rebuild(filter_dialog_description_for(*definition), entry->invocation, panel_options());
        // The callback keeps the id and not the entry's address, because the stack can move its
        // entries while the editor stays open. An edit for a removed entry then finds nothing.
        const std::uint64_t id = entry->id;
        editor_->set_values_changed_callback(
            [this, id](const FilterParameterPanel::Changes& changes) { parameters_edited(id, changes); });
    }
    // The editor has just created new child widgets. Clearing the style sheet and setting it again
    // makes the style apply to these too, including the spin box buttons.
    dialog_->setStyleSheet(QString());
    set_themed_style(*dialog_, style_template_ + spin_style_);
    refresh_overlays();
}

// Writes the changed parameters into the entry and leaves the others alone. The settings are
// remembered before the thumbnails restart, because the pump renders from the remembered copy.
void Gallery::parameters_edited(std::uint64_t id, const FilterParameterPanel::Changes& changes) {
    if (GalleryRecipeEntry* entry = entry_with_id(id)) {
        for (const auto& [key, value] : changes) {
            entry->invocation.parameters.insert_or_assign(key, value);
        }
        remembered_[entry->invocation.filter_id] = entry->invocation;
        invalidate_thumbnail(entry->invocation.filter_id);
    }
    restart_thumbnails();
    reset_saved_look();
    refresh_smart_object_notes();
    refresh_overlays();
    schedule_preview();
    send_canvas_preview();
}

void Gallery::refresh_smart_object_notes() {
    if (!smart_target_) {
        return;
    }
    QString text = tr("Applies as editable Smart Filters.");
    if (!stack_.empty()) {
        const FilterRecipe recipe = stack_recipe();
        // The check supplied with the target has precedence, as it judges the recipe as a whole.
        // It can therefore say no while every row fits when tested alone; without it the general
        // mapping of the recipe decides.
        const bool fits = target_.recipe_fits_smart_filters
                              ? target_.recipe_fits_smart_filters(recipe)
                              : smart_filter_entries_from_recipe(recipe, registry_).has_value();
        if (!fits) {
            text = tr("Applying will rasterize the Smart Object (some effects have no Smart Filter mapping).");
        }
    }
    outcome_label_->setText(text);
    // Setting an icon or tooltip sends itemChanged, which effect_checked would treat as a user
    // edit and answer with a new render and a call back into this method.
    const QSignalBlocker block(applied_);
    const bool was_rebuilding = list_rebuilding_;
    list_rebuilding_ = true;
    for (int row = 0; row < applied_->count(); ++row) {
        QListWidgetItem* item = applied_->item(row);
        const GalleryRecipeEntry* entry = entry_with_id(item->data(kEntryIdRole).toULongLong());
        bool fits = true;
        if (entry != nullptr) {
            FilterRecipe alone;
            alone.entries.push_back(
                FilterRecipeEntry{entry->invocation, entry->enabled, entry->opacity, entry->blend_mode});
            // Tests this effect as a recipe of its own, so the warning icon marks the rows that
            // stand in the way and not the whole list.
            fits = smart_filter_entries_from_recipe(alone, registry_).has_value();
        }
        item->setIcon(fits ? QIcon() : warning_icon());
        item->setToolTip(fits ? QString()
                              : tr("This effect cannot be applied as a Smart Filter. Applying the stack will "
                                   "rasterize the Smart Object."));
    }
    list_rebuilding_ = was_rebuilding;
}

// ---- Previews.

void Gallery::schedule_preview() {
    cancel_filter_proxy_preview(preview_state_);
    exact_.reset();
    status_label_->setText(tr("Rendering preview..."));
    render_timer_->start();
}

// Shows the plain proxy image and brings the state in line with it: no exact render, no entry
// frames, and a preview frame of the proxy's own size. Used for an empty stack and when a render
// job could not be started.
void Gallery::show_unfiltered() {
    cancel_filter_proxy_preview(preview_state_);
    exact_.reset();
    preview_->set_image(preview_image_);
    preview_->setProperty("filterGalleryRenderedFilterId", QString());
    preview_->setProperty("filterGalleryExactPreview", false);
    preview_frame_ = Rect{0, 0, preview_proxy_.pixels.width(), preview_proxy_.pixels.height()};
    entry_frames_.clear();
    refresh_overlays();
    status_label_->setText(tr("Ready"));
}

void Gallery::render_request() {
    FilterRecipe recipe = stack_recipe();
    const GalleryRecipeEntry* selected = selected_entry();
    if (stack_.empty() || selected == nullptr) {
        show_unfiltered();
        return;
    }
    status_label_->setText(tr("Rendering preview..."));
    // The ids travel with the job in recipe order, so the frame of step i can be given to the
    // right entry even if the stack has been reordered or shortened by the time the result
    // arrives.
    std::vector<std::uint64_t> ids;
    for (const GalleryRecipeEntry& entry : stack_) {
        ids.push_back(entry.id);
    }
    enqueue_filter_proxy_preview(preview_state_, std::move(recipe), std::move(ids), selected->id,
                                 selected->invocation.filter_id);
}

void Gallery::preview_rendered(FilterProxyRender render, FilterRecipe recipe, std::vector<std::uint64_t> ids,
                               std::string filter_id) {
    preview_->set_image(render.image);
    preview_->setProperty("filterGalleryRenderedFilterId", QString::fromStdString(filter_id));
    preview_->setProperty("filterGalleryExactPreview", render.exact != nullptr);
    if (render.exact != nullptr) {
        // The recipe that was rendered is stored with the result, not the current stack, so
        // picture and recipe belong together when they are passed on.
        exact_ = VisualFilterGalleryExactPreview{live_check_->isChecked(), std::move(recipe), render.exact};
    } else {
        exact_.reset();
    }
    preview_frame_ = render.bounds;
    entry_frames_.clear();
    // The smaller count bounds the loop, so a render that reports fewer steps than there were
    // entries leaves the rest without a frame, and thus without an overlay.
    for (std::size_t i = 0; i < std::min(ids.size(), render.step_bounds.size()); ++i) {
        entry_frames_[ids[i]] = render.step_bounds[i];
    }
    refresh_overlays();
    status_label_->setText(tr("Ready"));
    send_exact_preview();
}

void Gallery::send_exact_preview() {
    if (exact_preview_ && exact_) {
        // The flag is read at the time of sending, because the user may have toggled the checkbox
        // since the render was stored.
        exact_->live = live_check_->isChecked();
        exact_preview_(*exact_);
    }
}

void Gallery::before_pressed() {
    // A pending timer or a running job would otherwise replace the original while the button is
    // held down.
    render_timer_->stop();
    cancel_filter_proxy_preview(preview_state_);
    exact_.reset();
    // Aligned to the bounds of the last render, which can differ from the original's size, so that
    // the two pictures can be compared in the same position.
    preview_->set_image(align_original_to_bounds(preview_image_, preview_frame_));
    preview_->set_center_radius_overlay(std::nullopt);
    preview_->set_tilt_shift_overlay(std::nullopt);
    status_label_->setText(tr("Before"));
}

void Gallery::update_zoom_label() {
    const int percent = preview_->property("previewZoomPercent").toInt();
    zoom_label_->setText(preview_->fit_mode() ? tr("Fit (%1%)").arg(percent) : tr("%1%").arg(percent));
}

void Gallery::send_canvas_preview() {
    if (!canvas_preview_) {
        return;
    }
    VisualFilterGalleryPreview preview;
    preview.live = live_check_->isChecked();
    // An empty stack leaves the recipe unset, which tells the receiver that there is no filter to
    // show, as opposed to a recipe whose steps are disabled.
    if (!stack_.empty()) {
        preview.recipe = stack_recipe();
    }
    canvas_preview_(preview);
}

void Gallery::clear_frames_and_overlays() {
    entry_frames_.clear();
    preview_->set_center_radius_overlay(std::nullopt);
    preview_->set_tilt_shift_overlay(std::nullopt);
}

void Gallery::refresh_overlays() {
    const GalleryRecipeEntry* entry = selected_entry();
    const FilterDefinition* definition = entry != nullptr ? registry_.find(entry->invocation.filter_id) : nullptr;
    const auto frame = entry != nullptr ? entry_frames_.find(entry->id) : entry_frames_.end();
    // An overlay needs both a known filter and a frame from a finished render. Without the frame
    // there is no way to place the handles, so both kinds are removed.
    if (definition == nullptr || frame == entry_frames_.end()) {
        preview_->set_center_radius_overlay(std::nullopt);
        preview_->set_tilt_shift_overlay(std::nullopt);
        return;
    }
    const FilterDialogDescription description = filter_dialog_description_for(*definition);
    // Reads a parameter as a number for the overlay: the entry's own value first, then the
    // control's default, and 0 if neither is an integer or a real. Integers are widened, as the
    // overlay works in doubles.
    const auto value_of = [entry](const FilterControlDescription& control) {
        const auto found = entry->invocation.parameters.find(FilterParameterPanel::stable_key(control));
        if (found != entry->invocation.parameters.end()) {
            if (const auto* integer = std::get_if<std::int64_t>(&found->second)) {
                return static_cast<double>(*integer);
            }
            if (const auto* real = std::get_if<double>(&found->second)) {
                return *real;
            }
        }
        if (const auto* integer = std::get_if<std::int64_t>(&control.default_value)) {
            return static_cast<double>(*integer);
        }
        if (const auto* real = std::get_if<double>(&control.default_value)) {
            return *real;
        }
        return 0.0;
    };
    const FilterOverlayState state = overlay_state_for(description, value_of, {frame->second, preview_frame_});
    preview_->set_center_radius_overlay(state.center_radius);
    preview_->set_tilt_shift_overlay(state.tilt_shift);
}

bool Gallery::write_overlay_value(const FilterDialogDescription& description, FilterParameterPresentation presentation,
                                  double value, GalleryRecipeEntry& entry) {
    const FilterControlDescription* control = overlay_find_control(description, presentation);
    if (control == nullptr) {
        return false;
    }
    // The editor's own control, when built, gives the value after its range and step.
    const FilterControlDescription* shown = editor_->control_for(presentation);
    // sync_control also moves the visible control, so editor and overlay agree during a drag. If
    // the editor does not show this control, the raw value is stored as a real number.
    const FilterParameterValue stored = shown != nullptr ? editor_->sync_control(*shown, value) : FilterParameterValue(value);
    entry.invocation.parameters.insert_or_assign(FilterParameterPanel::stable_key(*control), stored);
    return true;
}

void Gallery::stop_render_for_drag() {
    // While the handle moves, the last picture stays in place and no render is started. The final
    // call of the drag schedules one for the position reached.
    render_timer_->stop();
    cancel_filter_proxy_preview(preview_state_);
    exact_.reset();
}

// The common first half of both drag handlers. It returns nothing when the entry or its frame has
// disappeared; otherwise the centre is already written to the entry, which the handlers rely on.
// The entry pointer is valid just until the stack changes.
std::optional<Gallery::OverlayDragTarget> Gallery::overlay_drag_target(QPointF center) {
    GalleryRecipeEntry* entry = selected_entry();
    const FilterDefinition* definition = entry != nullptr ? registry_.find(entry->invocation.filter_id) : nullptr;
    const auto frame = entry != nullptr ? entry_frames_.find(entry->id) : entry_frames_.end();
    if (definition == nullptr || frame == entry_frames_.end()) {
        return std::nullopt;
    }
    OverlayDragTarget target{entry, filter_dialog_description_for(*definition), {frame->second, preview_frame_}};
    const FilterOverlayGeometry& geometry = target.geometry;
    // The overlay position refers to the preview, while the parameter is a percentage of the
    // entry's source frame. Both frames are needed for the conversion, x with the widths and y
    // with the heights.
    write_overlay_value(target.description, FilterParameterPresentation::CenterX,
                        overlay_source_percent(center.x(), geometry.source.x, geometry.source.width,
                                               geometry.preview.x, geometry.preview.width),
                        *entry);
    write_overlay_value(target.description, FilterParameterPresentation::CenterY,
                        overlay_source_percent(center.y(), geometry.source.y, geometry.source.height,
                                               geometry.preview.y, geometry.preview.height),
                        *entry);
    return target;
}

void Gallery::center_radius_dragged(const NormalizedCenterRadiusOverlay& overlay, bool final) {
    const std::optional<OverlayDragTarget> target = overlay_drag_target(overlay.center);
    if (!target) {
        return;
    }
    GalleryRecipeEntry* entry = target->entry;
    const FilterDialogDescription& description = target->description;
    const FilterOverlayGeometry& geometry = target->geometry;
    // The radius is optional: a filter that has a centre alone sends none, and its parameters are
    // then left as they are.
    if (overlay.radius) {
        write_overlay_value(description, FilterParameterPresentation::Radius,
                            overlay_width_percent_from_normalized(*overlay.radius, geometry), *entry);
    }
    remembered_[entry->invocation.filter_id] = entry->invocation;
    invalidate_thumbnail(entry->invocation.filter_id);
    restart_thumbnails();
    reset_saved_look();
    refresh_smart_object_notes();
    // Draws the overlay again from the stored parameters, so the handles show the values after the
    // editor's range and step were applied, not the raw mouse position.
    refresh_overlays();
    if (final) {
        schedule_preview();
    } else {
        stop_render_for_drag();
    }
    send_canvas_preview();
}

// Writes the angle and both widths after the centre. While the drag goes on, just the controls and
// the overlay follow; thumbnails, preview and canvas are brought up to date by the final call.
void Gallery::tilt_shift_dragged(const NormalizedTiltShiftOverlay& overlay, bool final) {
    const std::optional<OverlayDragTarget> target = overlay_drag_target(overlay.center);
    if (!target) {
        return;
    }
    GalleryRecipeEntry* entry = target->entry;
    const FilterDialogDescription& description = target->description;
    const FilterOverlayGeometry& geometry = target->geometry;
    write_overlay_value(description, FilterParameterPresentation::Angle, overlay.angle_degrees, *entry);
    write_overlay_value(description, FilterParameterPresentation::FocusHalfWidth,
                        overlay_width_percent_from_normalized(overlay.focus_half_width, geometry), *entry);
    write_overlay_value(description, FilterParameterPresentation::TransitionWidth,
                        overlay_width_percent_from_normalized(overlay.transition_width, geometry), *entry);
    remembered_[entry->invocation.filter_id] = entry->invocation;
    invalidate_thumbnail(entry->invocation.filter_id);
    reset_saved_look();
    refresh_smart_object_notes();
    refresh_overlays();
    if (final) {
        restart_thumbnails();
        schedule_preview();
        send_canvas_preview();
    } else {
        stop_render_for_drag();
    }
}

// ---- Thumbnails.

void Gallery::invalidate_thumbnail(const std::string& filter_id) {
    if (const auto tile = tiles_.find(filter_id); tile != tiles_.end()) {
        tile->second->setData(kThumbnailReadyRole, false);
        tile->second->setData(kThumbnailExactRole, false);
    }
}

void Gallery::restart_thumbnails() {
    if (!thumbnail_state_ || thumbnail_state_->closed) {
        return;
    }
    // Moves the generation on, so the result of a running job is thrown away when it arrives.
    // While a job is running the pump is not started here; the delivery of that job starts it
    // again.
    thumbnail_state_->generation.fetch_add(1);
    if (!thumbnail_state_->busy && !thumbnail_pump_->isActive()) {
        thumbnail_pump_->start();
    }
}

void Gallery::continue_thumbnails() {
    if (thumbnail_state_ && !thumbnail_state_->closed && !thumbnail_state_->busy && !thumbnail_pump_->isActive()) {
        thumbnail_pump_->start();
    }
}

// Starts at most one job per call. It stops its own timer while a job runs or when no visible tile
// is left to render, and is started again by a delivery, by new settings or by a change of the
// catalogue filter.
void Gallery::pump_thumbnails() {
    if (thumbnail_state_->busy || catalog_->count() < 2) {
        thumbnail_pump_->stop();
        return;
    }
    QListWidgetItem* next = nullptr;
    // Row 0 is Original, which has its picture from the start. Hidden tiles are skipped and get
    // their turn once they come into view.
    for (int row = 1; row < catalog_->count(); ++row) {
        QListWidgetItem* item = catalog_->item(row);
        if (!item->isHidden() && !item->data(kThumbnailReadyRole).toBool()) {
            next = item;
            break;
        }
    }
    if (next == nullptr) {
        thumbnail_pump_->stop();
        return;
    }
    const std::string filter_id = next->data(kFilterIdRole).toString().toStdString();
    const auto remembered = remembered_.find(filter_id);
    thumbnail_pump_->stop();
    if (remembered == remembered_.end()) {
        next->setData(kThumbnailReadyRole, true);
        thumbnail_pump_->start();
        return;
    }
    thumbnail_state_->busy = true;
    // The job carries the generation it was started with. If an edit raises it from 4 to 5
    // meanwhile, the job's callback reports false, and a result that still arrives with 4 is not
    // used.
    const std::uint64_t generation = thumbnail_state_->generation.load();
    FilterRecipe recipe;
    recipe.entries.push_back(FilterRecipeEntry{remembered->second, true, 1.0, BlendMode::normal});
    std::shared_ptr<GalleryThumbnailRenderState> state = thumbnail_state_;
    QPointer<QCoreApplication> application(QCoreApplication::instance());
    try {
        // The job gets copies or shared ownership of what it needs and no pointer to the gallery,
        // because it may outlive the dialog. What is left of the connection is the state object.
        run_tracked_background_worker([state, generation, registry = registry_copy_, proxy = thumbnail_proxy_,
                                       frame = source_frame_, render = render_, smart = smart_target_,
                                       recipe = std::move(recipe), invocation = remembered->second, filter_id,
                                       application] {
            ThumbnailOutcome outcome;
            FilterProgress progress{
                [state, generation](int, int, FilterProgressStage) { return state->generation.load() == generation; }};
            try {
                std::optional<FilterRenderResult> exact;
                // For a smart object the caller's exact render is tried first, so the tile shows
                // what that produces. If it returns nothing, or on a pixel layer, the small proxy
                // is filtered instead.
                if (smart && render) {
                    exact = render(recipe, &progress);
                }
                if (exact) {
                    auto result = std::make_shared<const FilterRenderResult>(std::move(*exact));
                    outcome.image = exact_render_to_proxy(result, frame, proxy).image;
                    outcome.exact = true;
                } else {
                    report_filter_progress(&progress, 0, 1, FilterProgressStage::Filtering);
                    outcome.image = render_filter_proxy(proxy, *registry, invocation, &progress).image;
                }
            } catch (const FilterCancelled&) {
                outcome.cancelled = true;
            } catch (...) {
                // A filter that fails keeps its placeholder.
                outcome.failed = true;
            }
            if (application) {
                QMetaObject::invokeMethod(
                    application.data(),
                    [state, generation, filter_id, outcome = std::move(outcome)] {
                        // Runs on the GUI thread through the application object, which exists
                        // independently of the dialog. busy is cleared before the test for closed
                        // and before the delivery, because the delivery starts the pump and that
                        // looks at busy.
                        state->busy = false;
                        if (state->closed || !state->deliver) {
                            return;
                        }
                        // Called through a copy, so the function stays alive while it runs even if
                        // the delivery leads to close_renders, which clears the original.
                        auto deliver = state->deliver;
                        deliver(generation, filter_id, outcome);
                    },
                    Qt::QueuedConnection);
            }
        });
    } catch (const std::system_error&) {
        // No thread: the tile keeps its placeholder and is not tried again.
        thumbnail_state_->busy = false;
        next->setData(kThumbnailReadyRole, true);
    }
}

// Takes over a result of the current generation. An obsolete or cancelled one changes nothing on
// the tile, which stays marked as not ready, so the pump picks it again with the newest settings.
void Gallery::thumbnail_rendered(std::uint64_t generation, const std::string& filter_id,
                                 const ThumbnailOutcome& outcome) {
    if (generation == thumbnail_state_->generation.load() && !outcome.cancelled) {
        if (const auto tile = tiles_.find(filter_id); tile != tiles_.end()) {
            if (!outcome.failed) {
                tile->second->setIcon(thumbnail_icon(outcome.image, native_smart_filter_kind_for(filter_id).has_value()));
                tile->second->setData(kThumbnailExactRole, outcome.exact);
            }
            // Set after a failure too. Otherwise the pump would choose the same tile again and
            // again and not reach those behind it.
            tile->second->setData(kThumbnailReadyRole, true);
        }
    }
    if (!thumbnail_pump_->isActive()) {
        thumbnail_pump_->start();
    }
}

}  // namespace

// Opens the gallery and returns when the dialog has ended. The source pixels, the registry and a
// given look library are used by reference during the call and must stay alive throughout; looks
// may be null, in which case a temporary library is used.
VisualFilterGalleryResult request_visual_filter_gallery(
    QWidget* parent, const PixelBuffer& source, Rect rect, const FilterSelection& selection,
    const FilterRegistry& registry, RgbColor foreground, RgbColor background,
    std::function<void(const VisualFilterGalleryPreview&)> canvas_preview, FilterLookLibrary* looks,
    ExactFilterRender render, std::function<void(const VisualFilterGalleryExactPreview&)> exact_preview,
    GalleryTargetContext target) {
    Gallery gallery(parent, source, rect, selection, registry, foreground, background, std::move(canvas_preview), looks,
                    std::move(render), std::move(exact_preview), std::move(target));
    return gallery.run();
}

}  // namespace velmor::ui
