#include "staff/staff_edit_dialog.h"

#include "design_system/choice_chip.h"
#include "design_system/flow_layout.h"
#include "design_system/glass_card.h"
#include "design_system/glass_icon_button.h"
#include "design_system/guarded_step.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_dropdown.h"
#include "design_system/kit_icons.h"
#include "design_system/kit_main_action.h"
#include "design_system/kit_text_area.h"
#include "design_system/kit_text_field.h"
#include "design_system/reading_alignment.h"
#include "l10n/app_tr.h"
#include "shared/async.h"
#include "staff/staff_create_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

using Flow = KitDialogFlow<StaffEditDialog, StaffEditOptions, bool>;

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
                        const QString& text, QWidget* parent) {
    auto* field = new KitTextField(label, parent);
    field->setObjectName(QLatin1String(name));
    field->setLeadingIcon(icon);
    field->setText(text);
    return field;
}

} // namespace

StaffEditDialog* StaffEditDialog::open(QWidget* context, const StaffEditOptions& options,
                                       std::function<void(bool)> onAnswer) {
    return flow().open(context, options, std::move(onAnswer));
}
QCoro::Task<bool> StaffEditDialog::ask(QWidget* context, StaffEditOptions options) {
    return flow().ask(context, std::move(options));
}
void StaffEditDialog::setNextAnswer(bool answer) {
    flow().setNextAnswer(answer);
}
void StaffEditDialog::clearNextAnswers() {
    flow().clearNextAnswers();
}
std::optional<StaffEditOptions> StaffEditDialog::lastOptions() {
    return flow().lastOptions();
}

