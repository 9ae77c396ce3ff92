// The small widgets and painters of a Layers panel row, on plain parent
// widgets: lock badges and their strip, the colour tint, the tree guides,
// the thumbnail frame and cross, the fixed-size buttons, the clickable badge
// and the eye.

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QTest>

#include "ui/panels/layer_row_decorations_p.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {
namespace {

// Renders one widget onto a transparent image. The empty RenderFlags drop Qt's defaults, which
// would draw the window background and the child widgets too, so a pixel with alpha above 0 comes
// from the widget's own painting.
QImage grab_image(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

// Runs a free drawing function on a transparent image of the given size. The painter is ended
// before the image is returned, so no active painter is left on the result.
template <typename Draw>
QImage paint(QSize size, Draw draw) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    draw(painter);
    painter.end();
    return image;
}

// Counts pixels with any alpha above 0, so translucent ones count as well: a tree guide drawn at
// alpha 125 adds as much as a solid frame pixel.
int opaque_pixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += qAlpha(image.pixel(x, y)) != 0 ? 1 : 0;
        }
    }
    return count;
}

// Only an exact single flag of 1, 2, 4 or 8 has its own text. No flag (0), a combination (3, 5, 6,
// 7) and an unknown bit (16) all give the general "Layer locked", and an inherited lock adds "by
// folder" to whichever text was chosen.
TEST(LayerRowDecorations, LockTooltips) {
    struct Case {
        unsigned flag;
        bool inherited;
        const char* text;
    };
    for (const Case& c : {Case{1, false, "Transparent pixels locked"}, Case{2, false, "Image pixels locked"},
                          Case{4, false, "Position locked"},
                          Case{8, false, "Auto-nesting into and out of artboards prevented"},
                          Case{0, false, "Layer locked"}, Case{3, false, "Layer locked"}, Case{5, false, "Layer locked"},
                          Case{6, false, "Layer locked"}, Case{7, false, "Layer locked"}, Case{16, false, "Layer locked"},
                          Case{2, true, "Image pixels locked by folder"}, Case{7, true, "Layer locked by folder"}}) {
        EXPECT_EQ(layer_lock_flag_tooltip(c.flag, c.inherited), QString::fromLatin1(c.text)) << c.flag;
    }
}

// The last argument decides the type: an empty callback gives a plain QLabel, a filled one a
// LayerBackgroundBadge. Size, alignment, object name and pixmap are the same for both, so only the
// dynamic_cast tells them apart.
TEST(LayerRowDecorations, LockBadgeIsClickableOnlyWithACallback) {
    QWidget parent;
    QLabel* plain = make_layer_lock_badge(4, true, &parent, nullptr, {});
    QLabel* clickable = make_layer_lock_badge(0, false, &parent, nullptr, [] {});
    for (QLabel* badge : {plain, clickable}) {
        EXPECT_EQ(badge->parentWidget(), &parent);
        EXPECT_EQ(badge->objectName(), "layerLockBadge");
        EXPECT_EQ(badge->size(), QSize(18, 18));
        EXPECT_EQ(badge->alignment(), Qt::AlignCenter);
        EXPECT_FALSE(badge->pixmap().isNull());
    }
    EXPECT_EQ(dynamic_cast<LayerBackgroundBadge*>(plain), nullptr);
    EXPECT_NE(dynamic_cast<LayerBackgroundBadge*>(clickable), nullptr);
    EXPECT_TRUE(plain->property("inherited").toBool());
    EXPECT_EQ(plain->toolTip(), "Position locked by folder");
    EXPECT_EQ(clickable->toolTip(), "Layer locked");
}

// A row line: a stretching label, then the strip, in a layout.
struct StripRow {
    // Declared first because the initialisers of the layout and the strip take its address. As
    // their parent it also deletes them, which is why the two are held as raw pointers.
    QWidget row;
    QHBoxLayout* layout = new QHBoxLayout(&row);
    LayerRowLockStrip* strip = new LayerRowLockStrip(&row);

