/*
 * Supplies translated messages and adjustment names, and brings Levels settings into range. The
 * texts are looked up in the "QObject" context at each call, so they follow the translators
 * installed at that moment and fall back to English. No function here keeps state, so they can be
 * called in any order.
 */
#include "ui/dialogs/ui_messages.h"

#include <QCoreApplication>

#include <string>

#include "core/adjust/levels_curves.h"

namespace velmor::ui {

QString localized_adjustment_display_name(AdjustmentKind kind) {
    // The copy guarantees the terminating null that translate needs in its C string.
    const std::string name(adjustment_display_name(kind));
    return QCoreApplication::translate("QObject", name.c_str());
}

QString smart_filter_unmodeled_show_message() {
    // The adjacent literals join into one string, and that whole string is the lookup key: change
    // one character and existing translations no longer match.
    return QCoreApplication::translate("QObject",
                                       "Velmor can't render every Smart Filter that would then run. Photoshop renders "
                                       "them when the file is opened there.");
}

QString smart_filter_unmodeled_left_running_message() {
    return QCoreApplication::translate("QObject",
                                       "Hiding this filter would leave Smart Filters running that Velmor can't render. "
                                       "Hide or delete those first, or hide all Smart Filters.");
}

QString smart_filter_unmodeled_left_after_delete_message() {
    return QCoreApplication::translate("QObject",
                                       "Deleting this filter would leave Smart Filters running that Velmor can't "
                                       "render. Hide or delete those first, or delete all Smart Filters.");
}

QString smart_filter_unmodeled_settings_message() {
    return QCoreApplication::translate("QObject", "Velmor can't edit this filter's settings. It is preserved unchanged.");
}

QString smart_filter_unmodeled_stack_settings_message() {
    return QCoreApplication::translate("QObject",
                                       "This stack runs Smart Filters that Velmor can't render, so their settings "
                                       "can't change here. Hide or delete those filters first.");
}

LevelsAdjustment sanitized_levels_adjustment(LevelsAdjustment levels) {
    LevelsAdjustment result = levels;
    // The master record is computed from the complete settings, so it gets the untouched argument
    // and not the partly rewritten result.
    result.master = levels_master_record(levels);
    result.red = clamp_levels_record(levels.red);
    result.green = clamp_levels_record(levels.green);
    result.blue = clamp_levels_record(levels.blue);
    result.black_ink = LevelsRecord{};
    return result;
}

}  // namespace velmor::ui
