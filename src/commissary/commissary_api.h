#pragma once

#include "auth/mobile_auth_api.h"
#include "commissary/commissary_records.h"
#include "shared/json.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <optional>
#include <qcoro/qcorotask.h>

class CommissaryOfflineAction;

// The answer of a delete: whether the service said "success": true, and its "message" when
// that is a non-empty text (why a delete was refused, for the screens to show).
struct CommissaryDeleteResult {
    bool success = false;
    std::optional<QString> message;

    bool operator==(const CommissaryDeleteResult&) const = default;
};

// The commissary's web client: one mobileJsonRequest per operation under the store's
// "/api/v1/commissary/", with the session's token. Holds the origin and the session only.
//
// Reads (the dashboard, the categories) fail on a reply that is not a JSON object or holds a
// member of the wrong kind. Writes do not: an accepted status means the service did the
// write, so a reply that is empty, not JSON, not an object or without a readable record gives
// no record (an empty object for the operations that return the reply) instead of a failure
// that would make the user do the write again; callers that need the record reload.
class CommissaryApi {
public:
    // Raises ArgumentError("A secure store origin is required.") for an unacceptable origin.
    CommissaryApi(const QUrl& baseAddress, MobileSession session);

    const QUrl& baseAddress() const { return origin_; }

    // "all" and the empty text ask for no period.
    QCoro::Task<CommissaryDashboardData> getDashboard(QString date) const;
    QCoro::Task<Json> recordProcurement(qint64 locationId, std::optional<QString> supplierName,
                                        std::optional<QString> invoiceNo, QString type,
                                        std::optional<QString> paymentStatus,
                                        std::optional<QString> notes, Json items) const;
    QCoro::Task<Json> dispatchManifest(qint64 sourceLocationId,
                                       std::optional<qint64> transitLocationId,
                                       qint64 destLocationId, std::optional<QString> dispatchNotes,
                                       Json items) const;
    QCoro::Task<Json> pickupManifest(qint64 manifestId) const;
    QCoro::Task<Json> receiveManifest(qint64 manifestId, Json items,
                                      std::optional<QString> notes) const;
    QCoro::Task<Json> submitAudit(QString auditDate, Json items, qint64 locationId,
                                  std::optional<QString> notes, QString shift) const;
    // Sends each action's JSON form (id, type, payload, created_at), oldest first. Unlike the
    // online writes, a reply that is not a JSON object fails (FormatError or TypeError).
    QCoro::Task<Json> syncOfflineQueue(QList<CommissaryOfflineAction> actions) const;

    QCoro::Task<std::optional<CommissaryPrepBatch>> recordPrepBatch(Json payload) const;
    QCoro::Task<std::optional<CommissaryPrepBatch>> cancelPrepBatch(qint64 batchId) const;
    QCoro::Task<std::optional<CommissaryPrepTemplate>> savePrepTemplate(Json payload) const;
    QCoro::Task<CommissaryDeleteResult> deletePrepTemplate(qint64 templateId) const;
    QCoro::Task<std::optional<CommissaryConversionRule>> saveConversionRule(Json payload) const;
    QCoro::Task<CommissaryDeleteResult> deleteConversionRule(qint64 ruleId) const;
    QCoro::Task<std::optional<CommissaryPrepBatch>> storePrepToFridge(Json payload) const;

    QCoro::Task<QList<CommissaryCategory>> getCategories() const;
    QCoro::Task<std::optional<CommissaryCategory>> createCategory(Json payload) const;
    QCoro::Task<std::optional<CommissaryCategory>> updateCategory(qint64 categoryId,
                                                                  Json payload) const;
    QCoro::Task<CommissaryDeleteResult> deleteCategory(qint64 categoryId) const;
    QCoro::Task<std::optional<CommissaryItem>> createItem(Json payload) const;
    QCoro::Task<std::optional<CommissaryItem>> updateItem(qint64 itemId, Json payload) const;

    // The one-day export on the store's origin: "/api/v1/commissary/export-daily" with the
    // date (the empty text: "today") and the token as query values. It carries the bearer
    // token, so it is fetched by the app itself and never logged, shown or handed to a browser.
    QUrl getDailyExportUrl(const QString& date) const;

private:
    QUrl origin_;
    MobileSession session_;
};
