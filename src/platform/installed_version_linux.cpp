/*
 * Answers with version values compiled in as macros, so the result is never none.
 */
#include "platform/installed_version.h"

std::optional<InstalledVersionInfo> readInstalledVersion() {
    return InstalledVersionInfo{KAVELORA_PRODUCT_VERSION, {KAVELORA_VERSION_NUMERIC}};
}
