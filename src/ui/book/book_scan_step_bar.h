#pragma once

// Two painted widgets of the Scan a Book to PDF wizard: the step bar above its
// pages (numbered circles joined by lines, the current step filled, finished
// steps ticked) and the picture of how to lay the book on the glass. Both
// take their colours from theme() at every paint. GUI thread only.

#include <QString>
#include <QStringList>
#include <QWidget>

#include "ui/book/book_project.h"

namespace velmor::ui {

class BookScanStepBar : public QWidget {
public:
    explicit BookScanStepBar(QWidget* parent = nullptr);
    ~BookScanStepBar() override;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

    // Written by the owner, followed by a geometry update and a repaint.
    QStringList steps;
    int current = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class BookPlacementPicture : public QWidget {
public:
    BookPlacementPicture(QString back, QString spine, QString front, QWidget* parent = nullptr);
    ~BookPlacementPicture() override;

    QString back_label;
    QString spine_label;
    QString front_label;
    BookCoverStyle cover_style = BookCoverStyle::spread;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paint_closed_book(QPainter& painter, const QRectF& glass, const QString& label, bool front, int number);
    void paint_glass(QPainter& painter, const QRectF& rect);
    void paint_cover(QPainter& painter, const QRectF& rect, const QString& label, bool front);
    void paint_scan_light(QPainter& painter, const QRectF& rect);
};

}  // namespace velmor::ui
