/*
 * Builds the commissary's statistics screen: a purchasing page and a dispatch page drawn from one
 * analytics snapshot, under pill tabs, period chips and an export button. CommissaryAnalyticsView
 * keeps the chosen period and sub-tab and passes taps on through callbacks; it loads no figures
 * itself. Both pages take their data in the constructor and build their whole content anew when
 * the desktop layout switches on or off. Long lists use one function that makes an empty card and
 * another that fills it by object name, since cards are reused while scrolling. Tapping a driver
 * opens a modal sheet filled from manifests the dispatch page already holds.
 */
#include "commissary/commissary_analytics_view.h"

#include "commissary/commissary_modal.h"
#include "commissary/commissary_sheet_parts.h"
#include "design_system/choice_chip.h"
#include "design_system/date_picker.h"
#include "design_system/elided_label.h"
#include "design_system/glass_card.h"
#include "design_system/glass_icon_button.h"
#include "design_system/glass_tab_bar.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_icons.h"
#include "design_system/kit_list_view.h"
#include "design_system/kit_record_model.h"
#include "design_system/linear_progress.h"
#include "design_system/reading_alignment.h"
#include "design_system/sideways_row.h"
#include "shared/async.h"
#include "shared/whole_numbers.h"

#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The values are 0xAARRGGBB. fromRgba() takes the alpha from the top byte, so the leading FF is
// what makes these colours opaque.
const QColor kGreen = QColor::fromRgba(0xFF10B981);
const QColor kRed = QColor::fromRgba(0xFFEF4444);
const QColor kSky = QColor::fromRgba(0xFF0284C7);
const QColor kOrange = QColor::fromRgba(0xFFD97706);
const QColor kBlue = QColor::fromRgba(0xFF3B82F6);
const QColor kAmber = QColor::fromRgba(0xFFF59E0B);

// The key is compared with the keys of byType and with a record's type. The row label names the
// progress row, the card label the invoice card.
struct ProcurementType {
    const char* key;
    const char* rowLabel;
    QRgb color;
    const char* cardLabel;
};
// The progress rows follow the order of this table, one for each entry. A type that is not listed
// here gets no row, and an invoice card shows its raw key instead of a label.
const ProcurementType kTypes[] = {
    {"scheduled_monthly", "مسواك شهري دوري (أساسي)", 0xFF10B981, "مسواك شهري دوري"},
    {"direct_market", "سوق محلي مباشر", 0xFF0284C7, "سوق محلي مباشر"},
    {"emergency_daily", "مشتريات طارئة وتكميلية", 0xFFF59E0B, "شراء طارئ وتكميلي"},
};

// The value goes to onPeriodChanged and is compared with the selected period. The label is only
// shown.
struct Period {
    const char* value;
    const char* label;
};
// No value here may contain a hyphen: renderChips() takes a hyphen as the mark of a specific day
// and would write the value on the day chip.
const Period kPeriods[] = {
    {"all", "الكل 🌐"},        {"today", "اليوم ☀️"},         {"yesterday", "أمس ⏳"},
    {"week", "آخر 7 أيام 📅"}, {"month", "هذا الشهر 🗓️"},
};

using commissarySheet::ltr;

// Only the digits go through ltr(); the currency stays outside. 1250000 gives "1,250,000" followed
// by the currency.
QString money(qint64 amount) {
    return ltr(formatNumber(amount)) + QStringLiteral(" د.ع");
}

using commissarySheet::rgba;

using commissarySheet::textLabel;

// No colour is set here: the label is only marked through the kitRole property, and its look is
// left to whatever reads that property.
QLabel* mutedLabel(const QString& text, QWidget* parent, int pixelSize = 12) {
    QLabel* label = textLabel(text, parent, false, pixelSize);
    label->setProperty("kitRole", QStringLiteral("muted"));
    return label;
}

