// The typed readers of the inline editor's properties: fallbacks for absent,
// invalid and out-of-range values, exact tokens where the editor compares
// exactly, the document-unit copy with a pending composition, the anchor
// factor of the first paragraph and the text-size unit conversions.

#include <gtest/gtest.h>

#include <QObject>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVariant>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/pixel_buffer.h"
#include "core/vector/vector_path.h"
#include "support/comma_decimal_locale.h"
#include "support/qt_print.h"
#include "ui/dialogs/text_size_units.h"
#include "ui/text/inline_text_editor_geometry.h"
#include "ui/text/inline_text_editor_layout.h"
#include "ui/text/inline_text_editor_properties.h"

namespace velmor::ui {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The stored side is a QVariant so that one table can mix numbers, text and the invalid QVariant,
// which stands for a property that was never set.
struct RealCase {
    QVariant stored;
    double expected;
};

// Finite values are clamped to 0.5..1.5, so 0.2 reads as 0.5, 3.0 as 1.5, and 0.8 passes
// unchanged. Infinity has to read as 1.0 and not as the upper bound 1.5, which means the finite
// check must come before the clamp. Text that is no number takes the same fallback of 1.0.
TEST(InlineTextEditorProperties, MetricScaleIsClampedAndFallsBackToOne) {
    const std::vector<RealCase> cases{
        {QVariant(), 1.0},  {QVariant(0.2), 0.5}, {QVariant(3.0), 1.5},          {QVariant(kNaN), 1.0},
        {QVariant(kInf), 1.0}, {QVariant(0.8), 0.8}, {QVariant(QStringLiteral("x")), 1.0},
    };
    for (const RealCase& c : cases) {
        // A new object for each row keeps one row's property from leaking into the next. A plain
        // QObject is enough because the reader needs nothing but dynamic properties.
        QObject editor;
        // Qt treats setting an invalid QVariant as removing the dynamic property, so the first row
        // really tests an absent property.
        editor.setProperty("velmor.textMetricScale", c.stored);
        EXPECT_DOUBLE_EQ(text_editor_metric_scale(editor), c.expected) << c.stored.toString().toStdString();
    }
}

// The bound is strict: 0.01 itself still falls back, while 0.02 is used as stored. Values at or
// below the bound become 1.0 and are not raised to 0.01. Unlike the metric scale, 2.5 comes back
// without being clamped to 1.5.
TEST(InlineTextEditorProperties, SizeDisplayScaleCountsOnlyAboveOneHundredth) {
    const std::vector<RealCase> cases{
        {QVariant(), 1.0},      {QVariant(0.005), 1.0}, {QVariant(0.0), 1.0}, {QVariant(kInf), 1.0},
        {QVariant(kNaN), 1.0}, {QVariant(0.01), 1.0},  {QVariant(0.02), 0.02}, {QVariant(2.5), 2.5},
    };
    for (const RealCase& c : cases) {
        QObject editor;
        editor.setProperty("velmor.textSizeDisplayScale", c.stored);
        EXPECT_DOUBLE_EQ(text_editor_size_display_scale(editor), c.expected) << c.stored.toString().toStdString();
    }
}

TEST(InlineTextEditorProperties, TokensCompareExactlyExceptTheFlow) {
    struct Case {
        const char* name;
        QVariant value;
        bool expected;
    };
    // Both the capital letter and the trailing space must fail, so this reader may neither fold
    // case nor trim.
    const std::vector<Case> orientation{
        {"vertical", QStringLiteral("vertical"), true},
        {"Vertical", QStringLiteral("Vertical"), false},
        {"vertical ", QStringLiteral("vertical "), false},
        {"absent", QVariant(), false},
    };
    for (const Case& c : orientation) {
        QObject editor;
        editor.setProperty("velmor.documentTextOrientation", c.value);
        EXPECT_EQ(text_editor_is_vertical(editor), c.expected) << c.name;
    }
    const std::vector<Case> layout{
        {"photoshop", QStringLiteral("photoshop"), true},
        {"Photoshop", QStringLiteral("Photoshop"), false},
        {"PHOTOSHOP", QStringLiteral("PHOTOSHOP"), false},
        {"absent", QVariant(), false},
    };
    for (const Case& c : layout) {
        QObject editor;
        editor.setProperty("velmor.textLayoutMode", c.value);
        EXPECT_EQ(text_editor_uses_photoshop_layout(editor), c.expected) << c.name;
    }
    // The flow ignores case but still compares the whole word: "BOX" counts, "boxes" does not, so
    // a prefix test would be wrong here.
    const std::vector<Case> flow{
        {"box", QStringLiteral("box"), true},        {"BOX", QStringLiteral("BOX"), true},
        {"Box", QStringLiteral("Box"), true},        {"point", QStringLiteral("point"), false},
        {"boxes", QStringLiteral("boxes"), false},   {"absent", QVariant(), false},
    };
    for (const Case& c : flow) {
        QObject editor;
        editor.setProperty("velmor.documentTextFlow", c.value);
        EXPECT_EQ(text_editor_flow_is_box(editor), c.expected) << c.name;
    }
}

// One stored value feeds three properties with different floors: 16 for width and height, 1 for
// the text size. A stored 3 therefore reads as 16, 16 and 3, while 40 passes through all of them.
// Absent, zero, negative and non-numeric values end at the floors.
TEST(InlineTextEditorProperties, WidthsAndSizesHaveFloorsWithoutRewritingTheStoredValue) {
    struct Case {
        QVariant stored;
        int width;
        int size;
    };
    const std::vector<Case> cases{
        {QVariant(), 16, 1}, {QVariant(3), 16, 3}, {QVariant(0), 16, 1}, {QVariant(-5), 16, 1},
        {QVariant(40), 40, 40}, {QVariant(QStringLiteral("abc")), 16, 1},
    };
    for (const Case& c : cases) {
        QObject editor;
        editor.setProperty("velmor.documentTextWidth", c.stored);
        editor.setProperty("velmor.documentTextHeight", c.stored);
        editor.setProperty("velmor.documentTextSize", c.stored);
        EXPECT_EQ(text_editor_box_width(editor), c.width);
        EXPECT_EQ(text_editor_box_height(editor), c.width);
        EXPECT_EQ(text_editor_text_size(editor), c.size);
        // The floor applies to the returned number only. After a stored 3 has been read as 16, the
        // property must still hold 3.
        EXPECT_EQ(editor.property("velmor.documentTextWidth"), c.stored);
    }
    // One editor serves all rows here, since each setProperty replaces the previous value. The
    // reader clamps to 0..16, so -3 gives 0 and 40 gives 16.
    QObject editor;
    for (const auto& [stored, expected] : std::vector<std::pair<int, int>>{{-3, 0}, {0, 0}, {9, 9}, {40, 16}}) {
        editor.setProperty("velmor.documentTextAntiAlias", stored);
        EXPECT_EQ(text_editor_anti_alias(editor), expected) << stored;
    }
}

// The text is read as whitespace-separated numbers. Five numbers are too few, and a single nan or
// inf among the six rejects the whole transform. Space around the list is accepted, and so is
// anything after the sixth number. Just the presence of a result is checked here, not its values.
TEST(InlineTextEditorProperties, TransformOverrideNeedsSixFiniteNumbers) {
    struct Case {
        QVariant text;
        bool present;
    };
    const std::vector<Case> cases{
        {QVariant(), false},
        {QStringLiteral("   "), false},
        {QStringLiteral("1 0 0 1 5"), false},
        {QStringLiteral("1 0 0 1 5 nan"), false},
        {QStringLiteral("1 0 0 1 5 inf"), false},
        {QStringLiteral("one 0 0 1 5 6"), false},
        {QStringLiteral(" 1 0 0 1 5 6 "), true},
        {QStringLiteral("2 0.5 -0.5 2 10.25 -3 trailing"), true},
    };
    for (const Case& c : cases) {
        QObject editor;
        editor.setProperty("velmor.textTransformOverride", c.text);
        EXPECT_EQ(text_editor_transform_override(editor).has_value(), c.present) << c.text.toString().toStdString();
    }
}

// Ties go towards positive infinity, as in floor(v + 0.5): 10.5 becomes 11, but -10.5 becomes -10.
// Rounding ties away from zero, as std::lround does, would give -11 and fail. Away from a tie the
// nearest integer wins, so -3.51 becomes -4.
TEST(InlineTextEditorProperties, WritingTheOverrideRoundsTheOriginHalfUp) {
    struct Case {
        double tx;
        double ty;
        int x;
        int y;
    };
    // The first two rows swap the same pair of values, so each axis is tested with a positive and
    // a negative tie.
    const std::vector<Case> cases{{10.5, -10.5, 11, -10}, {-10.5, 10.5, -10, 11}, {3.49, -3.51, 3, -4}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        QObject editor;
        // One call writes both the override text and the rounded integer origin, with the last two
        // elements as the translation.
        set_text_editor_transform_override(editor, {1.0, 0.0, 0.0, 1.0, c.tx, c.ty});
        EXPECT_EQ(editor.property("velmor.documentTextX").toInt(), c.x) << c.tx;
        EXPECT_EQ(editor.property("velmor.documentTextY").toInt(), c.y) << c.ty;
        // Rounding must touch the integer origin alone. Read back from the text, the transform
        // still has its fractional translation, such as 10.5 where the X property says 11.
        const std::optional<LayerAffineTransform> back = text_editor_transform_override(editor);
        // The next lines dereference the optional, so the test has to stop here if it is empty.
        ASSERT_TRUE(back.has_value());
        EXPECT_DOUBLE_EQ((*back)[4], c.tx);
        EXPECT_DOUBLE_EQ((*back)[5], c.ty);
    }
}

// Builds an axis-aligned square with one corner at the origin. Each anchor holds the same point in
// all its coordinate pairs, so the sides are straight. With more than one subpath, the contours
// are identical and lie on top of each other.
VectorPath square(double size, bool closed, int subpaths = 1) {
    VectorPath path;
    for (int s = 0; s < subpaths; ++s) {
        PathSubpath subpath;
        subpath.closed = closed;
        for (const auto& [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {size, 0}, {size, size}, {0, size}}) {
            subpath.anchors.push_back({x, y, x, y, x, y, false});
        }
        path.subpaths.push_back(subpath);
    }
    return path;
}

// The properties hold numbers as text, so both writing and parsing must use a decimal point
// whatever the C locale says. With a comma locale in force, locale-dependent formatting would turn
// 1.5 into "1,5", and locale-dependent parsing would stop at the point and read 1.
TEST(InlineTextEditorProperties, StoredNumbersIgnoreACommaDecimalLocale) {
    // The locale has to be in force before the first write, because the writers are tested as well
    // as the readers.
    VELMOR_COMMA_DECIMAL_LOCALE(comma, LC_ALL);
    QTextEdit editor;
    set_text_editor_transform_override(editor, {1.5, 0.0, 0.0, 1.5, 10.5, -2.25});
    EXPECT_EQ(editor.property("velmor.textTransformOverride").toString(),
              QStringLiteral("1.5 0 0 1.5 10.5 -2.25"));
    EXPECT_EQ(text_editor_transform_override(editor),
              std::optional<LayerAffineTransform>(LayerAffineTransform{1.5, 0.0, 0.0, 1.5, 10.5, -2.25}));
    set_text_editor_path_properties(editor, TextPathFrame{square(10.5, false), {0.25, 1.75}});
    EXPECT_EQ(editor.property("velmor.documentTextPathRange").toString(), QStringLiteral("0.25 1.75"));
    EXPECT_EQ(text_editor_path(editor)->range, (TextPathRange{0.25, 1.75}));
    editor.setProperty("velmor.textSizeDisplayScale", 0.5);
    // The key ends with the stored display scale and then the number passed in, separated by bars.
    // Checking the end alone leaves the earlier fields of the key free to change.
    EXPECT_TRUE(text_editor_hidden_lines_key(editor, 0.25).endsWith(QStringLiteral("|0.5|0.25")));
}

// A zero width or any non-finite component makes the rectangle absent. Negative extents are not
// rejected but normalised first: origin 10, 20 with size -4, -6 becomes origin 10 - 4 = 6, 20 - 6
// = 14 with size 4, 6. A positivity check made before normalising would lose that last row.
TEST(InlineTextEditorProperties, RenderLocalRectMustBeFiniteAndPositive) {
    struct Case {
        QVariant value;
        std::optional<QRectF> expected;
    };
    const std::vector<Case> cases{
        {QVariant(), std::nullopt},
        {QRectF(1, 2, 0, 5), std::nullopt},
        {QRectF(kNaN, 2, 3, 5), std::nullopt},
        {QRectF(1, 2, kInf, 5), std::nullopt},
        {QRectF(1, 2, 3, 5), QRectF(1, 2, 3, 5)},
        {QRectF(10, 20, -4, -6), QRectF(6, 14, 4, 6)},
    };
    for (const Case& c : cases) {
        QObject editor;
        editor.setProperty("velmor.textRenderLocalRect", c.value);
        EXPECT_EQ(text_editor_render_local_rect(editor), c.expected);
    }
}

// An area needs exactly one contour, closed and with coordinates in range; an open one, a second
// one or unreadable text gives no area. A path may be open, but it is reported only while the text
// is not vertical.
TEST(InlineTextEditorProperties, AreaIsOneClosedContourAndPathYieldsToVerticalText) {
    struct Case {
        const char* name;
        QString text;
        bool area;
    };
    VectorPath far = square(10, true);
    // Moving the x of a single anchor out of range is enough to make the whole contour unusable.
    far.subpaths[0].anchors[1].x = 2000000;
    const std::vector<Case> cases{
        {"closed square", QString::fromStdString(serialize_vector_path(square(50, true))), true},
        {"open square", QString::fromStdString(serialize_vector_path(square(50, false))), false},
        {"two contours", QString::fromStdString(serialize_vector_path(square(50, true, 2))), false},
        {"beyond a million", QString::fromStdString(serialize_vector_path(far)), false},
        {"not a path", QStringLiteral("v1 nonsense"), false},
        {"empty", QString(), false},
    };
    for (const Case& c : cases) {
        QObject editor;
        editor.setProperty("velmor.documentTextArea", c.text);
        EXPECT_EQ(text_editor_area(editor).has_value(), c.area) << c.name;
    }

    QObject editor;
    editor.setProperty("velmor.documentTextPath", QString::fromStdString(serialize_vector_path(square(80, false))));
    // An unreadable range must not discard the path itself; the frame comes back with the full
    // range of that path.
    editor.setProperty("velmor.documentTextPathRange", QStringLiteral("garbage"));
    const std::optional<TextPathFrame> frame = text_editor_path(editor);
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->range, full_text_path_range(frame->path));
    editor.setProperty("velmor.documentTextPathRange", QStringLiteral("0.5 1.5"));
    EXPECT_EQ(text_editor_path(editor)->range, (TextPathRange{0.5, 1.5}));
    // The path and range properties stay stored. The orientation alone makes the reader return
    // nothing.
    editor.setProperty("velmor.documentTextOrientation", QStringLiteral("vertical"));
    EXPECT_FALSE(text_editor_path(editor).has_value());

