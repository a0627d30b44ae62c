/*
 * Plays the release administration on a FakeService: it lists the platforms' entries, merges a
 * published manifest into them and receives installers in ordered chunks. The four routes share
 * one ReleaseDemo with the entries, the unfinished uploads and a temporary folder. Each handler
 * checks the bearer token first and takes the mutex only before it touches shared state. A
 * completed upload just answers with an address; the listing changes only when a manifest is
 * published.
 */
#include "support/demo_release_routes.h"

#include "support/demo_route_shapes.h"

#include "platform/crypto.h"
#include "shared/codecs.h"
#include "shared/json.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <map>
#include <memory>
#include <mutex>

namespace {

// Gives the first part of that name, or null. The pointer refers into the request and must not
// outlive it.
const RecordedPart* partNamed(const RecordedRequest& request, const std::string& name) {
    for (const RecordedPart& part : request.parts)
        if (part.name == name)
            return &part;
    return nullptr;
}

// Declared ahead because ReleaseDemo::publish() calls it before its definition.
Json withRecordFields(Json entry);

// Progress of one upload, kept under its upload_id. An empty path marks an entry the map has just
// created, and nextIndex is both the next expected zero-based index and the number of chunks
// stored so far.
struct Upload {
    std::string fileName;
    long long nextIndex = 0;
    long long total = 0;
    QString path;
};

// The mutex guards platforms and uploads. isAdministrator and releaseHost are set before the
// routes are installed and only read afterwards. The temporary folder is removed together with
// this object.
struct ReleaseDemo {
    std::mutex mutex;
    Json platforms;
    QTemporaryDir folder;
    std::map<std::string, Upload> uploads;
    std::function<bool(const std::string&)> isAdministrator;
    std::string releaseHost;

    FakeResponse refused() {
        return FakeResponse::json(
            403, Json{{"message", "Only the platform administrator manages releases."}});
    }

    FakeResponse list(const RecordedRequest& request) {
        // Asked before locking, so the callback never runs while the mutex is held.
        if (!isAdministrator(demoBearer(request)))
            return refused();
        std::lock_guard lock(mutex);
        return FakeResponse::json(200, Json{{"platforms", platforms}});
    }

    FakeResponse publish(const RecordedRequest& request) {
        if (!isAdministrator(demoBearer(request)))
            return refused();
        // Parsing without exceptions turns malformed text into a discarded value, which fails the
        // is_object() check and ends in 422. The manifest is itself JSON inside a string, hence
        // the second parse below.
        const Json body = Json::parse(request.body, nullptr, false);
        if (!body.is_object() || !body.contains("manifest") || !body["manifest"].is_string())
            return FakeResponse::json(
                422, Json{{"message", "The manifest is missing."},
                          {"errors", {{"manifest", {"The manifest is required."}}}}});
        const Json manifest = Json::parse(body["manifest"].get<std::string>(), nullptr, false);
        if (!manifest.is_object() || manifest.value("schema", 0) != 1 ||
            !manifest.contains("platforms") || !manifest["platforms"].is_object())
            return FakeResponse::json(422, Json{{"message", "The manifest is not valid."}});
        // The checks above come before the merge, so a manifest they refuse leaves the entries as
        // they were.
        std::lock_guard lock(mutex);
        // One platform's entry replaces that platform's; the others stay as published.
        for (const auto& [name, entry] : manifest["platforms"].items())
            platforms[name] = name == "windows" ? withRecordFields(entry) : entry;
        return FakeResponse::json(200, Json{{"platforms", platforms}});
    }

    // Stores one chunk; folder only shapes the final address. With total_chunks 3, index 0 answers
    // 200 with received 1, index 1 answers 200 with received 2, and index 2 answers 201 with the
    // url.
    FakeResponse chunk(const RecordedRequest& request, const std::string& folder) {
        if (!isAdministrator(demoBearer(request)))
            return refused();
        const RecordedPart* id = partNamed(request, "upload_id");
        const RecordedPart* index = partNamed(request, "chunk_index");
        const RecordedPart* total = partNamed(request, "total_chunks");
        const RecordedPart* name = partNamed(request, "filename");
        const RecordedPart* bytes = partNamed(request, "chunk");
        if (!id || !index || !total || !name || !bytes)
            return FakeResponse::json(
                422, Json{{"errors", {{"chunk", {"Every part of the chunk is required."}}}}});
        long long at = 0;
        long long count = 0;
        // std::stoll throws both for text that is no number and for one out of range; either ends
        // in 422.
        try {
            at = std::stoll(index->content);
            count = std::stoll(total->content);
        } catch (...) {
            return FakeResponse::json(422, Json{{"message", "Chunk numbers must be integers."}});
        }
        std::lock_guard lock(mutex);
        // An unknown id creates an entry here. Its first request fixes the file name and the
        // total; a file name sent with later chunks is ignored.
        Upload& upload = uploads[id->content];
        if (upload.path.isEmpty()) {
            upload.fileName = name->content;
            upload.total = count;
            upload.path = folderPath(id->content);
        }
        // A repeated chunk is refused as well: once index 0 is stored, nextIndex is 1, so a second
        // index 0 gets 409 and is not appended twice. Appending relies on this order.
        if (at != upload.nextIndex || count != upload.total)
            return FakeResponse::json(409, Json{{"message", "Chunks must arrive in order."}});
        QFile file(upload.path);
        if (!file.open(QIODevice::Append) ||
            file.write(bytes->content.data(), qint64(bytes->content.size())) !=
                qint64(bytes->content.size()))
            return FakeResponse::json(500, Json{{"message", "The chunk could not be stored."}});
        ++upload.nextIndex;
        if (upload.nextIndex < upload.total)
            return FakeResponse::json(200, Json{{"received", upload.nextIndex}});
        // Encoding keeps the name a single path segment: a "+" becomes %2B and a "/" becomes %2F.
        const QString leaf =
            QString::fromUtf8(QUrl::toPercentEncoding(QString::fromStdString(upload.fileName)));
        const std::string url =
            "https://" + releaseHost + "/releases/" + folder + "/" + leaf.toStdString();
        // upload refers into the map and dangles after this, so the url is built first.
        uploads.erase(id->content);
        return FakeResponse::json(201, Json{{"url", url}});
    }

