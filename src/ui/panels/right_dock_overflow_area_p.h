#pragma once

// The scroll area in which the panel column wraps every panel content that is
// not a scroll area itself. The content keeps its minimum size: scroll bars
// appear only when the section is made smaller than that, the vertical one
// only when the content is still too tall one event-loop turn later. Its size
// hints describe the content, not a scroll area, and its minimum width is 0
// so that the column can always be made narrower than the content.
//
// Private to the panel column. GUI thread only.

#include <QScrollArea>
#include <QSize>

class QEvent;
class QResizeEvent;

namespace velmor::ui {

class RightDockOverflowArea : public QScrollArea {
    Q_OBJECT

public:
    explicit RightDockOverflowArea(QWidget* parent = nullptr);
    ~RightDockOverflowArea() override;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

    // Whether the last placement turned the horizontal bar on.
    [[nodiscard]] bool horizontal_bar_shown() const noexcept { return horizontal_bar_shown_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    // The content's minimum size hint and explicit minimum, the larger of each.
    [[nodiscard]] QSize need() const;
    void place_content();

    bool horizontal_bar_shown_ = false;
    bool placing_ = false;
    bool recheck_scheduled_ = false;
    bool rechecking_ = false;
};

}  // namespace velmor::ui
