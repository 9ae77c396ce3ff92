// Hotkey files: documents written by python3's json module read by our
// tolerant reader, and our files read back by python3.

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "support/qt_print.h"
#include "support/tool_output.h"
#include "ui/window/hotkey_files.h"

namespace velmor::ui {
namespace {

// Checks hotkey files from both sides: python3 writes JSON that read_hotkey_file parses, and
// python3 parses what write_hotkey_file wrote, so a mistake shared by our reader and writer would
// still show. The fixture supplies a temporary folder and a small command table, which the reader
// is given along with the path. describe() flattens overrides into one string, so that tables can
// state results as text. Tests that call python_json() or test::tool_output() need a python3 that
// can be started.
QKeySequence key(const char* text) {
    return QKeySequence::fromString(QString::fromLatin1(text), QKeySequence::PortableText);
}

// The overrides as "id=Key,Key;id=" in id order, for comparison in tables.
QString describe(const HotkeyOverrides& overrides) {
    // Sorting makes the text independent of the order in which keys() yields the ids. A command
    // with an empty list still gives "id=", so an override that takes its shortcuts away differs
    // from no override at all, which gives nothing.
    QStringList ids = overrides.keys();
    ids.sort();
    QStringList parts;
    for (const QString& id : ids) {
        QStringList texts;
        for (const QKeySequence& sequence : overrides.value(id)) {
            texts.append(sequence.toString(QKeySequence::PortableText));
        }
        parts.append(id + u'=' + texts.join(u','));
    }
    return parts.join(u';');
}

class HotkeyFilesTest : public ::testing::Test {
protected:
    HotkeyFilesTest() {
        add("edit.cut", {key("Ctrl+X")});
        add("edit.copy", {key("Ctrl+C")});
        add("layer.rename", {});
        // A reserved key may still be taken where some command has it by default.
        add("select.cancel", {key("Esc")});
    }

    void add(const char* id, QList<QKeySequence> defaults) {
        // The action goes in first because the command below takes its raw pointer from back().
        // The unique_ptr keeps that address valid when actions_ grows.
        actions_.push_back(std::make_unique<QAction>());
        commands_.push_back(
            HotkeyCommand{QString::fromLatin1(id), QString(), actions_.back().get(), std::move(defaults)});
    }

    // Writes `expression` (a Python literal) as JSON with python3, padded with
    // blanks to `size` bytes when it is given.
    QString python_json(const QString& name, const QString& expression, qint64 size = -1) {
        const QString path = folder_.filePath(name);
        // eval() lets the tables use Python literals, with single quotes and None, instead of
        // escaped JSON. json.dumps emits ASCII by default, so the character count from len() is
        // also the byte count. A size of -1 skips the padding, and trailing blanks leave the JSON
        // valid.
        const QString program = QStringLiteral(
            "import json,sys\n"
            "text = json.dumps(eval(sys.argv[2]))\n"
            "size = int(sys.argv[3])\n"
            "if size >= 0: text += ' ' * (size - len(text))\n"
            "open(sys.argv[1], 'w').write(text)\n");
        (void)test::tool_output(QStringLiteral("python3"),
                                {QStringLiteral("-c"), program, path, expression, QString::number(size)});
        return path;
    }

