#pragma once
// The cards of the coach and player directories: a white card with a status stripe on its right edge, a
// round photo (or a person on a tinted disc), the name, a status line and a phone line. A list shows the
// cards one under another; a grid gives every card a cell 1.4 times as wide as tall and stacks photo and
// texts in the middle of it. The expanded card keeps room under its header for the actions the directory
// places there as real widgets (see `actionArea`). A model row with `MoreRole` set is the trailing
// "loading more" row of a paged list. Both directories keep their cards in a `CardListModel` and lay their
// list out with `layOutList`.

#include <QAbstractListModel>
#include <QColor>
#include <QPixmap>
#include <QPushButton>
#include <QStyledItemDelegate>

class QListView;

namespace torvel {
class ImageCache;
}

namespace torvel::directory_cards {

enum Role {
    IdRole = Qt::UserRole + 1,
    TitleRole,
    SubtitleRole,
    PhoneLineRole,  // the text of the phone line; no line when empty
    ActiveRole,
    PhotoRole,  // the loaded photo, or nothing
    ExpandedRole,
    MoreRole,
};

// Line glyphs the directories need beyond the shared icon sets.
enum class Glyph { Check, Block, Chat, Call, Person, Coach, GroupOff, Delete, Copy, Mail, Branch, Refresh };
QPixmap glyph(Glyph which, const QColor& color, int size, qreal devicePixelRatio = 2.0);

// The text set apart from the direction around it (a phone number stays left to right inside Arabic).
QString isolated(const QString& text);

// Columns of a directory: 3 wider than 900 logical pixels, 2 wider than 600, else 1 (a list).
int directoryColumns(double width);

// A push button whose glyph and text sit together in its middle, in reading order, in both directions
// (a styled QPushButton pulls them apart in right-to-left layouts). The frame comes from the style sheet.
class IconTextButton : public QPushButton {
    Q_OBJECT
  public:
    using QPushButton::QPushButton;
    void setTextColor(const QColor& color) {
        m_textColor = color;
        update();
    }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor m_textColor = Qt::white;
};

class CardDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    explicit CardDelegate(QColor placeholder, QObject* parent = nullptr);

    void setScale(double scale) { m_scale = scale; }
    // An invalid size lays the cards out as a list as wide as `viewportWidth`.
    void setCell(const QSize& cell, int viewportWidth);
    // The height the expanded card adds under its header for the directory's actions.
    void setActionHeight(int height) { m_actionHeight = height; }

    bool isGrid() const { return m_cell.isValid(); }
    QSize cell() const { return m_cell; }
    // The photo and the action area of the card drawn in `itemRect`.
    QRect photoRect(const QRect& itemRect, Qt::LayoutDirection direction, bool expanded) const;
    QRect actionArea(const QRect& itemRect) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    QRectF cardRect(const QRect& itemRect) const;
    int headerHeight() const;
    void paintMore(QPainter* painter, const QRect& rect) const;

    QColor m_placeholder;
    double m_scale = 1.0;
    QSize m_cell;
    int m_viewportWidth = 0;
    int m_actionHeight = 0;
};

// The cards of a directory, one a row, each known by its id: at most one card is expanded, and the photos
// load once by their address and repaint their cards when they arrive. A subclass names its cards' ids and
// photo addresses and answers the roles.
class CardListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    explicit CardListModel(QObject* parent = nullptr);

    void setExpandedId(const QString& id);
    QString expandedId() const { return m_expandedId; }
    // The row of the card with this id, -1 when none has it.
    int rowOf(const QString& id) const;
    int expandedRow() const { return rowOf(m_expandedId); }
    // Texts follow the language.
    void retranslate();

  protected:
    // The cards in row order; a trailing "loading more" row is not one of them.
    virtual int cardCount() const = 0;
    virtual QString cardId(int row) const = 0;
    virtual QString cardPhotoUrl(int row) const = 0;

    // What `ExpandedRole` answers for the card with this id.
    bool isExpanded(const QString& id) const { return !m_expandedId.isEmpty() && id == m_expandedId; }
    // What `PhotoRole` answers for a card with this photo address: the photo once it has arrived.
    QVariant photo(const QString& url) const;

  private:
    QString m_expandedId;
    ImageCache* m_photos = nullptr;
};

// Sets a directory's list up to show the cards of `model`: no selection, no editing, no frame, scrolled by
// pixels and only up and down, on the page's own background.
void setUpList(QListView* list, CardListModel* model, CardDelegate* delegate);

// Lays a directory's list out for the width of its window: margins around the list on its page, then a
// grid of `directoryColumns` cells 1.4 times as wide as tall, or a list below two columns. Answers the
// viewport width the cells were sized for.
int layOutList(QListView* list, CardDelegate* delegate, QWidget* page, double scale);

// Lays the action widgets over the action area of the expanded card in `row`, or hides them when `row`
// is -1.
void placeActions(QWidget* actions, QListView* list, const CardDelegate* delegate, int row);

}  // namespace torvel::directory_cards
