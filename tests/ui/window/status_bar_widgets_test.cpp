// The status bar's own widgets: the zoom field's text, wheel, scrub, keys
// and commits; the document readout's description and width budget; the
// selection readout; and the highlighted messages.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <cmath>

#include "core/model/document.h"
#include "support/qt_print.h"
#include "ui/window/status_bar_widgets.h"

namespace velmor::ui {
namespace {

// Exercises the small status bar widgets without a main window, by sending them synthetic input or
// calling their setters and then reading their text, visibility and signals. The zoom field is
// given a zoom to display and reports what the user asks for through three signals; nothing here
// feeds a request back. The two readouts work in two stages: a static describe function turns a
// document or rectangle into text, and a label then shows that text or hides when it has none. The
// message bar is tested over time, since its highlight outlasts its flash.
TEST(StatusBarWidgets, ZoomTextTable) {
    // Zooms are factors, so 0.125 reads 12.5%. Small percentages keep up to two decimals without
    // trailing zeros (0.0001 is 0.01%), while 12.3456, or 1234.56%, rounds to the whole 1235%.
    const std::pair<double, const char*> cases[] = {
        {0.0001, "0.01%"}, {0.125, "12.5%"}, {0.5, "50%"},      {1.0, "100%"},
        {2.5, "250%"},     {0.3333, "33.33%"}, {12.3456, "1235%"}, {99.99, "9999%"},
    };
    for (const auto& [zoom, text] : cases) {
        EXPECT_EQ(ZoomPercentEdit::format_zoom_text(zoom), QString::fromLatin1(text)) << zoom;
    }
}

TEST(StatusBarWidgets, ZoomFieldCommitsWheelsAndScrubs) {
    QWidget host;
    auto* field = new ZoomPercentEdit(&host);
    auto* elsewhere = new QLineEdit(&host);
    elsewhere->move(0, 40);
    host.show();
    QApplication::setActiveWindow(&host);
    field->set_display_zoom(1.0);
    EXPECT_EQ(field->text(), QStringLiteral("100%"));
    QSignalSpy committed(field, &ZoomPercentEdit::zoom_percent_committed);
    QSignalSpy steps(field, &ZoomPercentEdit::zoom_step_requested);
    QSignalSpy scrubs(field, &ZoomPercentEdit::zoom_scrub_requested);

    // Typing "150,5 %" commits 150.5 and shows the display text again.
    field->setFocus();
    field->selectAll();
    // The comma is taken as a decimal separator, and the space and percent sign are accepted.
    QTest::keyClicks(field, QStringLiteral("150,5 %"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(committed.size(), 1);
    EXPECT_DOUBLE_EQ(committed.at(0).at(0).toDouble(), 150.5);
    // The commit is a request: nobody calls set_display_zoom with 1.505 here, so the field falls
    // back to the 100% it was last given.
    EXPECT_EQ(field->text(), QStringLiteral("100%"));
    // 0 commits nothing.
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("0"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(committed.size(), 1);
    EXPECT_EQ(field->text(), QStringLiteral("100%"));

    // Wheel: 60 then 60 is one step in; 360 is three.
    const auto wheel = [field](int delta) {
        // The delta goes in the angleDelta argument, where 120 is one usual wheel notch, so 60 is
        // half a notch that the field has to carry over to the next event.
        QWheelEvent event(QPointF(5, 5), field->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(field, &event);
    };
    wheel(60);
    EXPECT_EQ(steps.size(), 0);
    wheel(60);
    ASSERT_EQ(steps.size(), 1);
    EXPECT_TRUE(steps.at(0).at(0).toBool());
    wheel(-360);
    // Three steps out join the one step in, 1 + 3 = 4, so index 3 is the last of them and holds
    // false.
    EXPECT_EQ(steps.size(), 4);
    EXPECT_FALSE(steps.at(3).at(0).toBool());

    // A drag past the start distance scrubs: the factors multiply to 1.01^distance.
    elsewhere->setFocus();
    QApplication::processEvents();
    ASSERT_FALSE(field->hasFocus());
    const QPoint press(10, 9);
    QTest::mousePress(field, Qt::LeftButton, Qt::NoModifier, press);
    const int distance = QApplication::startDragDistance() + 12;
    for (int dx = 1; dx <= distance; ++dx) {
        QMouseEvent move(QEvent::MouseMove, QPointF(press.x() + dx, press.y()), field->mapToGlobal(QPointF(press.x() + dx, press.y())),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(field, &move);
    }
    QTest::mouseRelease(field, Qt::LeftButton, Qt::NoModifier, press + QPoint(distance, 0));
    double product = 1.0;
    for (const QList<QVariant>& call : scrubs) {
        product *= call.at(0).toDouble();
    }
    // The pixels before the threshold count too. With a start distance of 10 the drag is 22
    // pixels, and the product must be 1.01^22, about 1.245, however the field splits it into
    // signals.
    EXPECT_NEAR(product, std::pow(1.01, distance), 1e-9);
    EXPECT_FALSE(field->hasFocus());
    // A click without movement enters editing instead.
    const qsizetype scrubbed = scrubs.size();
    QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, press);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(scrubs.size(), scrubbed);
}

TEST(StatusBarWidgets, DocumentReadoutDescribesTheDocument) {
    Document document(72, 48, PixelFormat::rgba8());
    document.print_settings().horizontal_resolution = 72.0;
    document.print_settings().vertical_resolution = 72.0;
    StatusDocumentInfoLabel::Info info = StatusDocumentInfoLabel::describe(document, {});
    ASSERT_EQ(info.parts.size(), 3);
    EXPECT_EQ(info.parts.at(0), QStringLiteral("72 \u00D7 48 px"));
    EXPECT_EQ(info.parts.at(1), QStringLiteral("72 ppi"));
    EXPECT_EQ(info.parts.at(2), QStringLiteral("RGB 8-bit"));
    EXPECT_TRUE(info.tooltip.contains(QStringLiteral("Color profile: None"))) << (info.tooltip).toStdString();

    document.print_settings().horizontal_resolution = 300.0;
    // Unit 2 changes the display to centimetres while the value stays per inch: 300 / 2.54 =
    // 118.11.
    document.print_settings().horizontal_resolution_unit = 2;
    document.print_settings().vertical_resolution = 300.0;
    // The proof flag changes the colour mode text, and the trailing space of the profile name must
    // be gone from the tooltip.
    info = StatusDocumentInfoLabel::describe(document, {true, QStringLiteral("Coated FOGRA39 ")});
    EXPECT_EQ(info.parts.at(1), QStringLiteral("118.11 px/cm"));
    EXPECT_EQ(info.parts.at(2), QStringLiteral("CMYK Proof 8-bit"));
    EXPECT_TRUE(info.tooltip.contains(QStringLiteral("Color profile: Coated FOGRA39\n"))) << (info.tooltip).toStdString();

    // A budget below the size item shows the size alone, not elided.
    QWidget host;
    auto* label = new StatusDocumentInfoLabel(&host);
    host.show();
    label->set_width_budget(5);
    label->set_info(StatusDocumentInfoLabel::describe(document, {}));
    EXPECT_FALSE(label->isHidden());
    EXPECT_EQ(label->text(), QStringLiteral("72 \u00D7 48 px"));
    // A budget of 0 means no limit, so the other parts are back, joined by a middle dot.
    label->set_width_budget(0);
    EXPECT_TRUE(label->text().startsWith(QStringLiteral("72 \u00D7 48 px \u00B7 118.11 px/cm")));
    label->set_info({});
    EXPECT_TRUE(label->isHidden());
}

TEST(StatusBarWidgets, SelectionReadoutInTheRulerUnit) {
    EXPECT_EQ(StatusSelectionInfoLabel::describe(QRect(5, 7, 10, 20), MeasurementUnit::Pixels, 100, 100, 72, 72),
              QStringLiteral("X: 5  Y: 7  W: 10  H: 20 px"));
    // 300 px at 300 ppi is 1.000 in and 150 px is 0.500 in; inches get three decimals, pixels
    // none.
    EXPECT_EQ(StatusSelectionInfoLabel::describe(QRect(0, 0, 300, 150), MeasurementUnit::Inches, 600, 600, 300, 300),
              QStringLiteral("X: 0.000  Y: 0.000  W: 1.000  H: 0.500 in"));
    QWidget host;
    auto* label = new StatusSelectionInfoLabel(&host);
    host.show();
    label->set_readout(QStringLiteral("X: 5  Y: 7  W: 10  H: 20 px"));
    EXPECT_FALSE(label->isHidden());
    label->set_readout(QString());
    EXPECT_TRUE(label->isHidden());
    EXPECT_TRUE(label->text().isEmpty());
}

TEST(StatusBarWidgets, HighlightEndsWithTheNextOtherMessage) {
    ZoomStatusBar bar;
    bar.show();
    bar.show_error_message(QStringLiteral("Layer pixels are locked."));
    EXPECT_TRUE(bar.error_message_active());
    EXPECT_TRUE(bar.error_flash_running());
    bar.showMessage(QStringLiteral("Ready"));
    EXPECT_FALSE(bar.error_message_active());
    bar.show_notice_message(QStringLiteral("Saved"));
    EXPECT_TRUE(bar.notice_message_active());
    // 1100 ms outlasts the flash, but the notice itself must stay marked until another message
    // comes.
    QTest::qWait(1100);
    EXPECT_FALSE(bar.notice_flash_running());
    EXPECT_TRUE(bar.notice_message_active());
    bar.grab();  // paints the sign and the text without the flash
}

}  // namespace
}  // namespace velmor::ui
