#pragma once

#include "commissary/commissary_modal.h"
#include "commissary/prep_line_draft.h"

#include <QList>

class QComboBox;

// A reusable recipe for prep batches: a name, an optional minimum yield and lines in three
// roles ("input_primary", "input_secondary", "output"). Created whole; the sheet awaits
// `onSubmit` and closes itself once it returns, a failure stays in the sheet with every entry.
class CommissaryPrepTemplateModal : public CommissaryEntrySheet {
    Q_OBJECT
public:
    // The payload's keys in order: "name", "expected_yield_min_pct"?, "items". `items` is
    // never empty (the launcher checks).
    CommissaryPrepTemplateModal(QList<CommissaryItem> items, Submit onSubmit,
                                QWidget* parent = nullptr);

    const QList<PrepLineDraft>& lines() const { return lines_; }

    void addRow(const QString& role);
    void removeRow(int index);
    QCoro::Task<> submit();

    QLineEdit* nameField() const { return name_; }
    QLineEdit* minimumYieldField() const { return minYield_; }
    KitButton* addPrimaryButton() const { return addPrimary_; }
    KitButton* addSecondaryButton() const { return addSecondary_; }
    KitButton* addOutputButton() const { return addOutput_; }

    struct LineCard {
        QWidget* card = nullptr;
        QLabel* role = nullptr;
        QComboBox* item = nullptr;
        QComboBox* unit = nullptr;
        QLineEdit* ratio = nullptr;
        QLineEdit* netKg = nullptr;
        GlassIconButton* remove = nullptr;
    };
    const LineCard& card(int index) const { return cards_.at(index); }
    int cardCount() const { return int(cards_.size()); }

private:
    PrepLineDraft defaultLine(const QString& role) const;
    void rebuildLines();
    LineCard buildCard(int index, QWidget* parent);
    void enableEntries(bool enabled) override;

    QList<CommissaryItem> items_;
    QList<PrepLineDraft> lines_;

    QLineEdit* name_;
    QLineEdit* minYield_;
    KitButton* addPrimary_;
    KitButton* addSecondary_;
    KitButton* addOutput_;
    QWidget* body_;
    QVBoxLayout* lineList_;
    QList<LineCard> cards_;
};
