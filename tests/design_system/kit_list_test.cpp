// The kit's list: cards only for the rows on screen, reused as rows scroll, with what the
// user typed kept in the model; filters, pages and row changes move or bind cards without
// losing typed text, the selection, the scroll position or the focus.
#include "design_system/kit_list_view.h"
#include "design_system/kit_record_model.h"
#include "kit_test_support.h"
#include "support/ui_wait.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QSpontaneKeyEvent>
#include <QStyleHints>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>

namespace {

struct Item {
    int id = 0;
    QString name;
    QString typed; // what the user typed into the row's field
    bool selected = false;
};

using ItemModel = KitRecordModel<Item>;

QVector<Item> makeItems(int count, int firstId = 1) {
    QVector<Item> items;
    items.reserve(count);
    for (int i = 0; i < count; ++i)
        items.append({firstId + i, QStringLiteral("Item %1").arg(firstId + i), {}, false});
    return items;
}

// A card with a name and a field; the field writes back into the model, never keeps state.
class ItemCard : public QWidget {
public:
    explicit ItemCard(QWidget* parent)
        : QWidget(parent) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(4, 4, 4, 4);
        name = new QLabel(this);
        field = new QLineEdit(this);
        column->addWidget(name);
        column->addWidget(field);
        setFixedHeight(60);
        ++made;
    }
    QLabel* name;
    QLineEdit* field;
    int id = 0;
    static inline int made = 0;
};

struct ListFixture {
    // Sideways, the cards are 100 wide in a strip `height` high.
    ListFixture(int count, int height = 400, Qt::Orientation orientation = Qt::Vertical) {
        // Left to right whatever an earlier test of the binary left the application in.
        window.setLayoutDirection(Qt::LeftToRight);
        model = std::make_unique<ItemModel>([](const Item& item) { return item.id; });
        model->setRecords(makeItems(count));
        filter = std::make_unique<KitFilterModel>();
        filter->setSourceModel(model.get());
        view = new KitListView(&window);
        view->setSpacing(8);
        view->setOrientation(orientation);
        ItemModel* records = model.get();
        KitListView* list = view;
        const bool sideways = orientation == Qt::Horizontal;
        view->setCards(
            [records, list, sideways](QWidget* parent) {
                auto* card = new ItemCard(parent);
                if (sideways)
                    card->setFixedWidth(100);
                QObject::connect(card->field, &QLineEdit::textEdited, card,
                                 [records, list, card](const QString& text) {
                                     const int row = records->rowOfKey(QString::number(card->id));
                                     records->update(row, [&](Item& item) { item.typed = text; });
                                     Q_UNUSED(list);
                                 });
                return card;
            },
            [records](QWidget* widget, const QModelIndex& index) {
                auto* card = static_cast<ItemCard*>(widget);
                const Item& item = records->at(kitSourceRow(index));
                card->id = item.id;
                card->name->setText(item.name + (item.selected ? QStringLiteral(" *") : QString()));
                if (card->field->text() != item.typed)
                    card->field->setText(item.typed);
            });
        view->setModel(filter.get());
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        window.resize(360, height);
        window.show();
        deliverPostedEvents();
        view->relayoutNow();
    }

    ItemCard* card(int id) const { return static_cast<ItemCard*>(view->cardForKey(id)); }
    QList<int> shownIds() const {
        QList<int> ids;
        for (QWidget* widget : view->cards())
            ids.append(static_cast<ItemCard*>(widget)->id);
        return ids;
    }
    void scrollTo(int value) {
        view->verticalScrollBar()->setValue(value);
        deliverPostedEvents();
        view->relayoutNow();
    }
    void scrollSideways(int value) {
        view->horizontalScrollBar()->setValue(value);
        deliverPostedEvents();
        view->relayoutNow();
    }

    QWidget window;
    std::unique_ptr<ItemModel> model;
    std::unique_ptr<KitFilterModel> filter;
    KitListView* view = nullptr;
};

} // namespace

TEST(KitListView, TenThousandRowsMakeOnlyTheCardsOnScreen) {
    ItemCard::made = 0;
    ListFixture list(10000);
    // 400 px of viewport plus the overscan above and below: a few dozen at most.
    EXPECT_GT(ItemCard::made, 3);
    EXPECT_LT(ItemCard::made, 25);
    EXPECT_EQ(list.shownIds().first(), 1);
    // The content spans every row, measured or estimated.
    EXPECT_EQ(list.view->contentHeight(), 10000 * 60 + 9999 * 8);

    const int before = ItemCard::made;
    list.scrollTo(list.view->verticalScrollBar()->maximum());
    EXPECT_EQ(list.shownIds().last(), 10000);
    // Scrolling to the end reused the cards that scrolled out.
    EXPECT_LE(ItemCard::made, before + 2);
    EXPECT_EQ(list.view->distanceToEnd(), 0);
}

TEST(KitListView, TypedTextSurvivesScrollingAwayAndBack) {
    ListFixture list(500);
    ItemCard* third = list.card(3);
    ASSERT_TRUE(third);
    QTest::keyClicks(third->field, QStringLiteral("12.5"));
    EXPECT_EQ(list.model->at(2).typed, QStringLiteral("12.5"));

    list.scrollTo(20000);
    EXPECT_FALSE(list.card(3));
    // Some other record's card shows no text that was typed for row 3.
    for (QWidget* widget : list.view->cards())
        EXPECT_TRUE(static_cast<ItemCard*>(widget)->field->text().isEmpty());

    list.scrollTo(0);
    ASSERT_TRUE(list.card(3));
    EXPECT_EQ(list.card(3)->field->text(), QStringLiteral("12.5"));
}

