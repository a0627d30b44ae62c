/*
 * Lays out the edit form, filled from the employee, and turns its contents into the JSON body to
 * send. The constructor first copies role, scope, actions, active flag and stores into the
 * dialog's state, because the base class's pickers read that state while they are built. It then
 * adds the fields and ends with refresh(), which calls back into refreshOwnParts() and
 * refreshButtons() here. On save, the inherited submit() asks body() for the JSON or for a refusal
 * to show in the form.
 */
#include "staff/staff_edit_dialog.h"

#include "design_system/glass_card.h"
#include "design_system/glass_icon_button.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_main_action.h"
#include "design_system/kit_text_area.h"
#include "design_system/kit_text_field.h"
#include "design_system/reading_alignment.h"
#include "l10n/app_tr.h"
#include "shared/async.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

StaffEditDialog::StaffEditDialog(QWidget* context, const StaffEditOptions& options)
    : StaffFormDialog(context, Placement::Bottom, QStringLiteral("StaffEdit"), options.save)
    , options_(options) {
    setObjectName(QStringLiteral("StaffEditDialog"));
    setCardMaxWidth(560);
    const StaffMember& m = options_.member;
    selectedRole_ = m.role;
    scopeValue_ = m.commissary_scope;
    actions_ = m.commissary_actions;
    active_ = m.active;
    // Repeated ids are dropped because toggleStore() counts entries to keep one store chosen. With
    // 4, 4 it would see two entries, and removing 4 would take out both and leave none.
    for (const StaffStoreAffiliation& store : m.stores)
        if (!storeIds_.contains(store.id))
            storeIds_.append(store.id);
    // The sheet takes the window's height.
    if (QWidget* window = context ? context->window() : nullptr)
        card()->setMinimumHeight(qMax(320, window->height() - 48));

    QVBoxLayout* outer = cardLayout();
    auto* bar = new QHBoxLayout;
    auto* close = new GlassIconButton(
        QStringLiteral("close"), appTr(QStringLiteral("إغلاق"), QStringLiteral("Close")), card());
    close->setObjectName(QStringLiteral("StaffEditClose"));
    connect(close, &QAbstractButton::clicked, this, [this] { this->close(); });
    bar->addWidget(close);
    auto* title = new QLabel(
        appTr(QStringLiteral("تعديل بيانات الموظف"), QStringLiteral("Edit Employee")), card());
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    title->setProperty("kitRole", QStringLiteral("title"));
    bar->addWidget(title, 1);
    // Balances the close button on the other side, so the title is centred on the card and not
    // just in the space left beside the button.
    bar->addSpacing(close->sizeHint().width());
    outer->addLayout(bar);

    QVBoxLayout* column = addFormColumn();
    QWidget* form = column->parentWidget();
    // Each form has to create this label: setError() and errorText() use it without a null check,
    // and submit() calls setError() on each attempt that gets past its guard.
    column->addWidget(makeErrorLine(form, QColor::fromRgba(KitColors::red)));

    name_ = addTextField(column, appTr(QStringLiteral("الاسم"), QStringLiteral("Name")),
                         QStringLiteral("person"), "Name", m.name);
    email_ = addTextField(column, appTr(QStringLiteral("البريد"), QStringLiteral("Email")),
                          QStringLiteral("mail"), "Email", m.email);
    email_->setLeftToRight(true);
    email_->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    // Starts empty even though the employee exists; body() sends a password only when one is
    // typed.
    password_ =
        addTextField(column, appTr(QStringLiteral("كلمة المرور"), QStringLiteral("Password")),
                     QStringLiteral("lock"), "Password");
    password_->setHint(appTr(QStringLiteral("اتركه فارغاً للإبقاء"), QStringLiteral("Optional")));
    password_->setTextHidden(true);
    phone_ = addTextField(column, appTr(QStringLiteral("رقم الهاتف"), QStringLiteral("Phone")),
                          QStringLiteral("smartphone"), "Phone", m.phone.value_or(QString()));
    phone_->setLeftToRight(true);
    jobTitle_ =
        addTextField(column, appTr(QStringLiteral("المسمى الوظيفي"), QStringLiteral("Job Title")),
                     QStringLiteral("badge"), "JobTitle", m.job_title.value_or(QString()));
    // An employee without a salary gets an empty field, which readSalary() takes as no value
    // rather than as zero.
    salary_ = addTextField(
        column, appTr(QStringLiteral("الراتب (د.ع)"), QStringLiteral("Salary (IQD)")),
        QStringLiteral("payments"), "Salary", m.salary ? QString::number(*m.salary) : QString());
    salary_->setLeftToRight(true);
    salary_->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    joined_ =
        addTextField(column, appTr(QStringLiteral("تاريخ الالتحاق"), QStringLiteral("Joined")),
                     QStringLiteral("calendar"), "Joined", m.joined_at.value_or(QString()));
    joined_->setLeftToRight(true);

    // The key itself serves as the entry's text when the employee's role has no label.
    addRolePicker(column, appTr(QStringLiteral("الرتبة والصلاحية"), QStringLiteral("Role")),
                  options_.roles, true, m.role_label.isEmpty() ? m.role : m.role_label);
    addCommissarySection(
        column, appTr(QStringLiteral("نطاق مسؤول بيت التجهيز"), QStringLiteral("Commissary Scope")),
        true);

    activeBox_ = new QCheckBox(
        appTr(QStringLiteral("حساب الموظف فعّال"), QStringLiteral("Account Active")), form);
    activeBox_->setObjectName(QStringLiteral("StaffEditActive"));
    // Set before the signal is connected: a suspended employee would otherwise trigger refresh()
    // here, while activeLine_ and save_ do not exist yet.
    activeBox_->setChecked(active_);
    column->addWidget(activeBox_);
    activeLine_ = new QLabel(form);
    activeLine_->setObjectName(QStringLiteral("StaffEditActiveLine"));
    activeLine_->setTextFormat(Qt::PlainText);
    activeLine_->setProperty("kitRole", QStringLiteral("muted"));
    alignToReading(activeLine_);
    column->addWidget(activeLine_);
    connect(activeBox_, &QCheckBox::toggled, this, [this](bool on) {
        active_ = on;
        refresh();
    });

    // With no stores to offer, storeSection_ stays null, but storeIds_ still holds the employee's
    // stores and body() sends them unchanged.
    if (!options_.stores.isEmpty())
        storeSection_ = addStoreChips(
            column, appTr(QStringLiteral("الفروع المنتسب لها:"), QStringLiteral("Stores:")),
            options_.stores);

    auto* notesArea =
        new KitTextArea(appTr(QStringLiteral("ملاحظات"), QStringLiteral("Notes")), 3, form);
    notes_ = notesArea->editor();
    notes_->setObjectName(QStringLiteral("StaffEditNotes"));
    notesArea->setText(m.notes.value_or(QString()));
    column->addWidget(notesArea);
    column->addStretch(1);

    save_ =
        new KitButton(appTr(QStringLiteral("حفظ كافة التعديلات"), QStringLiteral("Save Changes")),
                      ButtonVariant::Filled, QStringLiteral("check"), card());
    save_->setObjectName(QStringLiteral("StaffEditSave"));
    outer->addWidget(save_);
    KitMainAction::set(this, save_);
    connect(save_, &QPushButton::clicked, this,
            [this] { fireAndForget(submit(), "StaffEditDialog", "submit"); });
    // Comes last because it uses the commissary section, the active line and the save button,
    // which must all exist by now.
    refresh();
}

