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
class QWidget;

// The commissary scopes and the commissary buttons a manager may give an officer, as
// (key, label in the current language), in their order; shared by the create and edit forms.
QList<std::pair<QString, QString>> staffCommissaryScopes();
QList<std::pair<QString, QString>> staffCommissaryActions();

struct StaffCreateOptions {
    QList<StaffRole> roles;   // empty: "staff"
    QList<StaffStore> stores; // two or more: store chips
    // Sends the body; completes when the employee was created, fails with the refusal.
    std::function<QCoro::Task<>(Json)> submit;
    std::optional<qint64> storeId; // the session's store
};

// The form in which a manager adds an employee. It checks the form, builds the body and
// awaits the submit action; the answer is true after a successful submit and false when the
// dialog is cancelled or dismissed. Refusals stay inline and the form keeps its content.
class StaffCreateDialog : public GlassOverlay {
    Q_OBJECT
public:
    static StaffCreateDialog* open(QWidget* context, const StaffCreateOptions& options,
                                   std::function<void(bool)> onAnswer = {});
    static QCoro::Task<bool> ask(QWidget* context, StaffCreateOptions options);

    static void setNextAnswer(bool answer);
    static void clearNextAnswers();
    static std::optional<StaffCreateOptions> lastOptions();

    QFuture<bool> answer() const { return answer_.future(); }

    // The body submit would send, or none with the inline refusal in `refusal`.
    std::optional<Json> body(QString* refusal) const;
    QCoro::Task<> submit();
    void cancel();

    bool isBusy() const { return busy_; }
    QString errorText() const;
    QString selectedRole() const { return selectedRole_; }
    QStringList commissaryActions() const { return actions_; }
    QList<qint64> selectedStoreIds() const { return storeIds_; }

    KitTextField* nameField() const { return name_; }
    KitTextField* emailField() const { return email_; }
    KitTextField* passwordField() const { return password_; }
    QComboBox* roleBox() const { return role_; }
    QWidget* commissarySection() const { return commissary_; }
    QComboBox* scopeBox() const { return scope_; }
    // In the order dispatch, procure, items_manage.
    QList<QCheckBox*> actionBoxes() const { return actionBoxes_; }
    KitTextField* jobTitleField() const { return jobTitle_; }
    KitTextField* phoneField() const { return phone_; }
    KitTextField* salaryField() const { return salary_; }
    QList<ChoiceChip*> storeChips() const { return storeChips_; }
    KitButton* submitButton() const { return submit_; }
    KitButton* cancelButton() const { return cancel_; }

Q_SIGNALS:
    void answered(bool answer);

protected:
    void onDismissed() override;

private:
    friend class KitDialogFlow<StaffCreateDialog, StaffCreateOptions, bool>;
    StaffCreateDialog(QWidget* context, const StaffCreateOptions& options);
    ~StaffCreateDialog() override = default;
    void finish(bool answer);
    void setError(const QString& error);
    void refresh();
    void toggleStore(qint64 id);

    StaffCreateOptions options_;
    KitAnswerPromise<bool> answer_;
    QString selectedRole_;
    QString scopeValue_ = QStringLiteral("all");
    QStringList actions_{QStringLiteral("dispatch"), QStringLiteral("procure"),
                         QStringLiteral("items_manage")};
    QList<qint64> storeIds_;
    bool busy_ = false;
    bool done_ = false;

    KitTextField* name_;
    KitTextField* email_;
    KitTextField* password_;
    QComboBox* role_;
    QWidget* commissary_;
    QComboBox* scope_;
    QList<QCheckBox*> actionBoxes_;
    KitTextField* jobTitle_;
    KitTextField* phone_;
    KitTextField* salary_;
    QList<ChoiceChip*> storeChips_;
    QLabel* error_;
    KitButton* cancel_;
    KitButton* submit_;
};
