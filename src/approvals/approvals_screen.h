#pragma once

#include "approvals/approvals_api.h"
#include "auth/mobile_auth_api.h"
#include "shared/latest_load_guard.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class ApprovalsListView;
class ChoiceChip;
class GlassIconButton;
class GlassPage;
class GuardedStep;
class QButtonGroup;
class StateView;

// The managers' approvals center: the store's attendance devices, profile-change requests and
// attendance requests, one section at a time under chips with the pending counts. One
// decision runs at a time across all sections, and each success loads everything again. The
// top bar's refresh button and F5 load again in every state, a failed load included.
class ApprovalsScreen : public QWidget {
    Q_OBJECT
public:
    enum Section { Devices = 0, Profiles = 1, Attendance = 2 };

    ApprovalsScreen(MobileSession session, QUrl baseAddress, QWidget* parent = nullptr,
                    ApprovalsLimits limits = {});

    const MobileSession& session() const { return session_; }
    const QUrl& baseAddress() const { return baseAddress_; }

    // Loads all three lists. Loads may overlap; only the most recently started one applies
    // its answer.
    QCoro::Task<> load();
    // The decisions; each is ignored while another one runs, and reloads after success.
    QCoro::Task<> handleDevice(qint64 id, QString action);
    QCoro::Task<> handleProfile(qint64 id, QString decision, std::optional<QString> note = {});
    QCoro::Task<> handleAttendance(qint64 id, QString decision, std::optional<QString> note = {});

    int section() const { return section_; }
    // Shows another section; nothing is loaded.
    void setSection(int section);
    bool isLoading() const { return loading_; }
    bool isBusy() const;
    // The failure text of the last load, or none.
    const std::optional<QString>& errorText() const { return error_; }
    const std::optional<ApprovalsData>& data() const { return data_; }

    GlassPage* page() const { return page_ui_; }
    GlassIconButton* refreshButton() const { return refresh_; }
    ChoiceChip* sectionChip(int section) const;
    StateView* stateView() const { return state_; }
    ApprovalsListView* listView() const { return list_; }

    // The chip label of a section for a language code: Arabic for "ar", English otherwise.
    static QString sectionLabel(int section, const QString& language, qint64 count);

Q_SIGNALS:
    // Every load that ends says whether its answer was applied (false: overtaken by a newer
    // load, or the page went away). A failure that is shown counts as applied.
    void loadEnded(bool applied);

protected:
    void changeEvent(QEvent* event) override;

private:
    using Send = std::function<QCoro::Task<>(ApprovalsApi api, QString token)>;
    static QCoro::Task<> loadOf(QPointer<ApprovalsScreen> self);
    static QCoro::Task<> decideOf(QPointer<ApprovalsScreen> self, Send send);
    ApprovalsApi& api();
    void reload();
    void render();
    void retranslate();

    MobileSession session_;
    QUrl baseAddress_;
    ApprovalsLimits limits_;
    std::optional<ApprovalsApi> api_;
    std::optional<ApprovalsData> data_;
    bool loading_ = true;
    std::optional<QString> error_;
    int section_ = Devices;
    LatestLoadGuard loads_;
    GuardedStep* step_;

    GlassPage* page_ui_;
    GlassIconButton* refresh_;
    QButtonGroup* chips_;
    std::array<ChoiceChip*, 3> chip_{};
    StateView* state_;
    ApprovalsListView* list_;
};
