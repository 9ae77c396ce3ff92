#pragma once

// The floating Shape Appearance window: the shape appearance editor body in a
// brush tool window beside the canvas, editing the selected shape layers
// live. The panel asks its host (the main window) what to edit and hands every
// change back as a live edit; a run of edits ends 600 ms after the last one.
// The page is rebuilt only when its target goes stale, and never while the
// host applies an edit, a child dialog runs or a modal dialog or popup is up.
// GUI thread only.

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "ui/appearance/appearance_property.h"
#include "ui/appearance/shape_appearance_body.h"
#include "ui/appearance/shape_appearance_settings.h"

namespace velmor::ui {

class BrushToolWindow;

// The layers of the live edit running on the panel's page, as far as the
// panel reads them; the host keeps the run itself.
struct ShapeAppearancePanelRun {
    std::int64_t session_id = 0;
    std::vector<std::uint64_t> layer_ids;
};

// What one page edits.
struct ShapeAppearanceTarget {
    std::int64_t session_id = 0;
    std::vector<std::uint64_t> layer_ids;
    // Render and content revision of each layer when the target was read.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> revisions;
    std::size_t selected_count = 0;  // also the layers that cannot be edited
    AppearanceDialogContext<ShapeAppearanceSettings> context;
    ShapeAppearanceBodyOptions body_options;

    [[nodiscard]] bool same_layers_as(const ShapeAppearanceTarget& other) const;
    // Also the revisions, the field units and the two colours: a page stays
    // as long as nothing it shows could differ.
    [[nodiscard]] bool same_page_as(const ShapeAppearanceTarget& other) const;
};

// What the panel asks of the main window; any member may be empty.
struct ShapeAppearancePanelHost {
    std::function<QString()> unavailable_reason;  // empty: editing is possible
    std::function<std::optional<ShapeAppearanceTarget>()> current_target;
    std::function<void(const ShapeAppearanceSettings&)> apply_live_edit;
    std::function<void()> end_live_run;
    std::function<void(const std::function<bool()>&)> run_child_dialog;
    std::function<QWidget*()> key_target;  // where keys typed in the window go
    std::function<void()> sync_gradient_handles;
};

// The page widget, sized by the editor body's preferred size.
class ShapeAppearancePage : public QWidget {
public:
    using QWidget::QWidget;
    [[nodiscard]] QSize sizeHint() const override;
    QSize size_hint{-1, -1};
};

class ShapeAppearancePanel : public QObject {
    Q_OBJECT

public:
    ShapeAppearancePanel(QWidget* parent, ShapeAppearancePanelHost host);
    ~ShapeAppearancePanel() override;

    [[nodiscard]] bool is_open() const;
    [[nodiscard]] BrushToolWindow* window() const;
    void open();
    [[nodiscard]] bool rebuild_blocked() const;
    void rebuild();
    void size_window_for_page(bool fit);
    [[nodiscard]] bool window_user_sized() const;
    void hide_for_shutdown();
    [[nodiscard]] bool page_targets(std::int64_t session_id, const std::vector<std::uint64_t>& layer_ids) const;
    [[nodiscard]] ShapeAppearanceSettings page_settings() const;
    void restart_idle_timer();
    void show_unavailable(const QString& reason);
    // The selection, the document or the tools changed.
    void sync();
    void flush_pending_rebuild();
    void run_finished();
    [[nodiscard]] bool gradient_handles_wanted() const;
    void set_gradient_handles(bool show, bool on_stroke);
    void begin_child_dialog();
    // Changes of the page reach `preview` alone while a child dialog runs.
    void set_child_preview(std::function<void(const ShapeAppearanceSettings&)> preview);
    void end_child_dialog();

    bool eventFilter(QObject* watched, QEvent* event) override;

    // Set by the host while a live edit runs on the panel's layers.
    std::optional<ShapeAppearancePanelRun> live_run;
    bool gradient_handles_on_stroke = false;

private:
    // Steps shared by `rebuild` and `sync`: true when a page should be built
    // for the returned target.
    [[nodiscard]] std::optional<ShapeAppearanceTarget> stale_target();
    void schedule_rebuild();
    void build_page(ShapeAppearanceTarget target);
    void changed(const ShapeAppearanceSettings& settings);
    void rebase_page();

    ShapeAppearancePanelHost host_;
    QPointer<QWidget> parent_;
    QPointer<BrushToolWindow> window_;
    QPointer<QWidget> page_;
    ShapeAppearanceBody body_;
    std::optional<ShapeAppearanceTarget> page_target_;
    std::function<void(const ShapeAppearanceSettings&)> child_preview_;
    QTimer rebuild_timer_;
    QTimer idle_timer_;
    int child_dialog_depth_ = 0;
    bool applying_ = false;
    bool sync_pending_ = false;
    bool show_gradient_handles_ = true;
    bool remembered_user_sized_ = false;
};

}  // namespace velmor::ui
