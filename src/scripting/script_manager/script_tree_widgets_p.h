#pragma once

// The Script Manager's own widgets: the tree's row painter and the floating
// card that describes a script under the pointer. Colours are theme roles
// read at paint time.

#include <QFont>
#include <QIcon>
#include <QRect>
#include <QString>
#include <QStyledItemDelegate>
#include <QWidget>

namespace velmor::ui {

class ScriptTreeDelegate : public QStyledItemDelegate {
public:
    ScriptTreeDelegate(QString modified_word, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QString modified_word_;
};

class ScriptHoverCard : public QWidget {
public:
    struct Content {
        QIcon icon;
        QString title;
        QString byline;
        QString description;
        QString file_name;
        QString window_note;
        QString override_note;
    };

    explicit ScriptHoverCard(QWidget* parent);

    // Sizes the card for the content; 340 wide.
    void set_content(Content content);
    [[nodiscard]] const Content& content() const noexcept { return content_; }
    [[nodiscard]] QRect description_rect() const noexcept { return description_rect_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Content content_;
    QFont title_font_;
    QFont small_font_;
    QRect description_rect_;
};

}  // namespace velmor::ui
