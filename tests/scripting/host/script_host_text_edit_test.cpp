// Text layers made and edited by the script host through the inline editor
// of the real, shown window: each host call runs inside a script run (from
// a probe the script triggers, bracketed as one script API call), and the
// document then holds the text metadata, pixels and undo steps the editor's
// commit makes, the same as text typed with the Type tool.

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QJSEngine>
#include <QKeyEvent>
#include <QListWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/sample_access.h"
#include "core/vector/vector_path.h"
#include "scripting/script_engine_host.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/window/history_panel.h"
#include "ui/session/document_session.h"
#include "ui/text/text_character_styles.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

using Metadata = std::map<std::string, std::string>;
using TextLayerParams = ScriptEngineHost::TextLayerParams;
using TextRunParams = ScriptEngineHost::TextRunParams;

// A missing key and an empty value both answer an empty string, so an expected "" in a test does
// not tell the two apart.
[[nodiscard]] std::string meta(const Layer& layer, const char* key) {
    const auto it = layer.metadata().find(key);
    return it == layer.metadata().end() ? std::string() : it->second;
}

// Counts every pixel with any alpha at all, including the soft edges of glyphs. A count above zero
// proves that text was drawn, which keeps a comparison of two blank layers from passing as a
// success.
[[nodiscard]] int opaque_pixels(const Layer& layer) {
    int count = 0;
    const PixelBuffer& pixels = layer.pixels();
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            count += display_rgba8_at(pixels, x, y)[3] > 0 ? 1 : 0;
        }
    }
    return count;
}

// Both handles of each anchor lie on the anchor itself, so the segments between the points are
// straight. Tests that need an open path build it here and then clear the closed flag of the one
// subpath.
[[nodiscard]] VectorPath closed_polygon(const std::vector<QPointF>& points) {
    VectorPath path;
    PathSubpath subpath;
    subpath.closed = true;
    for (const QPointF& p : points) {
        PathAnchor anchor;
        anchor.x = anchor.in_x = anchor.out_x = p.x();
        anchor.y = anchor.in_y = anchor.out_y = p.y();
        subpath.anchors.push_back(anchor);
    }
    path.subpaths.push_back(subpath);
    return path;
}

// The shown window with its real script host and a document of 1000 x 800.
class ScriptedText {
public:
    // The session id is taken once, right after the document is added and while it is the active
    // one. Later calls go by this id and not by the active session, which a test may change.
    ScriptedText() : host_(*harness_.window().script_engine_host()) {
        harness_.add_blank_document(1000, 800);
        window().activateWindow();
        (void)QTest::qWaitForWindowActive(&window());
        session_id_ = window().session().id;
        probe_.setObjectName(QStringLiteral("probe"));
        // The handler supplies the API bracket itself, unlike the shared fixture, where the change
        // helper does so. A body passed to in_script therefore calls the host directly, and
        // everything it does belongs to one API call.
        QObject::connect(&probe_, &QAction::triggered, [this] {
            if (on_probe_) {
                host_.begin_api_call();
                on_probe_();
                host_.end_api_call();
            }
        });
        // The probe is exposed anew for each run, as soon as that run has an engine. Ownership is
        // set to C++ because probe_ is a member of this object; an object without a parent would
        // otherwise belong to the script engine, whose garbage collector could delete it.
        QObject::connect(&host_, &ScriptEngineHost::run_state_changed, [this] {
            if (QJSEngine* engine = host_.engine(); engine != nullptr && host_.run() != nullptr) {
                QJSEngine::setObjectOwnership(&probe_, QJSEngine::CppOwnership);
                engine->globalObject().setProperty(QStringLiteral("probe"), engine->newQObject(&probe_));
            }
        });
        QObject::connect(&host_, &ScriptEngineHost::message_emitted, [this](int kind, const QString& text) {
            if (kind == static_cast<int>(ScriptEngineHost::MessageKind::Warning)) {
                warnings.push_back(text);
            }
        });
    }

    [[nodiscard]] MainWindow& window() { return harness_.window(); }
    [[nodiscard]] ScriptEngineHost& host() { return host_; }
    [[nodiscard]] std::int64_t session_id() const { return session_id_; }
    // Looks the session up by id on every call, so it still answers for the document of the
    // constructor after another one has been made active.
    [[nodiscard]] Document& document() { return window().session_with_id(session_id_)->document; }
    [[nodiscard]] SessionHistory& history() { return window().session_with_id(session_id_)->history; }
    [[nodiscard]] int undo_steps() { return static_cast<int>(history().undo_states.size()); }

    // Runs `body` inside one script API call of a run named "edit.js".
    void in_script(const std::function<void()>& body) {
        // The handler is dropped again after the run because the body usually captures locals of
        // the test by reference. The expectation covers only that the run started and ended;
        // whether the script failed is not checked here. The run's name is what later appears in
        // the step label "Script: edit.js".
        on_probe_ = body;
        EXPECT_TRUE(run_to_end(QStringLiteral("probe.trigger();"), QStringLiteral("edit.js")));
        on_probe_ = {};
    }

    // Runs a whole script named "agent.js"; false when it did not end or failed.
    [[nodiscard]] bool run(const QString& source) {
        // The failure flag is read only after run_to_end has seen the run finish, since a script
        // may still fail in a timer after its source was evaluated.
        return run_to_end(source, QStringLiteral("agent.js")) && !host_.last_run_failed();
    }

    // Runs a whole script whose probe.trigger() calls run `body`, each as one API call.
    [[nodiscard]] bool run_probing(const QString& source, const std::function<void()>& body) {
        on_probe_ = body;
        const bool ran = run(source);
        on_probe_ = {};
        return ran;
    }

    std::pair<std::uint64_t, bool> add(const TextLayerParams& params) {
        // Starts as a refusal, so a probe that never fired is reported as no layer made. The value
        // is filled in by the handler during the run and is complete when in_script returns.
        std::pair<std::uint64_t, bool> made{0, false};
        in_script([&] { made = host_.add_text_layer(session_id_, params); });
        return made;
    }

    // as_const selects the const lookup, so a test that only reads a layer does not go through the
    // mutable access. The result is null for an unknown id.
    [[nodiscard]] const Layer* layer(std::uint64_t id) { return std::as_const(document()).find_layer(id); }

    // Typed with the Type tool: a click at the point, `prepare` on the open
    // editor, the text as key events, Ctrl+Return.
    const Layer* type(QPoint at, const QString& text, const std::function<void(QTextEdit&)>& prepare = {}) {
        // The tool must be active before the click, since the click is what opens the editor. The
        // zoom is fixed at 1.0 before the document point is converted, because the widget position
        // depends on it.
        window().activate_tool(CanvasTool::Type);
        CanvasWidget& canvas = *window().active_canvas();
        canvas.set_zoom(1.0);
        const QPoint widget_point = canvas.widget_position_for_document_point(at);
        QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, widget_point);
        QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, widget_point);
        QCoreApplication::processEvents();
        auto* editor = canvas.findChild<QTextEdit*>(QStringLiteral("inlineTextEditor"));
        // Null tells the caller that the click opened no editor, before any key is sent.
        if (editor == nullptr) {
            return nullptr;
        }
        if (prepare) {
            prepare(*editor);
        }
        // The character travels in the event's text, so the key code can stay unknown. One event
        // is sent per UTF-16 unit, which is enough for the plain words used here; a character
        // outside the basic plane would arrive as two halves.
        for (const QChar character : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
            QCoreApplication::sendEvent(editor, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(character));
            QCoreApplication::sendEvent(editor, &release);
        }
        QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
        QCoreApplication::processEvents();
        // Answers the topmost layer whatever it is. Had the commit made none, this would be an
        // older layer, so callers check that they were given a text layer before comparing
        // anything.
        return &document().layers().back();
    }

    std::vector<QString> warnings;

