// The Channels panel's host in the window: its actions and callbacks, the
// rows and thumbnails it shows, and the channel view and edit target of the
// active canvas with their status texts.

#include "ui/window/channels/main_window_channels.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeySequence>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>

#include <array>
#include <memory>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "core/color/cmyk_working_space.h"
#include "core/model/document.h"
#include "core/model/document_channel.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/quick_mask_trace.h"
#include "ui/channels/channel_thumbnails.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/selection/selection_alpha.h"
#include "ui/session/document_session.h"
#include "ui/shell/background_workers.h"
#include "ui/shell/simple_icons.h"
#include "ui/window/layers/layer_mask_commands.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar.h"

namespace velmor::ui {

namespace {

// Connects the Channels panel to the active canvas. Requests arrive through the panel's callbacks,
// its actions and the view shortcuts, change the canvas's edit target or channel view, and come
// back to the panel through refresh_channel_panel, which rebuilds the rows from canvas and
// document. What must last between calls, above all the thumbnail caches, sits in one
// ChannelPanelHost; until create_channel_panel has made it, the panel refreshes return early. A
// thumbnail that is not ready, because a worker is drawing it or the composite is missing, is
// shown as an older picture or an empty frame and filled in later.
QString tr(const char* text) { return QCoreApplication::translate("velmor::ui::MainWindow", text); }

// The index is both the component's place in an RGB pixel and its bit in ChannelView::visible, so
// the order must stay red, green, blue.
constexpr std::array<const char*, 3> kColorNames{QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Red"),
                                                 QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Green"),
                                                 QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Blue")};
// In the order of the plate bits: bit 0 of a model 1 view is Cyan and bit 3 is Black.
constexpr std::array<const char*, 4> kInkNames{QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Cyan"),
                                               QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Magenta"),
                                               QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Yellow"),
                                               QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Black")};

// One saved channel's thumbnail with the content revision it was drawn from. While a worker draws
// a newer revision, both revisions are set and the old picture stays usable.
struct ChannelThumbnailCacheEntry {
    std::uint64_t revision = 0;
    QPixmap thumbnail;
    std::uint64_t drawing_revision = 0;  // a worker is drawing this revision; 0 when none is
};

// Larger channels are scaled on a worker: a 4096 × 4096 one takes the GUI
// thread about 60 ms, eight of them half a second.
constexpr std::int64_t kChannelThumbnailInPlacePixels = 1024 * 1024;

// Thumbnails computed from the composite, with the three things they depend on: canvas, composite
// image and CMYK space. If one of them differs, the whole set is drawn again.
struct DerivedChannelThumbnails {
    QPointer<CanvasWidget> canvas;
    qint64 composite_key = 0;
    // Null when the proof simulates no colours. Holding the space keeps it alive, so comparing
    // pointers cannot mistake a new space at a reused address for this one.
    std::shared_ptr<const CmykWorkingSpace> cmyk_space;
    // Slot 0 is the composite, 1 to 3 are red, green and blue, 4 to 7 the plates from Cyan to
    // Black. A null pixmap means that no picture was made for the slot.
    std::array<QPixmap, 8> thumbnails;
};

// Source data for one action. text stays untranslated here, since it is both translated at
// creation and handed to bind_action_text; id is the name under which the hotkey is registered; a
// null icon leaves the action without one.
struct ActionEntry {
    const char* text;
    const char* object_name;
    const char* id;
    const char* icon;
};

// The position matters: create_channel_panel connects these actions and hands them to the panel by
// index, so moving an entry here needs the same move there.
constexpr std::array<ActionEntry, 8> kChannelActions{{
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "New Channel"), "channelNewAction", "channel.new", "new"},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Save Selection as Channel"), "channelSaveSelectionAction",
     "channel.save_selection", "channel-save-selection"},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Load Channel as Selection"), "channelLoadSelectionAction",
     "channel.load_selection", "channel-load-selection"},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Rename Channel"), "channelRenameAction", "channel.rename", "RN"},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Invert Channel"), "channelInvertAction", "channel.invert", "inv"},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Delete Channel"), "channelDeleteAction", "channel.delete",
     "trash"},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "New Layer from Channel"), "channelNewLayerAction",
     "channel.new_layer", nullptr},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "New Layer from Channel Color"), "channelNewColorLayerAction",
     "channel.new_color_layer", nullptr},
}};

// The index sets the default shortcut, Ctrl+2 for the first up to Ctrl+6 for the last, and is also
// what show_channel_by_shortcut receives.
constexpr std::array<ActionEntry, 5> kViewActions{{
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Show Composite Channel"), "channelViewCompositeAction",
     "channel.view_composite", nullptr},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Show Red or Cyan Channel"), "channelViewFirstAction",
     "channel.view_first", nullptr},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Show Green or Magenta Channel"), "channelViewSecondAction",
     "channel.view_second", nullptr},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Show Blue or Yellow Channel"), "channelViewThirdAction",
     "channel.view_third", nullptr},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Show Black Channel"), "channelViewFourthAction",
     "channel.view_fourth", nullptr},
}};

}  // namespace

// What the window keeps for its Channels panel: a child object of the window.
class ChannelPanelHost final : public QObject {
public:
    // The object name is the key by which host_of finds the host among the window's direct
    // children, so name and parent must both stay as they are.
    explicit ChannelPanelHost(QObject* parent) : QObject(parent) {
        setObjectName(QStringLiteral("channelPanelHost"));
    }

