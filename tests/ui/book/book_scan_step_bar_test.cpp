// The wizard's step bar and placement picture paint in the theme's colours:
// connectors of done steps in "accent", later ones in "panel_card_border",
// done circles filled with "panel_card_bg", the current one with "accent".

#include <gtest/gtest.h>

#include <QImage>

#include "ui/book/book_scan_step_bar.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {
namespace {

[[nodiscard]] QImage painted(BookScanStepBar& bar) {
    bar.resize(480, bar.sizeHint().height());
    QImage image(bar.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    bar.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(BookScanStepBar, ConnectorsAndCirclesFollowTheCurrentStep) {
    BookScanStepBar bar;
    bar.steps = {"Set up", "Check the book", "Scan the pages", "Review and export"};
    bar.current = 1;
    const QImage image = painted(bar);
    // Four columns of 120 pixels; connectors at y 16 between the circles.
    EXPECT_EQ(image.pixelColor(120, 15).rgb(), theme().accent.rgb()) << "done connector";
    EXPECT_EQ(image.pixelColor(240, 15).rgb(), theme().panel_card_border.rgb()) << "later connector";
    EXPECT_EQ(image.pixelColor(60 - 8, 16).rgb(), theme().panel_card_bg.rgb()) << "done circle";
    EXPECT_EQ(image.pixelColor(180 - 8, 9).rgb(), theme().accent.rgb()) << "current circle";
    EXPECT_EQ(image.pixelColor(300 - 8, 9).alpha(), 0) << "a later circle is not filled";
}

TEST(BookScanStepBar, PaintsNothingWithoutStepsAndKeepsItsWidthHint) {
    BookScanStepBar bar;
    const QImage image = painted(bar);
    bool blank = true;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            blank = blank && image.pixelColor(x, y).alpha() == 0;
        }
    }
    EXPECT_TRUE(blank);
    EXPECT_EQ(bar.sizeHint().width(), 480);
    QFont large = bar.font();
    large.setPointSizeF(large.pointSizeF() * 3.0);
    const int before = bar.sizeHint().height();
    bar.setFont(large);
    EXPECT_GT(bar.sizeHint().height(), before);
    EXPECT_EQ(bar.minimumSizeHint(), bar.sizeHint());
}

TEST(BookPlacementPicture, KeepsItsSizeForBothCoverStyles) {
    BookPlacementPicture picture("Back cover", "Spine", "Front cover");
    EXPECT_EQ(picture.size(), QSize(280, 196));
    EXPECT_EQ(picture.objectName(), QStringLiteral("bookScanPlacementPicture"));
    for (const BookCoverStyle style : {BookCoverStyle::spread, BookCoverStyle::separate}) {
        picture.cover_style = style;
        QImage image(picture.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        picture.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        EXPECT_EQ(picture.size(), QSize(280, 196));
        // The glass fills its corner area in "panel_inset_bg".
        EXPECT_EQ(image.pixelColor(7, 100).rgb(), theme().panel_inset_bg.rgb());
    }
}

}  // namespace
}  // namespace velmor::ui
