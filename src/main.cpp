#include "main.h"

#include "app/kavelora_app.h"
#include "app/startup_error_page.h"
#include "design_system/kavelora_theme.h"
#include "l10n/app_tr.h"
#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "platform/secure_storage.h"
#include "platform/settings.h"

#include <QApplication>
#include <QDebug>
#include <QDir>

QWidget* createKaveloraApplication(MethodMessenger* chrome, QWidget* parent) {
    std::shared_ptr<Preferences> preferences;
    try {
        preferences = Preferences::open(
            QDir(appPaths::applicationSupport()).filePath(QStringLiteral("preferences.json")));
        std::shared_ptr<SecureStorage> secure = openSecureStorage(appSettings());
        return new KaveloraApp(std::move(preferences), std::move(secure), chrome, parent);
    } catch (const std::exception& error) {
        // Without a safe place for the session the app must not run: say why instead.
        const QString message = QString::fromUtf8(error.what());
        qWarning().noquote() << "[Main] start error:" << message;
        QString language = QStringLiteral("ar");
        if (preferences)
            language = normalizedLanguage(
                preferences->getString(QString::fromLatin1(KaveloraApp::kLanguageKey))
                    .value_or(language));
        setAppLanguage(language);
        if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance()))
            applyKaveloraTheme(application, ThemeMode::Light, language);
        return new StartupErrorPage(message, parent);
    }
}