StaffEditDialog::StaffEditDialog(QWidget* context, const StaffEditOptions& options)
    : GlassOverlay(context, Placement::Bottom)
    , options_(options) {
    setObjectName(QStringLiteral("StaffEditDialog"));
    setCardMaxWidth(560);
    const StaffMember& m = options_.member;
    selectedRole_ = m.role;
    scopeValue_ = m.commissary_scope;
    actions_ = m.commissary_actions;
    active_ = m.active;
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
    bar->addSpacing(close->sizeHint().width());
    outer->addLayout(bar);

    auto* scroll = new QScrollArea(card());
    scroll->setObjectName(QStringLiteral("StaffEditScroll"));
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

    error_ = new QLabel(form);
    error_->setObjectName(QStringLiteral("StaffEditError"));
    error_->setTextFormat(Qt::PlainText);
    error_->setWordWrap(true);
    setTextColor(error_, QColor::fromRgba(KitColors::red));
    alignToReading(error_);
    error_->hide();
    column->addWidget(error_);

    name_ = textField(appTr(QStringLiteral("الاسم"), QStringLiteral("Name")),
                      QStringLiteral("person"), "StaffEditName", m.name, form);
    column->addWidget(name_);
    email_ = textField(appTr(QStringLiteral("البريد"), QStringLiteral("Email")),
                       QStringLiteral("mail"), "StaffEditEmail", m.email, form);
    email_->setLeftToRight(true);
    email_->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    column->addWidget(email_);
    password_ = textField(appTr(QStringLiteral("كلمة المرور"), QStringLiteral("Password")),
                          QStringLiteral("lock"), "StaffEditPassword", {}, form);
    password_->setHint(appTr(QStringLiteral("اتركه فارغاً للإبقاء"), QStringLiteral("Optional")));
    password_->setTextHidden(true);
    column->addWidget(password_);
    phone_ = textField(appTr(QStringLiteral("رقم الهاتف"), QStringLiteral("Phone")),
                       QStringLiteral("smartphone"), "StaffEditPhone", m.phone.value_or(QString()),
                       form);
    phone_->setLeftToRight(true);
    column->addWidget(phone_);
    jobTitle_ = textField(appTr(QStringLiteral("المسمى الوظيفي"), QStringLiteral("Job Title")),
                          QStringLiteral("badge"), "StaffEditJobTitle",
                          m.job_title.value_or(QString()), form);
    column->addWidget(jobTitle_);
    salary_ = textField(appTr(QStringLiteral("الراتب (د.ع)"), QStringLiteral("Salary (IQD)")),
                        QStringLiteral("payments"), "StaffEditSalary",
                        m.salary ? QString::number(*m.salary) : QString(), form);
    salary_->setLeftToRight(true);
    salary_->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    column->addWidget(salary_);
    joined_ = textField(appTr(QStringLiteral("تاريخ الالتحاق"), QStringLiteral("Joined")),
                        QStringLiteral("calendar"), "StaffEditJoined",
                        m.joined_at.value_or(QString()), form);
    joined_->setLeftToRight(true);
    column->addWidget(joined_);

    auto* roleList =
        new KitDropdown(appTr(QStringLiteral("الرتبة والصلاحية"), QStringLiteral("Role")), form);
    role_ = roleList->comboBox();
    role_->setObjectName(QStringLiteral("StaffEditRole"));
    const QColor muted = themeFor(this).onSurfaceMuted;
    bool offered = false;
    for (const StaffRole& role : options_.roles) {
        role_->addItem(kitIcon(QStringLiteral("shield"), muted), role.name, role.key);
        offered = offered || role.key == selectedRole_;
    }
    // A stored role the service no longer offers stays chosen, under its own label.
    if (!offered)
        role_->insertItem(0, kitIcon(QStringLiteral("shield"), muted),
                          m.role_label.isEmpty() ? m.role : m.role_label, m.role);
    role_->setCurrentIndex(role_->findData(selectedRole_));
    column->addWidget(roleList);
    connect(role_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            selectedRole_ = role_->itemData(index).toString();
        refresh();
    });

    commissary_ = new QWidget(form);
    commissary_->setObjectName(QStringLiteral("StaffEditCommissary"));
    auto* commissary = new QVBoxLayout(commissary_);
    commissary->setContentsMargins(0, 0, 0, 0);
    commissary->setSpacing(8);
    auto* scopeList = new KitDropdown(
        appTr(QStringLiteral("نطاق مسؤول بيت التجهيز"), QStringLiteral("Commissary Scope")),
        commissary_);
    scope_ = scopeList->comboBox();
    scope_->setObjectName(QStringLiteral("StaffEditScope"));
    for (const auto& [key, label] : staffCommissaryScopes())
        scope_->addItem(kitIcon(QStringLiteral("inventory"), muted), label, key);
    // A stored scope outside the three shows as "all" and is kept until one is picked.
    scope_->setCurrentIndex(qMax(0, scope_->findData(scopeValue_)));
    connect(scope_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            scopeValue_ = scope_->itemData(index).toString();
    });
    commissary->addWidget(scopeList);
    commissary->addWidget(fieldLabel(appTr(QStringLiteral("الأزرار الظاهرة لمسؤول بيت التجهيز:"),
                                           QStringLiteral("Allowed commissary buttons:")),
                                     commissary_));
    for (const auto& [key, label] : staffCommissaryActions()) {
        auto* box = new QCheckBox(label, commissary_);
        box->setObjectName(QStringLiteral("StaffEditAction_") + key);
        box->setChecked(actions_.contains(key));
        connect(box, &QCheckBox::toggled, this, [this, key](bool on) {
            actions_.removeAll(key);
            if (on)
                actions_.append(key);
        });
        commissary->addWidget(box);
        actionBoxes_.append(box);
    }
    column->addWidget(commissary_);

    activeBox_ = new QCheckBox(
        appTr(QStringLiteral("حساب الموظف فعّال"), QStringLiteral("Account Active")), form);
    activeBox_->setObjectName(QStringLiteral("StaffEditActive"));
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

    if (!options_.stores.isEmpty()) {
        storeSection_ = new QWidget(form);
        storeSection_->setObjectName(QStringLiteral("StaffEditStores"));
        auto* section = new QVBoxLayout(storeSection_);
        section->setContentsMargins(0, 0, 0, 0);
        section->addWidget(
            fieldLabel(appTr(QStringLiteral("الفروع المنتسب لها:"), QStringLiteral("Stores:")),
                       storeSection_));
        auto* chips = new QWidget(storeSection_);
        auto* chipFlow = new FlowLayout(chips, 8);
        for (const StaffStore& store : options_.stores) {
            auto* chip = new ChoiceChip(store.name, QStringLiteral("storefront"), chips);
            chip->setCheckable(true);
            const qint64 id = store.id;
            connect(chip, &QAbstractButton::clicked, this, [this, id] { toggleStore(id); });
            chipFlow->addWidget(chip);
            storeChips_.append(chip);
        }
        section->addWidget(chips);
        column->addWidget(storeSection_);
    }

    auto* notesArea =
        new KitTextArea(appTr(QStringLiteral("ملاحظات"), QStringLiteral("Notes")), 3, form);
    notes_ = notesArea->editor();
    notes_->setObjectName(QStringLiteral("StaffEditNotes"));
    notesArea->setText(m.notes.value_or(QString()));
    column->addWidget(notesArea);
    column->addStretch(1);
    scroll->setWidget(form);
    outer->addWidget(scroll, 1);

    save_ =
        new KitButton(appTr(QStringLiteral("حفظ كافة التعديلات"), QStringLiteral("Save Changes")),
                      ButtonVariant::Filled, QStringLiteral("check"), card());
    save_->setObjectName(QStringLiteral("StaffEditSave"));
    outer->addWidget(save_);
    KitMainAction::set(this, save_);
    connect(save_, &QPushButton::clicked, this,
            [this] { fireAndForget(submit(), "StaffEditDialog", "submit"); });
    refresh();
}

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
    const QString salaryText = salary_->text().trimmed();
    std::optional<qint64> salary;
    if (!salaryText.isEmpty()) {
        // Never a null that would wipe the stored salary.
        salary = parseWholeAmount(salaryText);
        if (!salary)
            return refuse(appTr(QStringLiteral("الراتب يجب أن يكون رقماً صحيحاً."),
                                QStringLiteral("Salary must be a whole number.")));
    }
    Json body = Json::object();
    body["name"] = json::toStd(name);
    body["email"] = json::toStd(email);
    body["role"] = json::toStd(selectedRole_);
    body["active"] = active_;
    if (selectedRole_ == kCommissaryRole) {
        body["commissary_scope"] = json::toStd(scopeValue_);
        Json actions = Json::array();
        for (const QString& action : actions_)
            actions.push_back(json::toStd(action));
        body["commissary_actions"] = std::move(actions);
    }
    const QString password = password_->text();
    if (!password.isEmpty())
        body["password"] = json::toStd(password);
    const auto optional = [&body](const char* key, const QString& text) {
        const QString trimmed = text.trimmed();
        if (!trimmed.isEmpty())
            body[key] = json::toStd(trimmed);
    };
    optional("phone", phone_->text());
    optional("job_title", jobTitle_->text());
    if (salary)
        body["salary"] = *salary;
    optional("joined_at", joined_->text());
    optional("notes", notes_->toPlainText());
    if (!storeIds_.isEmpty()) {
        Json ids = Json::array();
        for (const qint64 id : storeIds_)
            ids.push_back(id);
        body["store_ids"] = std::move(ids);
    }
    return body;
}

