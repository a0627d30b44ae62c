#include "design_system/kavelora_theme.h"

#include "design_system/kept_theme.h"
#include "design_system/kit_style.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QStyle>
#include <QWidget>

namespace {

QColor rgba(QRgb rgb, qreal opacity) {
    return KaveloraTheme::withOpacity(QColor::fromRgba(rgb), opacity);
}

KaveloraTheme makeTheme(ThemeMode mode) {
    KaveloraTheme t;
    t.mode = mode;
    if (mode == ThemeMode::Light) {
        t.primary = QColor::fromRgba(0xFF5945CE);
        t.onPrimary = Qt::white;
        t.pageBackground = QColor::fromRgba(0xFFF6F7FB);
        t.card = Qt::white;
        t.onSurface = QColor::fromRgba(0xFF1B1B21);
        t.onSurfaceMuted = QColor::fromRgba(0xFF47464F);
        t.outline = QColor::fromRgba(0xFF787680);
        t.error = QColor::fromRgba(0xFFBA1A1A);
        t.fieldFill = Qt::white;
        t.fieldBorder = rgba(0xFF000000, 0.08);
        t.cardBorder = rgba(0xFF000000, 0.05);
        t.fieldLabel = rgba(0xFF000000, 0.54);
        t.successText = QColor::fromRgba(0xFF065F46);
        t.warningText = QColor::fromRgba(0xFF92400E);
        t.attentionText = QColor::fromRgba(0xFFBF360C);
    } else {
        t.primary = QColor::fromRgba(0xFF8C7AFF);
        // The seed's dark tone: white on this light violet reads worse than a deep violet.
        t.onPrimary = QColor::fromRgba(0xFF230F73);
        t.pageBackground = QColor::fromRgba(0xFF090A0F);
        t.card = QColor::fromRgba(0xFF12141C);
        t.onSurface = QColor::fromRgba(0xFFE4E1EA);
        t.onSurfaceMuted = QColor::fromRgba(0xFFC8C5D0);
        t.outline = QColor::fromRgba(0xFF928F9A);
        t.error = QColor::fromRgba(0xFFFFB4AB);
        t.fieldFill = QColor::fromRgba(0xFF161924);
        t.fieldBorder = rgba(0xFFFFFFFF, 0.10);
        t.cardBorder = rgba(0xFFFFFFFF, 0.08);
        t.fieldLabel = rgba(0xFFFFFFFF, 0.60);
        t.successText = QColor::fromRgba(0xFF4ADE80);
        t.warningText = QColor::fromRgba(0xFFFBBF24);
        t.attentionText = QColor::fromRgba(0xFFFF7043);
    }
    return t;
}

QString css(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(QString::number(c.alphaF(), 'f', 3));
}

// The theme colours that follow an appearance change, in the order a match is looked for.
constexpr QColor KaveloraTheme::*kFollowedRoles[] = {
    &KaveloraTheme::primary,     &KaveloraTheme::onSurface,   &KaveloraTheme::onSurfaceMuted,
    &KaveloraTheme::outline,     &KaveloraTheme::error,       &KaveloraTheme::pageBackground,
    &KaveloraTheme::card,        &KaveloraTheme::fieldFill,   &KaveloraTheme::onPrimary,
    &KaveloraTheme::successText, &KaveloraTheme::warningText, &KaveloraTheme::attentionText};

constexpr const char* kTextColorProperty = "kitTextColor";

// The style sheet engine takes whole pixels only.
int px(qreal width) {
    return qMax(1, qRound(width));
}

} // namespace

QColor KaveloraTheme::withOpacity(QColor c, qreal opacity) {
    c.setAlphaF(qBound(0.0, c.alphaF() * opacity, 1.0));
    return c;
}

const KaveloraTheme& kaveloraTheme(ThemeMode mode) {
    static const KaveloraTheme light = makeTheme(ThemeMode::Light);
    static const KaveloraTheme dark = makeTheme(ThemeMode::Dark);
    return mode == ThemeMode::Dark ? dark : light;
}