    TextToolSettings settings;
    // The area is filled beforehand so that the check below proves the call clears an old contour.
    // The editor has no area property, and its path is hidden by the vertical orientation, so both
    // fields must end up empty.
    settings.area = square(5, true);
    apply_text_editor_contour(settings, editor);
    EXPECT_FALSE(settings.area.has_value());
    EXPECT_FALSE(settings.path.has_value());
}

// The composition is held in a property and not in the document, so the copy has to insert it at
// the caret: "abcd" with the caret at 2 and "XY" pending becomes "abXYcd". Sizes are divided by
// the zoom, so 40 pixels at zoom 2 become 20.
TEST(InlineTextEditorProperties, DocumentUnitCopyInsertsTheCompositionAndScalesSizes) {
    QTextEdit editor;
    QTextCharFormat format;
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(40);
    format.setFont(font);
    QTextCursor cursor(editor.document());
    cursor.insertText(QStringLiteral("abcd"), format);
    cursor.setPosition(2);
    // A QTextCursor is independent of the editor's own caret, so moving it has no effect on the
    // editor until it is set here.
    editor.setTextCursor(cursor);
    editor.setProperty("velmor.preeditText", QStringLiteral("XY"));

    const std::unique_ptr<QTextDocument> copy = document_from_editor_in_document_units(editor, 2.0);
    EXPECT_EQ(copy->toPlainText(), QStringLiteral("abXYcd"));
    const QTextBlock block = copy->firstBlock();
    // Walking every fragment also covers the inserted composition, which would show up here if it
    // had kept 40 pixels or a default font.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        EXPECT_EQ(it.fragment().charFormat().font().pixelSize(), 20) << it.fragment().text().toStdString();
    }
    // A zoom that is not positive leaves the sizes alone; the editor's own text is untouched.
    const std::unique_ptr<QTextDocument> unscaled = document_from_editor_in_document_units(editor, 0.0);
    EXPECT_EQ(unscaled->firstBlock().begin().fragment().charFormat().font().pixelSize(), 40);
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("abcd"));
}