// Only reads the form, so it can be called at any time without submitting. Checks run in order and
// stop at the first failure: with both the name and the salary wrong, only the name's refusal is
// given. `refusal` may be null.
std::optional<Json> StaffEditDialog::body(QString* refusal) const {
    const auto refuse = [refusal](const QString& text) -> std::optional<Json> {
        if (refusal)
            *refusal = text;
        return std::nullopt;
    };
    const QString name = name_->text().trimmed();
    const QString email = email_->text().trimmed();
    if (name.isEmpty() || email.isEmpty())
        return refuse(appTr(QStringLiteral("الاسم والبريد مطلوبان."), QStringLiteral("Required")));
    std::optional<qint64> salary;
    // readSalary() has already written the refusal, so there is nothing to add here.
    if (!readSalary(&salary, refusal))
        return std::nullopt;
    Json body = Json::object();
    body["name"] = json::toStd(name);
    body["email"] = json::toStd(email);
    body["role"] = json::toStd(selectedRole_);
    body["active"] = active_;
    putCommissary(body);
    // Not trimmed, unlike the other fields: spaces may be part of a password, and one made only of
    // spaces counts as typed.
    const QString password = password_->text();
    if (!password.isEmpty())
        body["password"] = json::toStd(password);
    // Leaves the key out when the text is blank. A phone number cleared in the form is therefore
    // absent from the body, not sent as an empty string.
    const auto optional = [&body](const char* key, const QString& text) {
        const QString trimmed = text.trimmed();
        if (!trimmed.isEmpty())
            body[key] = json::toStd(trimmed);
    };
    optional("phone", phone_->text());
    optional("job_title", jobTitle_->text());
    // Tests whether there is a value, not what it is, so a salary read as 0 is still sent.
    if (salary)
        body["salary"] = *salary;
    optional("joined_at", joined_->text());
    optional("notes", notes_->toPlainText());
    // toggleStore() never removes the last store, so the list is empty only when the employee had
    // none and none was picked. The key is then left out instead of sending an empty array.
    if (!storeIds_.isEmpty())
        putStoreIds(body, "store_ids");
    return body;
}

void StaffEditDialog::refreshOwnParts() {
    activeLine_->setText(active_ ? appTr(QStringLiteral("نشط ومصرح له"), QStringLiteral("Active"))
                                 : appTr(QStringLiteral("معطّل"), QStringLiteral("Suspended")));
}

void StaffEditDialog::refreshButtons() {
    save_->setEnabled(!isBusy());
    save_->setBusy(isBusy());
}
