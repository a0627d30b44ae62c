#pragma once

#include "commissary/commissary_records.h"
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

// How much prepared product one batch of a raw material yields: so many raw units of one item
// give so many prepared units of another, with a waste tolerance. The sheet awaits `onSubmit`
// and closes itself once it returns; a failure stays in the sheet with every entry.
class CommissaryConversionRuleModal : public QWidget {
    Q_OBJECT
public:
    // Keys in order: "raw_item_id", "raw_unit_mode", "raw_qty", "prepared_item_id",
    // "prepared_unit_mode", "prepared_qty", "yield_tolerance_pct".
    using Submit = std::function<QCoro::Task<>(Json payload)>;

    CommissaryConversionRuleModal(QList<CommissaryItem> items, Submit onSubmit,
                                  QWidget* parent = nullptr);

    qint64 rawItemId() const { return rawItemId_; }
    qint64 preparedItemId() const { return preparedItemId_; }
    QString rawUnitMode() const { return rawUnitMode_; }
    QString preparedUnitMode() const { return preparedUnitMode_; }
    bool isSaving() const { return saving_; }
    std::optional<QString> error() const { return error_; }

    QCoro::Task<> submit();

    QComboBox* rawItemPicker() const { return rawItem_; }
    QComboBox* rawUnitPicker() const { return rawUnit_; }
    QComboBox* preparedItemPicker() const { return preparedItem_; }
    QComboBox* preparedUnitPicker() const { return preparedUnit_; }
    QLineEdit* rawQuantityField() const { return rawQty_; }
    QLineEdit* preparedQuantityField() const { return preparedQty_; }
    QLineEdit* toleranceField() const { return tolerance_; }
    GlassIconButton* closeButton() const { return close_; }
    KitButton* submitButton() const { return submit_; }
    QLabel* errorLabel() const { return errorLabel_; }

private:
    void setSaving(bool saving);
    void setError(std::optional<QString> error);

    QList<CommissaryItem> items_;
    Submit onSubmit_;
    qint64 rawItemId_ = 0;
    qint64 preparedItemId_ = 0;
    QString rawUnitMode_ = QStringLiteral("piece");
    QString preparedUnitMode_ = QStringLiteral("piece");
    bool saving_ = false;
    std::optional<QString> error_;

    GlassIconButton* close_;
    QComboBox* rawItem_;
    QComboBox* rawUnit_;
    QComboBox* preparedItem_;
    QComboBox* preparedUnit_;
    QLineEdit* rawQty_;
    QLineEdit* preparedQty_;
    QLineEdit* tolerance_;
    QLabel* errorLabel_;
    KitButton* submit_;
};
