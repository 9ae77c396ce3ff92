#pragma once

// Rows of panel controls that wrap onto further lines in a narrow column.
// `WrappingControlRowLayout` keeps a row of mixed controls on one line as long
// as shrinking its lead control and dropping spin box prefixes allow, and
// otherwise gives the lead control a line of its own and flows the rest.
// `WrappingButtonRowLayout` spreads equal-width buttons over as many rows as
// the width needs. Both report height for width; a geometry pass that
// changes the number of lines queues one invalidation of the layout.
//
// Hidden items take no room. GUI thread only.

#include <QLayout>
#include <QList>

namespace velmor::ui {

class WrappingPanelRowLayout : public QLayout {
public:
    WrappingPanelRowLayout();
    ~WrappingPanelRowLayout() override;

    WrappingPanelRowLayout(const WrappingPanelRowLayout&) = delete;
    WrappingPanelRowLayout& operator=(const WrappingPanelRowLayout&) = delete;

    void addItem(QLayoutItem* item) override;
    // A nested layout as one item; its widgets stay the parent widget's.
    void add_layout(QLayout* layout);
    [[nodiscard]] Qt::Orientations expandingDirections() const override;
    [[nodiscard]] QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    [[nodiscard]] int count() const override;
    // The width of the row's two-line arrangement, margins included.
    [[nodiscard]] virtual int comfortable_width() const = 0;
    [[nodiscard]] bool hasHeightForWidth() const override;
    [[nodiscard]] int line_count() const noexcept { return line_count_; }

protected:
    void note_line_count(int lines);
    [[nodiscard]] QList<int> visible_indexes() const;

    QList<QLayoutItem*> items_;

private:
    int line_count_ = 1;
};

class WrappingControlRowLayout : public WrappingPanelRowLayout {
public:
    enum class Prefixes { shown = 0, dropped = 1 };

    WrappingControlRowLayout();
    ~WrappingControlRowLayout() override;

    [[nodiscard]] QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    [[nodiscard]] int comfortable_width() const override;
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;

    [[nodiscard]] int item_width(int index, Prefixes prefixes) const;
    [[nodiscard]] Prefixes prefixes_at(int width) const;
    // Positions in the visible items where lines begin.
    [[nodiscard]] QList<int> line_starts(int width) const;

    // Set by the creator after the items are added.
    QWidget* elastic_widget = nullptr;
    QLayout* elastic_group = nullptr;
    QWidget* lead_widget = nullptr;
    QList<QWidget*> prefixed_spin_boxes;
    int elastic_minimum_width = 0;

private:
    [[nodiscard]] int lead_slack() const;
    [[nodiscard]] int row_width(const QList<int>& visible, Prefixes prefixes) const;
    [[nodiscard]] bool holds(int index, const QWidget* widget) const;
    [[nodiscard]] bool is_prefixed(int index) const;
};

struct ButtonArrangement {
    int columns = 1;
    int rows = 0;
    int cell_width = 0;
    int gap = 0;
};

class WrappingButtonRowLayout : public WrappingPanelRowLayout {
public:
    WrappingButtonRowLayout();
    ~WrappingButtonRowLayout() override;

    [[nodiscard]] QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    [[nodiscard]] int comfortable_width() const override;
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;

    [[nodiscard]] int compact_width() const;
    [[nodiscard]] int natural_width() const;
    [[nodiscard]] int button_height() const;
    [[nodiscard]] ButtonArrangement arrange(int width) const;

    int gap = 5;
    int tight_gap = 3;
};

}  // namespace velmor::ui