private:
    // Starts an unattended run and processes events until it has ended.
    [[nodiscard]] bool run_to_end(const QString& source, const QString& name) {
        ScriptEngineHost::RunOptions options;
        options.name = name;
        // An unattended run does not bring up the panel of a running script, which could otherwise
        // appear over the window under test.
        options.unattended = true;
        if (!host_.run_source(source, options)) {
            return false;
        }
        QElapsedTimer clock;
        clock.start();
        // Ends with the run or after 20 seconds, so a script that never finishes fails the test
        // instead of hanging it. The run is looked at once more after a last round of events, and
        // that decides the answer.
        while (host_.run() != nullptr && clock.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        QCoreApplication::processEvents();
        return host_.run() == nullptr;
    }

    // The harness has to stay the first member: host_ is a reference into its window, and the
    // constructor's initialiser reads it. It is also destroyed last, after the probe and the
    // handler.
    test::WindowHarness harness_;
    ScriptEngineHost& host_;
    QAction probe_;
    std::function<void()> on_probe_;
    std::int64_t session_id_ = 0;
};

// Keeps the entries whose key begins with velmor.text, the bare key with the text itself included.
// Other entries are left out, so that two layers made in different ways are compared by their text
// settings alone.
[[nodiscard]] Metadata text_metadata(const Layer& layer) {
    Metadata out;
    for (const auto& [key, value] : layer.metadata()) {
        if (key.starts_with("velmor.text")) {
            out.emplace(key, value);
        }
    }
    return out;
}

