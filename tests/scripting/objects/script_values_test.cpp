#include "scripting/objects/script_values.h"

#include <gtest/gtest.h>

#include <QJSEngine>

#include <set>
#include <string>

namespace velmor::ui {
namespace {

TEST(ScriptBlendModeIds, TableRoundTripsEveryMode) {
    std::set<std::string> seen;
    for (int value = 0; value < kBlendModeCount; ++value) {
        const auto mode = static_cast<BlendMode>(value);
        const QString id = script_blend_mode_id(mode);
        EXPECT_TRUE(seen.insert(id.toStdString()).second) << "repeated id " << id.toStdString();
        BlendMode parsed = BlendMode::pass_through;
        ASSERT_TRUE(script_blend_mode_from_id(id, parsed)) << id.toStdString();
        EXPECT_EQ(parsed, mode);
    }
    EXPECT_EQ(seen.size(), 58U);
}

TEST(ScriptBlendModeIds, KnownPositionsAndFallbacks) {
    struct Case {
        int value;
        const char* id;
    };
    const Case cases[] = {{0, "pass-through"}, {1, "normal"},  {7, "color-dodge"}, {31, "xor"},
                          {49, "soft-light-svg"}, {57, "easy-dodge"}, {58, "normal"},  {-1, "normal"}};
    for (const Case& c : cases) {
        EXPECT_EQ(script_blend_mode_id(static_cast<BlendMode>(c.value)), QString::fromLatin1(c.id)) << c.value;
    }
}

TEST(ScriptBlendModeIds, LookupIsExactAndLeavesOutputOnFailure) {
    for (const char* text : {"Normal", "normal ", "", "screen\n", "multiply2", "linear_dodge"}) {
        BlendMode mode = BlendMode::hue;
        EXPECT_FALSE(script_blend_mode_from_id(QString::fromLatin1(text), mode)) << text;
        EXPECT_EQ(mode, BlendMode::hue);
    }
}

TEST(ScriptPaintModeIds, ParseAndWrite) {
    struct Case {
        const char* text;
        bool ok;
        PaintModeKind kind;
        BlendMode mode;
    };
    const Case cases[] = {
        {"clear", true, PaintModeKind::clear, BlendMode::normal},
        {"behind", true, PaintModeKind::behind, BlendMode::normal},
        {"multiply", true, PaintModeKind::blend, BlendMode::multiply},
        {"normal", true, PaintModeKind::blend, BlendMode::normal},
        {"pass-through", false, PaintModeKind::blend, BlendMode::hue},
        {"Behind", false, PaintModeKind::blend, BlendMode::hue},
    };
    for (const Case& c : cases) {
        PaintMode mode{PaintModeKind::blend, BlendMode::hue};
        EXPECT_EQ(script_paint_mode_from_id(QString::fromLatin1(c.text), mode), c.ok) << c.text;
        EXPECT_EQ(mode.kind, c.kind) << c.text;
        EXPECT_EQ(mode.blend_mode, c.mode) << c.text;
        if (c.ok) {
            EXPECT_EQ(script_paint_mode_id(mode), QString::fromLatin1(c.text));
        }
    }
    EXPECT_EQ(script_paint_mode_id(PaintMode{PaintModeKind::blend, BlendMode::pass_through}), QStringLiteral("normal"));
    EXPECT_EQ(script_paint_mode_id(PaintMode{PaintModeKind::blend, static_cast<BlendMode>(99)}), QStringLiteral("normal"));
    EXPECT_EQ(script_paint_mode_id(PaintMode{PaintModeKind::clear, BlendMode::multiply}), QStringLiteral("clear"));
}

TEST(ScriptRectValue, KeysInOrderAndEmptySizesPassThrough) {
    QJSEngine engine;
    const QJSValue rect = rect_to_js(engine, Rect{-3, 4, 0, -2});
    engine.globalObject().setProperty(QStringLiteral("r"), rect);
    EXPECT_EQ(engine.evaluate(QStringLiteral("Object.keys(r).join(',')")).toString(),
              QStringLiteral("x,y,width,height"));
    EXPECT_EQ(engine.evaluate(QStringLiteral("[r.x, r.y, r.width, r.height].join(',')")).toString(),
              QStringLiteral("-3,4,0,-2"));
}

TEST(ScriptColorText, AcceptedFormsAndRefusals) {
    struct Case {
        const char* text;
        bool ok;
        int r, g, b, a;
    };
    const Case cases[] = {
        {"#f00", true, 255, 0, 0, 255},
        {"#00ff80", true, 0, 255, 128, 255},
        {"#80ff0000", true, 255, 0, 0, 128},
        {"orange", true, 255, 165, 0, 255},
        {"transparent", true, 0, 0, 0, 0},
        {"#ff", false, 0, 0, 0, 0},
        {"not a colour", false, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        QColor color(1, 2, 3);
        EXPECT_EQ(parse_color_text(QString::fromLatin1(c.text), color), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(color.red(), c.r) << c.text;
            EXPECT_EQ(color.green(), c.g) << c.text;
            EXPECT_EQ(color.blue(), c.b) << c.text;
            EXPECT_EQ(color.alpha(), c.a) << c.text;
        } else {
            EXPECT_EQ(color, QColor(1, 2, 3)) << c.text;
        }
    }
    EXPECT_EQ(color_to_script_text(255, 10, 171), QStringLiteral("#ff0aab"));
}

}  // namespace
}  // namespace velmor::ui
