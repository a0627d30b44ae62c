#pragma once

#include "commissary/commissary_modal.h"
#include "commissary/commissary_records.h"

#include <QList>

class QComboBox;

// How much prepared product one batch of a raw material yields: so many raw units of one item
// give so many prepared units of another, with a waste tolerance. The sheet awaits `onSubmit`
// and closes itself once it returns; a failure stays in the sheet with every entry.
class CommissaryConversionRuleModal : public CommissaryEntrySheet {
    Q_OBJECT
public:
    // The payload's keys in order: "raw_item_id", "raw_unit_mode", "raw_qty",
    // "prepared_item_id", "prepared_unit_mode", "prepared_qty", "yield_tolerance_pct".
    CommissaryConversionRuleModal(QList<CommissaryItem> items, Submit onSubmit,
                                  QWidget* parent = nullptr);

    qint64 rawItemId() const { return rawItemId_; }
    qint64 preparedItemId() const { return preparedItemId_; }
    QString rawUnitMode() const { return rawUnitMode_; }
    QString preparedUnitMode() const { return preparedUnitMode_; }

    QCoro::Task<> submit();

    QComboBox* rawItemPicker() const { return rawItem_; }
    QComboBox* rawUnitPicker() const { return rawUnit_; }
    QComboBox* preparedItemPicker() const { return preparedItem_; }
    QComboBox* preparedUnitPicker() const { return preparedUnit_; }
    QLineEdit* rawQuantityField() const { return rawQty_; }
    QLineEdit* preparedQuantityField() const { return preparedQty_; }
    QLineEdit* toleranceField() const { return tolerance_; }

private:
    void enableEntries(bool enabled) override;

    QList<CommissaryItem> items_;
    qint64 rawItemId_ = 0;
    qint64 preparedItemId_ = 0;
    QString rawUnitMode_ = QStringLiteral("piece");
    QString preparedUnitMode_ = QStringLiteral("piece");

    QComboBox* rawItem_;
    QComboBox* rawUnit_;
    QComboBox* preparedItem_;
    QComboBox* preparedUnit_;
    QLineEdit* rawQty_;
    QLineEdit* preparedQty_;
    QLineEdit* tolerance_;
};
