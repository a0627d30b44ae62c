/*
 * Builds the whole security page once, in the constructor, from a report it keeps. The policy card
 * comes first, then a heading, then either one card saying there are no alerts or a card per alert
 * in the report's order. Nothing here rebuilds the widgets, so showing another report takes a new
 * view. The object names give the parts stable handles for lookup.
 */
#include "security/security_center_view.h"

#include "design_system/glass_card.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_icon_view.h"
#include "design_system/reading_alignment.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QLabel* label(const QString& text, QWidget* parent, const QString& name = {}) {
    auto* l = new QLabel(text, parent);
    // Plain text keeps markup in a report's title or description from being rendered; QLabel would
    // otherwise detect rich text by itself.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    if (!name.isEmpty())
        l->setObjectName(name);
    return l;
}

} // namespace

SecurityCenterView::SecurityCenterView(SecurityPolicyReport report, QWidget* parent)
    : QWidget(parent)
    , report_(std::move(report)) {
    // The parameter has been moved from by now, so the body reads report_ only.
    setObjectName(QStringLiteral("SecurityCenterView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* policy = new GlassCard(this);
    policy->setObjectName(QStringLiteral("SecurityPolicyCard"));
    QVBoxLayout* lines = policy->contentLayout();
    lines->setSpacing(8);
    auto* heading = label(QStringLiteral("سياسة العمل دون اتصال"), policy,
                          QStringLiteral("SecurityPolicyHeading"));
    // The label's own font is copied and changed, which keeps its family and other attributes.
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPixelSize(16);
    heading->setFont(bold);
    lines->addWidget(heading);
    // The number is wrapped as a left-to-right run so that its digits keep their place inside the
    // right-to-left sentence. A period of 72 puts 72 between the Arabic label and the word for
    // hours.
    lines->addWidget(label(
        QStringLiteral("فترة السماح دون اتصال: ") +
            leftToRightRun(QString::number(report_.offlineGracePeriodHours), Qt::RightToLeft) +
            QStringLiteral(" ساعة"),
        policy, QStringLiteral("SecurityGracePeriod")));
    lines->addWidget(
        label(QStringLiteral("الرفع المستقل متاح: ") +
                  (report_.independentUploadAllowed ? QStringLiteral("نعم") : QStringLiteral("لا")),
              policy, QStringLiteral("SecurityIndependentUpload")));
    // The off state has its own wording here instead of the plain "no" used in the line above.
    lines->addWidget(label(QStringLiteral("حظر الحضور عند التنبيه: ") +
                               (report_.blockingAttendanceOnAlert ? QStringLiteral("نعم")
                                                                  : QStringLiteral("معطل (آمن)")),
                           policy, QStringLiteral("SecurityBlocking")));
    column->addWidget(policy);

    auto* alertsHeading = label(QStringLiteral("تنبيهات المحطة والأمان"), this,
                                QStringLiteral("SecurityAlertsHeading"));
    QFont headingFont = alertsHeading->font();
    headingFont.setBold(true);
    alertsHeading->setFont(headingFont);
    column->addWidget(alertsHeading);

    if (report_.alerts.isEmpty()) {
        auto* none = new GlassCard(this);
        none->setObjectName(QStringLiteral("SecurityNoAlerts"));
        none->contentLayout()->addWidget(
            label(QStringLiteral("لا توجد تنبيهات أمنية حاليًا. النظام يعمل بصورة طبيعية."), none));
        column->addWidget(none);
    }
    // Alert cards and their parts share the same object names, so a lookup by name can match
    // several. With an empty list this loop adds nothing after the card above.
    for (const SecurityAlertItem& alert : report_.alerts) {
        auto* card = new GlassCard(this);
        card->setObjectName(QStringLiteral("SecurityAlert"));
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        auto* icon = new KitIconView(
            alert.isWarning() ? QStringLiteral("warning") : QStringLiteral("info"), 24, card);
        icon->setObjectName(QStringLiteral("SecurityAlertIcon"));
        // fromRgba keeps the alpha channel of the colour value, which the QColor constructor
        // taking a QRgb would ignore.
        icon->setColor(
            QColor::fromRgba(alert.isWarning() ? KitColors::amberAccent : KitColors::cyanAccent));
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(label(alert.title, card, QStringLiteral("SecurityAlertTitle")));
        auto* description =
            label(alert.description, card, QStringLiteral("SecurityAlertDescription"));
        description->setProperty("kitRole", QStringLiteral("muted"));
        texts->addWidget(description);
        // The stretch of 1 gives the texts all the width the icon leaves, so long descriptions
        // wrap there.
        row->addLayout(texts, 1);
        card->contentLayout()->addLayout(row);
        column->addWidget(card);
    }
    // Takes up the spare height at the end, so the cards stay together at the top.
    column->addStretch();
}
