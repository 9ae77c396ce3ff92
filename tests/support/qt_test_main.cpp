#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <clocale>
#include <cstdlib>
#include <string_view>

namespace {

// QTest's widget double click leaves its button held for the events that
// follow; one test's held button must not reach the next test's clicks.
class ReleaseHeldTestButtons final : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override { QTestPrivate::qtestMouseButtons = Qt::NoButton; }
};

}  // namespace

int main(int argc, char** argv) {
    // Tests never open a window on a display; a program of its own may have
    // chosen the off-screen platform's screens already.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform == nullptr || std::string_view(platform).rfind("offscreen:", 0) != 0) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // Font matching answers the same on every machine: the tests (and the
    // programs they start) see only the fonts installed for them.
    setenv("FONTCONFIG_FILE", VELMOR_TEST_FONTS_CONF, 1);
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new ReleaseHeldTestButtons);
    QApplication app(argc, argv);
    // The application object takes LC_NUMERIC from the environment; stored
    // numbers are read and written as the connector runs, with a full stop.
    std::setlocale(LC_NUMERIC, "C");
    return RUN_ALL_TESTS();
}
