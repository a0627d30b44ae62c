/*
 * Lays out the screen's e-mail, password and code fields around a remember box, and holds the
 * one-time setup and the labels of those fields. The screen prepares each field once, translates
 * the labels whenever it renders, and hands the same fields to a new instance each time.
 */
#include "auth/sign_in_fields.h"

#include "design_system/kit_text_field.h"
#include "l10n/app_tr.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// The caller's hints are added to the shared ones, so the code field, which passes ImhNone, gets
// just the three named here.
void prepare(KitTextField* field, const char* icon, Qt::InputMethodHints hints) {
    field->setLeadingIcon(QString::fromLatin1(icon));
    field->setLeftToRight(true);
    field->lineEdit()->setInputMethodHints(hints | Qt::ImhNoPredictiveText |
                                           Qt::ImhNoAutoUppercase | Qt::ImhSensitiveData);
}

} // namespace

SignInFields::SignInFields(KitTextField* email, KitTextField* password, KitTextField* code,
                           bool enabled, bool remember, std::function<void(bool)> onRemember,
                           QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("SignInFields"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    for (KitTextField* field : {email, password}) {
        field->setEnabled(enabled);
        // The layout makes the field a child of this widget, so the screen has to take it back
        // before this widget is deleted.
        column->addWidget(field);
        // The screen hides its fields when it takes them back, and a widget hidden explicitly
        // stays hidden when its parent is shown.
        field->show();
    }
    remember_ = new QCheckBox(
        appTr(QStringLiteral("حفظ بيانات الحساب"), QStringLiteral("Remember account")), this);
    remember_->setObjectName(QStringLiteral("SignInRememberBox"));
    // Set before the signal is connected, so the initial value does not come back through
    // onRemember as if the person had ticked the box.
    remember_->setChecked(remember);
    // Reacts only while nothing runs.
    remember_->setEnabled(enabled);
    connect(remember_, &QCheckBox::toggled, this, [onRemember = std::move(onRemember)](bool on) {
        if (onRemember)
            onRemember(on);
    });
    column->addWidget(remember_);
    code->setEnabled(enabled);
    column->addWidget(code);
    code->show();
}

void SignInFields::prepareEmail(KitTextField* field) {
    field->setObjectName(QStringLiteral("SignInEmailField"));
    prepare(field, "mail", Qt::ImhEmailCharactersOnly);
}

void SignInFields::preparePassword(KitTextField* field) {
    field->setObjectName(QStringLiteral("SignInPasswordField"));
    prepare(field, "lock", Qt::ImhHiddenText);
    field->setPasswordToggle(true);
    // The property takes the mask character as a Unicode number; 8226 is the bullet, U+2022.
    field->lineEdit()->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
}

void SignInFields::prepareCode(KitTextField* field) {
    field->setObjectName(QStringLiteral("SignInCodeField"));
    prepare(field, "shield", Qt::ImhNone);
}

void SignInFields::translate(KitTextField* email, KitTextField* password, KitTextField* code) {
    email->setLabel(appTr(QStringLiteral("البريد الإلكتروني"), QStringLiteral("Email address")));
    password->setLabel(appTr(QStringLiteral("كلمة المرور"), QStringLiteral("Password")));
    code->setLabel(
        appTr(QStringLiteral("رمز التحقق (2FA)"), QStringLiteral("Verification code (2FA)")));
}