    StripRow(int badge_count, bool with_summary) {
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* name = new QWidget(&row);
        name->setMinimumWidth(100);
        layout->addWidget(name, 1);
        layout->addWidget(strip);
        // The flags are 1, 2 and 4 for three badges. The strip is their parent and so owns them;
        // its vector only records the order from left to right.
        for (int i = 0; i < badge_count; ++i) {
            strip->badges.push_back(make_layer_lock_badge(1u << i, false, strip, nullptr, {}));
        }
        if (with_summary) {
            strip->summary_badge = make_layer_lock_badge(7, false, strip, nullptr, {});
        }
        // Lets the strip see the row's events. Whether it collapses depends on the width of the
        // whole row, which the strip can't learn from its own size alone.
        row.installEventFilter(strip);
    }

    // Showing the row and then processing events lets pending layout work finish, so the geometry
    // read afterwards belongs to the new width.
    void resize(int width) {
        row.resize(width, 30);
        row.show();
        QApplication::processEvents();
    }
};

TEST(LayerRowDecorations, LockStripShowsAllBadgesOrTheSummary) {
    StripRow wide(3, true);
    wide.resize(400);
    EXPECT_FALSE(wide.strip->collapsed());
    // Three badges of 18 with two gaps of 2 make 58. The minimum hint stays at a single badge, 18,
    // so the layout may shrink the row far enough for the strip to collapse.
    EXPECT_EQ(wide.strip->sizeHint(), QSize(58, 18));
    EXPECT_EQ(wide.strip->minimumSizeHint(), QSize(18, 18));
    // Sets the strip's own size, past the layout, to get known positions: x is 20 * i, giving 0,
    // 20 and 40, and y is (30 - 18) / 2 = 6.
    wide.strip->resize(58, 30);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(wide.strip->badges[static_cast<std::size_t>(i)]->geometry(), QRect(20 * i, 6, 18, 18));
        EXPECT_TRUE(wide.strip->badges[static_cast<std::size_t>(i)]->isVisibleTo(wide.strip));
    }
    EXPECT_FALSE(wide.strip->summary_badge->isVisibleTo(wide.strip));

    // Layout minimum 100 + 18; the full strip needs 40 more.
    wide.resize(150);
    EXPECT_TRUE(wide.strip->collapsed());
    EXPECT_EQ(wide.strip->sizeHint(), QSize(18, 18));
    EXPECT_TRUE(wide.strip->summary_badge->isVisibleTo(wide.strip));
    // QRect::right() is left + width - 1, so this equality means the summary badge sits flush with
    // the strip's right edge.
    EXPECT_EQ(wide.strip->summary_badge->geometry().right(), wide.strip->width() - 1);
    for (QLabel* badge : wide.strip->badges) {
        EXPECT_FALSE(badge->isVisibleTo(wide.strip));
    }
    // 158 is the exact limit: 100 for the name plus 58 for the full strip. One pixel less
    // collapses it, and the step back from 150 shows that a collapsed strip opens again once there
    // is room.
    wide.resize(158);
    EXPECT_FALSE(wide.strip->collapsed());
    wide.resize(157);
    EXPECT_TRUE(wide.strip->collapsed());
}

// Collapsing needs a summary badge to show instead. Without one the strip keeps its single badge
// even in a row of 10, narrower than the badge itself.
TEST(LayerRowDecorations, LockStripWithoutSummaryNeverCollapses) {
    StripRow row(1, false);
    row.resize(10);
    EXPECT_FALSE(row.strip->collapsed());
    EXPECT_EQ(row.strip->sizeHint(), QSize(18, 18));
    EXPECT_EQ(row.strip->minimumSizeHint(), QSize(18, 18));
    // With no badges the width falls to 0, without a stray gap, while the height stays at 18.
    LayerRowLockStrip empty(nullptr);
    EXPECT_EQ(empty.sizeHint(), QSize(0, 18));
}

// The offset is half the spare height: (30 - 18) / 2 = 6. At 17 the badge is one pixel too tall
// and still starts at 0, not above the strip's top edge.
TEST(LayerRowDecorations, LockStripCentresBadgesVertically) {
    for (const auto& [height, y] : {std::pair{17, 0}, std::pair{30, 6}, std::pair{18, 0}}) {
        LayerRowLockStrip strip(nullptr);
        strip.badges.push_back(make_layer_lock_badge(1, false, &strip, nullptr, {}));
        strip.resize(40, height);
        // Called by hand because the strip is never shown, and Qt holds back the resize event of a
        // hidden widget until it is shown.
        strip.place_badges();
        EXPECT_EQ(strip.badges[0]->y(), y) << height;
    }
}

