#pragma once

#include "auth/mobile_auth_api.h"
#include "employee/employee_overview.h"

#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

// The three identity documents (portrait, ID front, ID back): a verified one shows its
// thumbnail and the "Verified" badge, a missing one an upload button. The picked image goes
// to the shell, which sends the profile-change request and reloads the overview.
class AccountDocumentsCard : public QWidget {
    Q_OBJECT
public:
    using UploadDocument = std::function<void(QString docType, QString imageBase64)>;

    // `tokenOrigin`: the origin the token belongs to; image paths are resolved against it.
    AccountDocumentsCard(const EmployeeOverview& overview, const MobileSession& session,
                         UploadDocument onUploadDocument,
                         std::optional<QUrl> tokenOrigin = std::nullopt, QWidget* parent = nullptr);

    // One document row.
    QWidget* docRow(bool arabic, const QString& label, const QString& token, const QString& docType,
                    const QString& imagePath, bool verified);
    // Lets the user pick an image and hands it on with the document type; nothing on cancel.
    QCoro::Task<> showUploadDialog(QString docType, bool arabic);

private:
    UploadDocument onUploadDocument_;
    std::optional<QUrl> tokenOrigin_;
};
