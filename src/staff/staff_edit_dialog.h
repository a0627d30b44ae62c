#pragma once

#include "design_system/kit_dialog_entry.h"
#include "staff/staff_form_dialog.h"

#include <QList>
#include <optional>
#include <qcoro/qcorotask.h>

class KitButton;
class KitTextField;
class QCheckBox;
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
class StaffEditDialog : public StaffFormDialog,
                        public KitDialogEntry<StaffEditDialog, StaffEditOptions, bool> {
    Q_OBJECT
public:
    // Not the overlay's own open().
    using KitDialogEntry<StaffEditDialog, StaffEditOptions, bool>::open;

    std::optional<Json> body(QString* refusal) const override;
    void close() { closeUnanswered(); }

    bool isActive() const { return active_; }

    KitTextField* joinedField() const { return joined_; }
    QCheckBox* activeSwitch() const { return activeBox_; }
    QLabel* activeLine() const { return activeLine_; }
    QWidget* storeSection() const { return storeSection_; }
    QPlainTextEdit* notesField() const { return notes_; }
    KitButton* saveButton() const { return save_; }

private:
    friend class KitDialogFlow<StaffEditDialog, StaffEditOptions, bool>;
    StaffEditDialog(QWidget* context, const StaffEditOptions& options);
    ~StaffEditDialog() override = default;
    void refreshOwnParts() override;
    void refreshButtons() override;

    StaffEditOptions options_;
    bool active_ = true;

    KitTextField* joined_;
    QCheckBox* activeBox_;
    QLabel* activeLine_;
    QWidget* storeSection_ = nullptr;
    QPlainTextEdit* notes_;
    KitButton* save_;
};
