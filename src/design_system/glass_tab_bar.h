#pragma once

#include <QList>
#include <QString>
#include <QWidget>

struct GlassTab {
    QString iconName;         // outlined form
    QString selectedIconName; // filled form; empty: the outlined one
    QString label;
    int badge = 0; // shown as countBadgeText(badge) on both icon forms
};

// The glass tab bar at the foot of a page: equal tabs in reading order, the selected one in
// the primary colour with a bold label, badges at the icon's top end corner.
class GlassTabBar : public QWidget {
    Q_OBJECT
public:
    explicit GlassTabBar(QWidget* parent = nullptr);

    void setTabs(const QList<GlassTab>& tabs);
    const QList<GlassTab>& tabs() const { return tabs_; }
    int count() const { return int(tabs_.size()); }
    void setCurrentIndex(int index);
    int currentIndex() const { return current_; }
    void setBadge(int index, int count);
    int badge(int index) const;

    // Where tab `index` is drawn, mirrored in right-to-left layouts.
    QRect tabRect(int index) const;
    int tabAt(const QPoint& pos) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // Every tap, also on the selected tab; the owner decides what is shown.
    void tabClicked(int index);
    void currentChanged(int index);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int barHeight() const;

    QList<GlassTab> tabs_;
    int current_ = -1;
    int pressed_ = -1;
    int hovered_ = -1;
    bool keyboardFocus_ = false;
};
