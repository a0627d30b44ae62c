/*
 * Declares the commissary's value types, from single readings and unit options up to the dashboard
 * that owns lists of the others. The types hold their data by value, so copying a dashboard copies
 * or implicitly shares everything below it, with no pointers to manage. Data enters through the
 * static fromJson functions, and the types that offer toJson can be written out again under keys
 * their fromJson accepts. Default member values describe a record whose JSON members were missing,
 * and several readers fall back on them directly. Field order matters, since both callers and the
 * source file fill records by position.
 */
#pragma once

#include "shared/json.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

// The commissary's value records as the service sends them. Numbers are read tolerantly
// (text or number, unreadable as 0); every other value must be of its JSON kind, else
// fromJson raises TypeError and the failure travels out of the enclosing record.
//
// Each record is an aggregate: its plain constructor takes every field in order, which the
// screen uses to build a dashboard from cached data.

// An integer from a number (truncated towards zero) or a numeric text ("1500.00" and "1500"
// read 1500, "12.5" reads 12); anything else, booleans included, reads 0.
qint64 toInt(const Json& value);
// A real from a number or a numeric text; anything else reads 0.
double toDouble(const Json& value);

// The counts are stored as the service reports them and are not recomputed from the dashboard's
// own lists.
struct CommissaryStats {
    qint64 dispatchedCount = 0;
    qint64 inTransitCount = 0;
    qint64 varianceCount = 0;
    qint64 itemsCount = 0;

    static CommissaryStats fromJson(const Json& json);
    bool operator==(const CommissaryStats&) const = default;
};

struct CommissaryLocation {
    qint64 id = 0;
    QString name;
    QString code;
    QString type = QStringLiteral("commissary");
    // Empty when the location carries no café id; an id that was sent but could not be read is 0
    // instead.
    std::optional<qint64> cafeId;
    std::optional<QString> cafeName;
    // Takes precedence over cafeName in displayName.
    bool isShared = false;

    static CommissaryLocation fromJson(const Json& json);
    Json toJson() const;
    QString displayName() const;
    bool operator==(const CommissaryLocation&) const = default;
};

struct CommissaryUnitOption {
    QString unitName;
    // How many base units one of this unit holds: the base unit itself counts 1. Reading can leave
    // a 0 here, so take multipliers from CommissaryItem::availableUnits, which replaces anything
    // not above 0 by 1.
    double multiplierToBase = 1;

    static CommissaryUnitOption fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const CommissaryUnitOption&) const = default;
};

// Separates a quantity that was not sent (empty optional) from one that is zero, for pieces and
// weight but not for cartons.
struct CommissaryRawReadings {
    double cartons = 0;
    std::optional<double> pieces;
    std::optional<double> weightKg;

    static CommissaryRawReadings fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const CommissaryRawReadings&) const = default;
};

struct CommissaryItem {
    qint64 id = 0;
    QString name;
    std::optional<QString> brandName;
    QString category = QStringLiteral("food_raw");
    QString baseUnit = QStringLiteral("piece");
    QString purchaseUnit = QStringLiteral("carton");
    // The multiplier availableUnits gives the purchase unit: with 24, one carton counts as 24
    // pieces. It can be 0 after reading an unreadable or zero value, so check it before dividing.
    double conversionFactor = 1;
    std::optional<double> cartonPieces;
    std::optional<double> cartonWeightKg;
    // Whole numbers only; a fraction in the message is cut off when read.
    qint64 costPerPurchaseUnit = 0;
    QMap<QString, double> stocks;     // location id text -> purchase-unit stock
    QMap<QString, double> baseStocks; // location id text -> stock in base units
    // Keyed by location id text like the stocks. A location without an entry makes readingsAt
    // return nullopt.
    QMap<QString, CommissaryRawReadings> rawReadings;
    // The extra units only, as sent: they may repeat the base or purchase unit or have blank names
    // until availableUnits sorts them out.
    QList<CommissaryUnitOption> units;

