#pragma once

#include "auth/mobile_auth_api.h"
#include "employee/employee_local_store.h"
#include "shared/json.h"

#include <QList>
#include <QWidget>
#include <memory>
#include <qcoro/qcorotask.h>

class GlassPage;
class LinearProgress;
class QVBoxLayout;
class StateView;

// The platform administrator's store picker: every store of the platform; stepping into one
// opens the employee workspace with a short-lived store session, which is signed out again
// when the administrator comes back. Nothing of the visit is stored.
class PlatformStoreScreen : public QWidget {
    Q_OBJECT
public:
    PlatformStoreScreen(MobileAuthApi api, MobileSession session,
                        std::shared_ptr<EmployeeLocalStore> localStore, QWidget* parent = nullptr);

    // Ends when the administrator has come back from the store and its session is signed out.
    QCoro::Task<> openStore(qint64 storeId);
    // Starts a new list request in place of the last one.
    void reload();

    bool isOpening() const { return opening_; }
    const QList<PlatformStore>& stores() const { return stores_; }
    StateView* stateView() const { return state_; }
    GlassPage* page() const { return page_; }

    // The store session of a switch answer. Raises FormatError for an answer that lacks one
    // of "origin", "token", "cafe_id" and "role" or holds it with the wrong type, and
    // ArgumentError for an origin the origin rules refuse.
    static MobileSession storeSession(const Json& answer, const MobileSession& platform);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<> load();
    void setOpening(bool opening);
    void renderList();
    void retranslate();

    MobileAuthApi api_;
    MobileSession session_;
    std::shared_ptr<EmployeeLocalStore> localStore_;
    GlassPage* page_;
    StateView* state_;
    QWidget* list_;
    QVBoxLayout* listLayout_;
    LinearProgress* progress_;
    QList<PlatformStore> stores_;
    quint64 loadGeneration_ = 0;
    bool loaded_ = false;
    bool failed_ = false;
    bool opening_ = false;
};
