/*
 * Shows two text buttons that open the legal pages and builds the addresses of those pages from
 * the site in the settings. Texts and direction are set apart from construction: retranslate()
 * fills in the labels and then calls arrange(), which also runs on each resize, as either change
 * can decide whether the row still fits.
 */
#include "shared/legal_links.h"

#include "design_system/kit_button.h"
#include "l10n/app_tr.h"
#include "platform/settings.h"
#include "shared/async.h"
#include "shared/external_link.h"

#include <QBoxLayout>
#include <QEvent>

namespace {

// The scheme is https whatever the setting says. `path` must start with a slash, or joining it to
// a host gives an invalid address.
QUrl legalPage(const QString& path) {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    // A bare host name parses as a path, which leaves host() empty; toString() then gives the name
    // back.
    const QUrl site = appSettings().legalSite;
    // The setting may hold a bare host name or a whole address; only the host is used.
    url.setHost(site.host().isEmpty() ? site.toString() : site.host());
    url.setPath(path);
    return url;
}

} // namespace

LegalLinks::LegalLinks(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("LegalLinks"));
    layout_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(8);
    privacy_ = new KitButton({}, ButtonVariant::Text, {}, this);
    privacy_->setObjectName(QStringLiteral("LegalPrivacyLink"));
    terms_ = new KitButton({}, ButtonVariant::Text, {}, this);
    terms_->setObjectName(QStringLiteral("LegalTermsLink"));
    // This stretch and the one after the buttons share the spare room equally, which keeps the
    // pair centred.
    layout_->addStretch();
    layout_->addWidget(privacy_, 0, Qt::AlignCenter);
    layout_->addWidget(terms_, 0, Qt::AlignCenter);
    layout_->addStretch();
    // The address is built at the click, so it follows the setting as it is then.
    connect(privacy_, &QPushButton::clicked, this, [this] {
        fireAndForget(openExternalLink(this, privacyPolicyUrl()), "LegalLinks", "open");
    });
    connect(terms_, &QPushButton::clicked, this, [this] {
        fireAndForget(openExternalLink(this, termsOfUseUrl()), "LegalLinks", "open");
    });
    // Needs the layout and both buttons, so it comes last.
    retranslate();
}

QUrl LegalLinks::privacyPolicyUrl() {
    return legalPage(QStringLiteral("/privacy-policy.html"));
}

QUrl LegalLinks::termsOfUseUrl() {
    return legalPage(QStringLiteral("/terms-of-service.html"));
}

void LegalLinks::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void LegalLinks::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

void LegalLinks::retranslate() {
    privacy_->setText(appTr(QStringLiteral("سياسة الخصوصية"), QStringLiteral("Privacy Policy")));
    terms_->setText(appTr(QStringLiteral("شروط الاستخدام"), QStringLiteral("Terms of Use")));
    arrange();
}

void LegalLinks::arrange() {
    // Wraps onto a second line only when the two do not fit side by side.
    const int needed =
        privacy_->sizeHint().width() + terms_->sizeHint().width() + layout_->spacing();
    // With hints of 120 and 100 and a spacing of 8, 228 is needed: a width of 228 keeps the row
    // and 227 stacks it. Before there is a width, the row is kept.
    const auto direction =
        width() > 0 && needed > width() ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    // Resizes come often, so the layout is touched only when the direction really changes.
    if (layout_->direction() != direction)
        layout_->setDirection(direction);
}
