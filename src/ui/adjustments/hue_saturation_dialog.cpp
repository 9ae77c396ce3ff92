/*
 * Runs the Hue/Saturation dialog, where three slider rows serve eight sets of values: master, six
 * colour bands and colorize. The shared state keeps all sets, while the spin boxes hold the latest
 * values of the one on show; reading the settings lays the boxes over a copy of the state.
 * Switching sets therefore has a fixed order: store the boxes into the old set, change the range
 * or colorize flag, load the new set with signals blocked, then refresh and preview. Presets
 * replace the whole state and follow the same path from the loading step on.
 */
#include "ui/adjustments/hue_saturation_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVariant>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "core/adjust/adjustment_application.h"
#include "formats/presets/hue_saturation_preset.h"
#include "ui/adjustments/adjustment_preset_buttons.h"
#include "ui/adjustments/adjustment_preset_combo_p.h"
#include "ui/adjustments/builtin_adjustment_presets.h"
#include "ui/shell/path_conversion.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

QString tr_q(const char* text) { return QCoreApplication::translate("QObject", text); }

// The colour is a plain field, so code that sets it must also call update(). A disabled swatch is
// drawn faintly but keeps its colour.
class ColorSwatchLabel : public QWidget {
public:
    using QWidget::QWidget;
    ~ColorSwatchLabel() override = default;

    QColor color{128, 128, 128};

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        if (!isEnabled()) {
            painter.setOpacity(0.35);
        }
        painter.setPen(QPen(theme().field_inset_border, 1.0));
        painter.setBrush(color);
        // The half-pixel inset centres the 1 px pen on pixels, so the border isn't cut off at the
        // widget's edge.
        painter.drawRoundedRect(QRectF(0.5, 0.5, width() - 1.0, height() - 1.0), 4.0, 4.0);
    }
};

// Points into the settings object it was made from, so it's valid just as long as that object is,
// and writing through it changes that object.
struct Triple {
    std::int32_t* hue;
    std::int32_t* saturation;
    std::int32_t* lightness;
};

// Chooses the set of values the rows stand for. Colorize wins over the edit range; a range of 0 or
// less means master, and 1 to 6 mean bands[0] to bands[5]. Range 3 gives bands[2], and anything
// above 6 is held to the last band.
Triple active_triple(HueSaturationSettings& s, bool colorize) {
    if (colorize) {
        return {&s.colorize_hue, &s.colorize_saturation, &s.colorize_lightness};
    }
    if (s.edit_range <= 0) {
        return {&s.hue_shift, &s.saturation_delta, &s.lightness_delta};
    }
    HueSaturationBand& band = s.bands[static_cast<std::size_t>(std::min(s.edit_range, 6) - 1)];
    return {&band.hue_shift, &band.saturation_delta, &band.lightness_delta};
}

// The row order hue, saturation, lightness is the order in which store_row_values and load_rows
// index the spin boxes. Hue and saturation change their limits with colorize: hue runs from 0 to
// 360 instead of −180 to 180, and saturation starts at 0 instead of −100.
std::vector<SliderRowSetup> hue_saturation_rows(const HueSaturationSettings& settings, bool colorize) {
    // active_triple hands out writable pointers, so it is given a copy to point into.
    HueSaturationSettings copy = settings;
    const Triple t = active_triple(copy, colorize);
    return {
        {tr_q("Hue:"), QStringLiteral("hueSaturationHue"), colorize ? 0 : -180, colorize ? 360 : 180, *t.hue, {},
         true},
        {tr_q("Saturation:"), QStringLiteral("hueSaturationSaturation"), colorize ? 0 : -100, 100, *t.saturation, {},
         true},
        {tr_q("Lightness:"), QStringLiteral("hueSaturationLightness"), -100, 100, *t.lightness, {}, true},
    };
}

