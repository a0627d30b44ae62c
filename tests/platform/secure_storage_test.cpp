/*
 * Drives the file-backed store through its public calls and checks the result from two sides: what
 * a store object returns, and what bytes lie in the folder. The tests of the fixture open their
 * stores over one temporary folder, so a second store sees what an earlier one left on disk. The
 * damage test goes further and rewrites the data file itself between opens. The last test needs no
 * folder: it checks the in-memory store and its failure switch.
 */
#include "platform/secure_storage.h"

#include "platform/settings.h"
#include "platform_test_util.h"
#include "shared/errors.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// These run over the store that the key-file setting opens: the key-file store on Linux, the
// DPAPI file on Windows (which has only the one). The file format checks apply to both.
class SecureStorageFile : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test goes on with a folder that
    // could not be made.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // Passes the same folder each time, so stores opened in turn or side by side within a test
    // work on the same file.
    std::shared_ptr<SecureStorage> open() {
        return openSecureStorage(settingsIn(dir, SecureStoreKind::KeyFile));
    }
    QString dataPath() const { return dir.filePath(QStringLiteral("secure-store.bin")); }

    // gtest builds a new fixture for each test, so each starts with an empty folder, which is
    // removed with the fixture.
    QTemporaryDir dir;
};

TEST_F(SecureStorageFile, RoundTripAndReopen) {
    auto store = open();
    EXPECT_TRUE(store->keys().isEmpty());
    EXPECT_EQ(store->read(QStringLiteral("missing")), std::nullopt);

    // The values cover Arabic text, escaped quotes, a line break, a character outside the 16-bit
    // range and an empty string. The checks after the reopen pick rows 1 and 2 by index, so keep
    // the order when adding a row. A null QString equals an empty one, so the last row only shows
    // that the key is present, not which of the two comes back.
    const std::pair<QString, QString> values[] = {
        {QStringLiteral("kavelora.session_token"), QStringLiteral("token-1")},
        {QStringLiteral("kavlora.local_identity.v1"),
         QStringLiteral("{\"name\":\"\u0633\u0627\u0631\u0629\",\"quote\":\"\\\"\"}")},
        {QStringLiteral("kavelora.saved_password"),
         QStringLiteral("p\u00e4ss\nw\u00f6rd \U0001F511")},
        {QStringLiteral("empty.value"), QString()},
    };
    for (const auto& [key, value] : values)
        store->write(key, value);
    for (const auto& [key, value] : values)
        EXPECT_EQ(store->read(key), value) << key.toStdString();
    // The keys come back sorted, not in the order written: "kave" sorts before "kavl", and
    // "empty.value", written last, is first.
    EXPECT_EQ(store->keys(), QStringList({"empty.value", "kavelora.saved_password",
                                          "kavelora.session_token", "kavlora.local_identity.v1"}));

    store->write(QStringLiteral("kavelora.session_token"), QStringLiteral("token-2"));
    store->remove(QStringLiteral("empty.value"));
    store->remove(QStringLiteral("never.written")); // absent: nothing to do, no error

    // Drops the test's reference before opening again, so that the values below have to come from
    // the file.
    store.reset();
    auto reopened = open();
    EXPECT_EQ(reopened->read(QStringLiteral("kavelora.session_token")), QStringLiteral("token-2"));
    EXPECT_EQ(reopened->read(QStringLiteral("empty.value")), std::nullopt);
    EXPECT_EQ(reopened->read(values[1].first), values[1].second);
    EXPECT_EQ(reopened->read(values[2].first), values[2].second);
    // Four keys were written, one of them twice, and one was removed: three are left.
    EXPECT_EQ(reopened->keys().size(), 3);
}

TEST_F(SecureStorageFile, FileHoldsNoKeyOrValueInTheClear) {
    auto store = open();
    const QString key = QStringLiteral("kavelora.saved_email");
    const QString value = QStringLiteral("very-secret-value-4711");
    store->write(key, value);

    // Goes through every file in the folder, not just the data file, so a secret copied into a
    // neighbour would be found too. The two fragments also catch a key or value stored only in
    // part.
    for (const QString& name : folderEntries(dir.path())) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray raw = readAll(dir.filePath(name));
        EXPECT_FALSE(raw.contains(key.toUtf8()));
        EXPECT_FALSE(raw.contains(value.toUtf8()));
        EXPECT_FALSE(raw.contains(QByteArray("saved_email")));
        EXPECT_FALSE(raw.contains(QByteArray("4711")));
    }
#ifndef Q_OS_WIN
    EXPECT_EQ(fileMode(dataPath()), 0600);
#endif
    // No temporary twin is left behind.
    for (const QString& name : folderEntries(dir.path()))
        EXPECT_FALSE(name.startsWith(QLatin1Char('.'))) << name.toStdString();
}

