#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

// Our own icon set: small line icons on a 24-unit grid, drawn from hand-written SVG in any
// colour and size. Names are snake_case ("chevron_forward", "refresh"); the filled forms of
// the tab icons end in "_filled". Icons whose meaning has a direction (forward, back, sign
// in, sign out) are mirrored in right-to-left layouts.

bool hasKitIcon(const QString& name);
QStringList kitIconNames();
bool isDirectionalKitIcon(const QString& name);

// The SVG document of one icon in one colour; empty for an unknown name.
QByteArray kitIconSvg(const QString& name, const QColor& color);

// An unknown name gives an empty icon, never a crash.
QIcon kitIcon(const QString& name, const QColor& color,
              Qt::LayoutDirection direction = Qt::LayoutDirectionAuto);
// `logicalSize` in device-independent pixels; `devicePixelRatio` for sharp high-DPI output.
QPixmap kitIconPixmap(const QString& name, const QColor& color, int logicalSize,
                      Qt::LayoutDirection direction = Qt::LayoutDirectionAuto,
                      qreal devicePixelRatio = 1.0);
