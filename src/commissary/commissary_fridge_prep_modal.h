#pragma once

#include "commissary/commissary_modal.h"
#include "commissary/commissary_records.h"

#include <QList>

class QComboBox;

// Prepared goods made ahead and put in a location's fridge through a conversion rule; the
// service deducts the matching raw quantity. The sheet shows that draw as the user types,
// awaits `onSubmit` and closes itself once it returns.
class CommissaryFridgePrepModal : public CommissaryEntrySheet {
    Q_OBJECT
public:
    // The payload's keys in order: "location_id", "conversion_rule_id", "prepared_qty",
    // "opened_raw_cartons"?. `locations` and `rules` are never empty (the launcher checks).
    CommissaryFridgePrepModal(QList<CommissaryLocation> locations,
                              QList<CommissaryConversionRule> rules, Submit onSubmit,
                              QWidget* parent = nullptr);

    qint64 locationId() const { return locationId_; }
    qint64 ruleId() const { return ruleId_; }
    const QList<CommissaryConversionRule>& rules() const { return rules_; }
    CommissaryConversionRule activeRule() const;
    QString estimateText() const;

    QCoro::Task<> submit();

    QComboBox* locationPicker() const { return location_; }
    QComboBox* rulePicker() const { return rule_; }
    QLineEdit* preparedQuantityField() const { return preparedQty_; }
    QLineEdit* openedCartonsField() const { return opened_; }
    QLabel* estimateLabel() const { return estimate_; }

private:
    void redraw();
    void enableEntries(bool enabled) override;

    QList<CommissaryLocation> locations_;
    QList<CommissaryConversionRule> rules_;
    qint64 locationId_ = 0;
    qint64 ruleId_ = 0;

    QComboBox* location_;
    QComboBox* rule_;
    QLabel* quantityCaption_;
    QLineEdit* preparedQty_;
    QLineEdit* opened_;
    QLabel* estimate_;
};
