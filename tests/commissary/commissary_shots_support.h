#pragma once

// Pictures of the commissary's screens for a person to look at: the demo's commissary
// officer of store 1, and where the pictures go.
#include "support/demo_commissary_routes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QWidget>
#include <gtest/gtest.h>
#include <optional>
#include <string>

inline QString commissaryShotPath(const QString& name) {
    QString base = qEnvironmentVariable("KAVELORA_TEST_OUTPUT");
    if (base.isEmpty())
        base = QDir::tempPath() + QStringLiteral("/kavelora-test-output");
    const QString dir = base + QStringLiteral("/screens");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name + QStringLiteral(".png");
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
