// An agent lists the G'MIC filters and runs them on layers through velmor-mcp:
// the input-layer modes choose the layers written, refusals change nothing,
// extra output images become named new layers, one undo step reverses a run,
// and no text given to a filter runs as a command or starts a process.

#include "support/address_space_cap.h"
#include "support/qt_print.h"

#include "filters/gmic/gmic_confinement_p.h"
#include "mcp/script_agent.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QImage>
#include <QProcess>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <string>

namespace {

using velmor::test::show;
using velmor::test::structured;

using Agent = velmor::test::ScriptAgent;

// Defines layer(d, name) and a colour summary "name:r,g,b,a@x,y,w,h" of every layer, top first.
const char* const kHelpers =
    "function layer(d, name) { var all = d.layers; for (var i = 0; i < all.length; ++i) {"
    "  if (all[i].name === name) return all[i];"
    "  if (all[i].isGroup) { var c = all[i].children; for (var k = 0; k < c.length; ++k)"
    "    if (c[k].name === name) return c[k]; } } return null; }"
    "function pixel(l) { var p = l.getPixels(); var b = new Uint8Array(p.data);"
    "  return [b[0], b[1], b[2], b[3]].join(',') + '@' + [p.x, p.y, p.width, p.height].join(','); }"
    "function hash(l) { var b = new Uint8Array(l.getPixels().data); var h = 2166136261;"
    "  for (var k = 0; k < b.length; k += 7) { h = Math.imul(h ^ b[k], 16777619) >>> 0; } return h; }"
    "function summary(d) { var out = []; function walk(list) { for (var i = 0; i < list.length; ++i) {"
    "  var l = list[i]; if (l.isGroup) { walk(l.children); }"
    "  else { out.push(l.name + ':' + pixel(l) + '#' + hash(l)); }"
    "  } }"
    "  walk(d.layers); return out.join('|'); }"
    "function solid(d, name, color, x, y, w, h) { var l = d.addLayer(name); var block = {x: x, y: y, width: w,"
    "  height: h, data: new ArrayBuffer(w * h * 4)}; var b = new Uint8Array(block.data);"
    "  for (var i = 0; i < b.length; i += 4) { b[i] = color[0]; b[i + 1] = color[1]; b[i + 2] = color[2];"
    "    b[i + 3] = 255; } l.setPixels(block); return l; }";

// Puts the helper functions in front of a script as plain text, so the body can call them by name.
// Callers fill in their own %1 markers before wrapping, so the helper text never goes through
// arg(). The hash in summary() reads every seventh byte; 7 and 4 share no factor, so the samples
// move through the channels: byte 0 is red, 7 alpha, 14 blue, 21 green.
QString with_helpers(const QString& code) { return QString::fromLatin1(kHelpers) + code; }

TEST(McpGmicFilters, TheListHoldsTheOfferedFiltersOnceInLibraryOrder) {
    Agent agent;
    ASSERT_TRUE(agent.connector.started());
    agent.connector.initialize();
    // The expected version is pinned, so moving to another G'MIC library has to change this string
    // as well.
    EXPECT_EQ(agent.script("velmor.setResult(String(velmor.gmic.available) + ' ' + velmor.gmic.version);"),
              "true 2.9.4");
    // The ids are joined and split on spaces. SkipEmptyParts makes an empty answer give zero ids
    // instead of one empty id, which the size check below relies on.
    const QStringList ids =
        agent.script("velmor.setResult(velmor.gmic.list().map(function (f) { return f.id; }).join(' '));")
            .split(' ', Qt::SkipEmptyParts);
    // The bound also catches an error reply: split on spaces it would give a handful of words, far
    // below a hundred.
    ASSERT_GT(ids.size(), 100);
    // A set drops repeats, so equal sizes mean that no id is listed twice.
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), ids.size());
    // Filters left out of the list must also be refused when called by id; leaving them out of the
    // list alone would still let a script run them.
    for (const char* removed : {"fx_custom_transform", "fx_pack", "fx_asciiart"}) {
        EXPECT_FALSE(ids.contains(removed)) << removed;
        EXPECT_EQ(agent.script(QStringLiteral("var d = app.newDocument(4, 4); d.addLayer('L');"
                                              "d.layers[0].applyGmic('%1');").arg(removed)),
                  QStringLiteral("error: Unknown G'MIC filter: %1").arg(removed));
    }
    // A filter's description: folder, input mode and typed parameters with their defaults.
    EXPECT_EQ(agent.script("var f = velmor.gmic.list().filter(function (f) { return f.id === 'fx_sepia'; })[0];"
                           "var p = f.parameters; velmor.setResult([f.name, f.folder, f.inputLayers, p.length,"
                           "p[0].name, p[0].type, p[0].default, p[0].minimum, p[0].maximum, p[3].type, p[3].default,"
                           "p[3].choices.length, p[4].type, p[4].default.join(',')].join('|'));"),
              "Sepia|Colors|active|5|Brightness (%)|float|0|-100|100|choice|0|13|point|50,50");
}

