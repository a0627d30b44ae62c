/*
 * Builds a centred error panel entirely in its constructor; the texts and language are fixed from
 * then on, so a different message needs a new card. The two buttons only pass clicks on to the
 * callbacks given by the owner, and the card itself neither retries, signs out nor closes.
 */
#include "employee/employee_error_card.h"

#include "design_system/glass_card.h"
#include "design_system/kit_button.h"
#include "design_system/kit_icon_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

EmployeeErrorCard::EmployeeErrorCard(QString message, std::function<void()> onRetry,
                                     std::function<void()> onSignOut, bool arabic, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("EmployeeErrorCard"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    // The holder is stretched to at least the size of the viewport, which gives the stretches
    // above and below the card space to share. When the window is too short for the card, the area
    // scrolls instead.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    outer->addWidget(scroll);

    auto* holder = new QWidget;
    holder->setAttribute(Qt::WA_TranslucentBackground);
    auto* centre = new QVBoxLayout(holder);
    centre->addStretch(1);
    auto* card = new GlassCard;
    // The cap keeps the card narrow in a wide window, and the wrapped message then grows in height
    // rather than width.
    card->setMaximumWidth(420);
    auto* column = new QVBoxLayout(card);
    column->setSpacing(12);
    auto* icon = new KitIconView(QStringLiteral("error"), 48);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    title_ = new QLabel(arabic ? QStringLiteral("تعذّر تحديث البيانات")
                               : QStringLiteral("Unable to Refresh"));
    title_->setObjectName(QStringLiteral("EmployeeErrorTitle"));
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    title_->setAlignment(Qt::AlignCenter);
    column->addWidget(title_);
    message_ = new QLabel(std::move(message));
    message_->setObjectName(QStringLiteral("EmployeeErrorMessage"));
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    column->addWidget(message_);

    auto* row = new QHBoxLayout;
    retry_ = new KitButton(arabic ? QStringLiteral("إعادة المحاولة") : QStringLiteral("Retry"),
                           ButtonVariant::Tonal);
    retry_->setObjectName(QStringLiteral("EmployeeErrorRetry"));
    retry_->setIconName(QStringLiteral("refresh"));
    signOut_ = new KitButton(arabic ? QStringLiteral("تسجيل الخروج") : QStringLiteral("Sign Out"),
                             ButtonVariant::Tonal);
    signOut_->setObjectName(QStringLiteral("EmployeeErrorSignOut"));
    signOut_->setDanger(true);
    // The callback is moved into the connection, which keeps it alive for later clicks. An empty
    // one makes the button do nothing, where calling it would throw std::bad_function_call.
    connect(retry_, &QAbstractButton::clicked, this, [onRetry = std::move(onRetry)] {
        if (onRetry)
            onRetry();
    });
    connect(signOut_, &QAbstractButton::clicked, this, [onSignOut = std::move(onSignOut)] {
        if (onSignOut)
            onSignOut();
    });
    row->addWidget(retry_);
    row->addWidget(signOut_);
    column->addLayout(row);

    centre->addWidget(card, 0, Qt::AlignHCenter);
    centre->addStretch(1);
    // The scroll area takes ownership of the holder and, through it, the card. Qt asks for the
    // holder's layout to be in place before this call, so it comes last.
    scroll->setWidget(holder);
}