// Labels 0 and 12 lie outside the range that has a colour and paint nothing, while 11 still
// paints. Label 5 appears twice to show that selection alone suppresses the tint.
TEST(LayerRowDecorations, ColorTintPaintsTheLabelUnlessSelected) {
    struct Case {
        std::uint16_t label;
        bool selected;
        bool paints;
    };
    for (const Case& c : {Case{0, false, false}, Case{12, false, false}, Case{5, true, false}, Case{5, false, true},
                          Case{11, false, true}}) {
        QWidget row;
        row.resize(60, 20);
        // The selection is read from this dynamic property on the row, not from the tint itself.
        row.setProperty("layerRowSelected", c.selected);
        auto* tint = new LayerRowColorTint(&row, c.label);
        row.installEventFilter(tint);
        row.show();
        row.resize(80, 24);  // the tint follows
        QApplication::processEvents();
        EXPECT_EQ(tint->geometry(), QRect(0, 0, 80, 24));
        const QImage image = grab_image(*tint);
        SCOPED_TRACE(testing::Message() << c.label << " " << c.selected);
        if (!c.paints) {
            EXPECT_EQ(opaque_pixels(image), 0);
            continue;
        }
        const QColor role = c.label == 5 ? theme().layer_color_blue : theme().layer_color_fuchsia;
        EXPECT_EQ(qAlpha(image.pixel(10, 0)), 56);
        // At alpha 56 a premultiplied channel has only 57 levels, so one stored step is about 255
        // / 56 = 4.6 in the colour read back. The tolerance of 5 covers that rounding.
        EXPECT_NEAR(image.pixelColor(10, 22).red(), role.red(), 5);
        EXPECT_NEAR(image.pixelColor(10, 22).blue(), role.blue(), 5);
        EXPECT_EQ(qAlpha(image.pixel(10, 23)), 0);  // the bottom row is left alone
    }
}

TEST(LayerRowDecorations, TreeIndentDrawsOneGuidePerLevel) {
    LayerTreeIndentWidget none(nullptr, 0);
    none.resize(40, 44);
    EXPECT_EQ(opaque_pixels(grab_image(none)), 0);
    // A negative depth is clamped to 0 in the constructor.
    EXPECT_EQ(LayerTreeIndentWidget(nullptr, -2).depth(), 0);

    LayerTreeIndentWidget three(nullptr, 3);
    three.resize(50, 44);
    const QImage image = grab_image(three);
    // Guides stand 16 pixels apart starting at x = 6. In a widget 44 high they run from y = 4 to y
    // = 40, both included.
    for (const int x : {6, 22, 38}) {
        EXPECT_EQ(qAlpha(image.pixel(x, 4)), 125) << x;
        EXPECT_EQ(qAlpha(image.pixel(x, 40)), 125) << x;
        EXPECT_EQ(qAlpha(image.pixel(x, 3)), 0) << x;
        EXPECT_EQ(qAlpha(image.pixel(x, 41)), 0) << x;
    }
    // From 4 to 40 is 37 pixels per guide. The exact total of 111 also proves that each guide is
    // one pixel wide and that nothing else is painted.
    EXPECT_EQ(opaque_pixels(image), 3 * 37);
}

TEST(LayerRowDecorations, ThumbnailFrameIsTheOuterRing) {
    // A thumbnail only 2 pixels wide gets no frame at all.
    EXPECT_EQ(opaque_pixels(paint({2, 40}, [](QPainter& p) { draw_thumbnail_frame(p, {2, 40}); })), 0);
    const QImage frame = paint({10, 8}, [](QPainter& p) { draw_thumbnail_frame(p, {10, 8}); });
    // Two full rows of 10, and two sides of 8 - 2 = 6 so that the corners aren't counted twice: 32
    // pixels.
    EXPECT_EQ(opaque_pixels(frame), 2 * 10 + 2 * 6);
    EXPECT_EQ(frame.pixelColor(9, 7).rgb(), theme().layer_thumbnail_border.rgb());
    EXPECT_EQ(qAlpha(frame.pixel(1, 1)), 0);
}