// Sends calls with bad values or options one after another to the same document and expects the
// exact message for each, then compares the pixels with those taken before the first call.
TEST(McpGmicFilters, ScriptValuesAreCheckedBeforeAnythingRuns) {
    Agent agent;
    ASSERT_TRUE(agent.connector.started());
    agent.connector.initialize();
    // The script answers the document's id, since the later scripts are separate calls and find
    // the document again with app.getDocument().
    const QString document = agent.script(with_helpers(
        "var d = app.newDocument(6, 4); solid(d, 'Red', [255, 0, 0], 0, 0, 6, 4); velmor.setResult(d.id);"));
    const QString before = agent.script(with_helpers(QStringLiteral("velmor.setResult(summary(app.getDocument('%1')));")
                                                         .arg(document)));
    struct Case {
        // Script text appended after "layers[0].", so it has to be a complete method call without
        // the closing semicolon.
        const char* call;
        const char* message;
    };
    // Each row breaks one rule. Sepia has five parameters, so six values are too many. Option
    // values are case-sensitive: 'All' is not 'all'. Preview Type is a choice with 13 entries, so
    // 0 to 12 are valid, 13 is the first index past the end, and 1.5 is not an index. Preview
    // Split is a point and needs two numbers, so [1] is refused.
    const Case cases[] = {
        {"applyGmic('fx_sepia', [1, 2, 3, 4, 5, 6])",
         "applyGmic: too many values (6 given, the filter takes 5)."},
        {"applyGmic('fx_sepia', {Brightness: 3})", "applyGmic: unknown parameter Brightness."},
        {"applyGmic('fx_sepia', [], {inputLayer: 'all'})", "applyGmic: unknown option inputLayer."},
        {"applyGmic('fx_sepia', [], {inputLayers: 'All'})", "applyGmic: unknown inputLayers value All."},
        {"applyGmic('fx_sepia', ['bright'])", "applyGmic: bright is not a valid value for Brightness (%)."},
        {"applyGmic('fx_sepia', [0, 0, 0, 1.5])", "applyGmic: 1.5 is not a valid value for Preview Type."},
        {"applyGmic('fx_sepia', [0, 0, 0, 13])", "applyGmic: 13 is not a valid value for Preview Type."},
        {"applyGmic('fx_sepia', [0, 0, 0, 0, [1]])", "applyGmic: 1 is not a valid value for Preview Split."},
        {"applyGmic('fx_nothing_here')", "Unknown G'MIC filter: fx_nothing_here"},
    };
    for (const Case& c : cases) {
        // A call that is wrongly accepted goes on to setResult and answers 'ran', which cannot
        // equal the expected error text.
        EXPECT_EQ(agent.script(QStringLiteral("app.getDocument('%1').layers[0].%2; velmor.setResult('ran');")
                                   .arg(document, c.call)),
                  QStringLiteral("error: %1").arg(c.message))
            << c.call;
    }
    EXPECT_EQ(agent.script(with_helpers(QStringLiteral("velmor.setResult(summary(app.getDocument('%1')));")
                                            .arg(document))),
              before);
}

// Bottom to top: Red (visible), Green (hidden), Blue (visible), each a solid layer; the filter
// changes a solid colour, so a changed first pixel says the layer was written.
TEST(McpGmicFilters, EachInputModeWritesTheLayersItChooses) {
    // One row: the layer applyGmic is called on, the inputLayers value, and the names expected to
    // change.
    struct Case {
        const char* active;
        const char* mode;
        const char* changed;  // the layers written, top first
    };
    // Green sits in the middle and is hidden, so the first three rows show that the active layer
    // is written even when hidden, and that above and below each add just one of the named
    // neighbours. Red and Blue then cover the two ends of the stack. For all, visible and hidden,
    // the choice goes by visibility and not by the layer called: hidden called on Red writes Green
    // and leaves Red alone.
    const Case cases[] = {
        {"Green", "active", "Green"},
        {"Green", "activeAndBelow", "Green Red"},
        {"Green", "activeAndAbove", "Blue Green"},
        {"Red", "activeAndBelow", "Red"},
        {"Blue", "activeAndAbove", "Blue"},
        {"Red", "all", "Blue Green Red"},
        {"Red", "visible", "Blue Red"},
        {"Red", "hidden", "Green"},
    };
    Agent agent;
    ASSERT_TRUE(agent.connector.started());
    agent.connector.initialize();
    for (const Case& c : cases) {
        // The first pixels are kept per name before the run and compared after it. The names are
        // walked as Blue, Green, Red, which fixes the order of the answer to top first. The
        // Background that newDocument makes is not among the names, so a change to it is not
        // reported. Closing the document at the end lets one agent serve all the rows.
        const QString result = agent.script(with_helpers(QStringLiteral(
            "var d = app.newDocument(6, 4); var colors = {Red: [255, 0, 0], Green: [0, 255, 0], Blue: [0, 0, 255]};"
            "solid(d, 'Red', colors.Red, 0, 0, 6, 4); solid(d, 'Green', colors.Green, 0, 0, 6, 4).visible = false;"
            "solid(d, 'Blue', colors.Blue, 0, 0, 6, 4); var before = {};"
            "['Red', 'Green', 'Blue'].forEach(function (n) { before[n] = pixel(layer(d, n)); });"
            "var added = layer(d, '%1').applyGmic('fx_sepia', [], {inputLayers: '%2'}); var changed = [];"
            "['Blue', 'Green', 'Red'].forEach(function (n) { if (pixel(layer(d, n)) !== before[n]) changed.push(n); });"
            "velmor.setResult(added + ':' + changed.join(' ') + ':' + d.layers.length); d.close(false);")
                                                             .arg(c.active, c.mode)));
        // The answer reads added:changed:layer count. Zero means that no new layer was made, and 4
        // is Background plus the three solids, so a run that wrote its result into an extra layer
        // would fail here.
        EXPECT_EQ(result, QStringLiteral("0:%1:4").arg(c.changed)) << c.active << " " << c.mode;
    }
}

