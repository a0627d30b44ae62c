/*
 * Fetches the release feed and decides whether it holds a newer windows release.
 * ReleaseClient::available reads the installed build, downloads the feed through fetch, and passes
 * the windows entry to verifyWindowsRelease, which checks the signature before the record inside
 * is parsed. Damaged entries come out of the verification as none, and available turns that into
 * an error, so a broken feed is not mistaken for being up to date.
 */
#include "updates/release_client.h"

#include "platform/crypto.h"
#include "platform/http_engine.h"
#include "platform/installed_version.h"
#include "platform/settings.h"
#include "shared/codecs.h"
#include "shared/errors.h"

#include <QStringDecoder>

#ifndef KAVELORA_RELEASE_PUBLIC_KEY
#define KAVELORA_RELEASE_PUBLIC_KEY ""
#endif

namespace {

constexpr qint64 kMaxFeedBytes = 65536;
constexpr qsizetype kMaxPayloadBytes = 8192;

QString strictUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    // decode() returns a lazy object, and the conversion to QString does the actual work, so
    // hasError() means something only after this line. The stateless flag also makes a sequence
    // cut off at the end an error.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw FormatError("Invalid UTF-8 response.");
    return text;
}

bool isAsciiDigits(QStringView text) {
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// The build number after the "+" of the installed version text, checked character by
// character so no sign, blank or line feed slips through.
qint64 installedBuild(const std::optional<QString>& versionText) {
    if (versionText) {
        // For "1.1.0+47" the plus is at index 5 and the digits are "47". No plus, nothing after
        // it, a zero or a number beyond 64 bits all end in the exception below.
        const qsizetype plus = versionText->indexOf(u'+');
        if (plus >= 0) {
            const QStringView digits = QStringView(*versionText).mid(plus + 1);
            bool ok = false;
            const qint64 build = isAsciiDigits(digits) ? digits.toLongLong(&ok) : 0;
            if (ok && build > 0)
                return build;
        }
    }
    throw FormatError("Invalid installed build");
}

std::optional<AppRelease> verifyEntry(const Json& entry, const QString& publicKeyBase64) {
    if (!entry.is_object())
        return std::nullopt;
    const auto payloadText = json::text(entry, "payload");
    const auto signatureText = json::text(entry, "signature");
    if (!payloadText || !signatureText)
        return std::nullopt;
    const auto key = codecs::tryDecodeBase64(publicKeyBase64);
    const auto payload = codecs::tryDecodeBase64(*payloadText);
    const auto signature = codecs::tryDecodeBase64(*signatureText);
    if (!key || !payload || !signature)
        return std::nullopt;
    // Sizes before any signature arithmetic.
    if (key->size() != 32 || signature->size() != 64 || payload->size() > kMaxPayloadBytes)
        return std::nullopt;
    // The signature covers the decoded payload bytes, so these same bytes are verified here and
    // parsed below. Parsing must stay after this check, and nothing from the unsigned outer entry
    // may reach the release.
    if (!crypto::ed25519Verify(*key, *payload, *signature))
        return std::nullopt;
    const Json record = json::parse(strictUtf8(*payload));
    if (!record.is_object())
        return std::nullopt;
    return AppRelease::fromEntry(record, ReleasePlatform::windows, QStringLiteral("kavelora"));
}

} // namespace

QString builtInReleaseKey() {
    return QStringLiteral(KAVELORA_RELEASE_PUBLIC_KEY);
}

std::optional<QString> builtInInstalledVersion() {
    const std::optional<InstalledVersionInfo> info = readInstalledVersion();
    if (!info)
        return std::nullopt;
    return QString::fromStdString(info->productVersion);
}

QCoro::Task<std::optional<AppRelease>> verifyWindowsRelease(Json entry, QString publicKeyBase64) {
    try {
        std::optional<AppRelease> release = verifyEntry(entry, publicKeyBase64);
        // Reached only after the signature matched and the record passed validation. The flag is
        // private to AppRelease, which names this function as a friend so that it can be set here.
        if (release)
            release->verified_ = true;
        co_return release;
    } catch (const FormatError&) {
        // Damaged data only; a failing library call goes on to the caller.
        co_return std::nullopt;
    }
}

QUrl reachedVia(const QUrl& url, const std::optional<QUrl>& reachVia) {
    QUrl reached = url;
    if (reachVia) {
        reached.setScheme(reachVia->scheme());
        reached.setHost(reachVia->host());
        // port() is -1 when the other address names none, and setting -1 clears the port. Path and
        // query stay those of the original address.
        reached.setPort(reachVia->port());
    }
    return reached;
}

QUrl ReleaseClient::manifestUrl() const {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(appSettings().releaseFeedHost);
    url.setPath(QStringLiteral("/releases/kavelora.json"));
    return url;
}

QCoro::Task<Json> ReleaseClient::fetch() const {
    HttpRequest request;
    request.url = reachedVia(manifestUrl(), reachVia);
    request.headers = {{"accept", "application/json"}, {"cache-control", "no-cache"}};

    HttpPolicy policy;
    policy.connectTimeout = std::chrono::seconds(8);
    policy.overallTimeout = std::chrono::seconds(12);
    policy.maxBodyBytes = kMaxFeedBytes;
    // A redirect is not followed; it arrives as a status other than 200 and ends as "Release feed
    // unavailable".
    policy.followRedirects = false;
    policy.readBodyOnlyFor = QList<int>{200};

    HttpResponse response;
    try {
        response = co_await httpSend(std::move(request), policy);
    } catch (const FormatError&) {
        // The engine's only format error: the body passed the cap.
        throw FormatError("Release feed size");
    }
    if (response.status != 200)
        throw HttpError("Release feed unavailable");

    const Json feed = json::parse(strictUtf8(response.body));
    // find is called only on an object; for any other document both lookups fall back to end(),
    // and the combined test below reports a format error.
    const auto schema = feed.is_object() ? feed.find("schema") : feed.end();
    const bool schemaOne =
        feed.is_object() && schema != feed.end() && schema->is_number() && *schema == 1;
    const auto platforms = feed.is_object() ? feed.find("platforms") : feed.end();
    if (!schemaOne || platforms == feed.end() || !platforms->is_object())
        throw FormatError("Release feed format");
    co_return feed;
}

QCoro::Task<std::optional<AppRelease>> ReleaseClient::available() const {
    // Read before the request, so an unreadable installed version fails without any network
    // traffic.
    const qint64 installed =
        installedBuild(installedVersion ? installedVersion() : builtInInstalledVersion());
    const Json feed = co_await fetch();
    // A reference into feed, which lives in this coroutine's frame and so stays valid across the
    // co_await below.
    const Json& platforms = feed.at("platforms");
    const auto windows = platforms.find(releasePlatformName(platform()).toStdString());
    // A feed without a windows entry is a normal answer, whereas an entry that is present but
    // fails verification throws.
    if (windows == platforms.end())
        co_return std::nullopt;
    const auto release =
        co_await verifyWindowsRelease(*windows, publicKey.value_or(builtInReleaseKey()));
    if (!release)
        throw FormatError("Invalid platform release");
    // Only the build decides, not the version text: with 47 installed, 48 is offered, while 47 and
    // 46 are not.
    if (release->build() > installed)
        co_return release;
    co_return std::nullopt;
}
