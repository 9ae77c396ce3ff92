#pragma once

// The start panel's own line widgets: a label that asks for one line and
// wraps only when squeezed, a link label that outlines the link holding the
// keyboard focus, and a layout that sets its items side by side when they
// fit and stacks them when they do not. Only the start panel uses them.
// GUI thread only.

#include <QLabel>
#include <QLayout>
#include <QList>

namespace velmor::ui {

class OneLineFirstLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    [[nodiscard]] QSize sizeHint() const override;
};

class LinkLabel final : public OneLineFirstLabel {
    Q_OBJECT
public:
    using OneLineFirstLabel::OneLineFirstLabel;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

class CreditLineLayout final : public QLayout {
public:
    using QLayout::QLayout;
    ~CreditLineLayout() override;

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

private:
    [[nodiscard]] int one_line_width() const;
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
};

}  // namespace velmor::ui