TEST(McpGmicFilters, RefusedRunsChangeNothingAndLeaveNoUndoStep) {
    // The limit holds for the whole agent, so it applies to all three cases. The 6 by 4 documents
    // stay under it and reach their own refusals, while the 4000 by 3000 one, with 12 million
    // pixels, is far over it.
    Agent agent(std::map<QString, QString>{{"VELMOR_GMIC_MEMORY_LIMIT_MB", "100"}});
    ASSERT_TRUE(agent.connector.started());
    agent.connector.initialize();
    // One row; name is more than a label, because the loop below also picks the document size by
    // it.
    struct Case {
        const char* name;
        const char* make;  // makes document d with layer l to filter
        const char* call;
        const char* message;
    };
    // In the first case both Background and A are visible, so the hidden mode finds nothing to
    // filter. In the second the lock is set last, after solid() has written the pixels. The third
    // depends on the layer's size and the 100 MB limit given above.
    const Case cases[] = {
        {"hidden mode, all visible", "var l = solid(d, 'A', [255, 0, 0], 0, 0, 6, 4);",
         "l.applyGmic('fx_sepia', [], {inputLayers: 'hidden'})",
         "G'MIC filter fx_sepia failed: No layer matches the chosen input layers."},
        {"locked pixels", "var l = solid(d, 'A', [255, 0, 0], 0, 0, 6, 4); l.locked = true;",
         "l.applyGmic('fx_sepia')", "G'MIC filter fx_sepia failed: Layer pixels are locked."},
        {"memory limit", "var l = solid(d, 'A', [255, 0, 0], 0, 0, 4000, 3000);", "l.applyGmic('fx_sepia')",
         "G'MIC filter fx_sepia failed: Sepia needs about 2415 MB of memory for these layers, more than this "
         "computer can spare. Use fewer input layers or a smaller image."},
    };
    for (const Case& c : cases) {
        // The canvas size follows from the case's name: renaming "memory limit" in the table
        // without changing this comparison would give that case a 6 by 4 canvas.
        const QString document = agent.script(with_helpers(
            QStringLiteral("var d = app.newDocument(%1); %2 velmor.setResult(d.id);")
                .arg(QString(c.name) == "memory limit" ? "4000, 3000" : "6, 4", c.make)));
        // The layers array runs from bottom to top, so the last entry is the layer that solid()
        // added above Background.
        const QString prefix = QStringLiteral("var d = app.getDocument('%1'); var l = d.layers[d.layers.length - 1];")
                                   .arg(document);
        const QString before = agent.script(with_helpers(prefix + "velmor.setResult(summary(d));"));
        EXPECT_EQ(agent.script(with_helpers(prefix + c.call + "; velmor.setResult('ran');")),
                  QStringLiteral("error: %1").arg(c.message))
            << c.name;
        // This comparison comes before the undo below, which removes the layer and would make it
        // meaningless.
        EXPECT_EQ(agent.script(with_helpers(prefix + "velmor.setResult(summary(d));")), before) << c.name;
        // The one step there is undoes the setup: the refusal left none of its own.
        EXPECT_EQ(agent.script(with_helpers(prefix + "d.undo(); velmor.setResult(d.layers.length);")), "1")
            << c.name;
        agent.script(prefix + "d.close(false);");
    }
}

// Runs a filter that changes nothing and then one that does, and counts the undo steps afterwards.
// The order matters: a step wrongly recorded by the first run would lie between the sepia step and
// the setup, and the second undo would meet it.
TEST(McpGmicFilters, AnUnchangedResultAnswersZeroAndAChangeUndoesInOneStep) {
    Agent agent;
    ASSERT_TRUE(agent.connector.started());
    agent.connector.initialize();
    const QString document = agent.script(with_helpers(
        "var d = app.newDocument(6, 4); solid(d, 'Gray', [128, 128, 128], 0, 0, 6, 4); velmor.setResult(d.id);"));
    const QString prefix = QStringLiteral("var d = app.getDocument('%1'); var l = d.layers[d.layers.length - 1];")
                               .arg(document);
    // The summary is pasted into later scripts between single quotes. That works because it holds
    // only the layer names, digits and separators, with no quote, backslash or line break.
    const QString before = agent.script(with_helpers(prefix + "velmor.setResult(summary(d));"));
    // Smoothing a flat layer changes no byte.
    EXPECT_EQ(agent.script(with_helpers(prefix + "velmor.setResult(l.applyGmic('fx_smooth_anisotropic') + ' ' +"
                                                 "(summary(d) === '" + before + "'));")),
              "0 true");
    // The parameter is given by name this time, with the name quoted because of its space and
    // percent sign. The number answered counts new layers and not changes, so it is 0 here too
    // although the pixels differ.
    EXPECT_EQ(agent.script(with_helpers(prefix + "velmor.setResult(l.applyGmic('fx_sepia', {'Contrast (%)': 20}) +"
                                                 "' ' + (summary(d) !== '" + before + "'));")),
              "0 true");
    // One undo reverses the filter exactly, the next one the setup: neither run left another step.
    EXPECT_EQ(agent.script(with_helpers(prefix + "d.undo(); velmor.setResult(summary(d));")), before);
    // Only Background is left. Had the smoothing run recorded an empty step, this undo would have
    // used it up and two layers would remain.
    EXPECT_EQ(agent.script(with_helpers(prefix + "d.undo(); velmor.setResult(d.layers.length);")), "1");
}

