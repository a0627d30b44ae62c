/*
 * Swaps a Qt translator in and out of the running application, so the texts of Qt's own widgets
 * follow the chosen language. One process-wide record keeps the translator and the language last
 * applied, and a call that would change neither returns early.
 */
#include "l10n/qt_texts.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace {

struct Loaded {
    std::unique_ptr<QTranslator> translator;
    QString language;
};

Loaded& loaded() {
    static Loaded state;
    return state;
}

// Qt's installed translations first, then a "translations" folder beside the program, where
// a Windows installation keeps them.
std::unique_ptr<QTranslator> loadArabic() {
    auto translator = std::make_unique<QTranslator>();
    const QStringList folders = {
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations"))};
    for (const QString& folder : folders)
        if (translator->load(QStringLiteral("qtbase_ar"), folder))
            return translator;
    qWarning().noquote() << "[QtTexts] qtbase_ar was not found in" << folders.join(", ")
                         << "- Qt's own texts stay English";
    return nullptr;
}

} // namespace

bool applyQtTexts(const QString& language) {
    Loaded& state = loaded();
    // "en" and "ur" both become the null string the record starts with, so a first call with
    // either, or a switch between them, loads nothing.
    const QString wanted = language == QLatin1String("ar") ? language : QString();
    if (state.language == wanted)
        return state.translator != nullptr;
    if (state.translator) {
        // Qt holds only a raw pointer, so it lets go before the object is destroyed.
        QCoreApplication::removeTranslator(state.translator.get());
        state.translator.reset();
    }
    // Recorded before the load: a missing qtbase_ar is not searched for again on each repeated
    // "ar".
    state.language = wanted;
    if (!wanted.isEmpty() && QCoreApplication::instance()) {
        state.translator = loadArabic();
        if (state.translator)
            QCoreApplication::installTranslator(state.translator.get());
    }
    return state.translator != nullptr;
}