    ChannelPanel* panel = nullptr;
    // Null until create_channel_panel fills them, which refresh_channel_row_shortcuts allows for.
    std::array<QAction*, 5> view_actions{};
    // Keyed by channel id. refresh_channel_panel drops entries whose channel has left the document
    // and empties the map when there is no document.
    std::unordered_map<std::uint64_t, ChannelThumbnailCacheEntry> channel_thumbnails;
    DerivedChannelThumbnails derived;
    QTimer* retry_timer = nullptr;
    int retry_attempts = 0;
    // Canvas and revision together are the key of the Quick Mask thumbnail, as two canvases may
    // well have equal revision numbers.
    QPointer<CanvasWidget> quick_mask_canvas;
    std::uint64_t quick_mask_revision = 0;
    QPixmap quick_mask_thumbnail;
    QPixmap empty_thumbnail;  // background and frame only, drawn once
    bool refresh_queued = false;  // a landed thumbnail has the panel refreshed once
};

namespace {

[[nodiscard]] ChannelPanelHost* host_of(const MainWindow& window) {
    // The host has no meta-object of its own, so it is found by name.
    return dynamic_cast<ChannelPanelHost*>(
        window.findChild<QObject*>(QStringLiteral("channelPanelHost"), Qt::FindDirectChildrenOnly));
}

// The canvas and its document, or null.
[[nodiscard]] CanvasWidget* document_canvas(const MainWindow& window) {
    CanvasWidget* canvas = window.active_canvas();
    return canvas != nullptr && canvas->document() != nullptr && window.has_active_document() ? canvas : nullptr;
}

// Decides whether the panel has plate rows and whether their thumbnails are computed. A canvas
// without a proof transform counts as not simulating.
[[nodiscard]] bool proof_simulates_colors(const CanvasWidget& canvas) {
    const auto& proof = canvas.proof_display_transform();
    return proof != nullptr && proof->simulates_colors();
}

}  // namespace

// Names the derived rows. Quick Mask, alpha and spot kinds would fall to the default, so the code
// that builds those rows sets their names itself.
QString channel_row_name(ChannelRowKind kind) {
    switch (kind) {
        case ChannelRowKind::Red:
            return tr(kColorNames[0]);
        case ChannelRowKind::Green:
            return tr(kColorNames[1]);
        case ChannelRowKind::Blue:
            return tr(kColorNames[2]);
        case ChannelRowKind::Cyan:
            return tr(kInkNames[0]);
        case ChannelRowKind::Magenta:
            return tr(kInkNames[1]);
        case ChannelRowKind::Yellow:
            return tr(kInkNames[2]);
        case ChannelRowKind::Black:
            return tr(kInkNames[3]);
        default:
            return tr("Composite");
    }
}

namespace {

// Finds the row to select for an edit target. Targets that are not a colour component or a plate,
// such as layer content, select the Composite row; saved channels are dealt with by the caller
// before it gets here.
[[nodiscard]] ChannelRowKind row_kind_for_target(LayerEditTarget target) {
    switch (target) {
        case LayerEditTarget::RedComponent:
            return ChannelRowKind::Red;
        case LayerEditTarget::GreenComponent:
            return ChannelRowKind::Green;
        case LayerEditTarget::BlueComponent:
            return ChannelRowKind::Blue;
        case LayerEditTarget::CyanPlate:
            return ChannelRowKind::Cyan;
        case LayerEditTarget::MagentaPlate:
            return ChannelRowKind::Magenta;
        case LayerEditTarget::YellowPlate:
            return ChannelRowKind::Yellow;
        case LayerEditTarget::BlackPlate:
            return ChannelRowKind::Black;
        default:
            return ChannelRowKind::Composite;
    }
}

void show_message(MainWindow& window, const QString& text) { window.statusBar()->showMessage(text); }

}  // namespace

ChannelPanel* channel_panel(const MainWindow& window) {
    const ChannelPanelHost* host = host_of(window);
    return host != nullptr ? host->panel : nullptr;
}

