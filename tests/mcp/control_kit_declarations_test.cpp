// The control kit's declarations against the live script objects: every
// member an agent's script finds is declared and every declared member
// exists, the members declared as not available yet answer exactly so, and
// the guide's list of what is not built names exactly those members.

#include "support/control_kit_files.h"
#include "support/typescript_declarations.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <map>
#include <set>
#include <string>

namespace {

using velmor::test::Connector;
using velmor::test::declaration_differences;
using velmor::test::declared_members;
using velmor::test::joined_names;
using velmor::test::DeclaredMember;
using velmor::test::read_typescript_interfaces;
using velmor::test::show;
using velmor::test::structured;

QString kit_text(const QString& relative) {
    const QString text = velmor::test::control_kit_text(relative);
    EXPECT_FALSE(text.isEmpty()) << relative.toStdString();
    return text;
}

// Every object an agent's script can hold that has members of its own, by the
// interface that declares it (script windows, which agents cannot open, are
// checked with the script host). Layers of every kind share one object type.
constexpr const char* kWalk = R"JS(
function members(o) {
  var names = [];
  for (var key in o) {
    // Qt's own property and signal of every object.
    if (key !== 'objectName' && key !== 'objectNameChanged') names.push(key);
  }
  return names.sort();
}
var d = app.newDocument(64, 64, {name: 'walk'});
var pixel = d.addLayer('pixel');
var group = d.addGroup('group');
var text = d.addTextLayer('Walk', {x: 4, y: 30, size: 12});
var shape = d.addShape('shape', {type: 'rectangle', x: 2, y: 2, width: 10, height: 10});
var fill = d.addFillLayer('fill', '#336699');
var path = d.addPath('path', {subpaths: [{anchors: [{x: 1, y: 1}, {x: 9, y: 1}, {x: 9, y: 9}]}]});
var objects = {
  VelmorApp: members(app),
  Velmor: members(velmor),
  VelmorIo: members(velmor.io),
  VelmorUi: members(velmor.ui),
  'Velmor.brushes': members(velmor.brushes),
  VelmorDocument: members(d),
  VelmorLayer: members(pixel),
  VelmorSelection: members(d.selection),
  VelmorPath: members(path),
  VelmorGmic: members(velmor.gmic),
  VelmorGegl: members(velmor.gegl),
  VelmorPlugins: members(velmor.plugins),
  VelmorScripts: members(velmor.scripts),
  VelmorRecovery: members(velmor.recovery),
  VelmorPerspective: members(velmor.perspective),
  VelmorOcr: members(velmor.ocr)
};
var kinds = {group: members(group), text: members(text), shape: members(shape), fill: members(fill)};
var empty = {};
[].forEach(function (name) {
  empty[name] = members(velmor[name]);
});
velmor.setResult({objects: objects, kinds: kinds, empty: empty});
)JS";

std::set<std::string> texts_of(const QJsonValue& value) {
    std::set<std::string> names;
    for (const QJsonValue& name : value.toArray()) {
        names.insert(name.toString().toStdString());
    }
    return names;
}

QJsonObject walk_live_objects() {
    Connector connector;
    EXPECT_TRUE(connector.started());
    connector.initialize();
    const QJsonObject reply = connector.tool(1, "execute_script", {{"code", kWalk}});
    EXPECT_FALSE(reply.value("isError").toBool()) << show(structured(reply).value("logs"));
    EXPECT_EQ(connector.finish(), 0);
    return structured(reply).value("result").toObject();
}

