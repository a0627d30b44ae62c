/*
 * Lays out the form for a new employee and turns its fields into the JSON body of the request. The
 * constructor first seeds the role, scope, actions and stores, then builds the fields and pickers
 * with helpers of StaffFormDialog, so a user who touches no picker still has a selection. body()
 * checks the input and gives either the finished object or a refusal text. The submit button
 * starts submit(), and refreshButtons() follows the busy state.
 */
#include "staff/staff_create_dialog.h"

#include "design_system/glass_card.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_icon_view.h"
#include "design_system/kit_main_action.h"
#include "design_system/kit_text_field.h"
#include "design_system/reading_alignment.h"
#include "l10n/app_tr.h"
#include "shared/async.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

// The base is constructed before the member options_, so the submit handler has to come from the
// parameter.
StaffCreateDialog::StaffCreateDialog(QWidget* context, const StaffCreateOptions& options)
    : StaffFormDialog(context, Placement::Centre, QStringLiteral("StaffCreate"), options.submit)
    , options_(options) {
    setObjectName(QStringLiteral("StaffCreateDialog"));
    setCardMaxWidth(440);
    // The first role offered is preselected; "staff" steps in only when the list is empty.
    selectedRole_ = options_.roles.isEmpty() ? QStringLiteral("staff") : options_.roles.first().key;
    scopeValue_ = QStringLiteral("all");
    actions_ = {QStringLiteral("dispatch"), QStringLiteral("procure"),
                QStringLiteral("items_manage")};
    // A given storeId wins over the list. With stores 3 and 7, storeId 7 selects 7, and no storeId
    // selects 3. With neither a storeId nor stores, storeIds_ gets nothing here and body() refuses
    // as long as it stays empty.
    if (options_.storeId)
        storeIds_ = {*options_.storeId};
    else if (!options_.stores.isEmpty())
        storeIds_ = {options_.stores.first().id};

    QVBoxLayout* outer = cardLayout();
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new KitIconView(QStringLiteral("person_add"), 24, card()), 0,
                      Qt::AlignVCenter);
    auto* title = new QLabel(
        appTr(QStringLiteral("إضافة موظف جديد"), QStringLiteral("Add New Employee")), card());
    title->setTextFormat(Qt::PlainText);
    title->setProperty("kitRole", QStringLiteral("title"));
    alignToReading(title);
    header->addWidget(title, 1);
    outer->addLayout(header);

    QVBoxLayout* column = addFormColumn();
    name_ =
        addTextField(column, appTr(QStringLiteral("الاسم الكامل *"), QStringLiteral("Full Name *")),
                     QStringLiteral("person"), "Name");
    email_ = addTextField(
        column, appTr(QStringLiteral("البريد الإلكتروني *"), QStringLiteral("Email Address *")),
        QStringLiteral("mail"), "Email");
    // An address reads left to right even when the interface is Arabic.
    email_->setLeftToRight(true);
    email_->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    password_ = addTextField(
        column,
        appTr(QStringLiteral("كلمة المرور (8 خانات على الأقل) *"), QStringLiteral("Password *")),
        QStringLiteral("lock"), "Password");
    password_->setPasswordToggle(
        true, appTr(QStringLiteral("إظهار كلمة المرور"), QStringLiteral("Show password")),
        appTr(QStringLiteral("إخفاء كلمة المرور"), QStringLiteral("Hide password")));
    // The password starts hidden; the toggle set up above lets the user reveal it.
    password_->setTextHidden(true);

    addRolePicker(column, appTr(QStringLiteral("الدور / الصلاحية *"), QStringLiteral("Role *")),
                  options_.roles);
    // role_ is used only after addRolePicker() has run, so keep this order.
    role_->setIconSize(QSize(18, 18));
    addCommissarySection(
        column,
        appTr(QStringLiteral("نطاق مسؤول بيت التجهيز *"), QStringLiteral("Commissary Scope *")),
        false);

    jobTitle_ = addTextField(
        column,
        appTr(QStringLiteral("المسمى الوظيفي (مثال: باريستا، كاشير)"), QStringLiteral("Job Title")),
        QStringLiteral("badge"), "JobTitle");
    phone_ =
        addTextField(column, appTr(QStringLiteral("رقم الهاتف"), QStringLiteral("Phone Number")),
                     QStringLiteral("smartphone"), "Phone");
    phone_->setLeftToRight(true);
    phone_->lineEdit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    salary_ = addTextField(
        column, appTr(QStringLiteral("الراتب الشهري (د.ع)"), QStringLiteral("Monthly Salary")),
        QStringLiteral("payments"), "Salary");
    salary_->setLeftToRight(true);
    // The hint steers on-screen keyboards and does not validate what is typed, so body() still has
    // to check the salary through readSalary().
    salary_->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);

    // With fewer than two stores there is nothing to choose, and the selection seeded above
    // stands.
    if (options_.stores.size() >= 2)
        addStoreChips(column,
                      appTr(QStringLiteral("المطاعم المصرح بها لهذا الحساب:"),
                            QStringLiteral("Authorized Restaurants:")),
                      options_.stores);
    column->addStretch(1);

    outer->addWidget(makeErrorLine(card(), themeFor(this).error));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    cancel_ = new KitButton(appTr(QStringLiteral("إلغاء"), QStringLiteral("Cancel")),
                            ButtonVariant::Text, {}, card());
    cancel_->setObjectName(QStringLiteral("StaffCreateCancel"));
    buttons->addWidget(cancel_);
    submit_ = new KitButton(appTr(QStringLiteral("إضافة الموظف"), QStringLiteral("Add Employee")),
                            ButtonVariant::Filled, {}, card());
    submit_->setObjectName(QStringLiteral("StaffCreateSubmit"));
    buttons->addWidget(submit_);
    outer->addLayout(buttons);
    KitMainAction::set(this, submit_);
    connect(cancel_, &QPushButton::clicked, this, [this] { cancel(); });
    // A click handler cannot wait for submit() to finish, so fireAndForget() starts it; the two
    // strings name the dialog and the step.
    connect(submit_, &QPushButton::clicked, this,
            [this] { fireAndForget(submit(), "StaffCreateDialog", "submit"); });
    // Comes last because refreshButtons() uses cancel_ and submit_ without a null test, so both
    // must exist before a refresh reaches it.
    refresh();
}