bool isDarkPalette(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < 128;
}

namespace {

constexpr const char* kKeptThemeProperty = "kaveloraKeptTheme";

// A widget of a kept subtree takes the kept theme's colour for every palette role that holds
// the other theme's: the app's palette where it inherited that, and the copies of it that the
// style sheet gives a widget with rules of its own at every polish. Colours of its own stay.
void followKeptTheme(QWidget* widget, ThemeMode mode) {
    const QPalette kept = kaveloraTheme(mode).palette();
    const QPalette other =
        kaveloraTheme(mode == ThemeMode::Dark ? ThemeMode::Light : ThemeMode::Dark).palette();
    QPalette palette = widget->palette();
    bool changed = false;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (int r = 0; r < QPalette::NColorRoles; ++r) {
            const auto role = QPalette::ColorRole(r);
            if (palette.color(group, role).rgba() == other.color(group, role).rgba() &&
                other.color(group, role) != kept.color(group, role)) {
                palette.setColor(group, role, kept.color(group, role));
                changed = true;
            }
        }
    if (changed)
        widget->setPalette(palette);
}

// Catches the widgets of kept subtrees as they are polished and shown (a part built apart and
// put in later was polished outside the subtree) and whenever their palette changes (an
// appearance change, a re-polish by the style sheet).
class KeptThemePolisher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type == QEvent::Polish || type == QEvent::Show || type == QEvent::PaletteChange) &&
            watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (const std::optional<ThemeMode> mode = keptTheme(widget))
                followKeptTheme(widget, *mode);
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

std::optional<ThemeMode> keptTheme(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant kept = w->property(kKeptThemeProperty);
        if (kept.isValid())
            return kept.toInt() == int(ThemeMode::Dark) ? ThemeMode::Dark : ThemeMode::Light;
    }
    return std::nullopt;
}

void keepTheme(QWidget* root, ThemeMode mode) {
    if (!root)
        return;
    static KeptThemePolisher* polisher = nullptr;
    if (!polisher && QCoreApplication::instance()) {
        polisher = new KeptThemePolisher(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(polisher);
    }
    const KaveloraTheme& theme = kaveloraTheme(mode);
    root->setProperty(kKeptThemeProperty, int(mode));
    root->setPalette(theme.palette());
    // The app's style sheet colours labels and buttons in the app's theme; this one wins
    // inside the subtree.
    root->setStyleSheet(theme.styleSheet());
    // Widgets made before the mark was set are already polished.
    for (QWidget* child : root->findChildren<QWidget*>())
        followKeptTheme(child, mode);
}

const KaveloraTheme& themeFor(const QWidget* widget) {
    if (const std::optional<ThemeMode> kept = keptTheme(widget))
        return kaveloraTheme(*kept);
    const QPalette palette = widget ? widget->palette() : QGuiApplication::palette();
    return kaveloraTheme(isDarkPalette(palette) ? ThemeMode::Dark : ThemeMode::Light);
}

QPalette KaveloraTheme::palette() const {
    QPalette p;
    const QColor inverseSurface = dark() ? onSurface : QColor::fromRgba(0xFF303036);
    const QColor inverseOnSurface =
        dark() ? QColor::fromRgba(0xFF303036) : QColor(0xF3, 0xEF, 0xF7);
    p.setColor(QPalette::Window, pageBackground);
    p.setColor(QPalette::WindowText, onSurface);
    p.setColor(QPalette::Base, fieldFill);
    p.setColor(QPalette::AlternateBase, card);
    p.setColor(QPalette::Text, onSurface);
    p.setColor(QPalette::PlaceholderText, fieldLabel);
    p.setColor(QPalette::Button, card);
    p.setColor(QPalette::ButtonText, onSurface);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, primary);
    p.setColor(QPalette::HighlightedText, onPrimary);
    p.setColor(QPalette::Link, primary);
    p.setColor(QPalette::LinkVisited, primary);
    p.setColor(QPalette::ToolTipBase, inverseSurface);
    p.setColor(QPalette::ToolTipText, inverseOnSurface);
    p.setColor(QPalette::Light, dark() ? card.lighter(160) : Qt::white);
    p.setColor(QPalette::Midlight, dark() ? card.lighter(130) : pageBackground);
    p.setColor(QPalette::Mid, outline);
    p.setColor(QPalette::Dark, dark() ? Qt::black : outline.darker(130));
    p.setColor(QPalette::Shadow, Qt::black);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, withOpacity(onSurface, 0.38));
    p.setColor(QPalette::Disabled, QPalette::Base, withOpacity(fieldFill, 0.6));
    p.setColor(QPalette::Disabled, QPalette::Highlight, withOpacity(onSurface, 0.12));
    return p;
}

