/*
 * Sends a release file to the store service in numbered pieces and returns the address the service
 * gives for it. The two public upload functions differ only in the API path; uploadChunkedFile()
 * reads the file and awaits sendApkChunk() for one piece at a time, in order. The pieces share one
 * upload id, file name and total count. The first failure ends the upload with an exception, and
 * only the reply to the last piece is searched for the address.
 */
#include "updates/release_upload.h"

#include "auth/service_request.h"
#include "auth/store_origin.h"
#include "design_system/reading_alignment.h"
#include "platform/crypto.h"
#include "shared/codecs.h"
#include "shared/errors.h"
#include "shared/json.h"

#include <QFile>
#include <algorithm>

namespace {

// The clock value makes the boundary differ from request to request and unlikely to occur inside
// the file's bytes.
QByteArray boundaryNow() {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    return "kavelora-apk-" + QByteArray::number(static_cast<qlonglong>(micros));
}

// The empty line after the header separates it from the value, and the final line break belongs to
// the next delimiter. Leaving out either would break the multipart format.
void appendField(QByteArray& body, const QByteArray& boundary, const char* name,
                 const QByteArray& value) {
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"" + QByteArray(name) + "\"\r\n\r\n";
    body += value + "\r\n";
}

// A refusal without a message of the server's names its status.
std::optional<QString> refusalText(int status) {
    if (status == 413)
        return QStringLiteral("حجم الجزء يتجاوز الحد المسموح به على السيرفر (413).");
    return QStringLiteral("فشل رفع الملف (%1).")
        .arg(leftToRightRun(QStringLiteral("HTTP ") + QString::number(status), Qt::RightToLeft));
}

} // namespace

QString randomHexId() {
    return codecs::encodeHex(crypto::randomBytes(16));
}

QString uploadFileName(const QString& filePath) {
    // lastIndexOf() gives -1 when a separator is absent, so a bare name is cut at 0 and returned
    // whole. Both kinds of slash count: "C:\builds/app.apk" gives "app.apk".
    const qsizetype cut =
        std::max(filePath.lastIndexOf(QLatin1Char('/')), filePath.lastIndexOf(QLatin1Char('\\')));
    return filePath.mid(cut + 1);
}

QByteArray releaseChunkBody(const QByteArray& boundary, const QString& uploadId, int index,
                            int totalChunks, const QString& fileName, const QByteArray& chunk) {
    QByteArray body;
    // Leaves 1024 bytes for the text around the chunk, to avoid reallocating and copying a large
    // buffer.
    body.reserve(chunk.size() + 1024);
    appendField(body, boundary, "upload_id", uploadId.toUtf8());
    appendField(body, boundary, "chunk_index", QByteArray::number(index));
    appendField(body, boundary, "total_chunks", QByteArray::number(totalChunks));
    appendField(body, boundary, "filename", fileName.toUtf8());
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"chunk\"; filename=\"chunk_" +
            QByteArray::number(index) + ".part\"\r\n";
    body += "Content-Type: application/octet-stream\r\n\r\n";
    body += chunk;
    // The two dashes after the boundary mark the end of the whole body; without them the receiver
    // would expect another part.
    body += "\r\n--" + boundary + "--\r\n";
    return body;
}