QCoro::Task<> StaffEditDialog::submit() {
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
    const QPointer<StaffEditDialog> self(this);
    const auto save = options_.save;
    std::exception_ptr failure;
    try {
        if (save)
            co_await save(std::move(*sent));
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

void StaffEditDialog::close() {
    if (busy_)
        return;
    finish(false);
}

QString StaffEditDialog::errorText() const {
    return error_->text();
}

void StaffEditDialog::onDismissed() {
    if (done_)
        return;
    done_ = true;
    answer_.settle(false);
    Q_EMIT answered(false);
}

void StaffEditDialog::finish(bool answer) {
    if (done_)
        return;
    done_ = true;
    answer_.settle(answer);
    Q_EMIT answered(answer);
    closeOverlay();
}

void StaffEditDialog::setError(const QString& error) {
    error_->setText(error);
    error_->setVisible(!error.isEmpty());
}

void StaffEditDialog::toggleStore(qint64 id) {
    if (busy_)
        return;
    if (storeIds_.contains(id)) {
        if (storeIds_.size() > 1)
            storeIds_.removeAll(id);
    } else {
        storeIds_.append(id);
    }
    refresh();
}

void StaffEditDialog::refresh() {
    commissary_->setVisible(selectedRole_ == kCommissaryRole);
    activeLine_->setText(active_ ? appTr(QStringLiteral("نشط ومصرح له"), QStringLiteral("Active"))
                                 : appTr(QStringLiteral("معطّل"), QStringLiteral("Suspended")));
    for (qsizetype i = 0; i < storeChips_.size(); ++i)
        storeChips_[i]->setChecked(storeIds_.contains(options_.stores.at(i).id));
    save_->setEnabled(!busy_);
    save_->setBusy(busy_);
    setDismissible(!busy_);
}
