// The Development group at the end of the Application page of Preferences:
// the stress test's size and the button that starts it once the dialog has
// closed and every page was applied.

#include <QComboBox>
#include <QDialog>
#include <QFont>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/window/preferences_pages_p.h"
#include "ui/window/stress/stress_report.h"

namespace velmor::ui {

// Adds a panel with a size list and a run button to the end of the given layout. The list starts
// from the stored setting, and a click stores the choice, leaves it in stress_request and accepts
// the dialog. Nothing here runs the test: the request is just a number for whoever handles the
// closed dialog.
void PreferencesDialogRun::build_development_group(QVBoxLayout* layout) {
    QFrame* panel = make_panel(layout->parentWidget(), "preferencesDevelopmentGroup");
    QFormLayout* form = make_form(panel);
    auto* heading = new QLabel(tr("Development"), panel);
    QFont bold = heading->font();
    bold.setWeight(QFont::Bold);
    heading->setFont(bold);
    form->addRow(heading);
    auto* intro = new QLabel(tr("The profiling stress test builds a large scripted scene to measure rendering "
                                "performance. It closes all open documents and takes several minutes. Primarily a "
                                "development tool."),
                             panel);
    intro->setWordWrap(true);
    form->addRow(intro);

    auto* size = new QComboBox(panel);
    size->setObjectName(QStringLiteral("preferencesStressSizeCombo"));
    // The item data holds the token that is stored and parsed, so translated labels can change
    // without touching saved settings.
    size->addItem(tr("Quick (1024 px)"), QStringLiteral("quick"));
    size->addItem(tr("Small (2048 px)"), QStringLiteral("small"));
    size->addItem(tr("Standard (4096 px)"), QStringLiteral("standard"));
    size->addItem(tr("Huge (8192 px, needs lots of RAM)"), QStringLiteral("huge"));
    const QString stored = settings.value(QStringLiteral("development/stressPreset"), QStringLiteral("quick")).toString();
    // The match is exact and case-sensitive: "Quick" or an unknown token gives -1, which falls
    // back to the first entry.
    const int stored_index = size->findData(stored, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    size->setCurrentIndex(stored_index >= 0 ? stored_index : 0);
    form->addRow(tr("Stress test size:"), size);

    auto* run = new QPushButton(tr("Run Profiling Stress Test..."), panel);
    run->setObjectName(QStringLiteral("preferencesRunStressTestButton"));
    run->setProperty("preferencesTextWidthButton", true);
    form->addRow(run);
    // The panel is the context object, and it also owns the combo box that the lambda reads.
    QObject::connect(run, &QPushButton::clicked, panel, [this, size] {
        const QString token = size->currentData().toString();
        settings.setValue(QStringLiteral("development/stressPreset"), token);
        // A token that does not parse becomes standard, unlike the missing setting above, which
        // becomes quick.
        stress_request = static_cast<std::uint32_t>(stress_preset_from_string(token).value_or(StressPreset::standard));
        // Comes last, so the request is in place when the dialog closes.
        dialog->accept();
    });
    layout->addWidget(panel);
}

}  // namespace velmor::ui
