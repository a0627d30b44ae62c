#include "platform/reduced_motion.h"

// The Linux desktops have no common setting for it; the app's own setting decides.
bool platformPrefersReducedMotion() {
    return false;
}