QString KaveloraTheme::styleSheet() const {
    const QString field =
        QStringLiteral("QLineEdit, QPlainTextEdit, QTextEdit, QComboBox, QSpinBox, "
                       "QDoubleSpinBox, QDateEdit, QTimeEdit, QDateTimeEdit");
    auto fieldSelector = [&](const QString& suffix) {
        QStringList parts;
        for (const QString& s : field.split(QStringLiteral(", ")))
            parts << s + suffix;
        return parts.join(QStringLiteral(", "));
    };
    const int border = px(fieldBorderWidth);
    const int focus = px(focusBorderWidth);
    const int errorBorder = px(errorBorderWidth);
    const int focusedError = px(focusedErrorBorderWidth);
    const QString suffix = dark() ? QStringLiteral("dark") : QStringLiteral("light");

    QString s;
    // Text fields: filled, rounded, the border thickens on focus while the padding gives way
    // so that the text does not move.
    s += fieldSelector({}) +
         QStringLiteral(" { background-color: %1; color: %2; border: %3px solid %4; "
                        "border-radius: %5px; padding: %6px %7px; "
                        "selection-background-color: %8; selection-color: %9; }\n")
             .arg(css(fieldFill), css(onSurface))
             .arg(border)
             .arg(css(fieldBorder))
             .arg(qRound(fieldRadius))
             .arg(fieldPaddingV - border)
             .arg(fieldPaddingH - border)
             .arg(css(primary), css(onPrimary));
    auto fieldBorderRule = [&](const QString& state, int width, const QColor& color) {
        return fieldSelector(state) +
               QStringLiteral(" { border: %1px solid %2; padding: %3px %4px; }\n")
                   .arg(width)
                   .arg(css(color))
                   .arg(fieldPaddingV - width)
                   .arg(fieldPaddingH - width);
    };
    const QColor fieldErrorColor = QColor::fromRgba(KitColors::fieldError);
    s += fieldBorderRule(QStringLiteral(":focus"), focus, primary);
    s += fieldBorderRule(QStringLiteral("[kitError=\"true\"]"), errorBorder, fieldErrorColor);
    s +=
        fieldBorderRule(QStringLiteral("[kitError=\"true\"]:focus"), focusedError, fieldErrorColor);
    s += fieldSelector(QStringLiteral(":disabled")) +
         QStringLiteral(" { color: %1; background-color: %2; }\n")
             .arg(css(withOpacity(onSurface, 0.38)), css(withOpacity(fieldFill, 0.6)));
    s += QStringLiteral(
             // The position is mirrored by Qt in right to left: "right" is the trailing edge.
             "QComboBox::drop-down { border: none; width: 32px; subcontrol-position: center right; "
             "}\n"
             "QComboBox::down-arrow { image: url(:/assets/kit/expand-%1.svg); width: 14px; height: "
             "14px; }\n"
             "QComboBox QAbstractItemView { background-color: %2; color: %3; border: 1px solid %4; "
             "selection-background-color: %5; selection-color: %3; outline: 0; }\n")
             .arg(suffix, css(card), css(onSurface), css(cardBorder),
                  css(withOpacity(primary, 0.15)));

    // A styled spin box loses the style's own step buttons: its own, at the trailing edge, an
    // up and a down chevron over a faint tint that the hover deepens.
    const QString spin = QStringLiteral("QSpinBox, QDoubleSpinBox, QTimeEdit");
    auto spinSelector = [&](const QString& part) {
        QStringList parts;
        for (const QString& sel : spin.split(QStringLiteral(", ")))
            parts << sel + part;
        return parts.join(QStringLiteral(", "));
    };
    s += spinSelector(QStringLiteral("::up-button")) + QStringLiteral(", ") +
         spinSelector(QStringLiteral("::down-button")) +
         QStringLiteral(" { subcontrol-origin: border; width: 30px; border: none; "
                        "background-color: %1; }\n")
             .arg(css(withOpacity(onSurface, dark() ? 0.10 : 0.06)));
    s += spinSelector(QStringLiteral("::up-button")) +
         QStringLiteral(" { subcontrol-position: top right; border-top-right-radius: %1px; }\n")
             .arg(qRound(fieldRadius));
    s += spinSelector(QStringLiteral("::down-button")) +
         QStringLiteral(
             " { subcontrol-position: bottom right; border-bottom-right-radius: %1px; }\n")
             .arg(qRound(fieldRadius));
    s += spinSelector(QStringLiteral("::up-button:hover")) + QStringLiteral(", ") +
         spinSelector(QStringLiteral("::down-button:hover")) +
         QStringLiteral(" { background-color: %1; }\n").arg(css(withOpacity(primary, 0.18)));
    s += spinSelector(QStringLiteral("::up-arrow")) +
         QStringLiteral(
             " { image: url(:/assets/kit/collapse-%1.svg); width: 14px; height: 14px; }\n")
             .arg(suffix);
    s += spinSelector(QStringLiteral("::down-arrow")) +
         QStringLiteral(" { image: url(:/assets/kit/expand-%1.svg); width: 14px; height: 14px; }\n")
             .arg(suffix);

    // Labels by role; kit widgets and screens set the `kitRole` property.
    s += QStringLiteral(
             "QLabel[kitRole=\"fieldLabel\"] { font-size: %1px; font-weight: %2; color: %3; }\n")
             .arg(fieldLabelPixelSize)
             .arg(fieldLabelWeight)
             .arg(css(fieldLabel));
    s += QStringLiteral("QLabel[kitRole=\"fieldError\"] { font-size: 12px; color: %1; }\n")
             .arg(css(fieldErrorColor));
    s += QStringLiteral("QLabel[kitRole=\"muted\"] { color: %1; }\n").arg(css(onSurfaceMuted));
    s += QStringLiteral("QLabel[kitRole=\"caption\"] { font-size: 12px; color: %1; }\n")
             .arg(css(onSurfaceMuted));
    s += QStringLiteral("QLabel[kitRole=\"title\"] { font-size: 18px; font-weight: 700; }\n");
    s += QStringLiteral("QLabel[kitRole=\"headline\"] { font-size: 22px; font-weight: 700; }\n");
    s += QStringLiteral("QLabel[kitRole=\"heading\"] { font-size: 16px; font-weight: 700; }\n");
    s += QStringLiteral("QLabel[kitRole=\"error\"] { color: %1; }\n").arg(css(error));

    // Buttons: a bare push button is tonal; screens pick the others with `kitVariant`.
    // An explicit text-align groups icon and text in the middle in either direction; without
    // it Qt 6.4 pulls them apart in right to left.
    s += QStringLiteral("QPushButton { font-weight: 600; border-radius: %5px; padding: 10px 18px; "
                        "background-color: %1; color: %2; border: none; text-align: center; }\n"
                        "QPushButton:hover { background-color: %3; }\n"
                        "QPushButton:pressed { background-color: %4; }\n")
             // On its own tint in dark the primary reads at about 4:1: a lighter tone of it.
             .arg(css(withOpacity(primary, 0.14)), css(dark() ? primary.lighter(125) : primary),
                  css(withOpacity(primary, 0.20)), css(withOpacity(primary, 0.28)))
             .arg(qRound(buttonRadius));
    s +=
        QStringLiteral("QPushButton[kitVariant=\"filled\"] { background-color: %1; color: %2; }\n"
                       "QPushButton[kitVariant=\"filled\"]:hover { background-color: %3; }\n"
                       "QPushButton[kitVariant=\"filled\"]:pressed { background-color: %4; }\n")
            .arg(css(primary), css(onPrimary), css(primary.lighter(110)), css(primary.darker(112)));
    s += QStringLiteral(
             "QPushButton[kitVariant=\"outlined\"] { background-color: transparent; color: %1; "
             "border: 1px solid %2; }\n"
             "QPushButton[kitVariant=\"outlined\"]:hover { background-color: %3; }\n")
             .arg(css(primary), css(withOpacity(outline, 0.6)), css(withOpacity(primary, 0.08)));
    s += QStringLiteral(
             "QPushButton[kitVariant=\"text\"] { background-color: transparent; color: %1; "
             "padding: 8px 12px; }\n"
             "QPushButton[kitVariant=\"text\"]:hover { background-color: %2; }\n")
             .arg(css(primary), css(withOpacity(primary, 0.08)));
    // A filled destructive button is the destructive red in both appearances: white on the
    // dark theme's light error tone could not be read.
    s += QStringLiteral("QPushButton[kitTone=\"danger\"] { color: %1; }\n"
                        "QPushButton[kitVariant=\"filled\"][kitTone=\"danger\"] { "
                        "background-color: %2; color: white; }\n")
             .arg(css(error), css(QColor::fromRgba(KitColors::red)));
    s += QStringLiteral(
             "QPushButton:disabled, QPushButton[kitVariant=\"filled\"]:disabled { "
             "background-color: %1; color: %2; }\n"
             "QPushButton[kitVariant=\"outlined\"]:disabled { background-color: transparent; "
             "border-color: %1; color: %2; }\n"
             "QPushButton[kitVariant=\"text\"]:disabled { background-color: transparent; color: "
             "%2; }\n")
             .arg(css(withOpacity(onSurface, 0.12)), css(withOpacity(onSurface, 0.38)));

    // Check boxes and radio buttons in the primary colour.
    s += QStringLiteral(
             "QCheckBox, QRadioButton { spacing: 8px; color: %1; }\n"
             "QCheckBox::indicator { width: 18px; height: 18px; border-radius: 4px; "
             "border: 2px solid %2; background: transparent; }\n"
             "QCheckBox::indicator:checked { border-color: %3; background-color: %3; "
             "image: url(:/assets/kit/check-%4.svg); }\n"
             "QRadioButton::indicator { width: 16px; height: 16px; border-radius: 10px; "
             "border: 2px solid %2; background: transparent; }\n"
             "QRadioButton::indicator:checked { border-color: %3; background-color: %3; }\n"
             "QCheckBox:disabled, QRadioButton:disabled { color: %5; }\n"
             "QCheckBox::indicator:disabled { border-color: %5; }\n")
             .arg(css(onSurface), css(onSurfaceMuted), css(primary), suffix,
                  css(withOpacity(onSurface, 0.38)));

    // Room around the indicator for its keyboard focus ring (KitStyle).
    s += QStringLiteral("QCheckBox::indicator, QRadioButton::indicator { margin: 3px; }\n");

    // Thin bars and sliders.
    s += QStringLiteral(
             "QProgressBar { background-color: %1; border: none; border-radius: 2px; "
             "max-height: 4px; min-height: 4px; text-align: center; color: transparent; }\n"
             "QProgressBar::chunk { background-color: %2; border-radius: 2px; }\n")
             .arg(css(withOpacity(primary, 0.18)), css(primary));
    s += QStringLiteral(
             "QSlider::groove:horizontal { height: 4px; border-radius: 2px; background: %1; }\n"
             "QSlider::sub-page:horizontal { height: 4px; border-radius: 2px; background: %2; }\n"
             "QSlider::handle:horizontal { width: 18px; height: 18px; margin: -7px 0; "
             "border-radius: 9px; background: %2; }\n")
             .arg(css(withOpacity(primary, 0.18)), css(primary));
    s += QStringLiteral(
             "QScrollBar:vertical { width: 8px; background: transparent; margin: 2px; }\n"
             "QScrollBar:horizontal { height: 8px; background: transparent; margin: 2px; }\n"
             "QScrollBar::handle { background: %1; border-radius: 2px; min-height: 24px; "
             "min-width: 24px; }\n"
             "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }\n"
             "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }\n")
             .arg(css(withOpacity(onSurface, 0.25)));

    s += QStringLiteral(
             "QToolTip { color: %1; background-color: %2; border: none; border-radius: 8px; "
             "padding: 4px 8px; }\n")
             .arg(css(palette().color(QPalette::ToolTipText)),
                  css(palette().color(QPalette::ToolTipBase)));
    s += QStringLiteral(
             "QMenu { background-color: %1; color: %2; border: 1px solid %3; border-radius: 12px; "
             "padding: 6px; }\n"
             "QMenu::item { padding: 8px 16px; border-radius: 8px; }\n"
             "QMenu::item:selected { background-color: %4; }\n")
             .arg(css(card), css(onSurface), css(cardBorder), css(withOpacity(primary, 0.12)));
    return s;
}

