/*
 * Drives the companions menu of a real main window against manifest files in a temporary data
 * folder, with the connection and the program start replaced by fakes. The fixture points the data
 * folder at a temporary directory before the window is built, so nothing from the user's own
 * folder is read. Tests write manifests, rebuild the menu or call activate() directly, then
 * compare the entries, the status bar text and the recorded starts and messages. The fake
 * connection consults one set of attached ids on each call, so a test makes a companion appear or
 * go away by editing that set.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>

#include <set>
#include <vector>

#include <sys/stat.h>

#include "support/dialog_child.h"
#include "support/scoped_env.h"
#include "support/window_harness.h"
#include "ui/menus/companion_menu.h"

namespace velmor::ui {
namespace {

using test::ScopedEnv;

// One recorded call of the replaced start function. The fixture fills it by position, and two
// members are strings, so swapping those would still compile and mix up the values.
struct Start {
    QString program;
    QStringList arguments;
    QString folder;
    QProcessEnvironment environment;
};

// A data folder of its own, the connection the test plays and the menu of a real window.
class CompanionsMenuWindow : public testing::Test {
protected:
    CompanionsMenuWindow() {
        // write() opens files directly and creates no directories, so the folder has to exist
        // first.
        QDir().mkpath(folder());
        // The callbacks answer, in this order, whether an id is attached, whether an action was
        // delivered to it, and which environment a start gets. The first two capture this, so they
        // must not be called once the fixture is gone.
        set_companion_connection({[this](const QString& id) { return attached_.contains(id); },
                                  [this](const QString& id, const QString& action) {
                                      // A message to an id that is not attached fails and leaves
                                      // no trace, so sent_ holds delivered actions only.
                                      if (!attached_.contains(id)) {
                                          return false;
                                      }
                                      sent_.push_back(id + ":" + action);
                                      return true;
                                  },
                                  [](const CompanionManifest& manifest) {
                                      QProcessEnvironment environment;
                                      // The environment holds this one variable and no copy of the
                                      // process environment, so a test can tell that the
                                      // manifest's id reached the start function.
                                      environment.insert("VELMOR_COMPANION_ID", manifest.id);
                                      return environment;
                                  }});
        menu_object_ = harness_.window().findChild<CompanionMenu*>();
        EXPECT_NE(menu_object_, nullptr);
        // Records the call and reports success without launching a process.
        menu_object_->set_start_function(
            [this](const QString& program, const QStringList& arguments, const QString& folder,
                   const QProcessEnvironment& environment) {
                starts_.push_back({program, arguments, folder, environment});
                return true;
            });
    }
    // The connection is set through a free function, not on the window, so it is replaced here,
    // before the members that its callbacks use are destroyed.
    ~CompanionsMenuWindow() override { set_companion_connection({}); }

    static QString folder() { return companions_folder_path(); }

    // A failed assertion leaves only this helper: the test is marked as failed but its body
    // carries on. Truncating lets a test replace a manifest under the same name.
    static void write(const QString& name, const QByteArray& bytes) {
        const QString path = folder() + "/" + name;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        // Closing flushes the buffered bytes, so a read straight after write() sees the whole
        // file.
        file.close();
        // Setting the mode explicitly, read and write for the owner alone, keeps the result
        // independent of the umask.
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    }
    // insert() replaces an existing key, so the id and name arguments win over the same keys in
    // extra, while a command given in extra is kept.
    static QByteArray manifest(const char* id, const char* name, QJsonObject extra = {}) {
        extra.insert("id", id);
        extra.insert("name", name);
        if (!extra.contains("command")) {
            extra.insert("command", "/bin/sh");
        }
        return QJsonDocument(extra).toJson();
    }

    // The entries after a rebuild: object name (or "-" for a separator) and text.
    std::vector<std::pair<QString, QString>> entries() {
        menu_object_->rebuild();
        std::vector<std::pair<QString, QString>> listed;
        for (QAction* action : menu_object_->menu()->actions()) {
            // A separator becomes a dash with a null string. QString treats null and empty as
            // equal, so it matches an expected pair of "-" and "".
            listed.emplace_back(action->isSeparator() ? QStringLiteral("-") : action->objectName(),
                                action->isSeparator() ? QString() : action->text());
        }
        return listed;
    }
    // Returns null when no action has that name. Each call rebuilds the menu, so the tests use the
    // returned action at once and do not hold it across another call.
    QAction* entry(const QString& name) {
        menu_object_->rebuild();
        for (QAction* action : menu_object_->menu()->actions()) {
            if (action->objectName() == name) {
                return action;
            }
        }
        return nullptr;
    }
    QString status() { return harness_.window().statusBar()->currentMessage(); }

    // The order of these members matters: the temporary folder exists before its path goes into
    // the environment, and both variables are in place before the harness builds the window.
    // Destruction runs the other way round, so the window goes before the folder.
    QTemporaryDir data_;
    ScopedEnv data_home_{"XDG_DATA_HOME", data_.path().toUtf8().constData()};
    ScopedEnv flatpak_{"FLATPAK_ID", nullptr};
    test::WindowHarness harness_;
    CompanionMenu* menu_object_ = nullptr;
    std::set<QString> attached_;
    std::vector<QString> sent_;
    std::vector<Start> starts_;
};

TEST_F(CompanionsMenuWindow, AnEmptyFolderShowsTheBuiltInEntryAndNoCompanions) {
    const auto listed = entries();
    // The whole list is compared, so an added, missing or reordered entry fails as well.
    const std::vector<std::pair<QString, QString>> expected{
        {"pluginsOpenAiImagesAction", "OpenAI Image Tools via API Key (built-in)..."},
        {"-", ""},
        {"companionsNoneAction", "No companion apps installed"},
        {"-", ""},
        {"companionsOpenFolderAction", "Open Companions Folder"},
    };
    EXPECT_EQ(listed, expected);
    EXPECT_FALSE(entry("companionsNoneAction")->isEnabled());
    EXPECT_EQ(menu_object_->menu()->title(), "&Companions");
    EXPECT_EQ(menu_object_->menu()->objectName(), "companionsMenu");
}

// One file does not parse and the other parses but lacks a name; both end up behind the same
// problems entry.
TEST_F(CompanionsMenuWindow, InvalidManifestsAreListedInsteadOfTheEmptyEntry) {
    write("broken.json", "{not json");
    write("nameless.json", R"({"id": "org.example.x", "command": "/bin/sh"})");
    const auto listed = entries();
    EXPECT_TRUE(std::none_of(listed.begin(), listed.end(),
                             [](const auto& e) { return e.first == "companionsNoneAction"; }));
    QAction* problems = entry("companionsProblemsAction");
    ASSERT_NE(problems, nullptr);
    // The answer is registered before trigger(), because the message box opens and closes within
    // that call.
    test::DialogAnswerer answers;
    QString text;
    answers.expect("companionProblemsMessage", [&](QWidget& box) {
        // Copied while the box is open, so the checks below do not depend on its lifetime.
        text = static_cast<QMessageBox&>(box).text();
        static_cast<QMessageBox&>(box).accept();
    });
    problems->trigger();
    EXPECT_TRUE(answers.all_answered());
    EXPECT_TRUE(text.startsWith("These files in the companions folder were skipped:\n\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("broken.json is not a JSON object.")) << text.toStdString();
    EXPECT_TRUE(text.contains("nameless.json needs a reverse-DNS id, a name and a command.")) << text.toStdString();
}

TEST_F(CompanionsMenuWindow, SupportedAndUnsupportedManifestsReadAsTheyCanBeUsed) {
    write("a.json", manifest("org.example.sketch", "Sketch", {{"menuLabel", "Sketch & Trace"}}));
    write("b.json", manifest("org.example.future", "Future", {{"minProtocol", 2}}));
    write("c.json", manifest("org.example.past", "Past", {{"minProtocol", 1}, {"maxProtocol", 1}}));
    struct Case {
        const char* id;
        const char* text;
        bool enabled;
    };
    // menuLabel takes the place of the name, and its ampersand is doubled because Qt menus read a
    // single one as a shortcut marker. A minProtocol of 2 is refused, while a range of 1 to 1 or
    // no range at all is accepted.
    const Case cases[] = {
        {"org.example.sketch", "Sketch && Trace", true},
        {"org.example.future", "Future (needs a newer Velmor)", false},
        {"org.example.past", "Past", true},
    };
    for (const Case& c : cases) {
        QAction* action = entry(QString("companionAction_") + c.id);
        ASSERT_NE(action, nullptr) << c.id;
        EXPECT_EQ(action->text().toStdString(), c.text);
        EXPECT_EQ(action->isEnabled(), c.enabled) << c.id;
        EXPECT_EQ(action->property("velmor.commandSearchDataEntry"), true) << c.id;
    }
    EXPECT_EQ(entry("companionAction_org.example.sketch")->toolTip(), "Sketch");
    // activate() refuses the manifest too, so the protocol check does not rest on the entry being
    // disabled.
    EXPECT_FALSE(menu_object_->activate(read_companion_manifest(folder() + "/b.json")));
    // In a sandbox nothing starts from the menu: only an attached companion can be reached.
    menu_object_->set_can_start(false);
    // Past is attached, so it stays enabled and gains a quit entry; Sketch is not, so it is
    // disabled and its text says what to do.
    attached_.insert("org.example.past");
    EXPECT_EQ(entry("companionAction_org.example.sketch")->text(), "Sketch && Trace (start it outside Velmor)");
    EXPECT_FALSE(entry("companionAction_org.example.sketch")->isEnabled());
    EXPECT_TRUE(entry("companionAction_org.example.past")->isEnabled());
    EXPECT_EQ(entry("companionQuitAction_org.example.past")->text(), "Quit Past");
}

// Walks one companion through refusal, approval, start, attachment and a changed manifest. Each
// step builds on the state left by the one before, so their order matters.
TEST_F(CompanionsMenuWindow, TheFirstStartAsksAndTheAnswerIsKeptForTheseBytes) {
    write("a.json", manifest("org.example.sketch", "Sketch", {{"args", QJsonArray{"--panel", "left"}}}));
    const CompanionManifest sketch = read_companion_manifest(folder() + "/a.json");
    test::DialogAnswerer answers;
    QString asked;
    answers.expect("companionApprovalMessage", [&](QWidget& box) {
        asked = static_cast<QMessageBox&>(box).text();
        test::click_button(box, "Cancel");
    });
    // Cancelling returns false, starts nothing and stores no approval, which is why the next
    // attempt asks again.
    EXPECT_FALSE(menu_object_->activate(sketch));
    EXPECT_TRUE(answers.all_answered());
    EXPECT_TRUE(starts_.empty());
    EXPECT_TRUE(approved_companion_manifests().isEmpty());
    EXPECT_TRUE(asked.contains("Program: /bin/sh")) << asked.toStdString();
    EXPECT_TRUE(asked.contains("Arguments: --panel left")) << asked.toStdString();
    EXPECT_TRUE(asked.contains("Folder: " + folder())) << asked.toStdString();

    answers.expect("companionApprovalMessage", [](QWidget& box) {
        test::click_button(box, "Start");
    });
    EXPECT_TRUE(menu_object_->activate(sketch));
    EXPECT_TRUE(answers.all_answered());
    ASSERT_EQ(starts_.size(), 1U);
    EXPECT_EQ(starts_[0].program, "/bin/sh");
    EXPECT_EQ(starts_[0].arguments, (QStringList{"--panel", "left"}));
    EXPECT_EQ(starts_[0].folder, folder());
    EXPECT_EQ(starts_[0].environment.value("VELMOR_COMPANION_ID"), "org.example.sketch");
    EXPECT_EQ(status(), "Starting Sketch...");
    EXPECT_EQ(approved_companion_manifests().size(), 1);

    // Within the starting window a second choice starts nothing.
    EXPECT_TRUE(menu_object_->activate(sketch));
    // activate() returned true although nothing new ran: the count stays at one.
    EXPECT_EQ(starts_.size(), 1U);
    EXPECT_EQ(status(), "Sketch is starting...");
    // Attached: it is asked to show itself, and it can be asked to quit.
    attached_.insert("org.example.sketch");
    EXPECT_TRUE(menu_object_->activate(sketch));
    EXPECT_EQ(status(), "Asked Sketch to show its panel");
    entry("companionQuitAction_org.example.sketch")->trigger();
    EXPECT_EQ(status(), "Asked Sketch to quit");
    EXPECT_EQ(sent_, (std::vector<QString>{"org.example.sketch:show", "org.example.sketch:quit"}));

    // Gone again, and its manifest changed: the changed bytes are asked about anew.
    attached_.clear();
    // The id and name stay the same and only the arguments differ, so a new question shows that
    // approval does not hang on the id.
    write("a.json", manifest("org.example.sketch", "Sketch", {{"args", QJsonArray{"--other"}}}));
    answers.expect("companionApprovalMessage", [](QWidget& box) { static_cast<QMessageBox&>(box).reject(); });
    // The file is read again because the sketch object above still describes the old contents.
    EXPECT_FALSE(menu_object_->activate(read_companion_manifest(folder() + "/a.json")));
    EXPECT_TRUE(answers.all_answered());
    EXPECT_EQ(starts_.size(), 1U);
}

// The bare command name is not found, so activate() fails before it reaches the start function,
// and the status names both the companion and the command.
TEST_F(CompanionsMenuWindow, ACommandThatDoesNotResolveIsReported) {
    write("a.json", manifest("org.example.gone", "Gone", {{"command", "no-such-companion-program"}}));
    EXPECT_FALSE(menu_object_->activate(read_companion_manifest(folder() + "/a.json")));
    EXPECT_EQ(status(), "Could not start Gone (no-such-companion-program)");
    EXPECT_TRUE(starts_.empty());
    // Quitting needs an attached companion; here the set is empty, so it returns false.
    EXPECT_FALSE(menu_object_->quit(read_companion_manifest(folder() + "/a.json")));
}

}  // namespace
}  // namespace velmor::ui
