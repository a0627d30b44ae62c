/*
 * Builds the signed-out page from top to bottom in its constructor and keeps nothing but the
 * submit button. Busy state, error and language are fixed at that point, so a change to one of
 * them calls for a new panel, which the screen makes on each render. The fields come in ready made
 * and are adopted by the card, and the callbacks are moved on to the button and the store entry.
 */
#include "auth/sign_in_panel.h"

#include "auth/sign_in_error_banner.h"
#include "auth/sign_in_fields.h"
#include "design_system/glass_card.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_main_action.h"
#include "onboarding/store_application_entry.h"
#include "shared/legal_links.h"
#include "updates/update_check_tile.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

SignInPanel::SignInPanel(bool arabic, SignInFields* fields, bool busy,
                         std::shared_ptr<SecureStorage> secure,
                         std::function<void(const QUrl& store)> onStoreSelected,
                         std::function<void()> onSubmit, const QString& error, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("SignInPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("SignInLogo"));
    logo->setAlignment(Qt::AlignCenter);
    logo->setFixedHeight(76);
    const QPixmap pixmap(QStringLiteral(":/assets/kavelora-transparent.png"));
    // If the image cannot be loaded the label stays empty but keeps its fixed height, so the
    // layout below does not move, and it still has its accessible name.
    if (!pixmap.isNull())
        logo->setPixmap(pixmap.scaledToHeight(76, Qt::SmoothTransformation));
    logo->setAccessibleName(arabic ? QStringLiteral("شعار كافلورا")
                                   : QStringLiteral("Kavlora logo"));
    column->addWidget(logo);

    auto* title = new QLabel(
        arabic ? QStringLiteral("أهلًا بك في كافلورا") : QStringLiteral("Welcome to Kavlora"), this);
    title->setObjectName(QStringLiteral("SignInTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    QFont titleFont = title->font();
    titleFont.setPixelSize(22);
    titleFont.setBold(true);
    title->setFont(titleFont);
    column->addWidget(title);

    auto* line = new QLabel(arabic ? QStringLiteral("سجّل الدخول للوصول إلى حسابك ومتاجرك.")
                                   : QStringLiteral("Sign in to access your account."),
                            this);
    line->setObjectName(QStringLiteral("SignInSubtitle"));
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    line->setProperty("kitRole", QStringLiteral("muted"));
    QPalette muted = line->palette();
    muted.setColor(QPalette::WindowText, themeFor(this).onSurfaceMuted);
    line->setPalette(muted);
    column->addWidget(line);
    column->addSpacing(8);

    auto* card = new GlassCard(this);
    card->setObjectName(QStringLiteral("SignInCard"));
    card->setRadius(20);
    card->setPadding(20);
    QVBoxLayout* inside = card->contentLayout();
    inside->setSpacing(14);
    // The screen creates the fields without a parent; from here on the card owns them and deletes
    // them with the panel.
    fields->setParent(card);
    inside->addWidget(fields);
    submit_ = new KitButton(arabic ? QStringLiteral("تسجيل الدخول") : QStringLiteral("Sign in"),
                            ButtonVariant::Filled, {}, card);
    submit_->setObjectName(QStringLiteral("SignInSubmit"));
    submit_->setFixedHeight(50);
    // Has to stand before the connect below, which moves onSubmit away and may leave it empty, so
    // that a later test could disable the button.
    submit_->setEnabled(bool(onSubmit) && !busy);
    connect(submit_, &QPushButton::clicked, this, [onSubmit = std::move(onSubmit)] {
        if (onSubmit)
            onSubmit();
    });
    inside->addWidget(submit_);
    // Enter in the password and code fields signs in.
    KitMainAction::set(card, submit_);
    // Placed after the button inside the same card, so a message appearing does not shift the
    // fields or the button within it.
    if (!error.isEmpty())
        inside->addWidget(new SignInErrorBanner(error, card));
    column->addWidget(card);

    column->addSpacing(4);
    // Both arguments are moved from here, so neither may be used further down. The entry is told
    // the busy state as well, inverted into an enabled flag.
    column->addWidget(
        new StoreApplicationEntry(std::move(secure), std::move(onStoreSelected), !busy, this));
    column->addWidget(new UpdateCheckTile(this));
    column->addWidget(new LegalLinks(this));
}
