/*
 * Tests the two Linux secure stores, one keeping its key in a file beside the data and one keeping
 * it in the desktop keyring. Each test opens a store on a temporary folder, writes through it,
 * then alters the key, the environment or the keyring and opens again. A data file whose key is
 * missing, damaged or wrong must be refused and stay byte for byte the same. The keyring tests
 * talk to a private message bus, whose address reaches the store through environment variables, so
 * these must be set before a store is opened.
 */
#include <QtGlobal>

#ifdef Q_OS_LINUX

#include "platform/crypto.h"
#include "platform/secure_storage.h"
#include "platform/secure_storage_file.h"
#include "platform/secure_storage_linux.h"
#include "platform/settings.h"
#include "platform_test_util.h"
#include "shared/errors.h"
#include "support/error_of.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#if __has_include(<gio/gio.h>)
#include "fake_secret_service.h"
#endif

namespace {

// Compared as a whole below, so a change to the wording in the store has to be made here too.
const QString kNoKeyring = QStringLiteral(
    "No desktop keyring answered; set KAVELORA_SECURE_STORE=keyfile to use the key-file store.");

class KeyFileStore : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // Builds a new store on the same folder at each call, which is how the tests make it face a
    // key file they have just changed.
    std::shared_ptr<SecureStorage> open() {
        return openSecureStorage(settingsIn(dir, SecureStoreKind::KeyFile));
    }
    // These two names have to match the ones the store uses, because the tests read, replace and
    // delete the files directly.
    QString dataPath() const { return dir.filePath(QStringLiteral("secure-store.bin")); }
    QString keyPath() const { return dir.filePath(QStringLiteral("secure-store.key")); }

    QString openError() {
        return errorOf<StorageError>([this] { open(); });
    }

    QTemporaryDir dir;
};

TEST_F(KeyFileStore, KeyFileIsOwnerOnlyAndNarrowedBackWhenWidened) {
    open()->write(QStringLiteral("k"), QStringLiteral("v"));
    ASSERT_TRUE(QFile::exists(keyPath()));
    EXPECT_EQ(readAll(keyPath()).size(), 32);
    EXPECT_EQ(fileMode(keyPath()), 0600);
    EXPECT_EQ(fileMode(dataPath()), 0600);

    // Group and others gain read access here. Using the store again must still work and must bring
    // the mode back to 0600.
    ASSERT_EQ(::chmod(QFile::encodeName(keyPath()).constData(), 0644), 0);
    EXPECT_EQ(open()->read(QStringLiteral("k")), QStringLiteral("v"));
    EXPECT_EQ(fileMode(keyPath()), 0600);
}