TEST(InlineTextEditorProperties, ReferenceFormatIsThatOfTheFirstSelectedCharacter) {
    QTextEdit editor;
    QTextCursor cursor(editor.document());
    QTextCharFormat plain;
    plain.setFontWeight(QFont::Normal);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.insertText(QStringLiteral("ab"), plain);
    cursor.insertText(QStringLiteral("CD"), bold);
    cursor.setPosition(2);
    // KeepAnchor leaves the anchor at 2, so the selection covers "CD", whose first character is
    // bold.
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    editor.setTextCursor(cursor);
    EXPECT_EQ(text_editor_reference_format(editor).fontWeight(), QFont::Bold);
    // Without KeepAnchor the selection collapses. The caret now sits between "b" and "C", and the
    // format comes from the character before it, the normal-weight "b".
    cursor.setPosition(2);
    editor.setTextCursor(cursor);
    EXPECT_EQ(text_editor_reference_format(editor).fontWeight(), QFont::Normal);
}

// The factor is 0 for text anchored at its visual left, 0.5 for the centre and 1 for the right. In
// Qt, AlignLeft means the leading side unless AlignAbsolute is added, so in a right-to-left
// paragraph it gives 1 and AlignRight gives 0. Centre is the same in both directions.
TEST(InlineTextEditorProperties, AnchorFactorFollowsTheFirstParagraphsVisualAlignment) {
    struct Case {
        const char* name;
        QString text;
        Qt::Alignment alignment;
        double factor;
    };
    // No layout direction is set on the paragraph, so these right-to-left letters alone decide its
    // direction.
    const QString hebrew = QString::fromUtf8("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d");
    const std::vector<Case> cases{
        {"unset", QStringLiteral("abc"), Qt::Alignment(), 0.0},
        {"left", QStringLiteral("abc"), Qt::AlignLeft, 0.0},
        {"right", QStringLiteral("abc"), Qt::AlignRight, 1.0},
        {"centre", QStringLiteral("abc"), Qt::AlignHCenter, 0.5},
        {"justify", QStringLiteral("abc"), Qt::AlignJustify, 0.0},
        {"leading, right to left", hebrew, Qt::AlignLeft, 1.0},
        {"unset, right to left", hebrew, Qt::Alignment(), 1.0},
        {"trailing, right to left", hebrew, Qt::AlignRight, 0.0},
        {"absolute left, right to left", hebrew, Qt::AlignLeft | Qt::AlignAbsolute, 0.0},
        {"centre, right to left", hebrew, Qt::AlignHCenter, 0.5},
    };
    for (const Case& c : cases) {
        QTextEdit editor;
        // The second paragraph is left-to-right and keeps the default alignment. A reader that
        // looked at it instead of the first would give 0 in the "right" row, where 1 is expected.
        editor.setPlainText(c.text + QStringLiteral("\nsecond"));
        // A new cursor stands at the start of the document, so the block format below reaches the
        // first paragraph alone.
        QTextCursor cursor(editor.document());
        QTextBlockFormat format;
        format.setAlignment(c.alignment);
        cursor.setBlockFormat(format);
        EXPECT_DOUBLE_EQ(text_editor_anchor_alignment_factor(editor), c.factor) << c.name;
    }
}

