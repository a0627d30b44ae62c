/*
 * Shows a commissary's preparation work as one vertical list: alerts, action buttons, rule and
 * template strips and headings form the list's header, and the recent batches are its rows. The
 * constructor builds everything from one data snapshot and fills the record models, which the
 * lists then read to get their cards. Strip cards are reused, so a make function creates the empty
 * widgets and a bind function fills them for each record; batch cards are built whole for one
 * batch. Permissions decide which buttons exist. User actions leave through the callbacks, and the
 * view does not change its own data.
 */
#include "commissary/commissary_prep_tab_view.h"

#include "commissary/commissary_sheet_parts.h"
#include "commissary/new_dispatch_modal.h"
#include "design_system/elided_label.h"
#include "design_system/glass_card.h"
#include "design_system/glass_icon_button.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_list_view.h"
#include "design_system/kit_record_model.h"
#include "design_system/reading_alignment.h"
#include "design_system/status_pill.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// The orange tints the alert box, the green marks batches that are not cancelled, and the red is
// for the delete icons on the strips.
const QColor kOrange = QColor::fromRgba(0xFFFF9800);
const QColor kGreen = QColor::fromRgba(0xFF388E3C);
const QColor kRed = QColor::fromRgba(KitColors::red);

using commissarySheet::ltr;
using commissarySheet::rgba;

// QLabel orders a line by its first strong letter, and a line that opens with a manifest
// number or a Latin name would otherwise read left to right.
QString rtl(const QString& text) {
    // Gives the text a fixed right-to-left base direction, whatever letter it starts with.
    return inReadingDirection(text, Qt::RightToLeft);
}

// PlainText keeps names from the data from being read as markup, which QLabel would otherwise
// guess from the text. A pixelSize of 0 keeps the font's own size. Only the text given here passes
// through rtl: a later setText has to take care of its own direction.
QLabel* textLabel(const QString& text, QWidget* parent, bool bold = false, int pixelSize = 0) {
    auto* label = new QLabel(rtl(text), parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setBold(bold);
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    label->setFont(font);
    alignToReading(label);
    return label;
}

// A card's name on one line, cut with an ellipsis; the whole name is its tooltip.
void setNameLine(ElidedLabel* label, const QString& text) {
    // The tooltip gets the text as it came, while the label gets the one with its direction set.
    label->setFullText(rtl(text));
    label->setToolTip(text);
}

QWidget* heading(const QString& text, const QString& objectName, QWidget* parent) {
    QLabel* label = textLabel(text, parent, true, 16);
    label->setObjectName(objectName);
    return label;
}

// A strip of fixed-width cards that scrolls sideways, with cards only for those in view.
KitListView* strip(const QString& objectName, int height, QWidget* parent) {
    // `height` has to equal the fixed height of the cards, which is set elsewhere: 92 in
    // makeRuleCard and 84 in makeTemplateCard. Changing one without the other cuts the cards or
    // leaves a gap.
    auto* list = new KitListView(parent);
    list->setObjectName(objectName);
    list->setOrientation(Qt::Horizontal);
    list->setSpacing(8);
    // Room for the cards and, when they overflow, the scroll bar under them.
    list->setFixedHeight(height + list->horizontalScrollBar()->sizeHint().height());
    return list;
}

// The button does nothing by itself; the caller connects it and places it in a layout.
GlassIconButton* redIcon(const QString& icon, const QString& tip, const QString& objectName,
                         QWidget* parent) {
    auto* button = new GlassIconButton(icon, tip, parent);
    button->setObjectName(objectName);
    button->setIconColor(kRed);
    button->setFlat(true);
    button->setDiameter(30);
    button->setIconPixelSize(18);
    return button;
}

// Only "kg" and "carton" are told apart. Any other mode, an empty one included, is shown as
// pieces.
QString ruleRawUnit(const QString& mode) {
    if (mode == QLatin1String("kg"))
        return QStringLiteral("كغ خام");
    if (mode == QLatin1String("carton"))
        return QStringLiteral("كارتون خام");
    return QStringLiteral("قطعة خام");
}

// Tests whether a weight is present, not whether it is positive, so a stored zero is still shown.
// The leading space is part of the result, which lets callers append it directly and get nothing
// extra when there is no weight.
QString kg(const std::optional<double>& weight) {
    return weight ? QStringLiteral(" (") + ltr(fmtNum(*weight)) + QStringLiteral(" كغ)")
                  : QString();
}

} // namespace

