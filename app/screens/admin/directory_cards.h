#pragma once
// What the coach and player directories share on top of the kit's expandable cards: the glyphs of their
// actions, the status colours of a card (green while active, red while frozen), the columns the directories
// take by width, the card delegate with a person for a missing photo and a handset before the phone line,
// and the margins of the page around the list.

#include <QColor>
#include <QPixmap>

#include "app/utils/kit/expandable_cards.h"

class QWidget;

namespace torvel::models {
class DocumentReader;
}

namespace torvel::directory_cards {

// A coach's text or flag as the cards read it: the fallback when the key is missing, null or of another
// kind (a card never fails on a stranger's document).
QString textOr(const models::DocumentReader& reader, const char* key, const QString& fallback);
bool flagOr(const models::DocumentReader& reader, const char* key, bool fallback);

// Line glyphs the directories need beyond the shared icon sets.
enum class Glyph { Check, Block, Chat, Call, Person, Coach, GroupOff, Delete, Copy, Mail, Branch, Refresh };
QPixmap glyph(Glyph which, const QColor& color, int size, qreal devicePixelRatio = 2.0);

// The text set apart from the direction around it (a phone number stays left to right inside Arabic).
QString isolated(const QString& text);

// Columns of a directory: 3 wider than 900 logical pixels, 2 wider than 600, else 1 (a list).
int directoryColumns(double width);

// The colour of a card's stripe and status line.
QColor statusColor(bool active);

// The delegate of a directory's cards: `tint` colours the person drawn for a missing photo.
kit::ExpandableCardDelegate* makeDelegate(const QColor& tint, QObject* parent);

// Sets the directory's list up with its model, delegate and column rule.
void setUpList(kit::ExpandableCardList* list, kit::ExpandableCardModel* model,
               kit::ExpandableCardDelegate* delegate);

// The margins around the list on its page for the window's width.
void setPageMargins(QWidget* page, double scale);

}  // namespace torvel::directory_cards