// The result is the document caret, here 2, plus the composition cursor clamped to 0..length. For
// "xyz", 1 gives 3, -4 gives 2 and 9 gives 2 + 3 = 5. With no composition text the stored cursor
// is ignored, so 5 still gives 2.
TEST(InlineTextEditorProperties, CaretPositionCountsIntoTheComposition) {
    struct Case {
        QVariant text;
        QVariant cursor;
        int expected;
    };
    const std::vector<Case> cases{
        {QVariant(), QVariant(5), 2},
        {QString(), QVariant(1), 2},
        {QStringLiteral("xyz"), QVariant(1), 3},
        {QStringLiteral("xyz"), QVariant(-4), 2},
        {QStringLiteral("xyz"), QVariant(9), 5},
    };
    for (const Case& c : cases) {
        QTextEdit editor;
        editor.setPlainText(QStringLiteral("abcd"));
        QTextCursor cursor = editor.textCursor();
        cursor.setPosition(2);
        editor.setTextCursor(cursor);
        editor.setProperty("velmor.preeditText", c.text);
        editor.setProperty("velmor.preeditCursor", c.cursor);
        EXPECT_EQ(text_editor_caret_position(editor), c.expected);
    }
}

// Points are pixels * 72 / ppi, so 50 pixels at 300 ppi are 12. Results are shown to a tenth: 32
// pixels are 7.68 and read as 7.7. The floor is 0.01, which the 0.0072 of one pixel at 9999 ppi
// reaches. Zero pixels count as one, giving 0.24 and so 0.2. A NaN, zero or negative resolution
// falls back to 300; other values are clamped to 1..9999.
TEST(TextSizeUnits, ResolutionPointsAndPixels) {
    struct Case {
        double ppi;
        double used_ppi;
        int pixels;
        double points;
    };
    const std::vector<Case> cases{
        {300.0, 300.0, 50, 12.0}, {72.0, 72.0, 13, 13.0},  {kNaN, 300.0, 50, 12.0},  {-1.0, 300.0, 50, 12.0},
        {0.0, 300.0, 25, 6.0},    {20000.0, 9999.0, 1, 0.01}, {0.5, 1.0, 1, 72.0}, {300.0, 300.0, 32, 7.7},
        {300.0, 300.0, 0, 0.2},
    };
    for (const Case& c : cases) {
        Document document(8, 8, PixelFormat::rgba8());
        document.print_settings().horizontal_resolution = c.ppi;
        EXPECT_DOUBLE_EQ(text_size_ppi(document), c.used_ppi) << c.ppi;
        EXPECT_DOUBLE_EQ(text_pixels_to_points(c.pixels, document), c.points) << c.ppi << " " << c.pixels;
        // The rounding to a tenth must not lose the pixel size: 7.7 points at 300 ppi are 32.08
        // pixels, which rounds back to 32. For zero pixels the way back ends at the minimum of 1.
        EXPECT_EQ(text_points_to_pixels(text_pixels_to_points(c.pixels, document), document), std::max(1, c.pixels));
    }
    // With its resolution left at the default, this document converts at 300 ppi, as 12 * 300 / 72
    // = 50 below shows.
    Document document(8, 8, PixelFormat::rgba8());
    EXPECT_EQ(text_points_to_pixels(kNaN, document), 1);
    EXPECT_EQ(text_points_to_pixels(-3.0, document), 1);
    EXPECT_EQ(text_points_to_pixels(12.0, document), 50);
    // The given points are kept as long as they still convert to the given pixels: 12.01 is 50.04
    // pixels, which rounds to 50, so the finer value survives.
    EXPECT_DOUBLE_EQ(text_points_for_display(12.01, 50, document), 12.01);
    // Here 13 points would be 54 pixels, not 50, so the value is stale and is recomputed from the
    // pixels as 12.
    EXPECT_DOUBLE_EQ(text_points_for_display(13.0, 50, document), 12.0);
    // NaN converts to the minimum of 1 pixel, which does not match 50 either, so the pixel size
    // decides again.
    EXPECT_DOUBLE_EQ(text_points_for_display(kNaN, 50, document), 12.0);
}

}  // namespace
}  // namespace velmor::ui
