#pragma once

// What the commissary's screen tests share: dashboard answers, a session, a recorder of the
// snack bars a screen shows, and waits on the screen's sheets and writes.
#include "auth/mobile_auth_api.h"
#include "commissary/commissary_modal.h"
#include "commissary/commissary_screen.h"
#include "design_system/snack_bar_host.h"
#include "shared/json.h"
#include "support/ui_wait.h"

#include <QColor>
#include <QObject>
#include <QStringList>
#include <QWidget>
#include <chrono>
#include <functional>

namespace commissaryTest {

inline MobileSession session(const QString& token = QStringLiteral("tok-1")) {
    MobileSession s;
    s.token = token;
    s.userId = 7;
    s.cafeId = 1;
    s.role = QStringLiteral("commissary_officer");
    return s;
}

inline Json manifestLine(long id, long itemId, const char* name, double quantity) {
    return {
        {"id", id}, {"item_id", itemId}, {"item_name", name}, {"quantity_dispatched", quantity}};
}

// Two manifests: a dispatched one without a driver and one in transit with a driver.
inline Json dashboardJson(const char* firstItem = "دجاج مسحب") {
    Json dispatched = {{"id", 41},
                       {"manifest_no", "MF-041"},
                       {"status", "dispatched"},
                       {"source_location", {{"name", "المطبخ المركزي"}}},
                       {"dest_location", {{"name", "فرع المنصور"}}},
                       {"items", Json::array({manifestLine(1, 5, firstItem, 12),
                                              manifestLine(2, 6, "خبز صمون", 2.5)})}};
    Json inTransit = {{"id", 42},
                      {"manifest_no", "MF-042"},
                      {"status", "in_transit"},
                      {"source_location", {{"name", "المطبخ المركزي"}}},
                      {"driver", {{"name", "علي السائق"}}},
                      {"dest_location", {{"name", "فرع الكرادة"}}},
                      {"items", Json::array({manifestLine(3, 5, firstItem, 8)})}};
    return {
        {"stats",
         {{"dispatched_count", 1},
          {"in_transit_count", 1},
          {"variance_count", 0},
          {"items_count", 2}}},
        {"active_manifests", Json::array({dispatched, inTransit})},
        {"locations", Json::array({{{"id", 1}, {"name", "المطبخ المركزي"}, {"type", "commissary"}},
                                   {{"id", 2}, {"name", "فرع المنصور"}, {"type", "branch"}}})},
        {"items",
         Json::array({{{"id", 5}, {"name", firstItem}}, {{"id", 6}, {"name", "خبز صمون"}}})},
        {"user",
         {{"commissary_actions", Json::array({"dispatch", "procure", "items_manage"})},
          {"can_prep", true}}}};
}

// Every snack bar shown on the host that covers `screen`, in order, with its colour.
class SnackRecorder {
public:
    explicit SnackRecorder(QWidget* screen) {
        host_ = SnackBarHost::forWidget(screen);
        QObject::connect(host_, &SnackBarHost::messageShown, host_, [this](const QString& text) {
            texts.append(text);
            colours.append(host_->currentBackground());
        });
    }
    QString last() const { return texts.isEmpty() ? QString() : texts.last(); }
    QStringList texts;
    QList<QColor> colours;

private:
    SnackBarHost* host_;
};

// The sheet of the modal last opened over `window`, if it is a `Sheet`.
template <class Sheet> Sheet* topSheet(QWidget* window) {
    const QList<CommissaryModal*> modals = CommissaryModal::openIn(window);
    return modals.isEmpty() ? nullptr : qobject_cast<Sheet*>(modals.last()->content());
}

// Runs `start` and waits until the screen ends the write it starts.
inline bool writeEnds(CommissaryScreen* screen, const std::function<void()>& start) {
    bool ended = false;
    QObject::connect(screen, &CommissaryScreen::writeEnded, screen, [&ended] { ended = true; });
    start();
    return waitUntil([&] { return ended; }, std::chrono::seconds(60));
}

} // namespace commissaryTest
