#pragma once

#include <QAbstractItemModel>
#include <QAbstractScrollArea>
#include <QHash>
#include <QMargins>
#include <QPointer>
#include <QSet>
#include <QVector>

#include <functional>

class QMouseEvent;
class QScrollBar;

// The kit's list of records: a model's rows shown as cards in one column or a grid, where
// only the rows on screen (and a margin around them) have a card. Cards are real widgets,
// so they keep their inputs, focus order, tooltips and accessible names; they are reused
// as rows scroll out, and what a card shows and what the user typed into it is kept in the
// model (see KitRecordModel), never in the card.
//
// A card stays with its record by the row's kKitKeyRole key (rows of one key are told apart
// by their occurrence, see KitDistinctKeys): a change of one row binds only that card again,
// a filter or a new page moves cards without binding them, and a card that holds the
// keyboard focus is kept until the focus leaves it. A click acts where it lands: the list
// does not scroll to a control focused by the mouse, and the second click of a double-click
// is no click at all when the rows moved another record's control under the pointer.
// It has no frame and no fill of its own: the page behind shows through.
//
// Sideways (setOrientation(Qt::Horizontal)) the rows stand side by side in one line, each as
// wide as its card, in a strip that scrolls along x; right to left the first row is at the
// right. Heights and rows then read as widths and columns: the spacing is the horizontal
// one, overscan and distanceToEnd() run along x.
class KitListView : public QAbstractScrollArea {
    Q_OBJECT
public:
    using Create = std::function<QWidget*(QWidget* parent)>;
    using Bind = std::function<void(QWidget* card, const QModelIndex& index)>;

    struct CardKind {
        Create create;
        Bind bind;
        // In a grid, a row of this kind has a line of its own at the full width (a section
        // heading, a wide card); the rows after it start a new line.
        bool wholeLine = false;
        // A row of this kind sits against the line above it, without the spacing between
        // them (the segments of one framed section: its heading, its rows, its closing edge).
        bool joinsAbove = false;
    };

    explicit KitListView(QWidget* parent = nullptr);
    ~KitListView() override;

    // The model is not owned; a null model shows nothing.
    void setModel(QAbstractItemModel* model);
    QAbstractItemModel* model() const { return model_; }

    // One kind of card for every row.
    void setCards(Create create, Bind bind);
    // Several kinds (a group header and its rows); `kindOf` returns an index into `kinds`.
    void setCardKinds(std::function<int(const QModelIndex&)> kindOf, QVector<CardKind> kinds);

    // Cards made from their record that cannot be filled again: each bind makes the row's
    // card anew inside a reused holder (still only for rows on screen). A change of one row
    // remakes only that card; a row whose card must keep its focus through a change should
    // be a filled card (setCards) instead.
    void setBuiltCards(std::function<QWidget*(const QModelIndex& index, QWidget* parent)> build);
    // The same as one kind among several (setCardKinds), next to kinds of filled cards.
    static CardKind
    builtKind(std::function<QWidget*(const QModelIndex& index, QWidget* parent)> build);
    // The card a holder of setBuiltCards shows, or `card` itself for a filled card.
    static QWidget* contentOf(QWidget* card);

    // Rows one under the other (the default) or side by side in a strip that scrolls
    // sideways. Sideways, a vertical turn of the wheel is left to the page around the strip;
    // a horizontal one, or the wheel with Shift, scrolls the strip.
    void setOrientation(Qt::Orientation orientation);
    Qt::Orientation orientation() const { return orientation_; }

    // Space between rows and, in a grid, between columns.
    void setSpacing(int vertical, int horizontal = -1);
    void setContentMargins(const QMargins& margins);
    // How many columns a width holds (a grid); one column when not set. A new count binds
    // the built cards again, so a bind may follow columnCount().
    void setColumnRule(std::function<int(int width)> columns);
    int columnCount() const { return columns_; }
    // Rows not built yet count with this height until they are measured (0: the average
    // of those measured so far).
    void setEstimatedRowHeight(int height) { estimate_ = height; }
    // Cards of one height in a grid line take the height of the tallest.
    void setStretchCellsToLine(bool stretch) { stretchCells_ = stretch; }
    // Pixels above and below the viewport that have cards too (Tab reaches them).
    void setOverscan(int pixels);

    // Widgets that scroll with the rows, above the first and below the last.
    void setHeader(QWidget* header);
    void setFooter(QWidget* footer);
    QWidget* header() const { return header_; }
    QWidget* footer() const { return footer_; }

    // Runs once for each record the first time its card appears (an entry animation),
    // not when a reused card scrolls back in. forgetShown() lets every card play it again.
    void setOnFirstShown(std::function<void(QWidget* card)> firstShown);
    void forgetShown();

    // Built cards in row order (the pool of unused cards is not among them).
    QList<QWidget*> cards() const;
    // The built cards (or what their holders show) of one class, in row order.
    template <class C> QList<C*> cardsAs() const {
        QList<C*> found;
        for (QWidget* card : cards())
            if (C* typed = qobject_cast<C*>(contentOf(card)))
                found.append(typed);
        return found;
    }
    QWidget* cardForRow(int row) const;
    QWidget* cardForKey(const QVariant& key) const;
    // The row of a built card in the view's model, or -1.
    int rowOfCard(const QWidget* card) const;
    // The card that holds `widget`, or null.
    QWidget* cardContaining(const QWidget* widget) const;
    // Whether a bind is running: a card's own signals that answer a bind are no edit.
    bool isBinding() const { return binding_ > 0; }