// The flag and record.edit_range must describe the set the boxes show at this moment, not the one
// about to be shown; otherwise the values land in the wrong set. At least three boxes are
// required.
void store_row_values(HueSaturationSettings& record, bool colorize, const RowSpinBoxes& spins) {
    const Triple t = active_triple(record, colorize);
    *t.hue = spins[0]->value();
    *t.saturation = spins[1]->value();
    *t.lightness = spins[2]->value();
}

// Shows another set of values in the existing rows. Nothing is signalled, so the caller has to
// refresh and preview afterwards.
void load_rows(QDialog& dialog, const RowSpinBoxes& spins, const HueSaturationSettings& state, bool colorize) {
    const std::vector<SliderRowSetup> rows = hue_saturation_rows(state, colorize);
    for (std::size_t i = 0; i < rows.size() && i < spins.size(); ++i) {
        if (QSlider* slider = row_slider(dialog, rows[i].object_name)) {
            // Changing a range can clamp the value and emit a change while the rows are half
            // loaded. With signals blocked, slider and box can't follow each other, so both are
            // set here.
            const QSignalBlocker blocker(slider);
            // The range goes first: a colorize hue of 300 set while the limit is still 180 would
            // be cut to 180.
            slider->setRange(rows[i].minimum, rows[i].maximum);
            slider->setValue(rows[i].value);
        }
        const QSignalBlocker blocker(spins[i]);
        spins[i]->setRange(rows[i].minimum, rows[i].maximum);
        spins[i]->setValue(rows[i].value);
    }
}

// std::fmod keeps the sign of its first argument, so negative hues need the extra turn: −30
// becomes 330, and 400 becomes 40.
double into_360(double value) {
    const double rest = std::fmod(value, 360.0);
    return rest < 0.0 ? rest + 360.0 : rest;
}

QColor hsv(double hue, double saturation, double value) {
    return QColor::fromHsvF(static_cast<float>(into_360(hue) / 360.0), static_cast<float>(saturation),
                            static_cast<float>(value));
}

// Zero is the neutral value for master and the bands. Colorize values aren't tested with this.
bool triple_changed(std::int32_t h, std::int32_t s, std::int32_t l) { return h != 0 || s != 0 || l != 0; }

// The values for the set on show may be out of date here until the next switch stores them. The
// check box pointer is null until the extra controls are built.
struct DialogState {
    HueSaturationSettings state;
    QCheckBox* colorize = nullptr;
};

}  // namespace

// Gives 13 stops, 30 degrees apart, with the centre hue in the middle. A centre of 0 runs from
// −180 through red to 180, matching the shift slider; a centre of 180 runs from 0 to 360, matching
// the colorize hue slider.
QList<QPair<double, QColor>> hue_wheel_stops(double centre_hue) {
    QList<QPair<double, QColor>> stops;
    for (int i = 0; i <= 12; ++i) {
        const double t = i / 12.0;
        stops.append({t, hsv(centre_hue - 180.0 + t * 360.0, 1.0, 1.0)});
    }
    return stops;
}

// Puts mid gray through the real adjustment code, so the swatch agrees with what the adjustment
// does to such a pixel.
QColor colorize_swatch_color(const HueSaturationSettings& settings) {
    AdjustmentSettings wrapped;
    wrapped.kind = AdjustmentKind::hue_saturation;
    wrapped.hue_saturation = to_hue_saturation_adjustment(settings);
    const RgbColor out = apply_adjustment_to_color(RgbColor{128, 128, 128}, wrapped);
    return QColor(out.r, out.g, out.b);
}

