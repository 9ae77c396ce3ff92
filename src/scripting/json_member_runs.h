#pragma once

// Compact JSON text of an object some of whose members are already compact
// text: the other members are written by Qt's own compact writer in runs
// between them, so the joined text is byte for byte what
// QJsonDocument(Compact) writes for the whole object (members in code-unit
// order). A caller that keeps a large member's text, or caches a run, writes
// and hashes the object without rebuilding it.
//
// Any thread; plain values.

#include <QByteArray>
#include <QJsonObject>
#include <QLatin1StringView>

#include <initializer_list>
#include <vector>

namespace velmor::ui {

// The members of `object` without braces, cut where each of `keys` goes:
// keys.size() + 1 runs, run i holding the members between keys[i - 1] and
// keys[i]. `keys` are sorted, plain ASCII and not members of `object`.
[[nodiscard]] std::vector<QByteArray> compact_member_runs(const QJsonObject& object,
                                                          std::initializer_list<QLatin1StringView> keys);

// "{", the runs with each key and its compact `texts` entry between them,
// "}"; texts.size() == keys.size() and runs.size() == keys.size() + 1.
void append_joined_member_runs(QByteArray& out, const std::vector<QByteArray>& runs,
                               std::initializer_list<QLatin1StringView> keys,
                               std::initializer_list<QByteArrayView> texts);

// The compact text of `object` with the member `key` (plain ASCII, not in
// `object`) whose value is the compact text `text`.
[[nodiscard]] QByteArray compact_with_member(const QJsonObject& object, QLatin1StringView key, QByteArrayView text);

}  // namespace velmor::ui
