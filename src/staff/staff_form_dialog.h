#pragma once

#include "design_system/kit_dialog_flow.h"
#include "shared/json.h"
#include "staff/staff_models.h"

#include <QList>
#include <QStringList>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class ChoiceChip;
class KitButton;
class KitTextField;
class QCheckBox;
class QComboBox;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// The commissary scopes and the commissary buttons a manager may give an officer, as
// (key, label in the current language), in their order; shared by the create and edit forms.
QList<std::pair<QString, QString>> staffCommissaryScopes();
QList<std::pair<QString, QString>> staffCommissaryActions();

// What the create and edit forms of an employee have in common: the fields both ask for,
// the role and commissary pickers, the store chips, the inline refusal and the one submit
// step (check the form, await the request, close on success, keep the form on a refusal).
// Each form lays out its own fields and builds its own body; the answer is true after a
// successful submit and false when the form is closed or dismissed.
class StaffFormDialog : public GlassOverlay {
    Q_OBJECT
public:
    // Sends the body; completes when the service took it, fails with the refusal.
    using Send = std::function<QCoro::Task<>(Json)>;

    QFuture<bool> answer() const { return answer_.future(); }

    // The body a submit would send, or none with the inline refusal in `refusal`.
    virtual std::optional<Json> body(QString* refusal) const = 0;
    QCoro::Task<> submit();

    bool isBusy() const { return busy_; }
    QString errorText() const;
    QString selectedRole() const { return selectedRole_; }
    QString commissaryScope() const { return scopeValue_; }
    QStringList commissaryActions() const { return actions_; }
    QList<qint64> selectedStoreIds() const { return storeIds_; }

    KitTextField* nameField() const { return name_; }
    KitTextField* emailField() const { return email_; }
    KitTextField* passwordField() const { return password_; }
    KitTextField* phoneField() const { return phone_; }
    KitTextField* jobTitleField() const { return jobTitle_; }
    KitTextField* salaryField() const { return salary_; }
    QComboBox* roleBox() const { return role_; }
    QWidget* commissarySection() const { return commissary_; }
    QComboBox* scopeBox() const { return scope_; }
    // In the order dispatch, procure, items_manage.
    QList<QCheckBox*> actionBoxes() const { return actionBoxes_; }
    QList<ChoiceChip*> storeChips() const { return storeChips_; }

Q_SIGNALS:
    void answered(bool answer);

protected:
    // `prefix` starts the object name of every part ("StaffCreate" gives "StaffCreateName").
    StaffFormDialog(QWidget* context, Placement placement, QString prefix, Send send);
    ~StaffFormDialog() override = default;

    void onDismissed() override;
    // Closes with false, unless a submit is running.
    void closeUnanswered();

    // The scrolled column the fields go in, already in the card's layout.
    QVBoxLayout* addFormColumn();
    KitTextField* addTextField(QVBoxLayout* column, const QString& label, const QString& icon,
                               const char* part, const QString& text = {});
    void addFieldLabel(QVBoxLayout* column, const QString& text);
    // `keepUnoffered`: a chosen role the list does not hold stays chosen, as an extra first
    // entry under `unofferedLabel`.
    void addRolePicker(QVBoxLayout* column, const QString& label, const QList<StaffRole>& roles,
                       bool keepUnoffered = false, const QString& unofferedLabel = {});
    // `scopeFollowsPicks`: the scope changes only when the user picks one, so a stored scope
    // outside the offered three is kept; else it follows every change of the box.
    void addCommissarySection(QVBoxLayout* column, const QString& scopeLabel,
                              bool scopeFollowsPicks);
    // A labelled section of checkable store chips, one store always staying chosen.
    QWidget* addStoreChips(QVBoxLayout* column, const QString& label,
                           const QList<StaffStore>& stores);
    QLabel* makeErrorLine(QWidget* parent, const QColor& color);

    // The commissary scope and buttons, for a commissary officer only.
    void putCommissary(Json& body) const;
    // The typed salary: none when left empty; false with the refusal when not a whole number.
    bool readSalary(std::optional<qint64>* salary, QString* refusal) const;
    void putStoreIds(Json& body, const char* key) const;

    // Busy state of the form's own buttons.
    virtual void refreshButtons() = 0;
    // The form's own parts that follow the state; called by refresh().
    virtual void refreshOwnParts() {}
    void refresh();

    QString selectedRole_;
    QString scopeValue_;
    QStringList actions_;
    QList<qint64> storeIds_;

    QLabel* error_ = nullptr;
    KitTextField* name_ = nullptr;
    KitTextField* email_ = nullptr;
    KitTextField* password_ = nullptr;
    KitTextField* phone_ = nullptr;
    KitTextField* jobTitle_ = nullptr;
    KitTextField* salary_ = nullptr;
    QComboBox* role_ = nullptr;
    QWidget* commissary_ = nullptr;
    QComboBox* scope_ = nullptr;
    QList<QCheckBox*> actionBoxes_;
    QList<ChoiceChip*> storeChips_;

private:
    void finish(bool answer);
    void setError(const QString& error);
    void toggleStore(qint64 id);
    QString part(const char* name) const;

    QString prefix_;
    Send send_;
    QList<StaffStore> chipStores_;
    KitAnswerPromise<bool> answer_;
    bool busy_ = false;
    bool done_ = false;
};
