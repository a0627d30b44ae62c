#include "auth/sign_in_body.h"

#include <QVBoxLayout>

SignInBody::SignInBody(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("SignInBody"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
}

void SignInBody::setViews(const QList<QWidget*>& views) {
    for (QWidget* old : views_) {
        if (views.contains(old))
            continue;
        old->hide();
        column_->removeWidget(old);
        old->deleteLater();
    }
    views_ = views;
    for (QWidget* view : views_) {
        column_->addWidget(view);
        // At once, not from the layout's queued show: the state is on screen when render ends.
        view->show();
    }
}