// Builds the host, the panel and their actions once; a later call returns the existing panel. The
// host gets its panel pointer before anything is connected, because the refreshes reach the panel
// through the host.
ChannelPanel* create_channel_panel(MainWindow& window) {
    if (ChannelPanel* existing = channel_panel(window)) {
        return existing;
    }
    auto* host = new ChannelPanelHost(&window);
    auto* panel = new ChannelPanel(&window);
    host->panel = panel;

    std::array<QAction*, 8> actions{};
    for (std::size_t index = 0; index < kChannelActions.size(); ++index) {
        const ActionEntry& entry = kChannelActions[index];
        auto* action = new QAction(tr(entry.text), &window);
        action->setObjectName(QString::fromLatin1(entry.object_name));
        bind_action_text(action, entry.text);
        if (entry.icon != nullptr) {
            action->setIcon(simple_icon(QString::fromLatin1(entry.icon)));
        }
        // The empty key sequence registers the command without a default shortcut.
        window.register_hotkey(action, QString::fromLatin1(entry.id), QKeySequence(), QStringLiteral("channels"));
        actions[index] = action;
    }
    // The window is the context object of these connections, so they end with it and the captured
    // reference cannot be used after it is gone.
    QObject::connect(actions[0], &QAction::triggered, &window, [&window] { create_alpha_channel(window); });
    QObject::connect(actions[1], &QAction::triggered, &window, [&window] { save_selection_as_channel(window); });
    QObject::connect(actions[2], &QAction::triggered, &window, [&window] { load_channel_as_selection(window); });
    QObject::connect(actions[3], &QAction::triggered, &window, [&window] { rename_active_channel(window); });
    QObject::connect(actions[4], &QAction::triggered, &window, [&window] { invert_active_channel(window); });
    QObject::connect(actions[5], &QAction::triggered, &window, [&window] { delete_active_channel(window); });
    QObject::connect(actions[6], &QAction::triggered, &window, [&window] { new_layer_from_channel(window, false); });
    QObject::connect(actions[7], &QAction::triggered, &window, [&window] { new_layer_from_channel(window, true); });

    for (std::size_t index = 0; index < kViewActions.size(); ++index) {
        const ActionEntry& entry = kViewActions[index];
        auto* action = new QAction(tr(entry.text), &window);
        action->setObjectName(QString::fromLatin1(entry.object_name));
        bind_action_text(action, entry.text);
        // Qt::Key_2 plus the index: index 0 gives Ctrl+2 for the composite, index 1 gives Ctrl+3
        // for Red or Cyan, index 4 gives Ctrl+6 for Black.
        window.register_hotkey(action, QString::fromLatin1(entry.id),
                               QKeySequence(static_cast<int>(Qt::CTRL) | (Qt::Key_2 + static_cast<int>(index))),
                               QStringLiteral("channels"));
        window.register_document_action(action);
        // A QAction's shortcut works only once the action belongs to a widget, and these need not
        // be in a menu.
        window.addAction(action);
        const int shortcut_index = static_cast<int>(index);
        QObject::connect(action, &QAction::triggered, &window,
                         [&window, shortcut_index] { show_channel_by_shortcut(window, shortcut_index); });
        // changed is also emitted when the shortcut is altered, so the key texts on the rows
        // follow a new assignment.
        QObject::connect(action, &QAction::changed, &window, [&window] { refresh_channel_row_shortcuts(window); });
        host->view_actions[index] = action;
    }

    panel->set_actions(actions[0], actions[1], actions[2], actions[3], actions[4], actions[5]);
    panel->set_layer_actions(actions[6], actions[7]);
    // A click on a row announces itself in the status line, hence the final true; commands with a
    // status text of their own pass false.
    panel->set_target_callback([&window](ChannelRowKind kind, std::uint64_t id, bool overlay) {
        set_channel_edit_target(window, kind, id, overlay, true);
    });
    panel->set_load_selection_callback([&window](ChannelRowKind kind, std::uint64_t id, int operation) {
        load_channel_as_selection(window, kind, id, operation);
    });
    panel->set_reorder_callback(
        [&window](std::vector<std::uint64_t> ids) { reorder_channels_from_panel(window, ids); });
    panel->set_eye_callback([&window](ChannelRowKind kind) { toggle_channel_eye(window, kind); });
    refresh_channel_panel(window);
    return panel;
}

// ---- Thumbnails.

namespace {

// A thumbnail drawn on a worker, framed here; the panel is refreshed once for
// all that land together. A thumbnail of a revision no longer wanted is dropped.
void land_channel_thumbnail(MainWindow& window, std::uint64_t id, std::uint64_t revision, const QImage& image) {
    ChannelPanelHost* host = host_of(window);
    if (host == nullptr) {
        return;
    }
    // The entry may have been dropped with its channel, or a newer revision may be on a worker by
    // now; in both cases this picture is out of date.
    const auto found = host->channel_thumbnails.find(id);
    if (found == host->channel_thumbnails.end() || found->second.drawing_revision != revision) {
        return;
    }
    // Cleared before the null test, so that after a failed drawing the next refresh can start a
    // worker again.
    found->second.drawing_revision = 0;
    if (image.isNull()) {
        return;
    }
    // The channel may have been edited again without a refresh. Storing the revision that was
    // drawn lets cached_channel_thumbnail notice this, show the picture for now and order a new
    // one.
    found->second.revision = revision;
    found->second.thumbnail = framed_channel_thumbnail(image);
    if (host->refresh_queued) {
        return;
    }
    // The first picture to land queues the refresh and later ones see the flag, so eight landing
    // together cost one rebuild. The flag is cleared before the refresh runs, so pictures that
    // land later can queue another.
    host->refresh_queued = true;
    QPointer<MainWindow> guarded(&window);
    QTimer::singleShot(0, host, [host, guarded] {
        host->refresh_queued = false;
        if (guarded != nullptr) {
            refresh_channel_panel(*guarded);
        }
    });
}

// False when no worker could be started.
bool draw_channel_thumbnail_on_worker(MainWindow& window, ChannelThumbnailCacheEntry& entry, std::uint64_t id,
                                      std::uint64_t revision, const PixelBuffer& pixels) {
    // A worker already has this revision. Without this test each panel refresh would start another
    // one for the same pixels.
    if (entry.drawing_revision == revision) {
        return true;
    }
    QPointer<MainWindow> guarded(&window);
    try {
        // The copy shares the storage: a later edit of the channel copies it first.
        run_tracked_background_worker([guarded, id, revision, pixels = PixelBuffer(pixels)] {
            // The worker makes a QImage because a QPixmap belongs to the GUI thread; the framing
            // into a pixmap waits for the landing.
            QImage image = document_channel_thumbnail_image(pixels);
            // A null application means the program is shutting down, and the picture is dropped.
            if (QCoreApplication* app = QCoreApplication::instance()) {
                // Queued on the application object, so the landing runs in the GUI thread. The
                // window pointer is merely carried through the worker and tested there, where the
                // window is also destroyed.
                QMetaObject::invokeMethod(
                    app,
                    [guarded, id, revision, image = std::move(image)] {
                        if (guarded != nullptr) {
                            land_channel_thumbnail(*guarded, id, revision, image);
                        }
                    },
                    Qt::QueuedConnection);
            }
        });
    } catch (const std::system_error&) {
        // Starting the thread failed; the caller then draws the thumbnail in place.
        return false;
    }
    // Marked once the worker has started. Its picture arrives through the event loop of this same
    // thread, so it cannot land before this line. If an older revision is still being drawn, its
    // picture no longer matches and is dropped.
    entry.drawing_revision = revision;
    return true;
}

}  // namespace

