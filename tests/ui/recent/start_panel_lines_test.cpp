// The start panel's line widgets: labels that ask for one line, link labels
// that outline the link the keyboard reached, and the credit line that sets
// its items side by side or stacks them.

#include "ui/recent/start_panel_lines.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <memory>

namespace velmor::ui {
namespace {

// Measures how the line widgets of the start panel size, place and highlight themselves. Expected
// sizes are computed from the labels' own font metrics and hints, so the checks do not depend on a
// particular font. The credit line is tried at the exact width its two labels need and at one
// pixel less, where it must switch from a row to a stack. The link test needs a window that is
// really shown, because it moves the keyboard focus and compares pictures of the label.
OneLineFirstLabel* wrapped_label(QWidget* parent, const QString& text) {
    auto* label = new OneLineFirstLabel(text, parent);
    // Without word wrap a QLabel asks for its full line anyway, and the checks would show nothing
    // special about this label.
    label->setWordWrap(true);
    return label;
}

TEST(StartPanelLines, OneLineLabelAsksForItsWholeTextOnOneLine) {
    QWidget host;
    OneLineFirstLabel* label = wrapped_label(&host, QStringLiteral("A tagline long enough to wrap in a narrow space"));
    label->setContentsMargins(3, 0, 4, 0);
    label->setMargin(2);
    // Much narrower than the text, so a hint that followed the present width would be caught.
    label->resize(60, 200);
    const int advance = label->fontMetrics().horizontalAdvance(label->text());
    // Beside the text come the left and right contents margins, 3 and 4, the label's margin of 2
    // on both sides, and 2 pixels more: 13 in total.
    EXPECT_EQ(label->sizeHint().width(), advance + 3 + 4 + 2 * 2 + 2);
    EXPECT_EQ(label->sizeHint().height(), label->heightForWidth(label->sizeHint().width()));
    // The minimum stays QLabel's, so a squeezed label still wraps.
    EXPECT_LT(label->minimumSizeHint().width(), label->sizeHint().width());
}

TEST(StartPanelLines, CreditLineStandsOnOneLineUntilItNoLongerFits) {
    QWidget host;
    auto* layout = new CreditLineLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    OneLineFirstLabel* first = wrapped_label(&host, QStringLiteral("Artwork by someone"));
    // The line break makes this label taller than the first. With equal heights, a row that took
    // the wrong label's height would go unnoticed, hence the ASSERT_NE below.
    OneLineFirstLabel* second = wrapped_label(&host, QStringLiteral("Made with many\nfree libraries"));
    layout->addWidget(first);
    layout->addWidget(second);
    const QSize a = first->sizeHint();
    const QSize b = second->sizeHint();
    // The narrowest width for a row: both labels at their full hint with 14 pixels between them.
    const int exact = a.width() + 14 + b.width();
    ASSERT_NE(a.height(), b.height());
    EXPECT_EQ(layout->sizeHint(), QSize(exact, std::max(a.height(), b.height())));
    EXPECT_EQ(layout->heightForWidth(exact), std::max(a.height(), b.height()));
    // One pixel short, the labels are stacked with 2 pixels between them. With heights of 16 and
    // 30, for example, the row is 30 high and the stack 48.
    EXPECT_EQ(layout->heightForWidth(exact - 1), a.height() + b.height() + 2);

    // The origin is not zero, so the labels must be placed relative to the rectangle. They keep
    // their own heights at its top instead of stretching to 100.
    layout->setGeometry(QRect(10, 20, exact, 100));
    EXPECT_EQ(first->geometry(), QRect(10, 20, a.width(), a.height()));
    EXPECT_EQ(second->geometry(), QRect(10 + a.width() + 14, 20, b.width(), b.height()));
    layout->setGeometry(QRect(10, 20, exact - 1, 100));
    EXPECT_EQ(first->geometry(), QRect(10, 20, a.width(), a.height()));
    EXPECT_EQ(second->geometry(), QRect(10, 20 + a.height() + 2, b.width(), b.height()));

    // Narrower than the first label: it takes the whole width and wraps.
    const int narrow = a.width() / 2;
    layout->setGeometry(QRect(0, 0, narrow, 100));
    EXPECT_EQ(first->geometry().width(), narrow);
    EXPECT_EQ(first->geometry().height(), first->heightForWidth(narrow));
    EXPECT_GT(first->geometry().height(), a.height());
}

TEST(StartPanelLines, AnEmptyCreditLineTakesNoRoom) {
    CreditLineLayout layout;
    EXPECT_EQ(layout.sizeHint(), QSize(0, 0));
    // The minimum is Qt's invalid size, unlike the hint, which is a real size of zero.
    EXPECT_EQ(layout.minimumSize(), QSize(-1, -1));
    for (const int width : {0, 1, 500}) {
        EXPECT_EQ(layout.heightForWidth(width), 0) << width;
    }
    // Qt walks a layout by index until it gets null, so an index out of range must answer null and
    // not fail.
    EXPECT_EQ(layout.itemAt(0), nullptr);
    EXPECT_EQ(layout.takeAt(-1), nullptr);
}

TEST(StartPanelLines, KeyboardFocusOutlinesTheFirstOrLastLink) {
    QWidget window;
    // Somewhere for the focus to go between the rounds.
    auto* before = new QWidget(&window);
    before->setFocusPolicy(Qt::StrongFocus);
    auto* label = new LinkLabel(QStringLiteral("<a href=\"https://a.example\">First</a> and "
                                               "<a href=\"https://b.example\">Second</a>"),
                                &window);
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                   Qt::LinksAccessibleByKeyboard);
    label->setGeometry(0, 30, 300, 40);
    before->setGeometry(0, 0, 10, 10);
    window.resize(320, 80);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Taken before the label has had the focus, as the picture without an outline.
    const QImage plain = label->grab().toImage();

    struct Case {
        Qt::FocusReason reason;
        QString selected;
    };
    // Tab enters the label from the front and reaches the first link; Shift+Tab enters from the
    // back and reaches the last.
    for (const Case& c : {Case{Qt::TabFocusReason, QStringLiteral("First")},
                          Case{Qt::BacktabFocusReason, QStringLiteral("Second")}}) {
        // The focus has to leave the label first, since giving it to a widget that already has it
        // sends no new focus event.
        before->setFocus(Qt::OtherFocusReason);
        label->setFocus(c.reason);
        ASSERT_TRUE(label->hasFocus());
        EXPECT_EQ(label->selectedText(), c.selected) << c.reason;
        EXPECT_NE(label->grab().toImage(), plain) << c.reason;
    }
    before->setFocus(Qt::OtherFocusReason);
    label->setFocus(Qt::MouseFocusReason);
    // The last round had selected "Second", so this shows both that a click selects no link and
    // that the old selection is gone.
    EXPECT_FALSE(label->hasSelectedText());
}

}  // namespace
}  // namespace velmor::ui
