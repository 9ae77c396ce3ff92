/*
 * Draws words with Qt's painter and feeds the pixels to the font matcher, checking that the scores
 * follow the face that really drew the text. Images from rendered() go through ink_of(), one ink
 * becomes the prepared target, and further inks are scored against it, lower meaning closer. A
 * second test checks that ink on a see-through layer comes from its opacity. The Liberation Sans
 * and Serif fonts must be installed.
 */
#include "core/fonts/font_match.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>

#include <optional>

namespace velmor {
namespace {

// A line of text rendered black on white, 40 pixels high, as RGBA bytes.
QImage rendered(const QString& family, const QString& text, int pixel_size = 40) {
    QFont font;
    font.setFamilies({family});
    font.setPixelSize(pixel_size);
    // Without this flag Qt may borrow glyphs from another font, and the image would no longer show
    // one face.
    font.setStyleStrategy(QFont::NoFontMerging);
    QImage image(pixel_size * 12, pixel_size * 2, QImage::Format_RGBA8888);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // The baseline sits at 1.4 times the size: at 40 pixels that is y 56 on an 80-pixel canvas,
    // leaving 24 for descenders.
    painter.drawText(QPointF(pixel_size / 2.0, pixel_size * 1.4), text);
    painter.end();
    return image;
}

FontMatchInk ink_of(const QImage& image) {
    return font_match_ink_from_rgba(image.constBits(), image.width(), image.height(),
                                    static_cast<std::uint64_t>(image.bytesPerLine()));
}

TEST(FontMatchRendered, TheSameFaceRanksFirst) {
    const QString text = QStringLiteral("Hamburgefonts");
    const FontMatchSettings settings;
    for (const QString& family : {QStringLiteral("Liberation Sans"), QStringLiteral("Liberation Serif")}) {
        SCOPED_TRACE(family.toStdString());
        const std::optional<FontMatchTarget> target = font_match_prepare_target(ink_of(rendered(family, text)), settings);
        ASSERT_TRUE(target.has_value());
        // The candidate is rendered at another size: the grid does not care.
        const auto sans = font_match_score(*target, ink_of(rendered("Liberation Sans", text, 33)), settings);
        const auto serif = font_match_score(*target, ink_of(rendered("Liberation Serif", text, 33)), settings);
        ASSERT_TRUE(sans && serif);
        if (family == "Liberation Sans") {
            EXPECT_LT(sans->score, serif->score);
        } else {
            EXPECT_LT(serif->score, sans->score);
        }
        // Ranking first could still mean a poor match, so the better score also has to be small in
        // itself.
        EXPECT_LT(std::min(sans->score, serif->score), 0.2);
    }
}

TEST(FontMatchRendered, InkOnATransparentLayerFollowsAlpha) {
    QImage layer(200, 60, QImage::Format_RGBA8888);
    layer.fill(Qt::transparent);
    QPainter painter(&layer);
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans")});
    font.setPixelSize(40);
    painter.setFont(font);
    // Nearly white on nothing: judged by brightness this text would look like paper, so finding a
    // box at 0.5 shows that alpha was used.
    painter.setPen(QColor(250, 250, 250));
    painter.drawText(QPointF(10, 45), QStringLiteral("Ink"));
    painter.end();
    const FontMatchInk white_on_clear = ink_of(layer);
    const FontMatchInk black_on_white = ink_of(rendered("Liberation Sans", "Ink"));
    const auto box = font_match_ink_box(white_on_clear, 0.5F);
    ASSERT_TRUE(box.has_value());
    EXPECT_GT(box->width(), 30);
    EXPECT_GT(box->height(), 20);
    EXPECT_TRUE(font_match_ink_box(black_on_white, 0.5F).has_value());
}

}  // namespace
}  // namespace velmor
