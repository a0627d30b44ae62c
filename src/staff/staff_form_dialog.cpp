/*
 * Carries the state, the widget builders and the submit and close steps that employee forms share.
 * A derived form sets selectedRole_, scopeValue_, actions_ and storeIds_ first, then calls the
 * builders, then refresh(); the builders show that state and connect the widgets so that the
 * user's changes go back into it. submit() gets the JSON from the form's body(), sends it through
 * send_, and either finishes with true or shows the refusal and lets the user go on. busy_ holds
 * off a second submit and closing while a request runs, and done_ lets the answer be given only
 * once.
 */
#include "staff/staff_form_dialog.h"

#include "design_system/choice_chip.h"
#include "design_system/flow_layout.h"
#include "design_system/glass_card.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_dropdown.h"
#include "design_system/kit_form.h"
#include "design_system/kit_icons.h"
#include "design_system/kit_text_field.h"
#include "design_system/reading_alignment.h"
#include "l10n/app_tr.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Decides both whether the commissary section is visible and whether its values are sent, so a
// hidden section adds nothing to the body.
const QString kCommissaryRole = QStringLiteral("commissary_officer");

QLabel* fieldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setProperty("kitRole", QStringLiteral("fieldLabel"));
    alignToReading(label);
    return label;
}

} // namespace

// The keys are what the form stores and sends; the labels are only shown. "all" has to stay first,
// because addCommissarySection() falls back to index 0 for an unknown scope.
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

StaffFormDialog::StaffFormDialog(QWidget* context, Placement placement, QString prefix, Send send)
    : GlassOverlay(context, placement)
    , prefix_(std::move(prefix))
    , send_(std::move(send)) {}

// Joins the prefix and the name: "StaffEdit" and "Scroll" give "StaffEditScroll".
QString StaffFormDialog::part(const char* name) const {
    return prefix_ + QLatin1String(name);
}

QVBoxLayout* StaffFormDialog::addFormColumn() {
    // The form scrolls when the window is shorter than it.
    QVBoxLayout* column = nullptr;
    QScrollArea* scroll = kitScrolledColumn(card(), &column);
    scroll->setObjectName(part("Scroll"));
    column->setContentsMargins(6, 0, 6, 0);
    column->setSpacing(10);
    // The stretch gives the scroll area the card's spare height, and widgets added to the card
    // layout afterwards stay outside the scrolled part.
    cardLayout()->addWidget(scroll, 1);
    return column;
}

// The column must already belong to a widget, since that widget becomes the field's parent.
KitTextField* StaffFormDialog::addTextField(QVBoxLayout* column, const QString& label,
                                            const QString& icon, const char* name,
                                            const QString& text) {
    auto* field = new KitTextField(label, column->parentWidget());
    field->setObjectName(part(name));
    field->setLeadingIcon(icon);
    field->setText(text);
    column->addWidget(field);
    return field;
}

void StaffFormDialog::addFieldLabel(QVBoxLayout* column, const QString& text) {
    column->addWidget(fieldLabel(text, column->parentWidget()));
}

void StaffFormDialog::addRolePicker(QVBoxLayout* column, const QString& label,
                                    const QList<StaffRole>& roles, bool keepUnoffered,
                                    const QString& unofferedLabel) {
    QWidget* form = column->parentWidget();
    auto* roleList = new KitDropdown(label, form);
    role_ = roleList->comboBox();
    role_->setObjectName(part("Role"));
    const QColor muted = themeFor(this).onSurfaceMuted;
    bool offered = false;
    for (const StaffRole& role : roles) {
        role_->addItem(kitIcon(QStringLiteral("shield"), muted), role.name, role.key);
        offered = offered || role.key == selectedRole_;
    }
    // A stored role the service no longer offers stays chosen, under its own label.
    if (keepUnoffered && !offered)
        role_->insertItem(0, kitIcon(QStringLiteral("shield"), muted), unofferedLabel,
                          selectedRole_);
    // Without `keepUnoffered`, an unlisted role makes findData() return -1: the box then shows no
    // choice, while selectedRole_ keeps its value.
    if (role_->count() > 0)
        role_->setCurrentIndex(role_->findData(selectedRole_));
    column->addWidget(roleList);
    // Connected only after the box is filled. Adding the first item to an empty combo box makes it
    // current and emits this signal, which would overwrite selectedRole_ with the first role.
    connect(role_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            selectedRole_ = role_->itemData(index).toString();
        refresh();
    });
}