TEST(LayerRowDecorations, DisabledCrossInsets) {
    // 4 × 4: corner to corner; 28 × 28: three pixels in.
    const QImage small = paint({4, 4}, [](QPainter& p) { draw_thumbnail_disabled_cross(p, {4, 4}); });
    EXPECT_NE(qAlpha(small.pixel(0, 0)), 0);
    EXPECT_NE(qAlpha(small.pixel(3, 0)), 0);
    const QImage large = paint({28, 28}, [](QPainter& p) { draw_thumbnail_disabled_cross(p, {28, 28}); });
    EXPECT_EQ(qAlpha(large.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(large.pixel(1, 1)), 0);
    EXPECT_NE(qAlpha(large.pixel(4, 4)), 0);
    // The mirror of (4, 4) in a width of 28 is 27 - 4 = 23, so this checks the second diagonal.
    // The point (14, 4) below lies between the two arms and must stay empty.
    EXPECT_NE(qAlpha(large.pixel(23, 4)), 0);
    EXPECT_EQ(qAlpha(large.pixel(14, 4)), 0);
}

// Style sheet rules for min-width and max-width normally overwrite a widget's size limits. The
// parent asks for 50 and the buttons' own sheets for 60, yet both buttons must keep the limits
// they had.
TEST(LayerRowDecorations, ButtonsKeepTheirSizeAgainstStyleSheets) {
    QWidget parent;
    parent.setStyleSheet(QStringLiteral("QToolButton { min-width: 50px; min-height: 50px; }"));
    auto* fixed = new LayerRowFixedSizeButton(&parent, QSize(24, 16));
    fixed->setFixedSize(24, 16);
    auto* badge = new LayerRowBadgeButton(&parent);
    parent.show();
    QApplication::processEvents();
    fixed->setStyleSheet(QStringLiteral("min-width: 60px; max-width: 60px;"));
    badge->setStyleSheet(QStringLiteral("min-width: 60px; max-width: 60px;"));
    // Applies the changed style sheet now, so the sizes below are read after the rules have had
    // their chance to act.
    fixed->ensurePolished();
    badge->ensurePolished();
    EXPECT_EQ(fixed->minimumSize(), QSize(24, 16));
    EXPECT_EQ(fixed->maximumSize(), QSize(24, 16));
    EXPECT_EQ(fixed->sizeHint(), QSize(24, 16));
    EXPECT_EQ(badge->minimumSize(), QSize(20, 20));
    EXPECT_EQ(badge->maximumSize(), QSize(20, 20));
    EXPECT_EQ(badge->minimumSizeHint(), QSize(20, 20));
}

TEST(LayerRowDecorations, DimmedBadgeShowsItsIconDisabled) {
    QPixmap red(16, 16);
    red.fill(Qt::red);
    LayerRowBadgeButton badge(nullptr);
    badge.setIcon(QIcon(red));
    badge.setIconSize({16, 16});
    badge.resize(20, 20);
    const QImage normal = grab_image(badge);
    // The same button is grabbed twice with only this property changed, so a difference in the
    // image comes from dimming. The button itself stays enabled.
    badge.setProperty(kLayerRowBadgeDimmedProperty, true);
    const QImage dimmed = grab_image(badge);
    EXPECT_EQ(normal.pixelColor(10, 10).rgb(), QColor(Qt::red).rgb());
    EXPECT_NE(dimmed.pixelColor(10, 10).rgb(), QColor(Qt::red).rgb());
}

TEST(LayerRowDecorations, BackgroundBadgeRunsOnAClickInsideIt) {
    struct Case {
        const char* what;
        Qt::MouseButton press;
        // In the badge's own coordinates. The badge is 18 wide, so (9, 9) is its middle and (30,
        // 9) lies outside it although still over the window.
        QPoint release_at;
        bool press_on_badge;
        int runs;
    };
    for (const Case& c : {Case{"left click", Qt::LeftButton, {9, 9}, true, 1},
                          Case{"released outside", Qt::LeftButton, {30, 9}, true, 0},
                          Case{"pressed elsewhere", Qt::LeftButton, {9, 9}, false, 0},
                          Case{"right button", Qt::RightButton, {9, 9}, true, 0}}) {
        QWidget window;
        window.resize(60, 30);
        int runs = 0;
        QLabel* badge = make_layer_lock_badge(0, false, &window, nullptr, [&runs] { ++runs; });
        window.show();
        if (c.press_on_badge) {
            QTest::mousePress(badge, c.press, {}, QPoint(9, 9));
        }
        // The release goes straight to the badge whatever its point, and in the "pressed
        // elsewhere" case without a press before it.
        QTest::mouseRelease(badge, c.press, {}, c.release_at);
        // The callback is only queued by the release and runs when events are next processed. Code
        // that relies on its effect has to return to the event loop first.
        EXPECT_EQ(runs, 0) << "posted, not run at once";
        QApplication::processEvents();
        EXPECT_EQ(runs, c.runs) << c.what;
    }
}

TEST(LayerRowDecorations, BackgroundBadgeSwallowsDoubleClicks) {
    // Qt passes a mouse event that a child ignores on to its parent, so this row counts the double
    // clicks its badges let through.
    struct Row : QWidget {
        int double_clicks = 0;
        void mouseDoubleClickEvent(QMouseEvent*) override { ++double_clicks; }
    } row;
    row.resize(60, 30);
    QLabel* badge = make_layer_lock_badge(0, false, &row, nullptr, [] {});
    QLabel* plain = make_layer_lock_badge(1, false, &row, nullptr, {});
    plain->move(30, 0);
    row.show();
    QTest::mouseDClick(badge, Qt::LeftButton, {}, QPoint(9, 9));
    EXPECT_EQ(row.double_clicks, 0);
    // The counterpart: a plain badge lets the double click through to the row, which shows that
    // the zero above is the clickable badge's doing.
    QTest::mouseDClick(plain, Qt::LeftButton, {}, QPoint(9, 9));
    EXPECT_EQ(row.double_clicks, 1);
}

TEST(LayerRowDecorations, ElidingLabelCutsAtTheRight) {
    LayerRowElidingLabel label(QStringLiteral("A rather long layer name"), nullptr);
    // With the Ignored policy a layout may make the label narrower than its text, down to the
    // minimum width of one ellipsis (U+2026).
    EXPECT_EQ(label.sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
    EXPECT_EQ(label.minimumWidth(), label.fontMetrics().horizontalAdvance(QString(QChar(0x2026))));
    label.resize(label.fontMetrics().horizontalAdvance(label.text()) + 10, 20);
    const int full = opaque_pixels(grab_image(label));
    // Wide enough for "A rather" only. Painted pixels are compared, not glyphs, so the test
    // doesn't depend on the font in use.
    label.resize(label.fontMetrics().horizontalAdvance(QStringLiteral("A rather")), 20);
    const int cut = opaque_pixels(grab_image(label));
    EXPECT_GT(cut, 0);
    EXPECT_LT(cut, full);
    label.setMargin(11);  // more than half the height: nothing but the frame
    EXPECT_EQ(opaque_pixels(grab_image(label)), 0);
}

TEST(LayerRowDecorations, EyeButtonShowsTheVisibility) {
    // A null button is accepted; the call only has to return.
    update_layer_visibility_button(nullptr, true);
    QToolButton eye;
    eye.setText(QStringLiteral("x"));
    update_layer_visibility_button(&eye, true);
    EXPECT_TRUE(eye.text().isEmpty());
    EXPECT_FALSE(eye.icon().isNull());
    EXPECT_TRUE(eye.toolTip().startsWith("Layer visible. Click to hide. "));
    // The %ALT% placeholder must have been replaced. The key's name isn't compared, so the checks
    // cover only the text before and after it.
    EXPECT_FALSE(eye.toolTip().contains("%ALT%"));
    const QImage open = eye.icon().pixmap(16, 16).toImage();
    update_layer_visibility_button(&eye, false);
    EXPECT_TRUE(eye.toolTip().startsWith("Layer hidden. Click to show. "));
    EXPECT_TRUE(eye.toolTip().endsWith("-click to show only this layer."));
    EXPECT_NE(eye.icon().pixmap(16, 16).toImage(), open);
}

}  // namespace
}  // namespace velmor::ui
