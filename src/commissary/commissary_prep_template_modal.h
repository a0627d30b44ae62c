#pragma once

#include "commissary/commissary_records.h"
#include "commissary/prep_line_draft.h"
#include "shared/json.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class GlassIconButton;
class KitButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

// A reusable recipe for prep batches: a name, an optional minimum yield and lines in three
// roles ("input_primary", "input_secondary", "output"). Created whole; the sheet awaits
// `onSubmit` and closes itself once it returns, a failure stays in the sheet with every entry.
class CommissaryPrepTemplateModal : public QWidget {
    Q_OBJECT
public:
    // Keys in order: "name", "expected_yield_min_pct"?, "items".
    using Submit = std::function<QCoro::Task<>(Json payload)>;

    // `items` is never empty (the launcher checks).
    CommissaryPrepTemplateModal(QList<CommissaryItem> items, Submit onSubmit,
                                QWidget* parent = nullptr);

    const QList<PrepLineDraft>& lines() const { return lines_; }
    bool isSaving() const { return saving_; }
    std::optional<QString> error() const { return error_; }

    void addRow(const QString& role);
    void removeRow(int index);
    QCoro::Task<> submit();

    QLineEdit* nameField() const { return name_; }
    QLineEdit* minimumYieldField() const { return minYield_; }
    GlassIconButton* closeButton() const { return close_; }
    KitButton* addPrimaryButton() const { return addPrimary_; }
    KitButton* addSecondaryButton() const { return addSecondary_; }
    KitButton* addOutputButton() const { return addOutput_; }
    KitButton* submitButton() const { return submit_; }
    QLabel* errorLabel() const { return errorLabel_; }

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
    void setSaving(bool saving);
    void setError(std::optional<QString> error);

    QList<CommissaryItem> items_;
    Submit onSubmit_;
    QList<PrepLineDraft> lines_;
    bool saving_ = false;
    std::optional<QString> error_;

    GlassIconButton* close_;
    QLineEdit* name_;
    QLineEdit* minYield_;
    KitButton* addPrimary_;
    KitButton* addSecondary_;
    KitButton* addOutput_;
    QWidget* body_;
    QVBoxLayout* lineList_;
    QList<LineCard> cards_;
    QLabel* errorLabel_;
    KitButton* submit_;
};
