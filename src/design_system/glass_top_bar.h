#pragma once

#include <QList>
#include <QWidget>

class GlassIconButton;
class QHBoxLayout;
class QLabel;

// The bar at the top of a glass page: back control (or a leading element), the title, and
// trailing actions. It lays out in reading order, so in right-to-left the back control
// stands at the right and its arrow points right.
class GlassTopBar : public QWidget {
    Q_OBJECT
public:
    explicit GlassTopBar(const QString& title = {}, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    QLabel* titleLabel() const { return title_; }

    void setBackVisible(bool visible);
    bool isBackVisible() const;
    void setBackToolTip(const QString& toolTip);
    GlassIconButton* backButton() const { return back_; }

    // A leading element after the back control (an avatar); replaces any earlier one.
    void setLeading(QWidget* widget);
    QWidget* leading() const { return leading_; }
    // Trailing actions, in order from the title towards the end.
    void addAction(QWidget* widget);
    QList<QWidget*> actions() const { return actions_; }

    // Transparent over the page backdrop (the default), or a thin glass strip.
    void setTransparent(bool transparent);
    bool isTransparent() const { return transparent_; }
    void setBarHeight(int height);
    int barHeight() const { return height_; }
    // Space before the first element on the leading side (room for window buttons).
    void setLeadingInset(int inset);

    QSize sizeHint() const override;

Q_SIGNALS:
    void backRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHBoxLayout* layout_;
    GlassIconButton* back_;
    QWidget* leading_ = nullptr;
    QLabel* title_;
    QHBoxLayout* actionsLayout_;
    QList<QWidget*> actions_;
    bool transparent_ = true;
    int height_ = 48;
};
