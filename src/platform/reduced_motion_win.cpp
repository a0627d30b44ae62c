#include "platform/reduced_motion.h"

#include <windows.h>

// "Show animations in Windows" (Settings > Accessibility > Visual effects).
bool platformPrefersReducedMotion() {
    BOOL animations = TRUE;
    if (!SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animations, 0))
        return false;
    return animations == FALSE;
}