// A changed byte anywhere (magic, version, key source, nonce, ciphertext, tag) must be refused
// on every operation, and no later write may replace the damaged file with a fresh one.
TEST_F(SecureStorageFile, DamagedFileIsRefusedAndLeftAsItWas) {
    {
        auto store = open();
        store->write(QStringLiteral("a"), QStringLiteral("alpha"));
        store->write(QStringLiteral("b"), QStringLiteral("beta"));
    }
    const QByteArray original = readAll(dataPath());
    // At least 35 bytes puts the middle offset at 17 or later, behind the six header bytes, so the
    // six cases below hit six different bytes.
    ASSERT_GT(original.size(), 6 + 12 + 16);

    const struct {
        const char* what;
        qsizetype offset;
    } cases[] = {
        {"magic", 0},           {"format version", 4},           {"key source", 5},
        {"first body byte", 6}, {"middle", original.size() / 2}, {"last byte", original.size() - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray damaged = original;
        // Flipping one bit changes the byte whatever it held; a fixed replacement could happen to
        // equal the original.
        damaged[c.offset] = char(damaged[c.offset] ^ 0x20);
        writeAll(dataPath(), damaged);

        // Opened outside the try block: opening over a damaged file is expected to succeed, and
        // the refusal to come from each operation.
        auto store = open();
        try {
            store->read(QStringLiteral("a"));
            ADD_FAILURE() << "a damaged file was read";
        } catch (const StorageError& e) {
            // The message has to tell the user both that the file was kept and where it is.
            EXPECT_TRUE(e.message().contains(QStringLiteral("left untouched"))) << e.what();
            EXPECT_TRUE(e.message().contains(dataPath())) << e.what();
        }
        EXPECT_THROW(store->keys(), StorageError);
        EXPECT_THROW(store->write(QStringLiteral("c"), QStringLiteral("gamma")), StorageError);
        EXPECT_THROW(store->remove(QStringLiteral("a")), StorageError);
        EXPECT_EQ(readAll(dataPath()), damaged);
    }

    // Cut-off files: nothing at all, a header that ends just before the key source byte, and a
    // full header with 14 bytes after it. The empty file matters most, as it must not pass for a
    // store that has yet to be written.
    for (const QByteArray& damaged : {QByteArray(), original.left(5), original.left(20)}) {
        SCOPED_TRACE(damaged.size());
        writeAll(dataPath(), damaged);
        auto store = open();
        EXPECT_THROW(store->read(QStringLiteral("a")), StorageError);
        EXPECT_THROW(store->write(QStringLiteral("c"), QStringLiteral("gamma")), StorageError);
        EXPECT_EQ(readAll(dataPath()), damaged);
    }

    // With the original bytes back the value reads again, so the refused operations spoiled
    // nothing else that decryption needs.
    writeAll(dataPath(), original);
    EXPECT_EQ(open()->read(QStringLiteral("b")), QStringLiteral("beta"));
}

// The writes alternate on purpose. If the first store kept its contents from its own last write,
// its write of "three" would put back a file without "two".
TEST_F(SecureStorageFile, StoreObjectsOverOneFileSeeEachOthersWrites) {
    auto first = open();
    auto second = open();
    first->write(QStringLiteral("one"), QStringLiteral("1"));
    second->write(QStringLiteral("two"), QStringLiteral("2"));
    first->write(QStringLiteral("three"), QStringLiteral("3"));
    EXPECT_EQ(second->read(QStringLiteral("three")), QStringLiteral("3"));
    EXPECT_EQ(first->keys(), QStringList({"one", "three", "two"}));
    second->remove(QStringLiteral("one"));
    EXPECT_EQ(first->read(QStringLiteral("one")), std::nullopt);
}

TEST(MemorySecureStorage, StoresAndFailsOnRequest) {
    MemorySecureStorage store;
    store.write(QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_EQ(store.read(QStringLiteral("k")), QStringLiteral("v"));
    EXPECT_EQ(store.keys(), QStringList({"k"}));
    store.setFailing(true);
    EXPECT_THROW(store.read(QStringLiteral("k")), StorageError);
    EXPECT_THROW(store.write(QStringLiteral("k"), QStringLiteral("w")), StorageError);
    EXPECT_THROW(store.remove(QStringLiteral("k")), StorageError);
    EXPECT_THROW(store.keys(), StorageError);
    // Still "v", not "w": the write refused while failing was on left no trace, and the switch
    // itself drops no stored value.
    store.setFailing(false);
    EXPECT_EQ(store.read(QStringLiteral("k")), QStringLiteral("v"));
    store.remove(QStringLiteral("k"));
    EXPECT_TRUE(store.keys().isEmpty());
}

} // namespace
