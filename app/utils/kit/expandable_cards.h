#pragma once
// Lists of expandable cards: a card with a round photo (or a glyph on a tinted disc), a title, a coloured
// subtitle, a detail line with its glyph and a stripe of an accent colour on its right edge. Cards sit in a
// list or, where there is room, in a grid of cells 1.4 times as wide as tall with photo and texts stacked
// in the middle. At most one card is expanded: it shows its header as a list row and keeps room below for
// the actions the screen places there as real widgets. A row answering `CardMoreRole` is the trailing
// "loading more" row of a paged list. The coach and player directories use it; so can any list of people
// or places that opens a card in place.

#include <QAbstractListModel>
#include <QCache>
#include <QColor>
#include <QListView>
#include <QPixmap>
#include <QPointer>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <functional>

#include "app/utils/kit/card_grid.h"

namespace torvel {
class ImageCache;
}

namespace torvel::kit {

enum CardRole {
    CardIdRole = Qt::UserRole + 1,
    CardTitleRole,
    CardSubtitleRole,
    CardSubtitleColorRole,  // the subtitle's colour; the theme's secondary text colour when none
    CardDetailRole,         // the text of the detail line beside its glyph; no line when empty
    CardAccentRole,         // the colour of the stripe on the right edge; no stripe when none
    CardPhotoRole,          // the loaded photo, or nothing
    CardExpandedRole,
    CardMoreRole,
};

// The cards of a list, one a row, each known by its id: at most one card is expanded, and the photos load
// once by their address and repaint their cards when they arrive. A subclass names its cards' ids and photo
// addresses and answers the roles.
class ExpandableCardModel : public QAbstractListModel {
    Q_OBJECT
  public:
    explicit ExpandableCardModel(QObject* parent = nullptr);

    void setExpandedId(const QString& id);
    QString expandedId() const { return m_expandedId; }
    // The row of the card with this id, -1 when none has it.
    int rowOf(const QString& id) const;
    int expandedRow() const { return rowOf(m_expandedId); }
    // Texts follow the language: every card is drawn again.
    void retranslate();
    // Whether the row is the trailing "loading more" row, and whether it holds the expanded card, without
    // going through the roles: the list asks this of every row whenever it lays its rows out.
    bool isMoreRow(int row) const { return row >= cardCount(); }
    bool isExpandedRow(int row) const {
        return !m_expandedId.isEmpty() && row >= 0 && row < cardCount() && cardId(row) == m_expandedId;
    }

  protected:
    // The cards in row order; a trailing "loading more" row is not one of them.
    virtual int cardCount() const = 0;
    virtual QString cardId(int row) const = 0;
    virtual QString cardPhotoUrl(int row) const = 0;

    // What `CardExpandedRole` answers for the card with this id.
    bool isExpanded(const QString& id) const { return !m_expandedId.isEmpty() && id == m_expandedId; }
    // What `CardPhotoRole` answers for a card with this photo address: the photo once it has arrived.
    QVariant photo(const QString& url) const;

  private:
    QString m_expandedId;
    ImageCache* m_photos = nullptr;
};

class ExpandableCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    // Paints a glyph in a colour at a size in pixels.
    using GlyphPainter = std::function<QPixmap(const QColor& color, int size)>;

    // `tint` colours the disc and glyph of a card without a photo.
    explicit ExpandableCardDelegate(QColor tint, QObject* parent = nullptr);

    // The glyph of a card without a photo, and the glyph before the detail line.
    void setGlyphs(GlyphPainter placeholder, GlyphPainter detail);
    void setScale(double scale);
    // Cells of the grid, or rows as wide as the grid's width for a list.
    void setGrid(const CardGrid& grid) { m_grid = grid; }
    // The height the expanded card adds under its header for the actions.
    void setActionHeight(int height) { m_actionHeight = height; }