TEST(ControlKitDeclarations, EveryLiveMemberIsDeclaredAndEveryDeclaredMemberLives) {
    const auto interfaces = read_typescript_interfaces(kit_text("references/velmor.d.ts").toStdString());
    const QJsonObject live = walk_live_objects();
    const QJsonObject objects = live.value("objects").toObject();
    ASSERT_FALSE(objects.isEmpty());
    for (auto it = objects.begin(); it != objects.end(); ++it) {
        const std::string name = it.key().toStdString();
        ASSERT_TRUE(interfaces.count(name) == 1) << "no interface " << name << " in velmor.d.ts";
        const auto differences = declaration_differences(interfaces, name, texts_of(it.value()));
        EXPECT_TRUE(differences.undeclared.empty())
            << name << " has members velmor.d.ts does not declare: " << joined_names(differences.undeclared);
        EXPECT_TRUE(differences.missing.empty())
            << name << " declares members the live object lacks: " << joined_names(differences.missing);
    }
    // Every kind of layer is the one declared layer object.
    const std::set<std::string> layer = texts_of(objects.value("VelmorLayer"));
    const QJsonObject kinds = live.value("kinds").toObject();
    for (auto it = kinds.begin(); it != kinds.end(); ++it) {
        EXPECT_EQ(texts_of(it.value()), layer) << it.key().toStdString() << " layer";
    }
    // The namespaces declared as plain objects have no members.
    const QJsonObject empty = live.value("empty").toObject();
    EXPECT_EQ(empty.size(), 0);
    for (auto it = empty.begin(); it != empty.end(); ++it) {
        EXPECT_TRUE(it.value().toArray().isEmpty())
            << "velmor." << it.key().toStdString() << " has members: " << show(it.value());
    }
}

// How a script reaches each interface's object, for the calls below.
const std::map<std::string, std::string>& script_prefixes() {
    static const std::map<std::string, std::string> prefixes{
        {"VelmorApp", "app."},           {"VelmorDocument", "doc."},   {"VelmorLayer", "layer."},
        {"Velmor.brushes", "velmor.brushes."}, {"VelmorSelection", "doc.selection."},
        {"VelmorUi", "velmor.ui."},      {"VelmorIo", "velmor.io."},   {"VelmorPath", "path."},
    };
    return prefixes;
}

struct Unbuilt {
    std::string key;      // "Interface.member"
    std::string message;  // what the remark says the call throws
};

// Members whose remark begins "Not available yet"; the message is the first
// quoted text after "throws", with "<name>" standing for the member's name. A
// remark on a member of an inline object type holds for each of its members.
std::vector<Unbuilt> declared_unbuilt(const std::map<std::string, velmor::test::DeclaredInterface>& interfaces) {
    std::vector<Unbuilt> unbuilt;
    const QRegularExpression quoted(QStringLiteral("throws[^\"]*\"([^\"]+)\""));
    const auto add = [&](const std::string& key, const std::string& member, const QString& message) {
        unbuilt.push_back({key, QString(message).replace(QStringLiteral("<name>"), QString::fromStdString(member))
                                    .toStdString()});
    };
    for (const auto& [name, declared] : interfaces) {
        for (const DeclaredMember& member : declared.members) {
            const QString doc = QString::fromStdString(member.doc);
            if (!doc.startsWith(QStringLiteral("Not available yet"))) {
                continue;
            }
            const QRegularExpressionMatch match = quoted.match(doc);
            EXPECT_TRUE(match.hasMatch()) << name << "." << member.name << ": the remark quotes no message";
            const std::string key = name + "." + member.name;
            const auto nested = interfaces.find(key);
            if (nested == interfaces.end()) {
                add(key, member.name, match.captured(1));
                continue;
            }
            for (const DeclaredMember& inner : nested->second.members) {
                add(key + "." + inner.name, inner.name, match.captured(1));
            }
        }
    }
    return unbuilt;
}

// A declared message matches when its pieces between "…" (which stands for
// any text) appear in the answer in order.
bool matches_declared(const QString& answer, const QString& declared) {
    qsizetype at = 0;
    for (const QString& piece : declared.split(QChar(0x2026))) {
        at = answer.indexOf(piece, at);
        if (at < 0) {
            return false;
        }
        at += piece.size();
    }
    return true;
}

