#include "staff/staff_create_dialog.h"

#include "design_system/choice_chip.h"
#include "design_system/flow_layout.h"
#include "design_system/glass_card.h"
#include "design_system/guarded_step.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_dropdown.h"
#include "design_system/kit_icon_view.h"
#include "design_system/kit_icons.h"
#include "design_system/kit_main_action.h"
#include "design_system/kit_text_field.h"
#include "design_system/reading_alignment.h"
#include "l10n/app_tr.h"
#include "shared/async.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

using Flow = KitDialogFlow<StaffCreateDialog, StaffCreateOptions, bool>;

Flow& flow() {
    static Flow instance;
    return instance;
}

const QString kCommissaryRole = QStringLiteral("commissary_officer");

QLabel* fieldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setProperty("kitRole", QStringLiteral("fieldLabel"));
    alignToReading(label);
    return label;
}

KitTextField* textField(const QString& label, const QString& icon, const char* name,
                        QWidget* parent) {
    auto* field = new KitTextField(label, parent);
    field->setObjectName(QLatin1String(name));
    field->setLeadingIcon(icon);
    return field;
}

} // namespace

QList<std::pair<QString, QString>> staffCommissaryScopes() {
    return {
        {QStringLiteral("all"), appTr(QStringLiteral("الكل (بيت التجهيز + المطبوعات)"),
                                      QStringLiteral("All (Food & Packaging)"))},
        {QStringLiteral("food"), appTr(QStringLiteral("بيت التجهيز فقط (مواد غذائية)"),
                                       QStringLiteral("Food Commissary Only"))},
        {QStringLiteral("packaging"), appTr(QStringLiteral("المطبوعات والبكجات فقط"),
                                            QStringLiteral("Packaging & Prints Only"))},
    };
}

QList<std::pair<QString, QString>> staffCommissaryActions() {
    return {
        {QStringLiteral("dispatch"),
         appTr(QStringLiteral("إذن خروج شحنة"), QStringLiteral("Dispatch Shipment"))},
        {QStringLiteral("procure"),
         appTr(QStringLiteral("توريد بضاعة / مسواك"), QStringLiteral("Procure / Supply"))},
        {QStringLiteral("items_manage"),
         appTr(QStringLiteral("تضبيط وتصنيف الأصناف والتغليف (الأقسام)"),
               QStringLiteral("Manage Items & Packaging"))},
    };
}

StaffCreateDialog* StaffCreateDialog::open(QWidget* context, const StaffCreateOptions& options,
                                           std::function<void(bool)> onAnswer) {
    return flow().open(context, options, std::move(onAnswer));
}
QCoro::Task<bool> StaffCreateDialog::ask(QWidget* context, StaffCreateOptions options) {
    return flow().ask(context, std::move(options));
}
void StaffCreateDialog::setNextAnswer(bool answer) {
    flow().setNextAnswer(answer);
}
void StaffCreateDialog::clearNextAnswers() {
    flow().clearNextAnswers();
}
std::optional<StaffCreateOptions> StaffCreateDialog::lastOptions() {
    return flow().lastOptions();
}

