#include "platform/secure_storage.h"

#include "platform/atomic_file.h"
#include "platform/crypto.h"
#include "platform/secure_storage_file.h"
#include "platform/secure_storage_linux.h"
#include "platform/settings.h"
#include "shared/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include <gio/gio.h>
#include <libsecret/secret.h>
#include <sys/file.h>
#include <unistd.h>

using namespace secureFile;

namespace {

std::atomic<int> probeTimeoutMs{3000};
std::atomic<int> callTimeoutMs{30000};

const char* const kSecretServiceName = "org.freedesktop.secrets";

StorageError noKeyring() {
    return StorageError(QStringLiteral("No desktop keyring answered; set "
                                       "KAVELORA_SECURE_STORE=keyfile to use the key-file store."));
}

const SecretSchema* keySchema() {
    // Built field by field: the struct has reserved members that must stay zero.
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "com.tuvani.kavelora.SecureStore";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"file", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

struct GErrorHolder {
    GError* error = nullptr;
    ~GErrorHolder() {
        if (error)
            g_error_free(error);
    }
    QString text() const {
        return error ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
    }
};

// Cancels a blocking GLib call that has not returned in time. The watcher thread only calls
// g_cancellable_cancel, which GLib allows from any thread.
class Deadline {
public:
    explicit Deadline(int timeoutMs)
        : cancellable_(g_cancellable_new()) {
        watcher_ = std::thread([this, timeoutMs] {
            std::unique_lock lock(mutex_);
            if (!done_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [this] { return finished_; })) {
                expired_ = true;
                g_cancellable_cancel(cancellable_);
            }
        });
    }
    ~Deadline() {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        watcher_.join();
        g_object_unref(cancellable_);
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    GCancellable* cancellable() const { return cancellable_; }
    bool expired() const { return expired_; }

private:
    GCancellable* cancellable_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::atomic<bool> expired_{false};
    std::thread watcher_;
};

// The session bus address, or empty when there is none. Without an address GLib would try to
// autolaunch a bus, which can start a stray daemon or wait; we never want that. A per-user bus
// at $XDG_RUNTIME_DIR/bus (systemd's) counts, as it does for libdbus; this GLib does not look
// there itself, so the address is put into the environment, where GLib and libsecret read it.
bool sessionBusAddressKnown() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString socket = runtime + QStringLiteral("/bus");
    if (runtime.isEmpty() || !QFileInfo::exists(socket))
        return false;
    gchar* escaped = g_dbus_address_escape_value(QFile::encodeName(socket).constData());
    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray("unix:path=") + escaped);
    g_free(escaped);
    return true;
}

bool busAnswersTrue(GDBusConnection* bus, const char* method, GVariant* parameters,
                    GCancellable* cancellable) {
    GErrorHolder error;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
        parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, probeTimeoutMs.load(), cancellable,
        &error.error);
    if (!reply)
        return false;
    bool found = false;
    if (g_variant_is_of_type(reply, G_VARIANT_TYPE("(b)"))) {
        gboolean owned = FALSE;
        g_variant_get(reply, "(b)", &owned);
        found = owned;
    } else if (g_variant_is_of_type(reply, G_VARIANT_TYPE("(as)"))) {
        GVariantIter* names = nullptr;
        const gchar* name = nullptr;
        g_variant_get(reply, "(as)", &names);
        while (!found && g_variant_iter_next(names, "&s", &name))
            found = g_strcmp0(name, kSecretServiceName) == 0;
        g_variant_iter_free(names);
    }
    g_variant_unref(reply);
    return found;
}

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

