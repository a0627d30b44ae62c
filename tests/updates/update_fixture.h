/*
 * Stands in for the release server, the installed application and the passing of time, so that
 * update tests run over loopback and start no real installer. A test serves a build, then hands
 * client() and options() to the code under test; both lead to the same fake service. The signer of
 * the entries also gives the client its public key, which is why a served entry verifies. Clock
 * and launcher are shared pointers, so the test and the controller see the same time and the same
 * recorded starts.
 */
#pragma once

#include "release_signer.h"
#include "support/fake_service.h"
#include "support/recording_process_launcher.h"
#include "updates/release_client.h"
#include "updates/update_controller.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QTemporaryDir>
#include <memory>

// The feed of the update tests on the loopback fake: signed windows entries of a chosen build,
// an installed build of 47, a clock the test moves and a launcher that records.
struct UpdateFeed {
    ReleaseSigner signer;
    FakeService fake;
    std::shared_ptr<QDateTime> now =
        std::make_shared<QDateTime>(QDateTime(QDate(2026, 12, 19), QTime(9, 0), Qt::LocalTime));
    std::shared_ptr<RecordingProcessLauncher> launcher =
        std::make_shared<RecordingProcessLauncher>();
    std::string installer = std::string(4096, 'i');

    static constexpr const char* kFeedPath = "/releases/kavelora.json";

    // Builds other than 48 and 49 read as 1.1.0, so build 47 matches the installed version and is
    // no update.
    static std::string versionOf(qint64 build) {
        return build == 49 ? "1.3.0" : build == 48 ? "1.2.0" : "1.1.0";
    }
    static std::string installerPath(qint64 build) {
        return "/releases/windows/kavelora-" + versionOf(build) + "+" + std::to_string(build) +
               "-windows-x64.exe";
    }

    Json feedFor(qint64 build, Json notes = Json{{"ar", "إصلاحات"}, {"en", "Fixes"}}) const {
        Json record = windowsRecord(versionOf(build), build);
        record["notes"] = std::move(notes);
        record["size"] = qint64(installer.size());
        record["sha256"] = QCryptographicHash::hash(QByteArray::fromStdString(installer),
                                                    QCryptographicHash::Sha256)
                               .toHex()
                               .toStdString();
        // Signing comes last: the signature covers the dumped text, so notes, size and digest must
        // be in the record by now.
        return Json{{"schema", 1},
                    {"platforms", {{"windows", signer.entry(json::dumpUtf8(record))}}}};
    }
    // Serves a feed whose windows entry is `build`, and its installer.
    void serveBuild(qint64 build, Json notes = Json{{"ar", "إصلاحات"}, {"en", "Fixes"}}) {
        fake.on("GET", kFeedPath, FakeResponse::json(200, feedFor(build, std::move(notes))));
        fake.on("GET", installerPath(build),
                FakeResponse::text(200, installer, "application/octet-stream"));
    }
    // The same feed, held back until `gate` opens.
    std::shared_ptr<FakeGate> serveHeldBack(const Json& feed) {
        const std::string text = feed.dump();
        FakeStream stream;
        // Ten bytes go out first and the rest waits, so a check is under way but cannot finish.
        stream.pieces = {text.substr(0, 10), text.substr(10)};
        stream.gate = std::make_shared<FakeGate>();
        fake.on("GET", kFeedPath, FakeResponse::streamed(200, stream, "application/json"));
        return stream.gate;
    }
    size_t feedRequests() const { return fake.requestsTo("GET", kFeedPath).size(); }

    ReleaseClient client() const {
        ReleaseClient c;
        c.publicKey = signer.publicKeyBase64();
        c.installedVersion = [] { return std::optional<QString>(QStringLiteral("1.1.0+47")); };
        c.reachVia = fake.origin();
        return c;
    }
    UpdateControllerOptions options() const {
        UpdateControllerOptions o;
        // The lambda shares the time instead of copying it, so advance() also moves clocks handed
        // out earlier.
        o.clock = [now = now] { return *now; };
        o.windowsUpdate.launcher = launcher;
        o.windowsUpdate.reachVia = fake.origin();
        return o;
    }
    void advance(qint64 seconds) { *now = now->addSecs(seconds); }
    qint64 nowMs() const { return now->toMSecsSinceEpoch(); }
};
