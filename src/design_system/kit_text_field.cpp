/*
 * Wraps a line edit with a label above and a footer below that shows either an error or a
 * character counter. Setters store their state and then call refreshFooter or refreshIcons, which
 * rebuild the footer or the icons from that state. Focus needs care of its own: when the field is
 * disabled while being typed in, the focus is parked on a widget that KitMainAction picks, and it
 * comes back on enabling if it still rests there.
 */
#include "design_system/kit_text_field.h"

#include "design_system/kavelora_theme.h"
#include "design_system/kit_icons.h"
#include "design_system/kit_main_action.h"
#include "design_system/reading_alignment.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QVBoxLayout>

// Style sheet rules that test a property are not matched again when it changes, so the field is
// unpolished and polished. A property never set reads as false, so clearing the error of a fresh
// field returns at once.
void setFieldError(QWidget* field, bool error) {
    if (!field || field->property("kitError").toBool() == error)
        return;
    field->setProperty("kitError", error);
    field->style()->unpolish(field);
    field->style()->polish(field);
    field->update();
}

KitTextField::KitTextField(const QString& label, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(themeFor(this).fieldLabelGap);
    label_ = new QLabel(label, this);
    label_->setProperty("kitRole", QStringLiteral("fieldLabel"));
    label_->setTextFormat(Qt::PlainText);
    label_->setVisible(!label.isEmpty());
    alignToReading(label_);
    edit_ = new QLineEdit(this);
    label_->setBuddy(edit_);
    footer_ = new QLabel(this);
    footer_->setProperty("kitRole", QStringLiteral("fieldError"));
    footer_->setTextFormat(Qt::PlainText);
    footer_->setWordWrap(true);
    footer_->setVisible(false);
    column->addWidget(label_);
    column->addWidget(edit_);
    column->addWidget(footer_);
    setFocusProxy(edit_);
    // The footer is refreshed first, so a listener of textChanged finds the counter already up to
    // date.
    connect(edit_, &QLineEdit::textChanged, this, [this](const QString& text) {
        refreshFooter();
        Q_EMIT textChanged(text);
    });
    // Qt clears the focus of a field whose parent is disabled; noted here, parked nearby in
    // changeEvent once the disabling is over.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (old == edit_ && !now && !edit_->isEnabled())
            focusLostToDisable_ = true;
    });
    connect(edit_, &QLineEdit::returnPressed, this, [this] {
        if (submitsOnEnter_)
            KitMainAction::trigger(this);
    });
}