TEST(KitListView, FilterKeepsTypedTextAndSelectionAndBuildsNoNewCards) {
    ListFixture list(2000);
    list.model->update(41, [](Item& item) {
        item.selected = true;
        item.typed = QStringLiteral("7");
    });
    const int made = ItemCard::made;
    // "Item 42" and the ten "Item 42x" rows.
    list.filter->setPredicate([&list](int row) {
        return list.model->at(row).name.startsWith(QStringLiteral("Item 42"));
    });
    list.view->relayoutNow();
    EXPECT_EQ(list.shownIds().first(), 42);
    EXPECT_EQ(list.filter->rowCount(), 1 + 10);
    EXPECT_LE(ItemCard::made, made);
    ASSERT_TRUE(list.card(42));
    EXPECT_TRUE(list.card(42)->name->text().endsWith(QStringLiteral(" *")));
    EXPECT_EQ(list.card(42)->field->text(), QStringLiteral("7"));

    list.filter->setPredicate({});
    list.view->relayoutNow();
    EXPECT_EQ(list.filter->rowCount(), 2000);
    EXPECT_TRUE(list.model->at(41).selected);

    // A record that stays through a new search keeps its card, unbound.
    QWidget* first = list.card(1);
    ASSERT_TRUE(first);
    static_cast<ItemCard*>(first)->name->setText(QStringLiteral("not bound again"));
    list.filter->setPredicate(
        [&list](int row) { return list.model->at(row).name.startsWith(QStringLiteral("Item 1")); });
    list.view->relayoutNow();
    EXPECT_EQ(list.card(1), first);
    EXPECT_EQ(list.card(1)->name->text(), QStringLiteral("not bound again"));
}

TEST(KitListView, PageAppendedKeepsTheScrollPosition) {
    ListFixture list(100);
    list.scrollTo(3000);
    const int value = list.view->verticalScrollBar()->value();
    const QList<int> before = list.shownIds();
    list.model->append(makeItems(100, 101));
    list.view->relayoutNow();
    EXPECT_EQ(list.view->verticalScrollBar()->value(), value);
    EXPECT_EQ(list.shownIds(), before);
    EXPECT_EQ(list.filter->rowCount(), 200);
    EXPECT_GT(list.view->distanceToEnd(), 100 * 60);
}

// Other records in place of all the old ones are another list: it opens at its start, with
// its first card whole, wherever the old one was scrolled. Records that stay (a reload, a
// filter) keep the place.
TEST(KitListView, RecordsThatReplaceAllTheOldOnesOpenAtTheStart) {
    ListFixture list(100);
    list.scrollTo(3000);
    const int value = list.view->verticalScrollBar()->value();
    ASSERT_GT(value, 0);

    // A reload with one record more and one gone keeps the place.
    QVector<Item> reloaded = makeItems(99, 1);
    reloaded.append({500, QStringLiteral("New"), {}, false});
    list.model->setRecords(reloaded);
    list.view->relayoutNow();
    EXPECT_EQ(list.view->verticalScrollBar()->value(), value);

    // A shorter list of others: not the old place clamped to its end.
    list.model->setRecords(makeItems(20, 1000));
    list.view->relayoutNow();
    EXPECT_EQ(list.view->verticalScrollBar()->value(), 0);
    ASSERT_FALSE(list.shownIds().isEmpty());
    EXPECT_EQ(list.shownIds().first(), 1000);
    EXPECT_EQ(list.view->cardForRow(0)->y(), 0);

    // A longer one too.
    list.scrollTo(400);
    ASSERT_GT(list.view->verticalScrollBar()->value(), 0);
    list.model->setRecords(makeItems(300, 5000));
    list.view->relayoutNow();
    EXPECT_EQ(list.view->verticalScrollBar()->value(), 0);
    EXPECT_EQ(list.shownIds().first(), 5000);

    // A filter that leaves out a record keeps the place.
    list.scrollTo(3000);
    const int filtered = list.view->verticalScrollBar()->value();
    list.filter->setPredicate([&](int row) { return list.model->at(row).id != 5299; });
    list.filter->refilter();
    list.view->relayoutNow();
    EXPECT_EQ(list.view->verticalScrollBar()->value(), filtered);
}

TEST(KitListView, RowChangeKeepsTheCardAndItsFocus) {
    ListFixture list(300);
    list.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&list.window));
    ItemCard* card = list.card(5);
    ASSERT_TRUE(card);
    card->field->setFocus();
    QTest::keyClicks(card->field, QStringLiteral("3"));
    list.model->update(4, [](Item& item) { item.name = QStringLiteral("Renamed"); });
    ASSERT_TRUE(waitUntil([&] { return list.card(5)->name->text() == QStringLiteral("Renamed"); }));
    EXPECT_EQ(list.card(5), card);
    EXPECT_TRUE(card->field->hasFocus());
    EXPECT_EQ(card->field->text(), QStringLiteral("3"));

    // A reload of the same records binds the same card again; the focus stays.
    QVector<Item> again = list.model->records();
    again[4].name = QStringLiteral("Reloaded");
    list.model->setRecords(again);
    list.view->relayoutNow();
    EXPECT_EQ(list.card(5), card);
    EXPECT_TRUE(card->field->hasFocus());
    EXPECT_EQ(card->name->text(), QStringLiteral("Reloaded"));

    // The focused card stays while it is scrolled far out of view.
    list.scrollTo(10000);
    EXPECT_EQ(list.card(5), card);
    EXPECT_TRUE(card->field->hasFocus());
}

TEST(KitListView, TabWalksCardsInTheOrderShownAndScrollsToThem) {
    ListFixture list(400, 300);
    list.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&list.window));
    // Scrolling down and up makes cards out of creation order.
    list.scrollTo(5000);
    list.scrollTo(0);
    list.card(1)->field->setFocus();
    for (int id = 2; id <= 12; ++id) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        deliverPostedEvents();
        list.view->relayoutNow();
        ASSERT_TRUE(list.card(id)) << id;
        ASSERT_TRUE(list.card(id)->field->hasFocus()) << id;
    }
    // The focused card is inside the viewport.
    const QRect shown(list.card(12)->mapTo(list.view->viewport(), QPoint(0, 0)),
                      list.card(12)->size());
    EXPECT_TRUE(list.view->viewport()->rect().contains(shown));
}

