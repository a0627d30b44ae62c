/*
 * Builds the application form and turns what was typed into the ordered text fields that the
 * owner's callback sends. One table drives the text inputs: the constructor creates a widget for
 * each row, and later translation finds the row again by position. The submit button depends on
 * two shared states, the busy flag and the consent box, and submit() checks both again before it
 * validates. Widgets are created without texts, so translation has to run once at the end of
 * construction and again on each language change.
 */
#include "onboarding/store_application_form.h"

#include "design_system/kit_button.h"
#include "design_system/kit_dropdown.h"
#include "design_system/kit_main_action.h"
#include "design_system/kit_text_field.h"
#include "l10n/app_tr.h"
#include "shared/legal_links.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// One row of the form's text inputs. The key serves as the request key, as the lookup key of
// field() and as the end of the widget's object name, so changing it changes all three.
struct FieldSpec {
    const char* key;
    const char* arabic;
    const char* english;
    int maxLength;
    bool required;
    Qt::InputMethodHints hints;
    bool leftToRight;
};

// The row order is the order on screen and in the request. fields_ gets one entry for each row in
// the same order, and retranslate() relies on that to pair fields_[i] with kFields[i].
const FieldSpec kFields[] = {
    {"name", "الاسم الكامل", "Full name", 100, true, Qt::ImhNone, false},
    {"email", "البريد الإلكتروني", "Email address", 254, true,
     Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText, true},
    {"phone", "رقم الهاتف (اختياري)", "Phone number (optional)", 25, false,
     Qt::ImhDialableCharactersOnly, true},
    {"store_name", "اسم المطعم أو المقهى", "Restaurant or café name", 100, true, Qt::ImhNone,
     false},
    {"province", "المحافظة", "Governorate", 100, true, Qt::ImhNone, false},
    {"address", "عنوان المطعم أو المقهى", "Store address", 250, true, Qt::ImhNone, false},
};

QString requiredText() {
    return appTr(QStringLiteral("هذا الحقل مطلوب"), QStringLiteral("Required"));
}

} // namespace

