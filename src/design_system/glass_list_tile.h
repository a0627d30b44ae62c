#pragma once

#include "design_system/glass_card.h"

class KitIconView;
class QHBoxLayout;
class QLabel;

// A list entry in a glass card: an icon in a rounded box, a bold title with an optional
// subtitle under it, and a forward chevron that points along the reading direction.
class GlassListTile : public GlassCard {
    Q_OBJECT
public:
    explicit GlassListTile(const QString& iconName, const QString& title,
                           const QString& subtitle = {}, QWidget* parent = nullptr);

    void setIconName(const QString& name);
    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    // An invalid colour follows the theme (for example the error colour of a delete entry).
    void setTitleColor(const QColor& color);
    void setIconColor(const QColor& color);
    void setChevronVisible(bool visible);
    // A tile that does nothing looks inert: no chevron, no hover or pressed look, no focus,
    // the plain cursor. A busy tile keeps its look and only stops reacting.
    void setClickable(bool clickable);
    // Highlighted: the icon in the primary colour on a primary tint.
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return highlighted_; }
    // While busy the tile shows as usual but does not react.
    void setBusy(bool busy);
    bool isBusy() const { return busy_; }
    // Replaces the icon box by another leading element (a thumbnail).
    void setLeading(QWidget* widget);
    // Replaces the chevron by another trailing element (a button, a badge).
    void setTrailing(QWidget* widget);

    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    KitIconView* iconView() const { return icon_; }
    KitIconView* chevron() const { return chevron_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshColors();
    void refreshChevron();
    void applyClickable();

    KitIconView* icon_;
    QLabel* title_;
    QLabel* subtitle_;
    KitIconView* chevron_ = nullptr;
    QHBoxLayout* row_;
    QWidget* trailing_ = nullptr;
    QColor titleColor_;
    QColor iconColor_;
    bool chevronWanted_ = true;
    bool clickableWanted_ = true;
    bool highlighted_ = false;
    bool busy_ = false;
    bool refreshing_ = false;
};