    // The upload id names the file, so two uploads with the same file name do not mix.
    QString folderPath(const std::string& id) const {
        return QDir(folder.path()).filePath(QString::fromStdString(id) + QStringLiteral(".part"));
    }
};

// The service also lists a Windows entry's version, build, address and notes, read from its
// signed payload, so the card can show them.
Json withRecordFields(Json entry) {
    const auto bytes = codecs::tryDecodeBase64(QString::fromStdString(entry.value("payload", "")));
    const Json record = bytes ? Json::parse(bytes->toStdString(), nullptr, false) : Json();
    // A payload that does not decode or parse leaves the entry unchanged. Otherwise the record's
    // values overwrite fields of the same name in the entry, and keys the record lacks are left
    // alone.
    if (record.is_object())
        for (const char* key : {"version", "build", "url", "notes"})
            if (record.contains(key))
                entry[key] = record[key];
    return entry;
}

// A Windows record as the installer signing tool would sign it. The demo build holds no
// release key, so the signature is only there to look like one.
Json windowsEntry(const std::string& releaseHost) {
    // The hash is taken over a fixed text, not over an installer file.
    const Json record = {
        {"package", "kavelora"},
        {"version", "1.1.0"},
        {"build", 47},
        {"url", "https://" + releaseHost + "/releases/windows/kavelora-1.1.0+47-windows-x64.exe"},
        {"notes",
         {{"ar", "تحسينات على الحضور والمزامنة."}, {"en", "Attendance and sync improvements."}}},
        {"architecture", "x64"},
        {"sha256", codecs::encodeHex(crypto::sha256("kavelora-demo-installer")).toStdString()},
        {"size", 84'213'760},
    };
    // The payload is the base64 of the record's JSON text, so withRecordFields() reads back the
    // very values set above.
    return withRecordFields(
        Json{{"payload", codecs::encodeBase64(json::dumpUtf8(record)).toStdString()},
             {"signature", codecs::encodeBase64(crypto::randomBytes(64)).toStdString()}});
}

// Mobile entries carry their fields openly, without payload or signature, which is why publish()
// stores entries other than "windows" as they come.
Json mobileEntry(const std::string& url, const std::string& version, long long build) {
    return Json{
        {"package", "com.tuvani.kavelora"},
        {"version", version},
        {"build", build},
        {"url", url},
        {"notes",
         {{"ar", "إصلاحات وتحسينات في الأداء."}, {"en", "Fixes and performance improvements."}}}};
}

} // namespace

void installReleaseDemo(FakeService& service,
                        std::function<bool(const std::string& token)> isAdministrator,
                        std::string releaseHost) {
    // Each handler below captures this pointer by value, so the state lives until the last of them
    // is gone.
    auto demo = std::make_shared<ReleaseDemo>();
    demo->isAdministrator = std::move(isAdministrator);
    demo->releaseHost = std::move(releaseHost);
    // Reads the host from demo, since the parameter has already been moved from.
    demo->platforms = Json{
        {"ios", mobileEntry("https://apps.apple.com/app/kavlora/id1000000001", "1.1.0", 47)},
        {"android", mobileEntry("https://play.google.com/store/apps/details?id=com.tuvani.kavelora",
                                "1.1.0", 47)},
        {"windows", windowsEntry(demo->releaseHost)},
    };
    service.on("GET", "/api/v1/admin/releases",
               [demo](const RecordedRequest& r) { return demo->list(r); });
    service.on("POST", "/api/v1/admin/releases",
               [demo](const RecordedRequest& r) { return demo->publish(r); });
    // Both upload routes share one uploads map; only the folder in the address differs, and "apk"
    // maps to "android".
    service.on("POST", "/api/v1/admin/releases/apk",
               [demo](const RecordedRequest& r) { return demo->chunk(r, "android"); });
    service.on("POST", "/api/v1/admin/releases/windows",
               [demo](const RecordedRequest& r) { return demo->chunk(r, "windows"); });
}