TEST(McpGmicFilters, ExtraImagesBecomeNamedLayersWithModesOpacitiesAndPositions) {
    Agent agent;
    ASSERT_TRUE(agent.connector.started());
    agent.connector.initialize();
    // The rain filter answers the rain layer (screen, opacity from its last value) and then the
    // input: the first image goes into a layer, the second becomes a layer under it; on a
    // background layer the second goes into it (unchanged) and the rain goes above.
    EXPECT_EQ(agent.script(with_helpers(
                  "var d = app.newDocument(8, 6); var l = solid(d, 'Sky', [20, 40, 200], 2, 1, 5, 4);"
                  "var added = l.applyGmic('fx_rain', {Opacity: 0.25}); var out = [added];"
                  "d.layers.forEach(function (x) { out.push(x.name + '/' + x.blendMode + '/' + x.opacity); });"
                  "var under = d.layers[d.layers.length - 2]; out.push(pixel(under));"
                  "velmor.setResult(out.join(' '));")),
              "1 Background/normal/100 Sky/normal/100 Sky/normal/100 20,40,200,255@2,1,5,4");
    // The name differs from 'Background' only in case, and layer() compares exactly, so it finds
    // the solid and not the layer newDocument made. Opacity 0.25 arrives as 25, since layer
    // opacity runs to 100. In the run above, the existing Sky layer took the rain's pixels but
    // kept normal and 100: mode and opacity are seen here on the new layer.
    EXPECT_EQ(agent.script(with_helpers(
                  "var d = app.newDocument(8, 6); var l = solid(d, 'BackGround', [20, 40, 200], 0, 0, 8, 6);"
                  "var before = pixel(l); var added = l.applyGmic('fx_rain', {Opacity: 0.25}); var out = [added];"
                  "d.layers.forEach(function (x) { out.push(x.name + '/' + x.blendMode + '/' + x.opacity); });"
                  "out.push(pixel(layer(d, 'BackGround')) === before);"
                  "velmor.setResult(out.join(' '));")),
              "1 Background/normal/100 BackGround/normal/100 Rain & Snow/screen/25 true");
    // Run as in G'MIC's in-place output mode, the symmetric shape answers the shape, filled in
    // magenta on clear pixels, and then the input: the shape goes into the layer, the input under it.
    EXPECT_EQ(agent.script(with_helpers(
                  "var d = app.newDocument(40, 30); var l = solid(d, 'Sky', [20, 40, 200], 0, 0, 40, 30);"
                  "var added = l.applyGmic('fx_symmetric_shape2d'); var out = [added];"
                  "d.layers.forEach(function (x) { out.push(x.name); });"
                  "function count(x, rgba) { var b = new Uint8Array(x.getPixels().data); var n = 0;"
                  "  for (var i = 0; i < b.length; i += 4) { if (b[i] === rgba[0] && b[i + 1] === rgba[1] &&"
                  "    b[i + 2] === rgba[2] && b[i + 3] === rgba[3]) ++n; } return n; }"
                  "var shape = d.layers[d.layers.length - 1]; var under = d.layers[d.layers.length - 2];"
                  "var ink = count(shape, [255, 0, 255, 255]), clear = count(shape, [0, 0, 0, 0]);"
                  "out.push(ink > 0, clear > ink, ink + clear === 40 * 30, pixel(shape).split('@')[1]);"
                  "out.push(count(under, [20, 40, 200, 255]) === 40 * 30, pixel(under).split('@')[1]);"
                  "velmor.setResult(out.join(' '));")),
              "1 Background Sky Sky true true true 0,0,40,30 true 0,0,40,30");
    // A layer name that spells a position item stays a name: the split layers sit on the layer.
    EXPECT_EQ(agent.script(with_helpers(
                  "var d = app.newDocument(40, 30); var l = solid(d, 'a),pos(5000,5000', [90, 140, 30], 3, 2, 9, 7);"
                  "var added = l.applyGmic('fx_split_details_gaussian', [3]); var out = [added];"
                  "d.layers.forEach(function (x) { var p = x.getPixels();"
                  "  out.push(x.name + '@' + [p.x, p.y, p.width, p.height].join(',')); });"
                  "velmor.setResult(out.join('|'));")),
              "2|Background@0,0,40,30|a__pos_5000_5000 [residual]@3,2,9,7|Split Details [Gaussian]@3,2,9,7|"
              "a),pos(5000,5000@3,2,9,7");
}

