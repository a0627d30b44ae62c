/*
 * Draws the kit's push button and keeps its look, busy ring and keyboard focus in step with its
 * state. The setters store a value and call refresh(), which sets the style properties and
 * rebuilds the icon from variant, danger and busy together. Geometry comes from iconRect():
 * paintEvent() puts icon and text by it and placeRing() centres the ring on the same spot.
 * changeEvent() repeats the step that a palette, direction, font or style change affects, and
 * gives back the focus that focusNextPrevChild() parked.
 */
#include "design_system/kit_button.h"

#include "design_system/kavelora_theme.h"
#include "design_system/kit_icons.h"
#include "design_system/kit_main_action.h"
#include "design_system/progress_ring.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTimer>

namespace {

constexpr int kIconSide = 18;

QString variantName(ButtonVariant variant) {
    switch (variant) {
    case ButtonVariant::Filled:
        return QStringLiteral("filled");
    case ButtonVariant::Outlined:
        return QStringLiteral("outlined");
    case ButtonVariant::Text:
        return QStringLiteral("text");
    case ButtonVariant::Tonal:
        break;
    }
    return QStringLiteral("tonal");
}

} // namespace

void setButtonVariant(QPushButton* button, ButtonVariant variant, bool danger) {
    button->setProperty("kitVariant", variantName(variant));
    // Written on both paths, so that a button turned back from danger loses its earlier tone.
    button->setProperty("kitTone", danger ? QStringLiteral("danger") : QString());
    // Dynamic properties take effect in the style sheet only after a re-polish.
    button->style()->unpolish(button);
    button->style()->polish(button);
    button->update();
}

