#pragma once

#include "station/station_api.h"

#include <QWidget>
#include <functional>

class QButtonGroup;

// The approved stations as chips under a caption; the chip of the current number carries a
// tablet icon and is selected. Tapping a chip reports its id.
class StationChipSelector : public QWidget {
    Q_OBJECT
public:
    StationChipSelector(QList<StationItem> stations, QString selectedId,
                        std::function<void(qint64)> onSelected, QWidget* parent = nullptr);

    // The current station number text (trimmed) selects the matching chip.
    void setSelectedId(const QString& selectedId);
    static QString chipLabel(const StationItem& station);

private:
    QList<StationItem> stations_;
    QButtonGroup* group_;
};