// A kernel filter that ends the program at its first try to start a
// process, made before the program starts and installed in its child, so
// that it holds for every thread of it; threads are allowed.
const sock_fprog& no_process_program() {
    // Static because a sock_fprog only points at its instructions: the rules have to outlive the
    // program built from them. Building them once also means the child has nothing left to
    // construct.
    static velmor::gmic::detail::SyscallFilter rules = [] {
        velmor::gmic::detail::SyscallFilter made;
        // The call number has to be loaded before the rules that compare it, and answer() comes
        // last as the result for calls that no rule matched.
        made.load_call();
        // Its flags sit in memory: the C library falls back to clone.
        made.when_call(SYS_clone3, SECCOMP_RET_ERRNO | ENOSYS);
        // KILL_PROCESS ends the whole program and not just the calling thread, so an attempt
        // cannot pass as an ordinary failed call; the test sees it as a program that is no longer
        // running.
        made.when_call(SYS_fork, SECCOMP_RET_KILL_PROCESS);
        made.when_call(SYS_vfork, SECCOMP_RET_KILL_PROCESS);
        // Argument 0 of clone holds its flags. With CLONE_THREAD set, as in pthread_create, the
        // call makes a thread and is allowed; without it, as in a fork made through clone, it
        // makes a process and ends the program.
        made.when_call_flags(SYS_clone, 0, CLONE_THREAD, SECCOMP_RET_ALLOW, SECCOMP_RET_KILL_PROCESS);
        // Everything else passes, execve included: the program itself is started through execve
        // after the filter is in place, so forbidding it would stop the agent from starting at
        // all.
        made.answer(SECCOMP_RET_ALLOW);
        return made;
    }();
    // A view of the static rules above, made once so that every caller gets the same address.
    static const sock_fprog program = rules.program();
    return program;
}

// Runs in the child between fork and exec. Both settings survive execve, so they hold for the
// program that the child turns into.
void forbid_processes() {
    // The order is required by the kernel: a process without special privileges may install a
    // seccomp filter only after it has set no_new_privs.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &no_process_program()) != 0) {
        // Ends the child rather than letting the program run unwatched. _exit skips the exit
        // handlers and buffered output that the child copied from the test process.
        _exit(127);
    }
}

// Every file below the folder, relative to it.
QStringList files_below(const QString& folder) {
    QStringList files;
    // Hidden entries are included so that a folder such as .cache shows up, and AllEntries lists
    // folders as well as files, so even an empty new folder is noticed.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << QDir(folder).relativeFilePath(it.next());
    }
    // Directory order is up to the file system; sorting makes two listings comparable and the
    // failure text stable.
    files.sort();
    return files;
}

