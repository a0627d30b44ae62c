#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <chrono>
#include <qcoro/qcorotask.h>
#include <stdexcept>

// Limits of the daily export download; the size is not limited (the body is streamed to disk).
struct CommissaryExportLimits {
    std::chrono::milliseconds connect{15000};
    // Until the answer's head has arrived.
    std::chrono::milliseconds head{60000};
    // The longest wait for the next bytes of the body.
    std::chrono::milliseconds idle{60000};
};

// A downloaded export: where it was saved and what the service said it holds.
struct CommissaryExportFile {
    QString path;
    QString contentType; // without parameters; the workbook type when none was given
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

// Fetches the export link itself (no redirects, only 200), streams the body into a twin and
// saves it in `folder` under commissaryExportFileName, replacing a file of that name only once
// the whole body has arrived. Raises CommissaryExportError; no partial file is left.
QCoro::Task<CommissaryExportFile> downloadCommissaryExport(QUrl link, QString folder,
                                                           QString period,
                                                           CommissaryExportLimits limits = {});
