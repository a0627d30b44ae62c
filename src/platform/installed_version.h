#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// The version of the running program. On Windows the executable's version resource carries
// it; elsewhere the build compiles in the same values (one CMake setting feeds both). Qt-free:
// the Windows side is built and tested without Qt.
struct InstalledVersionInfo {
    // "ProductVersion": version + "+" + build, for example "1.1.0+47".
    std::string productVersion;
    // The numeric product version, for example {1, 1, 0, 47}.
    std::array<std::uint16_t, 4> numeric{};
};

// None when the version information cannot be read.
std::optional<InstalledVersionInfo> readInstalledVersion();
