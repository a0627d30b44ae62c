#include "design_system/inline_banner.h"

#include "design_system/glass_page.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_icon_view.h"
#include "design_system/reading_alignment.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {

QString defaultIcon(BannerKind kind) {
    switch (kind) {
    case BannerKind::Error:
        return QStringLiteral("error");
    case BannerKind::Warning:
        return QStringLiteral("hourglass");
    case BannerKind::Success:
        return QStringLiteral("check_circle");
    case BannerKind::Info:
        break;
    }
    return QStringLiteral("info");
}

} // namespace

InlineBanner::InlineBanner(BannerKind kind, const QString& message, QWidget* parent)
    : QWidget(parent)
    , kind_(kind) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    icon_ = new KitIconView({}, 20, this);
    row->addWidget(icon_, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    title_->setVisible(false);
    alignToReading(title_);
    message_ = new QLabel(message, this);
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    alignToReading(message_);
    texts->addWidget(title_);
    texts->addWidget(message_);
    row->addLayout(texts, 1);
    refresh();
}

void InlineBanner::setKind(BannerKind kind) {
    kind_ = kind;
    refresh();
}

void InlineBanner::setMessage(const QString& message) {
    message_->setText(message);
    fitHeight();
}
QString InlineBanner::message() const {
    return message_->text();
}

void InlineBanner::setTitle(const QString& title) {
    title_->setText(title);
    title_->setVisible(!title.isEmpty());
    fitHeight();
}

QString InlineBanner::title() const {
    return title_->text();
}

void InlineBanner::setIconName(const QString& name) {
    iconOverride_ = name;
    refresh();
}

void InlineBanner::setAccent(const QColor& accent) {
    accentOverride_ = accent;
    refresh();
}

QColor InlineBanner::accentFor(BannerKind kind, bool dark) {
    switch (kind) {
    case BannerKind::Error:
        return QColor::fromRgba(dark ? 0xFFFF6B6B : 0xFFDC2626);
    case BannerKind::Warning:
        return QColor::fromRgba(KitColors::amber);
    case BannerKind::Success:
        return QColor::fromRgba(KitColors::green);
    case BannerKind::Info:
        break;
    }
    return kaveloraTheme(dark ? ThemeMode::Dark : ThemeMode::Light).primary;
}

QColor InlineBanner::accent() const {
    return accentOverride_.isValid() ? followTheme(accentOverride_, this)
                                     : accentFor(kind_, themeFor(this).dark());
}

void InlineBanner::refresh() {
    if (refreshing_)
        return;
    refreshing_ = true;
    const KaveloraTheme& theme = themeFor(this);
    const QColor a = accent();
    icon_->setIconName(iconOverride_.isEmpty() ? defaultIcon(kind_) : iconOverride_);
    icon_->setColor(a);

    QFont titleFont = font();
    titleFont.setBold(true);
    title_->setFont(titleFont);
    setTextColor(title_, a);

    // An error reads in its red throughout; the other boxes keep their text in the body colour.
    QFont messageFont = font();
    messageFont.setPixelSize(13);
    messageFont.setWeight(kind_ == BannerKind::Error ? QFont::DemiBold : QFont::Normal);
    message_->setFont(messageFont);
    setTextColor(message_, kind_ == BannerKind::Error ? a : theme.onSurface);
    refreshing_ = false;
    fitHeight();
    update();
}

int InlineBanner::preferredWidth() const {
    int textWidth = 0;
    for (const QLabel* label : {title_, message_}) {
        if (label == title_ && label->isHidden())
            continue;
        for (const QString& line : label->text().split(QLatin1Char('\n')))
            textWidth = qMax(textWidth, label->fontMetrics().horizontalAdvance(line) + 1);
    }
    const QMargins margins = layout()->contentsMargins();
    const int natural = margins.left() + margins.right() + icon_->sizeHint().width() +
                        layout()->spacing() + textWidth;
    return qMin(qMax(natural, QWidget::sizeHint().width()), maximumWidth());
}

// The layout's own hint is a wrapped guess at some width, and the vertical policy caps the
// height at the hint: a longer text was cut at top and bottom. So the hint is as wide as the
// text on one line (within the maximum width, which a centred banner then gets), and as tall
// as the text at the width the banner has once it has one.
QSize InlineBanner::sizeHint() const {
    const int width = preferredWidth();
    return {width, heightForWidth(testAttribute(Qt::WA_Resized) ? this->width() : width)};
}

void InlineBanner::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (event->oldSize().width() != event->size().width())
        fitHeight();
}

void InlineBanner::fitHeight() {
    // A layout that centres the banner asks for its height at the full width of the layout,
    // then narrows it to its hint; the height its text needs at the width it got is therefore
    // held as its minimum. A new width or text may need another height either way.
    if (testAttribute(Qt::WA_Resized) && width() > 0) {
        // The nested column keeps its cached height until the next layout pass: drop it.
        for (QLayout* inner : layout()->findChildren<QLayout*>())
            inner->invalidate();
        layout()->invalidate();
        const int needed = heightForWidth(width());
        if (needed > 0 && needed != minimumHeight())
            setMinimumHeight(needed);
    }
    updateGeometry();
}

void InlineBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = themeFor(this).dark();
    const QColor a = accent();
    painter.setPen(QPen(KaveloraTheme::withOpacity(a, 0.30), 1));
    painter.setBrush(KaveloraTheme::withOpacity(a, dark ? 0.20 : 0.08));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

void InlineBanner::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange ||
        event->type() == QEvent::StyleChange)
        refresh();
}

void InlineBanner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    revealError();
}

void InlineBanner::revealError() {
    // Screens show an error box anew for every failure (the next attempt hides it first).
    if (kind_ != BannerKind::Error || message_->text().isEmpty())
        return;
    if (GlassPage* page = GlassPage::pageOf(this))
        page->bringIntoView(this);
}
