#pragma once

#include "staff/staff_api.h"

#include <QWidget>
#include <functional>

class QLabel;

// The store's shift definitions inside the staff directory; a plain notice until it lands.
// It reports the number of employees without a schedule through the count action.
class StaffSchedulesManagementTab : public QWidget {
    Q_OBJECT
public:
    using CountAction = std::function<void(int unscheduled)>;

    StaffSchedulesManagementTab(StaffApi client, CountAction onCount, QWidget* parent = nullptr);

    const StaffApi& client() const { return client_; }
    // Reports an unscheduled count to the directory.
    void reportCount(int unscheduled) const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    StaffApi client_;
    CountAction onCount_;
    QLabel* title_;
    QLabel* soon_;
};
