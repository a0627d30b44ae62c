#pragma once

#include "design_system/glass_overlay.h"

// A progress ring over the window that the user cannot dismiss; the opener closes it.
class ProgressOverlay : public GlassOverlay {
    Q_OBJECT
public:
    explicit ProgressOverlay(QWidget* context, const QString& text = {});
    static ProgressOverlay* showFor(QWidget* context, const QString& text = {});
};
