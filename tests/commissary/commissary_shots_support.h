#pragma once

// Pictures of the commissary's screens for a person to look at: the demo's commissary
// officer of store 1, and where the pictures go (support/picture_set.h).
#include "support/demo_commissary_routes.h"
#include "support/picture_set.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QWidget>
#include <gtest/gtest.h>
#include <optional>
#include <string>

inline QString commissaryShotPath(const QString& name) {
    return pictures::folder() + QLatin1Char('/') + name + QStringLiteral(".png");
}

// The looks of the set; the commissary speaks Arabic only, but lays out as the language does.
inline QList<pictures::Look> commissaryShotLooks() {
    QList<pictures::Look> looks;
    for (const pictures::Look& look : pictures::kLooks)
        if (pictures::drawn(look))
            looks << look;
    return looks;
}

// The sizes of the set and the narrow, tall window a sheet was laid out for; that one alone
// outside the full set.
inline QList<QSize> commissaryShotSizes(QSize narrow) {
    QList<QSize> sizes = pictures::fullSet() ? pictures::sizes() : QList<QSize>{};
    sizes << narrow;
    return sizes;
}

// Writes a picture of `window` once its queued work has run; a blank picture fails.
inline void saveCommissaryShot(QWidget* window, const QString& name) {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    const QString path = commissaryShotPath(name);
    ASSERT_TRUE(window->grab().toImage().save(path)) << path.toStdString();
    EXPECT_GT(QFileInfo(path).size(), 2000);
}

// Every token is the commissary officer of store 1.
inline std::optional<DemoEmployee> commissaryOfficer(const std::string&) {
    DemoEmployee who;
    who.userId = 14;
    who.name = "كرار مسؤول العهدة";
    who.role = "commissary_officer";
    who.storeId = 1;
    return who;
}