    void scrollToRow(int row);
    void scrollToTop();
    // From the bottom of the viewport to the end of the content, counting rows not built
    // yet with their estimate (the load-more test of a paged list).
    int distanceToEnd() const;
    // Along the rows: the content's width when sideways.
    int contentHeight() const { return contentHeight_; }
    // Lays out and binds at once instead of at the next turn of the event loop.
    void relayoutNow();

    // The keyboard focus of a card that is made anew or leaves: to the same control of the
    // remade card, else onto the list itself, never to another record's control, and
    // without scrolling (the view stays where the user was).
    void moveFocusQuietly(QWidget* target);
    // While the focus moves that way: whoever follows the focus leaves the view alone.
    bool isMovingFocus() const { return movingFocus_ > 0; }

Q_SIGNALS:
    // After every scroll and every new layout: a paged list checks distanceToEnd() here.
    void scrolled();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    friend class KitPressGuard;

    struct Card {
        QWidget* widget = nullptr;
        int kind = 0;
        int row = -1;
        bool needsBind = true;
        int contentY = -1; // where it was last placed, in content coordinates along the rows
    };

    void connectModel();
    void modelReset();
    void rowsMoved();
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void scheduleLayout();
    void layoutNow();
    void computeColumns();
    void updateWholeRows(int first, int last);
    void rebuildLines();
    int rowHeight(int row) const;
    void forgetHeights();
    int kindOf(int row) const;
    int lineAt(int y) const;
    int lineOfRow(int row) const;
    // The space above a line (none when its first row joins the line above).
    int spacingAbove(int line) const;
    int cardWidth(int row) const;
    bool bindRange();
    void place();
    void placeSideways();
    void release(const QString& key);
    QWidget* takeCard(int kind);
    int measure(QWidget* widget, int width = -1) const;
    void updateTabOrder(const QList<QWidget*>& ordered);
    using Chain = std::function<void(QWidget*)>;
    void chainRows(const QList<QWidget*>& ordered, const Chain& chain) const;
    static void chainTree(QWidget* root, const Chain& chain);
    bool sideways() const { return orientation_ == Qt::Horizontal; }
    QScrollBar* rowBar() const;
    int viewLength() const;
    int crossLength() const;
    int rowSpacing() const { return sideways() ? hSpacing_ : vSpacing_; }
    void focusChanged(QWidget* old, QWidget* now);
    int columnWidth() const;
    int extraHeight(QWidget* widget) const;
    // The widget of this window that has or will get the keyboard focus, when it is in `card`.
    QWidget* focusIn(const QWidget* card) const;
    // Whether a press on `receiver` is the second click of a double-click whose first one
    // was on another record's control, which the rows moved under the pointer since.
    bool swallowsPress(QWidget* receiver, const QMouseEvent* event);
    QString keyOfCard(const QWidget* card) const;

    QPointer<QAbstractItemModel> model_;
    QVector<QMetaObject::Connection> modelConnections_;
    std::function<int(const QModelIndex&)> kindOf_;
    QVector<CardKind> kinds_;
    std::function<int(int)> columnRule_;
    std::function<void(QWidget*)> firstShown_;
    QPointer<QWidget> header_;
    QPointer<QWidget> footer_;
    QMargins margins_{0, 0, 0, 0};
    int vSpacing_ = 12;
    int hSpacing_ = 12;
    int columns_ = 1;
    int estimate_ = 0;
    int overscan_ = 240;
    bool stretchCells_ = true;
    Qt::Orientation orientation_ = Qt::Vertical;

    // Per row, in the view's model: the key and the measured height (-1 not measured).
    QVector<QString> rowKeys_;
    QHash<QString, int> heights_;
    // The same by row (-1 not measured), kept along with rowKeys_.
    QVector<int> rowHeights_;
    qint64 measuredSum_ = 0;
    int measuredCount_ = 0;
    // Rows that take a whole grid line (empty when no kind does), and per row its line and
    // column; per line its first row, and one more entry for the end.
    QVector<bool> rowWhole_;
    // Rows that join the line above (empty when no kind does).
    QVector<bool> rowJoins_;
    QVector<int> rowLine_;
    QVector<int> rowColumn_;
    QVector<int> lineFirst_;
    // Top of each grid line in content coordinates, and one more entry for the end.
    QVector<int> lineTops_;
    int rowsTop_ = 0;
    int contentHeight_ = 0;
    int measuredWidth_ = -1;

    QHash<QString, Card> built_;
    QVector<QVector<QWidget*>> pool_;
    QSet<QString> shown_;
    QList<QWidget*> tabOrder_;
    // The last press that reached a control in the rows (see swallowsPress).
    struct Press {
        qint64 at = -1;
        quint64 stamp = 0;
        QPointF global;
        bool onCard = false;
        QString key;
        QPointer<QWidget> widget;
        bool swallowed = false;
    };
    Press lastPress_;
    bool swallowRelease_ = false;
    int movingFocus_ = 0;
    // The control in a card that had the focus last, and the record its card showed then.
    QPointer<QWidget> lastFocus_;
    QString lastFocusKey_;
    int binding_ = 0;
    bool layoutPending_ = false;
    bool inLayout_ = false;
    bool relayoutAgain_ = false;
};