TEST(ControlKitDeclarations, EachMemberDeclaredAsNotAvailableAnswersItsDeclaredMessage) {
    const auto interfaces = read_typescript_interfaces(kit_text("references/velmor.d.ts").toStdString());
    // Possibly none: then the run only checks that the script host answers.
    const std::vector<Unbuilt> unbuilt = declared_unbuilt(interfaces);

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString pdf = folder.filePath("one.pdf");
    {
        QFile file(pdf);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4\n%%EOF\n");
    }
    const QString png = QStringLiteral(VELMOR_TEST_DATA_DIR) + "/base8.png";

    QString code = QStringLiteral(
        "var doc = app.newDocument(32, 32); var layer = doc.addLayer('a'); layer.fillRect(0, 0, 4, 4, '#f00');"
        "var other = doc.addLayer('b'); other.fillRect(8, 8, 4, 4, '#0f0');"
        "var third = doc.addLayer('c'); third.fillRect(20, 20, 4, 4, '#00f');"
        "var answers = {};"
        "function attempt(key, call) { try { call(); answers[key] = null; } catch (e) { answers[key] = e.message; } }");
    for (const Unbuilt& entry : unbuilt) {
        // A call with arguments that pass every check the member makes before
        // it answers; only the brush library's members take none.
        std::string call;
        if (entry.key.rfind("Velmor.brushes.", 0) == 0) {
            call = "velmor.brushes." + entry.key.substr(std::string("Velmor.brushes.").size()) + "()";
        }
        ASSERT_FALSE(call.empty()) << entry.key << " is declared as not available: give this test a call for it";
        code += QStringLiteral("attempt('%1', function () { %2; });")
                    .arg(QString::fromStdString(entry.key), QString::fromStdString(call));
    }
    code += QStringLiteral("velmor.setResult(answers);");

    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QJsonObject reply = connector.tool(
        1, "execute_script",
        {{"code", code}, {"args", QJsonObject{{"pdf", pdf}, {"png", png}, {"folder", folder.path()}}}});
    ASSERT_FALSE(reply.value("isError").toBool()) << show(structured(reply).value("logs"));
    const QJsonObject answers = structured(reply).value("result").toObject();
    for (const Unbuilt& entry : unbuilt) {
        const QJsonValue answer = answers.value(QString::fromStdString(entry.key));
        ASSERT_TRUE(answer.isString()) << entry.key << " did not throw: it may be built now";
        EXPECT_TRUE(matches_declared(answer.toString(), QString::fromStdString(entry.message)))
            << entry.key << " threw \"" << answer.toString().toStdString() << "\", declared \"" << entry.message
            << "\"";
    }
    EXPECT_EQ(connector.finish(), 0);
}

// The "Not available yet" section closing the guide names each member
// declared as not available, and only those.
TEST(ControlKitDeclarations, TheGuidesListOfWhatIsNotBuiltMatchesTheDeclarations) {
    const auto interfaces = read_typescript_interfaces(kit_text("references/velmor.d.ts").toStdString());
    std::set<std::string> expected;
    for (const Unbuilt& entry : declared_unbuilt(interfaces)) {
        const std::string interface_name = entry.key.substr(0, entry.key.rfind('.'));
        const std::string member = entry.key.substr(entry.key.rfind('.') + 1);
        const auto prefix = script_prefixes().find(interface_name);
        ASSERT_NE(prefix, script_prefixes().end()) << entry.key;
        // The brush library is named as a whole.
        expected.insert(interface_name == "Velmor.brushes" ? std::string("velmor.brushes") : prefix->second + member);
    }
    const QString guide = kit_text("references/scripting-guide.md");
    const qsizetype start = guide.indexOf(QStringLiteral("\n## Not available yet\n"));
    ASSERT_GE(start, 0) << "the guide has no section \"Not available yet\"";
    qsizetype end = guide.indexOf(QStringLiteral("\n## "), start + 1);
    const QString section = guide.mid(start, end < 0 ? -1 : end - start);
    // Every member named in the section's list items (wrapped lines included).
    QStringList items;
    for (const QString& line : section.split('\n')) {
        if (line.startsWith(QStringLiteral("- "))) {
            items << line;
        } else if (line.startsWith(QStringLiteral("  ")) && !items.isEmpty()) {
            items.back() += line;
        }
    }
    std::set<std::string> named;
    const QRegularExpression member_name(QStringLiteral("`((?:app|doc|layer|path|velmor(?:\\.[a-z]+)?)\\.[A-Za-z]+)`"));
    for (const QString& item : items) {
        for (auto matches = member_name.globalMatch(item); matches.hasNext();) {
            named.insert(matches.next().captured(1).toStdString());
        }
    }
    EXPECT_EQ(joined_names(named), joined_names(expected));
}

}  // namespace