// The text the Type tool makes and the text a script makes with the same
// settings are the same layer: metadata, bounds and ink.
TEST(ScriptHostTextLayers, AScriptMadeLayerEqualsTheSameTextTyped) {
    struct Case {
        const char* name;
        QString text;
        QString family;  // empty: the editor's own
        QPoint at;
    };
    const Case cases[] = {
        {"plain word", QStringLiteral("Hello"), QString(), {100, 200}},
        {"two words in Liberation Serif", QStringLiteral("Ink test"), QStringLiteral("Liberation Serif"), {40, 90}},
        {"Noto Sans near the right edge", QStringLiteral("Qy"), QStringLiteral("Noto Sans"), {900, 500}},
        {"two words in the editor's family", QStringLiteral("Ink test"), QString(), {40, 90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The typed layer's properties are copied into these locals because its window is
        // destroyed at the end of the inner block. Only then is the scripted window made, so the
        // two never compete for activation.
        Metadata typed_metadata;
        Rect typed_bounds;
        int typed_ink = 0;
        std::vector<std::uint8_t> typed_pixels;
        {
            ScriptedText typed;
            const Layer* layer = typed.type(c.at, c.text, [&](QTextEdit& editor) {
                // As the font picker applies a family to the open editor.
                if (!c.family.isEmpty()) {
                    // The family is applied to the open editor before the first key, so every
                    // typed character gets it. The new layout comes second, since it has to
                    // measure with the new font.
                    typed.window().apply_text_family_to_editor(editor, c.family);
                    typed.window().relayout_text_editor(&editor, true);
                }
            });
            ASSERT_NE(layer, nullptr);
            ASSERT_TRUE(layer_is_text(*layer));
            typed_metadata = text_metadata(*layer);
            typed_bounds = layer->bounds();
            typed_ink = opaque_pixels(*layer);
            typed_pixels = layer->pixels().const_bytes();
        }
        ScriptedText scripted;
        // The Type click above is made at 100 %.
        scripted.window().active_canvas()->set_zoom(1.0);
        TextLayerParams params;
        params.text = c.text;
        params.font = c.family;
        // The script's position is the very document point that was clicked, so equal bounds show
        // that both routes place the text alike.
        params.x = c.at.x();
        params.y = c.at.y();
        const auto [id, made] = scripted.add(params);
        ASSERT_TRUE(made);
        const Layer* layer = scripted.layer(id);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(text_metadata(*layer), typed_metadata);
        EXPECT_EQ(layer->bounds(), typed_bounds);
        // The same metadata draws the same pixels, however the text came.
        EXPECT_GT(typed_ink, 0);
        // Both ranges are given with their ends, so buffers of different length compare as unequal
        // and neither is read past its end.
        EXPECT_TRUE(std::equal(typed_pixels.begin(), typed_pixels.end(), layer->pixels().const_bytes().begin(),
                               layer->pixels().const_bytes().end()));
        EXPECT_EQ(scripted.document().active_layer_id(), id);
    }
}

// A run keeps the glyph outlines its texts drew, face by face: a later text
// of the run draws the pixels it draws alone in a run of its own.
TEST(ScriptHostTextLayers, ALaterTextOfARunDrawsAsItDrawsAlone) {
    struct Case {
        const char* name;
        QString family;
        double size;
        bool bold;
    };
    const Case cases[] = {
        {"the editor's family", QString(), 0, false},
        {"Liberation Serif at 31 px, bold", QStringLiteral("Liberation Serif"), 31, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextLayerParams first;
        first.font = c.family;
        first.size = c.size;
        first.bold = c.bold;
        first.x = 40;
        first.y = 90;
        // This text shares the letters n, k, t, e and s with the last one, "Ink test". Those are
        // the glyphs for which something kept from an earlier text could be used again.
        first.text = QStringLiteral("Tinkers test");
        // The same glyphs in another face and size, then in the first face again.
        TextLayerParams other = first;
        other.font = QStringLiteral("Liberation Sans");
        other.size = 20;
        // The weight is turned round as well, so the middle text differs from the first in family,
        // size and weight while it draws the same letters. An outline taken from the wrong face
        // would show in its pixels.
        other.bold = !c.bold;
        other.y = 200;
        TextLayerParams again = first;
        again.text = QStringLiteral("Ink test");
        again.y = 300;
        ScriptedText batch;
        std::vector<std::pair<std::uint64_t, bool>> made;
        // All three texts are made in one call of one run. Using add for each would start three
        // runs, and nothing kept for a run would be shared between them.
        batch.in_script([&] {
            for (const TextLayerParams* params : {&first, &other, &again}) {
                made.push_back(batch.host().add_text_layer(batch.session_id(), *params));
            }
        });
        ASSERT_EQ(made.size(), 3U);
        // The editors of the run are gone from the canvas once deleted, and
        // none answers for an open one before.
        CanvasWidget& canvas = *batch.window().active_canvas();
        EXPECT_EQ(canvas.findChild<QTextEdit*>(QStringLiteral("inlineTextEditor")), nullptr);
        // Deletions requested with deleteLater are carried out here by hand. Outside a running
        // event loop processEvents can leave them queued, and the children would still be found.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(canvas.findChildren<QTextEdit*>().isEmpty());
        // The first text has nothing before it to draw from, so only the second and third are
        // compared. Index 1 stands for `other` and index 2 for `again`.
        for (const std::size_t i : {std::size_t{1}, std::size_t{2}}) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(made[i].second);
            // A fresh window and run for each comparison, so the expected pixels cannot come from
            // anything the batch has kept.
            ScriptedText alone;
            const auto [alone_id, alone_made] = alone.add(i == 1 ? other : again);
            ASSERT_TRUE(alone_made);
            const Layer* expected = alone.layer(alone_id);
            const Layer* layer = batch.layer(made[i].first);
            ASSERT_NE(expected, nullptr);
            ASSERT_NE(layer, nullptr);
            EXPECT_EQ(text_metadata(*layer), text_metadata(*expected));
            EXPECT_EQ(layer->bounds(), expected->bounds());
            EXPECT_GT(opaque_pixels(*expected), 0);
            EXPECT_TRUE(layer->pixels().const_bytes() == expected->pixels().const_bytes());
        }
    }
}

// A script's new text is laid out by an editor kept off the canvas; the
// editor a person sees stays the reference. Both make the same layer: id,
// name, place in the stack, every metadata entry, bounds and pixels.
TEST(ScriptHostTextLayers, TheEditorOffTheCanvasMakesTheLayerOfTheShownEditor) {
    // The two runs leave different things out: red names no size and blue no family. The case that
    // uses them therefore also covers what a run takes from the text around it.
    TextRunParams red;
    red.text = QStringLiteral("Red ");
    red.font = QStringLiteral("Liberation Serif");
    red.bold = true;
    red.color = QColor(255, 0, 0);
    red.underline = true;
    TextRunParams blue;
    blue.text = QStringLiteral("blue");
    blue.size = 24;
    blue.italic = true;
    blue.color = QColor(0, 0, 255);
    struct Case {
        const char* name;
        std::function<void(TextLayerParams&)> set;
    };
    const Case cases[] = {
        {"plain word", [](TextLayerParams& p) { p.text = QStringLiteral("Caption 7"); }},
        {"short text larger than the placeholder",
         [](TextLayerParams& p) {
             // A single narrow letter at a large size, so that width and height of the text are
             // far apart from those of an ordinary word.
             p.text = QStringLiteral("i");
             p.size = 220;
         }},
        {"family, size, bold, italic and colour",
         [](TextLayerParams& p) {
             p.text = QStringLiteral("Styled");
             p.font = QStringLiteral("Liberation Sans");
             p.size = 30;
             p.bold = true;
             p.italic = true;
             p.color = QColor(20, 140, 60);
         }},
        {"two lines centred, right to left, with paragraph metrics",
         [](TextLayerParams& p) {
             p.text = QStringLiteral("First line\nSecond");
             p.align = QStringLiteral("center");
             p.direction = QStringLiteral("rtl");
             p.paragraph.start_indent = 12;
             p.paragraph.space_before = 6;
         }},
        {"paragraph box, justified",
         [](TextLayerParams& p) {
             p.text = QStringLiteral("Words that wrap inside a narrow box of text");
             p.box_width = 180;
             p.box_height = 160;
             p.align = QStringLiteral("justifyLeft");
         }},
        {"vertical", [](TextLayerParams& p) {
             p.text = QStringLiteral("Up");
             p.orientation = QStringLiteral("vertical");
         }},
        {"runs", [&](TextLayerParams& p) {
             // The size of the layer serves the red run, which names none; the blue run brings its
             // own 24.
             p.size = 40;
             p.runs = {red, blue};
         }},
        {"area", [](TextLayerParams& p) {
             p.text = QStringLiteral("Inside the triangle");
             p.area = closed_polygon({{100, 100}, {400, 100}, {250, 380}});
         }},
        {"a character the font lacks", [](TextLayerParams& p) {
             // The snowman has to be drawn by some other font than the one named, so both editors
             // must settle on the same substitute to give equal pixels.
             p.text = QStringLiteral("A \u2603 B");
             p.font = QStringLiteral("Liberation Serif");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextLayerParams params;
        params.x = 60;
        params.y = 140;
        // Runs after the common position has been set, so a case may override that too.
        c.set(params);
        ScriptedText shown;
        // This switch is the only difference between the two windows. The second one keeps the
        // default, under which the editor stays off the canvas.
        shown.host().set_new_text_on_canvas(true);
        const auto [shown_id, shown_made] = shown.add(params);
        ASSERT_TRUE(shown_made);
        ScriptedText off;
        const auto [off_id, off_made] = off.add(params);
        ASSERT_TRUE(off_made);
        // Both windows start with the same blank document, so the same sequence of calls has to
        // hand out the same layer id. A route that used up an extra id would show here.
        EXPECT_EQ(off_id, shown_id);
        const Layer* expected = shown.layer(shown_id);
        const Layer* layer = off.layer(off_id);
        ASSERT_NE(expected, nullptr);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->name(), expected->name());
        EXPECT_EQ(layer->metadata(), expected->metadata());
        EXPECT_EQ(layer->bounds(), expected->bounds());
        EXPECT_EQ(layer->pixels().format(), expected->pixels().format());
        // Without ink in the reference, the comparison of bytes below could pass on two empty
        // layers.
        EXPECT_GT(opaque_pixels(*expected), 0);
        EXPECT_TRUE(layer->pixels().const_bytes() == expected->pixels().const_bytes());
        EXPECT_EQ(off.document().layers().size(), shown.document().layers().size());
        EXPECT_EQ(off.document().active_layer_id(), shown.document().active_layer_id());
        EXPECT_EQ(off.undo_steps(), shown.undo_steps());
        EXPECT_EQ(off.history().current_label, shown.history().current_label);
    }
}

TEST(ScriptHostTextLayers, NewLayersTakeTheirParameters) {
    using Run = ScriptEngineHost::TextRunInfo;
    struct Case {
        const char* name;
        std::function<void(TextLayerParams&)> set;
        Metadata expected;  // keys that must hold these values
        // May be left empty; the test then skips reading the runs back.
        std::function<void(const Run&)> first_run;
    };
    const Case cases[] = {
        {"plain text", [](TextLayerParams& p) { p.text = QStringLiteral("Plain"); },
         {{"velmor.text", "Plain"}, {"velmor.text.flow", "point"}}, {}},
        {"family, size, bold, italic and colour",
         [](TextLayerParams& p) {
             p.text = QStringLiteral("Styled");
             p.font = QStringLiteral("Liberation Sans");
             p.size = 30;
             p.bold = true;
             p.italic = true;
             p.color = QColor(255, 0, 0);
         },
         {{"velmor.text", "Styled"}, {"velmor.text.font", "Liberation Sans"}},
         [](const Run& run) {
             EXPECT_EQ(run.font, QStringLiteral("Liberation Sans"));
             EXPECT_DOUBLE_EQ(run.size, 30);
             EXPECT_TRUE(run.bold);
             EXPECT_TRUE(run.italic);
             EXPECT_EQ(QColor(run.color), QColor(255, 0, 0));
         }},
        {"not bold, not italic",
         [](TextLayerParams& p) {
             p.text = QStringLiteral("Upright");
             p.font = QStringLiteral("Liberation Serif");
         },
         {{"velmor.text", "Upright"}},
         [](const Run& run) {
             // Neither flag was set in the parameters, so this fixes what an unset weight and
             // slant come to.
             EXPECT_FALSE(run.bold);
             EXPECT_FALSE(run.italic);
         }},
        {"paragraph box",
         [](TextLayerParams& p) {
             p.text = QStringLiteral("In a box");
             // The box is given in numbers, but the metadata holds text, hence the expected "300"
             // and "120". A box also turns the flow from "point" into "box".
             p.box_width = 300;
             p.box_height = 120;
         },
         {{"velmor.text.flow", "box"}, {"velmor.text.box_width", "300"}, {"velmor.text.box_height", "120"}}, {}},
        {"vertical",
         [](TextLayerParams& p) {
             p.text = QStringLiteral("Up");
             p.orientation = QStringLiteral("vertical");
         },
         {{"velmor.text.orientation", "vertical"}}, {}},
        {"an unknown orientation changes nothing",
         [](TextLayerParams& p) {
             p.text = QStringLiteral("Flat");
             // An unknown name does not stop the layer from being made. The expected empty value
             // is met by a missing key too, since meta answers an empty string for it.
             p.orientation = QStringLiteral("diagonal");
         },
         {{"velmor.text", "Flat"}, {"velmor.text.orientation", ""}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedText s;
        TextLayerParams params;
        params.x = 50;
        params.y = 60;
        // The case fills in its parameters last, over the position that all cases share.
        c.set(params);
        const auto [id, made] = s.add(params);
        ASSERT_TRUE(made);
        const Layer* layer = s.layer(id);
        ASSERT_NE(layer, nullptr);
        for (const auto& [key, value] : c.expected) {
            EXPECT_EQ(meta(*layer, key.c_str()), value) << key;
        }
        EXPECT_GT(opaque_pixels(*layer), 0);
        if (c.first_run) {
            const auto runs = s.host().text_layer_runs(s.session_id(), id);
            // The list must hold at least one run before front is called, as front on an empty
            // vector is undefined.
            ASSERT_FALSE(runs.empty());
            c.first_run(runs.front());
        }
    }
}

TEST(ScriptHostTextLayers, AlignmentDirectionAndParagraphMetricsReachTheLayer) {
    ScriptedText s;
    TextLayerParams params;
    params.text = QStringLiteral("First line\nSecond line");
    params.x = 20;
    params.y = 30;
    params.box_width = 400;
    params.box_height = 200;
    params.align = QStringLiteral("justifyCenter");
    // Alignment and direction are set together, so the test also shows that a right-to-left text
    // reads back with the alignment name it was given.
    params.direction = QStringLiteral("rtl");
    params.paragraph.start_indent = 12;
    params.paragraph.space_before = 6;
    const auto [id, made] = s.add(params);
    ASSERT_TRUE(made);
    EXPECT_EQ(s.host().text_layer_align(s.session_id(), id), QStringLiteral("justifyCenter"));
    EXPECT_EQ(s.host().text_layer_direction(s.session_id(), id), QStringLiteral("rtl"));
    const TextParagraphMetrics metrics = s.host().text_layer_paragraph(s.session_id(), id);
    EXPECT_DOUBLE_EQ(metrics.start_indent.value_or(-1), 12);
    EXPECT_DOUBLE_EQ(metrics.space_before.value_or(-1), 6);
    // The first-line indent was not among the parameters, yet it reads back as a real 0. The
    // fallback of -1 would reveal a metric that is absent.
    EXPECT_DOUBLE_EQ(metrics.first_line_indent.value_or(-1), 0);
    EXPECT_EQ(s.host().text_layer_box(s.session_id(), id), QSize(400, 200));
}

TEST(ScriptHostTextLayers, RunsCarryTheirFormatsIntoTheLayer) {
    ScriptedText s;
    TextLayerParams params;
    params.x = 10;
    params.y = 100;
    // The size for runs that name none: red is read back at 40, while blue replaces it with its
    // own 24.
    params.size = 40;
    TextRunParams red;
    red.text = QStringLiteral("Red ");
    red.font = QStringLiteral("Liberation Serif");
    red.bold = true;
    red.color = QColor(255, 0, 0);
    red.underline = true;
    TextRunParams blue;
    blue.text = QStringLiteral("blue");
    blue.size = 24;
    blue.italic = true;
    blue.color = QColor(0, 0, 255);
    blue.caps = 2;
    blue.ligatures = false;
    params.runs = {red, blue};
    params.text = QStringLiteral("ignored because of the runs");
    const auto [id, made] = s.add(params);
    ASSERT_TRUE(made);
    EXPECT_EQ(s.host().text_layer_text(s.session_id(), id), QStringLiteral("Red blue"));
    const auto runs = s.host().text_layer_runs(s.session_id(), id);
    // The size is asserted before the two elements are used, so a merged or split run ends the
    // test here and not with a read out of range.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].text, QStringLiteral("Red "));
    EXPECT_EQ(runs[0].font, QStringLiteral("Liberation Serif"));
    EXPECT_DOUBLE_EQ(runs[0].size, 40);
    EXPECT_TRUE(runs[0].bold);
    EXPECT_FALSE(runs[0].italic);
    EXPECT_EQ(QColor(runs[0].color), QColor(255, 0, 0));
    EXPECT_TRUE(runs[0].styles.underline);
    // Red says nothing about ligatures and has them on, so they are off only where a run switches
    // them off, as blue does.
    EXPECT_TRUE(runs[0].styles.ligatures);
    EXPECT_EQ(runs[1].text, QStringLiteral("blue"));
    // The run without a family keeps the base format's, which the first run's family set.
    EXPECT_EQ(runs[1].font, QStringLiteral("Liberation Serif"));
    EXPECT_DOUBLE_EQ(runs[1].size, 24);
    // Bold and underline of the first run do not spill over into the second. Its family is the
    // exception, for the reason given above.
    EXPECT_FALSE(runs[1].bold);
    EXPECT_TRUE(runs[1].italic);
    EXPECT_EQ(QColor(runs[1].color), QColor(0, 0, 255));
    EXPECT_EQ(runs[1].styles.caps, 2);
    EXPECT_FALSE(runs[1].styles.ligatures);
    EXPECT_FALSE(runs[1].styles.underline);
}

TEST(ScriptHostTextLayers, OneRunMakesTheScriptStepAndTheTypeStep) {
    ScriptedText s;
    const int before = s.undo_steps();
    TextLayerParams params;
    params.text = QStringLiteral("Steps");
    const auto made = s.add(params);
    ASSERT_TRUE(made.second);
    // An undo state keeps the label it had while current. After two steps the script's label is
    // therefore on the newest undo state, and the editor's "Type" is on the current one.
    ASSERT_EQ(s.undo_steps(), before + 2);
    EXPECT_EQ(s.history().undo_states.back().label, QStringLiteral("Script: edit.js"));
    EXPECT_EQ(s.history().current_label, QStringLiteral("Type"));
}

// The Layers panel holds a row for every layer, the active one current, and
// no panel refresh is left waiting.
void expect_panel_follows_document(ScriptedText& s, const char* when) {
    SCOPED_TRACE(when);
    MainWindow& window = s.window();
    // A depth above zero would mean that refreshes are still being held back, and the rows checked
    // below could be out of date.
    EXPECT_EQ(window.deferred_panel_refresh_depth(), 0);
    LayerListWidget* list = window.layer_list();
    ASSERT_NE(list, nullptr);
    for (const Layer& layer : s.document().layers()) {
        EXPECT_NE(list->item_for_layer_id(layer.id()), nullptr) << layer.name();
    }
    const std::optional<std::uint64_t> active = s.document().active_layer_id();
    // Asserted because the optional is dereferenced next. An assertion in this helper returns only
    // from the helper; the calling test carries on.
    ASSERT_TRUE(active.has_value());
    EXPECT_EQ(list->currentItem(), list->item_for_layer_id(*active));
    // The History panel lists every step, the newest current.
    ASSERT_NE(window.history_panel(), nullptr);
    const QListWidget& steps = *window.history_panel()->list();
    const SessionHistory& history = s.history();
    // One row for each state to undo, one for the current state and one for each state to redo.
    // With two undo states and nothing to redo that makes 3 rows, the current one at index 2.
    ASSERT_EQ(steps.count(), static_cast<int>(history.undo_states.size() + 1 + history.redo_states.size()));
    EXPECT_EQ(steps.currentRow(), static_cast<int>(history.undo_states.size()));
    EXPECT_EQ(steps.item(steps.currentRow())->text(), history.current_label);
    // Labels may repeat, as "Type" does after several texts, so the state's id is compared as
    // well.
    EXPECT_EQ(history_row_state_id(*steps.item(steps.currentRow())), history.current_id);
}

// A run's new text layers refresh the panels once for the lot, yet the next
// member of another kind (also one a timer calls) and the run's end find
// them current.
TEST(ScriptHostTextLayers, PanelsFollowARunsNewTextAtItsNextOtherCallAndAtItsEnd) {
    ScriptedText s;
    // Tells the two probe calls apart: the first is made directly by the script, the second by its
    // timer.
    int probes = 0;
    const std::size_t before = s.document().layers().size();
    // The probe fires after 'Two' and again in the timer after 'Three', so it should find 2 and
    // then 3 new layers. 'Four' is added after the last probe, which leaves its refresh to the end
    // of the run.
    ASSERT_TRUE(s.run_probing(QStringLiteral("var d = app.activeDocument;"
                                             "d.addTextLayer('One', {x: 40, y: 80});"
                                             "d.addTextLayer('Two', {x: 40, y: 200});"
                                             "probe.trigger();"
                                             "d.addTextLayer('Three', {x: 40, y: 320});"
                                             "setTimeout(function () {"
                                             "  probe.trigger();"
                                             "  d.addTextLayer('Four', {x: 40, y: 440});"
                                             "}, 1);"),
                              [&] {
                                  ++probes;
                                  expect_panel_follows_document(s, probes == 1 ? "next call" : "timer");
                                  EXPECT_EQ(s.document().layers().size(), before + (probes == 1 ? 2 : 3));
                              }));
    // Guards against a timer that never fired, in which case the checks inside it would have been
    // skipped silently.
    EXPECT_EQ(probes, 2);
    ASSERT_EQ(s.document().layers().size(), before + 4);
    expect_panel_follows_document(s, "run's end");
}

TEST(ScriptHostTextLayers, NothingToShowMakesNoLayer) {
    struct Case {
        const char* name;
        std::function<void(ScriptedText&, TextLayerParams&)> set;
    };
    const Case cases[] = {
        {"empty text", [](ScriptedText&, TextLayerParams& p) { p.text.clear(); }},
        {"a session that does not exist", [](ScriptedText&, TextLayerParams& p) { p.text = QStringLiteral("x"); }},
    };
    // Counted by index because the second case is set apart by its target session and not by its
    // parameters.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        ScriptedText s;
        TextLayerParams params;
        cases[i].set(s, params);
        const std::size_t layers = s.document().layers().size();
        // Starts as the opposite of the expected answer, so the test fails if the host call did
        // not happen.
        std::pair<std::uint64_t, bool> made{1, true};
        // An id well beyond the open document's stands for the missing session. The layer count
        // below is that of the open document, which must not receive the text in its place.
        const std::int64_t target = i == 1 ? s.session_id() + 1000 : s.session_id();
        s.in_script([&] { made = s.host().add_text_layer(target, params); });
        EXPECT_FALSE(made.second);
        EXPECT_EQ(s.document().layers().size(), layers);
        // A refused text must not leave an editor open on the canvas, where it would take the
        // person's next input.
        EXPECT_EQ(s.window().active_canvas()->findChild<QTextEdit*>(QStringLiteral("inlineTextEditor")), nullptr);
    }
}

// Refusals before the editor opens leave the layer and the history alone.
TEST(ScriptHostTextLayers, EditsOfLayersThatAreNotEditableTextAreRefusedWithoutAStep) {
    struct Case {
        const char* name;
        // Prepares the layer to be refused and answers its id. It gets the id of a finished text
        // layer, which a case may alter or ignore in favour of another layer.
        std::function<std::uint64_t(ScriptedText&, std::uint64_t text_id)> target;
    };
    const Case cases[] = {
        {"missing layer", [](ScriptedText&, std::uint64_t) { return std::uint64_t{9999}; }},
        {"pixel layer",
         [](ScriptedText& s, std::uint64_t) {
             return s.document().add_layer(Layer(5000, "pixels", PixelBuffer(4, 4, PixelFormat::rgba8())))->id();
         }},
        {"geometry protected, even when false",
         [](ScriptedText& s, std::uint64_t id) {
             // The entry protects the layer by being there; its value is not looked at.
             s.document().find_layer(id)->metadata()["velmor.text.geometry_protected"] = "false";
             return id;
         }},
        {"image pixels locked",
         [](ScriptedText& s, std::uint64_t id) {
             set_layer_locks_image_pixels(*s.document().find_layer(id), true);
             return id;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedText s;
        TextLayerParams params;
        params.text = QStringLiteral("Keep");
        const auto [text_id, made] = s.add(params);
        ASSERT_TRUE(made);
        const std::uint64_t target = c.target(s, text_id);
        // Taken after the case has altered the layer, so its own changes do not count as changes
        // by the setters. A missing layer gives an empty map, which is not compared later.
        const Metadata before = s.layer(target) != nullptr ? s.layer(target)->metadata() : Metadata();
        // Also counted at this point, so the two steps of the text made above are left out.
        const int steps = s.undo_steps();
        std::vector<bool> results;
        s.in_script([&] {
            const std::int64_t id = s.session_id();
            results.push_back(s.host().set_text_layer_text(id, target, QStringLiteral("Changed")));
            results.push_back(s.host().set_text_layer_direction(id, target, QStringLiteral("rtl")));
            results.push_back(s.host().set_text_layer_align(id, target, QStringLiteral("center")));
            results.push_back(s.host().rerender_text_layer(id, target));
            // The general route with a body that does nothing. It has to refuse by the state of
            // the layer alone, since the edit itself offers no ground for it.
            results.push_back(s.host().edit_text_layer_session(id, target, "layer.test", [](QTextEdit&) {}, {}));
        });
        // Comparing with a list of five also catches a handler that broke off before its last
        // call.
        EXPECT_EQ(results, std::vector<bool>(5, false));
        EXPECT_EQ(s.undo_steps(), steps);
        if (s.layer(target) != nullptr) {
            EXPECT_EQ(s.layer(target)->metadata(), before);
        }
    }
}

TEST(ScriptHostTextLayers, SettersCheckTheirArgumentsFirst) {
    ScriptedText s;
    TextLayerParams params;
    params.text = QStringLiteral("Checks");
    params.x = 100;
    params.y = 100;
    const auto [id, made] = s.add(params);
    ASSERT_TRUE(made);
    // A second layer that holds no text, to show that a request with nothing to do still depends
    // on the kind of layer.
    const std::uint64_t pixel_id =
        s.document().add_layer(Layer(5000, "pixels", PixelBuffer(4, 4, PixelFormat::rgba8())))->id();

    // The layer stands at about (100, 100), so an x of -999999 becomes about -1000099 when counted
    // from the text's own place. The handles move with the anchor to keep the outline straight.
    VectorPath far_area = closed_polygon({{0, 0}, {100, 0}, {100, 100}});
    // Acceptable as given; shifted by the layer's place it would leave the range.
    far_area.subpaths[0].anchors[0].x = far_area.subpaths[0].anchors[0].in_x = far_area.subpaths[0].anchors[0].out_x =
        -999999;
    VectorPath long_path;
    {
        PathSubpath open;
        // Makes anchors 0 to 4096, the same numbers as in the range passed along with the path, so
        // that it is their count that is at fault.
        for (int i = 0; i < 4097; ++i) {
            PathAnchor anchor;
            anchor.x = anchor.in_x = anchor.out_x = i;
            anchor.y = anchor.in_y = anchor.out_y = 10;
            open.anchors.push_back(anchor);
        }
        long_path.subpaths.push_back(open);
    }
    struct Case {
        const char* name;
        // The lambdas take the host and the session as parameters, while the layer ids are
        // captured by value when the table is built.
        std::function<bool(ScriptEngineHost&, std::int64_t)> call;
        bool expected;
    };
    // Two cases expect true without any change: the orientation the layer already has, and an
    // empty set of metrics. Put to the pixel layer, the same requests answer false, so the layer
    // is checked before a request counts as already met.
    const std::vector<Case> cases = {
        {"orientation name", [id](auto& h, auto doc) { return h.set_text_layer_orientation(doc, id, "Vertical"); },
         false},
        {"orientation it already has", [id](auto& h, auto doc) {
             return h.set_text_layer_orientation(doc, id, "horizontal");
         }, true},
        {"same orientation on a pixel layer", [pixel_id](auto& h, auto doc) {
             return h.set_text_layer_orientation(doc, pixel_id, "horizontal");
         }, false},
        {"direction name", [id](auto& h, auto doc) { return h.set_text_layer_direction(doc, id, "RTL"); }, false},
        {"no paragraph metric", [id](auto& h, auto doc) { return h.set_text_layer_paragraph(doc, id, {}); }, true},
        {"no paragraph metric on a pixel layer",
         [pixel_id](auto& h, auto doc) { return h.set_text_layer_paragraph(doc, pixel_id, {}); }, false},
        {"open area", [id](auto& h, auto doc) {
             VectorPath open = closed_polygon({{0, 0}, {50, 0}, {50, 50}});
             // The polygon is built closed and then opened, so the missing closure is the only
             // thing wrong with this area.
             open.subpaths[0].closed = false;
             return h.set_text_layer_area(doc, id, open);
         }, false},
        {"area out of range in the text's own coordinates",
         [id, far_area](auto& h, auto doc) { return h.set_text_layer_area(doc, id, far_area); }, false},
        {"path of 4097 anchors", [id, long_path](auto& h, auto doc) {
             return h.set_text_layer_path(doc, id, TextPathFrame{long_path, {0, 4096}});
         }, false},
        {"area on a missing layer", [](auto& h, auto doc) {
             return h.set_text_layer_area(doc, 9999, closed_polygon({{0, 0}, {50, 0}, {50, 50}}));
         }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int steps = s.undo_steps();
        // Begins as the opposite of what is expected, so a call that never took place cannot pass.
        bool result = !c.expected;
        s.in_script([&] { result = c.call(s.host(), s.session_id()); });
        EXPECT_EQ(result, c.expected);
        // Holds for the accepted requests as well: what changes nothing must not open a step. One
        // text layer serves all cases, which works only because none of them alters it.
        EXPECT_EQ(s.undo_steps(), steps);
        EXPECT_EQ(s.host().text_layer_text(s.session_id(), id), QStringLiteral("Checks"));
    }
}

// Each setter opens the layer in the editor, changes it and commits it:
// the layer keeps its id and shows the change in its metadata and ink.
TEST(ScriptHostTextEdits, SettersChangeTheLayerThroughTheEditor) {
    using Check = std::function<void(ScriptedText&, const Layer&)>;
    struct Case {
        const char* name;
        std::function<bool(ScriptEngineHost&, std::int64_t, std::uint64_t)> edit;
        Check check;
    };
    const Case cases[] = {
        {"text", [](auto& h, auto doc, auto id) { return h.set_text_layer_text(doc, id, "Bye now"); },
         [](ScriptedText& s, const Layer& layer) {
             EXPECT_EQ(meta(layer, "velmor.text"), "Bye now");
             const auto runs = s.host().text_layer_runs(s.session_id(), layer.id());
             ASSERT_EQ(runs.size(), 1u);
             // The old first character's format: red bold Liberation Serif at 40.
             EXPECT_EQ(runs[0].font, QStringLiteral("Liberation Serif"));
             EXPECT_DOUBLE_EQ(runs[0].size, 40);
             EXPECT_TRUE(runs[0].bold);
             EXPECT_EQ(QColor(runs[0].color), QColor(255, 0, 0));
             // The underline belonged to the second run, "words". Its absence shows that the
             // format comes from the start of the old text and not from its end.
             EXPECT_FALSE(runs[0].styles.underline);
         }},
        {"runs",
         [](auto& h, auto doc, auto id) {
             TextRunParams a;
             a.text = QStringLiteral("One ");
             a.italic = true;
             TextRunParams b;
             b.text = QStringLiteral("Two");
             b.font = QStringLiteral("Liberation Mono");
             b.size = 20;
             b.color = QColor(0, 0, 255);
             return h.set_text_layer_runs(doc, id, {a, b}, "layer.setTextRuns");
         },
         [](ScriptedText& s, const Layer& layer) {
             EXPECT_EQ(meta(layer, "velmor.text"), "One Two");
             const auto runs = s.host().text_layer_runs(s.session_id(), layer.id());
             ASSERT_EQ(runs.size(), 2u);
             EXPECT_TRUE(runs[0].italic);
             // The first new run names no family and keeps that of the layer, while the second
             // brings its own along with its own size and colour.
             EXPECT_EQ(runs[0].font, QStringLiteral("Liberation Serif"));
             EXPECT_EQ(runs[1].font, QStringLiteral("Liberation Mono"));
             EXPECT_DOUBLE_EQ(runs[1].size, 20);
             EXPECT_EQ(QColor(runs[1].color), QColor(0, 0, 255));
         }},
        {"vertical", [](auto& h, auto doc, auto id) { return h.set_text_layer_orientation(doc, id, "vertical"); },
         [](ScriptedText& s, const Layer& layer) {
             EXPECT_EQ(s.host().text_layer_orientation(s.session_id(), layer.id()), QStringLiteral("vertical"));
             // Stacked upright, "Red words" becomes taller than wide, which shows that the pixels
             // were drawn again and not only the metadata changed.
             EXPECT_GT(layer.bounds().height, layer.bounds().width);
         }},
        {"right to left", [](auto& h, auto doc, auto id) { return h.set_text_layer_direction(doc, id, "rtl"); },
         [](ScriptedText& s, const Layer& layer) {
             EXPECT_EQ(s.host().text_layer_direction(s.session_id(), layer.id()), QStringLiteral("rtl"));
         }},
        {"alignment by any spelling",
         [](auto& h, auto doc, auto id) { return h.set_text_layer_align(doc, id, " JUSTIFYall "); },
         [](ScriptedText& s, const Layer& layer) {
             // Spaces around the name and mixed case are accepted, and the name reads back in its
             // usual spelling. Orientation and direction are stricter: "Vertical" and "RTL" are
             // refused in the test of the arguments.
             EXPECT_EQ(s.host().text_layer_align(s.session_id(), layer.id()), QStringLiteral("justifyAll"));
         }},
        {"paragraph metrics",
         [](auto& h, auto doc, auto id) {
             TextParagraphMetrics metrics;
             metrics.first_line_indent = 10;
             metrics.end_indent = 4;
             metrics.space_after = 8;
             return h.set_text_layer_paragraph(doc, id, metrics);
         },
         [](ScriptedText& s, const Layer& layer) {
             const TextParagraphMetrics metrics = s.host().text_layer_paragraph(s.session_id(), layer.id());
             EXPECT_DOUBLE_EQ(metrics.first_line_indent.value_or(-1), 10);
             EXPECT_DOUBLE_EQ(metrics.end_indent.value_or(-1), 4);
             EXPECT_DOUBLE_EQ(metrics.space_after.value_or(-1), 8);
             EXPECT_DOUBLE_EQ(metrics.start_indent.value_or(-1), 0);
         }},
        {"flow area",
         [](auto& h, auto doc, auto id) {
             // A rectangle of 400 by 300 in document coordinates with the text's own position
             // inside it, wide enough for some ink to be drawn.
             return h.set_text_layer_area(doc, id, closed_polygon({{100, 100}, {500, 100}, {500, 400}, {100, 400}}));
         },
         [](ScriptedText&, const Layer& layer) { EXPECT_FALSE(meta(layer, "velmor.text.area").empty()); }},
        {"text path",
         [](auto& h, auto doc, auto id) {
             // Two points and a cleared flag give one straight line from (50, 300) to (700, 300).
             // The range {0, 1} runs from its first anchor to its second.
             VectorPath path = closed_polygon({{50, 300}, {700, 300}});
             path.subpaths[0].closed = false;
             return h.set_text_layer_path(doc, id, TextPathFrame{path, {0, 1}});
         },
         [](ScriptedText&, const Layer& layer) { EXPECT_FALSE(meta(layer, "velmor.text.path").empty()); }},
        {"render again", [](auto& h, auto doc, auto id) { return h.rerender_text_layer(doc, id); },
         [](ScriptedText&, const Layer& layer) { EXPECT_EQ(meta(layer, "velmor.text"), "Red words"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own window and text, so that no setter starts from the result of
        // another.
        ScriptedText s;
        TextLayerParams params;
        params.x = 100;
        params.y = 200;
        params.font = QStringLiteral("Liberation Serif");
        params.size = 40;
        params.bold = true;
        params.color = QColor(255, 0, 0);
        // The first run sets nothing and shows the base format; the second adds an underline and
        // green. The difference lets a case tell which of the two a setter took its format from.
        TextRunParams first;
        first.text = QStringLiteral("Red ");
        TextRunParams second;
        second.text = QStringLiteral("words");
        second.underline = true;
        second.color = QColor(0, 128, 0);
        params.runs = {first, second};
        const auto [id, made] = s.add(params);
        ASSERT_TRUE(made);
        // Compared again afterwards: an edit has to change the layer in place and must not add a
        // second one beside it.
        const std::size_t layers = s.document().layers().size();
        const int steps = s.undo_steps();
        bool edited = false;
        s.in_script([&] { edited = c.edit(s.host(), s.session_id(), id); });
        EXPECT_TRUE(edited);
        EXPECT_EQ(s.document().layers().size(), layers);
        const Layer* layer = s.layer(id);
        ASSERT_NE(layer, nullptr);
        EXPECT_TRUE(layer_is_text(*layer));
        EXPECT_GT(opaque_pixels(*layer), 0);
        c.check(s, *layer);
        EXPECT_EQ(s.document().active_layer_id(), id);
        EXPECT_EQ(s.window().active_canvas()->findChild<QTextEdit*>(QStringLiteral("inlineTextEditor")), nullptr);
        // The script's step, then the editor's own (none when nothing changed).
        EXPECT_GE(s.undo_steps(), steps + 1);
        EXPECT_LE(s.undo_steps(), steps + 2);
        // With two steps the order matters as well. The script's step must lie beneath the
        // editor's, so a first undo takes back the text change alone.
        if (s.undo_steps() == steps + 2) {
            EXPECT_EQ(s.history().undo_states.back().label, QStringLiteral("Script: edit.js"));
            EXPECT_EQ(s.history().current_label, QStringLiteral("Type"));
        }
    }
}

// However many edits a run makes, the script takes one step of its own;
// each committed change adds the editor's "Type" step after it.
TEST(ScriptHostTextEdits, ManyEditsInOneRunTakeOneScriptStep) {
    ScriptedText s;
    TextLayerParams params;
    params.text = QStringLiteral("Start");
    params.x = 40;
    params.y = 100;
    const auto [id, made] = s.add(params);
    ASSERT_TRUE(made);
    const int steps = s.undo_steps();
    // Collects the answers, so that an edit refused midway is not hidden by a later one that
    // succeeds.
    std::vector<bool> results;
    s.in_script([&] {
        results.push_back(s.host().set_text_layer_text(s.session_id(), id, QStringLiteral("Middle")));
        results.push_back(s.host().set_text_layer_align(s.session_id(), id, QStringLiteral("center")));
        results.push_back(s.host().set_text_layer_text(s.session_id(), id, QStringLiteral("End")));
    });
    EXPECT_EQ(results, std::vector<bool>(3, true));
    EXPECT_EQ(s.host().text_layer_text(s.session_id(), id), QStringLiteral("End"));
    // One step for the script and one "Type" step for each of the three edits.
    EXPECT_EQ(s.undo_steps(), steps + 4);
    int script_steps = 0;
    // The text was made by an earlier run of the same name, whose script label sits at index steps
    // - 1. Starting at steps leaves that one out, so a count of 1 speaks for this run only.
    for (std::size_t i = static_cast<std::size_t>(steps); i < s.history().undo_states.size(); ++i) {
        script_steps += s.history().undo_states[i].label == QLatin1String("Script: edit.js") ? 1 : 0;
    }
    EXPECT_EQ(script_steps, 1);
    EXPECT_EQ(s.history().current_label, QStringLiteral("Type"));
}

// An edit of a layer in a document that is not active switches to it.
TEST(ScriptHostTextEdits, AnEditActivatesTheLayersDocument) {
    ScriptedText s;
    TextLayerParams params;
    params.text = QStringLiteral("Elsewhere");
    const auto [id, made] = s.add(params);
    ASSERT_TRUE(made);
    s.window().add_document_session(Document(300, 200, PixelFormat::rgba8()), QStringLiteral("Other"), QString(),
                                    QString(), MainWindow::SessionActivation::activate, {});
    // Makes sure that the new document really took over; otherwise the check after the edit would
    // prove nothing.
    ASSERT_NE(s.window().session().id, s.session_id());
    bool edited = false;
    s.in_script([&] { edited = s.host().set_text_layer_text(s.session_id(), id, QStringLiteral("Here")); });
    EXPECT_TRUE(edited);
    EXPECT_EQ(s.window().session().id, s.session_id());
    EXPECT_EQ(s.host().text_layer_text(s.session_id(), id), QStringLiteral("Here"));
}

// A script's text is typed through the Type tool's editor, but the person's
// tool, colours and brush settings are not the script's to change.
TEST(ScriptHostTextEdits, AScriptsTextKeepsThePersonsToolSettings) {
    ScriptedText s;
    CanvasWidget& canvas = *s.window().active_canvas();
    s.window().activate_tool(CanvasTool::Brush);
    canvas.set_brush_size(37);
    canvas.set_brush_opacity(40);
    const QColor primary(10, 120, 200);
    canvas.set_primary_color(primary);
    // Only remembered, not set: whatever the canvas started with has to be there after the script.
    const QColor secondary = canvas.secondary_color();
    // Goes through the script's own API and covers both making a text and changing it. Its size of
    // 64 and its red differ from the person's brush size of 37 and primary colour, so a setting
    // that leaked would show.
    ASSERT_TRUE(s.run(QStringLiteral(
        "var t = app.activeDocument.addTextLayer('Agent', {x: 20, y: 30, size: 64, color: '#ff0000',"
        " font: 'Noto Sans', bold: true}); t.text = 'Agent two';")));
    // The new text becomes the active layer, which is how the test finds it without knowing its
    // id.
    ASSERT_EQ(s.host().text_layer_text(s.session_id(), *s.document().active_layer_id()), QStringLiteral("Agent two"));
    EXPECT_EQ(s.window().current_tool(), CanvasTool::Brush);
    EXPECT_EQ(canvas.primary_color(), primary);
    EXPECT_EQ(canvas.secondary_color(), secondary);
    EXPECT_EQ(canvas.brush_size(), 37);
    EXPECT_EQ(canvas.brush_opacity(), 40);

    // On Type Mask a script's text is still a text layer, and the person stays on Type Mask.
    s.window().activate_tool(CanvasTool::TypeMask);
    // Counted again before the second script, which must add exactly one layer even though the
    // person's tool would make a selection mask.
    const std::size_t layers = s.document().layers().size();
    ASSERT_TRUE(s.run(QStringLiteral("app.activeDocument.addTextLayer('Masked?', {x: 10, y: 10, size: 24});")));
    EXPECT_EQ(s.document().layers().size(), layers + 1);
    EXPECT_EQ(s.host().text_layer_text(s.session_id(), *s.document().active_layer_id()), QStringLiteral("Masked?"));
    EXPECT_EQ(s.window().current_tool(), CanvasTool::TypeMask);
}

// A run whose size is below one editor pixel keeps its exact size.
TEST(ScriptHostTextRuns, InsertedRunsSetTheCharacterProperties) {
    ScriptedText s;
    // An editor of its own that belongs to no layer, so the formats can be read directly and
    // nothing is committed.
    QTextEdit editor;
    // The base names a size, weight, style name and colour. Each case changes part of it and
    // checks what is kept.
    QTextCharFormat base;
    base.setProperty(QTextFormat::FontPixelSize, 20);
    base.setFontWeight(QFont::Bold);
    base.setProperty(kTextStyleNameProperty, QStringLiteral("Bold"));
    base.setForeground(QColor(1, 2, 3));
    struct Case {
        const char* name;
        std::function<void(TextRunParams&)> set;
        double zoom;
        std::function<void(const QTextCharFormat&)> check;
    };
    const Case cases[] = {
        {"size 0.2 at zoom 1", [](TextRunParams& r) { r.size = 0.2; }, 1.0,
         [](const QTextCharFormat& f) {
             // 0.2 at zoom 1 stays below one pixel, and the font size is raised to the smallest
             // whole value, 1. The exact size is kept beside it so that it is not lost.
             EXPECT_EQ(f.intProperty(QTextFormat::FontPixelSize), 1);
             EXPECT_DOUBLE_EQ(f.doubleProperty(kTextExactSizeProperty), 0.2);
             EXPECT_EQ(f.stringProperty(kTextStyleNameProperty), QStringLiteral("Bold"));
         }},
        {"size 15 at zoom 0.5", [](TextRunParams& r) { r.size = 15; }, 0.5,
         [](const QTextCharFormat& f) {
             // 15 at zoom 0.5 is 7.5 editor pixels: the font gets the rounded 8, the exact
             // property keeps 7.5.
             EXPECT_EQ(f.intProperty(QTextFormat::FontPixelSize), 8);
             EXPECT_DOUBLE_EQ(f.doubleProperty(kTextExactSizeProperty), 7.5);
         }},
        {"no size keeps the base", [](TextRunParams&) {}, 2.0,
         [](const QTextCharFormat& f) {
             // The base size is already in editor pixels, so the zoom of 2 is not applied to it.
             // No exact size is written either.
             EXPECT_EQ(f.intProperty(QTextFormat::FontPixelSize), 20);
             EXPECT_FALSE(f.hasProperty(kTextExactSizeProperty));
             EXPECT_EQ(f.fontWeight(), QFont::Bold);
             EXPECT_EQ(f.foreground().color(), QColor(1, 2, 3));
         }},
        {"bold false drops the style name", [](TextRunParams& r) { r.bold = false; }, 1.0,
         [](const QTextCharFormat& f) {
             EXPECT_EQ(f.fontWeight(), QFont::Normal);
             // The style name "Bold" would still ask for the bold face, against the normal weight.
             // Italic and a new family drop it for the same reason, while a size or a colour alone
             // has no bearing on the face.
             EXPECT_FALSE(f.hasProperty(kTextStyleNameProperty));
         }},
        {"italic and colour", [](TextRunParams& r) {
             r.italic = true;
             r.color = QColor(0, 128, 0);
         }, 1.0,
         [](const QTextCharFormat& f) {
             EXPECT_TRUE(f.fontItalic());
             EXPECT_EQ(f.foreground().color(), QColor(0, 128, 0));
             EXPECT_FALSE(f.hasProperty(kTextStyleNameProperty));
         }},
        {"family", [](TextRunParams& r) { r.font = QStringLiteral("  Liberation Mono "); }, 1.0,
         [](const QTextCharFormat& f) {
             // The blanks around the name are cut off before it is stored, both as the family
             // shown and among the font's families.
             EXPECT_EQ(f.stringProperty(kTextDisplayFamilyProperty), QStringLiteral("Liberation Mono"));
             EXPECT_TRUE(f.fontFamilies().toStringList().contains(QStringLiteral("Liberation Mono")));
             EXPECT_FALSE(f.hasProperty(kTextStyleNameProperty));
         }},
        {"character styles, ligatures inverted", [](TextRunParams& r) {
             r.caps = 1;
             r.script = 2;
             r.underline = true;
             r.strikethrough = false;
             r.ordinals = true;
             r.fractions = true;
             r.ligatures = false;
             r.contextual_alternates = true;
             r.discretionary_ligatures = true;
             r.swash = true;
             r.stylistic_alternates = true;
             r.titling_alternates = true;
         }, 1.0,
         [](const QTextCharFormat& f) {
             EXPECT_EQ(f.intProperty(kTextCapsProperty), 1);
             EXPECT_EQ(f.intProperty(kTextPositionProperty), 2);
             EXPECT_TRUE(f.boolProperty(kTextUnderlineProperty));
             // An explicit false is stored as a value, which differs from a style left unset: that
             // one leaves no property at all, as the last case shows.
             EXPECT_TRUE(f.hasProperty(kTextStrikethroughProperty));
             EXPECT_FALSE(f.boolProperty(kTextStrikethroughProperty));
             // Ligatures are stored the other way round, as a property that switches them off, so
             // false in the run becomes true here.
             for (const int property : {kTextOrdinalsProperty, kTextFractionsProperty, kTextNoLigaturesProperty,
                                        kTextContextualAlternatesProperty, kTextDiscretionaryLigaturesProperty,
                                        kTextSwashProperty, kTextStylisticAlternatesProperty,
                                        kTextTitlingAlternatesProperty}) {
                 EXPECT_TRUE(f.boolProperty(property)) << property;
             }
             EXPECT_EQ(f.stringProperty(kTextStyleNameProperty), QStringLiteral("Bold"));
         }},
        {"absent styles are left out", [](TextRunParams&) {}, 1.0,
         [](const QTextCharFormat& f) {
             for (const int property : {kTextCapsProperty, kTextPositionProperty, kTextUnderlineProperty,
                                        kTextNoLigaturesProperty, kTextSwashProperty}) {
                 EXPECT_FALSE(f.hasProperty(property)) << property;
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editor.clear();
        TextRunParams run;
        // Two characters for the run under test and one for the run behind it, so that their
        // formats can be read at separate positions.
        run.text = QStringLiteral("ab");
        c.set(run);
        TextRunParams tail;
        tail.text = QStringLiteral("Z");
        s.host().insert_text_runs(editor, {run, tail}, base, c.zoom);
        EXPECT_EQ(editor.toPlainText(), QStringLiteral("abZ"));
        // charFormat describes the character before the cursor: position 1 reads the "a" of the
        // first run and position 3 the "Z" of the second.
        QTextCursor cursor(editor.document());
        cursor.setPosition(1);
        c.check(cursor.charFormat());
        // Each run starts again from the base format.
        cursor.setPosition(3);
        EXPECT_EQ(cursor.charFormat().intProperty(QTextFormat::FontPixelSize), 20);
        // The editor's own cursor is left behind the inserted text, ready for more to follow.
        EXPECT_EQ(editor.textCursor().position(), 3);
    }
}

}  // namespace
}  // namespace velmor::ui
