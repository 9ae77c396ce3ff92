// The Properties panel's readout labels and the Info panel's pointer
// readout. What they show is refresh_document_info's.

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/dialogs/translation_binding.h"
#include "ui/panels/panel_column.h"
#include "ui/window/document_path_label.h"
#include "ui/window/main_window.h"
#include "ui/window/window_layout_p.h"

namespace velmor::ui {

namespace {

// Names and texts from files reach these labels: never read as markup.
QLabel* readout_label(QWidget* parent, const char* object_name, bool visible) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(object_name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Maximum caps the height at what the text needs, so spare room in the panel is not spread
    // between the labels.
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // Hiding here is explicit, so a label created with false stays hidden when the panel is shown.
    // One created with true appears together with its parent.
    label->setVisible(visible);
    return label;
}

}  // namespace

// Builds the content and appends its definition to the caller's list; no dock is created here.
// Widgets appear from top to bottom in the order they are added to the layout.
void MainWindow::create_properties_dock(std::vector<PanelDefinition>& definitions) {
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("propertiesScrollArea"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    // Created without a parent, because setWidget below hands the panel over to the scroll area.
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("propertiesPanel"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);

    document_info_label_ = readout_label(panel, "documentInfoLabel", true);
    layout->addWidget(document_info_label_);
    document_path_label_ = new DocumentPathLabel(panel);
    layout->addWidget(document_path_label_);
    active_layer_info_label_ = readout_label(panel, "activeLayerInfoLabel", false);
    active_layer_geometry_label_ = readout_label(panel, "activeLayerGeometryLabel", false);
    active_layer_mask_label_ = readout_label(panel, "activeLayerMaskLabel", false);
    active_layer_adjustment_label_ = readout_label(panel, "activeLayerAdjustmentLabel", false);
    active_layer_text_label_ = readout_label(panel, "activeLayerTextLabel", false);
    active_layer_shape_label_ = readout_label(panel, "activeLayerShapeLabel", false);
    // The members are pointer wrappers, so data() yields the plain pointers that give the list one
    // type. The tool label is left out because it belongs below the appearance button.
    for (QLabel* label : {active_layer_info_label_.data(), active_layer_geometry_label_.data(),
                          active_layer_mask_label_.data(), active_layer_adjustment_label_.data(),
                          active_layer_text_label_.data(), active_layer_shape_label_.data()}) {
        layout->addWidget(label);
    }
    build_properties_editing_rows(*this, panel, layout);
    build_properties_artboard_panel(panel, layout);

    auto* appearance = new QPushButton(panel);
    appearance->setObjectName(QStringLiteral("propertiesEditAppearanceButton"));
    bind_widget_text(appearance, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Edit Appearance..."));
    appearance->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    appearance->hide();
    // Passing the window as context ends the connection when the window is destroyed. The result
    // of the call is dropped on purpose.
    connect(appearance, &QPushButton::clicked, this, [this] { (void)edit_active_shape_appearance(); });
    edit_appearance_button_ = appearance;
    layout->addWidget(appearance);

    active_tool_info_label_ = readout_label(panel, "activeToolInfoLabel", false);
    layout->addWidget(active_tool_info_label_);
    // Takes up spare height, which keeps the rows together at the top when the dock is taller than
    // its content.
    layout->addStretch(0);
    scroll->setWidget(panel);
    // Lets the window's eventFilter see the panel's events before the panel handles them.
    panel->installEventFilter(this);

    PanelDefinition definition;
    definition.id = QStringLiteral("propertiesDock");
    definition.object_name_stem = QStringLiteral("properties");
    definition.title = tr("Properties");
    // The scroll area is the content, not the panel inside it; otherwise a low dock would cut off
    // rows instead of scrolling.
    definition.content = scroll;
    definition.minimum_height = 0;
    definition.maximum_height = kPanelNoMaximumHeight;
    definition.default_preferred_height = 230;
    definitions.push_back(std::move(definition));
}

QWidget* MainWindow::create_info_panel() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("infoPanel"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(8, 8, 8, 8);
    canvas_info_label_ = readout_label(panel, "canvasInfoLabel", true);
    // Starts with all four lines in place, a dash standing for each value not yet known.
    canvas_info_label_->setText(tr("X: -\nY: -\nRGB: -\nRect: -"));
    layout->addWidget(canvas_info_label_);
    layout->addStretch(1);
    return panel;
}

}  // namespace velmor::ui