// Checks, within a short time, that a session bus exists and that a Secret Service runs on it
// or can be started by it. libsecret itself has no time limit and would otherwise wait, and
// GLib's shared bus sends its greeting without one; so the probe uses a connection of its own
// and a deadline over every step.
void probeKeyring() {
    if (!sessionBusAddressKnown())
        throw noKeyring();
    Deadline deadline(probeTimeoutMs.load());
    GErrorHolder error;
    gchar* address =
        g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, deadline.cancellable(), &error.error);
    if (!address)
        throw noKeyring();
    std::unique_ptr<GDBusConnection, ObjectUnref> probe(g_dbus_connection_new_for_address_sync(
        address, G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT, nullptr, deadline.cancellable(),
        &error.error));
    g_free(address);
    if (!probe)
        throw noKeyring();
    g_dbus_connection_set_exit_on_close(probe.get(), FALSE);

    GVariant* hello = g_dbus_connection_call_sync(
        probe.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "Hello", nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, probeTimeoutMs.load(),
        deadline.cancellable(), &error.error);
    if (!hello)
        throw noKeyring();
    g_variant_unref(hello);
    const bool available =
        busAnswersTrue(probe.get(), "NameHasOwner", g_variant_new("(s)", kSecretServiceName),
                       deadline.cancellable()) ||
        busAnswersTrue(probe.get(), "ListActivatableNames", nullptr, deadline.cancellable());
    g_dbus_connection_close_sync(probe.get(), nullptr, nullptr);
    if (!available)
        throw noKeyring();

    // libsecret works over GLib's shared connection. By default GLib ends the whole process
    // when that connection drops; a lost keyring must only fail the next storage call. The
    // reference is kept so the connection, and this choice, last for the run.
    static GDBusConnection* shared = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, deadline.cancellable(), nullptr);
    if (bus && g_dbus_connection_is_closed(bus)) {
        // The bus went away since the last use: drop our references to the old connection and
        // libsecret's cached service, so GLib can connect afresh once nothing else holds it.
        // When something still does, the check below reports no keyring rather than failing
        // later inside libsecret.
        g_object_unref(bus);
        if (shared)
            g_object_unref(std::exchange(shared, nullptr));
        secret_service_disconnect();
        bus = g_bus_get_sync(G_BUS_TYPE_SESSION, deadline.cancellable(), nullptr);
    }
    if (!bus || g_dbus_connection_is_closed(bus)) {
        if (bus)
            g_object_unref(bus);
        throw noKeyring();
    }
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    if (shared != bus) {
        if (shared)
            g_object_unref(shared);
        shared = bus;
    } else {
        g_object_unref(bus);
    }
}

std::optional<QByteArray> lookupKeyringKey(const QString& dataPath) {
    Deadline deadline(callTimeoutMs.load());
    GErrorHolder error;
    const QByteArray file = QFile::encodeName(dataPath);
    gchar* secret = secret_password_lookup_sync(keySchema(), deadline.cancellable(), &error.error,
                                                "file", file.constData(), nullptr);
    if (error.error) {
        if (secret)
            secret_password_free(secret);
        if (deadline.expired() ||
            g_error_matches(error.error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN))
            throw noKeyring();
        throw StorageError(
            QStringLiteral("The desktop keyring could not be read: %1").arg(error.text()));
    }
    if (!secret)
        return std::nullopt;
    QByteArray text(secret);
    secret_password_free(secret);
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    wipe(text);
    if (!decoded || decoded.decoded.size() != crypto::kAesKeyBytes) {
        wipe(decoded.decoded);
        throw StorageError(QStringLiteral("The desktop keyring holds a damaged key for the secure "
                                          "storage file %1; the file was left untouched.")
                               .arg(dataPath));
    }
    return decoded.decoded;
}

void storeKeyringKey(const QString& dataPath, const QByteArray& key) {
    Deadline deadline(callTimeoutMs.load());
    GErrorHolder error;
    const QByteArray file = QFile::encodeName(dataPath);
    QByteArray text = key.toBase64();
    const gboolean stored = secret_password_store_sync(
        keySchema(), SECRET_COLLECTION_DEFAULT, "Kavlora secure storage key", text.constData(),
        deadline.cancellable(), &error.error, "file", file.constData(), nullptr);
    wipe(text);
    if (!stored) {
        if (deadline.expired())
            throw noKeyring();
        throw StorageError(
            QStringLiteral("The desktop keyring did not store the secure storage key: %1")
                .arg(error.text()));
    }
}

// A data file exists but its key does not: say why it cannot be opened, never start afresh.
[[noreturn]] void refuseWithoutKey(const QString& dataPath, KeySource expected,
                                   const QString& missing) {
    const auto fileSource = peekSource(dataPath);
    if (fileSource && *fileSource != expected)
        throw sourceMismatch(dataPath, *fileSource, expected);
    throw StorageError(QStringLiteral("%1, so the secure storage file %2 cannot be opened; it was "
                                      "left untouched.")
                           .arg(missing, dataPath));
}

// Whether the data file is there, found by opening it: an existence check can miss the file
// while a writer renames a new one over it. One that is there but does not open counts.
bool dataFileThere(const QString& dataPath) {
    try {
        return atomicFile::readIfPresent(dataPath, QStringLiteral("The secure storage file"), 0)
            .has_value();
    } catch (const StorageError&) {
        return true;
    }
}

