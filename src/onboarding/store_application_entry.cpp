/*
 * Offers the button that leads from sign-in to the store application page, and reads and writes
 * the remembered sign-in store. A click pushes the page, and a valid origin coming back from it
 * goes to the owner's callback; the button's path does not store that origin itself. The two
 * static functions work only on the storage passed to them and turn standard exceptions into
 * "nothing remembered" or a skipped write.
 */
#include "onboarding/store_application_entry.h"

#include "auth/store_origin.h"
#include "onboarding/store_application_api.h"
#include "onboarding/store_application_screen.h"

#include "app/page_navigator.h"
#include "design_system/kit_button.h"
#include "l10n/app_tr.h"

#include <QEvent>
#include <QVBoxLayout>

StoreApplicationEntry::StoreApplicationEntry(
    std::shared_ptr<SecureStorage> storage, std::function<void(const QUrl& origin)> onStoreSelected,
    bool enabled, QWidget* parent)
    : QWidget(parent)
    , storage_(std::move(storage))
    , onStoreSelected_(std::move(onStoreSelected)) {
    setObjectName(QStringLiteral("StoreApplicationEntry"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    button_ = new KitButton(
        appTr(QStringLiteral("طلب إنشاء حساب ومتجر"), QStringLiteral("Request a store account")),
        ButtonVariant::Outlined, QStringLiteral("person_add"), this);
    button_->setObjectName(QStringLiteral("StoreApplicationEntryButton"));
    connect(button_, &QPushButton::clicked, this, &StoreApplicationEntry::open);
    layout->addWidget(button_);
    // Disabling the entry disables the button as well, because Qt applies a parent's disabled
    // state to its children.
    setEnabled(enabled);
}

void StoreApplicationEntry::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        button_->setText(appTr(QStringLiteral("طلب إنشاء حساب ومتجر"),
                               QStringLiteral("Request a store account")));
    QWidget::changeEvent(event);
}

void StoreApplicationEntry::open() {
    PageNavigator* navigator = PageNavigator::of(this);
    if (!navigator || !isEnabled())
        return;
    auto* page = new StoreApplicationScreen(storage_);
    // The result can arrive after this widget is gone; the guarded pointer then reads null and the
    // result is dropped.
    QPointer<StoreApplicationEntry> self(this);
    navigator->push(page, [self](const QVariant& result) {
        // The application flow hands back the activated store's origin, if any.
        if (self && self->onStoreSelected_ && result.canConvert<QUrl>() && result.toUrl().isValid())
            self->onStoreSelected_(result.toUrl());
    });
}

std::optional<MobileAuthApi> StoreApplicationEntry::savedStoreApi(SecureStorage& storage) {
    try {
        const std::optional<QString> value = storage.read(QString::fromLatin1(kSignInStoreKey));
        if (!value)
            return std::nullopt;
        const QUrl parsed(*value, QUrl::StrictMode);
        if (!parsed.isValid())
            return std::nullopt;
        QUrl candidate = parsed;
        // A value with a scheme is taken as a full origin. A bare host name parses with an empty
        // scheme, so it goes through storeOrigin, which raises for a host outside the platform's
        // and so ends in none.
        if (parsed.scheme().isEmpty()) {
            const StoreApplicationApi platform(
                validateStoreOrigin(StoreApplicationApi::platformOrigin()));
            candidate = platform.storeOrigin(*value);
        }
        return MobileAuthApi(validateStoreOrigin(candidate));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void StoreApplicationEntry::saveStore(SecureStorage& storage, const QUrl& origin) {
    try {
        storage.write(QString::fromLatin1(kSignInStoreKey), originText(origin));
    } catch (const std::exception&) {
    }
}
