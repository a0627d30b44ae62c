#include "design_system/glass_overlay.h"

#include "design_system/glass_card.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_main_action.h"
#include "design_system/kit_motion.h"
#include "design_system/kit_text_field.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

bool isTextInput(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
           qobject_cast<const QTextEdit*>(w);
}

// Enter from `w` is the control's own: a new line, or a kit field that presses the main
// action itself when it should. A plain one-line field leaves it to the form. Enter that
// reaches the overlay with the main action focused was already pressed: a focused kit button
// takes Enter itself, so the focus went to it while this key was handled.
bool keepsEnter(const QWidget* w, const QWidget* overlay) {
    if (w && w == KitMainAction::of(overlay))
        return true;
    if (qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w))
        return true;
    if (qobject_cast<const QLineEdit*>(w))
        for (const QWidget* up = w->parentWidget(); up && !up->isWindow(); up = up->parentWidget())
            if (qobject_cast<const KitTextField*>(up))
                return true;
    return false;
}

QWidget* hostFor(QWidget* context) {
    if (!context)
        return nullptr;
    return context->window();
}

} // namespace

GlassOverlay::GlassOverlay(QWidget* context, Placement placement)
    : QWidget(hostFor(context))
    , context_(context)
    , placement_(placement)
    , maxWidth_(placement == Placement::Bottom ? 560 : 420) {
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    if (context) {
        setLayoutDirection(context->layoutDirection());
        // A dialog outliving the screen that opened it would answer into nothing.
        connect(context, &QObject::destroyed, this, [this] {
            if (!closing_) {
                onDismissed();
                closeOverlay();
            }
        });
    }
    if (QWidget* host = parentWidget())
        host->installEventFilter(this);
    card_ = new GlassCard(this, GlassSurface::Thick);
    card_->setRadius(20);
    card_->contentLayout()->setSpacing(12);
    card_->installEventFilter(this);
    hide();
}

QVBoxLayout* GlassOverlay::cardLayout() const {
    return card_->contentLayout();
}

void GlassOverlay::setCardMaxWidth(int width) {
    maxWidth_ = width;
    place();
}

void GlassOverlay::setHeightFraction(std::optional<qreal> fraction) {
    heightFraction_ = fraction;
    place();
}

void GlassOverlay::open() {
    if (QWidget* opener = QApplication::focusWidget(); opener && !isAncestorOf(opener))
        returnFocus_ = opener;
    place();
    raise();
    KitMotion::fadeIn(this, std::chrono::milliseconds(150));
    // Focus goes to the first text input of the card, else to the main action, else to the
    // first control, else to the overlay (for Escape); not as a Tab step, so no focus ring
    // shows for mouse users.
    setFocus(Qt::OtherFocusReason);
    quietScrollAreas();
    const QList<QWidget*> chain = focusChain();
    QWidget* target = nullptr;
    for (QWidget* w : chain)
        if (isTextInput(w)) {
            target = w;
            break;
        }
    if (QWidget* main = KitMainAction::of(this); !target && main && chain.contains(main))
        target = main;
    if (!target && !chain.isEmpty())
        target = chain.first();
    if (target)
        target->setFocus(Qt::OtherFocusReason);
}

void GlassOverlay::dismiss() {
    if (closing_)
        return;
    onDismissed();
    Q_EMIT dismissed();
    closeOverlay();
}

void GlassOverlay::closeOverlay() {
    if (closing_)
        return;
    closing_ = true;
    const bool hadFocus = isAncestorOf(QApplication::focusWidget()) || hasFocus();
    hide();
    if (hadFocus && returnFocus_ && returnFocus_->isVisible() && returnFocus_->isEnabled())
        returnFocus_->setFocus(Qt::OtherFocusReason);
    Q_EMIT closed();
    deleteLater();
}

void GlassOverlay::setCardInsets(int sides, int topAndBottom) {
    insets_ = QSize(sides, topAndBottom);
}

