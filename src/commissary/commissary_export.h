#pragma once

#include <QString>
#include <QUrl>
#include <chrono>
#include <qcoro/qcorotask.h>

// Limits of the daily export download.
struct CommissaryExportLimits {
    std::chrono::milliseconds connect{15000};
    // Until the answer's head has arrived.
    std::chrono::milliseconds head{60000};
    // Until the whole body has arrived.
    std::chrono::milliseconds body{60000};
    qint64 maxBytes = 64 * 1024 * 1024;
};

// Why an export failed, as a short Arabic reason that never holds the link.
class CommissaryExportError : public std::runtime_error {
public:
    explicit CommissaryExportError(const QString& reason)
        : std::runtime_error(reason.toStdString()) {}
    QString reason() const { return QString::fromUtf8(what()); }
};

// The file name of a downloaded export: the safe base name that the answer's
// Content-Disposition gives (only for an .xlsx or .csv name), else "commissary-" + period +
// ".csv" for a text/csv answer and ".xlsx" for any other.
QString commissaryExportFileName(const QString& period, const QByteArray& contentType,
                                 const QByteArray& contentDisposition);

// Fetches the export link itself (no redirects, only 200) and saves the body in `folder`
// under commissaryExportFileName, replacing a file of that name only once the whole body has
// arrived. Returns the file's path. Raises CommissaryExportError; no partial file is left.
QCoro::Task<QString> downloadCommissaryExport(QUrl link, QString folder, QString period,
                                              CommissaryExportLimits limits = {});
