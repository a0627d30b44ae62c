#pragma once

#include "design_system/glass_card.h"

#include <functional>

class GlassIconButton;
class KitIconView;
class QLabel;

// The workspace's card that offers the station scan: a QR badge, the title and subtitle, and a
// forward arrow. The card and the arrow both call `onTap`.
class OpticalScanButton : public GlassCard {
    Q_OBJECT
public:
    explicit OpticalScanButton(std::function<void()> onTap, QWidget* parent = nullptr);

    GlassIconButton* arrow() const { return arrow_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    KitIconView* badge() const { return badge_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    std::function<void()> onTap_;
    KitIconView* badge_;
    QLabel* title_;
    QLabel* subtitle_;
    GlassIconButton* arrow_;
};