TEST_F(KeyFileStore, MissingFolderIsMadeOwnerOnly) {
    Settings settings = settingsIn(dir, SecureStoreKind::KeyFile);
    // Neither of the two folder levels exists yet, so the store has to create the whole path
    // before it can write.
    settings.dataDir = dir.filePath(QStringLiteral("new/support"));
    openSecureStorage(settings)->write(QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_EQ(fileMode(settings.dataDir), 0700);
    EXPECT_EQ(folderEntries(settings.dataDir),
              QStringList({"secure-store.bin", "secure-store.key"}));
}

TEST_F(KeyFileStore, KeyProblemsWithAnExistingDataFileAreRefused) {
    open()->write(QStringLiteral("k"), QStringLiteral("v"));
    const QByteArray data = readAll(dataPath());
    // Kept so that the right key can be put back at the end, after the damaged and foreign ones
    // have been tried.
    const QByteArray key = readAll(keyPath());

    // Missing key file: refused at open, and no fresh key takes its place.
    ASSERT_TRUE(QFile::remove(keyPath()));
    QString error = openError();
    EXPECT_TRUE(error.contains(QStringLiteral("key file"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("missing"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("left untouched"))) << error.toStdString();
    EXPECT_FALSE(QFile::exists(keyPath()));
    EXPECT_EQ(readAll(dataPath()), data);

    // A key file of the wrong size.
    writeAll(keyPath(), key.left(31));
    error = openError();
    EXPECT_TRUE(error.contains(QStringLiteral("damaged"))) << error.toStdString();
    EXPECT_EQ(readAll(keyPath()), key.left(31));

    // Another key of the right size: opens, but nothing reads or writes.
    writeAll(keyPath(), crypto::randomBytes(32));
    // A foreign key of 32 bytes looks valid when the store opens, so the mismatch only surfaces
    // once the data is authenticated. Writing has to fail as well, since saving under this key
    // would replace entries that the right key can still read.
    auto store = open();
    try {
        store->read(QStringLiteral("k"));
        ADD_FAILURE() << "read with the wrong key";
    } catch (const StorageError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("could not be authenticated"))) << e.what();
    }
    EXPECT_THROW(store->write(QStringLiteral("k2"), QStringLiteral("v2")), StorageError);
    EXPECT_EQ(readAll(dataPath()), data);

    // With the original key back the value is readable again, which shows that none of the refused
    // attempts did lasting harm.
    writeAll(keyPath(), key);
    EXPECT_EQ(open()->read(QStringLiteral("k")), QStringLiteral("v"));
}

TEST_F(KeyFileStore, FileOfTheKeyringStoreNamesTheWayToOpenIt) {
    {
        // Produces a data file marked as belonging to the keyring store without needing a keyring,
        // since the protector takes its key source and key directly. The block ends the store's
        // life before the file is read back.
        secureFile::FileSecureStorage keyringFile(
            dataPath(),
            secureFile::makeAesProtector(secureFile::KeySource::Keyring, crypto::randomBytes(32)));
        keyringFile.write(QStringLiteral("k"), QStringLiteral("v"));
    }
    const QByteArray data = readAll(dataPath());
    const QString error = openError();
    EXPECT_TRUE(error.contains(QStringLiteral("desktop keyring"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("Unset KAVELORA_SECURE_STORE")))
        << error.toStdString();
    EXPECT_EQ(readAll(dataPath()), data);
    EXPECT_FALSE(QFile::exists(keyPath()));
}

// A socket that accepts connections (the kernel queues them) but never says a word.
class SilentSocket {
public:
    explicit SilentSocket(const QString& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        // Copies at most one byte less than the field holds. The address was zeroed above, so the
        // path stays terminated even when it is cut.
        std::memcpy(address.sun_path, name.constData(),
                    std::min(size_t(name.size()), sizeof(address.sun_path) - 1));
        // Listening without ever accepting is enough for a client to connect, after which it waits
        // for a reply that does not come.
        ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              ::listen(fd_, 8) == 0;
    }
    ~SilentSocket() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool ok() const { return ok_; }

private:
    int fd_ = -1;
    bool ok_ = false;
};

// A private message bus with no services at all, so no Secret Service can answer or start.
class PrivateBus {
public:
    // Leaves one of three states: not installed when the program is not found, installed with an
    // empty address when the daemon did not start or report in time, or installed with a usable
    // address. Callers skip on the first and fail on the second.
    explicit PrivateBus(const QString& folder) {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        installed_ = !program.isEmpty();
        if (!installed_)
            return;
        // The daemon listens on a socket named "bus" inside the given folder. The tests that set
        // only the runtime folder rely on that name.
        const QString config = folder + QStringLiteral("/bus.conf");
        writeAll(
            config,
            QByteArrayLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                              "Configuration 1.0//EN\" "
                              "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                              "<busconfig><type>session</type><listen>unix:path=") +
                QFile::encodeName(folder) +
                QByteArrayLiteral(
                    "/bus</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                    "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                    "<allow own=\"*\"/></policy>"
                    "</busconfig>\n"));
        // Staying in the foreground keeps the daemon a direct child that the destructor can stop,
        // and its address is printed to standard output for the loop below.
        process_.start(program, {QStringLiteral("--config-file=") + config,
                                 QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!process_.waitForStarted(5000))
            return;
        // Output may arrive in pieces, so this waits for a full line. Five seconds without new
        // output end the loop, and the address may then stay empty.
        while (!process_.canReadLine() && process_.waitForReadyRead(5000)) {
        }
        address_ = QString::fromUtf8(process_.readLine()).trimmed();
    }
    ~PrivateBus() {
        if (process_.state() != QProcess::NotRunning) {
            // Asks the daemon to exit and kills it only after three seconds. The second wait
            // collects a killed process before the process object is destroyed.
            process_.terminate();
            if (!process_.waitForFinished(3000))
                process_.kill();
            process_.waitForFinished(3000);
        }
    }
    bool installed() const { return installed_; }
    QString address() const { return address_; }

private:
    bool installed_ = false;
    QProcess process_;
    QString address_;
};

// With no keyring the platform store refuses plainly, quickly, and without touching the disk;
// it never falls back to the key file.
TEST(KeyringStore, NoKeyringRefusesPlainlyAndCreatesNothing) {
    // The folders are separate because the sockets and the bus configuration go into one, while
    // the other must stay empty to prove that the store wrote nothing.
    QTemporaryDir data, runtime;
    ASSERT_TRUE(data.isValid() && runtime.isValid());
    EnvGuard busAddress("DBUS_SESSION_BUS_ADDRESS");
    EnvGuard runtimeDir("XDG_RUNTIME_DIR");
    EnvGuard storeChoice("KAVELORA_SECURE_STORE", "keyfile"); // the settings decide, not this
    // Short limits keep the bus that never answers from holding up the run, and they leave room
    // below the three seconds checked for each case.
    secureFile::setKeyringTimeoutsForTests(500, 500);

    SilentSocket silent(runtime.filePath(QStringLiteral("silent")));
    ASSERT_TRUE(silent.ok());
    PrivateBus bus(runtime.path());

    const struct {
        const char* what;
        std::optional<QString> address;
        std::optional<QString> runtimeFolder;
    } cases[] = {
        {"no bus address at all", std::nullopt, std::nullopt},
        {"runtime folder without a bus", std::nullopt, runtime.filePath(QStringLiteral("empty"))},
        {"address of a missing socket",
         QStringLiteral("unix:path=") + runtime.filePath(QStringLiteral("missing")), std::nullopt},
        {"unparsable address", QStringLiteral("no-such-transport:"), std::nullopt},
        {"bus without a Secret Service", bus.address(), std::nullopt},
        {"bus without a Secret Service, found through the runtime folder", std::nullopt,
         runtime.path()},
        {"bus that never answers", QStringLiteral("unix:path=") + runtime.filePath("silent"),
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty address comes from the private bus. It is a failure if the daemon is installed,
        // otherwise the case is passed over.
        if (c.address && c.address->isEmpty()) {
            if (bus.installed())
                ADD_FAILURE() << "dbus-daemon could not be started";
            continue;
        }
        // Both variables are cleared first, so that a value set for the previous case cannot lead
        // this one to a bus.
        busAddress.unset();
        runtimeDir.unset();
        if (c.address)
            qputenv("DBUS_SESSION_BUS_ADDRESS", c.address->toUtf8());
        if (c.runtimeFolder)
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(*c.runtimeFolder));

        QElapsedTimer timer;
        timer.start();
        try {
            openSecureStorage(settingsIn(data, SecureStoreKind::Platform));
            ADD_FAILURE() << "opened without a keyring";
        } catch (const StorageError& e) {
            EXPECT_EQ(e.message(), kNoKeyring);
        }
        EXPECT_LT(timer.elapsed(), 3000);
        // Checked after each case, so the entry that names the offending case is the one that left
        // something behind.
        EXPECT_TRUE(folderEntries(data.path()).isEmpty())
            << folderEntries(data.path()).join(' ').toStdString();
    }
    // The limits are not tied to one store and would otherwise carry over into the keyring tests
    // that follow.
    secureFile::setKeyringTimeoutsForTests(3000, 30000);
}

#if __has_include(<gio/gio.h>)

// The platform store against a working keyring: a private bus with the fake Secret Service.
class KeyringWithService : public ::testing::Test {
protected:
    // One bus and one service for the whole run: GLib and libsecret keep their first session
    // connection for the life of the process, as the application does.
    struct Keyring {
        // The order of these members matters: the bus needs the folder and the service needs the
        // bus address. Destruction runs in reverse, so the service goes before the bus and the bus
        // before its folder.
        QTemporaryDir runtime;
        PrivateBus bus{runtime.path()};
        FakeSecretService service{bus.address()};
    };
    static Keyring& keyring() {
        // Built when the first test asks for it and kept until the process exits.
        static Keyring instance;
        return instance;
    }

    void SetUp() override {
        bus = &keyring().bus;
        service = &keyring().service;
        // A missing daemon skips the test, while an installed one that gave no address is a real
        // failure. The checks run in this order because the service depends on the bus.
        if (!bus->installed())
            GTEST_SKIP() << "dbus-daemon is not installed";
        ASSERT_FALSE(bus->address().isEmpty()) << "dbus-daemon could not be started";
        ASSERT_TRUE(service->ok());
        ASSERT_TRUE(dir.isValid());
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus->address().toUtf8());
        // The service is shared by all tests of this fixture, so items left by an earlier one
        // would upset the counts.
        service->clearItems();
    }
    std::shared_ptr<SecureStorage> open(const QTemporaryDir& folder) {
        return openSecureStorage(settingsIn(folder, SecureStoreKind::Platform));
    }
    std::shared_ptr<SecureStorage> open() { return open(dir); }
    QString dataPath() const { return dir.filePath(QStringLiteral("secure-store.bin")); }
    QString openError() {
        return errorOf<StorageError>([this] { open(); });
    }

    PrivateBus* bus = nullptr;
    FakeSecretService* service = nullptr;
    // Constructed before SetUp runs, so the guard is already in place when the variable is
    // overwritten there.
    EnvGuard busAddress{"DBUS_SESSION_BUS_ADDRESS"};
    QTemporaryDir dir;
};

TEST_F(KeyringWithService, KeyLivesInTheKeyringAndOpensTheFile) {
    open()->write(QStringLiteral("kavelora.session_token"), QStringLiteral("token-in-keyring"));

    auto items = service->items();
    ASSERT_EQ(items.size(), 1u);
    // The item is tied to the path of its data file, which is what lets each folder have its own
    // key.
    EXPECT_EQ(items[0].attributes["file"], dataPath().toStdString());
    EXPECT_EQ(items[0].attributes["xdg:schema"], "com.tuvani.kavelora.SecureStore");
    // Strict decoding turns any stray character into a failed result, so the check below also
    // proves that the secret is well-formed base64.
    const auto key =
        QByteArray::fromBase64Encoding(items[0].secret, QByteArray::AbortOnBase64DecodingErrors);
    ASSERT_TRUE(key);
    EXPECT_EQ(key.decoded.size(), 32);

    // Only the data file is on disk: no key file, and nothing readable in it.
    EXPECT_EQ(folderEntries(dir.path()), QStringList({"secure-store.bin"}));
    const QByteArray raw = readAll(dataPath());
    EXPECT_FALSE(raw.contains("token-in-keyring"));
    EXPECT_FALSE(raw.contains("session_token"));
    EXPECT_FALSE(raw.contains(items[0].secret));
    EXPECT_EQ(fileMode(dataPath()), 0600);

    auto reopened = open();
    EXPECT_EQ(reopened->read(QStringLiteral("kavelora.session_token")),
              QStringLiteral("token-in-keyring"));
    // Still one item: reopening must find the stored key, not add another.
    EXPECT_EQ(service->items().size(), 1u);

    // Another folder has a key of its own.
    QTemporaryDir other;
    open(other)->write(QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_EQ(service->items().size(), 2u);
    EXPECT_EQ(reopened->keys(), QStringList({"kavelora.session_token"}));
}

TEST_F(KeyringWithService, BusIsFoundThroughTheRuntimeFolder) {
    EnvGuard runtimeDir("XDG_RUNTIME_DIR", QFile::encodeName(keyring().runtime.path()));
    // SetUp has set the address, so it is removed here to leave the runtime folder as the only way
    // to the bus.
    busAddress.unset();
    open()->write(QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_EQ(service->items().size(), 1u);
}

TEST_F(KeyringWithService, KeyProblemsWithAnExistingDataFileAreRefused) {
    open()->write(QStringLiteral("k"), QStringLiteral("v"));
    const QByteArray data = readAll(dataPath());

    // Spaces and an exclamation mark are outside the base64 alphabet, so the stored secret cannot
    // be decoded and opening fails at once.
    service->setSecretOfAll("not base64 !");
    QString error = openError();
    EXPECT_TRUE(error.contains(QStringLiteral("damaged key"))) << error.toStdString();

    // A well-formed but different key gets past opening, just as in the key-file store, and is
    // caught when entries are read or written.
    service->setSecretOfAll(crypto::randomBytes(32).toBase64());
    auto store = open();
    EXPECT_THROW(store->read(QStringLiteral("k")), StorageError);
    EXPECT_THROW(store->write(QStringLiteral("k"), QStringLiteral("w")), StorageError);

    // The key is gone from the keyring: refused, and no new key is made over the old file.
    service->clearItems();
    error = openError();
    EXPECT_TRUE(error.contains(QStringLiteral("holds no key"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("left untouched"))) << error.toStdString();
    // The failed opening must not have put a replacement item into the keyring.
    EXPECT_TRUE(service->items().empty());
    EXPECT_EQ(readAll(dataPath()), data);
}

TEST_F(KeyringWithService, FileOfTheKeyFileStoreNamesTheWayToOpenIt) {
    // Both stores use the same data file name, so a file left by one can be met by the other. The
    // refusal has to name the setting that opens it and must add nothing to the keyring.
    openSecureStorage(settingsIn(dir, SecureStoreKind::KeyFile))
        ->write(QStringLiteral("k"), QStringLiteral("v"));
    const QByteArray data = readAll(dataPath());
    const QString error = openError();
    EXPECT_TRUE(error.contains(QStringLiteral("Set KAVELORA_SECURE_STORE=keyfile")))
        << error.toStdString();
    EXPECT_TRUE(service->items().empty());
    EXPECT_EQ(readAll(dataPath()), data);
}

#else

// Stands in for the whole fixture when the headers are absent, so the run reports a skip where the
// keyring tests would have been.
TEST(KeyringWithService, NeedsGLibHeaders) {
    GTEST_SKIP() << "built without the GLib headers: the keyring tests need the test target "
                    "linked with libsecret";
}

#endif

} // namespace

#endif