TEST(KitListView, GridColumnsFollowTheReadingDirection) {
    ListFixture list(10, 600);
    list.view->setSpacing(10, 10);
    list.view->setColumnRule([](int width) { return width >= 300 ? 2 : 1; });
    list.view->relayoutNow();
    EXPECT_EQ(list.view->columnCount(), 2);
    EXPECT_LT(list.card(1)->x(), list.card(2)->x());
    EXPECT_EQ(list.card(1)->y(), list.card(2)->y());
    list.window.setLayoutDirection(Qt::RightToLeft);
    deliverPostedEvents();
    list.view->relayoutNow();
    EXPECT_GT(list.card(1)->x(), list.card(2)->x());
    EXPECT_EQ(list.card(3)->x(), list.card(1)->x());
    list.window.resize(200, 600);
    deliverPostedEvents();
    list.view->relayoutNow();
    EXPECT_EQ(list.view->columnCount(), 1);
}

TEST(KitListView, WholeLineRowsBreakTheGridAndSpanItsWidth) {
    // Selected rows are section headings: alone on their line at the full width, in both
    // reading directions, and a row that becomes one moves the rows after it.
    ListFixture list(10000, 600);
    ItemModel* records = list.model.get();
    for (int id : {1, 4})
        records->update(records->rowOfKey(QString::number(id)),
                        [](Item& item) { item.selected = true; });
    KitListView* view = list.view;
    const auto bindName = [records](QWidget* widget, const QModelIndex& index) {
        auto* card = static_cast<ItemCard*>(widget);
        card->id = records->at(kitSourceRow(index)).id;
    };
    view->setCardKinds(
        [records](const QModelIndex& index) {
            return records->at(kitSourceRow(index)).selected ? 1 : 0;
        },
        {{[](QWidget* parent) { return new ItemCard(parent); }, bindName},
         {[](QWidget* parent) { return new ItemCard(parent); }, bindName, true}});
    view->setSpacing(10, 10);
    view->setColumnRule([](int width) { return width >= 300 ? 2 : 1; });
    view->relayoutNow();
    ASSERT_EQ(view->columnCount(), 2);

    const auto check = [&](bool rightToLeft) {
        const int full = view->viewport()->width();
        EXPECT_EQ(list.card(1)->x(), 0);
        EXPECT_EQ(list.card(1)->width(), full);
        // 2 and 3 share the line under the heading; 4 is a heading of its own; 5 and 6 pair.
        EXPECT_EQ(list.card(2)->y(), list.card(3)->y());
        EXPECT_GT(list.card(2)->y(), list.card(1)->y());
        EXPECT_EQ(list.card(4)->width(), full);
        EXPECT_GT(list.card(4)->y(), list.card(3)->y());
        EXPECT_EQ(list.card(5)->y(), list.card(6)->y());
        EXPECT_GT(list.card(5)->y(), list.card(4)->y());
        EXPECT_LT(list.card(2)->width(), full / 2 + 1);
        if (rightToLeft)
            EXPECT_GT(list.card(2)->x(), list.card(3)->x());
        else
            EXPECT_LT(list.card(2)->x(), list.card(3)->x());
    };
    check(false);
    list.window.setLayoutDirection(Qt::RightToLeft);
    deliverPostedEvents();
    view->relayoutNow();
    check(true);

    // A row's kind follows its data: 3 turns into a heading, so 2 is left alone on its line
    // and 5, 6 are still a pair after the heading 4.
    records->update(records->rowOfKey(QStringLiteral("3")),
                    [](Item& item) { item.selected = true; });
    waitUntil([&] { return list.card(3) && list.card(3)->width() == view->viewport()->width(); });
    EXPECT_GT(list.card(3)->y(), list.card(2)->y());
    EXPECT_GT(list.card(4)->y(), list.card(3)->y());
    EXPECT_EQ(list.card(5)->y(), list.card(6)->y());

    // Far rows are still reached, and only the rows on screen have cards.
    const int row = records->rowOfKey(QStringLiteral("7001"));
    view->scrollToRow(row);
    ASSERT_NE(list.card(7001), nullptr);
    EXPECT_GE(list.card(7001)->y(), 0);
    EXPECT_LE(list.card(7001)->y() + list.card(7001)->height(), view->viewport()->height());
    EXPECT_LT(view->cards().size(), 60);
}

TEST(KitListView, JoinedRowsSitAgainstTheLineAboveAndBuiltKindsMixWithFilledOnes) {
    // Rows 3 and 4 continue the framed section that row 2 opens: no spacing above them, in
    // one column and in a grid, and a row that stops being one gets its spacing back. The
    // other rows are built cards, made anew in their holder.
    ListFixture list(2000, 600);
    ItemModel* records = list.model.get();
    for (int id : {3, 4})
        records->update(records->rowOfKey(QString::number(id)),
                        [](Item& item) { item.selected = true; });
    KitListView* view = list.view;
    int built = 0;
    view->setCardKinds(
        [records](const QModelIndex& index) {
            return records->at(kitSourceRow(index)).selected ? 1 : 0;
        },
        {KitListView::builtKind([records, &built](const QModelIndex& index, QWidget* parent) {
             ++built;
             auto* label = new QLabel(records->at(kitSourceRow(index)).name, parent);
             label->setFixedHeight(50);
             return label;
         }),
         {[](QWidget* parent) { return new ItemCard(parent); },
          [records](QWidget* widget, const QModelIndex& index) {
              static_cast<ItemCard*>(widget)->id = records->at(kitSourceRow(index)).id;
          },
          true, true}});
    view->setSpacing(10, 10);
    view->relayoutNow();
    const auto top = [&](int id) { return view->cardForKey(id)->y(); };
    const auto bottom = [&](int id) {
        QWidget* card = view->cardForKey(id);
        return card->y() + card->height();
    };
    EXPECT_EQ(top(2), bottom(1) + 10);
    EXPECT_EQ(top(3), bottom(2));
    EXPECT_EQ(top(4), bottom(3));
    EXPECT_EQ(top(5), bottom(4) + 10);
    EXPECT_GT(built, 0);
    EXPECT_LT(built, 30) << "built cards only for the rows on screen";
    const QList<QLabel*> labels = view->cardsAs<QLabel>();
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels.first()->text(), QStringLiteral("Item 1"));

    // In a grid 1 and 2 share a line; the joined rows take whole lines against it.
    view->setColumnRule([](int width) { return width >= 300 ? 2 : 1; });
    view->relayoutNow();
    ASSERT_EQ(view->columnCount(), 2);
    EXPECT_EQ(top(1), top(2));
    EXPECT_EQ(top(3), bottom(2));
    EXPECT_EQ(top(4), bottom(3));
    EXPECT_EQ(top(5), bottom(4) + 10);
    EXPECT_EQ(top(5), top(6));

    // 3 stops joining: it is a built row alone on its line, spaced, and 4 joins it.
    records->update(records->rowOfKey(QStringLiteral("3")),
                    [](Item& item) { item.selected = false; });
    ASSERT_TRUE(waitUntil([&] {
        return view->cardsAs<QLabel>().size() > 2 && view->cardForKey(3) &&
               top(3) == bottom(1) + 10;
    }));
    EXPECT_EQ(top(4), bottom(3));
    EXPECT_EQ(top(5), bottom(4) + 10);
}

