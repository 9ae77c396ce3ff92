/*
 * Checks that compact JSON put together from the runs of an object's members, with further members
 * spliced in as ready-made text, is byte for byte what Qt writes for one object holding them all.
 * Each case builds the expected text through QJsonDocument and the joined text through the run
 * functions, so the two must agree on key order, commas and escapes, also where a run is empty.
 */
#include "scripting/json_member_runs.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <string>
#include <vector>

namespace velmor::ui {
namespace {

// QJsonDocument accepts only an object or an array at its root, so the value is wrapped in an
// array of one and the outer brackets are cut off again: true becomes [true], then true.
[[nodiscard]] QByteArray compact(const QJsonValue& value) {
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

// Members that Qt writes in less obvious ways: escapes, non-ASCII text,
// whole and fractional doubles, nesting, null.
const QJsonObject kMixed{
    {"alpha", "quote \" backslash \\ tab \t bell \x07 \xC3\xA9 \xF0\x9F\x8E\xA8"},
    {"beta", 100.0},
    {"delta", 0.1 + 0.2},
    {"epsilon", QJsonArray{1, "two", QJsonValue::Null, QJsonObject{{"z", false}}}},
    {"omega", QJsonObject{{"inner", QJsonObject{{"deep", -3}}}}},
    {"zeta", QJsonValue::Null},
};

TEST(JsonMemberRuns, JoinedRunsAreWhatQtWritesForTheWholeObject) {
    struct Case {
        const char* name;
        QJsonObject plain;
        // The cases list these keys in ascending order, the order in which QJsonObject writes its
        // members.
        std::vector<std::pair<QLatin1StringView, QJsonValue>> spliced;
    };
    const QJsonValue large = QJsonObject{{"list", QJsonArray{1, 2, 3}}, {"name", "n\"ame"}};
    const std::vector<Case> cases = {
        {"an empty object", {}, {{QLatin1StringView("only"), large}}},
        {"before every member", kMixed, {{QLatin1StringView("aa"), 1}}},
        {"after every member", kMixed, {{QLatin1StringView("zz"), large}}},
        {"between members", kMixed, {{QLatin1StringView("charlie"), large}}},
        {"two in one gap", kMixed, {{QLatin1StringView("c1"), true}, {QLatin1StringView("c2"), large}}},
        {"around the object", kMixed, {{QLatin1StringView("a"), "first"}, {QLatin1StringView("zzz"), "last"}}},
        {"a layer's gaps", QJsonObject{{"bounds", 1}, {"hasLayerMask", false}, {"visible", true},
                                       {"vectorLockReason", ""}},
         {{QLatin1StringView("children"), QJsonArray{}}, {QLatin1StringView("vectorEditable"), false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject whole = c.plain;
        std::vector<QByteArray> texts;
        for (const auto& [key, value] : c.spliced) {
            whole.insert(QString(key), value);
            texts.push_back(compact(value));
        }
        const QByteArray expected = QJsonDocument(whole).toJson(QJsonDocument::Compact);
        QByteArray joined;
        if (c.spliced.size() == 1) {
            joined = compact_with_member(c.plain, c.spliced[0].first, texts[0]);
            const std::vector<QByteArray> runs = compact_member_runs(c.plain, {c.spliced[0].first});
            ASSERT_EQ(runs.size(), 2u);
        } else {
            const std::vector<QByteArray> runs =
                compact_member_runs(c.plain, {c.spliced[0].first, c.spliced[1].first});
            // Two keys cut the members into three runs. For c1 and c2 the middle run has no
            // members, as both keys fall between beta and delta.
            ASSERT_EQ(runs.size(), 3u);
            append_joined_member_runs(joined, runs, {c.spliced[0].first, c.spliced[1].first},
                                      {QByteArrayView(texts[0]), QByteArrayView(texts[1])});
        }
        EXPECT_EQ(joined.toStdString(), expected.toStdString());
    }
}

}  // namespace
}  // namespace velmor::ui
