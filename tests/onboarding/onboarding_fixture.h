#pragma once

// What the onboarding tests share: the loopback fake as the platform (default service)
// origin, the settings put back afterwards (other tests of this binary keep their own
// platform host), English texts, and a shown page navigator.
#include "app/page_navigator.h"
#include "l10n/app_tr.h"
#include "platform/secure_storage.h"
#include "platform/settings.h"
#include "support/app_harness.h"
#include "support/fake_service.h"

#include <QLabel>
#include <gtest/gtest.h>
#include <memory>

class OnboardingTest : public ::testing::Test {
protected:
    FakeService service;
    std::shared_ptr<MemorySecureStorage> secure = std::make_shared<MemorySecureStorage>();
    PageNavigator navigator;
    Settings savedSettings;

    void SetUp() override {
        savedSettings = appSettings();
        harness::useServiceOrigin(service.origin());
        setAppLanguage(QStringLiteral("en"));
        navigator.setHome(new QLabel(QStringLiteral("home")));
        navigator.resize(700, 900);
        navigator.show();
    }

    void TearDown() override {
        setAppLanguage(QStringLiteral("ar"));
        setAppSettings(savedSettings);
    }

    std::optional<QString> tracking() const {
        return secure->read(QStringLiteral("kavelora.store_application_tracking"));
    }
};