TEST(KitListView, ANewColumnCountBindsTheBuiltCardsAgain) {
    // A card that lays itself out by the grid (image beside the text when alone on a line)
    // learns of the new count although its record did not change.
    ListFixture list(10, 600);
    KitListView* view = list.view;
    view->setCards([](QWidget* parent) { return new ItemCard(parent); },
                   [view](QWidget* widget, const QModelIndex&) {
                       static_cast<ItemCard*>(widget)->name->setText(
                           QString::number(view->columnCount()));
                   });
    view->setColumnRule([](int width) { return width >= 300 ? 2 : 1; });
    view->relayoutNow();
    ASSERT_EQ(view->columnCount(), 2);
    const QList<QWidget*> before = view->cards();
    ASSERT_FALSE(before.isEmpty());
    list.window.resize(200, 600);
    deliverPostedEvents();
    view->relayoutNow();
    ASSERT_EQ(view->columnCount(), 1);
    for (QWidget* widget : view->cards())
        EXPECT_EQ(static_cast<ItemCard*>(widget)->name->text(), QStringLiteral("1"));
    // The same widgets, bound again rather than made anew.
    EXPECT_TRUE(view->cards().contains(before.first()));
}

TEST(KitListView, FirstShownRunsOncePerRecordAndHeaderScrollsWithRows) {
    ListFixture list(300);
    auto* header = new QLabel(QStringLiteral("Summary"));
    header->setFixedHeight(100);
    list.view->setHeader(header);
    QList<QWidget*> firstShown;
    list.view->setOnFirstShown([&firstShown](QWidget* card) { firstShown.append(card); });
    list.view->forgetShown();
    list.view->relayoutNow();
    const int shownAtStart = int(firstShown.size());
    EXPECT_GT(shownAtStart, 0);
    EXPECT_EQ(list.card(1)->y(), 100 + 8);

    list.scrollTo(4000);
    const int afterScroll = int(firstShown.size());
    EXPECT_GT(afterScroll, shownAtStart);
    EXPECT_LT(header->geometry().bottom(), 0);
    list.scrollTo(0);
    // Rows that scrolled back in had already appeared: no second entry animation.
    EXPECT_EQ(int(firstShown.size()), afterScroll);
    EXPECT_EQ(header->y(), 0);
}

TEST(KitListView, MeasuredHeightsReplaceEstimatesWithoutMovingTheTopCard) {
    // Cards of different heights: the content is measured as rows come into view, and the
    // card at the top of the viewport stays in place while rows above it are measured.
    ListFixture list(1000);
    ItemModel* records = list.model.get();
    list.view->setEstimatedRowHeight(60);
    list.view->setCards(
        [](QWidget* parent) {
            auto* card = new ItemCard(parent);
            card->setMinimumHeight(0);
            card->setMaximumHeight(QWIDGETSIZE_MAX);
            return card;
        },
        [records](QWidget* widget, const QModelIndex& index) {
            auto* card = static_cast<ItemCard*>(widget);
            const Item& item = records->at(kitSourceRow(index));
            card->id = item.id;
            card->name->setText(item.name);
            card->setFixedHeight(item.id % 2 ? 40 : 120);
        });
    list.scrollTo(30000);
    QWidget* top = nullptr;
    for (QWidget* card : list.view->cards())
        if (card->y() >= 0 && (!top || card->y() < top->y()))
            top = card;
    ASSERT_TRUE(top);
    const int y = top->y();
    list.view->setEstimatedRowHeight(200);
    list.model->update(0, [](Item&) {});
    list.view->relayoutNow();
    EXPECT_EQ(top->y(), y);
}

TEST(KitListView, BuiltCardsAreMadeOnlyForRowsOnScreenAndRemadeWhenTheirRowChanges) {
    ListFixture list(5000);
    ItemModel* records = list.model.get();
    int built = 0;
    list.view->setBuiltCards([records, &built](const QModelIndex& index, QWidget* parent) {
        ++built;
        auto* label = new QLabel(records->at(kitSourceRow(index)).name, parent);
        label->setFixedHeight(50);
        return label;
    });
    list.view->relayoutNow();
    EXPECT_LT(built, 30);
    const QList<QLabel*> labels = list.view->cardsAs<QLabel>();
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels.first()->text(), QStringLiteral("Item 1"));

    const int before = built;
    list.model->update(1, [](Item& item) { item.name = QStringLiteral("Changed"); });
    ASSERT_TRUE(waitUntil([&] {
        return list.view->cardsAs<QLabel>().value(1)->text() == QStringLiteral("Changed");
    }));
    // Only the changed row's card was made again.
    EXPECT_EQ(built, before + 1);
}