void setTextColor(QWidget* widget, const QColor& color) {
    if (!widget)
        return;
    const QString sheet =
        color.isValid() ? QStringLiteral("color: %1;").arg(css(color)) : QString();
    // Kept so that an appearance change can move it to the new theme.
    widget->setProperty(kTextColorProperty, color.isValid() ? QVariant(color) : QVariant());
    if (widget->styleSheet() != sheet)
        widget->setStyleSheet(sheet);
}

QColor followTheme(const QColor& color, const KaveloraTheme& theme) {
    if (!color.isValid())
        return color;
    const QRgb rgb = color.rgb();
    for (const auto role : kFollowedRoles)
        if ((theme.*role).rgb() == rgb)
            return color;
    const KaveloraTheme& other = kaveloraTheme(theme.dark() ? ThemeMode::Light : ThemeMode::Dark);
    for (const auto role : kFollowedRoles) {
        const QRgb from = (other.*role).rgb();
        // White is the light card, field and on-primary colour at once: no telling which.
        if (from == qRgb(255, 255, 255) || from != rgb)
            continue;
        QColor to = theme.*role;
        to.setAlphaF(color.alphaF());
        return to;
    }
    return color;
}

QColor followTheme(const QColor& color, const QWidget* widget) {
    return followTheme(color, themeFor(widget));
}

