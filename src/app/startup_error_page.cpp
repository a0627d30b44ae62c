#include "app/startup_error_page.h"

#include "design_system/inline_banner.h"
#include "l10n/app_tr.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int kColumnWidth = 560;
constexpr int kMargin = 32;

} // namespace

StartupErrorPage::StartupErrorPage(const QString& detail, QWidget* parent)
    : StartupErrorPage(appTr(QStringLiteral("إعدادات هذا الجهاز لا تسمح بتشغيل كافلورا بأمان."),
                             QStringLiteral("This device's settings do not let Kavlora start "
                                            "safely.")),
                       detail, parent) {}

StartupErrorPage::StartupErrorPage(const QString& reason, const QString& detail, QWidget* parent)
    : QWidget(parent)
    , reason_(reason)
    , detail_(detail) {
    setObjectName(QStringLiteral("StartupErrorPage"));
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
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
    auto* banner = new InlineBanner(BannerKind::Error, reason, this);
    banner->setObjectName(QStringLiteral("StartupErrorMessage"));
    layout->addWidget(banner);
    layout->addSpacing(8);
    // The detail is English whatever the language of the page, and names a variable to set:
    // read left to right, and selectable to copy.
    auto* technical = new QLabel(detail, this);
    technical->setObjectName(QStringLiteral("StartupErrorDetail"));
    technical->setTextFormat(Qt::PlainText);
    technical->setWordWrap(true);
    technical->setLayoutDirection(Qt::LeftToRight);
    technical->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    technical->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont small = technical->font();
    small.setPixelSize(12);
    technical->setFont(small);
    layout->addWidget(technical);
    layout->addStretch();
}

void StartupErrorPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Centred by its side margins rather than by alignment, so the wrapped texts get their
    // height for the width they are actually given.
    const int side = qMax(kMargin, (width() - kColumnWidth) / 2);
    layout()->setContentsMargins(side, kMargin, side, kMargin);
}
