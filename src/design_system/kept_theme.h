#pragma once

#include "design_system/kavelora_theme.h"

#include <optional>

class QWidget;

// Shows `root` and everything in it in `mode` whatever the app's appearance (the kiosk menu's
// dark glass look). Under the app's style sheet a palette set on a parent does not reach its
// children, so themeFor answers this mark first for the whole subtree, Qt's own widgets get
// the theme's palette and style sheet, and an appearance change leaves the subtree alone.
void keepTheme(QWidget* root, ThemeMode mode);

// The theme kept by `widget` or by its nearest ancestor that keeps one, if any.
std::optional<ThemeMode> keptTheme(const QWidget* widget);
