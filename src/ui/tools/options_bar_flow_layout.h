#pragma once

// The options bar's wrapping layout and its container: widgets flow left to
// right and wrap like words; separators sit centred in the ink gap between
// their neighbours; explicit rows (one per distinct set of controls a tool
// shows) are measured without showing them, so the bar knows whether the
// active tool's row must collapse. GUI thread only, apart from the counter.

#include <QFrame>
#include <QLayout>
#include <QList>
#include <QMargins>
#include <QSet>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

namespace velmor::ui {

// Controls that may be left out when the active tool's row does not fit.
inline constexpr char kOptionsBarCollapsibleProperty[] = "optionsBarCollapsible";

class FlowLayout : public QLayout {
public:
    using InkInsets = std::function<QMargins(const QWidget&)>;
    using Filter = std::function<bool(const QWidget*)>;

    struct RowMeasurement {
        std::vector<bool> collapse;
        int height = 0;
    };

    FlowLayout(QWidget* parent, int horizontal_spacing, int vertical_spacing);
    ~FlowLayout() override;
    FlowLayout(const FlowLayout&) = delete;
    FlowLayout& operator=(const FlowLayout&) = delete;

    void invalidate() override;
    void addItem(QLayoutItem* item) override;
    [[nodiscard]] Qt::Orientations expandingDirections() const override;
    [[nodiscard]] QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    [[nodiscard]] QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    [[nodiscard]] int count() const override;
    [[nodiscard]] bool hasHeightForWidth() const override;
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;

    void set_rows(std::vector<QSet<QWidget*>> rows);
    [[nodiscard]] const std::vector<QSet<QWidget*>>& rows() const noexcept { return rows_; }
    [[nodiscard]] int rows_generation() const noexcept { return rows_generation_; }
    void set_active_row(int row) noexcept { active_row_ = row; }
    [[nodiscard]] int active_row() const noexcept { return active_row_; }
    void set_center_rows(bool on) noexcept { center_rows_ = on; }
    void set_ink_insets(InkInsets insets) { ink_insets_ = std::move(insets); }
    void set_measure_held(bool held);
    [[nodiscard]] bool active_row_collapses(int width) const;
    [[nodiscard]] static long long rows_measured_for_testing();

    // Height needed (margins and spacings included) and the number of lines.
    std::pair<int, int> do_layout(const QRect& rect, bool measure_only, const Filter& filter = {}) const;
    [[nodiscard]] RowMeasurement measure_rows(int width) const;

private:
    struct Placed {
        QLayoutItem* item = nullptr;
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };
    void close_line(std::vector<Placed>& line, int line_height) const;

    QList<QLayoutItem*> items_;
    int horizontal_spacing_ = 0;
    int vertical_spacing_ = 0;
    bool center_rows_ = false;
    InkInsets ink_insets_;
    std::vector<QSet<QWidget*>> rows_;
    int rows_generation_ = 0;
    int active_row_ = -1;
    mutable int measured_width_ = -1;
    mutable std::vector<bool> cached_collapse_;
    mutable int cached_row_height_ = 0;
    bool measure_held_ = false;
};

class OptionsFlowContainer : public QWidget {
    Q_OBJECT

public:
    explicit OptionsFlowContainer(QWidget* parent = nullptr);
    ~OptionsFlowContainer() override;

    void set_updating(bool updating);
    [[nodiscard]] bool updating() const noexcept { return updating_; }
    [[nodiscard]] bool laid_out() const;
    // Raises the high-water mark of that width unless a refresh is running.
    [[nodiscard]] int height_for(int width) const;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] bool wants_collapse() const;
    [[nodiscard]] bool collapse_applied() const noexcept { return collapse_applied_; }
    void set_collapse_applied(bool applied);
    void set_collapse_handler(std::function<void()> handler) { collapse_handler_ = std::move(handler); }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool collapse_applied_ = false;
    int recorded_active_row_ = -1;
    int recorded_rows_generation_ = -1;
    bool updating_ = false;
    std::function<void()> collapse_handler_;
    mutable int height_cache_width_ = -1;
    mutable int height_cache_height_ = 0;
};

class OptionsBarSeparator : public QFrame {
    Q_OBJECT

public:
    explicit OptionsBarSeparator(QWidget* parent = nullptr);
    ~OptionsBarSeparator() override;
};

}  // namespace velmor::ui
