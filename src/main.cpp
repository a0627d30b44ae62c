#include "main.h"

#include "app/kavelora_app.h"
#include "app/startup_error_page.h"
#include "design_system/guarded_step.h"
#include "design_system/kavelora_theme.h"
#include "l10n/app_tr.h"
#include "l10n/qt_texts.h"
#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "platform/secure_storage.h"
#include "platform/settings.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <memory>

#ifdef Q_OS_LINUX
#include <unistd.h>
#endif

QWidget* createKaveloraApplication(MethodMessenger* chrome, QWidget* parent) {
    std::shared_ptr<Preferences> preferences;
    try {
        preferences = Preferences::open(QDir(appPaths::applicationSupport())
                                            .filePath(QString::fromLatin1(Preferences::kFileName)));
        std::shared_ptr<SecureStorage> secure = openSecureStorage(appSettings());
        return new KaveloraApp(std::move(preferences), std::move(secure), chrome, parent);
    } catch (const std::exception& error) {
        // Without a safe place for the session the app must not run: say why instead.
        const QString detail = QString::fromUtf8(error.what());
        qWarning().noquote() << "[Main] start error:" << detail;
        QString language = QStringLiteral("ar");
        if (preferences)
            language = normalizedLanguage(
                preferences->getString(QString::fromLatin1(KaveloraApp::kLanguageKey))
                    .value_or(language));
        setAppLanguage(language);
        applyQtTexts(language);
        if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance()))
            applyKaveloraTheme(application, ThemeMode::Light, language);
        // The preferences open first: without them the secure storage was never tried.
        const QString reason =
            preferences
                ? appTr(QStringLiteral("لا يتوفر على هذا الجهاز مخزن آمن تُحفظ فيه جلستك."),
                        QStringLiteral("There is no secure storage on this device to keep your "
                                       "session in."))
                : appTr(QStringLiteral("تعذّر فتح إعدادات التطبيق المحفوظة على هذا الجهاز."),
                        QStringLiteral("The app's saved settings on this device could not be "
                                       "opened."));
        return new StartupErrorPage(reason, detail, parent);
    }
}

void providePrivateRuntimeDir() {
#ifdef Q_OS_LINUX
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    // One folder per user, reused by every run: a run ended by a signal leaves nothing behind.
    // Taken only when it is a real folder of this user that nobody else may enter; one made
    // by someone else in the shared temp folder is never used.
    const uint user = ::getuid();
    const QString path = QDir::tempPath() + QStringLiteral("/kavelora-runtime-%1").arg(user);
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    QDir().mkdir(path, ownerOnly);
    const QFileInfo folder(path);
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    if (folder.isDir() && !folder.isSymLink() && folder.ownerId() == user &&
        !(folder.permissions() & others)) {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(path));
        return;
    }
    static QTemporaryDir own(QDir::tempPath() + QStringLiteral("/kavelora-runtime-XXXXXX"));
    if (own.isValid())
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(own.path()));
#endif
}

namespace {

bool firstScreenIsUp(const QWidget* window) {
    const QWindow* handle = window->windowHandle();
    if (!window->isVisible() || !handle || !handle->isExposed())
        return false;
    if (const auto* app = window->findChild<KaveloraApp*>(); app && !app->identityChecked())
        return false;
    for (const GuardedStep* step : window->findChildren<GuardedStep*>())
        if (step->isBusy())
            return false;
    return true;
}

} // namespace

void saveFirstScreen(QWidget* window, const QString& path) {
    auto* poll = new QTimer(window);
    poll->setInterval(50);
    auto waited = std::make_shared<QElapsedTimer>();
    waited->start();
    QObject::connect(poll, &QTimer::timeout, window, [window, poll, waited, path] {
        if (!firstScreenIsUp(window) && waited->elapsed() < 15000)
            return;
        poll->stop();
        poll->deleteLater();
        // Whole or not at all: whoever waits for the file may read it the moment it appears.
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly) && window->grab().toImage().save(&file, "PNG") &&
            file.commit())
            qInfo().noquote() << "[Main] first screen saved to" << path;
        else
            qWarning().noquote() << "[Main] could not save the first screen to" << path;
    });
    poll->start();
}
