/*
 * Pins the text ids of the theme sound events to their enum values. One test walks the event table
 * in order and sends each id back through the lookup; the other feeds the lookup near misses and
 * the id function values outside the enum.
 */
#include "ui/shell/theme_events.h"

#include <gtest/gtest.h>

#include <QString>

#include <string>

namespace velmor::ui {
namespace {

TEST(ThemeEvents, IdsRoundTripInOrder) {
    std::size_t count = 0;
    const ThemeSoundEvent* events = theme_sound_events(&count);
    ASSERT_EQ(count, 17u);
    const char* const expected[] = {"save-done",     "export-done",     "long-operation-done", "error",
                                    "warning",       "script-alert",    "layer-deleted",       "document-opened",
                                    "document-new",  "document-closed", "undo",                "redo",
                                    "startup",       "tool-changed",    "idle",                "stroke-start",
                                    "stroke-end"};
    for (std::size_t i = 0; i < count; ++i) {
        // The enum value doubles as the table index, so inserting or reordering events fails here
        // even if the id texts still exist.
        EXPECT_EQ(static_cast<std::size_t>(events[i]), i);
        EXPECT_EQ(std::string(theme_sound_event_id(events[i])), expected[i]);
        const auto back = theme_sound_event_from_id(QString::fromLatin1(expected[i]));
        ASSERT_TRUE(back.has_value()) << expected[i];
        EXPECT_EQ(*back, events[i]);
    }
}

TEST(ThemeEvents, LookupIsExactAndOutOfRangeReadsAsError) {
    for (const char* text : {"Undo", " undo", "undo ", "", "save_done", "stroke"}) {
        EXPECT_FALSE(theme_sound_event_from_id(QString::fromLatin1(text)).has_value()) << text;
    }
    EXPECT_EQ(theme_sound_event_from_id(u"stroke-end"), ThemeSoundEvent::StrokeEnd);
    // The last valid value is 16 (stroke-end), so 17 is the first one past the end, and -1 covers
    // the other side.
    EXPECT_EQ(theme_sound_event_id(static_cast<ThemeSoundEvent>(17)), "error");
    EXPECT_EQ(theme_sound_event_id(static_cast<ThemeSoundEvent>(-1)), "error");
    // Raising an event with details does nothing visible yet and never fails.
    fire_theme_event(ThemeSoundEvent::LayerDeleted, {{QStringLiteral("count"), 2}});
}

}  // namespace
}  // namespace velmor::ui
