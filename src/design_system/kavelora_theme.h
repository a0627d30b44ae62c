#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <QStringList>

class QApplication;
class QWidget;

enum class ThemeMode { Light, Dark };

// Accent colours that carry a meaning of their own on every screen, whatever the theme.
namespace KitColors {
inline constexpr QRgb brandOrange = 0xFFFE8903;
inline constexpr QRgb amber = 0xFFF59E0B;
inline constexpr QRgb green = 0xFF10B981;
inline constexpr QRgb red = 0xFFEF4444;
inline constexpr QRgb indigo = 0xFF6366F1;
inline constexpr QRgb amberAccent = 0xFFFFD740;
inline constexpr QRgb cyanAccent = 0xFF18FFFF;
inline constexpr QRgb fieldError = 0xFFFF5555;
} // namespace KitColors

// The colours, radii, borders and field styles of one appearance. Kit widgets paint from it;
// standard Qt widgets get it through the palette and the style sheet.
struct KaveloraTheme {
    ThemeMode mode = ThemeMode::Light;

    QColor primary;
    QColor onPrimary;
    QColor pageBackground; // also the scheme's surface
    QColor card;           // also the highest surface container
    QColor onSurface;
    QColor onSurfaceMuted;
    QColor outline;
    QColor error;
    QColor fieldFill;
    QColor fieldBorder;
    QColor cardBorder;
    QColor fieldLabel;
    // Text in a hue of meaning (green, amber, deep orange) on a surface or a tint of it, in a
    // tone that reads 4.5:1 here; no fixed colour has these values, so only they follow.
    QColor successText;
    QColor warningText;
    QColor attentionText;

    qreal fieldRadius = 16;
    qreal cardRadius = 22;
    qreal buttonRadius = 14; // push buttons, and their focus ring
    int fieldPaddingH = 18;
    int fieldPaddingV = 16;
    int fieldLabelGap = 4;
    qreal fieldBorderWidth = 1;
    qreal focusBorderWidth = 1.8;
    qreal errorBorderWidth = 1.5;
    qreal focusedErrorBorderWidth = 1.8;
    int fieldLabelPixelSize = 14;
    int fieldLabelWeight = 500;

    bool dark() const { return mode == ThemeMode::Dark; }
    // `c` at `opacity` (0..1): the tints of pills, banners and badges.
    static QColor withOpacity(QColor c, qreal opacity);

    QPalette palette() const;
    QString styleSheet() const;
};

const KaveloraTheme& kaveloraTheme(ThemeMode mode);

// The theme a widget is painted in, told apart by its palette's window colour so that a
// subtree can be shown in the other appearance (previews, tests) without touching the app.
const KaveloraTheme& themeFor(const QWidget* widget);
bool isDarkPalette(const QPalette& palette);

// Language codes are "ar", "en" and "ur"; anything else counts as "ar".
QString normalizedLanguage(const QString& language);
Qt::LayoutDirection layoutDirectionForLanguage(const QString& language);
// Families in order of preference. fontconfig would pick Noto Kufi for Urdu and DejaVu lacks
// some Urdu letters, so every language names its family explicitly.
QStringList fontFamiliesForLanguage(const QString& language);
QFont kaveloraFont(const QString& language, int pixelSize = 14);
// The fixed-pitch face of clocks, codes and coordinates, named like the language families:
// fontconfig's "monospace" is whichever fixed font was installed last (Noto Sans Mono once a
// desktop is added), so the clock's digits would change face with the packages installed.
// The set-up script installs it (fonts-dejavu-core). Keeps the system fixed font's size.
QString monospaceFamily();
QFont kaveloraMonospaceFont();

// Gives one widget (a label) its own text colour. Under the app's style sheet a palette set
// on a child is overwritten at the next re-polish; a style sheet of its own is not. An
// invalid colour goes back to the inherited one.
void setTextColor(QWidget* widget, const QColor& color);

// `color` as `theme` shows it: a colour of the other appearance's palette (primary, text,
// muted text, outline, error, backgrounds) becomes this appearance's counterpart with the
// same opacity; any other colour stays. Widgets that keep a colour they were given paint
// through this, so an appearance change restyles what is already on screen.
QColor followTheme(const QColor& color, const KaveloraTheme& theme);
QColor followTheme(const QColor& color, const QWidget* widget);

// Applies one appearance and language to the whole application: style (Fusion with the kit's
// focus rings), palette, style sheet, font and layout direction. Safe to call again on every
// change. Colours that widgets already on screen were given from the other appearance (an
// explicit palette, a text colour) move to this one.
void applyKaveloraTheme(QApplication* app, ThemeMode mode, const QString& language);