QString normalizedLanguage(const QString& language) {
    if (language == QLatin1String("en") || language == QLatin1String("ur"))
        return language;
    return QStringLiteral("ar");
}

Qt::LayoutDirection layoutDirectionForLanguage(const QString& language) {
    return normalizedLanguage(language) == QLatin1String("en") ? Qt::LeftToRight : Qt::RightToLeft;
}

QStringList fontFamiliesForLanguage(const QString& language) {
    const QString lang = normalizedLanguage(language);
    // The Noto families come with the Linux desktop; the Windows ones follow as fall-backs.
    // Urdu in Naskh: Qt 6.4 misplaces the cursive attachments of Nastaliq faces (glyphs land
    // tens of pixels off, so words read as other letters); Noto Naskh Arabic has every Urdu
    // letter and is placed exactly as HarfBuzz places it.
    if (lang == QLatin1String("ur"))
        return {QStringLiteral("Noto Naskh Arabic"), QStringLiteral("Noto Sans"),
                QStringLiteral("Noto Sans Arabic"), QStringLiteral("Segoe UI"),
                QStringLiteral("DejaVu Sans")};
    if (lang == QLatin1String("en"))
        return {QStringLiteral("Noto Sans"), QStringLiteral("Segoe UI"),
                QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans Arabic")};
    return {QStringLiteral("Noto Sans Arabic"), QStringLiteral("Noto Naskh Arabic"),
            QStringLiteral("Noto Sans"), QStringLiteral("Segoe UI"), QStringLiteral("DejaVu Sans")};
}

QFont kaveloraFont(const QString& language, int pixelSize) {
    QFont font;
    font.setFamilies(fontFamiliesForLanguage(language));
    font.setPixelSize(pixelSize);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QString monospaceFamily() {
    return QStringLiteral("DejaVu Sans Mono");
}

QFont kaveloraMonospaceFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setFamilies({monospaceFamily()});
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    return font;
}

namespace {

// Screens copy theme colours into palettes and text colours while they build; after an
// appearance change those copies would keep the old theme (light grey text on white). A role
// set to the old palette's colour takes the new palette's; any other old theme colour its
// counterpart.
void followThemeOnScreen(const KaveloraTheme& from, const KaveloraTheme& to) {
    const QPalette oldPalette = from.palette();
    const QPalette newPalette = to.palette();
    for (QWidget* widget : QApplication::allWidgets()) {
        if (keptTheme(widget))
            continue;
        if (widget->testAttribute(Qt::WA_SetPalette)) {
            QPalette palette = widget->palette();
            bool changed = false;
            for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
                for (int r = 0; r < QPalette::NColorRoles; ++r) {
                    const auto role = QPalette::ColorRole(r);
                    if (!palette.isBrushSet(group, role))
                        continue;
                    const QColor old = palette.color(group, role);
                    const QColor was = oldPalette.color(group, role);
                    QColor next;
                    if (old.rgb() == was.rgb()) {
                        // Kept at the same opacity relative to the palette's own colour.
                        next = newPalette.color(group, role);
                        if (was.alphaF() > 0)
                            next.setAlphaF(
                                qBound(0.0, next.alphaF() * old.alphaF() / was.alphaF(), 1.0));
                    } else {
                        next = followTheme(old, to);
                    }
                    if (next != old) {
                        palette.setColor(group, role, next);
                        changed = true;
                    }
                }
            }
            if (changed)
                widget->setPalette(palette);
        }
        const QVariant own = widget->property(kTextColorProperty);
        if (own.isValid()) {
            const QColor old = own.value<QColor>();
            const QColor next = followTheme(old, to);
            if (next != old)
                setTextColor(widget, next);
        }
    }
}

} // namespace

void applyKaveloraTheme(QApplication* app, ThemeMode mode, const QString& language) {
    if (!app)
        return;
    const KaveloraTheme& before =
        kaveloraTheme(isDarkPalette(QApplication::palette()) ? ThemeMode::Dark : ThemeMode::Light);
    // Fusion draws from the palette alike on every platform; the native styles would not.
    if (!qobject_cast<KitStyle*>(app->style()))
        QApplication::setStyle(new KitStyle);
    const KaveloraTheme& theme = kaveloraTheme(mode);
    QApplication::setFont(kaveloraFont(language));
    QApplication::setPalette(theme.palette());
    app->setStyleSheet(theme.styleSheet());
    QGuiApplication::setLayoutDirection(layoutDirectionForLanguage(language));
    if (before.mode != theme.mode)
        followThemeOnScreen(before, theme);
}
