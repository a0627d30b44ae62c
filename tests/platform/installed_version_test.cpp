// The installed version a Linux build reports: the values of the Windows version resource.
#include "platform/installed_version.h"
#include "updates/release_client.h"

#include <gtest/gtest.h>

TEST(InstalledVersion, LinuxBuildCarriesTheResourceValues) {
    const std::optional<InstalledVersionInfo> info = readInstalledVersion();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->productVersion, "1.1.0+47");
    EXPECT_EQ(info->numeric, (std::array<std::uint16_t, 4>{1, 1, 0, 47}));
    // The update check reads the same text.
    EXPECT_EQ(builtInInstalledVersion(), QStringLiteral("1.1.0+47"));
}