    static CommissaryItem fromJson(const Json& json);
    Json toJson() const;
    // Base unit, purchase unit, then the extra units: trimmed, blank and repeated names
    // skipped, multipliers that are not above 0 read as 1.
    QList<CommissaryUnitOption> availableUnits() const;
    double stockAt(qint64 locationId) const;
    double baseStockAt(std::optional<qint64> locationId) const;
    std::optional<CommissaryRawReadings> readingsAt(qint64 locationId) const;
    // Compares field by field, with doubles matched exactly and no tolerance. A NaN would make a
    // record unequal to itself, but fromJson stores finite numbers only.
    bool operator==(const CommissaryItem&) const = default;
};

// These defaults repeat the fallbacks written out in fromJson, so a change to one needs the same
// change in the other.
struct CommissaryCategory {
    qint64 id = 0;
    QString key = QStringLiteral("other");
    QString name = QStringLiteral("أخرى");
    QString icon = QStringLiteral("category");
    QString color = QStringLiteral("#8B5CF6");
    qint64 sortOrder = 0;
    bool isDefault = false;
    qint64 itemsCount = 0;

    static CommissaryCategory fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const CommissaryCategory&) const = default;
};

struct CommissaryManifestItem {
    qint64 id = 0;
    qint64 itemId = 0;
    QString itemName = QStringLiteral("صنف");
    double quantityDispatched = 0;
    double quantityDamaged = 0;
    // Stored as sent; changing the other quantities does not update it.
    double variance = 0;

    static CommissaryManifestItem fromJson(const Json& json);
    bool operator==(const CommissaryManifestItem&) const = default;
};

struct CommissaryManifest {
    qint64 id = 0;
    QString manifestNo;
    QString status = QStringLiteral("dispatched");
    QString sourceName = QStringLiteral("التجهيز");
    // Either the location's name or "café • location" already joined for display, so the two parts
    // cannot be reliably split again.
    QString destinationName = QStringLiteral("الفرع");
    std::optional<QString> driverName;
    QString createdAt;
    // Worked out in fromJson from the flag and the status together. Assigning status later does
    // not refresh it.
    bool isLocked = false;
    QList<CommissaryManifestItem> items;

    static CommissaryManifest fromJson(const Json& json);
    bool operator==(const CommissaryManifest&) const = default;
};

struct CommissaryConversionRule {
    qint64 id = 0;
    // fromJson reads this default back as its fallback, so editing it here is enough.
    QString rawItemName = QStringLiteral("مادة خام");
    std::optional<QString> rawBrandName;
    QString rawUnitMode = QStringLiteral("piece");
    double rawQty = 1;
    qint64 preparedItemId = 0;
    QString preparedItemName = QStringLiteral("صنف مجهز");
    QString preparedUnitMode = QStringLiteral("piece");
    double preparedQty = 1;

    static CommissaryConversionRule fromJson(const Json& json);
    QString preparedUnitLabel() const;
    bool operator==(const CommissaryConversionRule&) const = default;
};

struct CommissaryPrepTemplateItem {
    QString role = QStringLiteral("input_primary");
    qint64 itemId = 0;
    QString unitName;
    double ratioQty = 1;
    // Empty when no net weight was sent, which is not the same as a weight of 0.
    std::optional<double> netWeightKg;

    static CommissaryPrepTemplateItem fromJson(const Json& json);
    bool operator==(const CommissaryPrepTemplateItem&) const = default;
};

struct CommissaryPrepTemplate {
    qint64 id = 0;
    QString name;
    // Empty when the template sets no minimum yield, so test for a value before comparing a batch
    // against it.
    std::optional<double> expectedYieldMinPct;
    QList<CommissaryPrepTemplateItem> items;

    static CommissaryPrepTemplate fromJson(const Json& json);
    bool operator==(const CommissaryPrepTemplate&) const = default;
};

struct CommissaryPrepBatchInput {
    QString name = QStringLiteral("مادة");
    QString role = QStringLiteral("primary");
    QString unitName;
    double quantityRaw = 0;
    std::optional<double> netWeightKg;

    static CommissaryPrepBatchInput fromJson(const Json& json);
    bool operator==(const CommissaryPrepBatchInput&) const = default;
};

struct CommissaryPrepBatchOutput {
    QString name = QStringLiteral("منتج");
    QString unitName;
    double quantityRaw = 0;
    std::optional<double> netWeightKg;
    // Read from unit_cost_computed and cut to a whole number.
    qint64 unitCost = 0;