StoreApplicationForm::StoreApplicationForm(bool busy,
                                           std::function<void(const TextFields&)> onSubmit,
                                           QWidget* parent)
    : QWidget(parent)
    , onSubmit_(std::move(onSubmit))
    , busy_(busy) {
    setObjectName(QStringLiteral("StoreApplicationForm"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    notice_ = new QLabel(this);
    notice_->setWordWrap(true);
    notice_->setProperty("kitRole", QStringLiteral("muted"));
    column->addWidget(notice_);

    for (const FieldSpec& spec : kFields) {
        auto* field = new KitTextField({}, this);
        field->setObjectName(
            QStringLiteral("StoreApplicationField-%1").arg(QLatin1String(spec.key)));
        field->setMaxLength(spec.maxLength);
        field->setCounterVisible(false);
        field->setLeftToRight(spec.leftToRight);
        field->lineEdit()->setInputMethodHints(spec.hints);
        column->addWidget(field);
        fields_.append({QString::fromLatin1(spec.key), field, spec.required});
    }

    kindList_ = new KitDropdown({}, this);
    kind_ = kindList_->comboBox();
    kind_->setObjectName(QStringLiteral("StoreApplicationKind"));
    // The item data is what the request carries, so it stays the same in both languages. The
    // visible texts are set by index in retranslate(): 0 is the restaurant, 1 the café. Reordering
    // the items here means reordering them there.
    kind_->addItem(QString(), QVariant(QStringLiteral("restaurant")));
    kind_->addItem(QString(), QVariant(QStringLiteral("cafe")));
    kind_->setCurrentIndex(0);
    column->addWidget(kindList_);

    consent_ = new QCheckBox(this);
    consent_->setObjectName(QStringLiteral("StoreApplicationConsent"));
    connect(consent_, &QCheckBox::toggled, this, &StoreApplicationForm::refreshEnabled);
    column->addWidget(consent_);
    column->addWidget(new LegalLinks(this));

    submit_ = new KitButton({}, ButtonVariant::Filled, {}, this);
    submit_->setObjectName(QStringLiteral("StoreApplicationSubmit"));
    connect(submit_, &QPushButton::clicked, this, [this] { submit(); });
    column->addWidget(submit_);
    // Enter in any field submits; a missing field then takes the focus.
    KitMainAction::set(this, submit_);

    // Both calls touch the widgets made above, so they have to come after the last of them. The
    // consent box starts unchecked, which leaves the submit button disabled at first.
    retranslate();
    refreshEnabled();
}

void StoreApplicationForm::setBusy(bool busy) {
    busy_ = busy;
    refreshEnabled();
}

// Compares the keys one by one and gives null for a key that is not in the table, "kind" and
// "consent" included, as those are not text inputs.
KitTextField* StoreApplicationForm::field(const QString& key) const {
    for (const Field& f : fields_)
        if (f.key == key)
            return f.widget;
    return nullptr;
}

// Returns false without touching the messages while the form is busy or consent is missing. True
// only says that the request passed the checks and was handed on, not that the service accepted
// it.
bool StoreApplicationForm::submit() {
    if (busy_ || !consent_->isChecked())
        return false;
    bool valid = true;
    // The loop does not stop at the first missing field, so one attempt marks them all and also
    // clears the messages of fields filled in since the last attempt.
    for (const Field& f : fields_) {
        const bool missing = f.required && f.widget->text().trimmed().isEmpty();
        f.widget->setErrorText(missing ? requiredText() : QString());
        valid = valid && !missing;
    }
    if (!valid)
        return false;
    // Values are sent trimmed and empty ones are left out. A name typed as " Ali " goes out as
    // "Ali", and a phone number of only spaces adds no "phone" entry at all, while a required
    // field has already been found non-empty above.
    TextFields request;
    for (const Field& f : fields_) {
        const QString value = f.widget->text().trimmed();
        if (!value.isEmpty())
            request.append({f.key, value});
    }
    request.append({QStringLiteral("kind"), kind_->currentData().toString()});
    request.append({QStringLiteral("consent"), QStringLiteral("yes")});
    if (onSubmit_)
        onSubmit_(request);
    return true;
}

void StoreApplicationForm::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void StoreApplicationForm::retranslate() {
    notice_->setText(appTr(
        QStringLiteral("تراجع إدارة كافلورا طلبك قبل إنشاء المتجر."),
        QStringLiteral("The Kavlora team reviews your request before your store is created.")));
    for (int i = 0; i < fields_.size(); ++i) {
        const FieldSpec& spec = kFields[i];
        fields_[i].widget->setLabel(
            appTr(QString::fromUtf8(spec.arabic), QString::fromUtf8(spec.english)));
        // The only message the form sets is the required one, so a message that is showing can be
        // replaced with its translation without checking the field again.
        if (!fields_[i].widget->errorText().isEmpty())
            fields_[i].widget->setErrorText(requiredText());
    }
    kindList_->setLabel(appTr(QStringLiteral("نوع المتجر"), QStringLiteral("Store type")));
    kind_->setItemText(0, appTr(QStringLiteral("مطعم"), QStringLiteral("Restaurant")));
    kind_->setItemText(1, appTr(QStringLiteral("مقهى"), QStringLiteral("Café")));
    consent_->setText(appTr(QStringLiteral("أوافق على سياسة الخصوصية وشروط الاستخدام"),
                            QStringLiteral("I agree to the privacy policy and terms of use")));
    submit_->setText(
        appTr(QStringLiteral("إرسال طلب الانضمام"), QStringLiteral("Submit application")));
}

// Derives the enabled state of each input from busy_ and the consent box. It has to run after
// either changes: setBusy() calls it for the first, the box's toggled signal for the second.
void StoreApplicationForm::refreshEnabled() {
    for (const Field& f : fields_)
        f.widget->setEnabled(!busy_);
    kind_->setEnabled(!busy_);
    consent_->setEnabled(!busy_);
    submit_->setEnabled(!busy_ && consent_->isChecked());
}
