/*
 * Builds the form that collects a code and a new password typed twice, and hands them on only when
 * the three fields pass their checks. The form sends nothing itself: both buttons go through
 * callbacks given to the constructor, and the owner reports a running request through setBusy().
 * Texts are set in one place, retranslate(), which runs at construction and again on a language
 * change. A field's error text doubles as its state, since a non-empty one marks a field to be
 * checked again when the language changes.
 */
#include "onboarding/store_activation_form.h"

#include "design_system/kit_button.h"
#include "design_system/kit_main_action.h"
#include "design_system/kit_text_field.h"
#include "l10n/app_tr.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Exactly six ASCII digits: Arabic-Indic digits and a trailing line break do not pass.
bool isSixDigitCode(const QString& text) {
    // The size counts UTF-16 units and nothing is trimmed, so "12345" and "123456 " (seven units)
    // both stop here, while "12345a" passes this line and fails in the loop.
    if (text.size() != 6)
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

} // namespace

StoreActivationForm::StoreActivationForm(bool busy, std::function<void()> onSendCode,
                                         std::function<void(const TextFields&)> onActivate,
                                         QWidget* parent)
    : QWidget(parent)
    , onSendCode_(std::move(onSendCode))
    , onActivate_(std::move(onActivate))
    , busy_(busy) {
    setObjectName(QStringLiteral("StoreActivationForm"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // The widgets start without text; retranslate() fills them in at the end of the constructor.
    notice_ = new QLabel(this);
    notice_->setWordWrap(true);
    column->addWidget(notice_);

    sendCode_ = new KitButton({}, ButtonVariant::Outlined, QStringLiteral("mail"), this);
    sendCode_->setObjectName(QStringLiteral("StoreActivationSendCode"));
    connect(sendCode_, &QPushButton::clicked, this, [this] {
        if (!busy_ && onSendCode_)
            onSendCode_();
    });
    column->addWidget(sendCode_);

    code_ = new KitTextField({}, this);
    code_->setObjectName(QStringLiteral("StoreActivationCode"));
    code_->setLeftToRight(true);
    // Input hints only suggest a keyboard and do not restrict what can be typed or pasted, so
    // checkCode() still has to test the text.
    code_->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText);
    column->addWidget(code_);

    password_ = new KitTextField({}, this);
    password_->setObjectName(QStringLiteral("StoreActivationPassword"));
    password_->setLeftToRight(true);
    password_->lineEdit()->setEchoMode(QLineEdit::Password);
    column->addWidget(password_);

    confirmation_ = new KitTextField({}, this);
    confirmation_->setObjectName(QStringLiteral("StoreActivationConfirmation"));
    confirmation_->setLeftToRight(true);
    confirmation_->lineEdit()->setEchoMode(QLineEdit::Password);
    column->addWidget(confirmation_);

    activate_ = new KitButton({}, ButtonVariant::Filled, {}, this);
    activate_->setObjectName(QStringLiteral("StoreActivationSubmit"));
    connect(activate_, &QPushButton::clicked, this, [this] { activate(); });
    column->addWidget(activate_);
    // Enter in any field activates; the first failing field then takes the focus.
    KitMainAction::set(this, activate_);

    // Both calls use every child widget without a null check, so they must stay after the last one
    // is created.
    retranslate();
    refreshEnabled();
}

void StoreActivationForm::setBusy(bool busy) {
    busy_ = busy;
    refreshEnabled();
}

// An empty error text clears the message, so a corrected field loses its old one on the next
// check.
bool StoreActivationForm::checkCode() {
    const bool ok = isSixDigitCode(code_->text());
    code_->setErrorText(
        ok ? QString() : appTr(QStringLiteral("أدخل 6 أرقام"), QStringLiteral("Enter 6 digits")));
    return ok;
}

bool StoreActivationForm::checkPassword() {
    // UTF-16 code units, as the service counts them.
    const bool ok = password_->text().size() >= kMinimumPasswordLength;
    password_->setErrorText(ok ? QString()
                               : appTr(QStringLiteral("استخدم 14 حرفًا على الأقل"),
                                       QStringLiteral("Use at least 14 characters")));
    return ok;
}

bool StoreActivationForm::checkConfirmation() {
    // The comparison is exact, with case and spaces counting. Two empty fields match, so then only
    // the password field shows a message.
    const bool ok = confirmation_->text() == password_->text();
    confirmation_->setErrorText(ok ? QString()
                                   : appTr(QStringLiteral("كلمتا المرور غير متطابقتين"),
                                           QStringLiteral("Passwords do not match")));
    return ok;
}

bool StoreActivationForm::activate() {
    // The method is public and can be called without the button, so disabling the button alone
    // would not stop a second request.
    if (busy_)
        return false;
    // Every field is checked, so each failing one shows its message at once.
    const bool code = checkCode();
    const bool password = checkPassword();
    const bool confirmation = checkConfirmation();
    if (!code || !password || !confirmation)
        return false;
    const QString newPassword = password_->text();
    // The confirmation has just been found equal, so one reading of the password fills both
    // entries.
    const TextFields request{{QStringLiteral("code"), code_->text()},
                             {QStringLiteral("password"), newPassword},
                             {QStringLiteral("password_confirmation"), newPassword}};
    // busy_ is not set here: until the owner calls setBusy(true), another click runs the checks
    // and the callback again.
    if (onActivate_)
        onActivate_(request);
    return true;
}

void StoreActivationForm::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void StoreActivationForm::retranslate() {
    notice_->setText(appTr(
        QStringLiteral("تمت الموافقة. تحقّق من بريدك وعيّن كلمة المرور لإنشاء المتجر."),
        QStringLiteral("Approved. Verify your email and set a password to create your store.")));
    sendCode_->setText(
        appTr(QStringLiteral("إرسال رمز إلى بريدي"), QStringLiteral("Send code to my email")));
    code_->setLabel(appTr(QStringLiteral("رمز التحقق"), QStringLiteral("Verification code")));
    password_->setLabel(
        appTr(QStringLiteral("كلمة المرور الجديدة"), QStringLiteral("New password")));
    confirmation_->setLabel(
        appTr(QStringLiteral("تأكيد كلمة المرور"), QStringLiteral("Confirm password")));
    activate_->setText(appTr(QStringLiteral("تفعيل الحساب وإنشاء المتجر"),
                             QStringLiteral("Activate account and create store")));
    // Only a field already showing an error is checked again, which rewrites its message in the
    // new language, or clears it if the text has become valid. Untouched fields must not gain
    // errors from a language switch.
    if (!code_->errorText().isEmpty())
        checkCode();
    if (!password_->errorText().isEmpty())
        checkPassword();
    if (!confirmation_->errorText().isEmpty())
        checkConfirmation();
}

void StoreActivationForm::refreshEnabled() {
    sendCode_->setEnabled(!busy_);
    code_->setEnabled(!busy_);
    password_->setEnabled(!busy_);
    confirmation_->setEnabled(!busy_);
    activate_->setEnabled(!busy_);
}
