#include "design_system/kit_button.h"

#include "design_system/kavelora_theme.h"
#include "design_system/kit_icons.h"
#include "design_system/kit_main_action.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QStyle>

namespace {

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
    button->setProperty("kitTone", danger ? QStringLiteral("danger") : QString());
    // Dynamic properties take effect in the style sheet only after a re-polish.
    button->style()->unpolish(button);
    button->style()->polish(button);
    button->update();
}

KitButton::KitButton(const QString& text, ButtonVariant variant, const QString& iconName,
                     QWidget* parent)
    : QPushButton(text, parent)
    , variant_(variant)
    , iconName_(iconName) {
    setCursor(Qt::PointingHandCursor);
    refresh();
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
    if (refreshing_)
        return;
    refreshing_ = true;
    setButtonVariant(this, variant_, danger_);
    if (iconName_.isEmpty()) {
        setIcon({});
    } else {
        const KaveloraTheme& theme = themeFor(this);
        QColor c = theme.primary;
        if (variant_ == ButtonVariant::Filled)
            c = danger_ ? QColor(Qt::white) : theme.onPrimary;
        else if (danger_)
            c = theme.error;
        setIcon(kitIcon(iconName_, c, layoutDirection()));
        setIconSize(QSize(18, 18));
    }
    refreshing_ = false;
}

bool KitButton::focusNextPrevChild(bool next) {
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
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LayoutDirectionChange)
        refresh();
}

void KitButton::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        if (isEnabled())
            click();
        return;
    }
    QPushButton::keyPressEvent(event);
}