KitTextField::~KitTextField() {
    // The focus moves while QWidget's own destructor hides the field, when it is a field no more.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

QString KitTextField::text() const {
    return edit_->text();
}
void KitTextField::setText(const QString& text) {
    edit_->setText(text);
}

// Without a label the placeholder becomes the accessible name; setHint keeps the same rule from
// its side, so the two may be called in either order.
void KitTextField::setLabel(const QString& label) {
    label_->setText(label);
    label_->setVisible(!label.isEmpty());
    edit_->setAccessibleName(label.isEmpty() ? edit_->placeholderText() : label);
}

void KitTextField::setHint(const QString& hint) {
    edit_->setPlaceholderText(hint);
    // A field without a label is named by its hint, the text it shows while empty.
    if (label_->text().isEmpty())
        edit_->setAccessibleName(hint);
}

void KitTextField::setLeadingIcon(const QString& iconName) {
    leadingName_ = iconName;
    refreshIcons();
}

void KitTextField::setPasswordToggle(bool enabled, const QString& showToolTip,
                                     const QString& hideToolTip) {
    showTip_ = showToolTip;
    hideTip_ = hideToolTip;
    // Calling this again with the toggle already there changes only the tooltips and leaves the
    // text shown or hidden as it was. The action starts with an empty icon, which refreshIcons
    // fills in below.
    if (enabled && !toggle_) {
        toggleAt_ = iconPosition(false);
        toggle_ = edit_->addAction(QIcon(), toggleAt_);
        connect(toggle_, &QAction::triggered, this, [this] { setTextHidden(!isTextHidden()); });
        edit_->setEchoMode(QLineEdit::Password);
    } else if (!enabled && toggle_) {
        edit_->removeAction(toggle_);
        // Deleted later, so a call made from the action's own triggered signal does not destroy it
        // while it is still emitting.
        toggle_->deleteLater();
        toggle_ = nullptr;
        edit_->setEchoMode(QLineEdit::Normal);
    }
    refreshIcons();
}

bool KitTextField::isTextHidden() const {
    return edit_->echoMode() == QLineEdit::Password;
}

// The echo mode is the only record of the hidden state, so it changes before refreshIcons reads it
// to choose the eye and tooltip. Asking for the present state emits nothing.
void KitTextField::setTextHidden(bool hidden) {
    if (hidden == isTextHidden())
        return;
    edit_->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    refreshIcons();
    Q_EMIT textHiddenChanged(hidden);
}

void KitTextField::setLeftToRight(bool ltr) {
    if (ltr)
        edit_->setLayoutDirection(Qt::LeftToRight);
    else
        edit_->unsetLayoutDirection();
    // The edit's own direction change does not reach this widget's changeEvent, so the icons are
    // placed again here.
    refreshIcons();
}

QLineEdit::ActionPosition KitTextField::iconPosition(bool leading) const {
    // QLineEdit places its icons by the edit's own direction; an edit kept left to right in a
    // right-to-left field would put the leading icon on the left. The icons follow the field.
    const bool mirrored = edit_->layoutDirection() != layoutDirection();
    // In a right-to-left field whose edit is kept left to right, mirrored is true, so the leading
    // icon gets TrailingPosition: the right end of the edit, where that field begins. With equal
    // directions each icon keeps its own position.
    return leading != mirrored ? QLineEdit::LeadingPosition : QLineEdit::TrailingPosition;
}

// The caller's `at` holds the side the action was last added on and must change together with it,
// or the next comparison would move the icon needlessly or leave it on the wrong side.
void KitTextField::placeIcon(QAction* action, QLineEdit::ActionPosition& at, bool leading) {
    const QLineEdit::ActionPosition wanted = iconPosition(leading);
    if (!action || at == wanted)
        return;
    // Moved only when the side changes: the eye's button must survive its own click.
    edit_->removeAction(action);
    edit_->addAction(action, wanted);
    at = wanted;
}

void KitTextField::setMaxLength(int length) {
    // 32767 is QLineEdit's own default limit, so zero or a negative length puts the default back.
    edit_->setMaxLength(length > 0 ? length : 32767);
    refreshFooter();
}

void KitTextField::setCounterVisible(bool visible) {
    counter_ = visible;
    refreshFooter();
}

void KitTextField::setErrorText(const QString& error) {
    error_ = error;
    setFieldError(edit_, !error.isEmpty());
    refreshFooter();
}

QString KitTextField::errorText() const {
    return error_;
}

// An error takes the footer over from the counter, which returns once the error is cleared. With
// 12 characters typed and a limit of 40 the counter reads "12/40". The role is set before the
// repolish because the style is chosen by it.
void KitTextField::refreshFooter() {
    if (!error_.isEmpty()) {
        footer_->setProperty("kitRole", QStringLiteral("fieldError"));
        alignToReading(footer_, Qt::AlignLeading | Qt::AlignVCenter);
        footer_->setText(error_);
    } else if (counter_) {
        footer_->setProperty("kitRole", QStringLiteral("caption"));
        alignToReading(footer_, Qt::AlignTrailing | Qt::AlignVCenter);
        footer_->setText(QStringLiteral("%1/%2").arg(edit_->text().size()).arg(edit_->maxLength()));
    }
    footer_->style()->unpolish(footer_);
    footer_->style()->polish(footer_);
    footer_->setVisible(!error_.isEmpty() || counter_);
}

// The icons are made with the theme's colour, so a palette change has to build them again. The
// actions themselves are kept and only given new icons, except that an empty name removes the
// leading one.
void KitTextField::refreshIcons() {
    const KaveloraTheme& theme = themeFor(this);
    const QColor muted = theme.fieldLabel;
    if (!leadingName_.isEmpty()) {
        if (!leading_) {
            leadingAt_ = iconPosition(true);
            leading_ = edit_->addAction(QIcon(), leadingAt_);
        }
        leading_->setIcon(kitIcon(leadingName_, muted, edit_->layoutDirection()));
    } else if (leading_) {
        edit_->removeAction(leading_);
        leading_->deleteLater();
        leading_ = nullptr;
    }
    placeIcon(leading_, leadingAt_, true);
    placeIcon(toggle_, toggleAt_, false);
    if (toggle_) {
        const bool hidden = isTextHidden();
        // An open eye while hidden (tap to show), a crossed-out eye while shown.
        toggle_->setIcon(kitIcon(
            hidden ? QStringLiteral("visibility") : QStringLiteral("visibility_off"), muted));
        toggle_->setToolTip(hidden ? showTip_ : hideTip_);
    }
}

// Qt passes a child's request to move the focus up through its parents, so the edit's request
// arrives here when the field is hidden or disabled. Parking then replaces the usual step to the
// next widget, which remains the fallback when nothing can take the focus.
bool KitTextField::focusNextPrevChild(bool next) {
    if ((!isEnabled() || !isVisible()) && edit_->hasFocus()) {
        QWidget* parked = KitMainAction::parkFocus(this);
        if (parked) {
            // Remembered only for a disabled field; one that was merely hidden does not ask for
            // the focus back.
            focusParkedOn_ = isEnabled() ? nullptr : parked;
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}

void KitTextField::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && !isEnabled() && focusLostToDisable_) {
        focusLostToDisable_ = false;
        // Parks only if nothing has taken the focus since the edit lost it.
        if (!QApplication::focusWidget())
            focusParkedOn_ = KitMainAction::parkFocus(this);
    } else if (event->type() == QEvent::EnabledChange && isEnabled() && focusParkedOn_) {
        // The focus returns only from the widget it was parked on; if the user has moved elsewhere
        // meanwhile, it stays there. The note is cleared either way, so one parking gives at most
        // one return.
        if (QApplication::focusWidget() == focusParkedOn_ && isVisible())
            edit_->setFocus(Qt::OtherFocusReason);
        focusParkedOn_.clear();
    }
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LayoutDirectionChange)
        refreshIcons();
}
