/*
 * Cuts an object's compact JSON at given keys and joins the pieces again with ready-made member
 * texts in the gaps. The cutting is a single merge pass, which relies on QJsonObject iterating in
 * key order and on sorted keys. Runs may be empty, so commas are placed while joining and are
 * never part of a run's ends.
 */
#include "scripting/json_member_runs.h"

#include <QJsonDocument>

#include <cassert>

namespace velmor::ui {

namespace {

// Strips the outer braces: {"a":1,"b":2} becomes "a":1,"b":2.
[[nodiscard]] QByteArray members_text(const QJsonObject& run) {
    if (run.isEmpty()) {
        return {};
    }
    const QByteArray text = QJsonDocument(run).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

void append_member(QByteArray& out, bool& first, QByteArrayView member) {
    if (member.isEmpty()) {
        return;
    }
    if (!first) {
        out += ',';
    }
    out += member;
    first = false;
}

}  // namespace

std::vector<QByteArray> compact_member_runs(const QJsonObject& object, std::initializer_list<QLatin1StringView> keys) {
    std::vector<QByteArray> runs;
    runs.reserve(keys.size() + 1);
    QJsonObject run;
    auto key = keys.begin();
    for (auto member = object.begin(); member != object.end(); ++member) {
        // A loop, since several keys may fall between two neighbours: with members a, z and keys
        // m, p, reaching z closes the run holding a, then an empty run, and z starts the third.
        while (key != keys.end() && QString::compare(member.key(), *key, Qt::CaseSensitive) > 0) {
            runs.push_back(members_text(run));
            run = QJsonObject();
            ++key;
        }
        run.insert(member.key(), member.value());
    }
    runs.push_back(members_text(run));
    // Keys sorting after the last member were never reached above; their runs are empty.
    while (runs.size() < keys.size() + 1) {
        runs.emplace_back();
    }
    return runs;
}

void append_joined_member_runs(QByteArray& out, const std::vector<QByteArray>& runs,
                               std::initializer_list<QLatin1StringView> keys,
                               std::initializer_list<QByteArrayView> texts) {
    assert(runs.size() == keys.size() + 1 && texts.size() == keys.size());
    out += '{';
    bool first = true;
    auto key = keys.begin();
    auto text = texts.begin();
    for (std::size_t i = 0; i < runs.size(); ++i) {
        append_member(out, first, runs[i]);
        if (key == keys.end()) {
            break;
        }
        if (!first) {
            out += ',';
        }
        out += '"';
        // Written without escaping, so a key must not contain a quote or backslash.
        out += QByteArrayView(key->data(), key->size());
        out += "\":";
        out += *text;
        first = false;
        ++key;
        ++text;
    }
    out += '}';
}

// For {"a":1,"c":3} with key b and text 2, the runs are "a":1 and "c":3, and the result is
// {"a":1,"b":2,"c":3}.
QByteArray compact_with_member(const QJsonObject& object, QLatin1StringView key, QByteArrayView text) {
    QByteArray out;
    append_joined_member_runs(out, compact_member_runs(object, {key}), {key}, {text});
    return out;
}

}  // namespace velmor::ui