    bool isGrid() const { return !m_grid.isList(); }
    const CardGrid& grid() const { return m_grid; }
    // The photo and the action area of the card drawn in `itemRect`.
    QRect photoRect(const QRect& itemRect, Qt::LayoutDirection direction, bool expanded) const;
    QRect actionArea(const QRect& itemRect) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    // The card's fonts and text heights at the current scale, worked out once per scale: the list asks
    // for every row's size each time it lays its rows out.
    struct Texts {
        QFont title, subtitle, detail;
        double titleHeight = 0, subtitleHeight = 0, detailHeight = 0;
        double blockHeight = 0;
        int headerHeight = 0;
    };

    QRectF cardRect(const QRect& itemRect) const;
    int headerHeight() const { return m_texts.headerHeight; }
    // Whether the row is the trailing "loading more" row, and whether it is the expanded card.
    std::pair<bool, bool> rowState(const QModelIndex& index) const;
    // The card's shadow, fill, border and stripe, drawn once per size, state and colour.
    QPixmap cardPicture(const QRectF& card, const QPointF& origin, qreal ratio, bool hovered, bool expanded,
                        const QColor& accent, const QColor& backdrop) const;
    // The opaque colour the view paints behind its rows, or none.
    static QColor backdropOf(const QWidget* widget);
    // The photo cut to its circle, and the placeholder disc with its glyph, drawn once per size.
    QPixmap roundPhoto(const QPixmap& picture, const QSize& size, qreal ratio) const;
    QPixmap placeholder(const QSize& size, qreal ratio) const;
    QPixmap detailGlyph(const QColor& ink, int size) const;
    // A line of text cut to `width` and laid out in font 0 (title), 1 (subtitle) or 2 (detail), kept for the
    // next frames.
    struct Line {
        QStaticText text;
        double width = 0;
    };
    const Line& line(const QString& text, int font, double width, Qt::LayoutDirection direction) const;
    void paintMore(QPainter* painter, const QRect& rect) const;
    void paintPhoto(QPainter* painter, const QRectF& photo, const QModelIndex& index) const;
    void paintTexts(QPainter* painter, const QRectF& card, const QRectF& photo, const QModelIndex& index,
                    bool rtl, bool expanded) const;

    QColor m_tint;
    GlyphPainter m_placeholder;
    GlyphPainter m_detail;
    double m_scale = 1.0;
    Texts m_texts;
    CardGrid m_grid;
    int m_actionHeight = 0;
    // Tells this delegate's pictures apart in the program's pixmap cache.
    QString m_cacheKey;
    mutable QCache<QString, Line> m_lines{2000};
};

// A list view of expandable cards: no selection, no editing, no frame, scrolled by pixels and only up and
// down. A click on a card's photo reports `photoClicked`; a click elsewhere on a card folds it or unfolds
// it (`expandedChanged`). The actions widget rides on the expanded card, and the cells follow the window's
// width by a column rule.
class ExpandableCardList : public QListView {
    Q_OBJECT
  public:
    explicit ExpandableCardList(QWidget* parent = nullptr);

    void setCards(ExpandableCardModel* model, ExpandableCardDelegate* delegate);
    // The widgets laid over the expanded card's lower part; the list takes them into its viewport.
    void setActions(QWidget* actions);
    // Columns for a window width (`columnsFor` by default) and the cells' width to height.
    void setColumnRule(std::function<int(double width)> rule, double aspect = 1.4);
    void setScale(double scale);

    // Expands the card of the row (-1 folds the expanded one).
    void expand(int row);
    // Sizes the cells for the current width and scale and places the actions again.
    void relayout();

  signals:
    void photoClicked(int row);
    void expandedChanged(int row);

  protected:
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    void clicked(const QPoint& position);
    void placeActions();

    ExpandableCardModel* m_cards = nullptr;
    ExpandableCardDelegate* m_delegate = nullptr;
    QPointer<QWidget> m_actions;
    std::function<int(double)> m_columns;
    double m_aspect = 1.4;
    double m_scale = 1.0;
    int m_layoutWidth = -1;  // the viewport width the cells were last sized for
};

}  // namespace torvel::kit
