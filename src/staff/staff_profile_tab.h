#pragma once

#include <QWidget>
#include <functional>

class GlassIconButton;
class QLabel;
class StatusPill;

// The directory's staff count: count + " staff" in the primary colour on its tint.
class StaffCountBadge : public QWidget {
    Q_OBJECT
public:
    explicit StaffCountBadge(qint64 count = 0, QWidget* parent = nullptr);
    void setCount(qint64 count);
    qint64 count() const { return count_; }
    QString text() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    qint64 count_;
    StatusPill* pill_;
};

// The header row of the directory embedded in the workspace: the title at the start; at the
// end the refresh button (when a refresh action is given), the add button and the count.
class StaffEmbeddedHeader : public QWidget {
    Q_OBJECT
public:
    StaffEmbeddedHeader(qint64 count, std::function<void()> onAdd,
                        std::function<void()> onRefresh = {}, QWidget* parent = nullptr);
    void setCount(qint64 count);

    QLabel* titleLabel() const { return title_; }
    GlassIconButton* addButton() const { return add_; }
    GlassIconButton* refreshButton() const { return refresh_; }
    StaffCountBadge* countBadge() const { return badge_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    QLabel* title_;
    GlassIconButton* add_;
    GlassIconButton* refresh_ = nullptr;
    StaffCountBadge* badge_;
};