// Payloads that, out of their argument, would start a shell, write a file
// or run the interpreter's "error" command ("*** INJECTED" ends the failure
// then), through every parameter kind that takes a text: text parameters get
// them quoted or refuse the control bytes; value parameters, constants of the
// library, refuse anything but their constant, with the parameter's name.
TEST(McpGmicFilters, InjectedTextsRunNothingUnderAProcessWatch) {
    // Builds the filter in the test process before the agent forks. The first call would otherwise
    // come from the child, where allocating memory and initialising a static can hang on a lock
    // held by another thread at the time of the fork.
    static_cast<void>(no_process_program());
    Agent agent({}, &forbid_processes);
    ASSERT_TRUE(agent.connector.started());
    agent.connector.initialize();
    const QString home = agent.connector.home().path();
    // Taken after the agent has started, so files made during startup do not count as new at the
    // end.
    const QStringList home_before = files_below(home);
    // No file of this name exists at first; the payloads with a shell command or an output command
    // would create it, or the same name with .png.
    const QString marker = agent.connector.home().work() + "/FILE";
    const QString document = agent.script(with_helpers(
        "var d = app.newDocument(6, 4); solid(d, 'A', [10, 20, 30], 0, 0, 6, 4);"
        "solid(d, 'B', [200, 20, 30], 1, 1, 4, 2);"
        "velmor.setResult(d.id);"));
    // The payloads try to leave their argument by line breaks, tabs, quotes, braces, a
    // substitution, spaces, a comma and raw control bytes. The last one is put together from a
    // QChar because a C string literal would end at its zero character.
    const QString payloads[] = {
        QStringLiteral("0\nexec \"id > %1\"\n0").arg(marker),
        QStringLiteral("0\rexec \"id > %1\"\r0").arg(marker),
        "0\nerror INJECTED\n0",
        "0\terror INJECTED\t0",
        "\"; error INJECTED \"",
        "\\\" error INJECTED \\\"",
        "{run('error INJECTED')}",
        "${error\\ INJECTED}",
        "0 error INJECTED e ",
        "a,error INJECTED",
        QStringLiteral("a x touch>%1 o %1.png b").arg(marker),
        QString::fromUtf8("a\x01 error INJECTED b"),
        QString::fromUtf8("\x1c error INJECTED \x1c"),
        QString(QChar(0)) + "error INJECTED",
    };
    for (const QString& payload : payloads) {
        // A JSON string is also a valid script literal, so quotes and control characters arrive
        // unchanged. The array is there because a QJsonDocument holds an array or an object at its
        // top level; the script takes element 0.
        const QString literal = QString::fromUtf8(QJsonDocument(QJsonArray{payload}).toJson(QJsonDocument::Compact));
        // One script tries the payload in each text and value parameter of the listed filters and
        // collects the outcomes, so a throw does not end the loop. Setting values[i] alone leaves
        // holes before it: for i = 3 the array has length 4 with entries 0 to 2 unset. The
        // two-argument arg() replaces both markers in one pass, so text inside the payload is not
        // taken for a marker.
        const QString outcomes = agent.script(with_helpers(QStringLiteral(
            "var payload = %1[0]; var d = app.getDocument('%2'); var l = d.layers[d.layers.length - 1];"
            "var out = []; velmor.gmic.list().forEach(function (f) { f.parameters.forEach(function (p, i) {"
            "  if (p.type !== 'text' && p.type !== 'value') return;"
            // By position: the value parameters of a filter share the name "_".
            "  var values = []; values[i] = payload; var outcome;"
            // Two frames instead of 64: the texts are drawn before the frames.
            "  if (f.id === 'fx_text_pointcloud3d') values[0] = 2;"
            "  try { outcome = String(l.applyGmic(f.id, values)); }"
            "  catch (e) { outcome = e.message; }"
            "  out.push({filter: f.id, parameter: p.name, kind: p.type, outcome: outcome}); }); });"
            "velmor.setResult(JSON.stringify(out));").arg(literal, document)));
        const QJsonArray runs = QJsonDocument::fromJson(outcomes.toUtf8()).array();
        // If the script failed, its reply is not JSON and the array is empty; without this check
        // the loop below would then pass without testing anything.
        ASSERT_GT(runs.size(), 5) << outcomes.toStdString();
        // True for a character below 0x20 other than newline, carriage return and tab. The payload
        // with 0x01 counts as control; "0\nerror INJECTED\n0" does not, and a text parameter has
        // to accept it.
        const bool control = std::any_of(payload.begin(), payload.end(), [](QChar c) {
            return c.unicode() < 0x20 && c != '\n' && c != '\r' && c != '\t';
        });
        for (const QJsonValue& run : runs) {
            const QJsonObject o = run.toObject();
            const QString outcome = o.value("outcome").toString();
            const QString refusal = QStringLiteral("applyGmic: %1 is not a valid value for %2.")
                                        .arg(payload, o.value("parameter").toString());
            const std::string where = (o.value("filter").toString() + " " + o.value("parameter").toString() +
                                       ": " + outcome).toStdString();
            // A value parameter refuses every payload here, while a text parameter refuses only
            // those with control characters.
            if (o.value("kind").toString() == "value" || control) {
                EXPECT_EQ(outcome, refusal) << where;
            } else {
                // An accepted text may still end in a failure of the filter itself, so the outcome
                // is not pinned; it only must not be the refusal. The marker is looked for at the
                // end because a message may quote the payload elsewhere.
                EXPECT_NE(outcome, refusal) << where;
                EXPECT_FALSE(outcome.endsWith("*** INJECTED")) << where;
            }
        }
        // An assertion, since a killed program could not answer the remaining payloads and their
        // failures would hide which one caused it.
        ASSERT_TRUE(agent.connector.running()) << "a run tried to start a process: " << payload.toStdString();
        EXPECT_FALSE(QFile::exists(marker)) << payload.toStdString();
        EXPECT_FALSE(QFile::exists(marker + ".png")) << payload.toStdString();
    }
    // The call: the montage's last layout constant refused by name, the constant itself taken.
    const QString montage = QStringLiteral(
        "var d = app.getDocument('%1'); var values = []; values[22] = %2;"
        "try { velmor.setResult(String(d.layers[0].applyGmic('fx_drawn_montage', values, {inputLayers: 'all'}))); }"
        "catch (e) { velmor.setResult(e.message); }");
    // The doubled backslashes reach the script as \n inside a quoted string, so the filter call
    // receives real line breaks, and the expected message contains them too. The message has no
    // "error: " in front because the script catches it itself.
    EXPECT_EQ(agent.script(montage.arg(document, QStringLiteral("'0\\nexec \"id > %1\"\\n0'").arg(marker))),
              QStringLiteral("applyGmic: 0\nexec \"id > %1\"\n0 is not a valid value for _.").arg(marker));
    // Only a refusal by the value check would begin with "applyGmic"; a layer count or a failure
    // inside the filter both pass.
    EXPECT_FALSE(agent.script(montage.arg(document, "'0:0:0:0:50:50:0'")).startsWith("applyGmic"));
    // The next call answers, with the document and its layers kept; nothing
    // appeared in the home but the editor's own files.
    EXPECT_EQ(agent.script(QStringLiteral("velmor.setResult(app.getDocument('%1').layers.length >= 3);").arg(document)),
              "true");
    ASSERT_TRUE(agent.connector.running());
    // Checked apart from the comparison below, which would not report this folder if it had
    // already been there at the start.
    EXPECT_FALSE(QFileInfo::exists(home + "/.cache/gmic"));
    QStringList added;
    for (const QString& file : files_below(home)) {
        // The editor's own folders may change while it runs, so they are left out; a new entry
        // elsewhere counts, the work folder included.
        if (!home_before.contains(file) && !file.startsWith("config/") && !file.startsWith("data/") &&
            !file.startsWith("runtime/") && !file.startsWith("tmp/")) {
            added << file;
        }
    }
    EXPECT_TRUE(added.isEmpty()) << added.join(", ").toStdString();
}

