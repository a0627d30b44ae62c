/*
 * Puts commissary content in an overlay whose form follows the window's width, and gives entry
 * sheets one shared saving cycle. A submit runs through send(), which locks the sheet, passes the
 * body to the sheet's callback and then either closes the enclosing modal or unlocks the sheet
 * with an error line. The sheet finds its modal by walking up its parents, so locking also blocks
 * dismissal of the overlay around it. Callbacks after the request run only while the sheet still
 * exists.
 */
#include "commissary/commissary_modal.h"

#include "commissary/commissary_sheet_parts.h"
#include "commissary/prep_line_draft.h"
#include "design_system/glass_card.h"
#include "design_system/glass_icon_button.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_form.h"
#include "design_system/kit_icons.h"
#include "design_system/kit_main_action.h"
#include "design_system/kit_text_field.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QVBoxLayout>

// Measures the top-level window, not `context` itself, so a narrow widget in a wide window still
// counts as wide. A null context gives 0 and so falls into the narrow layout.
int CommissaryResponsive::screenWidth(const QWidget* context) {
    if (!context)
        return 0;
    return context->window()->width();
}

bool CommissaryResponsive::isDesktop(const QWidget* context) {
    return screenWidth(context) >= kDesktopWidth;
}

// `closed` is forwarded as `finished`, which showAdaptiveCommissaryModal relies on to complete
// with none when no value was given.
CommissaryModal::CommissaryModal(QWidget* context, Placement placement, bool sheet)
    : GlassOverlay(context, placement)
    , sheet_(sheet) {
    setObjectName(sheet ? QStringLiteral("CommissarySheet") : QStringLiteral("CommissaryDialog"));
    card()->setRadius(24);
    card()->setPadding(0);
    connect(this, &GlassOverlay::closed, this, &CommissaryModal::finished);
}

// The two width limits differ on purpose of layout: at 840 the content opens as a dialog (820 or
// more) while isDesktop() is still false (below 860).
CommissaryModal* CommissaryModal::open(QWidget* context, QWidget* content, int maxWidth) {
    const bool dialog =
        CommissaryResponsive::screenWidth(context) >= CommissaryResponsive::kDialogWidth;
    auto* modal =
        new CommissaryModal(context, dialog ? Placement::Centre : Placement::Bottom, !dialog);
    modal->content_ = content;
    // The card becomes the content's parent, so the content is destroyed with the modal.
    content->setParent(modal->card());
    modal->cardLayout()->setContentsMargins(0, 0, 0, 0);
    modal->cardLayout()->addWidget(content);
    // A dialog with `maxWidth` 0 keeps the overlay's own width, while a sheet drops the cap to
    // span the window.
    if (dialog && maxWidth > 0)
        modal->setCardMaxWidth(maxWidth);
    else if (!dialog)
        modal->setCardMaxWidth(QWIDGETSIZE_MAX);
    // The height limit is set before the overlay opens; later changes come through resizeEvent().
    modal->fitContent();
    modal->GlassOverlay::open();
    return modal;
}

void CommissaryModal::fitContent() {
    // A dialog is at most 0.88 of the window's height; a sheet may take all of it.
    if (QWidget* host = parentWidget()) {
        // In a window 755 high a dialog gets int(664.4) = 664 and a sheet the full 755.
        const int limit = sheet_ ? host->height() : int(host->height() * 0.88);
        card()->setMaximumHeight(qMax(0, limit));
    }
}

void CommissaryModal::resizeEvent(QResizeEvent* event) {
    GlassOverlay::resizeEvent(event);
    fitContent();
}

void CommissaryModal::onDismissed() {}

// The search starts at `widget` itself, so passing a modal returns that modal.
CommissaryModal* CommissaryModal::of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (auto* modal = qobject_cast<CommissaryModal*>(const_cast<QWidget*>(w)))
            return modal;
    return nullptr;
}

QList<CommissaryModal*> CommissaryModal::openIn(const QWidget* window) {
    QList<CommissaryModal*> open;
    if (!window)
        return open;
    // Only direct children of `window` are searched, and a modal already closing no longer counts
    // as open.
    for (CommissaryModal* modal :
         window->findChildren<CommissaryModal*>(QString(), Qt::FindDirectChildrenOnly))
        if (!modal->isClosing())
            open.append(modal);
    return open;
}

QCoro::Task<> commissarySubmitSheet(QWidget* sheet, std::function<QCoro::Task<>(Json)> send,
                                    Json body, std::function<void()> stored,
                                    std::function<void(const QString&)> refused) {
    // The guard is taken before the request starts and turns null when the sheet is deleted, so
    // callbacks holding a raw pointer to the sheet are skipped then.
    const QPointer<QWidget> self(sheet);
    return kitSubmitWhileShown<Json>([self] { return !self.isNull(); }, std::move(send),
                                     std::move(body), std::move(stored), std::move(refused));
}

