#pragma once

// The options bar's brush tip button, the popup list it opens and the
// floating "Brush Tips" window its Keep Open button moves the list into.
// The picker holds the current tip and folder; every browser fills its
// list through `fill_tip_list` and reports the person's choices by signals.
// The library is not owned and outlives the picker. GUI thread only.

#include <cstdint>
#include <functional>
#include <optional>

#include <QElapsedTimer>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QToolButton>
#include <QWidget>

class QComboBox;
class QFrame;
class QLineEdit;
class QListWidget;

namespace velmor::ui {

class BrushTipBrowser;
class BrushTipLibrary;
class BrushToolWindow;

class BrushTipPicker : public QToolButton {
    Q_OBJECT

public:
    BrushTipPicker(BrushTipLibrary& library, QWidget* parent);
    // The library is asked for at the first use that needs it (a library
    // tip's face, the popup, the window), so building the bar reads no tips.
    BrushTipPicker(std::function<BrushTipLibrary&()> library, QWidget* parent);
    ~BrushTipPicker() override;

    // Makes the id current without announcing it; empty means the round tip.
    void set_current_tip_id(const QString& id);
    [[nodiscard]] const QString& current_tip_id() const noexcept { return current_tip_id_; }
    // `set_current_tip_id`, then `tip_selected`.
    void choose_tip(const QString& id);
    // Shown on the face until the next `set_current_tip_id`.
    void set_working_preview(const QString& label, const QPixmap& preview);
    // After a library change.
    void refresh();
    void refresh_window();
    void set_window_key_target(std::function<QWidget*()> target);
    void set_tool_supported(bool supported, const QString& reason);
    void open_window(std::optional<QPoint> global_position, bool focus);
    void hide_window_for_shutdown();
    void show_popup();
    void fill_tip_list(QListWidget& list, const QString& folder, const QString& filter) const;

    [[nodiscard]] const QString& current_folder() const noexcept { return current_folder_; }
    void set_current_folder(const QString& folder) { current_folder_ = folder; }
    [[nodiscard]] QFrame* popup() const;
    [[nodiscard]] BrushToolWindow* tips_window() const;
    [[nodiscard]] BrushTipBrowser* window_browser() const;
    [[nodiscard]] BrushTipLibrary& library() const;
    // Milliseconds on the picker's monotonic clock; replaceable for tests.
    void set_clock(std::function<std::int64_t()> clock) { clock_override_ = std::move(clock); }
    [[nodiscard]] std::int64_t clock_now() const;
    // Whether the owner connected the request (import, define or manage).
    [[nodiscard]] bool handles_request(void (BrushTipPicker::*signal)()) const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

signals:
    void tip_selected(const QString& id);
    void import_requested();
    void define_requested();
    void manage_requested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void update_face();
    void keep_open_from_popup();
    void note_popup_closed();

    std::function<BrushTipLibrary&()> library_provider_;
    mutable BrushTipLibrary* library_ = nullptr;
    QString current_tip_id_;
    QString working_label_;
    QPixmap working_preview_;
    QString current_folder_;
    QPointer<QFrame> popup_;
    QPointer<BrushToolWindow> window_;
    QPointer<BrushTipBrowser> window_browser_;
    std::function<QWidget*()> key_target_;
    QString unavailable_reason_;
    QElapsedTimer clock_;
    std::function<std::int64_t()> clock_override_;
    std::int64_t popup_closing_time_ = -1;
};

class BrushTipBrowser : public QWidget {
    Q_OBJECT

public:
    enum class Host { Popup = 0, Window = 1 };

    BrushTipBrowser(BrushTipLibrary& library, BrushTipPicker& picker, Host host, QWidget* parent = nullptr);
    ~BrushTipBrowser() override;

    void rebuild();
    void select_current();
    void choose_first_match();
    void focus_filter();

    [[nodiscard]] QLineEdit& filter_field() const noexcept { return *filter_; }
    [[nodiscard]] QComboBox& folder_box() const noexcept { return *folder_box_; }
    [[nodiscard]] QListWidget& list() const noexcept { return *list_; }

signals:
    void tip_chosen(const QString& id);
    void import_requested();
    void define_requested();
    void manage_requested();
    void keep_open_requested();
    void escape_with_empty_filter();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    BrushTipLibrary& library_;
    BrushTipPicker& picker_;
    QLineEdit* filter_;
    QComboBox* folder_box_;
    QListWidget* list_;
};

// The 48-pixel thumbnails of the two built-in tips.
[[nodiscard]] QPixmap builtin_tip_thumbnail(const QString& id);
[[nodiscard]] QPixmap round_tip_thumbnail();

}  // namespace velmor::ui