std::optional<HueSaturationSettings> request_hue_saturation_settings(
    QWidget* parent, const AdjustmentPreview<HueSaturationSettings>& on_preview, HueSaturationSettings initial) {
    // The round trip through the adjustment record gives the starting values the same conversion
    // that presets go through.
    const HueSaturationSettings normalised = to_hue_saturation_settings(to_hue_saturation_adjustment(initial));
    const auto shared = std::make_shared<DialogState>();
    shared->state = normalised;
    // Works out the settings as the dialog shows them, without changing the shared state. The
    // check box is read before the boxes are stored, because it decides which set they belong to.
    const auto current = [shared](const RowSpinBoxes& spins) {
        HueSaturationSettings s = shared->state;
        if (shared->colorize != nullptr) {
            s.colorize = shared->colorize->isChecked();
        }
        if (spins.size() >= 3) {
            store_row_values(s, s.colorize, spins);
        }
        return s;
    };
    const std::function<HueSaturationSettings(const RowSpinBoxes&)> read_settings = current;

    const auto build_extra = [shared, current](QDialog& dialog, QFormLayout* form, const RowSpinBoxes& spins,
                                               const std::function<void()>& preview_now) {
        HueSaturationSettings& state = shared->state;
        const std::array<QString, 7> base_names{tr_q("Master"), tr_q("Reds"),  tr_q("Yellows"), tr_q("Greens"),
                                                tr_q("Cyans"),  tr_q("Blues"), tr_q("Magentas")};
        auto* range = new QComboBox(&dialog);
        range->setObjectName(QStringLiteral("hueSaturationRangeCombo"));
        for (const QString& name : base_names) {
            range->addItem(name);
        }
        range->setCurrentIndex(std::clamp(state.edit_range, 0, 6));
        // Colorize has one set of values and no bands, so the range choice is off while it's on.
        range->setEnabled(!state.colorize);

        auto* container = new QWidget(&dialog);
        auto* container_layout = new QHBoxLayout(container);
        container_layout->setContentsMargins(0, 0, 0, 0);
        auto* colorize = new QCheckBox(tr_q("Colorize"), container);
        colorize->setObjectName(QStringLiteral("hueSaturationColorizeCheck"));
        colorize->setChecked(state.colorize);
        shared->colorize = colorize;
        auto* swatch = new ColorSwatchLabel(container);
        swatch->setObjectName(QStringLiteral("hueSaturationColorizeSwatch"));
        swatch->setFixedSize(34, 18);
        swatch->setToolTip(tr_q("The color Colorize gives a mid gray"));
        swatch->setAccessibleName(tr_q("Colorize color"));
        container_layout->addWidget(colorize);
        container_layout->addWidget(swatch);
        auto* reset = new QPushButton(tr_q("Reset"), &dialog);
        reset->setObjectName(QStringLiteral("hueSaturationResetButton"));
        reset->setToolTip(tr_q("Set the values the sliders show back to their defaults"));
        reset->setAutoDefault(false);
        form->addRow(QString(), track_aligned_row(container, reset));

        auto* combo = new QComboBox(&dialog);
        combo->setObjectName(QStringLiteral("hueSaturationPresetCombo"));
        insert_track_aligned_form_row(form, tr_q("Edit:"), range);
        auto* separator = new QFrame(&dialog);
        separator->setObjectName(QStringLiteral("hueSaturationPresetSeparator"));
        separator->setFrameShape(QFrame::HLine);
        separator->setFrameShadow(QFrame::Plain);
        // Inserting at row 0 pushes earlier rows down, so these rows are built from the bottom up:
        // the separator goes in before the button area to end up beneath it.
        form->insertRow(0, separator);
        auto* area = new QWidget(&dialog);
        area->setObjectName(QStringLiteral("hueSaturationPresetArea"));
        auto* area_layout = new QHBoxLayout(area);
        area_layout->setContentsMargins(0, 0, 0, 0);
        auto* area_row = new QHBoxLayout;
        area_row->setContentsMargins(5, 0, 0, 0);
        area_row->addWidget(area, 1);
        form->insertRow(0, QString(), area_row);
        insert_track_aligned_form_row(form, tr_q("Preset:"), combo);
        if (QLayoutItem* item = form->itemAt(0, QFormLayout::LabelRole); item != nullptr && item->widget()) {
            item->widget()->setMinimumWidth(preset_caption_column_width(&dialog));
        }

        auto presets = std::make_shared<AdjustmentPresetCombo<HueSaturationAdjustment>>();
        presets->combo = combo;
        presets->kind = AdjustmentPresetKind::hue_saturation;
        for (const HueSaturationPreset& preset : builtin_hue_saturation_presets()) {
            presets->shipped.push_back({QString::fromLatin1(preset.id), tr_q(preset.display_name), preset.settings});
        }
        presets->load = [](const QString& path) { return ahu::read_file(to_filesystem_path(path)); };
        presets->equal = hue_saturation_presets_match;
        // The list is filled once the shipped presets, the loader and the comparison are all in
        // place.
        presets->reload();

        // The refresh function needs the preset buttons, but their hooks need the refresh
        // function. This slot breaks the circle: it stays null while the hooks are built and is
        // filled once the buttons exist.
        const auto buttons_slot = std::make_shared<AdjustmentPresetButtons*>(nullptr);
        // Brings everything that depends on the values up to date: the range names, slider tracks,
        // swatch, preset choice and buttons. It changes no settings.
        const auto refresh = [&dialog, shared, current, spins, range, base_names, swatch, presets, buttons_slot] {
            const HueSaturationSettings s = current(spins);
            // A star marks a range with a non-zero value. The text is built from the base name
            // each time, so stars can't pile up. Entry 0 is master, hence bands[i - 1] for the
            // others.
            for (int i = 0; i < std::min(range->count(), 7); ++i) {
                const bool changed = i == 0 ? triple_changed(s.hue_shift, s.saturation_delta, s.lightness_delta)
                                            : triple_changed(s.bands[i - 1].hue_shift, s.bands[i - 1].saturation_delta,
                                                             s.bands[i - 1].lightness_delta);
                const QString text = changed ? base_names[static_cast<std::size_t>(i)] + QLatin1Char('*')
                                             : base_names[static_cast<std::size_t>(i)];
                if (range->itemText(i) != text) {
                    range->setItemText(i, text);
                }
            }
            auto* hue_track = dynamic_cast<GradientTrackSlider*>(row_slider(dialog, QStringLiteral("hueSaturationHue")));
            auto* sat_track =
                dynamic_cast<GradientTrackSlider*>(row_slider(dialog, QStringLiteral("hueSaturationSaturation")));
            auto* light_track =
                dynamic_cast<GradientTrackSlider*>(row_slider(dialog, QStringLiteral("hueSaturationLightness")));
            const QColor swatch_color = colorize_swatch_color(s);
            // The casts give null for a missing row or a plain slider, and the tracks are then
            // left as they are.
            if (hue_track != nullptr && sat_track != nullptr && light_track != nullptr) {
                if (s.colorize) {
                    hue_track->set_stops(hue_wheel_stops(180.0));
                    // Two stops suffice because colorize saturation starts at 0, the gray end. The
                    // other mode has a middle stop, where its slider stands at 0.
                    sat_track->set_stops({{0.0, QColor(128, 128, 128)}, {1.0, hsv(s.colorize_hue, 1.0, 1.0)}});
                    light_track->set_stops(
                        {{0.0, QColor(0, 0, 0)}, {0.5, swatch_color}, {1.0, QColor(255, 255, 255)}});
                } else {
                    double centre = 0.0;
                    std::int32_t shift = s.hue_shift;
                    if (s.edit_range > 0) {
                        const HueSaturationBand& band = s.bands[static_cast<std::size_t>(std::min(s.edit_range, 6) - 1)];
                        // Measures the band's width across the 0/360 seam. A band from 315 to 45
                        // gives −270, which becomes 90, so its centre is 315 + 45 = 360, which is
                        // red.
                        const int span = ((band.full_end - band.full_start) % 360 + 360) % 360;
                        centre = band.full_start + span / 2.0;
                        shift = band.hue_shift;
                    }
                    // The hue track stays centred on the unshifted hue, while the other two tracks
                    // use the hue after the shift.
                    const double h = into_360(centre + shift);
                    hue_track->set_stops(hue_wheel_stops(centre));
                    sat_track->set_stops(
                        {{0.0, QColor(128, 128, 128)}, {0.5, hsv(h, 0.5, 0.8)}, {1.0, hsv(h, 1.0, 1.0)}});
                    light_track->set_stops(
                        {{0.0, QColor(0, 0, 0)}, {0.5, hsv(h, 0.75, 0.9)}, {1.0, QColor(255, 255, 255)}});
                }
            }
            if (swatch->color != swatch_color) {
                swatch->color = swatch_color;
                // The dynamic property makes the plain colour field readable through QObject as
                // well.
                swatch->setProperty("velmor.swatchColor", swatch_color);
                swatch->update();
            }
            swatch->setEnabled(s.colorize);
            // The combo is matched before the buttons are refreshed, because their hook reads the
            // selected preset from it.
            presets->select_matching(to_hue_saturation_adjustment(s));
            if (*buttons_slot != nullptr) {
                (*buttons_slot)->refresh();
            }
        };
        // Takes over a whole preset: state first, then check box and range, then rows, with a
        // single refresh and preview at the end.
        const auto apply_preset = [&dialog, shared, spins, range, colorize, refresh,
                                   preview_now](const HueSaturationAdjustment& preset) {
            HueSaturationSettings next = to_hue_saturation_settings(preset);
            // If master is neutral and colorize is off, the first changed band is opened so that
            // the sliders show what the preset does. A preset that changes just the greens stops
            // at b = 2 and selects range 3. If no band is changed either, the converted range
            // stays.
            if (!preset.colorize && !triple_changed(preset.hue_shift, preset.saturation_delta, preset.lightness_delta)) {
                for (int b = 0; b < 6; ++b) {
                    const HueSaturationBand& band = preset.bands[static_cast<std::size_t>(b)];
                    if (triple_changed(band.hue_shift, band.saturation_delta, band.lightness_delta)) {
                        next.edit_range = b + 1;
                        break;
                    }
                }
            }
            shared->state = next;
            {
                // Without the blockers the toggle and range handlers would run here and store the
                // old box values into the new preset's state.
                const QSignalBlocker check_blocker(colorize);
                const QSignalBlocker range_blocker(range);
                colorize->setChecked(next.colorize);
                range->setEnabled(!next.colorize);
                range->setCurrentIndex(next.edit_range);
            }
            load_rows(dialog, spins, shared->state, next.colorize);
            refresh();
            preview_now();
        };

        AdjustmentPresetButtons::Hooks hooks;
        hooks.write_preset = [current, spins](const QString& path) {
            ahu::write_file(to_filesystem_path(path), to_hue_saturation_adjustment(current(spins)));
        };
        // The record is dropped; this call just reads the file. Values reach the dialog through
        // the reloaded list.
        hooks.read_preset = [](const QString& path) { (void)ahu::read_file(to_filesystem_path(path)); };
        hooks.selected_user_preset = [combo] { return user_preset_name_of(combo->currentData().toString()); };
        // An empty name means there is no preset to select, so the list is just reloaded. A named
        // one is applied if it differs from the current values; a preset equal to them is left
        // alone, since applying it would replace the state and could switch the edit range.
        hooks.user_presets_changed = [presets, combo, current, spins, apply_preset, refresh](const QString& name) {
            presets->reload();
            if (!name.isEmpty()) {
                presets->select_user_preset(name);
                if (std::optional<HueSaturationAdjustment> record = presets->settings_at(combo->currentIndex());
                    record && !hue_saturation_presets_match(*record, to_hue_saturation_adjustment(current(spins)))) {
                    apply_preset(*record);
                }
            }
            refresh();
        };
        auto* preset_buttons = new AdjustmentPresetButtons(AdjustmentPresetKind::hue_saturation,
                                                           QStringLiteral("hueSaturation"),
                                                           AdjustmentPresetButtons::Arrangement::row, std::move(hooks), area);
        area_layout->addWidget(preset_buttons, 1);
        *buttons_slot = preset_buttons;
        // The first refresh comes after the slot is filled, so the buttons are included.
        refresh();

        // Resets the three values on show and leaves the other sets alone. Signals stay on here,
        // so the boxes' change handler does the refresh.
        QObject::connect(reset, &QPushButton::clicked, &dialog, [spins, colorize] {
            const std::vector<SliderRowSetup> rows = hue_saturation_rows(HueSaturationSettings{}, colorize->isChecked());
            for (std::size_t i = 0; i < rows.size(); ++i) {
                spins[i]->setValue(rows[i].value);
            }
        });
        // activated fires for a user's choice but not when code changes the index, so the matching
        // done in refresh doesn't apply a preset again.
        QObject::connect(combo, &QComboBox::activated, &dialog, [presets, apply_preset](int index) {
            if (std::optional<HueSaturationAdjustment> record = presets->settings_at(index)) {
                apply_preset(*record);
            }
        });
        for (QSpinBox* spin : spins) {
            // The shared state isn't written here; the boxes are read over it until a switch
            // stores them.
            QObject::connect(spin, &QSpinBox::valueChanged, &dialog, [refresh](int) { refresh(); });
        }
        QObject::connect(range, &QComboBox::currentIndexChanged, &dialog,
                         [&dialog, shared, spins, refresh, preview_now](int index) {
                             // The old edit range is still in the state at this point, so the
                             // boxes go to the set they were showing. Going from Reds to Blues
                             // stores into bands[0] and then loads bands[4]. The flag is false
                             // because the combo is disabled during colorize.
                             store_row_values(shared->state, false, spins);
                             shared->state.edit_range = std::clamp(index, 0, 6);
                             load_rows(dialog, spins, shared->state, false);
                             refresh();
                             preview_now();
                         });
        QObject::connect(colorize, &QCheckBox::toggled, &dialog,
                         [&dialog, shared, spins, range, refresh, preview_now](bool on) {
                             // The box has already changed when this runs but the rows haven't, so
                             // their values belong to the opposite mode, !on.
                             store_row_values(shared->state, !on, spins);
                             shared->state.colorize = on;
                             range->setEnabled(!on);
                             load_rows(dialog, spins, shared->state, on);
                             refresh();
                             preview_now();
                         });

        dialog.setProperty("velmor.firstTabControl", QVariant::fromValue<QObject*>(combo));
        // The widgets were created in a different order from the one on screen, so the tab order
        // is listed explicitly.
        std::vector<QWidget*> order{combo};
        for (const char* key : {"Save", "Delete", "Import", "Export"}) {
            // The name is completed from the key, as in hueSaturationSavePresetButton. A button
            // that isn't found enters the list as null.
            order.push_back(preset_buttons->findChild<QPushButton*>(
                QStringLiteral("hueSaturation%1PresetButton").arg(QLatin1String(key))));
        }
        order.push_back(range);
        const std::array<const char*, 3> row_names{"hueSaturationHue", "hueSaturationSaturation",
                                                   "hueSaturationLightness"};
        for (std::size_t row = 0; row < row_names.size(); ++row) {
            order.push_back(row_slider(dialog, QLatin1String(row_names[row])));
            order.push_back(spins[row]);
        }
        order.push_back(colorize);
        order.push_back(reset);
        order.push_back(dialog.findChild<QCheckBox*>(QStringLiteral("hueSaturationPreviewCheck")));
        // Linked from front to back, since each call places the second widget after the first.
        // Pairs with a null entry are skipped.
        for (std::size_t index = 1; index < order.size(); ++index) {
            if (order[index - 1] != nullptr && order[index] != nullptr) {
                QWidget::setTabOrder(order[index - 1], order[index]);
            }
        }
    };
    // The first rows are built from the same normalised values and colorize flag that the shared
    // state starts with, so rows and state agree from the start.
    return request_adjustment_settings_dialog<HueSaturationSettings>(
        parent, QStringLiteral("velmorHueSaturationDialog"), tr_q("Hue/Saturation"),
        QStringLiteral("hueSaturationPreviewCheck"), hue_saturation_rows(normalised, normalised.colorize),
        read_settings, on_preview, build_extra);
}

}  // namespace velmor::ui