void commissaryCloseStoredSheet(QWidget* sheet) {
    if (CommissaryModal* modal = CommissaryModal::of(sheet)) {
        // Lifts the block that setSaving(true) put on the modal before closing it.
        modal->setDismissible(true);
        modal->closeOverlay();
    }
}

CommissaryEntrySheet::CommissaryEntrySheet(const QString& objectName, Submit onSubmit,
                                           QWidget* parent)
    : QWidget(parent)
    , onSubmit_(std::move(onSubmit)) {
    setObjectName(objectName);
    setLayoutDirection(Qt::RightToLeft);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(20, 14, 20, 20);
    column_->setSpacing(12);
}

QLabel* CommissaryEntrySheet::addHead(const QString& name, const QString& title,
                                      const QString& icon, const QColor* iconColor) {
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    if (!icon.isEmpty()) {
        auto* mark = new QLabel(this);
        mark->setPixmap(kitIconPixmap(icon, iconColor ? *iconColor : themeFor(this).primary, 24,
                                      layoutDirection(), devicePixelRatioF()));
        header->addWidget(mark);
    }
    QLabel* heading = commissarySheet::title(title, 18, this);
    heading->setObjectName(name + QStringLiteral("Title"));
    header->addWidget(heading, 1);
    // The lambda reads `saving_` each time it is called, so it follows the current state rather
    // than the one at construction.
    close_ = commissarySheet::closeButton(this, name + QStringLiteral("Close"),
                                          [this] { return saving_; }, {});
    header->addWidget(close_);
    column_->addLayout(header);
    return heading;
}

void CommissaryEntrySheet::addFooter(const QString& name, const QString& text, const QString& icon,
                                     std::function<void()> press, bool busyRing) {
    submitText_ = text;
    busyRing_ = busyRing;
    const commissarySheet::SheetFooter footer =
        commissarySheet::footer(this, column_, name, text, icon, std::move(press));
    errorLabel_ = footer.error;
    submit_ = footer.submit;
    // Enter in the sheet's fields and lists sends it, as in every other form.
    KitMainAction::set(this, submit_);
}

void CommissaryEntrySheet::keyPressEvent(QKeyEvent* event) {
    // Arrives here from a control that leaves Enter to its form (a field, a closed list).
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad's Enter carries KeypadModifier, so that one is masked out; Shift+Enter and the
    // like go on to the default handling, as does Enter when no main action is triggered.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
        KitMainAction::trigger(this)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CommissaryEntrySheet::enableEntries(bool) {}

// Keeps the close button, entries, submit button and modal in step. The null checks let a sheet
// without head, footer or modal use it too.
void CommissaryEntrySheet::setSaving(bool saving) {
    saving_ = saving;
    if (close_)
        close_->setEnabled(!saving);
    enableEntries(!saving);
    if (submit_) {
        submit_->setEnabled(!saving);
        if (busyRing_)
            submit_->setBusy(saving);
        else
            submit_->setText(saving ? QStringLiteral("جاري الحفظ...") : submitText_);
    }
    if (CommissaryModal* modal = CommissaryModal::of(this))
        modal->setDismissible(!saving);
}

void CommissaryEntrySheet::setError(std::optional<QString> error) {
    error_ = std::move(error);
    if (errorLabel_) {
        // Visibility follows whether there is a value, not its text: nullopt clears and hides the
        // line.
        errorLabel_->setText(error_.value_or(QString()));
        errorLabel_->setVisible(error_.has_value());
    }
}

bool CommissaryEntrySheet::markUnreadable(QLineEdit* field) {
    const QString text = field->text().trimmed();
    const std::optional<double> value = parsePrepNumber(text);
    // Blank text passes, as does a parsed 0; text that gives no number, or a parsed -2, is marked.
    const bool unreadable = !text.isEmpty() && (!value || *value < 0);
    setFieldError(field, unreadable);
    return unreadable;
}

QCoro::Task<> CommissaryEntrySheet::send(Json body, QString failurePrefix, bool closeWhenStored) {
    // Locks the sheet before the request begins, so a second press cannot start another, and
    // clears the previous refusal.
    setSaving(true);
    setError(std::nullopt);
    // Nothing after this await may use `this`, because the sheet can be gone by then. On the
    // closing path `saving_` stays true, which keeps the controls disabled while the modal closes.
    co_await commissarySubmitSheet(
        this, onSubmit_, std::move(body),
        [this, closeWhenStored] {
            if (closeWhenStored)
                commissaryCloseStoredSheet(this);
            else
                setSaving(false);
        },
        [this, failurePrefix](const QString& failure) {
            setSaving(false);
            setError(failurePrefix + failure);
        });
}