QByteArray keyringKey(const QString& folder, const QString& dataPath) {
    probeKeyring();
    if (auto key = lookupKeyringKey(dataPath))
        return *key;
    if (dataFileThere(dataPath))
        refuseWithoutKey(dataPath, KeySource::Keyring,
                         QStringLiteral("The desktop keyring holds no key for it"));
    // Another process may be setting up the same store; only one key may win.
    StoreLock lock(folder);
    if (auto key = lookupKeyringKey(dataPath))
        return *key;
    QByteArray key = crypto::randomBytes(crypto::kAesKeyBytes);
    storeKeyringKey(dataPath, key);
    return key;
}

std::optional<QByteArray> readKeyFile(const QString& keyPath, const QString& dataPath) {
    auto read = atomicFile::readIfPresent(
        keyPath, QStringLiteral("The secure storage key file %1").arg(keyPath),
        crypto::kAesKeyBytes + 1);
    if (!read)
        return std::nullopt;
    QByteArray key = std::exchange(read->bytes, {});
    if (key.size() != crypto::kAesKeyBytes) {
        wipe(key);
        throw StorageError(QStringLiteral("The secure storage key file %1 is damaged, so the "
                                          "secure storage file %2 cannot be opened; both were "
                                          "left untouched.")
                               .arg(keyPath, dataPath));
    }
    // A key file that others can read is narrowed back to its owner.
    atomicFile::restrictToOwner(keyPath, QStringLiteral("The secure storage key file"));
    return key;
}

QByteArray keyFileKey(const QString& folder, const QString& dataPath) {
    const QString keyPath = folder + QLatin1Char('/') + QLatin1String(kKeyFileName);
    if (auto key = readKeyFile(keyPath, dataPath))
        return *key;
    if (dataFileThere(dataPath))
        refuseWithoutKey(dataPath, KeySource::KeyFile,
                         QStringLiteral("The secure storage key file %1 is missing").arg(keyPath));
    StoreLock lock(folder);
    if (auto key = readKeyFile(keyPath, dataPath))
        return *key;
    QByteArray key = crypto::randomBytes(crypto::kAesKeyBytes);
    atomicFile::write(keyPath, key, QStringLiteral("The secure storage key file"));
    return key;
}

} // namespace

namespace secureFile {

// An advisory lock (flock) on the open lock file: the kernel drops it when the descriptor
// closes, also when the holder is killed, so nothing a crash leaves behind can block anyone.
// The holder removes the file before it lets go; a waiter that then gets the lock on the removed
// file sees that the name now leads elsewhere and starts again.
struct StoreLock::Impl {
    QFile file;
    QByteArray name;
};

StoreLock::StoreLock(const QString& folder)
    : StoreLock(folder + QLatin1Char('/') + QLatin1String(kLockFileName),
                QStringLiteral("The secure storage")) {}

StoreLock::StoreLock(const QString& path, const QString& store) {
    const QString what = store + QStringLiteral(" lock");
    atomicFile::makeFolder(QFileInfo(path).absolutePath(), what);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(storeLockWaitMs());
    for (;;) {
        auto impl = std::make_unique<Impl>();
        impl->name = QFile::encodeName(path);
        atomicFile::openOwnerOnly(impl->file, path, QIODevice::ReadWrite, what);
        atomicFile::reachStep("lock-opened");
        const int fd = impl->file.handle();
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (!atomicFile::stillNamed(fd, impl->name))
                continue;
            impl_ = std::move(impl);
            atomicFile::reachStep("lock-taken");
            return;
        }
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error != EWOULDBLOCK)
            throw StorageError(QStringLiteral("%1 could not be taken: %2")
                                   .arg(what, QString::fromLocal8Bit(std::strerror(error))));
        if (std::chrono::steady_clock::now() >= deadline)
            throw storeInUse(store);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

StoreLock::~StoreLock() {
    // Removed while still held, so no one can take the lock on a file about to vanish unseen.
    ::unlink(impl_->name.constData());
    impl_->file.close();
}

void setKeyringTimeoutsForTests(int probeMs, int callMs) {
    probeTimeoutMs = probeMs;
    callTimeoutMs = callMs;
}

} // namespace secureFile

std::shared_ptr<SecureStorage> openSecureStorage(const Settings& settings) {
    const QString folder = storeFolder(settings);
    const QString dataPath = folder + QLatin1Char('/') + QLatin1String(kDataFileName);
    const KeySource source =
        settings.secureStore == SecureStoreKind::KeyFile ? KeySource::KeyFile : KeySource::Keyring;
    QByteArray key =
        source == KeySource::KeyFile ? keyFileKey(folder, dataPath) : keyringKey(folder, dataPath);
    auto protector = makeAesProtector(source, key);
    wipe(key);
    return std::make_shared<FileSecureStorage>(dataPath, std::move(protector));
}
