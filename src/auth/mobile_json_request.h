#pragma once

#include "auth/service_request.h"
#include "shared/json.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>
#include <qcoro/qcorotask.h>

struct MobileJsonOptions {
    std::optional<Json> data;
    int expectedStatus = 200;
    std::optional<QByteArray> upload;
    std::optional<QByteArray> uploadType;
};

// One JSON request to origin + "/api/v1/" + path: 10 s to connect, 15 s in all, no redirects,
// at most 10,485,760 bytes, and `expectedStatus` (200 and 201 stand for each other). Returns
// the body as text; another status raises MobileAuthFailure with the server's message.
QCoro::Task<QString> mobileJsonRequest(QUrl origin, QString method, QString path,
                                       std::optional<QString> token,
                                       MobileJsonOptions options = {});

// The rules mobileJsonRequest applies for `expectedStatus`.
ServicePolicy mobileJsonPolicy(int expectedStatus = 200);
