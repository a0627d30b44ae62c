#pragma once

#include "design_system/kit_dialog_entry.h"
#include "staff/staff_form_dialog.h"

#include <QList>
#include <optional>
#include <qcoro/qcorotask.h>

class KitButton;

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
class StaffCreateDialog : public StaffFormDialog,
                          public KitDialogEntry<StaffCreateDialog, StaffCreateOptions, bool> {
    Q_OBJECT
public:
    // Not the overlay's own open().
    using KitDialogEntry<StaffCreateDialog, StaffCreateOptions, bool>::open;

    std::optional<Json> body(QString* refusal) const override;
    void cancel() { closeUnanswered(); }

    KitButton* submitButton() const { return submit_; }
    KitButton* cancelButton() const { return cancel_; }

private:
    friend class KitDialogFlow<StaffCreateDialog, StaffCreateOptions, bool>;
    StaffCreateDialog(QWidget* context, const StaffCreateOptions& options);
    ~StaffCreateDialog() override = default;
    void refreshButtons() override;

    StaffCreateOptions options_;
    KitButton* cancel_;
    KitButton* submit_;
};
