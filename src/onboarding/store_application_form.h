#pragma once

#include "onboarding/store_application_api.h"

#include <QList>
#include <QWidget>
#include <functional>

class KitButton;
class KitDropdown;
class KitTextField;
class QCheckBox;
class QComboBox;
class QLabel;

// The application for a restaurant or café. Its fields live as long as the form is on the
// page, so what was typed survives a failed submit.
class StoreApplicationForm : public QWidget {
    Q_OBJECT
public:
    StoreApplicationForm(bool busy, std::function<void(const TextFields& request)> onSubmit,
                         QWidget* parent = nullptr);

    void setBusy(bool busy);
    // The submit button's rule: required fields checked (messages under the failing ones),
    // then the request handed on. True when it was.
    bool submit();

    // By request key: "name", "email", "phone", "store_name", "province", "address".
    KitTextField* field(const QString& key) const;
    QComboBox* kindBox() const { return kind_; }
    QCheckBox* consentBox() const { return consent_; }
    KitButton* submitButton() const { return submit_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Field {
        QString key;
        KitTextField* widget;
        bool required;
    };
    void retranslate();
    void refreshEnabled();

    std::function<void(const TextFields&)> onSubmit_;
    QList<Field> fields_;
    QLabel* notice_;
    KitDropdown* kindList_;
    QComboBox* kind_;
    QCheckBox* consent_;
    KitButton* submit_;
    bool busy_ = false;
};