// The watchdog stops a run that passes the script memory budget: the filter
// is cancelled with the run and the layer keeps its pixels.
TEST(McpGmicFilters, ARunStoppedByTheWatchdogLeavesTheDocumentUnchanged) {
    // The budget is measured against the editor's real memory use, so the test is skipped where
    // the build's memory figures are not plain.
    if (!velmor::test::kPlainMemoryFigures) {
        GTEST_SKIP() << velmor::test::kNotPlainMemoryFigures;
    }
    Agent agent(std::map<QString, QString>{{"VELMOR_SCRIPT_MEMORY_BUDGET_TEST_MB", "400"}});
    ASSERT_TRUE(agent.connector.started());
    agent.connector.initialize();
    // The magenta stripes are 32 wide and start every 64 pixels, so 32 of them cover half the
    // layer. Their edges give the smoothing something to change; on a flat layer the pixels could
    // stay equal even if the stopped run had been written back.
    const QString document = agent.script(with_helpers(
        "var d = app.newDocument(2048, 2048); var l = solid(d, 'A', [10, 200, 30], 0, 0, 2048, 2048);"
        "for (var x = 0; x < 2048; x += 64) { l.fillRect(x, 0, 32, 2048, '#ff00ff'); } velmor.setResult(d.id);"));
    // The setup runs under the same budget, so it is checked first: an error text used as an id
    // would only confuse the later failures.
    ASSERT_FALSE(document.startsWith("error")) << document.toStdString();
    const QString prefix = QStringLiteral("var d = app.getDocument('%1'); var l = d.layers[d.layers.length - 1];")
                               .arg(document);
    const QString before = agent.script(with_helpers(prefix + "velmor.setResult(summary(d));"));
    // Calls the tool directly because the test needs the error flag and the logs of the reply, not
    // just a result string. The id comes from the agent's own counter, so it stays distinct from
    // those of its other requests.
    const QJsonObject reply = agent.connector.tool(
        agent.next_id++, "execute_script",
        {{"code", prefix + "l.applyGmic('fx_smooth_anisotropic', {Iterations: 10}); velmor.setResult('ran');"}});
    EXPECT_TRUE(reply.value("isError").toBool());
    EXPECT_TRUE(show(structured(reply).value("logs"))
                    .find("Script stopped: out of memory: the editor's memory use reached") != std::string::npos)
        << show(reply);
    EXPECT_EQ(agent.script(with_helpers(prefix + "velmor.setResult(summary(d));")), before);
    // The first undo step is the setup, so the stopped run recorded none.
    EXPECT_EQ(agent.script(with_helpers(prefix + "d.undo(); velmor.setResult(d.layers.length);")), "1");
}