// Without data the view is still complete: both permissions are false, so no buttons appear, the
// lists count as empty, and what remains is the batches heading with 0 and the card that says
// there are none.
CommissaryPrepTabView::CommissaryPrepTabView(std::optional<CommissaryDashboardData> data,
                                             CommissaryPrepTabCallbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , data_(std::move(data))
    , callbacks_(std::move(callbacks)) {
    setObjectName(QStringLiteral("CommissaryPrepTab"));
    // `d` may refer to this local object, so it is valid only until the constructor returns.
    // Handlers that run later must go through `this` and the models and must not capture `d`.
    const CommissaryDashboardData empty;
    const CommissaryDashboardData& d = data_ ? *data_ : empty;
    const bool prep = prepPermission();
    const bool templates = templatePermission();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // One scrolling page: everything above the batches scrolls with them as the list's
    // header, and batch cards are made only for the batches on screen.
    batches_ = new KitRecordModel<CommissaryPrepBatch>(
        [](const CommissaryPrepBatch& b) { return b.id; }, this);
    list_ = new KitListView(this);
    list_->setObjectName(QStringLiteral("PrepScroll"));
    list_->setContentMargins(QMargins(0, 4, 0, 16));
    list_->setSpacing(12);
    // Called by the list when it needs a card, which can be long after the constructor.
    // kitSourceRow turns the view's index into the row that batches_->at expects.
    list_->setBuiltCards([this](const QModelIndex& index, QWidget* parent) {
        return batchCard(batches_->at(kitSourceRow(index)), parent);
    });
    // Created without a parent and handed to list_ through setHeader below, once its column has
    // been filled.
    auto* body = new QWidget;
    body->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // a. Custody alerts: every alert counted, the first four listed.
    if (!d.custodyAlerts.isEmpty()) {
        auto* box = new QFrame(body);
        box->setObjectName(QStringLiteral("PrepCustodyAlerts"));
        // The selector names the box by its object name. Without it the border and background
        // would also apply to the labels inside, since a Qt style sheet passes down to child
        // widgets. The object name and the selector must therefore change together.
        box->setStyleSheet(
            QStringLiteral("#PrepCustodyAlerts { background: %1; border: 1px solid %2; "
                           "border-radius: 12px; }")
                .arg(rgba(kOrange, 0.12), rgba(kOrange, 0.45)));
        auto* inner = new QVBoxLayout(box);
        inner->setContentsMargins(12, 10, 12, 10);
        inner->setSpacing(4);
        // The number in the title is the full count, so with 7 alerts it shows 7 above four lines,
        // which tells the reader that more exist.
        QLabel* title = textLabel(QStringLiteral("تنبيهات عُهدة الثلاجة والهدر (") +
                                      ltr(d.custodyAlerts.size()) + QStringLiteral(")"),
                                  box, true);
        title->setObjectName(QStringLiteral("PrepCustodyTitle"));
        // Deep orange that reads on the orange box in either appearance.
        setTextColor(title, themeFor(box).attentionText);
        inner->addWidget(title);
        for (int i = 0; i < d.custodyAlerts.size() && i < 4; ++i) {
            const CommissaryCustodyAlert& alert = d.custodyAlerts[i];
            // The manifest number, the employee's name and the summary can be in different
            // scripts. The number and the name are isolated so that neither reorders the text
            // around it.
            QLabel* line =
                textLabel(QStringLiteral("• [") + ltr(alert.manifestNo) + QStringLiteral("] ") +
                              isolatedRun(alert.employeeName, Qt::RightToLeft) +
                              QStringLiteral(": ") + alert.summary,
                          box, false, 12);
            line->setObjectName(QStringLiteral("PrepCustodyLine"));
            line->setWordWrap(true);
            inner->addWidget(line);
        }
        column->addWidget(box);
    }

    // b. The buttons that start production work.
    if (prep || templates) {
        // templatePermission includes prepPermission, so a user who may prepare gets every button
        // whose data condition holds. A user who may only manage items gets the new rule and new
        // template buttons.
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        // `call` is copied into the click handler, so each button keeps the callback it was given
        // when the tab was built. An empty callback leaves a button that does nothing when
        // pressed. The other captures are references to locals, which is fine because `add` is
        // used only inside this block.
        const auto add = [&](const QString& text, ButtonVariant variant, const QString& icon,
                             const QString& name, const std::function<void()>& call) {
            auto* button = new KitButton(text, variant, icon, body);
            button->setObjectName(name);
            connect(button, &QPushButton::clicked, this, [call] {
                if (call)
                    call();
            });
            row->addWidget(button);
        };
        if (templates)
            add(QStringLiteral("+ معادلة تحويل ذكية"), ButtonVariant::Filled,
                QStringLiteral("sync"), QStringLiteral("PrepNewRule"), callbacks_.onNewRule);
        // Storing in the fridge is offered only when at least one conversion rule exists, besides
        // the permission to prepare.
        if (prep && !d.conversionRules.isEmpty())
            add(QStringLiteral("حفظ بالثلاجة"), ButtonVariant::Tonal, QStringLiteral("kitchen"),
                QStringLiteral("PrepStoreInFridge"), callbacks_.onStoreInFridge);
        if (prep)
            add(QStringLiteral("وجبة تجهيز كاملة"), ButtonVariant::Outlined,
                QStringLiteral("restaurant_menu"), QStringLiteral("PrepNewBatch"),
                callbacks_.onNewPrepBatch);
        if (templates)
            add(QStringLiteral("قالب متعدد"), ButtonVariant::Outlined, QStringLiteral("add"),
                QStringLiteral("PrepNewTemplate"), callbacks_.onNewTemplate);
        row->addStretch(1);
        column->addLayout(row);
    }

    // c. Conversion rules.
    if (!d.conversionRules.isEmpty()) {
        column->addWidget(heading(QStringLiteral("معادلات التحويل المعتمدة للتوريد الآلي (") +
                                      ltr(d.conversionRules.size()) + QStringLiteral(")"),
                                  QStringLiteral("PrepRulesHeading"), body));
        using Row = CommissaryPrepStripRow<CommissaryConversionRule>;
        // The key is the record's place in the strip, not its id, so keys are unique even if two
        // records share an id. The delete handler uses the same key to find the record again.
        rules_ = new KitRecordModel<Row>([](const Row& row) { return row.place; }, this);
        QVector<Row> rows;
        rows.reserve(d.conversionRules.size());
        // rows.size() is read before the append takes effect, so the places run 0, 1, 2 and equal
        // the rows.
        for (const CommissaryConversionRule& rule : d.conversionRules)
            rows.append({int(rows.size()), rule});
        rules_->setRecords(std::move(rows));
        ruleStrip_ = strip(QStringLiteral("PrepRules"), 92, body);
        // The first function makes an empty card, the second fills it for a record and may run
        // many times on one card. Without the separate bind step a reused card would keep showing
        // its earlier record.
        ruleStrip_->setCards([this](QWidget* parent) { return makeRuleCard(parent); },
                             [this](QWidget* card, const QModelIndex& index) {
                                 const Row& row = rules_->at(kitSourceRow(index));
                                 // Remembers which record the card shows now. It has to be written
                                 // on every bind, because the delete button reads it when clicked.
                                 card->setProperty("stripPlace", row.place);
                                 bindRuleCard(card, row.record);
                             });
        ruleStrip_->setModel(rules_);
        column->addWidget(ruleStrip_);
    }

    // d. Prep templates.
    if (!d.prepTemplates.isEmpty()) {
        column->addWidget(heading(QStringLiteral("قوالب التحضير الافتراضية (") +
                                      ltr(d.prepTemplates.size()) + QStringLiteral(")"),
                                  QStringLiteral("PrepTemplatesHeading"), body));
        using Row = CommissaryPrepStripRow<CommissaryPrepTemplate>;
        // Templates follow the same scheme as the rules above, with a model and a strip of their
        // own. Both members are set only in this block, which is enough because only this strip
        // makes template cards.
        templates_ = new KitRecordModel<Row>([](const Row& row) { return row.place; }, this);
        QVector<Row> rows;
        rows.reserve(d.prepTemplates.size());
        for (const CommissaryPrepTemplate& prepTemplate : d.prepTemplates)
            rows.append({int(rows.size()), prepTemplate});
        templates_->setRecords(std::move(rows));
        templateStrip_ = strip(QStringLiteral("PrepTemplates"), 84, body);
        templateStrip_->setCards([this](QWidget* parent) { return makeTemplateCard(parent); },
                                 [this](QWidget* card, const QModelIndex& index) {
                                     const Row& row = templates_->at(kitSourceRow(index));
                                     // Same duty as in the rule strip: without it a click on
                                     // delete would act on the record the card showed before.
                                     card->setProperty("stripPlace", row.place);
                                     bindTemplateCard(card, row.record);
                                 });
        templateStrip_->setModel(templates_);
        column->addWidget(templateStrip_);
    }

    // e. Recent prep batches, always.
    column->addWidget(heading(QStringLiteral("وجبات التجهيز الأخيرة (") +
                                  ltr(d.recentPrepBatches.size()) + QStringLiteral(")"),
                              QStringLiteral("PrepBatchesHeading"), body));
    if (d.recentPrepBatches.isEmpty()) {
        // This card is part of the header and not a row of the list, so the model stays empty and
        // batchCards does not return it.
        auto* card = new GlassCard(body, GlassSurface::Regular);
        card->setObjectName(QStringLiteral("PrepBatchesEmpty"));
        QLabel* text = textLabel(QStringLiteral("لا توجد وجبات تحضير وتجهيز مسجلة بعد."), card);
        text->setAlignment(Qt::AlignCenter);
        text->setProperty("kitRole", QStringLiteral("muted"));
        card->contentLayout()->addWidget(text);
        column->addWidget(card);
    }
    // The header is passed on when its content is complete. The list gets its model even when
    // there are no batches, since the header with the sections above is shown through the same
    // list.
    list_->setHeader(body);
    batches_->setRecords(
        QVector<CommissaryPrepBatch>(d.recentPrepBatches.cbegin(), d.recentPrepBatches.cend()));
    list_->setModel(batches_);
    outer->addWidget(list_);
}

// list_->cards() gives the list's own outer widgets, and contentOf takes the card that batchCard
// made out of each. Only cards that exist at the moment are returned, so the result can be shorter
// than the number of recent batches.
QList<QWidget*> CommissaryPrepTabView::batchCards() const {
    QList<QWidget*> cards;
    for (QWidget* card : list_->cards())
        cards.append(KitListView::contentOf(card));
    return cards;
}

// Missing data counts as no permission.
bool CommissaryPrepTabView::prepPermission() const {
    return data_ && data_->canPrep;
}

// The right to prepare is enough on its own; canManageItems is asked only when it is missing. This
// governs the delete buttons on the strips as well as two of the buttons at the top.
bool CommissaryPrepTabView::templatePermission() const {
    return prepPermission() || (data_ && data_->canManageItems());
}

QCoro::Task<> CommissaryPrepTabView::refresh() {
    // The callback is copied into the coroutine's frame. If the view is destroyed while the
    // refresh is suspended, callbacks_ goes with it, but the copy and whatever it captured live on
    // until the coroutine ends. For the same reason nothing after the co_await may touch a member.
    const std::function<QCoro::Task<>()> call = callbacks_.onRefresh;
    if (call)
        co_await call();
}

// A strip's card reads its record at the moment of the click: the card may have shown other
// records since it was made.
QWidget* CommissaryPrepTabView::makeRuleCard(QWidget* parent) {
    // Widgets are made without content. Their object names are how bindRuleCard finds them, and it
    // uses the results without a null check, so a name changed here has to be changed there too.
    auto* card = new GlassCard(parent, GlassSurface::Regular);
    card->setObjectName(QStringLiteral("PrepRuleCard"));
    card->setPadding(10);
    // The fixed size gives every card in the strip the same place. The height must match the 92
    // passed to strip.
    card->setFixedSize(255, 92);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    auto* name = new ElidedLabel(QString(), card);
    name->setObjectName(QStringLiteral("PrepRuleName"));
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    alignToReading(name);
    lines->addWidget(name);
    QLabel* ratio = textLabel(QString(), card, false, 12);
    ratio->setObjectName(QStringLiteral("PrepRuleRatio"));
    lines->addWidget(ratio);
    QLabel* brand = textLabel(QString(), card, false, 11);
    brand->setObjectName(QStringLiteral("PrepRuleBrand"));
    brand->setProperty("kitRole", QStringLiteral("muted"));
    // Hidden until a bind finds a brand, so a rule without one leaves no empty line.
    brand->hide();
    lines->addWidget(brand);
    lines->addStretch(1);
    row->addLayout(lines, 1);
    // Decided when the card is made, not on each bind, so a card does not gain or lose its button
    // when it is reused.
    if (templatePermission()) {
        GlassIconButton* remove = redIcon(QStringLiteral("delete"), QStringLiteral("حذف"),
                                          QStringLiteral("PrepRuleDelete"), card);
        // Captures the card and not a record. The card's current place is turned into a row at the
        // click, and a row below zero, meaning the key is unknown, is ignored. The inner `row` is
        // a number and hides the layout of the same name.
        connect(remove, &QAbstractButton::clicked, this, [this, card] {
            const int row = rules_->rowOfKey(card->property("stripPlace").toString());
            if (row >= 0 && callbacks_.onDeleteRule)
                callbacks_.onDeleteRule(rules_->at(row).record);
        });
        row->addWidget(remove, 0, Qt::AlignTop);
    }
    card->contentLayout()->addLayout(row);
    return card;
}

// Has to set every part that depends on the rule, including the parts that are absent, because the
// card may still show another rule.
void CommissaryPrepTabView::bindRuleCard(QWidget* card, const CommissaryConversionRule& rule) {
    card->setProperty("ruleId", rule.id);
    // The prepared item comes first and the raw item after the arrow. This long name is the part
    // that is cut with an ellipsis, and the tooltip holds it whole.
    setNameLine(card->findChild<ElidedLabel*>(QStringLiteral("PrepRuleName")),
                rule.preparedItemName + QStringLiteral(" ← ") + rule.rawItemName);
    auto* ratio = card->findChild<QLabel*>(QStringLiteral("PrepRuleRatio"));
    // Each amount in its own order; the line reads from its first Arabic unit.
    ratio->setText(ltr(fmtNum(rule.rawQty)) + QStringLiteral(" ") + ruleRawUnit(rule.rawUnitMode) +
                   QStringLiteral(" = ") + ltr(fmtNum(rule.preparedQty)) + QStringLiteral(" ") +
                   rule.preparedUnitLabel());
    // The colour is taken from the theme on every bind and so follows the theme in force at that
    // time.
    setTextColor(ratio, themeFor(this).primary);
    auto* brand = card->findChild<QLabel*>(QStringLiteral("PrepRuleBrand"));
    // A brand that is present but empty is treated like a missing one. The text is cleared and the
    // label hidden, so the brand of the rule shown before cannot stay behind.
    const bool branded = rule.rawBrandName && !rule.rawBrandName->isEmpty();
    brand->setText(branded
                       ? QStringLiteral("شركة: ") + isolatedRun(*rule.rawBrandName, Qt::RightToLeft)
                       : QString());
    brand->setVisible(branded);
}

QWidget* CommissaryPrepTabView::makeTemplateCard(QWidget* parent) {
    // Built like a rule card, with a detail line in place of ratio and brand. bindTemplateCard
    // relies on the two object names set below.
    auto* card = new GlassCard(parent, GlassSurface::Regular);
    card->setObjectName(QStringLiteral("PrepTemplateCard"));
    card->setPadding(10);
    // The height must match the 84 passed to strip for the templates.
    card->setFixedSize(220, 84);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    auto* name = new ElidedLabel(QString(), card);
    name->setObjectName(QStringLiteral("PrepTemplateName"));
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    alignToReading(name);
    lines->addWidget(name);
    QLabel* info = textLabel(QString(), card, false, 12);
    info->setObjectName(QStringLiteral("PrepTemplateDetail"));
    info->setProperty("kitRole", QStringLiteral("muted"));
    lines->addWidget(info);
    lines->addStretch(1);
    row->addLayout(lines, 1);
    if (templatePermission()) {
        GlassIconButton* remove = redIcon(QStringLiteral("delete"), QStringLiteral("حذف"),
                                          QStringLiteral("PrepTemplateDelete"), card);
        // Looks the template up at the click by the place stored on the card, as the rule cards
        // do. The callback receives the whole record, not just its id.
        connect(remove, &QAbstractButton::clicked, this, [this, card] {
            const int row = templates_->rowOfKey(card->property("stripPlace").toString());
            if (row >= 0 && callbacks_.onDeleteTemplate)
                callbacks_.onDeleteTemplate(templates_->at(row).record);
        });
        row->addWidget(remove, 0, Qt::AlignTop);
    }
    card->contentLayout()->addLayout(row);
    return card;
}

void CommissaryPrepTabView::bindTemplateCard(QWidget* card,
                                             const CommissaryPrepTemplate& prepTemplate) {
    card->setProperty("templateId", prepTemplate.id);
    setNameLine(card->findChild<ElidedLabel*>(QStringLiteral("PrepTemplateName")),
                prepTemplate.name);
    // Starts a new text on each bind, so a yield from an earlier template does not carry over.
    QString detail = ltr(prepTemplate.items.size()) + QStringLiteral(" بنود");
    // The expected yield is optional and is left out when it is not set. It is rounded to a whole
    // percent: 87.6 is shown as 88%.
    if (prepTemplate.expectedYieldMinPct)
        detail +=
            QStringLiteral(" · تصافي ≥ ") +
            ltr(QString::number(*prepTemplate.expectedYieldMinPct, 'f', 0) + QLatin1Char('%'));
    card->findChild<QLabel*>(QStringLiteral("PrepTemplateDetail"))->setText(detail);
}

// A batch card is made for one batch and not bound again. That is why its permission check,
// colours and handler can be settled here once, unlike those of the strip cards.
QWidget* CommissaryPrepTabView::batchCard(const CommissaryPrepBatch& batch, QWidget* parent) {
    const KaveloraTheme& theme = themeFor(this);
    auto* card = new GlassCard(parent, GlassSurface::Regular);
    card->setObjectName(QStringLiteral("PrepBatchCard"));
    card->setProperty("batchId", batch.id);
    card->setPadding(14);
    QVBoxLayout* inner = card->contentLayout();
    inner->setSpacing(6);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    QLabel* number = textLabel(batch.batchNo, card, true, 15);
    number->setObjectName(QStringLiteral("PrepBatchNumber"));
    top->addWidget(number);
    // Only "cancelled" gets the cancelled pill, and every other status shows the approved one. The
    // cancel button further down is stricter and asks for exactly "completed", so a status outside
    // these two shows the approved pill without a button.
    const bool cancelled = batch.status == QLatin1String("cancelled");
    auto* status = new StatusPill(cancelled ? QStringLiteral("ملغاة") : QStringLiteral("معتمدة"),
                                  cancelled ? theme.error : kGreen, {}, card);
    status->setObjectName(QStringLiteral("PrepBatchStatus"));
    status->setCompact(true);
    top->addWidget(status);
    // The yield appears whenever it is stored, even if it is zero, with one decimal: 74.26 becomes
    // 74.3%. Whether it is alarming comes from yieldAlert in the data and is not worked out here.
    if (batch.yieldPct) {
        auto* yield =
            new StatusPill(ltr(QString::number(*batch.yieldPct, 'f', 1) + QLatin1Char('%')) +
                               QStringLiteral(" تصافي"),
                           batch.yieldAlert ? theme.error : QColor(), {}, card);
        yield->setObjectName(QStringLiteral("PrepBatchYield"));
        // Makes the alert state readable as a property, apart from the pill's colour.
        yield->setProperty("alert", batch.yieldAlert);
        yield->setCompact(true);
        top->addWidget(yield);
    }
    top->addStretch(1);
    if (batch.status == QLatin1String("completed") && prepPermission()) {
        auto* cancel =
            new GlassIconButton(QStringLiteral("cancel"), QStringLiteral("إلغاء الوجبة"), card);
        cancel->setObjectName(QStringLiteral("PrepBatchCancel"));
        cancel->setIconColor(theme.error);
        cancel->setFlat(true);
        cancel->setDiameter(32);
        // The batch is captured by value. The reference passed in belongs to the model, whose
        // records can be replaced before the user clicks.
        connect(cancel, &QAbstractButton::clicked, this, [this, batch] {
            if (callbacks_.onCancelBatch)
                callbacks_.onCancelBatch(batch);
        });
        top->addWidget(cancel);
    }
    inner->addLayout(top);

    // Each part is isolated before joining, so a Latin location or a name with digits does not
    // change the order of its neighbours. The template is added only for batches that have one.
    QStringList subtitle = {isolatedRun(batch.locationName, Qt::RightToLeft),
                            isolatedRun(batch.preparedByName, Qt::RightToLeft)};
    if (batch.templateName)
        subtitle << QStringLiteral("قالب: ") + isolatedRun(*batch.templateName, Qt::RightToLeft);
    QLabel* sub = textLabel(joinedLine(subtitle, Qt::RightToLeft), card, false, 12);
    sub->setObjectName(QStringLiteral("PrepBatchSubtitle"));
    sub->setProperty("kitRole", QStringLiteral("muted"));
    sub->setWordWrap(true);
    inner->addWidget(sub);
    inner->addWidget(new GlassDivider(card));

    inner->addWidget(textLabel(QStringLiteral("المدخلات:"), card, true, 13));
    for (const CommissaryPrepBatchInput& input : batch.inputs) {
        // The stored role is compared with "secondary", the same word the prep batch sheet sends
        // for such a line. Anything else is shown as primary.
        const QString role = input.role == QLatin1String("secondary") ? QStringLiteral("ثانوي")
                                                                      : QStringLiteral("أساسي");
        // The amount and its unit keep their order whichever script the unit is in.
        QLabel* line = textLabel(
            inReadingDirection(
                QStringLiteral("• [") + role + QStringLiteral("] ") +
                    isolatedRun(input.name, Qt::RightToLeft) + QStringLiteral(": ") +
                    isolatedRun(fmtNum(input.quantityRaw) + QStringLiteral(" ") + input.unitName,
                                Qt::RightToLeft) +
                    kg(input.netWeightKg),
                Qt::RightToLeft),
            card, false, 12);
        line->setObjectName(QStringLiteral("PrepBatchInput"));
        line->setWordWrap(true);
        inner->addWidget(line);
    }
    inner->addWidget(textLabel(QStringLiteral("المخرجات المجهزة:"), card, true, 13));
    // Each output starts as one part holding name, amount and weight. The cost is a second part,
    // so joinedLine puts its separator in only when a cost is shown.
    for (const CommissaryPrepBatchOutput& output : batch.outputs) {
        // The item's name isolated: a Latin name keeps its digits to itself.
        QStringList parts = {
            QStringLiteral("• ") + isolatedRun(output.name, Qt::RightToLeft) +
            QStringLiteral(": ") +
            isolatedRun(fmtNum(output.quantityRaw) + QStringLiteral(" ") + output.unitName,
                        Qt::RightToLeft) +
            kg(output.netWeightKg)};
        // Costs below 1 are left out, which covers zero. A cost of exactly 1 is shown, followed by
        // the output's own unit.
        if (output.unitCost >= 1)
            parts << ltr(QString::number(output.unitCost)) + QStringLiteral(" د.ع/") +
                         isolatedRun(output.unitName, Qt::RightToLeft);
        QLabel* line = textLabel(joinedLine(parts, Qt::RightToLeft), card, false, 12);
        line->setObjectName(QStringLiteral("PrepBatchOutput"));
        line->setWordWrap(true);
        inner->addWidget(line);
    }
    // The footer exists only if at least one of the two figures is positive, so the joined line is
    // never empty. With 2.5 kg of waste and a cost of 0, it shows the waste alone.
    if (batch.wasteWeightKg > 0 || batch.totalInputCost > 0) {
        QStringList parts;
        if (batch.wasteWeightKg > 0)
            parts.append(QStringLiteral("الهدر: ") + ltr(fmtNum(batch.wasteWeightKg)) +
                         QStringLiteral(" كغ"));
        if (batch.totalInputCost > 0)
            parts.append(QStringLiteral("الكلفة: ") + ltr(QString::number(batch.totalInputCost)) +
                         QStringLiteral(" د.ع"));
        QLabel* footer = textLabel(joinedLine(parts, Qt::RightToLeft), card, false, 12);
        footer->setObjectName(QStringLiteral("PrepBatchFooter"));
        inner->addWidget(footer);
    }
    return card;
}