TEST(KitListView, BuiltKindSitsBesideFilledKindsAndOnlyItsCardsAreRemade) {
    ListFixture list(400);
    ItemModel* records = list.model.get();
    int built = 0;
    int filled = 0;
    // Even ids are filled headings, odd ids built cards.
    list.view->setCardKinds(
        [records](const QModelIndex& index) { return records->at(kitSourceRow(index)).id % 2; },
        {KitListView::CardKind{[&filled](QWidget* parent) -> QWidget* {
                                   ++filled;
                                   auto* heading = new QLineEdit(parent);
                                   heading->setFixedHeight(40);
                                   return heading;
                               },
                               [records](QWidget* card, const QModelIndex& index) {
                                   static_cast<QLineEdit*>(card)->setText(
                                       records->at(kitSourceRow(index)).name);
                               }},
         KitListView::builtKind([records, &built](const QModelIndex& index, QWidget* parent) {
             ++built;
             auto* label = new QLabel(records->at(kitSourceRow(index)).name, parent);
             label->setFixedHeight(50);
             return label;
         })});
    list.view->relayoutNow();
    ASSERT_LT(built + filled, 30) << "cards only for the rows on screen";
    const QList<QWidget*> cards = list.view->cards();
    ASSERT_GE(cards.size(), 4);
    auto* odd = qobject_cast<QLabel*>(KitListView::contentOf(cards.at(0)));
    auto* even = qobject_cast<QLineEdit*>(KitListView::contentOf(cards.at(1)));
    ASSERT_TRUE(odd);
    ASSERT_TRUE(even);
    EXPECT_EQ(odd->text(), QStringLiteral("Item 1"));
    EXPECT_EQ(even->text(), QStringLiteral("Item 2"));
    EXPECT_EQ(list.view->cardsAs<QLabel>().size() + list.view->cardsAs<QLineEdit>().size(),
              cards.size());

    const int builtBefore = built;
    const int filledBefore = filled;
    const QPointer<QLabel> oldOdd(odd);
    records->update(0, [](Item& item) { item.name = QStringLiteral("Built again"); });
    records->update(1, [](Item& item) { item.name = QStringLiteral("Filled again"); });
    ASSERT_TRUE(waitUntil([&] { return even->text() == QStringLiteral("Filled again"); }));
    EXPECT_EQ(filled, filledBefore) << "a filled card is bound again, not made";
    EXPECT_EQ(built, builtBefore + 1) << "only the changed built card is made again";
    EXPECT_EQ(list.view->cardsAs<QLabel>().value(0)->text(), QStringLiteral("Built again"));
    EXPECT_EQ(list.view->cardForRow(1), cards.at(1));
}

TEST(KitListView, ScrollToRowShowsTheRowWhenTheEstimateWasWrong) {
    // Rows three times taller than estimated: the rows measured on the way in push the
    // target down, and it must still end up in view.
    ListFixture list(1000);
    list.view->setEstimatedRowHeight(20);
    list.view->relayoutNow();
    for (const int row : {600, 900, 10}) {
        SCOPED_TRACE(row);
        list.view->scrollToRow(row);
        QWidget* card = list.view->cardForRow(row);
        ASSERT_NE(card, nullptr);
        EXPECT_GE(card->y(), 0);
        EXPECT_LE(card->geometry().bottom(), list.view->viewport()->height());
    }
}

TEST(KitListView, SidewaysStripMakesOnlyTheCardsInViewAndReusesThem) {
    ItemCard::made = 0;
    ListFixture strip(1000, 90, Qt::Horizontal);
    // 360 px of viewport plus the overscan either side, cards 100 wide and 8 apart.
    EXPECT_GT(ItemCard::made, 3);
    EXPECT_LT(ItemCard::made, 12);
    EXPECT_EQ(strip.shownIds().first(), 1);
    EXPECT_EQ(strip.view->contentHeight(), 1000 * 100 + 999 * 8);
    ASSERT_TRUE(strip.card(1) && strip.card(2));
    EXPECT_EQ(strip.card(1)->geometry(), QRect(0, 0, 100, 60));
    EXPECT_EQ(strip.card(2)->geometry(), QRect(108, 0, 100, 60));
    // No vertical scrolling in a strip.
    EXPECT_EQ(strip.view->verticalScrollBar()->maximum(), 0);

    const int before = ItemCard::made;
    strip.scrollSideways(strip.view->horizontalScrollBar()->maximum());
    EXPECT_EQ(strip.shownIds().last(), 1000);
    EXPECT_LE(ItemCard::made, before + 2);
    EXPECT_EQ(strip.view->distanceToEnd(), 0);
    EXPECT_EQ(strip.card(1000)->geometry().right(), strip.view->viewport()->width() - 1);
    EXPECT_LT(strip.view->cards().size(), 12);

    strip.view->scrollToRow(500);
    ASSERT_TRUE(strip.card(501));
    EXPECT_TRUE(strip.view->viewport()->rect().contains(strip.card(501)->geometry()));
}

TEST(KitListView, SidewaysRightToLeftStartsAtTheRightAndScrollsFromThere) {
    ListFixture strip(50, 90, Qt::Horizontal);
    strip.window.setLayoutDirection(Qt::RightToLeft);
    deliverPostedEvents();
    strip.view->relayoutNow();
    const int right = strip.view->viewport()->width() - 1;
    ASSERT_TRUE(strip.card(1) && strip.card(2));
    EXPECT_EQ(strip.card(1)->geometry().right(), right);
    EXPECT_EQ(strip.card(2)->geometry().right(), right - 108);
    EXPECT_EQ(strip.card(1)->y(), strip.card(2)->y());
    // Scrolling on brings the rows further left into view.
    const int second = strip.card(2)->x();
    strip.scrollSideways(50);
    EXPECT_EQ(strip.card(2)->x(), second + 50);
    strip.scrollSideways(strip.view->horizontalScrollBar()->maximum());
    EXPECT_EQ(strip.card(50)->x(), 0);
}