// Returns a channel's thumbnail without holding up the GUI thread for large channels. A picture of
// the current revision comes from the cache, a small channel is drawn at once, and a large one
// goes to a worker while the caller gets the older picture or an empty frame.
QPixmap cached_channel_thumbnail(MainWindow& window, const DocumentChannel& channel) {
    ChannelPanelHost* host = host_of(window);
    if (host == nullptr) {
        return document_channel_thumbnail(channel);
    }
    // Creates the entry on first use. References into an unordered_map survive insertions, so
    // entry stays valid while it is handed on.
    ChannelThumbnailCacheEntry& entry = host->channel_thumbnails[channel.id()];
    const std::uint64_t revision = channel.content_revision();
    if (entry.revision == revision && !entry.thumbnail.isNull()) {
        return entry.thumbnail;
    }
    const PixelBuffer& pixels = channel.pixels();
    // The limit itself still counts as small: 1024 × 1024 is drawn here, 1025 × 1024 on a worker.
    // The product is formed in 64 bits so that it cannot overflow.
    const bool large = is_coverage_buffer(pixels) &&
                       static_cast<std::int64_t>(pixels.width()) * pixels.height() > kChannelThumbnailInPlacePixels;
    if (large && draw_channel_thumbnail_on_worker(window, entry, channel.id(), revision, pixels)) {
        // The older drawing, or the empty frame, until the new one lands.
        if (!entry.thumbnail.isNull()) {
            return entry.thumbnail;
        }
        if (host->empty_thumbnail.isNull()) {
            host->empty_thumbnail = framed_channel_thumbnail(QImage());
        }
        return host->empty_thumbnail;
    }
    // Drawn here, either because the channel is small or because no worker could be started.
    // Setting drawing_revision to 0 makes a worker's late picture of an older revision fail the
    // test in land_channel_thumbnail.
    entry.revision = revision;
    entry.drawing_revision = 0;
    entry.thumbnail = document_channel_thumbnail(channel);
    return entry.thumbnail;
}

// Brings the derived thumbnails up to date with the canvas's composite. False means that there is
// no composite yet and the caller should try again later; true means there is nothing to wait for,
// which includes having no document or no panel.
bool refresh_derived_channel_thumbnails(MainWindow& window) {
    ChannelPanelHost* host = host_of(window);
    CanvasWidget* canvas = document_canvas(window);
    if (canvas == nullptr || host == nullptr || host->panel == nullptr) {
        return true;
    }
    const QImage composite = canvas->current_composite();
    if (composite.isNull()) {
        return false;
    }
    std::shared_ptr<const CmykWorkingSpace> space = proof_simulates_colors(*canvas) ? working_cmyk_space() : nullptr;
    DerivedChannelThumbnails& derived = host->derived;
    // cacheKey changes with the image's content, so an equal key means that the pictures on the
    // rows still hold.
    if (derived.canvas == canvas && derived.composite_key == composite.cacheKey() && derived.cmyk_space == space) {
        return true;
    }
    derived.canvas = canvas;
    derived.composite_key = composite.cacheKey();
    derived.cmyk_space = space;
    // The old pictures go before the new ones are made, so a slot that gets no image now ends up
    // empty and does not keep a picture of another canvas.
    derived.thumbnails = {};
    const std::array<QImage, 8> images = derived_channel_thumbnail_images(composite, space.get());
    // Must list the kinds in the slot order of the images, the same order refresh_channel_panel
    // uses when it asks for slots 0 to 7.
    constexpr std::array<ChannelRowKind, 8> kinds{ChannelRowKind::Composite, ChannelRowKind::Red,
                                                  ChannelRowKind::Green,     ChannelRowKind::Blue,
                                                  ChannelRowKind::Cyan,      ChannelRowKind::Magenta,
                                                  ChannelRowKind::Yellow,    ChannelRowKind::Black};
    for (std::size_t index = 0; index < images.size(); ++index) {
        if (!images[index].isNull()) {
            derived.thumbnails[index] = framed_channel_thumbnail(images[index]);
        }
    }
    // Sets the pictures on the rows the panel already has, so the retry timer can fill them in
    // without a rebuild of the rows.
    for (std::size_t index = 0; index < kinds.size(); ++index) {
        if (!derived.thumbnails[index].isNull()) {
            host->panel->set_row_thumbnail(kinds[index], derived.thumbnails[index]);
        }
    }
    return true;
}

