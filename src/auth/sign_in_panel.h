#pragma once

#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

class KitButton;
class SecureStorage;
class SignInFields;

// The signed-out body of the sign-in page: logo, welcome, the card with the fields and the
// "Sign in" button (and the error under it), the store application entry, the update check
// and the legal links. The texts of the logo, the welcome and the card follow the Arabic
// flag alone.
class SignInPanel : public QWidget {
    Q_OBJECT
public:
    // `onSubmit` empty: the button is disabled (while busy). An empty `error` shows none.
    // `secure` is lent to the store application flow (its tracking value).
    SignInPanel(bool arabic, SignInFields* fields, bool busy, std::shared_ptr<SecureStorage> secure,
                std::function<void(const QUrl& store)> onStoreSelected,
                std::function<void()> onSubmit, const QString& error, QWidget* parent = nullptr);

    KitButton* submitButton() const { return submit_; }

private:
    KitButton* submit_;
};
