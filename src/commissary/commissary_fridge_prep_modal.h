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

// Prepared goods made ahead and put in a location's fridge through a conversion rule; the
// service deducts the matching raw quantity. The sheet shows that draw as the user types,
// awaits `onSubmit` and closes itself once it returns.
class CommissaryFridgePrepModal : public QWidget {
    Q_OBJECT
public:
    // Keys in order: "location_id", "conversion_rule_id", "prepared_qty",
    // "opened_raw_cartons"?.
    using Submit = std::function<QCoro::Task<>(Json payload)>;

    // `locations` and `rules` are never empty (the launcher checks).
    CommissaryFridgePrepModal(QList<CommissaryLocation> locations,
                              QList<CommissaryConversionRule> rules, Submit onSubmit,
                              QWidget* parent = nullptr);

    qint64 locationId() const { return locationId_; }
    qint64 ruleId() const { return ruleId_; }
    const QList<CommissaryConversionRule>& rules() const { return rules_; }
    CommissaryConversionRule activeRule() const;
    QString estimateText() const;
    bool isSaving() const { return saving_; }
    std::optional<QString> error() const { return error_; }

    QCoro::Task<> submit();

    QComboBox* locationPicker() const { return location_; }
    QComboBox* rulePicker() const { return rule_; }
    QLineEdit* preparedQuantityField() const { return preparedQty_; }
    QLineEdit* openedCartonsField() const { return opened_; }
    QLabel* estimateLabel() const { return estimate_; }
    GlassIconButton* closeButton() const { return close_; }
    KitButton* submitButton() const { return submit_; }
    QLabel* errorLabel() const { return errorLabel_; }

private:
    void redraw();
    void setSaving(bool saving);
    void setError(std::optional<QString> error);

    QList<CommissaryLocation> locations_;
    QList<CommissaryConversionRule> rules_;
    Submit onSubmit_;
    qint64 locationId_ = 0;
    qint64 ruleId_ = 0;
    bool saving_ = false;
    std::optional<QString> error_;

    GlassIconButton* close_;
    QComboBox* location_;
    QComboBox* rule_;
    QLabel* quantityCaption_;
    QLineEdit* preparedQty_;
    QLineEdit* opened_;
    QLabel* estimate_;
    QLabel* errorLabel_;
    KitButton* submit_;
};