    QTemporaryDir folder_;
    // Owns the actions that commands_ points to; declared before it, so destroyed after it.
    std::vector<std::unique_ptr<QAction>> actions_;
    std::vector<HotkeyCommand> commands_;
};

TEST_F(HotkeyFilesTest, ReadsPythonDocumentsTolerantly) {
    struct Case {
        const char* name;
        const char* python;
        bool ok;
        // In describe() form: "" means no override was read, "edit.cut=" one that leaves the
        // command without shortcuts.
        const char* overrides;
        int skipped_commands;
        // Counts entries dropped as unusable. Blank strings and repeats are passed over without
        // being counted.
        int skipped_keys;
        ToolModifierStyle style;
    };
    // An array can end up without keys in different ways: [] and [1, None] give an empty override,
    // while blank strings or refused reserved keys alone give no override. In "two chords and
    // nonsense" the first string holds two chords and counts as one skip, Blorp is the second, and
    // F4 stays. Esc is accepted for edit.copy because select.cancel has it by default; the
    // permission is not tied to the command that owns the default.
    const Case cases[] = {
        {"plain", "{'format': 'velmor-hotkeys', 'version': 1, 'shortcuts': {'edit.cut': ['Ctrl+K', 'F2']}}", true,
         "edit.cut=Ctrl+K,F2", 0, 0, ToolModifierStyle::Velmor},
        {"later version", "{'format': 'velmor-hotkeys', 'version': 2, 'shortcuts': {'edit.cut': ['F2']}}", true,
         "edit.cut=F2", 0, 0, ToolModifierStyle::Velmor},
        {"version 0", "{'format': 'velmor-hotkeys', 'version': 0, 'shortcuts': {}}", false, "", 0, 0,
         ToolModifierStyle::Velmor},
        {"negative version", "{'format': 'velmor-hotkeys', 'version': -1, 'shortcuts': {}}", false, "", 0, 0,
         ToolModifierStyle::Velmor},
        {"version as text", "{'format': 'velmor-hotkeys', 'version': '1', 'shortcuts': {}}", false, "", 0, 0,
         ToolModifierStyle::Velmor},
        {"other format case", "{'format': 'Velmor-Hotkeys', 'version': 1, 'shortcuts': {}}", false, "", 0, 0,
         ToolModifierStyle::Velmor},
        {"array root", "[1, 2]", false, "", 0, 0, ToolModifierStyle::Velmor},
        {"shortcuts not an object", "{'format': 'velmor-hotkeys', 'version': 1, 'shortcuts': []}", false, "", 0, 0,
         ToolModifierStyle::Velmor},
        {"unknown command", "{'format': 'velmor-hotkeys', 'version': 1, 'shortcuts': {'no.such': ['F3']}}", true, "", 1,
         0, ToolModifierStyle::Velmor},
        {"number value", "{'format': 'velmor-hotkeys', 'version': 1, 'shortcuts': {'edit.cut': 5}}", true, "", 0, 1,
         ToolModifierStyle::Velmor},
        {"single string", "{'format': 'velmor-hotkeys', 'version': 1, 'shortcuts': {'edit.cut': 'Ctrl+K'}}", true,
         "edit.cut=Ctrl+K", 0, 0, ToolModifierStyle::Velmor},
        {"empty array is no shortcut", "{'format': 'velmor-hotkeys', 'version': 1, 'shortcuts': {'edit.cut': []}}",
         true, "edit.cut=", 0, 0, ToolModifierStyle::Velmor},
        {"only blank strings", "{'format': 'velmor-hotkeys', 'version': 1, 'shortcuts': {'edit.cut': ['', '  ']}}",
         true, "", 0, 0, ToolModifierStyle::Velmor},
        {"non-strings in an array", "{'format': 'velmor-hotkeys', 'version': 1, 'shortcuts': {'edit.cut': [1, None]}}",
         true, "edit.cut=", 0, 2, ToolModifierStyle::Velmor},
        {"two chords and nonsense",
         "{'format': 'velmor-hotkeys', 'version': 1, 'shortcuts': {'edit.cut': ['Ctrl+K, Ctrl+S', 'Blorp', 'F4']}}",
         true, "edit.cut=F4", 0, 2, ToolModifierStyle::Velmor},
        {"reserved key refused",
         "{'format': 'velmor-hotkeys', 'version': 1, 'shortcuts': {'edit.cut': ['Return', 'Space', 'Ctrl+Esc']}}", true,
         "", 0, 3, ToolModifierStyle::Velmor},
        {"reserved key that is a default",
         "{'format': 'velmor-hotkeys', 'version': 1, 'shortcuts': {'edit.copy': ['Esc']}}", true, "edit.copy=Esc", 0, 0,
         ToolModifierStyle::Velmor},
        {"repeat stored once",
         "{'format': 'velmor-hotkeys', 'version': 1, 'shortcuts': {'edit.cut': ['F2', ' F2 ', 'Shift+1']}}", true,
         "edit.cut=F2,Shift+1", 0, 0, ToolModifierStyle::Velmor},
        {"gimp style",
         "{'format': 'velmor-hotkeys', 'version': 1, 'shortcuts': {}, 'toolModifiers': 'gimp', 'extra': 3}", true, "",
         0, 0, ToolModifierStyle::Gimp},
        {"velmor style token", "{'format': 'velmor-hotkeys', 'version': 1, 'shortcuts': {}, 'toolModifiers': 'velmor'}",
         true, "", 0, 0, ToolModifierStyle::Velmor},
        {"style of another type", "{'format': 'velmor-hotkeys', 'version': 1, 'shortcuts': {}, 'toolModifiers': 2}",
         true, "", 0, 0, ToolModifierStyle::Velmor},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HotkeyFileReadResult result = read_hotkey_file(
            python_json(QStringLiteral("case%1.json").arg(n++), QString::fromLatin1(c.python)), commands_);
        EXPECT_EQ(result.ok, c.ok);
        // Refused documents share one message; skipped entries alone leave ok true and the error
        // empty.
        EXPECT_EQ(result.error, c.ok ? QString() : QStringLiteral("This is not a Velmor hotkey file."));
        EXPECT_EQ(describe(result.overrides), QString::fromLatin1(c.overrides));
        EXPECT_EQ(result.skipped_commands, c.skipped_commands);
        EXPECT_EQ(result.skipped_keys, c.skipped_keys);
        // A missing style, or one of another type, falls back to Velmor instead of failing the
        // read.
        EXPECT_EQ(result.tool_modifier_style, c.style);
    }
}

TEST_F(HotkeyFilesTest, OneMebibyteIsReadAndOneByteMoreIsRefusedUnparsed) {
    // Both files hold this same valid document and differ by one trailing blank, so the refusal
    // can come from the size alone. The limit is 1024 * 1024 = 1048576 bytes.
    const QString document =
        QStringLiteral("{'format': 'velmor-hotkeys', 'version': 1, 'shortcuts': {'edit.cut': ['F2']}}");
    const QString limit = python_json(QStringLiteral("limit.velmorkeys"), document, 1048576);
    const QString over = python_json(QStringLiteral("over.velmorkeys"), document, 1048577);
    // Confirms the padding first; with other sizes the two reads would say nothing about the
    // limit.
    ASSERT_EQ(QFileInfo(limit).size(), 1048576);
    ASSERT_EQ(QFileInfo(over).size(), 1048577);

    const HotkeyFileReadResult read = read_hotkey_file(limit, commands_);
    EXPECT_TRUE(read.ok);
    EXPECT_EQ(describe(read.overrides), QStringLiteral("edit.cut=F2"));
    const HotkeyFileReadResult refused = read_hotkey_file(over, commands_);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, QStringLiteral("This is not a Velmor hotkey file."));