void GlassOverlay::place() {
    QWidget* host = parentWidget();
    if (!host) {
        // Without a window to cover, the overlay is a small window of its own.
        const QSize size = card_->sizeHint().expandedTo(QSize(qMin(maxWidth_, 360), 0));
        resize(size);
        card_->setGeometry(QRect(QPoint(0, 0), size));
        return;
    }
    setGeometry(host->rect());
    const int margin = placement_ == Placement::Bottom ? 12 : 24;
    const int sides = insets_ ? insets_->width() : margin;
    const int ends = insets_ ? insets_->height() : margin;
    const int w = qMax(0, qMin(maxWidth_, width() - 2 * sides));
    QLayout* layout = card_->layout();
    int h = layout && layout->hasHeightForWidth() ? layout->totalHeightForWidth(w)
                                                  : card_->sizeHint().height();
    if (heightFraction_)
        h = qRound(height() * qBound<qreal>(0, *heightFraction_, 1));
    if (maxHeight_)
        h = qMin(h, *maxHeight_);
    h = qMax(0, qMin(h, height() - 2 * ends));
    const int x = (width() - w) / 2;
    const int y = placement_ == Placement::Bottom ? height() - ends - h : (height() - h) / 2;
    card_->setGeometry(x, y, w, h);
}

void GlassOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, themeFor(this).dark() ? 150 : 90));
}

void GlassOverlay::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (dismissible_ && tapOutsideDismisses_ &&
        !card_->geometry().contains(event->position().toPoint()))
        dismiss();
}

void GlassOverlay::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        if (closeButton_) {
            if (closeButton_->isVisible() && closeButton_->isEnabled())
                closeButton_->click();
        } else if (dismissible_) {
            dismiss();
        }
        return;
    }
    // Kit buttons and fields take Enter themselves; it arrives here from other controls (a
    // plain one-line field, a check box, a closed list) or from the overlay itself.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
        !keepsEnter(QApplication::focusWidget(), this) && KitMainAction::trigger(this)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool GlassOverlay::event(QEvent* event) {
    // Escape belongs to the overlay: the page's back shortcut below must not take it first.
    if (event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

bool GlassOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    if (event->type() == QEvent::LayoutRequest && watched == card_)
        place();
    return QWidget::eventFilter(watched, event);
}

void GlassOverlay::quietScrollAreas() {
    // A scroll area is the frame around controls: a focus stop of its own would show nothing,
    // and its controls scroll into view as they take the focus. Text boxes and item views keep
    // theirs: they take typing and arrow keys.
    for (QAbstractScrollArea* area : card_->findChildren<QAbstractScrollArea*>())
        if (area->focusPolicy() != Qt::NoFocus && area->window() == window() &&
            !qobject_cast<QAbstractItemView*>(area) && !isTextInput(area))
            area->setFocusPolicy(Qt::NoFocus);
}

QList<QWidget*> GlassOverlay::focusChain() const {
    QList<QWidget*> chain;
    for (QWidget* w : card_->findChildren<QWidget*>())
        if (w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
            !w->focusProxy())
            chain << w;
    return chain;
}

bool GlassOverlay::focusNextPrevChild(bool next) {
    // Keyboard focus stays inside the card while the overlay is open. Content built since it
    // opened may hold scroll areas of its own.
    quietScrollAreas();
    const QList<QWidget*> chain = focusChain();
    if (chain.isEmpty())
        return false;
    const int index = chain.indexOf(QApplication::focusWidget());
    int target = 0;
    if (index >= 0)
        target = (index + (next ? 1 : -1) + int(chain.size())) % int(chain.size());
    else if (!next)
        target = int(chain.size()) - 1;
    // Tab in a card with one stop stays on it and must still show the focus ring, which the
    // stop draws only after a focus change by the keyboard.
    if (chain[target] == QApplication::focusWidget())
        chain[target]->clearFocus();
    chain[target]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}