    static CommissaryPrepBatchOutput fromJson(const Json& json);
    bool operator==(const CommissaryPrepBatchOutput&) const = default;
};

struct CommissaryPrepBatch {
    qint64 id = 0;
    QString batchNo;
    QString locationName;
    std::optional<QString> templateName;
    QString preparedByName;
    QString status = QStringLiteral("completed");
    double wasteWeightKg = 0;
    // Empty when the service sent no yield, which keeps an unknown yield from looking like 0
    // percent.
    std::optional<double> yieldPct;
    bool yieldAlert = false;
    qint64 totalInputCost = 0;
    QList<CommissaryPrepBatchInput> inputs;
    QList<CommissaryPrepBatchOutput> outputs;

    static CommissaryPrepBatch fromJson(const Json& json);
    bool operator==(const CommissaryPrepBatch&) const = default;
};

struct CommissaryCustodyAlert {
    QString manifestNo;
    QString employeeName;
    QString summary;

    static CommissaryCustodyAlert fromJson(const Json& json);
    bool operator==(const CommissaryCustodyAlert&) const = default;
};

struct ProcurementRecord {
    qint64 id = 0;
    std::optional<QString> invoiceNo;
    std::optional<QString> supplierName;
    QString type = QStringLiteral("scheduled_monthly");
    qint64 totalAmount = 0;
    QString locationName = QStringLiteral("المستودع");

    static ProcurementRecord fromJson(const Json& json);
    bool operator==(const ProcurementRecord&) const = default;
};

// Serves the analytics' top items, where total_qty and total_spend can stand in for quantity and
// total_price.
struct ProcurementItemDetail {
    QString name = QStringLiteral("مادة");
    QString unitName;
    double quantity = 0;
    qint64 totalPrice = 0;

    static ProcurementItemDetail fromJson(const Json& json);
    bool operator==(const ProcurementItemDetail&) const = default;
};

struct CommissaryAnalytics {
    qint64 totalSpend = 0;
    qint64 invoicesCount = 0;
    // Taken from the service and not derived from totalSpend and invoicesCount, so the three need
    // not agree exactly.
    qint64 averageInvoice = 0;
    QMap<QString, qint64> byType;
    // Kept as raw JSON, so whoever reads a member must deal with missing or oddly typed values;
    // the tolerant readers here have not been applied.
    QList<Json> topSuppliers; // objects
    QList<ProcurementItemDetail> topItems;
    QList<ProcurementRecord> recentProcurements;
    qint64 totalManifests = 0;
    QMap<QString, qint64> byStatus;
    QList<Json> byBranch; // objects
    QList<Json> byDriver; // objects
    qint64 totalVarianceCount = 0;
    QList<CommissaryManifest> recentManifests;

    static CommissaryAnalytics fromJson(const Json& json);
    bool operator==(const CommissaryAnalytics&) const = default;
};

struct CommissaryDashboardData {
    CommissaryStats stats;
    QList<CommissaryManifest> activeManifests;
    QList<CommissaryLocation> locations;
    QList<CommissaryItem> items;
    QList<CommissaryCategory> categories;
    // Empty when the dashboard came without analytics; check it before use.
    std::optional<CommissaryAnalytics> analytics;
    // Drives the three can... checks below. Texts are compared exactly, so unknown entries are
    // harmless but a different letter case does not match.
    QStringList commissaryActions;
    QList<CommissaryPrepTemplate> prepTemplates;
    QList<CommissaryPrepBatch> recentPrepBatches;
    QList<CommissaryConversionRule> conversionRules;
    QList<CommissaryCustodyAlert> custodyAlerts;
    // Only fromJson derives this from the user's flag and the dispatch action. A dashboard built
    // field by field gets whatever is passed, or false, even when canDispatch is true.
    bool canPrep = false;

    static CommissaryDashboardData fromJson(const Json& json);
    // The actions a dashboard without a "user" object (or its list) allows.
    static QStringList defaultActions();

    bool canDispatch() const { return commissaryActions.contains(QStringLiteral("dispatch")); }
    bool canProcure() const { return commissaryActions.contains(QStringLiteral("procure")); }
    bool canManageItems() const {
        return commissaryActions.contains(QStringLiteral("items_manage"));
    }
    bool operator==(const CommissaryDashboardData&) const = default;
};