// The same filter and values through the gmic program on a PNG of the same
// pixels give the same bytes, within one level.
TEST(McpGmicFilters, AFilterMatchesTheGmicProgramOnTheSamePng) {
    // The two sides are small, odd and different, so swapped dimensions or a wrong row length
    // would shift the bytes and show up.
    constexpr int kWidth = 19;
    constexpr int kHeight = 11;
    QImage image(kWidth, kHeight, QImage::Format_RGBA8888);
    QStringList bytes;
    // Each channel follows its own formula, so exchanged channels do not go unnoticed. At x = 18,
    // y = 10 red is 304 % 256 = 48, green 420 % 256 = 164 and blue 630 % 256 = 118. The same
    // values go into the image and, in RGBA order, into the list for the script.
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const int r = (x * 13 + y * 7) % 256;
            const int g = (x * 5 + y * 29 + 40) % 256;
            const int b = (x * y * 3 + 90) % 256;
            image.setPixel(x, y, qRgba(r, g, b, 255));
            bytes << QString::number(r) << QString::number(g) << QString::number(b) << QStringLiteral("255");
        }
    }
    const velmor::test::ScratchFolder folder("velmor-mcp-gmic-program");
    const QString input = QString::fromStdString((folder / "in.png").string());
    const QString output = QString::fromStdString((folder / "out.png").string());
    ASSERT_TRUE(image.save(input));
    QProcess gmic;
    // Needs a gmic program on the search path. Its six numbers are the same five parameters as in
    // the script below: the point is written flat as 50,50 here and nested as [50, 50] there.
    gmic.start(QStringLiteral("gmic"),
               {input, QStringLiteral("fx_sepia"), QStringLiteral("10,-20,0,0,50,50"), QStringLiteral("-o"), output});
    ASSERT_TRUE(gmic.waitForFinished(60000));
    ASSERT_EQ(gmic.exitCode(), 0) << gmic.readAllStandardError().toStdString();
    // The loader may choose another pixel format for an opaque PNG; converting brings the bytes
    // back to RGBA order. A file that failed to load gives a null image, which the size check
    // catches.
    const QImage reference = QImage(output).convertToFormat(QImage::Format_RGBA8888);
    ASSERT_EQ(reference.size(), image.size());

    Agent agent;
    ASSERT_TRUE(agent.connector.started());
    agent.connector.initialize();
    // The script joins the count of added layers and the pixel bytes with commas, so entry 0 is
    // the count and the bytes start at entry 1.
    const QStringList ours =
        agent
            .script(
                QStringLiteral("var d = app.newDocument(%1, %2); var l = d.addLayer('L');"
                               "l.setPixels({x: 0, y: 0, width: %1, height: %2, data: new Uint8Array([%3]).buffer});"
                               "var added = l.applyGmic('fx_sepia', [10, -20, 0, 0, [50, 50]]);"
                               "velmor.setResult(added + ',' + Array.from(new Uint8Array(l.getPixels().data)));")
                    .arg(kWidth)
                    .arg(kHeight)
                    .arg(bytes.join(',')))
            .split(',');
    // 1 + 19 * 11 * 4 = 837 entries. An error text would be much shorter, and the indexing below
    // depends on this size.
    ASSERT_EQ(ours.size(), 1 + kWidth * kHeight * 4) << ours.join(',').toStdString();
    EXPECT_EQ(ours[0], "0");
    int changed = 0;
    for (int y = 0; y < kHeight; ++y) {
        const uchar* row = reference.constScanLine(y);
        for (int i = 0; i < kWidth * 4; ++i) {
            // The 1 skips the count of added layers: row 1, byte 0 is entry 1 + 76 = 77.
            const int mine = ours[1 + y * kWidth * 4 + i].toInt();
            EXPECT_LE(std::abs(mine - row[i]), 1) << "row " << y << " byte " << i;
            changed += mine != bytes[y * kWidth * 4 + i].toInt() ? 1 : 0;
        }
    }
    // Guards against agreement by doing nothing: more than 209 of the 836 bytes, over one per
    // pixel on average, must differ from the input.
    EXPECT_GT(changed, kWidth * kHeight);
}

// Values as the filter receives them: an int 2.5 is 3, a colour string
// "#FF8000" is the components 255, 128, 0 (alpha 255 added); without the
// interpreter there is no filter and applying says so.
TEST(McpGmicFilters, ValuesConvertAsTheirArraysDoAndNoEngineMeansNoFilters) {
    Agent agent;
    ASSERT_TRUE(agent.connector.started());
    agent.connector.initialize();
    // run() makes a new document for each call, so no run starts from another's result, and the
    // answer is a hash that can be compared inside one script.
    const QString run = with_helpers(
        "function run(id, values) { var d = app.newDocument(24, 16); var l = solid(d, 'A', [40, 90, 200], 0, 0,"
        "  24, 16); l.applyGmic(id, values); return hash(l); }");
    // 2.5 must match 3 and differ from 2, which tells rounding from cutting off. The second
    // comparison also shows that the parameter affects the picture, without which the first would
    // prove nothing.
    EXPECT_EQ(agent.script(run + "var a = run('fx_frame_smooth', [2.5, 2.5, 0.25]);"
                                 "var b = run('fx_frame_smooth', [3, 3, 0.25]);"
                                 "var c = run('fx_frame_smooth', [2, 2, 0.25]);"
                                 "velmor.setResult([a === b, a === c].join(','));"),
              "true,false");
    // The string and the four-number array must agree, and a different colour must not. The third
    // comparison leaves out alpha and uses lower-case hex digits; both sides give only Color, so
    // their other parameters are equal.
    EXPECT_EQ(agent.script(run + "var a = run('fx_vignette', [70, 20, 60, '#FF8000']);"
                                 "var b = run('fx_vignette', [70, 20, 60, [255, 128, 0, 255]]);"
                                 "var c = run('fx_vignette', {Color: [255, 128, 0]});"
                                 "var e = run('fx_vignette', [70, 20, 60, '#0080FF']);"
                                 "velmor.setResult([a === b, a === e, c === run('fx_vignette', {Color: '#ff8000'})]"
                                 "  .join(','));"),
              "true,false,true");

    // A second agent is needed because the engine path is part of the environment its program is
    // started with; the path names a file that does not exist.
    Agent without(std::map<QString, QString>{{"VELMOR_GMIC_ENGINE_MODULE", "/nonexistent/velmor_gmic_engine.so"}});
    ASSERT_TRUE(without.connector.started());
    without.connector.initialize();
    // Listing without the engine answers an empty array and does not throw, so scripts can ask for
    // the list without checking available first.
    EXPECT_EQ(without.script("velmor.setResult(velmor.gmic.available + ' ' + JSON.stringify(velmor.gmic.list()));"),
              "false []");
    // The id is one that the working agent knows, and the message names the missing engine instead
    // of calling the filter unknown.
    EXPECT_EQ(without.script(with_helpers("var d = app.newDocument(4, 4); var l = solid(d, 'A', [1, 2, 3], 0, 0, 4, 4);"
                                          "l.applyGmic('fx_sepia');")),
              "error: G'MIC filters are not available in this build.");
}

}  // namespace
