/*
 * Checks the environment prepared for a companion program: an API key set in the parent process
 * must be left out, while the companion's id, the endpoint to attach to and the command that
 * attaches must be there, and PATH must remain.
 */
#include "mcp/companion_environment.h"

#include "mcp/mcp_attachment.h"
#include "support/scoped_env.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace velmor::ui {
namespace {

TEST(CompanionEnvironment, ToldHowToAttachAndNotTheSecrets) {
    const test::ScopedEnv key("OPENAI_API_KEY", "sk-secret");
    const test::ScopedEnv no_image("APPIMAGE", nullptr);
    CompanionManifest manifest;
    manifest.id = "org.example.tool";
    const QProcessEnvironment environment = companion_environment(manifest);
    EXPECT_FALSE(environment.contains("OPENAI_API_KEY"));
    EXPECT_EQ(environment.value("VELMOR_COMPANION_ID"), "org.example.tool");
    EXPECT_EQ(environment.value("VELMOR_MCP_ENDPOINT"), mcp_attachment_endpoint());
    EXPECT_EQ(environment.value("VELMOR_EXECUTABLE"), QCoreApplication::applicationFilePath());
    EXPECT_EQ(environment.value("VELMOR_MCP"), QCoreApplication::applicationFilePath());
    // A JSON array, which a companion can parse without splitting words itself.
    EXPECT_EQ(environment.value("VELMOR_MCP_ARGS"), "[\"--attach\"]");
    EXPECT_TRUE(environment.contains("PATH"));
}

}  // namespace
}  // namespace velmor::ui
