#pragma once

// Whether the user asked the system for fewer animations. Platforms without such a setting
// answer false.
bool platformPrefersReducedMotion();