// Tries again later when the composite was not ready. The timer is made on first use and belongs
// to the host, which ends its callback too. A new call starts the count afresh and restarts a
// running wait.
void schedule_derived_channel_thumbnails(MainWindow& window) {
    ChannelPanelHost* host = host_of(window);
    if (host == nullptr) {
        return;
    }
    if (host->retry_timer == nullptr) {
        host->retry_timer = new QTimer(host);
        host->retry_timer->setSingleShot(true);
        host->retry_timer->setInterval(120);
        QObject::connect(host->retry_timer, &QTimer::timeout, host, [host, &window] {
            if (refresh_derived_channel_thumbnails(window)) {
                return;
            }
            // The counter is tested before it is raised: timeouts 1 to 99 see 0 to 98 and start
            // another wait, timeout 100 sees 99 and stops. At 120 ms each that is about 12
            // seconds.
            if (host->retry_attempts++ <= 98) {
                host->retry_timer->start();
            }
        });
    }
    host->retry_attempts = 0;
    host->retry_timer->start();
}

// ---- Rows.

void refresh_channel_panel(MainWindow& window) {
    // Comes before the host test, because the selection menu actions must be right even when there
    // is no panel.
    refresh_saved_selection_actions(window);
    ChannelPanelHost* host = host_of(window);
    if (host == nullptr || host->panel == nullptr) {
        return;
    }
    ChannelPanel& panel = *host->panel;
    CanvasWidget* canvas = document_canvas(window);
    // Without a document the caches go as well, so no old picture is kept for channels or a Quick
    // Mask that are no longer shown.
    if (canvas == nullptr) {
        host->channel_thumbnails.clear();
        host->quick_mask_canvas = nullptr;
        host->quick_mask_thumbnail = QPixmap();
        panel.set_rows({}, std::nullopt);
        panel.set_document_available(false);
        refresh_edit_target_chip(window);
        return;
    }
    // The rows are built in either case; a missing composite just leaves empty frames or the
    // earlier pictures until the timer succeeds.
    if (!refresh_derived_channel_thumbnails(window)) {
        schedule_derived_channel_thumbnails(window);
    }
    const Document& document = *canvas->document();
    const ChannelView view = canvas->channel_view();
    const bool quick_mask = canvas->quick_mask_active();
    const LayerEditTarget target = canvas->layer_edit_target();
    const MaskDisplayMode display = canvas->mask_display_mode();
    // A saved channel fills the canvas by itself in grayscale, so the composite and component rows
    // count as hidden. toggle_channel_eye tests the same state.
    const bool channel_alone =
        !quick_mask && target == LayerEditTarget::DocumentChannel && display != MaskDisplayMode::MaskOverlay;
    const std::uint8_t full = channel_view_full_mask(view.model);
    const bool shows_all = view.visible == full;
    // When the refresh above had to give up, the derived pictures may still be those of another
    // canvas and must not be shown for this one.
    const bool derived_current = host->derived.canvas == canvas;
    const auto derived_thumbnail = [&](std::size_t index) {
        const QPixmap& pixmap = host->derived.thumbnails[index];
        if (derived_current && !pixmap.isNull()) {
            return pixmap;
        }
        if (host->empty_thumbnail.isNull()) {
            host->empty_thumbnail = framed_channel_thumbnail(QImage());
        }
        return host->empty_thumbnail;
    };

    std::vector<ChannelPanel::Row> rows;
    const auto component_row = [&](ChannelRowKind kind, std::size_t thumbnail, std::uint8_t model, int bit) {
        ChannelPanel::Row row;
        row.kind = kind;
        row.name = channel_row_name(kind);
        row.thumbnail = derived_thumbnail(thumbnail);
        // When everything is visible, the rows of both models are shown as visible. Otherwise the
        // model must match: model 0 with visible 0b101 marks Red and Blue, but not Green or a
        // plate.
        row.visible = !channel_alone && (shows_all || (view.model == model && (view.visible & (1U << bit)) != 0));
        rows.push_back(std::move(row));
    };
    ChannelPanel::Row composite;
    composite.kind = ChannelRowKind::Composite;
    composite.name = tr("Composite");
    composite.thumbnail = derived_thumbnail(0);
    composite.visible = !channel_alone && shows_all;
    rows.push_back(std::move(composite));
    component_row(ChannelRowKind::Red, 1, 0, 0);
    component_row(ChannelRowKind::Green, 2, 0, 1);
    component_row(ChannelRowKind::Blue, 3, 0, 2);
    if (proof_simulates_colors(*canvas)) {
        component_row(ChannelRowKind::Cyan, 4, 1, 0);
        component_row(ChannelRowKind::Magenta, 5, 1, 1);
        component_row(ChannelRowKind::Yellow, 6, 1, 2);
        component_row(ChannelRowKind::Black, 7, 1, 3);
    }
    if (quick_mask) {
        // The mask picture is drawn again only for another canvas or a new mask revision, as this
        // method runs after many small changes.
        if (host->quick_mask_canvas != canvas || host->quick_mask_revision != canvas->quick_mask_revision() ||
            host->quick_mask_thumbnail.isNull()) {
            host->quick_mask_canvas = canvas;
            host->quick_mask_revision = canvas->quick_mask_revision();
            host->quick_mask_thumbnail = quick_mask_thumbnail(canvas->quick_mask_pixels());
        }
        ChannelPanel::Row row;
        row.kind = ChannelRowKind::QuickMask;
        row.name = tr("Quick Mask");
        row.thumbnail = host->quick_mask_thumbnail;
        rows.push_back(std::move(row));
    }
    const std::optional<std::uint64_t> active_channel = canvas->active_document_channel_id();
    for (const DocumentChannel& channel : document.channels()) {
        ChannelPanel::Row row;
        row.kind = channel.kind() == DocumentChannelKind::spot ? ChannelRowKind::Spot : ChannelRowKind::Alpha;
        row.id = channel.id();
        row.name = QString::fromStdString(channel.name());
        row.thumbnail = cached_channel_thumbnail(window, channel);
        // A saved channel's row counts as visible only while the channel lies over the picture;
        // active_channel is an optional and equals no id when empty.
        const bool overlay = active_channel == channel.id() && display == MaskDisplayMode::MaskOverlay;
        row.overlay_visible = overlay;
        row.visible = overlay;
        rows.push_back(std::move(row));
    }
    // Removes pictures of channels that were deleted. erase returns the next position, so the loop
    // advances in exactly one of the two branches.
    for (auto entry = host->channel_thumbnails.begin(); entry != host->channel_thumbnails.end();) {
        entry = document.find_channel(entry->first) == nullptr ? host->channel_thumbnails.erase(entry)
                                                               : std::next(entry);
    }

    // Quick Mask takes precedence over the edit target, since the target beneath it can still be a
    // layer or a channel.
    ChannelPanel::Row selected;
    if (quick_mask) {
        selected.kind = ChannelRowKind::QuickMask;
    } else if (target == LayerEditTarget::DocumentChannel && active_channel) {
        const DocumentChannel* channel = document.find_channel(*active_channel);
        selected.kind = channel != nullptr && channel->kind() == DocumentChannelKind::spot ? ChannelRowKind::Spot
                                                                                          : ChannelRowKind::Alpha;
        selected.id = *active_channel;
    } else {
        selected.kind = row_kind_for_target(target);
    }
    const bool found = std::any_of(rows.begin(), rows.end(), [&selected](const ChannelPanel::Row& row) {
        return row.kind == selected.kind && row.id == selected.id;
    });
    // The target may have no row, for instance a plate after the proof stopped simulating colours.
    // The selection then falls back to a default row.
    if (!found) {
        selected = ChannelPanel::Row{};
    }
    refresh_channel_row_shortcuts(window);
    panel.set_rows(std::move(rows), selected);
    const bool locked = window.preview_dialog_edit_locked();
    panel.set_document_available(!locked);
    panel.set_channel_creation_available(!locked &&
                                         document.channels().size() < document.maximum_saved_channel_count(false));
    refresh_edit_target_chip(window);
}

