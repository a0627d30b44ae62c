#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <qcoro/qcorotask.h>

// Release files go to the service in chunks of 2 MiB, each its own multipart POST, all
// chunks of a file under one random upload id; the reply to the last chunk names the address
// the service serves the file under.
struct ReleaseUploadLimits {
    std::chrono::milliseconds connectTimeout{15000};
    // One chunk's request and reply together.
    std::chrono::milliseconds chunkTimeout{60000};
    qint64 maxReplyBytes = 1'048'576;
};

inline constexpr qint64 kReleaseChunkBytes = 2'097'152;

// Takes a real from 0.0 to 1.0, once per chunk.
using UploadProgress = std::function<void(double)>;

// 32 lowercase hexadecimal digits from 16 secure random bytes.
QString randomHexId();

// The name the service keeps: the text after the last "/" or "\" of the path.
QString uploadFileName(const QString& filePath);

// The multipart body of one chunk: upload_id, chunk_index, total_chunks, filename and the
// chunk itself, CRLF line ends, closed by "--" + boundary + "--" CRLF.
QByteArray releaseChunkBody(const QByteArray& boundary, const QString& uploadId, int index,
                            int totalChunks, const QString& fileName, const QByteArray& chunk);

// One chunk to `address`; returns the reply's text. A status other than 200 and 201 raises
// MobileAuthFailure with the server's message, else a fixed text naming the status; a reply
// over the cap raises FormatError(""), a slow chunk TimeoutError.
QCoro::Task<QString> sendApkChunk(QByteArray chunk, int index, QUrl address, QString fileName,
                                  QString token, int totalChunks, QString uploadId,
                                  ReleaseUploadLimits limits = {});

// Sends the file at `filePath` to `apiPath` ("/api/v1/admin/releases/apk") on `origin`, one
// chunk after another, and returns the uploaded file's address. An empty file raises
// FormatError("Empty file") before anything is sent; a file that shrinks during the upload
// raises StorageError, so no short chunk is sent; a last reply without a "url" text raises
// FormatError("Missing uploaded file URL"). Nothing is retried.
QCoro::Task<QString> uploadChunkedFile(QString apiPath, QString filePath, UploadProgress progress,
                                       QUrl origin, QString token, ReleaseUploadLimits limits = {});

QCoro::Task<QString> uploadAndroidApk(QUrl origin, QString token, QString filePath,
                                      UploadProgress progress, ReleaseUploadLimits limits = {});
QCoro::Task<QString> uploadWindowsInstaller(QUrl origin, QString token, QString filePath,
                                            UploadProgress progress,
                                            ReleaseUploadLimits limits = {});
