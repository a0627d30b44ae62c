#include "app/startup_error_page.h"

#include "design_system/inline_banner.h"
#include "l10n/app_tr.h"

#include <QLabel>
#include <QVBoxLayout>

StartupErrorPage::StartupErrorPage(const QString& message, QWidget* parent)
    : QWidget(parent)
    , message_(message) {
    setObjectName(QStringLiteral("StartupErrorPage"));
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->addStretch();
    auto* title = new QLabel(
        appTr(QStringLiteral("تعذّر تشغيل كافلورا"), QStringLiteral("Kavlora could not start")),
        this);
    title->setObjectName(QStringLiteral("StartupErrorTitle"));
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setPixelSize(20);
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);
    layout->addSpacing(16);
    // The reason comes from the platform layer, in English; it names what to change.
    auto* banner = new InlineBanner(BannerKind::Error, message, this);
    banner->setObjectName(QStringLiteral("StartupErrorMessage"));
    banner->setMaximumWidth(560);
    layout->addWidget(banner, 0, Qt::AlignHCenter);
    layout->addStretch();
}