// ---- View.

QString channel_view_names(const ChannelView& view) {
    // Lists the visible components in bit order: model 0 with visible 0b101 gives the names of Red
    // and Blue, joined by a translated separator.
    QStringList names;
    const int count = channel_view_component_count(view.model);
    for (int i = 0; i < count; ++i) {
        if ((view.visible & (1U << static_cast<unsigned>(i))) != 0) {
            names << tr(view.model == 1 ? kInkNames[static_cast<std::size_t>(i)]
                                        : kColorNames[static_cast<std::size_t>(i)]);
        }
    }
    return names.join(tr(", "));
}

void toggle_channel_eye(MainWindow& window, ChannelRowKind kind) {
    CanvasWidget* canvas = document_canvas(window);
    if (canvas == nullptr || window.preview_dialog_edit_locked()) {
        return;
    }
    // While a saved channel is shown alone, a click on an eye brings back the picture with that
    // channel laid over it, whichever row was clicked. Visibility of single components changes
    // only from the next click on.
    if (canvas->layer_edit_target() == LayerEditTarget::DocumentChannel && !canvas->quick_mask_active() &&
        canvas->mask_display_mode() != MaskDisplayMode::MaskOverlay) {
        if (const DocumentChannel* channel = canvas->active_document_channel_const()) {
            set_channel_edit_target(window,
                                    channel->kind() == DocumentChannelKind::spot ? ChannelRowKind::Spot
                                                                                 : ChannelRowKind::Alpha,
                                    channel->id(), true, true);
            return;
        }
    }
    const ChannelView view = canvas->channel_view();
    const ChannelViewTarget target = CanvasWidget::channel_view_target_for(canvas->layer_edit_target());
    const auto value = static_cast<int>(kind);
    // The numbers follow the enum: 1 to 3 are the colour components and 7 to 10 the plates, each
    // turned into a bit index from 0. Other kinds do nothing here.
    if (kind == ChannelRowKind::Composite) {
        apply_channel_view_change(window, composite_channel_view_change());
    } else if (value >= 1 && value <= 3) {
        // The qualified name calls the velmor function that works out the new view and target, not
        // this method of the same name.
        apply_channel_view_change(window, velmor::toggle_channel_eye(view, target, 0, value - 1));
    } else if (value >= 7 && value <= 10) {
        apply_channel_view_change(window, velmor::toggle_channel_eye(view, target, 1, value - 7));
    }
}