// The parent must not be null, as its layout direction and pixel ratio are read here. The pixmap
// is drawn once with them, so a later change of either does not redraw the icon.
QLabel* iconLabel(const QString& name, const QColor& color, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(
        kitIconPixmap(name, color, size, parent->layoutDirection(), parent->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

// A bold line that ends in an ellipsis where it does not fit.
ElidedLabel* oneLineLabel(const QString& text, QWidget* parent, int pixelSize) {
    auto* label = new ElidedLabel(text, parent);
    commissarySheet::setTitleLook(label, pixelSize);
    return label;
}

// The text has the full colour and the fill is the same colour at 15% opacity. The style is fixed
// when the chip is made, so code that reuses a chip changes its text alone. Plain text format
// keeps received names from being read as markup.
QLabel* chipLabel(const QString& text, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 9px; "
                                        "padding: 2px 9px; font-weight: bold; }")
                             .arg(rgba(color, 0.15), color.name()));
    return label;
}

// Used both as a widget in a page's column and as a list row of its own, hence the centring and
// word wrap set here.
QLabel* noData(const QString& text, QWidget* parent) {
    QLabel* label = mutedLabel(text, parent, 14);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setObjectName(QStringLiteral("AnalyticsNoData"));
    return label;
}

// A value of a raw map as received: a text as it is, a number in its own form.
QString rawText(const Json& row, const char* key, const char* fallback = "0") {
    // An absent key and a null value are treated alike and give the fallback.
    const auto it = row.find(key);
    if (it == row.end() || it->is_null())
        return QString::fromUtf8(fallback);
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    // dump() writes the value as JSON: 12 gives "12" and 3.5 gives "3.5", without rounding or
    // digit grouping.
    return QString::fromStdString(it->dump());
}

// Stricter than rawText(): a value that is not a string counts as no name, so each caller can put
// in its own wording. An empty string still counts as a name and is returned.
std::optional<QString> rawName(const Json& row, const char* key) {
    const auto it = row.find(key);
    if (it == row.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// A scrolling page of one column, replaced as a whole when the layout changes.
QWidget* scrollingColumn(QWidget* owner, QVBoxLayout* layout, QVBoxLayout** column) {
    // The caller receives the page as the result and the column to fill through the last
    // parameter. The column belongs to the scrolled body, so column->parentWidget() is the right
    // parent for what goes into it.
    auto* scroll = new QScrollArea(owner);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    // The body starts without a parent; setWidget() below hands it to the scroll area, which then
    // owns it.
    auto* body = new QWidget;
    body->setAutoFillBackground(false);
    *column = new QVBoxLayout(body);
    (*column)->setContentsMargins(0, 4, 0, 16);
    (*column)->setSpacing(12);
    scroll->setWidget(body);
    layout->addWidget(scroll);
    // A child made after its parent became visible starts out hidden. rebuild() can run on a
    // visible tab, so the page is shown explicitly.
    scroll->show();
    return scroll;
}

// On desktop all cards share one row; otherwise they fill two columns from the start. Four cards
// then land in cells (0,0), (0,1), (1,0) and (1,1), so the order of the list decides the place.
void addMetrics(QVBoxLayout* column, QWidget* parent, bool desktop, QList<MetricCard*> cards) {
    auto* grid = new QGridLayout;
    grid->setSpacing(10);
    for (int i = 0; i < cards.size(); ++i) {
        // The cards arrive without a parent and the grid belongs to no widget yet, so nothing owns
        // them until this call.
        cards[i]->setParent(parent);
        if (desktop)
            grid->addWidget(cards[i], 0, i);
        else
            grid->addWidget(cards[i], i / 2, i % 2);
    }
    column->addLayout(grid);
}

GlassCard* framedBox(QWidget* parent) {
    auto* box = new GlassCard(parent);
    box->contentLayout()->setSpacing(8);
    return box;
}

// A row of the dispatch page's list.
struct DispatchRow {
    // The values double as indices into the card kinds that DispatchAnalyticsTab::rebuild() fills,
    // and they are part of each row's key. A new kind needs a larger vector and an entry of its
    // own there.
    enum Kind { DriversHeading, Driver, ManifestsHeading, NoManifests, Manifest };
    Kind kind;
    // Zero for the headings and the empty notice, where it only completes the row's key.
    int index; // into "by_driver" or the recent manifests
};

// A record of a list with its place, which keys its card: the lists are shown as received,
// repeats included.
template <class T> struct Numbered {
    int n = 0;
    T value;
};

// Each record is a copy of a value plus its position, so the source list need not outlive the
// call. Values A, B, A get the keys 0, 1 and 2, which gives the repeated A a card of its own. The
// parent owns the model.
template <class T>
KitRecordModel<Numbered<T>>* numberedModel(const QList<T>& values, QObject* parent) {
    auto* model = new KitRecordModel<Numbered<T>>(
        [](const Numbered<T>& row) { return QVariant::fromValue(row.n); }, parent);
    QVector<Numbered<T>> rows;
    rows.reserve(values.size());
    for (int i = 0; i < values.size(); ++i)
        rows.append({i, values.at(i)});
    model->setRecords(std::move(rows));
    return model;
}

// A scrolling page whose figures (in `column`) scroll above the record cards, of which only
// those on screen are built; replaced as a whole when the layout changes.
KitListView* listPage(QWidget* owner, QVBoxLayout* layout, QVBoxLayout** column) {
    auto* list = new KitListView(owner);
    // The outer space is set on the list, which is why the column below has no margins of its own;
    // with both, the gap above the figures would double.
    list->setContentMargins(QMargins(0, 4, 0, 16));
    list->setSpacing(12, 12);
    auto* body = new QWidget;
    body->setAutoFillBackground(false);
    *column = new QVBoxLayout(body);
    (*column)->setContentsMargins(0, 0, 0, 0);
    (*column)->setSpacing(12);
    // The body was made without a parent and is handed over here as the part above the cards.
    list->setHeader(body);
    layout->addWidget(list);
    list->show();
    return list;
}

// The stops are names in either script ("Airport 2"): each keeps its own direction.
QString routeText(const CommissaryManifest& m) {
    return QStringLiteral("من: ") + isolatedRun(m.sourceName, Qt::RightToLeft) +
           QStringLiteral(" ← إلى: ") + isolatedRun(m.destinationName, Qt::RightToLeft);
}

// Makes the card without any data. bindManifestCard() looks up the labels by the object names
// given here and uses the result without a null check, so the names in both functions must stay
// the same.
QWidget* manifestCard(QWidget* parent) {
    auto* card = new GlassCard(parent);
    card->setObjectName(QStringLiteral("AnalyticsManifestCard"));
    QVBoxLayout* c = card->contentLayout();
    auto* head = new QHBoxLayout;
    QLabel* number = textLabel({}, card, true, 14);
    number->setObjectName(QStringLiteral("AnalyticsManifestNumber"));
    head->addWidget(number, 1);
    head->addWidget(new ManifestStatusBadge({}, card));
    c->addLayout(head);
    QLabel* route = mutedLabel({}, card);
    route->setObjectName(QStringLiteral("AnalyticsManifestRoute"));
    c->addWidget(route);
    QLabel* driver = mutedLabel({}, card);
    driver->setObjectName(QStringLiteral("AnalyticsManifestDriver"));
    c->addWidget(driver);
    return card;
}

// A card may have shown another manifest before, so each part that depends on the record is set
// again, also when the record has nothing for it.
void bindManifestCard(QWidget* card, const CommissaryManifest& m) {
    card->findChild<QLabel*>(QStringLiteral("AnalyticsManifestNumber"))->setText(m.manifestNo);
    // Found by its type instead of a name, which works because the card holds a single badge.
    card->findChild<ManifestStatusBadge*>()->setStatus(m.status);
    card->findChild<QLabel*>(QStringLiteral("AnalyticsManifestRoute"))->setText(routeText(m));
    auto* driver = card->findChild<QLabel*>(QStringLiteral("AnalyticsManifestDriver"));
    // Without a driver the line is hidden and also emptied, so a reused card keeps no name from
    // its previous manifest.
    driver->setVisible(m.driverName.has_value());
    driver->setText(m.driverName ? QStringLiteral("السائق المسؤول: ") + *m.driverName : QString());
}

} // namespace

// Groups the digits in threes and puts the sign back at the end, so the minus is not counted as a
// digit: -1234567 becomes "-1,234,567" and 999 stays "999".
QString formatNumber(qint64 n) {
    // The digits of the number's own text: -n overflows for the lowest qint64.
    const bool negative = n < 0;
    const QString whole = QString::number(n);
    const QString digits = negative ? whole.mid(1) : whole;
    QString out;
    for (int i = 0; i < digits.size(); ++i) {
        // The number of digits from this one to the end. A comma goes before a digit when that
        // number divides by three: in 1234567 before the 2 (six left) and the 5 (three left). The
        // test for i > 0 keeps 123456 from starting with a comma.
        const int after = int(digits.size()) - i;
        if (i > 0 && after % 3 == 0)
            out += QLatin1Char(',');
        out += digits[i];
    }
    return negative ? QStringLiteral("-") + out : out;
}

// A total below one gives a fraction of zero, which avoids dividing by zero. The fraction is not
// limited to one: a count of 3 out of 2 gives 1.5 and 150 percent.
TypeProgress typeProgress(qint64 count, qint64 total) {
    TypeProgress p;
    p.fraction = total >= 1 ? double(count) / double(total) : 0;
    // Adding a half before floor() rounds halves up: 1 of 8 is 12.5 and becomes 13. The percent is
    // optional and may hold no value, a case percentText() handles.
    p.percent = wholeNumbers::checked(std::floor(p.fraction * 100 + 0.5));
    return p;
}

namespace {

// Where the optional percent is empty, the same rounded figure is worked out again from the
// fraction and written directly as text, so a percentage is still shown.
QString percentText(const TypeProgress& p) {
    if (p.percent)
        return QString::number(*p.percent);
    return wholeNumbers::text(std::floor(p.fraction * 100 + 0.5));
}

} // namespace

// A status missing from the map counts as zero. Other statuses, such as "dispatched", go into none
// of these counts, so together they need not reach totalManifests.
DispatchCounts dispatchCounts(const CommissaryAnalytics& analytics) {
    DispatchCounts c;
    c.inTransit = analytics.byStatus.value(QStringLiteral("in_transit"), 0);
    c.receivedClean = analytics.byStatus.value(QStringLiteral("received_clean"), 0);
    c.completed = analytics.byStatus.value(QStringLiteral("completed"), 0);
    c.variance = analytics.byStatus.value(QStringLiteral("received_with_variance"), 0);
    return c;
}

// The total named in the sentence covers received shipments alone, so those in transit are left
// out. With 5 received clean, 3 completed and 2 with variance it reads 2 out of 10.
QString dispatchVarianceText(const DispatchCounts& counts) {
    if (counts.variance == 0)
        return QStringLiteral("دقة تسليم مثالية (100% مطابقة تامة بدون أي عجز)");
    return QStringLiteral("مؤشر الفوارق: مسجل ") + ltr(counts.variance) +
           QStringLiteral(" شحنة بها فوارق من أصل ") +
           ltr(wholeNumbers::sumText({counts.receivedClean, counts.completed, counts.variance})) +
           QStringLiteral(" استلام");
}

// A supplier without a total shows as zero money instead of an empty label.
QString supplierTotalText(const Json& supplier) {
    const auto it = supplier.find("total_amount");
    return money(it == supplier.end() ? 0 : toInt(*it));
}

// The result is more than a title: driverTrips() matches manifests against it, so a change to the
// fallback word also changes which trips are found for a driver without a name.
QString driverRowName(const Json& driver) {
    return rawName(driver, "driver_name").value_or(QStringLiteral("السائق"));
}

// Trips are matched by the exact driver name, not by an id. The caller joins two lists that may
// hold the same manifest, so ids already taken are skipped: ids 7, 9, 7 give 7 and 9. The first
// copy wins and the order is kept.
QList<CommissaryManifest> driverTrips(const Json& driver,
                                      const QList<CommissaryManifest>& manifests) {
    const QString name = driverRowName(driver);
    QList<CommissaryManifest> trips;
    QSet<qint64> seen;
    for (const CommissaryManifest& m : manifests) {
        // A manifest without a driver belongs to nobody, even when the driver's own name is
        // missing.
        if (!m.driverName || *m.driverName != name || seen.contains(m.id))
            continue;
        seen.insert(m.id);
        trips.append(m);
    }
    return trips;
}

// Looks beyond the status: a line with a surplus, a shortage or damaged goods is enough. A
// "completed" manifest with one damaged unit therefore counts as having a variance.
bool tripHasVariance(const CommissaryManifest& manifest) {
    if (manifest.status == QLatin1String("received_with_variance"))
        return true;
    for (const CommissaryManifestItem& line : manifest.items)
        if (line.variance != 0 || line.quantityDamaged > 0)
            return true;
    return false;
}

// Cuts the text after the minutes: "2024-05-01T10:30:00" becomes "2024-05-01T10:30". Nothing is
// parsed or moved to another time zone, and a shorter text comes back whole.
QString tripTimeText(const QString& createdAt) {
    return createdAt.left(16);
}

// Month and day are padded to two digits, so 5 March 2024 gives "2024-03-05". The hyphens matter
// to renderChips(), which recognises a chosen day by them.
QString dayPeriodText(QDate day) {
    return QString::number(day.year()) + QLatin1Char('-') +
           QStringLiteral("%1").arg(day.month(), 2, 10, QLatin1Char('0')) + QLatin1Char('-') +
           QStringLiteral("%1").arg(day.day(), 2, 10, QLatin1Char('0'));
}

// The title and the value both cut off with an ellipsis, so a card can be narrower than its texts.
// The parent may be left out, since addMetrics() sets it later.
MetricCard::MetricCard(const QString& title, const QString& value, const QString& icon,
                       const QColor& color, bool isDark, QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("MetricCard"));
    // The selector is the class, not the object name. That keeps the border off the labels inside
    // and lets the style hold when a card is given another object name, as the in-transit card is.
    setStyleSheet(
        QStringLiteral("MetricCard { background: %1; border: 1px solid %2; "
                       "border-radius: 16px; }")
            .arg(isDark ? QStringLiteral("#1E1E2A") : rgba(color, 0.08), rgba(color, 0.35)));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(6);
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    head->addWidget(iconLabel(icon, color, 18, this));
    title_ = oneLineLabel(title, this, 12);
    title_->setObjectName(QStringLiteral("MetricTitle"));
    setTextColor(title_, color);
    title_->setMinimumWidth(10);
    // With the Ignored policy the layout disregards the title's natural width. A long title is
    // then shortened instead of widening its card and pushing the others in the row.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    head->addWidget(title_, 1);
    column->addLayout(head);
    value_ = oneLineLabel(value, this, 18);
    value_->setObjectName(QStringLiteral("MetricValue"));
    // The same reason as for the title: a very large amount must not stretch the grid.
    value_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(value_);
}

SectionHeader::SectionHeader(const QString& title, const QString& icon, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("SectionHeader"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 0);
    row->setSpacing(8);
    // The theme colour is read once and drawn into the pixmap, so the icon keeps it until the
    // header is made again.
    row->addWidget(iconLabel(icon, themeFor(this).primary, 20, this));
    title_ = textLabel(title, this, true, 15);
    row->addWidget(title_, 1);
}

// The progress is computed once and feeds both the text and the bar, so the two cannot disagree.
TypeProgressRow::TypeProgressRow(const QString& label, qint64 count, qint64 total,
                                 const QColor& color, QWidget* parent)
    : QWidget(parent)
    , progress_(typeProgress(count, total)) {
    setObjectName(QStringLiteral("TypeProgressRow"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->addWidget(textLabel(label, this, false, 13), 1);
    // The count and the percentage go through ltr() separately, with the Arabic word between them.
    // A count of 3 out of 8 reads 3 and 38%, as 37.5 rounds up.
    count_ = textLabel(ltr(count) + QStringLiteral(" فاتورة (") +
                           ltr(percentText(progress_) + QLatin1Char('%')) + QLatin1Char(')'),
                       this, true, 13);
    count_->setObjectName(QStringLiteral("TypeProgressCount"));
    setTextColor(count_, color);
    row->addWidget(count_);
    column->addLayout(row);
    bar_ = new LinearProgress(this);
    bar_->setColor(color);
    // The bar fills up to the whole; the percentage above says how far beyond.
    bar_->setValue(qBound(0.0, progress_.fraction, 1.0));
    column->addWidget(bar_);
}

// The card functions pass an empty status, which gives an empty grey badge until the card is bound
// to a record.
ManifestStatusBadge::ManifestStatusBadge(const QString& status, QWidget* parent)
    : QLabel(parent) {
    setObjectName(QStringLiteral("ManifestStatusBadge"));
    setTextFormat(Qt::PlainText);
    setStatus(status);
}

// The defaults stand for a status that is not known here: its raw text is shown in grey, so a new
// status stays visible without a label. "received_clean" and "completed" share one label and
// colour.
void ManifestStatusBadge::setStatus(const QString& status) {
    QString label = status;
    QRgb text = 0xFF424242;
    QRgb fill = 0xFF9E9E9E;
    if (status == QLatin1String("dispatched")) {
        label = QStringLiteral("مجهزة للشحن");
        text = 0xFF1565C0;
        fill = 0xFF2196F3;
    } else if (status == QLatin1String("in_transit")) {
        label = QStringLiteral("قيد التوصيل");
        text = 0xFFFF6F00;
        fill = 0xFFFFC107;
    } else if (status == QLatin1String("received_clean") || status == QLatin1String("completed")) {
        label = QStringLiteral("مستلمة بنجاح");
        text = 0xFF2E7D32;
        fill = 0xFF4CAF50;
    } else if (status == QLatin1String("received_with_variance")) {
        label = QStringLiteral("مستلمة بفوارق");
        text = 0xFFC62828;
        fill = 0xFFF44336;
    }
    textColor_ = QColor::fromRgba(text);
    fillColor_ = QColor::fromRgba(fill);
    setText(label);
    const QString sheet = QStringLiteral("QLabel { background: %1; color: %2; border-radius: 8px; "
                                         "padding: 2px 8px; font-weight: bold; font-size: 11px; }")
                              .arg(rgba(fillColor_, 0.15), textColor_.name());
    // Setting a style sheet makes Qt style the widget again even when the text is the same. Badges
    // are set again as cards are reused in a scrolling list, so an equal sheet is skipped.
    if (styleSheet() != sheet)
        setStyleSheet(sheet);
}

ProcurementAnalyticsTab::ProcurementAnalyticsTab(std::optional<CommissaryAnalytics> analytics,
                                                 bool isDark, QWidget* parent)
    : QWidget(parent)
    , analytics_(std::move(analytics))
    , dark_(isDark) {
    setObjectName(QStringLiteral("ProcurementAnalyticsTab"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    // Needs layout_ and the data members in place. The tab may not have its final size yet, so the
    // layout chosen here is checked again on show and on resize.
    rebuild();
}

// The layout may have been chosen in the constructor, before the tab was placed in its window. It
// is compared again now, and the content is replaced only if the answer differs.
void ProcurementAnalyticsTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (CommissaryResponsive::isDesktop(this) != desktop_)
        rebuild();
}

// Comparing with desktop_ keeps ordinary resizing cheap: the page is rebuilt when the layout kind
// changes, not at each step of a drag.
void ProcurementAnalyticsTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (CommissaryResponsive::isDesktop(this) != desktop_)
        rebuild();
}

// Replaces the whole page. desktop_ is stored first because the metric grid depends on it and the
// event handlers compare against it. The scroll position is not carried over.
void ProcurementAnalyticsTab::rebuild() {
    desktop_ = CommissaryResponsive::isDesktop(this);
    if (content_) {
        layout_->removeWidget(content_);
        content_->hide();
        // The old page may still have events pending, so it is deleted once control returns to the
        // event loop. Taking it out of the layout and hiding it makes it disappear at once.
        content_->deleteLater();
    }
    QVBoxLayout* column = nullptr;
    if (!analytics_) {
        content_ = scrollingColumn(this, layout_, &column);
        QWidget* body = column->parentWidget();
        // Equal stretches above and below keep the notice in the middle of the page.
        column->addStretch(1);
        column->addWidget(noData(QStringLiteral("لا توجد بيانات إحصائية للتوريد حالياً."), body));
        column->addStretch(1);
        return;
    }
    KitListView* list = listPage(this, layout_, &column);
    content_ = list;
    QWidget* body = column->parentWidget();
    const CommissaryAnalytics& a = *analytics_;
    const QColor primary = themeFor(this).primary;
    // The cards are made without a parent, and addMetrics() takes them over. The list order is
    // also the order on screen.
    addMetrics(column, body, desktop_,
               {new MetricCard(QStringLiteral("إجمالي المشتريات والمسواك"), money(a.totalSpend),
                               QStringLiteral("payments"), primary, dark_),
                new MetricCard(QStringLiteral("فواتير التوريد المسجلة"),
                               ltr(a.invoicesCount) + QStringLiteral(" فاتورة"),
                               QStringLiteral("document"), kSky, dark_),
                new MetricCard(QStringLiteral("متوسط قيمة الفاتورة"), money(a.averageInvoice),
                               QStringLiteral("table"), kOrange, dark_),
                new MetricCard(QStringLiteral("الأصناف الأكثر شراءً"),
                               ltr(a.topItems.size()) + QStringLiteral(" صنف مسجل"),
                               QStringLiteral("inventory"), kGreen, dark_)});

    column->addWidget(new SectionHeader(QStringLiteral("توزيع فواتير المسواك حسب النوع"),
                                        QStringLiteral("dashboard"), body));
    GlassCard* types = framedBox(body);
    for (int i = 0; i < int(std::size(kTypes)); ++i) {
        // Dividers go between rows, so the first row has none above it.
        if (i > 0)
            types->contentLayout()->addWidget(new GlassDivider(types));
        const ProcurementType& t = kTypes[i];
        // Each share is measured against the count of all invoices and rounded by itself, so the
        // rows need not add up to 100: three types with one invoice each show 33, 33 and 33.
        types->contentLayout()->addWidget(new TypeProgressRow(
            QString::fromUtf8(t.rowLabel), a.byType.value(QString::fromLatin1(t.key), 0),
            a.invoicesCount, QColor::fromRgba(t.color), types));
    }
    column->addWidget(types);

    // Without suppliers the heading is left out along with the box, so no empty section appears.
    if (!a.topSuppliers.isEmpty()) {
        column->addWidget(new SectionHeader(QStringLiteral("كبار الموردين والشركات المعتمدة"),
                                            QStringLiteral("storefront"), body));
        GlassCard* box = framedBox(body);
        // Serves twice: above zero it asks for a divider before the row, and after the increment
        // it is the rank on the badge, from 1. The suppliers stay in the order received.
        int position = 0;
        for (const Json& supplier : a.topSuppliers) {
            if (position > 0)
                box->contentLayout()->addWidget(new GlassDivider(box));
            ++position;
            auto* row = new QHBoxLayout;
            row->setSpacing(10);
            QLabel* badge = chipLabel(QString::number(position), primary, box);
            row->addWidget(badge);
            auto* names = new QVBoxLayout;
            names->setSpacing(2);
            names->addWidget(
                textLabel(rawName(supplier, "supplier_name").value_or(QStringLiteral("مورد محلي")),
                          box, true, 13));
            // The count is shown as received, and a missing one reads "0".
            names->addWidget(mutedLabel(
                ltr(rawText(supplier, "count")) + QStringLiteral(" فواتير توريد مسجلة"), box));
            row->addLayout(names, 1);
            QLabel* total = textLabel(supplierTotalText(supplier), box, true, 13);
            total->setObjectName(QStringLiteral("SupplierTotal"));
            setTextColor(total, primary);
            row->addWidget(total);
            box->contentLayout()->addLayout(row);
        }
        column->addWidget(box);
    }

    // As with the suppliers, an empty list leaves out the heading and the box together.
    if (!a.topItems.isEmpty()) {
        column->addWidget(new SectionHeader(QStringLiteral("الأصناف الأكثر شراءً وقيمة"),
                                            QStringLiteral("inventory"), body));
        GlassCard* box = framedBox(body);
        for (const ProcurementItemDetail& item : a.topItems) {
            auto* row = new QHBoxLayout;
            auto* names = new QVBoxLayout;
            names->setSpacing(2);
            names->addWidget(textLabel(item.name, box, true, 13));
            // Up to 15 significant digits without trailing zeros, which hides binary rounding: 0.1
            // + 0.2 prints as 0.3. A whole number then gets ".0", so 12 reads "12.0" while 2.5
            // stays. A text with an exponent, such as "1e+20", is left alone.
            QString quantity = QString::number(item.quantity, 'g', 15);
            if (!quantity.contains(QLatin1Char('.')) && !quantity.contains(QLatin1Char('e')))
                quantity += QStringLiteral(".0");
            // The unit may be a Latin one ("kg"): the amount and its unit stay together.
            names->addWidget(mutedLabel(
                QStringLiteral("إجمالي الكمية: ") +
                    isolatedRun(quantity + QStringLiteral(" ") + item.unitName, Qt::RightToLeft),
                box));
            row->addLayout(names, 1);
            row->addWidget(textLabel(money(item.totalPrice), box, true, 13));
            box->contentLayout()->addLayout(row);
        }
        column->addWidget(box);
    }

    column->addWidget(new SectionHeader(QStringLiteral("سجل فواتير التوريد والمسواك الأخيرة"),
                                        QStringLiteral("history"), body));
    // The notice sits in the column above the list, whose model is then empty, so no special row
    // kind is needed as on the dispatch page.
    if (a.recentProcurements.isEmpty())
        column->addWidget(noData(QStringLiteral("لا توجد فواتير توريد سابقة."), body));
    // The list is the model's parent, so a rebuild that deletes the old list deletes its model
    // too. The binding function below may therefore keep a plain pointer to it.
    auto* invoices = numberedModel(a.recentProcurements, list);
    list->setCards(
        [primary](QWidget* parent) -> QWidget* {
            // Everything that is the same for each invoice is set here, once for a card: icon,
            // colours, layout and the object names the binding function searches for.
            auto* card = new GlassCard(parent);
            card->setObjectName(QStringLiteral("AnalyticsInvoiceCard"));
            QVBoxLayout* c = card->contentLayout();
            auto* head = new QHBoxLayout;
            head->addWidget(iconLabel(QStringLiteral("document"), primary, 18, card));
            QLabel* number = textLabel({}, card, true, 14);
            number->setObjectName(QStringLiteral("AnalyticsInvoiceNumber"));
            head->addWidget(number, 1);
            QLabel* total = chipLabel({}, primary, card);
            total->setObjectName(QStringLiteral("AnalyticsInvoiceTotal"));
            head->addWidget(total);
            c->addLayout(head);
            auto* line = new QHBoxLayout;
            QLabel* location = mutedLabel({}, card);
            location->setObjectName(QStringLiteral("AnalyticsInvoiceLocation"));
            line->addWidget(location, 1);
            QLabel* type = mutedLabel({}, card);
            type->setObjectName(QStringLiteral("AnalyticsInvoiceType"));
            line->addWidget(type);
            c->addLayout(line);
            QLabel* supplier = mutedLabel({}, card);
            supplier->setObjectName(QStringLiteral("AnalyticsInvoiceSupplier"));
            c->addWidget(supplier);
            return card;
        },
        [invoices](QWidget* card, const QModelIndex& index) {
            const ProcurementRecord& record = invoices->at(index.row()).value;
            // An invoice without a number is named by its record id: id 15 reads as the word for
            // invoice followed by "#15".
            card->findChild<QLabel*>(QStringLiteral("AnalyticsInvoiceNumber"))
                ->setText(record.invoiceNo.value_or(
                    QStringLiteral("فاتورة ") +
                    ltr(QStringLiteral("#") + QString::number(record.id))));
            card->findChild<QLabel*>(QStringLiteral("AnalyticsInvoiceTotal"))
                ->setText(money(record.totalAmount));
            card->findChild<QLabel*>(QStringLiteral("AnalyticsInvoiceLocation"))
                ->setText(QStringLiteral("المستودع: ") + record.locationName);
            // Starts from the raw type, so a type that is not in kTypes is still shown, only
            // without a translation.
            QString typeLabel = record.type;
            for (const ProcurementType& t : kTypes)
                if (record.type == QLatin1String(t.key))
                    typeLabel = QString::fromUtf8(t.cardLabel);
            card->findChild<QLabel*>(QStringLiteral("AnalyticsInvoiceType"))->setText(typeLabel);
            auto* supplier = card->findChild<QLabel*>(QStringLiteral("AnalyticsInvoiceSupplier"));
            // A missing supplier and an empty name are treated alike: the line is hidden and its
            // text cleared, so a reused card shows no earlier supplier.
            const bool named = record.supplierName && !record.supplierName->isEmpty();
            supplier->setVisible(named);
            supplier->setText(named ? QStringLiteral("المورد: ") + *record.supplierName
                                    : QString());
        });
    // The model comes last, when the list already knows how to make and fill its cards.
    list->setModel(invoices);
}

// The active manifests do not appear on the page itself, whose list shows recentManifests. They
// are kept for openDriver(), which searches both lists for a driver's trips.
DispatchAnalyticsTab::DispatchAnalyticsTab(std::optional<CommissaryAnalytics> analytics,
                                           QList<CommissaryManifest> activeManifests, bool isDark,
                                           QWidget* parent)
    : QWidget(parent)
    , analytics_(std::move(analytics))
    , active_(std::move(activeManifests))
    , dark_(isDark) {
    setObjectName(QStringLiteral("DispatchAnalyticsTab"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

// Works as in the purchasing tab: showing and resizing compare the layout kind with the stored one
// and rebuild only on a change.
void DispatchAnalyticsTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (CommissaryResponsive::isDesktop(this) != desktop_)
        rebuild();
}

void DispatchAnalyticsTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (CommissaryResponsive::isDesktop(this) != desktop_)
        rebuild();
}

// The index is a position in byDriver, not a row of the list, which also holds headings. An index
// out of range does nothing.
void DispatchAnalyticsTab::openDriver(int index) {
    if (!analytics_ || index < 0 || index >= analytics_->byDriver.size())
        return;
    // The active manifests come first. Where a manifest is in both lists, driverTrips() keeps the
    // first copy, so the active one is shown.
    QList<CommissaryManifest> manifests = active_ + analytics_->recentManifests;
    // A copy, because the modal stays open after this call returns and must not depend on the
    // tab's data.
    Json driver = analytics_->byDriver[index];
    fireAndForget(showDriverDetailsModal(this, std::move(driver), std::move(manifests), dark_),
                  "DispatchAnalyticsTab", "driver");
}

// Follows the same steps as the purchasing page, but its list mixes several kinds of row. Each row
// names a kind and an index, and the binding functions fetch the record itself from analytics_.
void DispatchAnalyticsTab::rebuild() {
    desktop_ = CommissaryResponsive::isDesktop(this);
    if (content_) {
        layout_->removeWidget(content_);
        content_->hide();
        content_->deleteLater();
    }
    QVBoxLayout* column = nullptr;
    if (!analytics_) {
        content_ = scrollingColumn(this, layout_, &column);
        QWidget* body = column->parentWidget();
        column->addStretch(1);
        column->addWidget(noData(QStringLiteral("لا توجد بيانات إحصائية للشحن حالياً."), body));
        column->addStretch(1);
        return;
    }
    KitListView* list = listPage(this, layout_, &column);
    content_ = list;
    QWidget* body = column->parentWidget();
    const CommissaryAnalytics& a = *analytics_;
    const QColor primary = themeFor(this).primary;
    // Taken once, so the metric cards and the variance box below show the same figures.
    const DispatchCounts counts = dispatchCounts(a);
    // Made ahead of the list because it gets an object name of its own. The title is shorter on
    // desktop, where four cards share one row.
    auto* inTransit = new MetricCard(desktop_ ? QStringLiteral("قيد النقل والتوصيل")
                                              : QStringLiteral("شحنات قيد النقل والتوصيل"),
                                     ltr(counts.inTransit) + QStringLiteral(" شحنة"),
                                     QStringLiteral("truck"), kSky, dark_);
    inTransit->setObjectName(QStringLiteral("MetricInTransit"));
    addMetrics(
        column, body, desktop_,
        {new MetricCard(QStringLiteral("إجمالي أذونات الشحن"),
                        ltr(a.totalManifests) + QStringLiteral(" شحنة"), QStringLiteral("document"),
                        primary, dark_),
         inTransit,
         new MetricCard(QStringLiteral("شحنات مكتملة بنجاح"),
                        ltr(counts.doneText()) + QStringLiteral(" شحنة"),
                        QStringLiteral("check_circle"), kGreen, dark_),
         new MetricCard(QStringLiteral("شحنات بها عجز أو فوارق"),
                        ltr(counts.variance) + QStringLiteral(" شحنة"), QStringLiteral("warning"),
                        counts.variance < 1 ? kGreen : kRed, dark_)});

    // One flag picks both the colour and the icon, matching the case dispatchVarianceText() uses
    // for its sentence.
    const bool clean = counts.variance == 0;
    const QColor boxColor = QColor::fromRgba(clean ? 0xFF4CAF50 : 0xFFFFC107);
    auto* box = new QFrame(body);
    box->setObjectName(QStringLiteral("DispatchVarianceBox"));
    // The selector names this box by its object name; without it the border and background would
    // also apply to the labels inside.
    box->setStyleSheet(QStringLiteral("#DispatchVarianceBox { background: %1; border: 1px solid "
                                      "%2; border-radius: 14px; }")
                           .arg(rgba(boxColor, 0.12), rgba(boxColor, 0.5)));
    auto* boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(12, 10, 12, 10);
    boxRow->addWidget(iconLabel(clean ? QStringLiteral("shield_check") : QStringLiteral("info"),
                                boxColor, 22, box),
                      0, Qt::AlignTop);
    auto* boxText = new QVBoxLayout;
    QLabel* line = textLabel(dispatchVarianceText(counts), box, true, 13);
    line->setObjectName(QStringLiteral("DispatchVarianceText"));
    line->setWordWrap(true);
    boxText->addWidget(line);
    // This figure counts recorded movements, while the line above counts shipments, so the two
    // numbers can differ.
    boxText->addWidget(mutedLabel(QStringLiteral("إجمالي بنود الهدر والعجز المسجلة بالكامل: ") +
                                      ltr(a.totalVarianceCount) + QStringLiteral(" حركة"),
                                  box));
    boxRow->addLayout(boxText, 1);
    column->addWidget(box);

    // Branches are few figures in one box above the list, not list rows; without any branch the
    // section is left out.
    if (!a.byBranch.isEmpty()) {
        column->addWidget(
            new SectionHeader(QStringLiteral("توزيع الشحنات حسب المطعم والفرع المستلم"),
                              QStringLiteral("storefront"), body));
        GlassCard* branches = framedBox(body);
        for (const Json& branch : a.byBranch) {
            auto* row = new QHBoxLayout;
            row->addWidget(iconLabel(QStringLiteral("location"), primary, 18, branches));
            row->addWidget(
                textLabel(rawName(branch, "branch_name").value_or(QStringLiteral("الفرع")),
                          branches, true, 13),
                1);
            row->addWidget(
                chipLabel(ltr(rawText(branch, "manifest_count")) + QStringLiteral(" شحنة"), primary,
                          branches));
            branches->contentLayout()->addLayout(row);
        }
        column->addWidget(branches);
    }

    // Below the figures, one list: the drivers under their heading, then the recent
    // manifests under theirs.
    QVector<DispatchRow> rows;
    // The drivers' heading appears only with drivers, the manifests' heading in any case. Two
    // drivers and no manifests give five rows: heading, driver 0, driver 1, heading, empty notice.
    if (!a.byDriver.isEmpty()) {
        rows.append({DispatchRow::DriversHeading, 0});
        for (int i = 0; i < a.byDriver.size(); ++i)
            rows.append({DispatchRow::Driver, i});
    }
    rows.append({DispatchRow::ManifestsHeading, 0});
    if (a.recentManifests.isEmpty())
        rows.append({DispatchRow::NoManifests, 0});
    for (int i = 0; i < a.recentManifests.size(); ++i)
        rows.append({DispatchRow::Manifest, i});
    auto* model = new KitRecordModel<DispatchRow>(
        [](const DispatchRow& row) {
            // An index alone would repeat between drivers and manifests, so the kind is part of
            // the key: the first driver is "1:0" and the first manifest "4:0".
            return QVariant(QString::number(int(row.kind)) + QLatin1Char(':') +
                            QString::number(row.index));
        },
        list);
    model->setRecords(std::move(rows));

    const QPointer<DispatchAnalyticsTab> self(this);
    const QColor muted = themeFor(this).onSurfaceMuted;
    // One entry for each value of DispatchRow::Kind, filled by that value as the index.
    QVector<KitListView::CardKind> kinds(5);
    // A heading's text is fixed when it is made, so there is nothing to do when it is bound to a
    // row.
    kinds[DispatchRow::DriversHeading] = {[](QWidget* parent) -> QWidget* {
                                              return new SectionHeader(
                                                  QStringLiteral("إنجازات السائقين ومهام التوصيل"),
                                                  QStringLiteral("badge"), parent);
                                          },
                                          [](QWidget*, const QModelIndex&) {}};
    // The colours are captured by value, as the function runs whenever the list needs another
    // card, after rebuild() has returned. The model is a child of the list, so both pointers last
    // equally long.
    kinds[DispatchRow::Driver] = {
        [self, list, model, primary, muted](QWidget* parent) -> QWidget* {
            auto* card = new GlassCard(parent);
            card->setObjectName(QStringLiteral("AnalyticsDriverRow"));
            card->setClickable(true);
            auto* row = new QHBoxLayout;
            row->addWidget(iconLabel(QStringLiteral("truck"), primary, 24, card));
            auto* names = new QVBoxLayout;
            names->setSpacing(2);
            QLabel* name = textLabel({}, card, true, 14);
            name->setObjectName(QStringLiteral("AnalyticsDriverName"));
            names->addWidget(name);
            names->addWidget(
                mutedLabel(QStringLiteral("اضغط لعرض تفاصيل إنجازات ورحلات السائق"), card));
            row->addLayout(names, 1);
            QLabel* trips = chipLabel({}, primary, card);
            trips->setObjectName(QStringLiteral("AnalyticsDriverTrips"));
            row->addWidget(trips);
            row->addWidget(iconLabel(QStringLiteral("chevron_forward"), muted, 18, card));
            card->contentLayout()->addLayout(row);
            // The driver the card shows when tapped: cards are reused as rows scroll.
            QObject::connect(card, &GlassCard::clicked, card, [self, list, model, card] {
                // The row is looked up at the moment of the tap, and a negative result means the
                // card stands for no row. The row is then turned into a driver index: with the
                // heading in row 0, row 2 holds driver 1.
                const int at = list->rowOfCard(card);
                if (self && at >= 0)
                    self->openDriver(model->at(at).index);
            });
            return card;
        },
        [this, model](QWidget* card, const QModelIndex& index) {
            // The list row is first translated through the model, as the headings shift the
            // positions. Reading analytics_ works here because the list is a child of this tab.
            const Json& driver = analytics_->byDriver[model->at(index.row()).index];
            // The word used for a missing name is for display on this card only; the sheet and the
            // search for trips use driverRowName().
            card->findChild<QLabel*>(QStringLiteral("AnalyticsDriverName"))
                ->setText(rawName(driver, "driver_name").value_or(QStringLiteral("سائق")));
            card->findChild<QLabel*>(QStringLiteral("AnalyticsDriverTrips"))
                ->setText(ltr(rawText(driver, "delivery_count")) + QStringLiteral(" رحلة"));
        }};
    kinds[DispatchRow::ManifestsHeading] = {
        [](QWidget* parent) -> QWidget* {
            return new SectionHeader(QStringLiteral("سجل أذونات الشحن والتوزيع الميدانية"),
                                     QStringLiteral("history"), parent);
        },
        [](QWidget*, const QModelIndex&) {}};
    kinds[DispatchRow::NoManifests] = {[](QWidget* parent) -> QWidget* {
                                           return noData(QStringLiteral("لا توجد شحنات سابقة."),
                                                         parent);
                                       },
                                       [](QWidget*, const QModelIndex&) {}};
    // The card is the shared manifest card. Its record comes from recentManifests by the row's
    // index, not by its place in the list.
    kinds[DispatchRow::Manifest] = {
        [](QWidget* parent) { return manifestCard(parent); },
        [this, model](QWidget* card, const QModelIndex& index) {
            bindManifestCard(card, analytics_->recentManifests[model->at(index.row()).index]);
        }};
    // The number returned picks the entry of the vector, so it must be the same enum value that
    // was used to fill it.
    list->setCardKinds(
        [model](const QModelIndex& index) { return int(model->at(index.row()).kind); },
        std::move(kinds));
    list->setModel(model);
}

namespace {

// Stacks an icon, a figure and its caption. The value arrives as finished text, since the figures
// come from a raw record and may be of any JSON kind. The tint is stronger on dark, 15% against
// 8%.
QWidget* miniDriverKpi(const QString& label, const QString& value, const QString& icon,
                       const QColor& color, bool isDark, QWidget* parent) {
    auto* tile = new QFrame(parent);
    tile->setObjectName(QStringLiteral("DriverKpi"));
    tile->setStyleSheet(QStringLiteral("#DriverKpi { background: %1; border-radius: 12px; }")
                            .arg(rgba(color, isDark ? 0.15 : 0.08)));
    auto* c = new QVBoxLayout(tile);
    c->setContentsMargins(8, 8, 8, 8);
    c->setSpacing(2);
    c->addWidget(iconLabel(icon, color, 20, tile), 0, Qt::AlignHCenter);
    QLabel* v = textLabel(value, tile, true, 18);
    v->setObjectName(QStringLiteral("DriverKpiValue"));
    v->setAlignment(Qt::AlignCenter);
    setTextColor(v, color);
    c->addWidget(v);
    QLabel* l = mutedLabel(label, tile, 11);
    l->setAlignment(Qt::AlignCenter);
    c->addWidget(l);
    return tile;
}

// Makes the empty card for a trip, with object names that bindTripCard() relies on. The names
// differ from those of the dispatch page's manifest card, so the two binding functions are not
// interchangeable.
QWidget* tripCard(QWidget* parent) {
    auto* card = new GlassCard(parent);
    card->setObjectName(QStringLiteral("DriverTripCard"));
    QVBoxLayout* c = card->contentLayout();
    auto* head = new QHBoxLayout;
    QLabel* number = textLabel({}, card, true, 14);
    number->setObjectName(QStringLiteral("DriverTripNumber"));
    head->addWidget(number, 1);
    head->addWidget(new ManifestStatusBadge({}, card));
    c->addLayout(head);
    auto* route = new QHBoxLayout;
    route->addWidget(iconLabel(QStringLiteral("location"), themeFor(card).primary, 16, card));
    QLabel* stops = mutedLabel({}, card);
    stops->setObjectName(QStringLiteral("DriverTripRoute"));
    route->addWidget(stops, 1);
    c->addLayout(route);
    auto* footer = new QHBoxLayout;
    QLabel* flag = textLabel({}, card, true, 12);
    flag->setObjectName(QStringLiteral("DriverTripFlag"));
    footer->addWidget(flag, 1);
    QLabel* time = mutedLabel({}, card, 11);
    time->setObjectName(QStringLiteral("DriverTripTime"));
    footer->addWidget(time);
    c->addLayout(footer);
    return card;
}

// Fills each changing part on every call, because the card may have shown another trip before.
void bindTripCard(QWidget* card, const CommissaryManifest& m) {
    card->findChild<QLabel*>(QStringLiteral("DriverTripNumber"))->setText(m.manifestNo);
    card->findChild<ManifestStatusBadge*>()->setStatus(m.status);
    card->findChild<QLabel*>(QStringLiteral("DriverTripRoute"))->setText(routeText(m));
    // Decided from the lines as well as the status, so a trip can carry the badge of a successful
    // delivery and still be flagged for one damaged item.
    const bool flagged = tripHasVariance(m);
    auto* flag = card->findChild<QLabel*>(QStringLiteral("DriverTripFlag"));
    flag->setText(flagged ? QStringLiteral("⚠️ يوجد فوارق أو تلف")
                          : QStringLiteral("✅ مطابقة تامة بدون فوارق"));
    // The colour has to be set along with the text, or a reused card would keep the red or green
    // of its previous trip.
    setTextColor(flag, flagged ? kRed : kGreen);
    card->findChild<QLabel*>(QStringLiteral("DriverTripTime"))
        ->setText(ltr(tripTimeText(m.createdAt)));
}

// Returns a sheet without a parent, which the caller must take over. The header and the figures
// are the same in both cases; below them comes either a notice or the list of trips.
QWidget* driverDetails(const Json& driver, const QList<CommissaryManifest>& manifests, bool isDark,
                       int height, const CommissaryModalCloser<bool>& closer) {
    auto* sheet = new QFrame;
    sheet->setObjectName(QStringLiteral("DriverDetails"));
    // Without a parent there is no direction to inherit, so right to left is set here.
    sheet->setLayoutDirection(Qt::RightToLeft);
    // The theme is taken from the flag passed in, as the sheet is not yet part of a window it
    // could be looked up from.
    const KaveloraTheme& theme = kaveloraTheme(isDark ? ThemeMode::Dark : ThemeMode::Light);
    sheet->setStyleSheet(QStringLiteral("#DriverDetails { background: %1; border-radius: 24px; }")
                             .arg(theme.card.name(QColor::HexArgb)));
    sheet->setMinimumHeight(height);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(18, 10, 18, 18);
    column->setSpacing(10);
    auto* handle = new QFrame(sheet);
    handle->setFixedSize(44, 5);
    handle->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;")
                              .arg(theme.outline.name(QColor::HexArgb)));
    column->addWidget(handle, 0, Qt::AlignHCenter);

    auto* head = new QHBoxLayout;
    head->addWidget(iconLabel(QStringLiteral("person"), theme.primary, 32, sheet));
    auto* names = new QVBoxLayout;
    QLabel* title = textLabel(driverRowName(driver), sheet, true, 17);
    title->setObjectName(QStringLiteral("DriverDetailsTitle"));
    names->addWidget(title);
    names->addWidget(mutedLabel(QStringLiteral("كشف أداء وتفاصيل رحلات التوصيل"), sheet));
    head->addLayout(names, 1);
    auto* close = new GlassIconButton(QStringLiteral("close"), QStringLiteral("إغلاق"), sheet);
    close->setObjectName(QStringLiteral("DriverDetailsClose"));
    // The closer is captured by value, so the button's handler has its own copy after this
    // function returns.
    QObject::connect(close, &QAbstractButton::clicked, sheet, [closer] { closer.close(true); });
    head->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(head);
    column->addWidget(new GlassDivider(sheet));

    // These figures come from the driver's record and are not counted from the trips below. The
    // list covers only the manifests passed in, so its length may differ from the total shown.
    auto* kpis = new QHBoxLayout;
    kpis->setSpacing(8);
    kpis->addWidget(miniDriverKpi(QStringLiteral("إجمالي الرحلات"),
                                  rawText(driver, "delivery_count"), QStringLiteral("truck"),
                                  theme.primary, isDark, sheet),
                    1);
    kpis->addWidget(miniDriverKpi(QStringLiteral("مكتملة"), rawText(driver, "completed_count"),
                                  QStringLiteral("check_circle"), kGreen, isDark, sheet),
                    1);
    kpis->addWidget(miniDriverKpi(QStringLiteral("على الطريق"), rawText(driver, "in_transit_count"),
                                  QStringLiteral("location"), kBlue, isDark, sheet),
                    1);
    kpis->addWidget(miniDriverKpi(QStringLiteral("بفوارق"), rawText(driver, "variance_count"),
                                  QStringLiteral("warning"), kAmber, isDark, sheet),
                    1);
    column->addLayout(kpis);
    column->addWidget(
        textLabel(QStringLiteral("قائمة أذونات الشحن الخاصة بهذا السائق:"), sheet, true, 14));

    const QList<CommissaryManifest> trips = driverTrips(driver, manifests);
    // Without matching trips no list is made. The stretches centre the notice in the space that
    // the list would take.
    if (trips.isEmpty()) {
        column->addStretch(1);
        column->addWidget(iconLabel(QStringLiteral("inbox"), theme.onSurfaceMuted, 40, sheet), 0,
                          Qt::AlignHCenter);
        QLabel* none = mutedLabel(
            QStringLiteral("لا توجد أذونات شحن مفصلة مسجلة لهذا السائق في الفترة المحددة"), sheet,
            13);
        none->setAlignment(Qt::AlignCenter);
        none->setWordWrap(true);
        column->addWidget(none);
        column->addStretch(1);
        return sheet;
    }
    auto* list = new KitListView(sheet);
    list->setObjectName(QStringLiteral("DriverTrips"));
    list->setSpacing(8);
    // The model copies the trips, so the local list may go when this function returns.
    auto* model = numberedModel(trips, list);
    list->setCards([](QWidget* parent) { return tripCard(parent); },
                   [model](QWidget* card, const QModelIndex& index) {
                       bindTripCard(card, model->at(index.row()).value);
                   });
    list->setModel(model);
    // The stretch gives the list all the height left under the figures, and it scrolls within
    // that.
    column->addWidget(list, 1);
    return sheet;
}

} // namespace

// The driver and the manifests are taken by value: a coroutine keeps its own parameters while
// suspended, whereas references could point to data that is gone by then.
QCoro::Task<> showDriverDetailsModal(QWidget* context, Json driver,
                                     QList<CommissaryManifest> manifests, bool isDark) {
    // Three quarters of the window's height: a window of 800 gives 600. Without a context widget a
    // height of 600 is assumed, which gives 450.
    const int height =
        int((context && context->window() ? context->window()->height() : 600) * 0.75);
    // Everything is captured by value, so the sheet can be built whenever the modal calls for it.
    std::function<QWidget*(CommissaryModalCloser<bool>)> builder =
        [driver, manifests, isDark, height](CommissaryModalCloser<bool> closer) {
            return driverDetails(driver, manifests, isDark, height, closer);
        };
    co_await showAdaptiveCommissaryModal<bool>(context, std::move(builder), 720);
}

// The period is copied into selectedPeriod_ and then moved into shownPeriod_. Members are
// initialised in the order of their declaration, so selectedPeriod_ has to stay declared before
// shownPeriod_, or it would copy an emptied string. The sub-tab is limited to 0 and 1: a value of
// 5 becomes 1.
CommissaryAnalyticsView::CommissaryAnalyticsView(std::optional<CommissaryDashboardData> dashboard,
                                                 QString period, Callbacks callbacks, int subTab,
                                                 CommissaryClock clock, QWidget* parent)
    : QWidget(parent)
    , callbacks_(std::move(callbacks))
    , clock_(std::move(clock))
    , selectedPeriod_(period)
    , shownPeriod_(std::move(period))
    , subTab_(qBound(0, subTab, 1)) {
    setObjectName(QStringLiteral("CommissaryAnalyticsTab"));
    const bool dark = themeFor(this).dark();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(10);

    pills_ = new GlassTabBar(this);
    pills_->setObjectName(QStringLiteral("AnalyticsSubTabs"));
    // The order of the pills must match the order in which the pages are added to the stack below,
    // as one index serves both.
    pills_->setTabs({
        {QStringLiteral("inventory"), {}, QStringLiteral("إحصائيات التوريد والمسواك"), 0},
        {QStringLiteral("truck"), QStringLiteral("truck_filled"),
         QStringLiteral("إحصائيات الشحن والتوزيع"), 0},
    });
    connect(pills_, &GlassTabBar::tabClicked, this, &CommissaryAnalyticsView::selectSubTab);
    column->addWidget(pills_);

    auto* chipRow = new QWidget;
    auto* chips = new QHBoxLayout(chipRow);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(8);
    for (const Period& p : kPeriods) {
        auto* chip = new ChoiceChip(QString::fromUtf8(p.label), {}, chipRow);
        // A string of its own, which the click handler captures by value, since the handler
        // outlives the loop.
        const QString value = QString::fromLatin1(p.value);
        chip->setObjectName(QStringLiteral("AnalyticsPeriod_") + value);
        chip->setBoldWhenChecked(true);
        connect(chip, &QAbstractButton::clicked, this, [this, value] { choosePeriod(value); });
        chips->addWidget(chip);
        // Kept with its value so that renderChips() and periodChip() can find the chip by period.
        chips_.append({value, chip});
    }
    day_ = new ChoiceChip({}, QStringLiteral("calendar"), chipRow);
    day_->setObjectName(QStringLiteral("AnalyticsDayChip"));
    // Unlike the period chips, a tap does not check this one, because the date picker may still be
    // cancelled. A chosen day is shown through its text instead.
    day_->setCheckable(false);
    day_->setBoldWhenChecked(true);
    connect(day_, &QAbstractButton::clicked, this,
            [this] { fireAndForget(pickCustomDate(), "CommissaryAnalyticsView", "day"); });
    chips->addWidget(day_);
    export_ = new KitButton(QStringLiteral("تصدير إكسيل 📊"), ButtonVariant::Tonal,
                            QStringLiteral("download"), chipRow);
    export_->setObjectName(QStringLiteral("CommissaryExport"));
    connect(export_, &QPushButton::clicked, this, [this] {
        // The callback may be unset, and the button then does nothing.
        if (callbacks_.onExport)
            callbacks_.onExport();
    });
    chips->addWidget(export_);
    chips->addStretch(1);
    column->addWidget(sidewaysRow(chipRow, this, 8));

    // Without a dashboard the analytics stay empty, and both tabs show their notice instead of
    // figures.
    std::optional<CommissaryAnalytics> analytics;
    QList<CommissaryManifest> active;
    if (dashboard) {
        analytics = dashboard->analytics;
        active = dashboard->activeManifests;
    }
    pages_ = new QStackedWidget(this);
    procurement_ = new ProcurementAnalyticsTab(analytics, dark, pages_);
    dispatch_ = new DispatchAnalyticsTab(analytics, active, dark, pages_);
    pages_->addWidget(procurement_);
    pages_->addWidget(dispatch_);
    column->addWidget(pages_, 1);

    // The starting tab is set directly and not through selectSubTab(), so the caller's
    // onSubTabChanged is not told about a choice it made itself.
    pills_->setCurrentIndex(subTab_);
    pages_->setCurrentIndex(subTab_);
    renderChips();
}

// Null for a value without a chip of its own, which includes a specific day.
ChoiceChip* CommissaryAnalyticsView::periodChip(const QString& value) const {
    for (const auto& [key, chip] : chips_)
        if (key == value)
            return chip;
    return nullptr;
}

QAbstractButton* CommissaryAnalyticsView::dayChip() const {
    return day_;
}

// Brings all chips in line with selectedPeriod_. For a day such as "2024-03-05" no period chip
// matches, so all are unchecked and the day chip carries the date.
void CommissaryAnalyticsView::renderChips() {
    for (const auto& [key, chip] : chips_) {
        chip->setCheckable(true);
        chip->setChecked(key == selectedPeriod_);
    }
    // A hyphen tells a date from the fixed periods, which have none.
    day_->setText(selectedPeriod_.contains(QLatin1Char('-')) ? selectedPeriod_
                                                             : QStringLiteral("يوم محدد 📅"));
    // The date and the default wording differ in length, so the chip is sized again.
    day_->adjustSize();
}

// shownPeriod_ is the period last given from outside, selectedPeriod_ the one last chosen. With
// "all" shown and "week" just tapped, setPeriod("all") returns early and leaves the tap visible;
// setPeriod("week") then brings both together. No callback is called from here.
void CommissaryAnalyticsView::setPeriod(const QString& period) {
    if (period == shownPeriod_)
        return;
    shownPeriod_ = period;
    selectedPeriod_ = period;
    renderChips();
}

// An index other than 0 or 1 is ignored. The callback comes last, when the pills and the page
// already agree, and it is also called when the same tab is chosen again.
void CommissaryAnalyticsView::selectSubTab(int index) {
    if (index < 0 || index > 1)
        return;
    subTab_ = index;
    pills_->setCurrentIndex(index);
    pages_->setCurrentIndex(index);
    if (callbacks_.onSubTabChanged)
        callbacks_.onSubTabChanged(index);
}

// The shared path for the period chips and the date picker. shownPeriod_ is left as it is until
// setPeriod() confirms the change.
void CommissaryAnalyticsView::choosePeriod(const QString& period) {
    selectedPeriod_ = period;
    // A click toggles a checkable button, so tapping the chosen chip would leave it unchecked;
    // drawing the chips again restores it.
    renderChips();
    // Also the chosen one again: the same period is loaded anew.
    if (callbacks_.onPeriodChanged)
        callbacks_.onPeriodChanged(period);
}

// Asks for a single day and applies it like a tap on a period chip.
QCoro::Task<> CommissaryAnalyticsView::pickCustomDate() {
    // The view may be destroyed while the picker is open, so it is watched through a pointer that
    // then becomes null.
    const QPointer<CommissaryAnalyticsView> self(this);
    // A supplied clock takes precedence over the system time. The conversion to local time comes
    // before the date is taken, as the day can differ: 22:30 UTC is already the next day at UTC+3.
    const QDate today = (clock_ ? clock_() : QDateTime::currentDateTime()).toLocalTime().date();
    DatePickerOptions options;
    options.initial = today;
    options.first = QDate(2024, 1, 1);
    // The last selectable day is today, so no future day can be chosen.
    options.last = today;
    options.title = QStringLiteral("اختر تاريخ الإحصائيات والتصدير");
    options.cancelText = QStringLiteral("إلغاء");
    options.doneText = QStringLiteral("عرض الإحصائيات");
    options.direction = Qt::RightToLeft;
    const std::optional<QDate> day = co_await DatePicker::ask(this, std::move(options));
    // The pointer is tested before any member is touched. No day means the picker was cancelled,
    // and the period stays as it was.
    if (!self || !day)
        co_return;
    self->choosePeriod(dayPeriodText(*day));
}

// Only passes the request on. The figures shown here stay as they are.
void CommissaryAnalyticsView::refresh() {
    if (callbacks_.onRefresh)
        callbacks_.onRefresh();
}
