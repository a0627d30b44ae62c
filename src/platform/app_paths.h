#pragma once

#include <QString>

// Well-known folders, created on first use. They follow the settings' overrides.
namespace appPaths {
QString applicationSupport();
QString cache();
QString temporary();
} // namespace appPaths