StaffCreateDialog::StaffCreateDialog(QWidget* context, const StaffCreateOptions& options)
    : GlassOverlay(context, Placement::Centre)
    , options_(options) {
    setObjectName(QStringLiteral("StaffCreateDialog"));
    setCardMaxWidth(440);
    selectedRole_ = options_.roles.isEmpty() ? QStringLiteral("staff") : options_.roles.first().key;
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

    // The form scrolls when the window is shorter than it.
    auto* scroll = new QScrollArea(card());
    scroll->setObjectName(QStringLiteral("StaffCreateScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    auto* form = new QWidget;
    form->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(6, 0, 6, 0);
    column->setSpacing(10);

    name_ = textField(appTr(QStringLiteral("الاسم الكامل *"), QStringLiteral("Full Name *")),
                      QStringLiteral("person"), "StaffCreateName", form);
    column->addWidget(name_);
    email_ =
        textField(appTr(QStringLiteral("البريد الإلكتروني *"), QStringLiteral("Email Address *")),
                  QStringLiteral("mail"), "StaffCreateEmail", form);
    email_->setLeftToRight(true);
    email_->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    column->addWidget(email_);
    password_ = textField(
        appTr(QStringLiteral("كلمة المرور (8 خانات على الأقل) *"), QStringLiteral("Password *")),
        QStringLiteral("lock"), "StaffCreatePassword", form);
    password_->setPasswordToggle(
        true, appTr(QStringLiteral("إظهار كلمة المرور"), QStringLiteral("Show password")),
        appTr(QStringLiteral("إخفاء كلمة المرور"), QStringLiteral("Hide password")));
    password_->setTextHidden(true);
    column->addWidget(password_);

    auto* roleList = new KitDropdown(
        appTr(QStringLiteral("الدور / الصلاحية *"), QStringLiteral("Role *")), form);
    role_ = roleList->comboBox();
    role_->setObjectName(QStringLiteral("StaffCreateRole"));
    role_->setIconSize(QSize(18, 18));
    for (const StaffRole& role : options_.roles)
        role_->addItem(kitIcon(QStringLiteral("shield"), themeFor(this).onSurfaceMuted), role.name,
                       role.key);
    column->addWidget(roleList);
    connect(role_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            selectedRole_ = role_->itemData(index).toString();
        refresh();
    });

    commissary_ = new QWidget(form);
    commissary_->setObjectName(QStringLiteral("StaffCreateCommissary"));
    auto* commissary = new QVBoxLayout(commissary_);
    commissary->setContentsMargins(0, 0, 0, 0);
    commissary->setSpacing(8);
    auto* scopeList = new KitDropdown(
        appTr(QStringLiteral("نطاق مسؤول بيت التجهيز *"), QStringLiteral("Commissary Scope *")),
        commissary_);
    scope_ = scopeList->comboBox();
    scope_->setObjectName(QStringLiteral("StaffCreateScope"));
    const QColor muted = themeFor(this).onSurfaceMuted;
    for (const auto& [key, label] : staffCommissaryScopes())
        scope_->addItem(kitIcon(QStringLiteral("inventory"), muted), label, key);
    commissary->addWidget(scopeList);
    connect(scope_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            scopeValue_ = scope_->itemData(index).toString();
    });
    commissary->addWidget(fieldLabel(appTr(QStringLiteral("الأزرار الظاهرة لمسؤول بيت التجهيز:"),
                                           QStringLiteral("Allowed commissary buttons:")),
                                     commissary_));
    for (const auto& [key, label] : staffCommissaryActions()) {
        auto* box = new QCheckBox(label, commissary_);
        box->setObjectName(QStringLiteral("StaffCreateAction_") + key);
        box->setChecked(actions_.contains(key));
        connect(box, &QCheckBox::toggled, this, [this, key](bool on) {
            // Ticking puts the key last; unticking takes it out.
            actions_.removeAll(key);
            if (on)
                actions_.append(key);
        });
        commissary->addWidget(box);
        actionBoxes_.append(box);
    }
    column->addWidget(commissary_);

    jobTitle_ = textField(
        appTr(QStringLiteral("المسمى الوظيفي (مثال: باريستا، كاشير)"), QStringLiteral("Job Title")),
        QStringLiteral("badge"), "StaffCreateJobTitle", form);
    column->addWidget(jobTitle_);
    phone_ = textField(appTr(QStringLiteral("رقم الهاتف"), QStringLiteral("Phone Number")),
                       QStringLiteral("smartphone"), "StaffCreatePhone", form);
    phone_->setLeftToRight(true);
    phone_->lineEdit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    column->addWidget(phone_);
    salary_ =
        textField(appTr(QStringLiteral("الراتب الشهري (د.ع)"), QStringLiteral("Monthly Salary")),
                  QStringLiteral("payments"), "StaffCreateSalary", form);
    salary_->setLeftToRight(true);
    salary_->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    column->addWidget(salary_);

    if (options_.stores.size() >= 2) {
        column->addWidget(fieldLabel(appTr(QStringLiteral("المطاعم المصرح بها لهذا الحساب:"),
                                           QStringLiteral("Authorized Restaurants:")),
                                     form));
        auto* chips = new QWidget(form);
        auto* chipFlow = new FlowLayout(chips, 8);
        for (const StaffStore& store : options_.stores) {
            auto* chip = new ChoiceChip(store.name, QStringLiteral("storefront"), chips);
            chip->setObjectName(QStringLiteral("StaffCreateStore_%1").arg(store.id));
            chip->setCheckable(true);
            const qint64 id = store.id;
            connect(chip, &QAbstractButton::clicked, this, [this, id] { toggleStore(id); });
            chipFlow->addWidget(chip);
            storeChips_.append(chip);
        }
        column->addWidget(chips);
    }
    column->addStretch(1);
    scroll->setWidget(form);
    outer->addWidget(scroll, 1);

    error_ = new QLabel(card());
    error_->setObjectName(QStringLiteral("StaffCreateError"));
    error_->setTextFormat(Qt::PlainText);
    error_->setWordWrap(true);
    setTextColor(error_, themeFor(this).error);
    alignToReading(error_);
    error_->hide();
    outer->addWidget(error_);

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
    connect(submit_, &QPushButton::clicked, this,
            [this] { fireAndForget(submit(), "StaffCreateDialog", "submit"); });
    refresh();
}

