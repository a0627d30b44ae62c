#include "design_system/kit_style.h"

#include "design_system/kavelora_theme.h"
#include "design_system/kit_wheel_guard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>

namespace {

// Qt stops an open list at maxVisibleItems rows (10 unless a form set its own) even where the
// screen has room for more; without that cap the list shows every entry the room below (or
// above) the box holds and scrolls the rest.
constexpr int kEveryRow = 1 << 20;

} // namespace

KitStyle::KitStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void KitStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                             QPainter* painter, const QWidget* widget) const {
    if (element != PE_FrameFocusRect || !widget || !option) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    if (!(option->state & State_KeyboardFocusChange))
        return;
    const KaveloraTheme& theme = themeFor(widget);
    if (qobject_cast<const QPushButton*>(widget)) {
        // Along the button's own rounded edge, in its text colour: white on a filled button,
        // the primary colour on the others.
        const qreal inset = 1.5;
        const QRectF ring = QRectF(widget->rect()).adjusted(inset, inset, -inset, -inset);
        const qreal radius = qMax<qreal>(0, qMin(theme.buttonRadius, ring.height() / 2) - inset);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(widget->palette().color(QPalette::ButtonText), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(ring, radius, radius);
        painter->restore();
        return;
    }
    const bool check = qobject_cast<const QCheckBox*>(widget);
    if (check || qobject_cast<const QRadioButton*>(widget)) {
        // Around the indicator only, the shape a person looks at; the label stays unboxed.
        QStyleOptionButton indicator;
        indicator.initFrom(widget);
        const QRect box = widget->style()->subElementRect(
            check ? SE_CheckBoxIndicator : SE_RadioButtonIndicator, &indicator, widget);
        // The box includes the margin the theme leaves around the indicator for this ring.
        const QRectF ring = QRectF(box).adjusted(1, 1, -1, -1);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(theme.primary, 2));
        painter->setBrush(Qt::NoBrush);
        if (check)
            painter->drawRoundedRect(ring, 6, 6);
        else
            painter->drawEllipse(ring);
        painter->restore();
        return;
    }
    // A combo box shows its focus in its border, as the text fields do.
    if (qobject_cast<const QComboBox*>(widget))
        return;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

int KitStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                        QStyleHintReturn* returnData) const {
    if (hint == SH_ComboBox_Popup) {
        // Asked first thing when a list opens, however it is opened: the cap goes there,
        // over anything a form set itself.
        if (auto* box = qobject_cast<QComboBox*>(const_cast<QWidget*>(widget));
            box && box->maxVisibleItems() != kEveryRow)
            box->setMaxVisibleItems(kEveryRow);
        return 0;
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void KitStyle::polish(QWidget* widget) {
    QProxyStyle::polish(widget);
    // A scroll bar is a slider too, but the wheel is what it is for.
    if (qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) ||
        (qobject_cast<QAbstractSlider*>(widget) && !qobject_cast<QScrollBar*>(widget)))
        takeWheelOnlyWithFocus(widget);
}