QString KitButton::literalText(const QString& text) {
    QString out = text;
    return out.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

KitButton::KitButton(const QString& text, ButtonVariant variant, const QString& iconName,
                     QWidget* parent)
    : QPushButton(text, parent)
    , variant_(variant)
    , iconName_(iconName) {
    setCursor(Qt::PointingHandCursor);
    // Connected first, so it runs before the screen's own slots.
    connect(this, &QAbstractButton::clicked, this, [this] {
        clickedNow_ = this;
        // The slots of this click run before the timer fires, as long as none of them spins an
        // event loop of its own. The comparison spares a different button clicked in the meantime.
        QTimer::singleShot(0, this, [this] {
            if (clickedNow_ == this)
                clickedNow_ = nullptr;
        });
    });
    refresh();
}

QPointer<KitButton> KitButton::clickedNow_;

KitButton* KitButton::clickedNow() {
    return clickedNow_;
}

void KitButton::setBusy(bool busy) {
    if (busy_ == busy)
        return;
    busy_ = busy;
    // The ring is made at the first wait, then only hidden and shown. It must exist before
    // refresh(), which colours it.
    if (busy && !ring_) {
        ring_ = new ProgressRing(kIconSide - 2, this);
        ring_->setObjectName(QStringLiteral("KitButtonBusyRing"));
        ring_->setStrokeWidth(2);
        ring_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    refresh();
    if (ring_)
        ring_->setVisible(busy);
    placeRing();
}

void KitButton::setVariant(ButtonVariant variant) {
    variant_ = variant;
    refresh();
}

void KitButton::setDanger(bool danger) {
    danger_ = danger;
    refresh();
}

void KitButton::setIconName(const QString& name) {
    iconName_ = name;
    refresh();
}

void KitButton::refresh() {
    // Polishing can change the palette, whose change event calls refresh() again through
    // changeEvent(); the flag ends that loop.
    if (refreshing_)
        return;
    refreshing_ = true;
    setButtonVariant(this, variant_, danger_);
    if (busy_) {
        // An empty icon keeps the room where the ring turns.
        QPixmap room(kIconSide, kIconSide);
        room.fill(Qt::transparent);
        // Being non-null, this icon keeps paintEvent() on its own path, so the text of a button
        // with an icon does not shift when the wait begins or ends.
        setIcon(QIcon(room));
        setIconSize(QSize(kIconSide, kIconSide));
        if (ring_) {
            const KaveloraTheme& theme = themeFor(this);
            // A disabled filled button takes the primary or error colour for its ring, so
            // changeEvent() has to refresh on EnabledChange while busy.
            ring_->setColor(variant_ == ButtonVariant::Filled && isEnabled()
                                ? (danger_ ? QColor(Qt::white) : theme.onPrimary)
                                : (danger_ ? theme.error : theme.primary));
        }
    } else if (iconName_.isEmpty()) {
        setIcon({});
    } else {
        const KaveloraTheme& theme = themeFor(this);
        QColor c = theme.primary;
        if (variant_ == ButtonVariant::Filled)
            c = danger_ ? QColor(Qt::white) : theme.onPrimary;
        else if (danger_)
            c = theme.error;
        setIcon(kitIcon(iconName_, c, layoutDirection()));
        setIconSize(QSize(kIconSide, kIconSide));
    }
    refreshing_ = false;
}

QRect KitButton::iconRect(QRect* label) const {
    // Icon and text centred together in the contents, the icon 4 pixels before the text,
    // mirrored in right to left.
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    const int textWidth =
        text().isEmpty()
            ? 0
            : fontMetrics().boundingRect(contents, Qt::AlignCenter | Qt::TextShowMnemonic, text())
                  .width();
    // With contents 200 wide from x 0 and a text of 60, the label is 18 + 4 + 60 = 82 wide, so the
    // icon starts at 59 and the text at 81. Right to left mirrors them within the contents: text
    // at 59, icon at 123. Without text the gap falls away and the icon stands alone in the middle.
    const int labelWidth = kIconSide + (text().isEmpty() ? 0 : 4 + textWidth);
    const int left = contents.x() + (contents.width() - labelWidth) / 2;
    const QRect icon(left, contents.y() + (contents.height() - kIconSide) / 2, kIconSide,
                     kIconSide);
    if (label)
        *label = QStyle::visualRect(
            layoutDirection(), contents,
            QRect(left + kIconSide + 4, contents.y(), textWidth, contents.height()));
    return QStyle::visualRect(layoutDirection(), contents, icon);
}

void KitButton::paintEvent(QPaintEvent* event) {
    if (icon().isNull() || text().isEmpty()) {
        QPushButton::paintEvent(event);
        return;
    }
    // The style places the label by the application's direction and the icon by the
    // button's; in a right-to-left sheet of the English app the label went to the far left.
    // Both are placed here by the button's own direction.
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
    QRect label;
    const QRect icon = iconRect(&label);
    QStyleOptionButton text(option);
    // Without its icon the style draws just the text into the given rectangle; the icon is painted
    // separately below.
    text.icon = QIcon();
    text.rect = label.adjusted(-2, 0, 2, 0);
    painter.drawControl(QStyle::CE_PushButtonLabel, text);
    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    painter.drawPixmap(icon, option.icon.pixmap(iconSize(), devicePixelRatioF(), mode));
    // QPushButton's own painting would add the focus frame; with bevel and label drawn one by one
    // it has to be drawn here.
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

void KitButton::placeRing() {
    if (!ring_ || !busy_)
        return;
    const QRect icon = iconRect();
    const QSize ring = ring_->sizeHint();
    ring_->setGeometry(QRect(icon.center() - QPoint(ring.width() / 2, ring.height() / 2), ring));
    ring_->raise();
}

void KitButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    placeRing();
}

bool KitButton::focusNextPrevChild(bool next) {
    // Qt calls this when a focused widget is disabled, to move the focus on; an ordinary Tab finds
    // the button enabled and takes the usual order. Without a place to park, the usual order
    // applies too.
    if (!isEnabled() && hasFocus()) {
        focusParkedOn_ = KitMainAction::parkFocus(this);
        if (focusParkedOn_)
            return true;
    }
    return QPushButton::focusNextPrevChild(next);
}

void KitButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && isEnabled() && focusParkedOn_) {
        // Back from where it waited, unless the person moved on meanwhile.
        if (QApplication::focusWidget() == focusParkedOn_ && isVisible())
            setFocus(Qt::OtherFocusReason);
        focusParkedOn_.clear();
    }
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LayoutDirectionChange ||
        (busy_ && event->type() == QEvent::EnabledChange))
        refresh();
    // These can move the contents or change the text width, so the ring needs its place again;
    // refresh() does not do that.
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::FontChange ||
        event->type() == QEvent::StyleChange)
        placeRing();
}

void KitButton::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Keypad Enter carries the keypad modifier, so that flag is masked out; with Ctrl, Shift or
    // Alt the key goes to the base class.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        if (isEnabled())
            click();
        return;
    }
    QPushButton::keyPressEvent(event);
}
