/*
 * Builds a real PanelColumn inside a bare host widget, so tests can measure the heights its
 * splitter gives. Tests describe panels as short TestPanel values, which test_panel and
 * test_panels turn into definitions with fresh widgets, and pass these to the column. They then
 * call show(), because the first show is what divides the height. The size helpers read the
 * splitter live, so a value taken before a change has to be kept by the test.
 */
#pragma once

// A panel column of test panels in a window of its own, shown off screen.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QSplitter>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "support/qt_print.h"
#include "ui/panels/panel_column.h"

namespace velmor::ui::test_support {

// One test panel: its content is a plain widget of the given minimum height.
struct TestPanel {
    // Tests fill these fields by position, so a new field belongs at the end: {"p", 0, 280, 170}
    // means minimum 0, maximum 280 and default preferred height 170.
    const char* id;
    int minimum_height = 0;
    int maximum_height = kPanelNoMaximumHeight;
    int default_preferred_height = 0;
    int content_minimum_height = 0;
    std::function<int()> preferred_height = {};
    bool header_widget = false;
};

inline PanelDefinition test_panel(const TestPanel& panel) {
    PanelDefinition definition;
    definition.id = QString::fromLatin1(panel.id);
    definition.object_name_stem = definition.id;
    definition.title = definition.id.toUpper();
    // Made without a parent, so a test that puts its own widget in the definition deletes this one
    // first.
    auto* content = new QWidget;
    content->setObjectName(definition.id + QStringLiteral("Content"));
    content->setMinimumHeight(panel.content_minimum_height);
    definition.content = content;
    definition.minimum_height = panel.minimum_height;
    definition.maximum_height = panel.maximum_height;
    definition.default_preferred_height = panel.default_preferred_height;
    definition.preferred_height = panel.preferred_height;
    if (panel.header_widget) {
        definition.header_widget = new QWidget;
        definition.header_widget->setObjectName(definition.id + QStringLiteral("Header"));
        definition.header_widget->setFixedSize(16, 16);
    }
    return definition;
}

inline std::vector<PanelDefinition> test_panels(const std::vector<TestPanel>& panels) {
    std::vector<PanelDefinition> definitions;
    for (const TestPanel& panel : panels) {
        definitions.push_back(test_panel(panel));
    }
    return definitions;
}

class TestColumn {
public:
    explicit TestColumn(QSize size = QSize(240, 800)) : host_(std::make_unique<QWidget>()) {
        auto* layout = new QVBoxLayout(host_.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The host is the Qt parent and deletes the column, hence the plain pointer.
        column_ = new PanelColumn(host_.get());
        layout->addWidget(column_);
        host_->resize(size);
    }

    void show() {
        host_->show();
        (void)QTest::qWaitForWindowExposed(host_.get());
        // Runs work still queued once the window is exposed, so sizes read next are settled.
        QCoreApplication::processEvents();
    }

    [[nodiscard]] PanelColumn& column() { return *column_; }
    [[nodiscard]] QWidget& host() { return *host_; }
    [[nodiscard]] QList<int> sizes() const { return column_->splitter()->sizes(); }
    // The splitter size of the panel's section.
    [[nodiscard]] int size_of(const QString& id) const {
        // A widget that is not in the splitter has index -1, for which value() answers -1 instead
        // of asserting.
        return sizes().value(column_->splitter()->indexOf(column_->section_widget(id)), -1);
    }
    // The panel's title row height.
    [[nodiscard]] int title_height(const QString& id) const {
        // The size hint, not the current height, so the row's own layout state does not matter.
        return column_->title_label(id)->parentWidget()->sizeHint().height();
    }
    [[nodiscard]] int handle() const { return column_->splitter()->handleWidth(); }
    [[nodiscard]] int splitter_height() const { return column_->splitter()->height(); }

private:
    std::unique_ptr<QWidget> host_;
    PanelColumn* column_ = nullptr;
};

}  // namespace velmor::ui::test_support