void apply_channel_view_change(MainWindow& window, const ChannelViewChange& change) {
    CanvasWidget* canvas = document_canvas(window);
    if (canvas == nullptr) {
        return;
    }
    // Going back to the composite ends a component preview, but leaves a layer, mask or saved
    // channel as the edit target.
    if (change.target.composite) {
        if (is_component_edit_target(canvas->layer_edit_target())) {
            set_channel_edit_target(window, ChannelRowKind::Composite, 0, false, false);
        }
    } else if (CanvasWidget::layer_edit_target_for(change.target) != canvas->layer_edit_target()) {
        ChannelRowKind kind = ChannelRowKind::Blue;
        if (change.target.model == 0) {
            kind = change.target.index == 0   ? ChannelRowKind::Red
                   : change.target.index == 1 ? ChannelRowKind::Green
                                              : ChannelRowKind::Blue;
        } else {
            kind = change.target.index == 0   ? ChannelRowKind::Cyan
                   : change.target.index == 1 ? ChannelRowKind::Magenta
                   : change.target.index == 2 ? ChannelRowKind::Yellow
                                              : ChannelRowKind::Black;
        }
        // The target must be set before the view, because set_channel_edit_target sets a view of
        // its own. With Red as target and Red and Green visible it first leaves just bit 0 on, and
        // set_channel_view below then turns on both.
        set_channel_edit_target(window, kind, 0, false, false);
    }
    canvas->set_channel_view(change.view);
    refresh_channel_panel(window);
    show_message(window, channel_view_shows_everything(change.view)
                             ? tr("Showing composite")
                             : tr("Showing channels: %1").arg(channel_view_names(change.view)));
}

// The central switch for what the canvas shows and edits. It first ends text editing, a free
// transform and, for other rows, Quick Mask, then applies the target and refreshes everything that
// depends on it. channel_id and overlay count only for alpha and spot rows. Callers that write
// their own status text pass announce as false.
void set_channel_edit_target(MainWindow& window, ChannelRowKind kind, std::uint64_t channel_id, bool overlay,
                             bool announce) {
    CanvasWidget* canvas = document_canvas(window);
    if (canvas == nullptr) {
        return;
    }
    window.finish_active_text_editor();
    // A free transform in progress is committed first.
    if (canvas->free_transform_active()) {
        canvas->commit_free_transform();
    }
    if (canvas->quick_mask_active() && kind != ChannelRowKind::QuickMask) {
        quick_mask_trace(QStringLiteral("leaving Quick Mask for channel row %1").arg(static_cast<int>(kind)));
        canvas->set_quick_mask_active(false);
        window.refresh_quick_mask_ui();
    }
    QString message;
    const auto preview = [&](LayerEditTarget target, std::uint8_t model, std::uint8_t bit, const QString& text) {
        // A preview shows one component alone: the target names it for editing, and the view gets
        // the matching model and its single bit.
        canvas->set_component_channel_preview(target);
        canvas->set_channel_view(ChannelView{model, bit, 0});
        message = text;
    };
    switch (kind) {
        case ChannelRowKind::Composite:
            // The three calls belong together: content becomes the target, no mask is displayed
            // and all RGB components are visible. Leaving one out would keep part of the earlier
            // channel view.
            set_layer_edit_target_ui(window, LayerEditTarget::Content, false);
            canvas->set_mask_display_mode(MaskDisplayMode::MaskHidden);
            canvas->set_channel_view(ChannelView::composite_rgb());
            message = tr("Showing composite");
            break;
        case ChannelRowKind::Red:
            preview(LayerEditTarget::RedComponent, 0, 0x01, tr("Previewing Red channel (read-only)"));
            break;
        case ChannelRowKind::Green:
            preview(LayerEditTarget::GreenComponent, 0, 0x02, tr("Previewing Green channel (read-only)"));
            break;
        case ChannelRowKind::Blue:
            preview(LayerEditTarget::BlueComponent, 0, 0x04, tr("Previewing Blue channel (read-only)"));
            break;
        case ChannelRowKind::Cyan:
            // Plates use model 1, and their bits 0x01 to 0x08 follow the ink order from Cyan to
            // Black.
            preview(LayerEditTarget::CyanPlate, 1, 0x01, tr("Previewing Cyan plate (read-only)"));
            break;
        case ChannelRowKind::Magenta:
            preview(LayerEditTarget::MagentaPlate, 1, 0x02, tr("Previewing Magenta plate (read-only)"));
            break;
        case ChannelRowKind::Yellow:
            preview(LayerEditTarget::YellowPlate, 1, 0x04, tr("Previewing Yellow plate (read-only)"));
            break;
        case ChannelRowKind::Black:
            preview(LayerEditTarget::BlackPlate, 1, 0x08, tr("Previewing Black plate (read-only)"));
            break;
        case ChannelRowKind::QuickMask:
            // Quick Mask is switched on only when it is off, so clicking its row again just
            // repeats the status text.
            if (!canvas->quick_mask_active()) {
                canvas->set_quick_mask_active(true);
                window.refresh_quick_mask_ui();
            }
            message = tr("Editing Quick Mask");
            break;
        case ChannelRowKind::Alpha:
        case ChannelRowKind::Spot:
            if (const DocumentChannel* channel = canvas->document()->find_channel(channel_id)) {
                canvas->set_document_channel_edit_target(
                    channel_id, overlay ? MaskDisplayMode::MaskOverlay : MaskDisplayMode::MaskGrayscale);
                const QString name = QString::fromStdString(channel->name());
                message = overlay ? tr("Showing channel overlay: %1").arg(name)
                          : channel->kind() == DocumentChannelKind::spot
                              ? tr("Previewing spot channel (read-only): %1").arg(name)
                              : tr("Editing channel: %1").arg(name);
            } else {
                // The channel has gone, so layer content becomes the target. message stays empty
                // and nothing is announced.
                set_layer_edit_target_ui(window, LayerEditTarget::Content, false);
            }
            break;
    }
    // These read the canvas's target, so they come after the switch. The early return without a
    // document skips them.
    window.refresh_layer_controls();
    refresh_options_bar(window);
    window.update_document_action_state();
    refresh_channel_panel(window);
    window.refresh_document_info();
    if (announce && !message.isEmpty()) {
        show_message(window, message);
    }
}

