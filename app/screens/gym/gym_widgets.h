#pragma once
// Pieces the gym owner's screens share: the gym's brand colours read from its document, the statistics
// tile (a figure with its active and inactive counts, or a quota with its bar), the details dialog of a
// tile, and a grid that re-flows its tiles at a given column count.

#include <qcoro/qcorotask.h>
#include <QCheckBox>
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

#include "app/screens/gym/gym_rules.h"
#include "app/utils/app_icons.h"
#include "app/utils/tappable_frame.h"
#include "platform/plugins/cloud_store/client/document_store.h"

class QGridLayout;
class QLabel;
class QProgressBar;

namespace torvel::gym {

struct BrandColors {
    QColor primary;
    QColor background;
    QColor card;
    QColor text;
    QColor subText;

    // The defaults: orange, light grey page, white cards, black text, grey secondary text.
    static BrandColors defaults();
    // Each colour from its key of a gym document, or its default when missing or unreadable.
    static BrandColors fromGym(const cloud::EncodableMap& gym);

    // `preferred` as text on the gym's cards, on its page background, or on any other colour: the shade of
    // it that reads there at 4.5:1, for light and dark brands alike.
    QColor onCard(const QColor& preferred) const;
    QColor onPage(const QColor& preferred) const;
    static QColor on(const QColor& background, const QColor& preferred);
};

// A statistics tile: a title, a large figure and, below it, either the active/inactive counts or a quota
// bar. Taps run the tile's action once one is set.
class StatTile : public TappableFrame {
  public:
    StatTile(const QString& objectName, const QString& title, const BrandColors& colors, double scale,
             QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    // The small icon before the title, in the gym's secondary text colour.
    void setIcon(app_icons::Glyph glyph);
    // "..." with 0 and 0 until counts arrive.
    void setCounts(const std::optional<ActiveCounts>& counts);
    void setQuota(const QuotaView& quota, const QString& leftWord);
    void setPlain(const QString& figure);

    QString figure() const;
    QString activeText() const;
    QString inactiveText() const;
    QString quotaText() const;
    QProgressBar* bar() const { return m_bar; }
    const std::optional<ActiveCounts>& counts() const { return m_counts; }

  private:
    BrandColors m_colors;
    double m_scale;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_figure = nullptr;
    QWidget* m_countsRow = nullptr;
    QLabel* m_active = nullptr;
    QLabel* m_inactive = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_quota = nullptr;
    QLabel* m_left = nullptr;
    std::optional<ActiveCounts> m_counts;
};

// The two-row dialog of a tile: "active" in green, the second label in red, one close button.
void showCountsDialog(QWidget* parent, const QString& title, const QString& activeLabel,
                      const QString& secondLabel, const ActiveCounts& counts, double scale);

// Puts `tiles` into `grid` row by row at `columns` columns, equal column widths.
void placeInGrid(QGridLayout* grid, const QList<QWidget*>& tiles, int columns);

// A text of a document, or `fallback` when it is missing or not a text.
QString textAt(const cloud::EncodableMap& map, const char* key, const QString& fallback = {});
// The texts of a list of a document, other items skipped; empty when the list is missing.
QStringList textListAt(const cloud::EncodableMap& map, const char* key);

// Puts a label's text on the page's reading side, whatever the script of the text itself.
void alignWithPage(QLabel* label);

// The side margins that centre a page's body at most 1000 wide once the window is wider than 900.
int sideMargin(double windowWidth);

// The people a query finds, all and frozen (isActive stored as false; a missing flag counts as active),
// asked together; nothing when either count fails.
QCoro::Task<std::optional<ActiveCounts>> countActive(cloud::Query query);

// The floating message's error line: "error_prefix" (without its own colon), ": " and the error.
QString errorLine(const QString& error);

}  // namespace torvel::gym