    const HotkeyFileReadResult missing = read_hotkey_file(folder_.filePath(QStringLiteral("none.json")), commands_);
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, QStringLiteral("Could not open the file."));
}

TEST_F(HotkeyFilesTest, WrittenFilesReadBackInPythonAndHere) {
    HotkeyOverrides overrides;
    // Ctrl+X is already a default of edit.cut, and layer.rename has no default, yet both overrides
    // must survive: the writer gets no command table, so it cannot drop what equals a default.
    overrides.insert(QStringLiteral("edit.cut"), {key("Ctrl+X"), key("F2")});
    overrides.insert(QStringLiteral("layer.rename"), {});
    // The two styles cover both forms of the file: Velmor is expressed by leaving toolModifiers
    // out, Krita by its token.
    for (const ToolModifierStyle style : {ToolModifierStyle::Velmor, ToolModifierStyle::Krita}) {
        SCOPED_TRACE(static_cast<int>(style));
        const QString path = folder_.filePath(QStringLiteral("Layout%1.velmorkeys").arg(static_cast<int>(style)));
        // A marker text shows that success leaves the error string alone.
        QString error = QStringLiteral("untouched");
        ASSERT_TRUE(write_hotkey_file(path, overrides, &error, style));
        EXPECT_EQ(error, QStringLiteral("untouched"));
        // sorted() makes the check independent of the key order in the JSON, and d.get() prints
        // None for an absent key where d['toolModifiers'] would raise.
        const QString seen = test::tool_output(
            QStringLiteral("python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import json,sys\nd = json.load(open(sys.argv[1]))\n"
                            "print(d['format'], d['version'], sorted(d['shortcuts'].items()), d.get('toolModifiers'))"),
             path});
        const QString shortcuts = QStringLiteral("[('edit.cut', ['Ctrl+X', 'F2']), ('layer.rename', [])]");
        EXPECT_EQ(seen, QStringLiteral("velmor-hotkeys 1 %1 %2")
                            .arg(shortcuts,
                                 style == ToolModifierStyle::Krita ? QStringLiteral("krita") : QStringLiteral("None")));
        const HotkeyFileReadResult back = read_hotkey_file(path, commands_);
        EXPECT_TRUE(back.ok);
        EXPECT_EQ(describe(back.overrides), describe(overrides));
        EXPECT_EQ(back.tool_modifier_style, style);
    }
}

TEST_F(HotkeyFilesTest, WritingToAMissingFolderFailsAndCreatesNothing) {
    const QString folder = folder_.filePath(QStringLiteral("missing"));
    QString error;
    EXPECT_FALSE(write_hotkey_file(folder + QStringLiteral("/Layout.velmorkeys"), {}, &error, ToolModifierStyle::Gimp));
    EXPECT_EQ(error, QStringLiteral("Could not write the file."));
    EXPECT_FALSE(QFileInfo::exists(folder));
    // Catches a stray file left in the temporary folder itself. Without NoDotAndDotDot the list
    // would also hold "." and "..".
    EXPECT_EQ(QDir(folder_.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

}  // namespace
}  // namespace velmor::ui