// Checks run in a fixed order and the first failure ends them, so one message is reported at a
// time. Nothing is put into the JSON until all have passed. refusal may be null when the caller
// wants no text.
std::optional<Json> StaffCreateDialog::body(QString* refusal) const {
    const auto refuse = [refusal](const QString& text) -> std::optional<Json> {
        if (refusal)
            *refusal = text;
        return std::nullopt;
    };
    // Trimmed before the test, so a name made of spaces counts as empty.
    const QString name = name_->text().trimmed();
    const QString email = email_->text().trimmed();
    if (name.isEmpty() || email.isEmpty())
        return refuse(appTr(QStringLiteral("الاسم والبريد مطلوبان."),
                            QStringLiteral("Name and email required")));
    // Not trimmed, unlike the other fields: spaces belong to the password, count towards the 8 and
    // are sent as typed.
    const QString password = password_->text();
    if (password.size() < 8)
        return refuse(appTr(QStringLiteral("كلمة المرور 8 خانات على الأقل."),
                            QStringLiteral("Password min 8 chars")));
    // Two outcomes are kept apart: false from readSalary() refuses the form, while true with no
    // value leaves "salary" out of the body. The refusal pointer is handed on, so no text is set
    // here.
    std::optional<qint64> salary;
    if (!readSalary(&salary, refusal))
        return std::nullopt;
    // Never a store the manager was not offered.
    if (storeIds_.isEmpty())
        return refuse(appTr(QStringLiteral("لا يوجد متجر لإضافة الموظف إليه."),
                            QStringLiteral("No store to add the employee to.")));

    Json body = Json::object();
    body["name"] = json::toStd(name);
    body["email"] = json::toStd(email);
    body["role"] = json::toStd(selectedRole_);
    putCommissary(body);
    body["password"] = json::toStd(password);
    // Blank optional fields are left out rather than sent as empty strings.
    const QString phone = phone_->text().trimmed();
    if (!phone.isEmpty())
        body["phone"] = json::toStd(phone);
    const QString jobTitle = jobTitle_->text().trimmed();
    if (!jobTitle.isEmpty())
        body["job_title"] = json::toStd(jobTitle);
    if (salary)
        body["salary"] = *salary;
    // "cafe_id" comes from the options, not from storeIds_, so picking other stores does not
    // change it; without a storeId only "cafe_ids" is written.
    if (options_.storeId)
        body["cafe_id"] = *options_.storeId;
    putStoreIds(body, "cafe_ids");
    return body;
}

// Both buttons are disabled while busy, so a second click cannot start another submission; only
// the submit button also shows the busy state.
void StaffCreateDialog::refreshButtons() {
    cancel_->setEnabled(!isBusy());
    submit_->setEnabled(!isBusy());
    submit_->setBusy(isBusy());
}