TEST(KitListView, SidewaysKeepsTheFocusedCardAndTabBringsTheNextIntoView) {
    ListFixture strip(300, 90, Qt::Horizontal);
    strip.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&strip.window));
    // Scrolling away and back makes cards out of creation order.
    strip.scrollSideways(3000);
    strip.scrollSideways(0);
    ItemCard* card = strip.card(2);
    ASSERT_TRUE(card);
    card->field->setFocus();
    QTest::keyClicks(card->field, QStringLiteral("4"));
    EXPECT_EQ(strip.model->at(1).typed, QStringLiteral("4"));
    strip.model->update(1, [](Item& item) { item.name = QStringLiteral("Renamed"); });
    ASSERT_TRUE(waitUntil([&] { return card->name->text() == QStringLiteral("Renamed"); }));
    EXPECT_EQ(strip.card(2), card);
    EXPECT_TRUE(card->field->hasFocus());

    for (int id = 3; id <= 9; ++id) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        deliverPostedEvents();
        strip.view->relayoutNow();
        ASSERT_TRUE(strip.card(id)) << id;
        ASSERT_TRUE(strip.card(id)->field->hasFocus()) << id;
    }
    EXPECT_GT(strip.view->horizontalScrollBar()->value(), 0);
    EXPECT_TRUE(strip.view->viewport()->rect().contains(strip.card(9)->geometry()));

    // The focused card stays while it is scrolled far out of view, and comes back with it.
    ItemCard* focused = strip.card(9);
    strip.scrollSideways(20000);
    EXPECT_EQ(strip.card(9), focused);
    EXPECT_TRUE(focused->field->hasFocus());
    strip.scrollSideways(0);
    EXPECT_EQ(strip.card(9), focused);
}

TEST(KitListView, SidewaysWheelAcrossScrollsTheStripAndAVerticalTurnThePage) {
    ListFixture page(300);
    auto* strip = new KitListView;
    strip->setOrientation(Qt::Horizontal);
    strip->setFixedHeight(80);
    KitRecordModel<Item> records([](const Item& item) { return item.id; });
    records.setRecords(makeItems(50));
    strip->setCards(
        [](QWidget* parent) {
            auto* label = new QLabel(parent);
            label->setFixedSize(100, 60);
            return label;
        },
        [&records](QWidget* card, const QModelIndex& index) {
            static_cast<QLabel*>(card)->setText(records.at(index.row()).name);
        });
    strip->setModel(&records);
    page.view->setHeader(strip);
    page.view->relayoutNow();
    strip->relayoutNow();
    QScrollBar* across = strip->horizontalScrollBar();
    QScrollBar* down = page.view->verticalScrollBar();
    ASSERT_GT(across->maximum(), 0);
    // A turn over a card of the strip, as the window system delivers it (it goes on to the
    // parents that do not take it).
    const auto turn = [&](QPoint angle, Qt::KeyboardModifiers modifiers) {
        across->setValue(0);
        down->setValue(0);
        QWidget* card = strip->cardForRow(0);
        const QPointF at(10, 10);
        QWheelEvent event(at, card->mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        // sendEvent() would make it an event of the program's own, which goes nowhere else.
        QSpontaneKeyEvent::setSpontaneous(&event);
        qApp->notify(card, &event);
        deliverPostedEvents();
    };
    turn({0, -120}, Qt::NoModifier);
    EXPECT_EQ(across->value(), 0);
    EXPECT_GT(down->value(), 0);
    turn({-120, 0}, Qt::NoModifier);
    EXPECT_GT(across->value(), 0);
    EXPECT_EQ(down->value(), 0);
    turn({0, -120}, Qt::ShiftModifier);
    EXPECT_GT(across->value(), 0);
    EXPECT_EQ(down->value(), 0);
}

TEST(KitListView, AStripInTheHeaderKeepsItsCardsInTabOrder) {
    // The page chains its header after the strip has chained its own cards: the strip's
    // cards still follow in the order shown, however often they were reused.
    ListFixture page(20, 600);
    page.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page.window));
    auto* header = new QWidget;
    auto* column = new QVBoxLayout(header);
    auto* before = new QLineEdit(header);
    column->addWidget(before);
    auto* strip = new KitListView(header);
    strip->setOrientation(Qt::Horizontal);
    strip->setFixedHeight(80);
    column->addWidget(strip);
    KitRecordModel<Item> records([](const Item& item) { return item.id; });
    records.setRecords(makeItems(200));
    strip->setCards(
        [](QWidget* parent) {
            auto* field = new QLineEdit(parent);
            field->setFixedSize(100, 40);
            return field;
        },
        [&records](QWidget* card, const QModelIndex& index) {
            static_cast<QLineEdit*>(card)->setText(records.at(index.row()).name);
        });
    strip->setModel(&records);
    page.view->setHeader(header);
    page.view->relayoutNow();
    strip->horizontalScrollBar()->setValue(5000);
    strip->relayoutNow();
    strip->horizontalScrollBar()->setValue(0);
    strip->relayoutNow();
    // The page lays out again, after the strip.
    page.model->update(0, [](Item& item) { item.name = QStringLiteral("Again"); });
    page.view->relayoutNow();

    before->setFocus();
    // The strip itself first (its arrow keys scroll it), then its cards.
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), strip);
    for (int row = 0; row < 6; ++row) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        deliverPostedEvents();
        strip->relayoutNow();
        ASSERT_EQ(QApplication::focusWidget(), strip->cardForRow(row)) << row;
    }
}

namespace {

struct Plain {
    int id = 0;
    QString text;
    bool operator==(const Plain&) const = default;
};

} // namespace

