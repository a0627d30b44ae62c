/*
 * Builds a caption and a chip for each station, and marks the chip whose id matches the current
 * text. The button group numbers the chips by their position in the station list, and selection
 * relies on that to pair chip and station. The constructor ends by applying the first selection
 * through the same setter that later changes use.
 */
#include "station/station_chip_selector.h"

#include "design_system/choice_chip.h"
#include "l10n/app_tr.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
// One chip a row: a station name with its branch needs the width of the form.
constexpr int kColumns = 1;
} // namespace

StationChipSelector::StationChipSelector(QList<StationItem> stations, QString selectedId,
                                         std::function<void(qint64)> onSelected, QWidget* parent)
    : QWidget(parent)
    , stations_(std::move(stations))
    , group_(new QButtonGroup(this)) {
    setObjectName(QStringLiteral("StationChipSelector"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(appTr(QStringLiteral("المحطات المعتمدة المتاحة:"),
                                     QStringLiteral("Available approved stations:")),
                               this);
    caption->setObjectName(QStringLiteral("StationChipCaption"));
    layout->addWidget(caption);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    // An exclusive group refuses to uncheck its checked button, which would keep a chip selected
    // when the text matches no station.
    group_->setExclusive(false);
    for (int i = 0; i < stations_.size(); ++i) {
        const StationItem& station = stations_[i];
        auto* chip = new ChoiceChip(chipLabel(station), QString(), this);
        chip->setObjectName(QStringLiteral("StationChip%1").arg(station.id));
        grid->addWidget(chip, i / kColumns, i % kColumns, Qt::AlignLeading);
        group_->addButton(chip, i);
        connect(chip, &QAbstractButton::clicked, this,
                [onSelected, id = station.id] { onSelected(id); });
    }
    setSelectedId(selectedId);
}

void StationChipSelector::setSelectedId(const QString& selectedId) {
    const QString trimmed = selectedId.trimmed();
    for (int i = 0; i < stations_.size(); ++i) {
        auto* chip = static_cast<ChoiceChip*>(group_->button(i));
        // The ids are compared as text, so "7" selects station 7 but "07" or an empty text selects
        // nothing.
        const bool selected = QString::number(stations_[i].id) == trimmed;
        chip->setChecked(selected);
        chip->setIconName(selected ? QStringLiteral("tablet") : QString());
    }
}

QString StationChipSelector::chipLabel(const StationItem& station) {
    // Name and branch are filled in by one call, so a name that itself contains "%3" is not
    // replaced by the branch.
    return QStringLiteral("#%1 %2 (%3)").arg(station.id).arg(station.name, station.branchName);
}