void StaffFormDialog::addCommissarySection(QVBoxLayout* column, const QString& scopeLabel,
                                           bool scopeFollowsPicks) {
    commissary_ = new QWidget(column->parentWidget());
    commissary_->setObjectName(part("Commissary"));
    auto* commissary = new QVBoxLayout(commissary_);
    commissary->setContentsMargins(0, 0, 0, 0);
    commissary->setSpacing(8);
    auto* scopeList = new KitDropdown(scopeLabel, commissary_);
    scope_ = scopeList->comboBox();
    scope_->setObjectName(part("Scope"));
    const QColor muted = themeFor(this).onSurfaceMuted;
    for (const auto& [key, text] : staffCommissaryScopes())
        scope_->addItem(kitIcon(QStringLiteral("inventory"), muted), text, key);
    // A scope outside the three shows as "all".
    scope_->setCurrentIndex(qMax(0, scope_->findData(scopeValue_)));
    // Connected after the index is set, so showing "all" in place of an unknown scope does not
    // write "all" into scopeValue_.
    const auto follow = [this](int index) {
        if (index >= 0)
            scopeValue_ = scope_->itemData(index).toString();
    };
    // `activated` comes only from the user, and also when the current entry is picked again. A
    // kept unknown scope shown as "all" can thus be changed to "all" by picking that entry.
    // `currentIndexChanged` also reports changes made by code, but not a repeated pick.
    if (scopeFollowsPicks)
        connect(scope_, &QComboBox::activated, this, follow);
    else
        connect(scope_, &QComboBox::currentIndexChanged, this, follow);
    commissary->addWidget(scopeList);
    commissary->addWidget(fieldLabel(appTr(QStringLiteral("الأزرار الظاهرة لمسؤول بيت التجهيز:"),
                                           QStringLiteral("Allowed commissary buttons:")),
                                     commissary_));
    for (const auto& [key, text] : staffCommissaryActions()) {
        auto* box = new QCheckBox(text, commissary_);
        box->setObjectName(part("Action_") + key);
        // Set before the connection, or building the boxes would reorder actions_. Keys in
        // actions_ that have no box are left there and are sent along.
        box->setChecked(actions_.contains(key));
        // With procure, dispatch stored, unticking and ticking procure gives dispatch, procure.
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
}

// Call this once per form: refresh() pairs storeChips_ with chipStores_ by index, and a second
// call would replace the stores but append to the chips.
QWidget* StaffFormDialog::addStoreChips(QVBoxLayout* column, const QString& label,
                                        const QList<StaffStore>& stores) {
    chipStores_ = stores;
    auto* sectionWidget = new QWidget(column->parentWidget());
    sectionWidget->setObjectName(part("Stores"));
    auto* section = new QVBoxLayout(sectionWidget);
    section->setContentsMargins(0, 0, 0, 0);
    section->addWidget(fieldLabel(label, sectionWidget));
    auto* chips = new QWidget(sectionWidget);
    auto* chipFlow = new FlowLayout(chips, 8);
    for (const StaffStore& store : stores) {
        auto* chip = new ChoiceChip(store.name, QStringLiteral("storefront"), chips);
        chip->setObjectName(part("Store_") + QString::number(store.id));
        chip->setCheckable(true);
        const qint64 id = store.id;
        // Uses `clicked`, which setChecked() does not emit. refresh() sets the chips' checked
        // state, and with `toggled` that would come back into toggleStore().
        connect(chip, &QAbstractButton::clicked, this, [this, id] { toggleStore(id); });
        chipFlow->addWidget(chip);
        storeChips_.append(chip);
    }
    section->addWidget(chips);
    column->addWidget(sectionWidget);
    return sectionWidget;
}

QLabel* StaffFormDialog::makeErrorLine(QWidget* parent, const QColor& color) {
    error_ = new QLabel(parent);
    error_->setObjectName(part("Error"));
    error_->setTextFormat(Qt::PlainText);
    error_->setWordWrap(true);
    setTextColor(error_, color);
    alignToReading(error_);
    error_->hide();
    return error_;
}

void StaffFormDialog::putCommissary(Json& body) const {
    if (selectedRole_ != kCommissaryRole)
        return;
    body["commissary_scope"] = json::toStd(scopeValue_);
    Json actions = Json::array();
    for (const QString& action : actions_)
        actions.push_back(json::toStd(action));
    body["commissary_actions"] = std::move(actions);
}

// There are three outcomes: blank text gives true with no value, a whole amount gives true with
// the value, and anything else gives false with the refusal. An old value in `salary` is cleared
// first, so it cannot survive a blank field.
bool StaffFormDialog::readSalary(std::optional<qint64>* salary, QString* refusal) const {
    const QString typed = salary_->text().trimmed();
    salary->reset();
    if (typed.isEmpty())
        return true;
    // Never a null that would wipe the stored salary.
    *salary = parseWholeAmount(typed);
    if (*salary)
        return true;
    if (refusal)
        *refusal = appTr(QStringLiteral("الراتب يجب أن يكون رقماً صحيحاً."),
                         QStringLiteral("Salary must be a whole number."));
    return false;
}

void StaffFormDialog::putStoreIds(Json& body, const char* key) const {
    Json ids = Json::array();
    for (const qint64 id : storeIds_)
        ids.push_back(id);
    body[key] = std::move(ids);
}

QCoro::Task<> StaffFormDialog::submit() {
    // Covers a second click during a request as well as a submit after the answer has been given.
    if (busy_ || done_)
        co_return;
    QString refusal;
    std::optional<Json> sent = body(&refusal);
    // busy_ is not set yet at this point, so a refused form stays editable and needs no reset.
    if (!sent) {
        setError(refusal);
        co_return;
    }
    // Set before refresh(), which reads it to disable the form's buttons and to stop the overlay
    // from being dismissed during the request.
    busy_ = true;
    setError({});
    refresh();
    // Only a failure clears busy_ and shows its text in the form, ready for another attempt. On
    // success busy_ stays set, as the form is finished.
    co_await kitSubmitForm<Json>(
        this, send_, std::move(*sent), [this] { finish(true); },
        [this](const QString& failure) {
            busy_ = false;
            setError(failure);
            refresh();
        });
}

void StaffFormDialog::closeUnanswered() {
    if (busy_)
        return;
    finish(false);
}

QString StaffFormDialog::errorText() const {
    return error_->text();
}

// Gives the same false answer as finish(false) but does not call closeOverlay(). If finish() has
// already answered, done_ keeps that answer.
void StaffFormDialog::onDismissed() {
    if (done_)
        return;
    done_ = true;
    answer_.settle(false);
    Q_EMIT answered(false);
}

void StaffFormDialog::finish(bool answer) {
    if (done_)
        return;
    // Set before the answer goes out, so a listener that leads back here or to onDismissed()
    // cannot give a second one.
    done_ = true;
    answer_.settle(answer);
    Q_EMIT answered(answer);
    closeOverlay();
}

void StaffFormDialog::setError(const QString& error) {
    error_->setText(error);
    error_->setVisible(!error.isEmpty());
}

// With 4 and 7 chosen, a click on 7 leaves 4; a further click on 4 changes nothing, and a click on
// 9 then gives 4, 9.
void StaffFormDialog::toggleStore(qint64 id) {
    if (busy_)
        return;
    if (storeIds_.contains(id)) {
        // At least one store always stays selected.
        if (storeIds_.size() > 1)
            storeIds_.removeAll(id);
    } else {
        storeIds_.append(id);
    }
    // Needed even when the list did not change: a checkable chip unchecks itself when clicked, and
    // this checks the last remaining store again.
    refresh();
}

// Brings the widgets in line with the state after a change. The commissary section must exist,
// whereas a form without store chips simply skips the loop.
void StaffFormDialog::refresh() {
    commissary_->setVisible(selectedRole_ == kCommissaryRole);
    for (qsizetype i = 0; i < storeChips_.size(); ++i)
        storeChips_[i]->setChecked(storeIds_.contains(chipStores_.at(i).id));
    refreshOwnParts();
    refreshButtons();
    setDismissible(!busy_);
}
