/*
 * Exercises the plug-in registry: which registrations it refuses, and how entries are looked up,
 * listed and cleared. The tests fill a PluginHost with made-up descriptors; refusal turns the
 * outcome of a registration into text, so a success and each error message can be compared in the
 * same way.
 */
#include "formats/plugins/plugin_host.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace velmor {
namespace {

// The fixed 7 and 9 land in host_data and host_flags, where the lookup test expects them again.
PluginDescriptor descriptor(const std::string& identifier, VelmorPluginKind kind = VelmorPluginKindFilter) {
    return {kind, identifier, identifier + " name", 7, 9, "/plugins/" + identifier + ".8bf"};
}

// A successful call really adds the plug-in, so the order of calls affects later expectations.
// Exceptions of other types pass through and fail the test.
std::string refusal(PluginHost& host, PluginDescriptor value) {
    try {
        host.register_plugin(std::move(value));
    } catch (const std::invalid_argument& error) {
        return error.what();
    }
    return "(registered)";
}

TEST(PluginHost, RefusesEmptyAndRepeatedIdentifiers) {
    PluginHost host;
    EXPECT_EQ(refusal(host, descriptor("")), "Plugin identifier cannot be empty");
    EXPECT_TRUE(host.plugins().empty());
    EXPECT_EQ(refusal(host, descriptor("legacy.photoshop.Blur")), "(registered)");
    EXPECT_EQ(refusal(host, descriptor("legacy.photoshop.Blur")), "Plugin identifier is already registered");
    EXPECT_EQ(refusal(host, descriptor("")), "Plugin identifier cannot be empty");
    EXPECT_EQ(host.plugins().size(), 1u);
    // Identifiers differ by case, so this one is new and brings the count to 2.
    EXPECT_EQ(refusal(host, descriptor("legacy.photoshop.blur")), "(registered)");
    EXPECT_EQ(host.plugins().size(), 2u);
}

TEST(PluginHost, FindsByIdentifierAndKindInRegistrationOrder) {
    PluginHost host;
    host.register_plugin(descriptor("b", VelmorPluginKindFilter));
    host.register_plugin(descriptor("a", VelmorPluginKindAutomation));
    host.register_plugin(descriptor("c", VelmorPluginKindFilter));
    const PluginDescriptor* found = host.find("a");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->kind, VelmorPluginKindAutomation);
    EXPECT_EQ(found->host_data, 7u);
    EXPECT_EQ(found->host_flags, 9u);
    EXPECT_EQ(host.find("A"), nullptr);
    EXPECT_EQ(host.find("missing"), nullptr);
    const auto filters = host.plugins_by_kind(VelmorPluginKindFilter);
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[0].identifier, "b");
    EXPECT_EQ(filters[1].identifier, "c");
    EXPECT_TRUE(host.plugins_by_kind(VelmorPluginKindFileFormat).empty());
    host.clear();
    EXPECT_TRUE(host.plugins().empty());
    // "b" was registered before clear(), so accepting it again shows that its identifier was
    // released.
    EXPECT_EQ(refusal(host, descriptor("b")), "(registered)");
}

}  // namespace
}  // namespace velmor