std::optional<Json> StaffCreateDialog::body(QString* refusal) const {
    const auto refuse = [refusal](const QString& text) -> std::optional<Json> {
        if (refusal)
            *refusal = text;
        return std::nullopt;
    };
    const QString name = name_->text().trimmed();
    const QString email = email_->text().trimmed();
    if (name.isEmpty() || email.isEmpty())
        return refuse(appTr(QStringLiteral("الاسم والبريد مطلوبان."),
                            QStringLiteral("Name and email required")));
    const QString password = password_->text();
    if (password.size() < 8)
        return refuse(appTr(QStringLiteral("كلمة المرور 8 خانات على الأقل."),
                            QStringLiteral("Password min 8 chars")));
    const QString salaryText = salary_->text().trimmed();
    std::optional<qint64> salary;
    if (!salaryText.isEmpty()) {
        salary = parseWholeAmount(salaryText);
        if (!salary)
            return refuse(appTr(QStringLiteral("الراتب يجب أن يكون رقماً صحيحاً."),
                                QStringLiteral("Salary must be a whole number.")));
    }
    // Never a store the manager was not offered.
    if (storeIds_.isEmpty())
        return refuse(appTr(QStringLiteral("لا يوجد متجر لإضافة الموظف إليه."),
                            QStringLiteral("No store to add the employee to.")));

    Json body = Json::object();
    body["name"] = json::toStd(name);
    body["email"] = json::toStd(email);
    body["role"] = json::toStd(selectedRole_);
    if (selectedRole_ == kCommissaryRole) {
        body["commissary_scope"] = json::toStd(scopeValue_);
        Json actions = Json::array();
        for (const QString& action : actions_)
            actions.push_back(json::toStd(action));
        body["commissary_actions"] = std::move(actions);
    }
    body["password"] = json::toStd(password);
    const QString phone = phone_->text().trimmed();
    if (!phone.isEmpty())
        body["phone"] = json::toStd(phone);
    const QString jobTitle = jobTitle_->text().trimmed();
    if (!jobTitle.isEmpty())
        body["job_title"] = json::toStd(jobTitle);
    if (salary)
        body["salary"] = *salary;
    if (options_.storeId)
        body["cafe_id"] = *options_.storeId;
    Json ids = Json::array();
    for (const qint64 id : storeIds_)
        ids.push_back(id);
    body["cafe_ids"] = std::move(ids);
    return body;
}

QCoro::Task<> StaffCreateDialog::submit() {
    if (busy_ || done_)
        co_return;
    QString refusal;
    std::optional<Json> sent = body(&refusal);
    if (!sent) {
        setError(refusal);
        co_return;
    }
    busy_ = true;
    setError({});
    refresh();
    const QPointer<StaffCreateDialog> self(this);
    const auto action = options_.submit;
    std::exception_ptr failure;
    try {
        if (action)
            co_await action(std::move(*sent));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || self->done_)
        co_return;
    if (!failure) {
        self->finish(true);
        co_return;
    }
    self->busy_ = false;
    self->setError(ownFailureText(failure));
    self->refresh();
}

void StaffCreateDialog::cancel() {
    if (busy_)
        return;
    finish(false);
}

QString StaffCreateDialog::errorText() const {
    return error_->text();
}

void StaffCreateDialog::onDismissed() {
    if (done_)
        return;
    done_ = true;
    answer_.settle(false);
    Q_EMIT answered(false);
}

void StaffCreateDialog::finish(bool answer) {
    if (done_)
        return;
    done_ = true;
    answer_.settle(answer);
    Q_EMIT answered(answer);
    closeOverlay();
}

void StaffCreateDialog::setError(const QString& error) {
    error_->setText(error);
    error_->setVisible(!error.isEmpty());
}

void StaffCreateDialog::toggleStore(qint64 id) {
    if (busy_)
        return;
    if (storeIds_.contains(id)) {
        // At least one store always stays selected.
        if (storeIds_.size() > 1)
            storeIds_.removeAll(id);
    } else {
        storeIds_.append(id);
    }
    refresh();
}

void StaffCreateDialog::refresh() {
    commissary_->setVisible(selectedRole_ == kCommissaryRole);
    for (qsizetype i = 0; i < storeChips_.size(); ++i)
        storeChips_[i]->setChecked(storeIds_.contains(options_.stores.at(i).id));
    cancel_->setEnabled(!busy_);
    submit_->setEnabled(!busy_);
    submit_->setBusy(busy_);
    setDismissible(!busy_);
}
