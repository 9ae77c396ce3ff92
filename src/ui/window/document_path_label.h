#pragma once

// The active document's file path in the Properties area, shortened in the
// middle to fit, with a context menu that copies the full path. GUI thread.

#include <QLabel>
#include <QString>

namespace velmor::ui {

class DocumentPathLabel : public QLabel {
    Q_OBJECT

public:
    explicit DocumentPathLabel(QWidget* parent = nullptr);

    // `format` holds "%1" where the path goes; `fallback` stands in for an
    // empty path. Nothing happens when all three are unchanged.
    void set_path(const QString& format, const QString& path, const QString& fallback);
    // Puts the full path on the clipboard when there is one.
    void copy_path() const;

    [[nodiscard]] const QString& path() const noexcept { return path_; }
    [[nodiscard]] bool elided() const noexcept { return elided_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void update_text();

    QString format_;
    QString path_;
    QString fallback_;
    bool elided_ = false;
};

}  // namespace velmor::ui
