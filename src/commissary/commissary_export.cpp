#include "commissary/commissary_export.h"

#include "platform/atomic_file.h"
#include "platform/http_engine.h"
#include "shared/errors.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <filesystem>
#include <memory>

namespace {

// The period is a fixed word or a day; anything else never reaches a file name unchecked.
QString safePeriod(const QString& period) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9-]{1,32}$"));
    return plain.match(period).hasMatch() ? period : QStringLiteral("export");
}

QString dispositionName(const QByteArray& header) {
    // filename*=UTF-8''name wins over filename="name".
    static const QRegularExpression extended(
        QStringLiteral("filename\\*\\s*=\\s*[^']*'[^']*'([^;]+)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression plain(QStringLiteral("filename\\s*=\\s*(\"([^\"]*)\"|[^;]+)"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QString text = QString::fromUtf8(header);
    if (const auto m = extended.match(text); m.hasMatch())
        return QUrl::fromPercentEncoding(m.captured(1).trimmed().toUtf8());
    if (const auto m = plain.match(text); m.hasMatch())
        return m.captured(2).isNull() ? m.captured(1).trimmed() : m.captured(2);
    return {};
}

// The last path segment with characters that no file system takes removed; empty when
// nothing usable is left or the name would be hidden.
QString safeBaseName(QString name) {
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1);
    QString kept;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c == QChar(0x7F) || QStringLiteral("<>:\"|?*").contains(c))
            continue;
        kept.append(c);
    }
    kept = kept.trimmed();
    if (kept.isEmpty() || kept.startsWith(QLatin1Char('.')) || kept.size() > 120)
        return {};
    return kept;
}

} // namespace

QString commissaryExportFileName(const QString& period, const QByteArray& contentType,
                                 const QByteArray& contentDisposition) {
    const QString given = safeBaseName(dispositionName(contentDisposition));
    // Only a spreadsheet or a text table is opened; a name that would start a program is not
    // taken.
    if (given.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive) ||
        given.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        return given;
    const bool csv = contentType.trimmed().toLower().startsWith("text/csv");
    return QStringLiteral("commissary-") + safePeriod(period) +
           (csv ? QStringLiteral(".csv") : QStringLiteral(".xlsx"));
}

QCoro::Task<CommissaryExportFile>
downloadCommissaryExport(QUrl link, QString folder, QString period, CommissaryExportLimits limits) {
    HttpRequest request;
    request.url = std::move(link);
    HttpPolicy policy;
    policy.connectTimeout = limits.connect;
    policy.headTimeout = limits.head;
    policy.idleTimeout = limits.idle;
    policy.followRedirects = false;
    policy.readBodyOnlyFor = QList<int>{200};
    // The name follows the answer's head, which the body's sink does not see: the body goes
    // whole into a scratch name of the export's own, then replaces the final name in one step.
    const QDir dir(folder);
    const QString scratch = dir.filePath(QStringLiteral("commissary-") + safePeriod(period) +
                                         QStringLiteral(".download"));
    auto stream = std::make_shared<std::unique_ptr<atomicFile::Stream>>();
    const auto open = [stream, scratch] {
        if (!*stream)
            *stream =
                std::make_unique<atomicFile::Stream>(scratch, QStringLiteral("commissary export"));
    };
    HttpBodySink sink = [stream, open](QByteArrayView chunk) {
        open();
        (*stream)->append(chunk);
    };
    HttpResponse response;
    try {
        response = co_await httpSend(std::move(request), policy, std::move(sink));
    } catch (const TimeoutError&) {
        throw CommissaryExportError(QStringLiteral("انتهت مهلة التحميل."));
    } catch (const SocketError&) {
        throw CommissaryExportError(QStringLiteral("تعذر الاتصال بالخادم."));
    } catch (const StorageError&) {
        throw CommissaryExportError(QStringLiteral("تعذر حفظ الملف."));
    } catch (const AppError&) {
        throw CommissaryExportError(QStringLiteral("تعذر تحميل الملف."));
    }
    if (response.status != 200)
        throw CommissaryExportError(QStringLiteral("HTTP ") + QString::number(response.status));
    const QByteArray type = response.header("content-type").value_or(QByteArray());
    const QString name = commissaryExportFileName(
        period, type, response.header("content-disposition").value_or(QByteArray()));
    const QString path = dir.filePath(name);
    try {
        open(); // an empty body still makes its file
        (*stream)->commit();
    } catch (const AppError&) {
        throw CommissaryExportError(QStringLiteral("تعذر حفظ الملف."));
    }
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(scratch.toStdU16String()),
                            std::filesystem::path(path.toStdU16String()), error);
    if (error) {
        QFile::remove(scratch);
        throw CommissaryExportError(QStringLiteral("تعذر حفظ الملف."));
    }
    CommissaryExportFile file;
    file.path = path;
    file.contentType = QString::fromLatin1(type.split(';').first().trimmed().toLower());
    if (file.contentType.isEmpty())
        file.contentType =
            QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    co_return file;
}
