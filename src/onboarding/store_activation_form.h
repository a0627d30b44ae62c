#pragma once

#include "onboarding/store_application_api.h"

#include <QWidget>
#include <functional>

class KitButton;
class KitTextField;
class QLabel;

// What an approved applicant fills in: the e-mailed code and the new password, twice.
class StoreActivationForm : public QWidget {
    Q_OBJECT
public:
    StoreActivationForm(bool busy, std::function<void()> onSendCode,
                        std::function<void(const TextFields& request)> onActivate,
                        QWidget* parent = nullptr);

    void setBusy(bool busy);
    // The activate button's rule: the three fields checked (messages under the failing
    // ones), then the request handed on. True when it was.
    bool activate();

    KitTextField* codeField() const { return code_; }
    KitTextField* passwordField() const { return password_; }
    KitTextField* confirmationField() const { return confirmation_; }
    KitButton* sendCodeButton() const { return sendCode_; }
    KitButton* activateButton() const { return activate_; }

    static constexpr int kMinimumPasswordLength = 14;

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void refreshEnabled();
    // Each check sets or clears its field's message; true when the field passes.
    bool checkCode();
    bool checkPassword();
    bool checkConfirmation();

    std::function<void()> onSendCode_;
    std::function<void(const TextFields&)> onActivate_;
    QLabel* notice_;
    KitButton* sendCode_;
    KitTextField* code_;
    KitTextField* password_;
    KitTextField* confirmation_;
    KitButton* activate_;
    bool busy_ = false;
};
