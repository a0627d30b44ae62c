#pragma once

// Which looks the picture tests draw and where the pictures go. KAVELORA_PICTURES names a
// folder: then every language in both appearances at the desktop's default and smallest
// window sizes is drawn into it. Without it the tests draw a small subset into the test
// output, so the checks they make along the way still run in every build at little cost.
#include "design_system/kavelora_theme.h"

#include <QDir>
#include <QList>
#include <QSize>
#include <QString>
#include <string>

namespace pictures {

struct Look {
    const char* language;
    ThemeMode mode;
    std::string name() const {
        return std::string(language) + (mode == ThemeMode::Dark ? "_dark" : "_light");
    }
    QString qname() const { return QString::fromStdString(name()); }
};

inline const Look kLooks[] = {{"ar", ThemeMode::Light}, {"ar", ThemeMode::Dark},
                              {"en", ThemeMode::Light}, {"en", ThemeMode::Dark},
                              {"ur", ThemeMode::Light}, {"ur", ThemeMode::Dark}};

inline const QSize kSizes[] = {{1280, 720}, {900, 620}};

inline bool fullSet() {
    return !qEnvironmentVariableIsEmpty("KAVELORA_PICTURES");
}

// The subset: Arabic in the light appearance, English in the dark one, Urdu not (it lays out
// as Arabic does; the full set shows it).
inline bool drawn(const Look& look) {
    if (fullSet())
        return true;
    const std::string language = look.language;
    return (language == "ar" && look.mode == ThemeMode::Light) ||
           (language == "en" && look.mode == ThemeMode::Dark);
}

// Both sizes in the full set; the smallest window alone otherwise, where faults show first.
inline QList<QSize> sizes() {
    if (fullSet())
        return {kSizes[0], kSizes[1]};
    return {kSizes[1]};
}

inline QString folder() {
    QString base = qEnvironmentVariable("KAVELORA_PICTURES");
    if (base.isEmpty()) {
        base = qEnvironmentVariable("KAVELORA_TEST_OUTPUT");
        if (base.isEmpty())
            base = QDir::tempPath() + QStringLiteral("/kavelora-test-output");
        base += QStringLiteral("/screens");
    }
    QDir().mkpath(base);
    return base;
}

// "<folder>/<page>-<look>-<width>x<height>.png".
inline QString path(const QString& page, const Look& look, QSize size) {
    return folder() + QStringLiteral("/%1-%2-%3x%4.png")
                          .arg(page, look.qname())
                          .arg(size.width())
                          .arg(size.height());
}

} // namespace pictures
