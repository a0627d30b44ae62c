#include "commissary/commissary_modal.h"

#include "design_system/glass_card.h"
#include "design_system/kit_form.h"

#include <QResizeEvent>
#include <QVBoxLayout>

int CommissaryResponsive::screenWidth(const QWidget* context) {
    if (!context)
        return 0;
    return context->window()->width();
}

bool CommissaryResponsive::isDesktop(const QWidget* context) {
    return screenWidth(context) >= kDesktopWidth;
}

CommissaryModal::CommissaryModal(QWidget* context, Placement placement, bool sheet)
    : GlassOverlay(context, placement)
    , sheet_(sheet) {
    setObjectName(sheet ? QStringLiteral("CommissarySheet") : QStringLiteral("CommissaryDialog"));
    card()->setRadius(24);
    card()->setPadding(0);
    connect(this, &GlassOverlay::closed, this, &CommissaryModal::finished);
}

CommissaryModal* CommissaryModal::open(QWidget* context, QWidget* content, int maxWidth) {
    const bool dialog =
        CommissaryResponsive::screenWidth(context) >= CommissaryResponsive::kDialogWidth;
    auto* modal =
        new CommissaryModal(context, dialog ? Placement::Centre : Placement::Bottom, !dialog);
    modal->content_ = content;
    content->setParent(modal->card());
    modal->cardLayout()->setContentsMargins(0, 0, 0, 0);
    modal->cardLayout()->addWidget(content);
    if (dialog && maxWidth > 0)
        modal->setCardMaxWidth(maxWidth);
    else if (!dialog)
        modal->setCardMaxWidth(QWIDGETSIZE_MAX);
    modal->fitContent();
    modal->GlassOverlay::open();
    return modal;
}

void CommissaryModal::fitContent() {
    // A dialog is at most 0.88 of the window's height; a sheet may take all of it.
    if (QWidget* host = parentWidget()) {
        const int limit = sheet_ ? host->height() : int(host->height() * 0.88);
        card()->setMaximumHeight(qMax(0, limit));
    }
}

void CommissaryModal::resizeEvent(QResizeEvent* event) {
    GlassOverlay::resizeEvent(event);
    fitContent();
}

void CommissaryModal::onDismissed() {}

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
    for (CommissaryModal* modal :
         window->findChildren<CommissaryModal*>(QString(), Qt::FindDirectChildrenOnly))
        if (!modal->isClosing())
            open.append(modal);
    return open;
}

QCoro::Task<> commissarySubmitSheet(QWidget* sheet, std::function<QCoro::Task<>(Json)> send,
                                    Json body, std::function<void()> stored,
                                    std::function<void(const QString&)> refused) {
    const QPointer<QWidget> self(sheet);
    return kitSubmitWhileShown<Json>([self] { return !self.isNull(); }, std::move(send),
                                     std::move(body), std::move(stored), std::move(refused));
}

void commissaryCloseStoredSheet(QWidget* sheet) {
    if (CommissaryModal* modal = CommissaryModal::of(sheet)) {
        modal->setDismissible(true);
        modal->closeOverlay();
    }
}