TEST(KitRecordModel, AReloadBindsOnlyTheCardsOfChangedRecordsAndKeepsTheOthers) {
    QWidget window;
    KitRecordModel<Plain> model([](const Plain& row) { return row.id; });
    QVector<Plain> rows;
    for (int id = 1; id <= 50; ++id)
        rows.append({id, QStringLiteral("Row %1").arg(id)});
    model.setRecords(rows);
    auto* view = new KitListView(&window);
    int binds = 0;
    view->setCards([](QWidget* parent) { return new QLabel(parent); },
                   [&](QWidget* card, const QModelIndex& index) {
                       ++binds;
                       auto* label = static_cast<QLabel*>(card);
                       label->setFixedHeight(40);
                       label->setText(model.at(index.row()).text);
                   });
    view->setModel(&model);
    view->resize(300, 400);
    window.show();
    view->relayoutNow();
    QWidget* second = view->cardForKey(2);
    ASSERT_TRUE(second);

    // Row 1 goes, row 3 changes, the rest come back as they were (a search's new answer).
    rows.removeFirst();
    rows[1].text = QStringLiteral("Changed");
    binds = 0;
    model.setRecords(rows);
    ASSERT_TRUE(waitUntil([&] {
        return static_cast<QLabel*>(view->cardForKey(3))->text() == QStringLiteral("Changed");
    }));
    EXPECT_EQ(view->cardForKey(2), second);
    EXPECT_EQ(static_cast<QLabel*>(view->cardForRow(0))->text(), QStringLiteral("Row 2"));
    EXPECT_FALSE(view->cardForKey(1));
    // Row 3, and the one row that came into view at the end.
    EXPECT_LE(binds, 2);
}

namespace {

// Rows with a button each; a click records the row's id and takes the row out, as a decision
// does, so the next row moves under the pointer. Built or filled cards.
struct DecisionFixture {
    explicit DecisionFixture(QVector<Plain> rows, bool built = false) {
        model.setRecords(std::move(rows));
        view = new KitListView(&window);
        view->setSpacing(8);
        const auto decide = [this](QPushButton* button) {
            QObject::connect(button, &QPushButton::clicked, button, [this, button] {
                const int row = model.rowOfKey(button->property("key").toString());
                decided.append(model.at(row).id);
                if (removes)
                    model.remove(row);
                view->relayoutNow();
            });
        };
        const auto fill = [this](QWidget* card, const QModelIndex& index) {
            auto* button = card->findChild<QPushButton*>(QStringLiteral("Decide"));
            button->setText(model.at(index.row()).text);
            button->setProperty("key", index.data(kKitKeyRole));
        };
        const auto make = [decide](QWidget* parent) {
            auto* card = new QWidget(parent);
            auto* column = new QVBoxLayout(card);
            column->setContentsMargins(4, 4, 4, 4);
            auto* label = new QLabel(QStringLiteral("card"), card);
            label->setFixedHeight(40);
            column->addWidget(label);
            auto* button = new QPushButton(card);
            button->setObjectName(QStringLiteral("Decide"));
            button->setFocusPolicy(Qt::StrongFocus);
            button->setFixedHeight(30);
            column->addWidget(button);
            decide(button);
            return card;
        };
        if (built)
            view->setBuiltCards([make, fill](const QModelIndex& index, QWidget* parent) {
                QWidget* card = make(parent);
                fill(card, index);
                return card;
            });
        else
            view->setCards(make, fill);
        view->setModel(&model);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        window.resize(300, 400);
        window.show();
        deliverPostedEvents();
        view->relayoutNow();
    }
    ~DecisionFixture() { QGuiApplication::styleHints()->setMouseDoubleClickInterval(interval); }

    QPushButton* button(int row) const {
        QWidget* card = view->cardForRow(row);
        return card
                   ? KitListView::contentOf(card)->findChild<QPushButton*>(QStringLiteral("Decide"))
                   : nullptr;
    }
    QPoint centreOf(int row) const {
        QPushButton* b = button(row);
        return b->mapTo(view->viewport(), b->rect().center());
    }
    // A click where the pointer is, on whatever control is there now; as the mouse does it,
    // the release goes to the pressed control, at the pointer's place.
    void clickAt(QPoint place) {
        QWidget* target = view->viewport()->childAt(place);
        ASSERT_TRUE(target);
        const QPoint global = view->viewport()->mapToGlobal(place);
        QTest::mousePress(target, Qt::LeftButton, {}, target->mapFromGlobal(global));
        QTest::mouseRelease(target, Qt::LeftButton, {}, target->mapFromGlobal(global));
        deliverPostedEvents();
    }

    QWidget window;
    KitRecordModel<Plain> model{[](const Plain& row) { return row.id; }};
    KitListView* view = nullptr;
    QList<int> decided;
    bool removes = true;
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
};

QVector<Plain> plainRows(const QList<int>& ids) {
    QVector<Plain> rows;
    for (int id : ids)
        rows.append({id, QStringLiteral("Row %1").arg(id)});
    return rows;
}

} // namespace

TEST(KitListView, RowsOfOneKeyOrWithoutOneEachHaveACardKeptAcrossReloads) {
    // Two rows without an id (read as 0), one id sent twice.
    DecisionFixture list(plainRows({0, 7, 0, 7, 9}));
    ASSERT_EQ(list.view->cards().size(), 5);
    QStringList shown;
    QSet<QString> keys;
    for (int row = 0; row < 5; ++row) {
        shown << list.button(row)->text();
        keys.insert(list.model.index(row).data(kKitKeyRole).toString());
    }
    EXPECT_EQ(shown, (QStringList{"Row 0", "Row 7", "Row 0", "Row 7", "Row 9"}));
    EXPECT_EQ(keys.size(), 5);
    // The first of a key keeps the record's own key.
    EXPECT_EQ(list.model.rowOfKey(QStringLiteral("7")), 1);

    // The same rows again: every card stays with its row; the second 0 keeps its card.
    QWidget* secondZero = list.view->cardForRow(2);
    list.model.setRecords(plainRows({0, 7, 0, 7, 9}));
    list.view->relayoutNow();
    EXPECT_EQ(list.view->cardForRow(2), secondZero);

    // A row gone: the rest keep their cards and each still shows its own record.
    QWidget* lastSeven = list.view->cardForRow(3);
    list.model.remove(0);
    list.view->relayoutNow();
    ASSERT_EQ(list.view->cards().size(), 4);
    EXPECT_EQ(list.view->cardForRow(1), secondZero);
    EXPECT_EQ(list.view->cardForRow(2), lastSeven);

    // A page of more rows of the same keys.
    list.model.append(plainRows({9, 0}));
    list.view->relayoutNow();
    EXPECT_EQ(list.view->cards().size(), 6);
    EXPECT_EQ(list.button(5)->text(), QStringLiteral("Row 0"));
}

