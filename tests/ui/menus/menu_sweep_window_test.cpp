// Every entry of every menu of the real window, chosen on a document as a
// person would, with each dialog it opens closed at once: none may end in a
// failure message other than the one of a command not built yet.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <string>
#include <vector>

#include "core/model/document.h"
#include "support/layer_fixtures.h"
#include "support/window_harness.h"
#include "ui/menus/menu_command_handlers.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_gegl.h"

namespace velmor::ui {
namespace {

QString clean(QString text) {
    text.remove(QLatin1Char('&'));
    if (text.endsWith(QLatin1String("..."))) {
        text.chop(3);
    }
    return text;
}

// Entries that end the window or a document, or hand the person to another program.
bool skipped(const QString& text) {
    return text.startsWith(QLatin1String("Close")) || text == QLatin1String("Exit") ||
           text.startsWith(QLatin1String("Quit"));
}

void collect(QMenu& menu, const QString& path, std::vector<std::pair<QString, QPointer<QAction>>>& out) {
    emit menu.aboutToShow();  // menus that fill themselves as they open
    for (QAction* action : menu.actions()) {
        if (action->isSeparator() || action->text().isEmpty()) {
            continue;
        }
        const QString here = path + QStringLiteral(" > ") + clean(action->text());
        if (QMenu* submenu = action->menu()) {
            collect(*submenu, here, out);
            continue;
        }
        out.emplace_back(here, QPointer<QAction>(action));
    }
}

// A message that tells of a fault rather than a refusal or an unbuilt command.
bool tells_a_fault(const QString& message) {
    if (message.endsWith(QLatin1String("is not available yet."))) {
        return false;
    }
    for (const char* word : {"failed", "Unsupported", "Unknown filter", "exception", "Not enough memory"}) {
        if (message.contains(QLatin1String(word), Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

TEST(MenuSweepWindow, NoEntryFailsButThoseNotBuiltYet) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    set_help_url_opener_for_testing([](const QUrl&) { return true; });
    const auto add_document = [&] {
        Document document(64, 48, PixelFormat::rgba8());
        const std::uint64_t id = document.allocate_layer_id();
        document.add_layer(test::placed_layer(id, test::noise_rgba8(64, 48, 5)));
        document.set_active_layer(id);
        harness.add_document(std::move(document));
    };
    add_document();
    ensure_gegl_filters_scanned(window);

    // Every dialog, message box and popup an entry opens is closed as soon as it shows.
    QTimer closer;
    closer.setInterval(0);
    // Some dialogs run in a loop of their own without being modal.
    QObject::connect(&closer, &QTimer::timeout, [] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && qobject_cast<QDialog*>(modal) == nullptr) {
            modal->close();
        }
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(widget);
            if (dialog != nullptr && dialog->isVisible()) {
                dialog->done(QDialog::Rejected);
            }
        }
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        }
    });
    closer.start();

    std::vector<std::pair<QString, QPointer<QAction>>> entries;
    for (QAction* top : window.menuBar()->actions()) {
        if (QMenu* menu = top->menu()) {
            collect(*menu, clean(top->text()), entries);
        }
    }
    ASSERT_GT(entries.size(), 300U);

    QStringList faults;
    QString last;
    QObject::connect(window.statusBar(), &QStatusBar::messageChanged, &window, [&](const QString& message) {
        if (tells_a_fault(message)) {
            last = message;
        }
    });
    for (const auto& [path, action] : entries) {
        if (action == nullptr || skipped(clean(action->text())) || !action->isEnabled()) {
            continue;
        }
        if (!window.has_active_document()) {
            add_document();
        }
        last.clear();
        action->trigger();
        QTest::qWait(1);
        if (!last.isEmpty()) {
            faults.push_back(path + QStringLiteral(": ") + last);
        }
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace velmor::ui