// All parameters are taken by value because a coroutine keeps its own copies across the wait,
// while references could outlive what they point to.
QCoro::Task<QString> sendApkChunk(QByteArray chunk, int index, QUrl address, QString fileName,
                                  QString token, int totalChunks, QString uploadId,
                                  ReleaseUploadLimits limits) {
    const QByteArray boundary = boundaryNow();
    QByteArray body = releaseChunkBody(boundary, uploadId, index, totalChunks, fileName, chunk);
    chunk.clear(); // one copy of the chunk in memory is enough

    ServiceRequest request;
    request.origin = address;
    request.method = "POST";
    request.apiRoot = address.path();
    request.path = QString();
    request.token = std::move(token);
    request.upload = std::move(body);
    // Must name the same boundary that was written into the body, which is why it is created once
    // and passed along.
    request.uploadType = "multipart/form-data; boundary=" + boundary;

    ServicePolicy policy;
    policy.http.connectTimeout = limits.connectTimeout;
    policy.http.overallTimeout = limits.chunkTimeout;
    policy.http.maxBodyBytes = limits.maxReplyBytes;
    // A redirect is not followed, so the token and the chunk are not sent on to another address.
    policy.http.followRedirects = false;
    policy.acceptedStatuses = {200, 201};
    policy.messageRule = ServerMessageRule::MessageFirst;
    policy.messageWithoutServerOne = refusalText;
    const ServiceResponse response = co_await serviceRequest(std::move(request), policy);
    co_return response.text;
}

QCoro::Task<QString> uploadChunkedFile(QString apiPath, QString filePath, UploadProgress progress,
                                       QUrl origin, QString token, ReleaseUploadLimits limits) {
    QFile file(filePath);
    if (!file.exists())
        throw StorageError(QStringLiteral("The file could not be read."));
    const qint64 size = file.size();
    if (size < 1)
        throw FormatError("Empty file");
    const QString fileName = uploadFileName(filePath);
    // Rounds up so that a partly filled last piece counts. With pieces of 4 bytes, a file of 10
    // gives (10 + 3) / 4 = 3 pieces of 4, 4 and 2. An empty file was refused above, so there is at
    // least one.
    const int totalChunks = static_cast<int>((size + kReleaseChunkBytes - 1) / kReleaseChunkBytes);
    // Created once per upload, so the service can tell which pieces belong together.
    const QString uploadId = randomHexId();
    QUrl address = validateStoreOrigin(origin);
    address.setPath(apiPath);
    if (!file.open(QIODevice::ReadOnly))
        throw StorageError(QStringLiteral("The file could not be opened."));

    qint64 sent = 0;
    QString reply;
    for (int index = 0; index < totalChunks; ++index) {
        // A full piece, or what is left for the last one. The size measured at the start is used
        // throughout, so the total count already sent stays true.
        const qint64 want = std::min(kReleaseChunkBytes, size - sent);
        QByteArray chunk = file.read(want);
        // A file that shrank or changed underneath would be assembled into a damaged copy.
        if (chunk.size() != want)
            throw StorageError(QStringLiteral("The file changed while it was being uploaded."));
        reply = co_await sendApkChunk(std::move(chunk), index, address, fileName, token,
                                      totalChunks, uploadId, limits);
        // Counted only after the service has accepted the piece. The last step makes sent equal to
        // size, so the callback ends on exactly 1.0, the value the form waits for.
        sent += want;
        if (progress)
            progress(std::clamp(static_cast<double>(sent) / static_cast<double>(size), 0.0, 1.0));
    }
    // A reply that is not JSON becomes a null value here and ends in the same error as an object
    // without a usable "url".
    const Json answer = json::tryParse(reply).value_or(Json());
    if (answer.is_object()) {
        if (const std::optional<QString> url = json::text(answer, "url"); url && !url->isEmpty())
            co_return *url;
    }
    throw FormatError("Missing uploaded file URL");
}

// Not a coroutine itself: it moves its arguments into uploadChunkedFile() and hands back that
// task.
QCoro::Task<QString> uploadAndroidApk(QUrl origin, QString token, QString filePath,
                                      UploadProgress progress, ReleaseUploadLimits limits) {
    return uploadChunkedFile(QStringLiteral("/api/v1/admin/releases/apk"), std::move(filePath),
                             std::move(progress), std::move(origin), std::move(token), limits);
}

QCoro::Task<QString> uploadWindowsInstaller(QUrl origin, QString token, QString filePath,
                                            UploadProgress progress, ReleaseUploadLimits limits) {
    return uploadChunkedFile(QStringLiteral("/api/v1/admin/releases/windows"), std::move(filePath),
                             std::move(progress), std::move(origin), std::move(token), limits);
}
