#pragma once

#include "commissary/commissary_modal.h"
#include "commissary/prep_line_draft.h"

#include <QList>

class QComboBox;

// One production run: raw materials drawn from one location's stock (inputs, primary or
// secondary) become prepared items (outputs). The sheet estimates the kilograms in and out
// while the user types, can be filled from a prep template times a repeat factor, and hands
// one payload to `onSubmit`, which it awaits: a failure stays in the sheet with every entry.
class CommissaryPrepBatchModal : public CommissaryEntrySheet {
    Q_OBJECT
public:
    // The payload's keys in order: "location_id", "template_id"?, "notes"?, "inputs",
    // "outputs". `locations` and `items` are never empty (the launcher checks).
    CommissaryPrepBatchModal(QList<CommissaryLocation> locations, QList<CommissaryItem> items,
                             QList<CommissaryPrepTemplate> templates, Submit onSubmit,
                             QWidget* parent = nullptr);

    qint64 locationId() const { return locationId_; }
    std::optional<qint64> templateId() const { return templateId_; }
    const QList<PrepLineDraft>& inputs() const { return inputs_; }
    const QList<PrepLineDraft>& outputs() const { return outputs_; }
    QString summaryText() const;

    void addInput(const QString& role);
    void addOutput();
    void removeInput(int index);
    void removeOutput(int index);
    void applyTemplate(const CommissaryPrepTemplate& prepTemplate);
    // Checks the lines, then sends the payload once and waits for the launcher.
    QCoro::Task<> handleSubmit();

    QComboBox* locationPicker() const { return location_; }
    QComboBox* templatePicker() const { return template_; }
    QLineEdit* repeatField() const { return repeat_; }
    QLineEdit* notesField() const { return notes_; }
    KitButton* addPrimaryButton() const { return addPrimary_; }
    KitButton* addSecondaryButton() const { return addSecondary_; }
    KitButton* addOutputButton() const { return addOutput_; }
    QLabel* summaryLabel() const { return summary_; }

    // The widgets of one line card (inputs or outputs).
    struct LineCard {
        QWidget* card = nullptr;
        QComboBox* item = nullptr;
        QComboBox* unit = nullptr;
        QLineEdit* quantity = nullptr;
        QLineEdit* netKg = nullptr;
        QLabel* error = nullptr;
        GlassIconButton* remove = nullptr;
    };
    const LineCard& inputCard(int index) const { return inputCards_.at(index); }
    const LineCard& outputCard(int index) const { return outputCards_.at(index); }

private:
    PrepLineDraft defaultLine(const QString& category, const QString& role) const;
    void rebuildLines();
    LineCard buildLineCard(bool removable, int index, bool output, QWidget* parent);
    void refreshSummary();
    void enableEntries(bool enabled) override;
    Json payload() const;
    void showLineErrors();

    QList<CommissaryLocation> locations_;
    QList<CommissaryItem> items_;
    QList<CommissaryPrepTemplate> templates_;

    qint64 locationId_ = 0;
    std::optional<qint64> templateId_;
    std::optional<CommissaryPrepTemplate> applied_;
    QList<PrepLineDraft> inputs_;
    QList<PrepLineDraft> outputs_;

    QComboBox* location_;
    QComboBox* template_ = nullptr;
    QLineEdit* repeat_ = nullptr;
    KitButton* addPrimary_;
    KitButton* addSecondary_;
    KitButton* addOutput_;
    QVBoxLayout* inputList_;
    QVBoxLayout* outputList_;
    QList<LineCard> inputCards_;
    QList<LineCard> outputCards_;
    QLineEdit* notes_;
    QLabel* summary_;
};