// Tells whether the shortcuts mean plates or colour components. It asks for the session's CMYK
// proof as well as simulated colours, so plate rows can be present while the keys still choose
// Red, Green and Blue.
bool channel_shortcuts_pick_inks(const MainWindow& window) {
    const CanvasWidget* canvas = document_canvas(window);
    return canvas != nullptr && window.session().cmyk_proof && proof_simulates_colors(*canvas);
}

void show_channel_by_shortcut(MainWindow& window, int index) {
    const CanvasWidget* canvas = document_canvas(window);
    if (canvas == nullptr || window.preview_dialog_edit_locked() || index < 0) {
        return;
    }
    if (index == 0) {
        set_channel_edit_target(window, ChannelRowKind::Composite, 0, false, true);
        return;
    }
    if (channel_shortcuts_pick_inks(window)) {
        if (index <= 4) {
            // Index 1 to 4 becomes kind 7 to 10, Cyan to Black. In the other branch index and kind
            // are equal, and index 4 does nothing because RGB has no fourth component.
            set_channel_edit_target(window, static_cast<ChannelRowKind>(6 + index), 0, false, true);
        }
    } else if (index <= 3) {
        set_channel_edit_target(window, static_cast<ChannelRowKind>(index), 0, false, true);
    }
}

// Gives the panel the key texts for its rows. It must map indexes to kinds as
// show_channel_by_shortcut does, or a row would show a key that picks another one.
void refresh_channel_row_shortcuts(MainWindow& window) {
    ChannelPanelHost* host = host_of(window);
    if (host == nullptr || host->panel == nullptr) {
        return;
    }
    const auto text = [host](std::size_t index) {
        const QAction* action = host->view_actions[index];
        return action != nullptr ? action->shortcut().toString(QKeySequence::NativeText) : QString();
    };
    std::map<ChannelRowKind, QString> shortcuts;
    shortcuts[ChannelRowKind::Composite] = text(0);
    if (channel_shortcuts_pick_inks(window)) {
        for (int i = 0; i < 4; ++i) {
            // The composite has text 0, so plate i takes text i + 1: Cyan the second action's
            // keys, Black the fifth's.
            shortcuts[static_cast<ChannelRowKind>(7 + i)] = text(static_cast<std::size_t>(i + 1));
        }
    } else {
        for (int i = 0; i < 3; ++i) {
            shortcuts[static_cast<ChannelRowKind>(1 + i)] = text(static_cast<std::size_t>(i + 1));
        }
    }
    host->panel->set_row_shortcuts(std::move(shortcuts));
}

// Saving needs a selection and room for one more channel, loading at least one alpha channel. Both
// are off without a document, while a preview dialog locks editing and in Quick Mask. If either
// action is not registered, neither is touched.
void refresh_saved_selection_actions(MainWindow& window) {
    QAction* save = window.registered_action(QStringLiteral("select.save_selection"));
    QAction* load = window.registered_action(QStringLiteral("select.load_selection"));
    if (save == nullptr || load == nullptr) {
        return;
    }
    const CanvasWidget* canvas = document_canvas(window);
    if (canvas == nullptr || window.preview_dialog_edit_locked() || canvas->quick_mask_active()) {
        save->setEnabled(false);
        load->setEnabled(false);
        return;
    }
    const Document& document = *canvas->document();
    save->setEnabled(canvas->has_selection() &&
                     document.channels().size() < document.maximum_saved_channel_count(false));
    load->setEnabled(std::any_of(document.channels().begin(), document.channels().end(),
                                 [](const DocumentChannel& channel) {
                                     return channel.kind() == DocumentChannelKind::alpha;
                                 }));
}

// Puts back a channel or component target after the canvas was given its document anew. The saved
// channel is looked up first, as its id may not exist any more. Other targets stay as the canvas
// has them, and the panel and actions are refreshed either way.
void restore_channel_target_after_document_reset(MainWindow& window, LayerEditTarget target,
                                                 std::optional<std::uint64_t> channel_id, MaskDisplayMode mode) {
    CanvasWidget* canvas = document_canvas(window);
    if (canvas == nullptr) {
        return;
    }
    if (target == LayerEditTarget::DocumentChannel && channel_id &&
        canvas->document()->find_channel(*channel_id) != nullptr) {
        // Calls the canvas directly: set_channel_edit_target would also end text editing, commit a
        // transform and choose the mask display itself, where here the earlier mode is to be kept.
        canvas->set_document_channel_edit_target(*channel_id, mode);
    } else if (is_component_edit_target(target)) {
        canvas->set_component_channel_preview(target);
    }
    refresh_channel_panel(window);
    window.update_document_action_state();
}

}  // namespace velmor::ui