TEST(KitListView, ADoubleClickIsOneDecisionWhenTheNextRowMovesUnderThePointer) {
    for (const bool built : {false, true}) {
        SCOPED_TRACE(built ? "built cards" : "filled cards");
        DecisionFixture list(plainRows({1, 2, 3}), built);
        list.window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&list.window));
        // Every two clicks of the test count as one double-click, whatever the machine's pace.
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(1000000);
        const QPoint place = list.centreOf(0);
        list.clickAt(place);
        list.clickAt(place);
        EXPECT_EQ(list.decided, (QList<int>{1}));
        ASSERT_EQ(list.model.size(), 2);
        // The row that moved up is not chosen, nor does it take the focus.
        EXPECT_FALSE(list.button(0)->hasFocus());

        // A click after the interval is a new decision.
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);
        list.clickAt(place);
        EXPECT_EQ(list.decided, (QList<int>{1, 2}));
    }
}

TEST(KitListView, ADoubleClickOnAControlThatStaysIsTwoClicks) {
    DecisionFixture list(plainRows({1, 2, 3}));
    list.removes = false;
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(1000000);
    const QPoint place = list.centreOf(1);
    list.clickAt(place);
    list.clickAt(place);
    EXPECT_EQ(list.decided, (QList<int>{2, 2}));
}

TEST(KitListView, AClickOnACardPartlyScrolledOutActsWithoutScrolling) {
    DecisionFixture list(plainRows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    list.removes = false;
    list.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&list.window));
    // Row 2's top is above the viewport, its button still in view.
    QWidget* card = list.view->cardForRow(2);
    const int top = card->y() + list.view->verticalScrollBar()->value();
    list.view->verticalScrollBar()->setValue(top + 20);
    list.view->relayoutNow();
    ASSERT_LT(list.view->cardForRow(2)->y(), 0);
    const int scrolled = list.view->verticalScrollBar()->value();
    list.clickAt(list.centreOf(2));
    EXPECT_EQ(list.decided, (QList<int>{3}));
    EXPECT_EQ(list.view->verticalScrollBar()->value(), scrolled);
    EXPECT_TRUE(list.button(2)->hasFocus());
}

TEST(KitListView, TheFocusStaysWithItsRecordWhenItsCardIsRemadeOrGoes) {
    DecisionFixture list(plainRows({1, 2, 3, 4, 5, 6, 7, 8}), true);
    list.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&list.window));
    list.view->verticalScrollBar()->setValue(50);
    list.view->relayoutNow();
    const int scrolled = list.view->verticalScrollBar()->value();
    list.button(3)->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(list.button(3)->hasFocus());

    // A reload that changes the records before and at the focused one: its card is made
    // anew, the focus is on the new card's same control and the view has not moved.
    QVector<Plain> rows = plainRows({1, 2, 3, 4, 5, 6, 7, 8});
    rows[2].text = QStringLiteral("Changed 3");
    rows[3].text = QStringLiteral("Changed 4");
    list.model.setRecords(rows);
    list.view->relayoutNow();
    QPushButton* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->text(), QStringLiteral("Changed 4"));
    EXPECT_EQ(list.view->verticalScrollBar()->value(), scrolled);

    // Its record gone: the focus is on the list, not on another record's control.
    rows.removeAt(3);
    list.model.setRecords(rows);
    list.view->relayoutNow();
    EXPECT_EQ(QApplication::focusWidget(), list.view);
    EXPECT_EQ(list.view->verticalScrollBar()->value(), scrolled);
}

namespace {

// Where the records of a reload were freed.
struct FreedLog {
    std::mutex lock;
    int onThisThread = 0;
    int elsewhere = 0;
    const std::thread::id ui = std::this_thread::get_id();
};

template <bool OffThread> struct Witnessed {
    static constexpr bool kFreedOffThread = OffThread;
    int id = 0;
    std::shared_ptr<void> witness;
};

template <bool OffThread> QVector<Witnessed<OffThread>> witnessed(int count, FreedLog* log) {
    QVector<Witnessed<OffThread>> rows;
    for (int id = 1; id <= count; ++id)
        rows.append({id, std::shared_ptr<void>(nullptr, [log](void*) {
                         const std::lock_guard<std::mutex> held(log->lock);
                         ++(std::this_thread::get_id() == log->ui ? log->onThisThread
                                                                  : log->elsewhere);
                     })});
    return rows;
}

} // namespace

TEST(KitRecordModel, ThousandsOfReplacedPlainRecordsAreFreedOffTheUiThread) {
    const struct {
        const char* name;
        bool offThread;
        int count;
        bool freedElsewhere;
    } cases[] = {
        {"plain records, thousands", true, 3000, true},
        {"plain records, a few", true, 20, false},
        {"records that did not say they are plain", false, 3000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FreedLog log;
        const auto replace = [&]<bool OffThread>() {
            KitRecordModel<Witnessed<OffThread>> model(
                [](const Witnessed<OffThread>& row) { return row.id; });
            model.setRecords(witnessed<OffThread>(c.count, &log));
            // The new records, in keys unlike the old ones.
            auto fresh = witnessed<OffThread>(c.count, &log);
            for (auto& row : fresh)
                row.id += c.count;
            model.setRecords(std::move(fresh));
            if (!c.freedElsewhere)
                EXPECT_EQ(log.onThisThread, c.count) << "freed when replaced";
            kitWaitForReleases();
            EXPECT_EQ(log.onThisThread + log.elsewhere, c.count);
            EXPECT_EQ(log.elsewhere, c.freedElsewhere ? c.count : 0);
            ASSERT_EQ(model.size(), c.count);
            EXPECT_EQ(model.at(0).id, c.count + 1);
            EXPECT_EQ(model.at(c.count - 1).id, 2 * c.count);
        };
        if (c.offThread)
            replace.template operator()<true>();
        else
            replace.template operator()<false>();
        EXPECT_EQ(log.onThisThread + log.elsewhere, 2 * c.count) << "all freed with the model";
    }
}
