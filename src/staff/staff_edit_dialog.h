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
class QPlainTextEdit;
class QWidget;

struct StaffEditOptions {
    StaffMember member;
    QList<StaffRole> roles;
    QList<StaffStore> stores;
    // Sends the body; completes when saved, fails with the refusal.
    std::function<QCoro::Task<>(Json)> save;
};

// The full-height form in which a manager changes an employee, filled from the employee. The
// answer is true after a successful save, false when closed or dismissed. A stored role or
// commissary scope that the pickers do not offer is kept and sent unless another is picked;
// the role picker shows such a role as an extra entry.
class StaffEditDialog : public GlassOverlay {
    Q_OBJECT
public:
    static StaffEditDialog* open(QWidget* context, const StaffEditOptions& options,
                                 std::function<void(bool)> onAnswer = {});
    static QCoro::Task<bool> ask(QWidget* context, StaffEditOptions options);

    static void setNextAnswer(bool answer);
    static void clearNextAnswers();
    static std::optional<StaffEditOptions> lastOptions();

    QFuture<bool> answer() const { return answer_.future(); }

    // The body a save would send, or none with the inline refusal in `refusal`.
    std::optional<Json> body(QString* refusal) const;
    QCoro::Task<> submit();
    void close();

    bool isBusy() const { return busy_; }
    QString errorText() const;
    QString selectedRole() const { return selectedRole_; }
    QString commissaryScope() const { return scopeValue_; }
    QStringList commissaryActions() const { return actions_; }
    QList<qint64> selectedStoreIds() const { return storeIds_; }
    bool isActive() const { return active_; }

    KitTextField* nameField() const { return name_; }
    KitTextField* emailField() const { return email_; }
    KitTextField* passwordField() const { return password_; }
    KitTextField* phoneField() const { return phone_; }
    KitTextField* jobTitleField() const { return jobTitle_; }
    KitTextField* salaryField() const { return salary_; }
    KitTextField* joinedField() const { return joined_; }
    QComboBox* roleBox() const { return role_; }
    QWidget* commissarySection() const { return commissary_; }
    QComboBox* scopeBox() const { return scope_; }
    QList<QCheckBox*> actionBoxes() const { return actionBoxes_; }
    QCheckBox* activeSwitch() const { return activeBox_; }
    QLabel* activeLine() const { return activeLine_; }
    QWidget* storeSection() const { return storeSection_; }
    QList<ChoiceChip*> storeChips() const { return storeChips_; }
    QPlainTextEdit* notesField() const { return notes_; }
    KitButton* saveButton() const { return save_; }

Q_SIGNALS:
    void answered(bool answer);

protected:
    void onDismissed() override;

private:
    friend class KitDialogFlow<StaffEditDialog, StaffEditOptions, bool>;
    StaffEditDialog(QWidget* context, const StaffEditOptions& options);
    ~StaffEditDialog() override = default;
    void finish(bool answer);
    void setError(const QString& error);
    void refresh();
    void toggleStore(qint64 id);

    StaffEditOptions options_;
    KitAnswerPromise<bool> answer_;
    QString selectedRole_;
    QString scopeValue_;
    QStringList actions_;
    QList<qint64> storeIds_;
    bool active_ = true;
    bool busy_ = false;
    bool done_ = false;

    QLabel* error_;
    KitTextField* name_;
    KitTextField* email_;
    KitTextField* password_;
    KitTextField* phone_;
    KitTextField* jobTitle_;
    KitTextField* salary_;
    KitTextField* joined_;
    QComboBox* role_;
    QWidget* commissary_;
    QComboBox* scope_;
    QList<QCheckBox*> actionBoxes_;
    QCheckBox* activeBox_;
    QLabel* activeLine_;
    QWidget* storeSection_ = nullptr;
    QList<ChoiceChip*> storeChips_;
    QPlainTextEdit* notes_;
    KitButton* save_;
};
