#pragma once

#include <QColor>
#include <QFrame>

class QVBoxLayout;
struct KaveloraTheme;

// How much of the backdrop a glass surface lets through. The kit runs at its minimal
// quality for the whole run, so surfaces are translucent fills without a blur.
enum class GlassSurface {
    Regular, // cards and tiles
    Thin,    // bars over the backdrop
    Thick,   // dialogs and sheets, opaque
    Tinted,  // filled with the tint colour
    Clear,   // border only
};

// Which part of a framed section a card is when the section is made of rows of a list:
// the top segment rounds only its upper corners and leaves its lower edge open, a middle
// segment draws only the sides, the bottom segment closes the frame.
enum class GlassSegment { Whole, Top, Middle, Bottom };

// A rounded glass card. Content goes into `contentLayout()` (padded) or a layout of the
// caller's own. A clickable card reacts to the mouse and to Space / Enter.
class GlassCard : public QFrame {
    Q_OBJECT
public:
    explicit GlassCard(QWidget* parent = nullptr, GlassSurface surface = GlassSurface::Regular);

    void setSurface(GlassSurface surface);
    GlassSurface surface() const { return surface_; }
    void setTint(const QColor& tint);
    QColor tint() const { return tint_; }
    // A negative radius follows the theme's card radius.
    void setRadius(qreal radius);
    qreal radius() const;
    void setPadding(int padding);
    void setSegment(GlassSegment segment);
    GlassSegment segment() const { return segment_; }
    QVBoxLayout* contentLayout();

    void setClickable(bool clickable);
    bool isClickable() const { return clickable_; }

    static void paintSurface(QPainter& painter, const QRectF& rect, const KaveloraTheme& theme,
                             GlassSurface surface, const QColor& tint, qreal radius,
                             bool sheen = true);

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct SurfaceColors {
        QColor fill;
        QColor border;
        bool sheen; // whether the surface kind takes the top sheen
    };
    static SurfaceColors surfaceColors(const KaveloraTheme& theme, GlassSurface surface,
                                       const QColor& tint);
    // Larger surfaces are drawn in place: the shared picture cache is small.
    static constexpr qint64 kMostCachedPixels = 640 * 480;
    void paintShape(QPainter& painter, const KaveloraTheme& theme, qreal radius) const;
    void paintOwnSurface(QPainter& painter, const KaveloraTheme& theme, qreal radius) const;

    // The keyboard focus ring, drawn over the content (a picture that fills the card would
    // hide a ring of the card's own painting).
    void showFocusRing(bool shown);

    GlassSurface surface_;
    QColor tint_;
    qreal radius_ = -1;
    int padding_ = 16;
    GlassSegment segment_ = GlassSegment::Whole;
    QVBoxLayout* content_ = nullptr;
    bool clickable_ = false;
    bool hovered_ = false;
    bool pressed_ = false;
    bool keyboardFocus_ = false;
    QWidget* ring_ = nullptr;
};

// A hairline in the card border colour.
class GlassDivider : public QWidget {
    Q_OBJECT
public:
    explicit GlassDivider(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {1, 1}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};
