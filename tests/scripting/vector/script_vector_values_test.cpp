// The vector readers that no script member reaches yet on their own: colour
// strings, the optional object, the plain readers' defaults and the layer
// lookup with its lock checks.

#include "scripting/vector/script_vector_values.h"

#include <gtest/gtest.h>

#include <QJSEngine>
#include <QJsonObject>

#include <functional>
#include <string>

#include "core/model/layer_locks.h"
#include "scripting/objects/script_objects_fixture.h"

namespace velmor::ui::test {
namespace {

// The name the call threw, or "accepted".
std::string outcome(const std::function<void()>& call) {
    // Only std::invalid_argument is turned into text, so an exception of another type leaves the
    // helper and fails the test. Its message is compared with a bare key or argument name, which
    // is how each check tells which input was refused.
    try {
        call();
    } catch (const std::invalid_argument& error) {
        return error.what();
    }
    return "accepted";
}

TEST(ScriptVectorValues, ColorStringsMustBeOpaque) {
    // Three digits are doubled, so "#f80" reads as ff, 88, 00 and gives 255, 136, 0. Eight digits
    // carry alpha first: "#ff102030" is opaque and gives 16, 32, 48, while "#80102030" has alpha
    // 128 and is refused. Nine and twelve digits hold three and four per channel, without alpha.
    const struct {
        const char* text;
        bool ok;
        std::uint8_t r, g, b;
    } cases[] = {
        {"#f80", true, 255, 136, 0},     {"#F80", true, 255, 136, 0},       {"#00ff7f", true, 0, 255, 127},
        {"#00FF7F", true, 0, 255, 127},  {"red", true, 255, 0, 0},          {"#ff102030", true, 16, 32, 48},
        {"#fff000000", true, 255, 0, 0}, {"#ffff00000000", true, 255, 0, 0}, {"#80102030", false, 0, 0, 0},
        {"transparent", false, 0, 0, 0}, {"notacolour", false, 0, 0, 0},    {"", false, 0, 0, 0},
        {"#12", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        RgbColor color{};
        EXPECT_EQ(outcome([&] { color = script_vector::color(QString::fromLatin1(c.text)); }),
                  c.ok ? "accepted" : "color")
            << c.text;
        // A refused string leaves the colour at its zero start value, so the channels are compared
        // for the accepted rows alone.
        if (c.ok) {
            EXPECT_EQ(color, (RgbColor{c.r, c.g, c.b})) << c.text;
        }
    }
}

TEST(ScriptVectorValues, ObjectsAndThePlainReaders) {
    QJSEngine engine;
    // A default QJSValue is undefined. The second argument decides whether that reads as an empty
    // object or is refused; it does not excuse a value of the wrong type, such as a number or an
    // array.
    EXPECT_TRUE(script_vector::object(QJSValue(), true).isEmpty());
    EXPECT_EQ(outcome([&] { static_cast<void>(script_vector::object(QJSValue(), false)); }), "object");
    EXPECT_EQ(outcome([&] { static_cast<void>(script_vector::object(QJSValue(3), true)); }), "object");
    EXPECT_EQ(outcome([&] { static_cast<void>(script_vector::object(engine.evaluate("[1, 2]"), true)); }), "object");
    // The round brackets make the script read the braces as an object literal, not as a block. The
    // null member must survive as a present value, because the later checks on "n" depend on it.
    const QJsonObject read = script_vector::object(engine.evaluate("({b: 'x', a: {c: true}, n: null})"), false);
    EXPECT_EQ(read, (QJsonObject{{"a", QJsonObject{{"c", true}}}, {"b", "x"}, {"n", QJsonValue::Null}}));

    script_vector::keys(QJsonObject(), {});
    // The list names the permitted keys. The object holds a, b and n, so n is the one left over
    // and the one reported.
    EXPECT_EQ(outcome([&] { script_vector::keys(read, {QLatin1String("a"), QLatin1String("b")}); }), "n");
    // Defaults are answered unchecked; present values never clamp.
    EXPECT_EQ(script_vector::number(read, QLatin1String("absent"), 500.0, 0.0, 1.0), 500.0);
    EXPECT_EQ(script_vector::integer(read, QLatin1String("absent"), -9, 0, 1), -9);
    EXPECT_EQ(outcome([&] { static_cast<void>(script_vector::required_number(read, QLatin1String("q"), 0, 1)); }), "q");
    // The value 1.5 lies above the upper limit 1, so the key is reported instead of 1 being
    // returned.
    EXPECT_EQ(outcome([&] {
                  static_cast<void>(script_vector::number(QJsonObject{{"v", 1.5}}, QLatin1String("v"), 0, 0, 1));
              }),
              "v");
    EXPECT_EQ(script_vector::string(read, QLatin1String("b"), "d"), QStringLiteral("x"));
    EXPECT_EQ(script_vector::string(read, QLatin1String("absent"), "d"), QStringLiteral("d"));
    EXPECT_EQ(outcome([&] { static_cast<void>(script_vector::string(read, QLatin1String("a"), "d")); }), "a");
    // Null counts as present, so the default is not used and the wrong type is reported.
    EXPECT_EQ(outcome([&] { static_cast<void>(script_vector::string(read, QLatin1String("n"), "d")); }), "n");
    EXPECT_EQ(script_vector::child_object(read, QLatin1String("a")), (QJsonObject{{"c", true}}));
    EXPECT_EQ(outcome([&] { static_cast<void>(script_vector::child_object(read, QLatin1String("absent"))); }),
              "absent");
    EXPECT_EQ(outcome([&] { static_cast<void>(script_vector::child_object(read, QLatin1String("b"))); }), "b");
    EXPECT_EQ(outcome([&] { static_cast<void>(script_vector::boolean(read, QLatin1String("n"), true)); }), "n");
    const QJsonObject token{{"cap", "round"}};
    // The answer is the position in the list: "round" is the second of two, hence 1. A missing key
    // returns the fallback as given, even 3 for a list of one, and "Round" fails because case
    // matters.
    EXPECT_EQ(script_vector::choice(token, QLatin1String("cap"), {QLatin1String("butt"), QLatin1String("round")}, 0),
              1);
    EXPECT_EQ(script_vector::choice(token, QLatin1String("join"), {QLatin1String("miter")}, 3), 3);
    EXPECT_EQ(outcome([&] {
                  static_cast<void>(script_vector::choice(QJsonObject{{"cap", "Round"}}, QLatin1String("cap"),
                                                          {QLatin1String("round")}, 0));
              }),
              "cap");
}

struct LayerLookup : ScriptObjectsTest {
    std::int64_t id = 0;

    // A group "G" (id 10) holding the pixel layer 11, and the pixel layer 12 at the top.
    LayerLookup() {
        Document document(20, 20, PixelFormat::rgba8());
        document.add_layer(group_layer(10, "G", {filled_layer(11, "inner", Rect{0, 0, 4, 4}, PixelFormat::rgba8(), 9)}));
        document.add_layer(filled_layer(12, "top", Rect{0, 0, 4, 4}, PixelFormat::rgba8(), 9));
        // The document is moved into the host here, so the tests reach its layers through this id
        // afterwards.
        id = add_document(std::move(document));
    }

    // The last argument switches the lock check on; with false the same lookup ignores locks.
    std::string locked(std::uint64_t layer_id) {
        return outcome([&] { static_cast<void>(script_vector::layer(*host, id, layer_id, true)); });
    }
};

TEST_F(LayerLookup, LockChecksFollowTheLayerAndItsGroups) {
    EXPECT_EQ(locked(11), "accepted");
    // Addresses are compared, which proves that the lookup hands out the document's own layer and
    // not a copy.
    EXPECT_EQ(&script_vector::layer(*host, id, 12, false), document(id).find_layer(12));
    EXPECT_EQ(locked(99), "layer.id");
    EXPECT_EQ(outcome([&] { static_cast<void>(script_vector::layer(*host, 4242, 11, false)); }), "document.id");

    // Layer 11 sits in group 10, so the rows with 10 and 11 test what a group passes down:
    // position and image pixel locks reach the child, a transparent pixel lock does not.
    const struct {
        std::uint64_t locked_layer;
        unsigned flags;
        std::uint64_t asked;
        const char* answer;
    } cases[] = {
        {12, kLayerLockTransparentPixels, 12, "layer.locked"},
        {12, kLayerLockImagePixels, 12, "layer.locked"},
        {12, kLayerLockPosition, 12, "layer.locked"},
        {12, kLayerLockNoAutoNesting, 12, "accepted"},
        {10, kLayerLockPosition, 11, "layer.locked"},
        {10, kLayerLockImagePixels, 11, "layer.locked"},
        {10, kLayerLockTransparentPixels, 11, "accepted"},
    };
    for (const auto& c : cases) {
        set_layer_lock_flags(*document(id).find_layer(c.locked_layer), c.flags);
        EXPECT_EQ(locked(c.asked), c.answer) << c.locked_layer << " " << c.flags << " " << c.asked;
        EXPECT_EQ(outcome([&] { static_cast<void>(script_vector::layer(*host, id, c.asked, false)); }), "accepted");
        // The flags are cleared so that the next row starts unlocked, as does the metadata check
        // after the loop.
        set_layer_lock_flags(*document(id).find_layer(c.locked_layer), 0);
    }
    // With the flags at zero, this metadata entry alone makes the layer count as locked, although
    // its text is no flag value.
    document(id).find_layer(12)->metadata()["velmor.vector.lock"] = "unparsed";
    EXPECT_EQ(locked(12), "layer.locked");
}

}  // namespace
}  // namespace velmor::ui::test
