#pragma once
// The frame the player's three archives share: a white top bar with the page's title, the live query of
// the player's plans of one kind (newest start first), the rule that lists finished plans, and a list of
// cards, or a spinner, an error text or the empty state. Each archive gives its card.

#include <QWidget>
#include <functional>

#include "app/utils/app_icons.h"
#include "platform/plugins/cloud_store/client/document_store.h"

class QScrollArea;
class QVBoxLayout;

namespace torvel {
class AppBar;
namespace kit {
class LazyFill;
}
}  // namespace torvel

namespace torvel::player {

class HistoryPage : public QWidget {
    Q_OBJECT
  public:
    struct Look {
        const char* objectName;
        const char* collection;
        const char* titleKey;
        const char* emptyKey;
        app_icons::Glyph emptyGlyph;
        bool listsInactive;  // programs: isActive false lists a program at once
    };
    // Builds one card for a listed document; nullptr when its record cannot be read.
    using CardBuilder =
        std::function<QWidget*(const cloud::DocumentSnapshot&, double scale, QWidget* parent)>;

    HistoryPage(QString playerId, Look look, CardBuilder card, QWidget* parent = nullptr);

    QStringList listedIds() const { return m_listed; }
    // How many listed plans have their card built so far: those in view and one screenful ahead.
    int builtCount() const;

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void onResult(const cloud::QuerySnapshot& snapshot);
    void rebuild();
    // Builds the card of the index-th listed plan, at the end of the list.
    QWidget* buildCard(int index);

    QString m_playerId;
    Look m_look;
    CardBuilder m_card;
    cloud::ListenerRegistration m_query;
    bool m_loaded = false;
    bool m_failed = false;
    std::vector<cloud::DocumentSnapshot> m_documents;
    QStringList m_listed;
    double m_builtScale = 0.0;

    AppBar* m_appBar = nullptr;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_content = nullptr;
    // The listed plans of the latest result, in order, and the list their cards go into.
    std::vector<const cloud::DocumentSnapshot*> m_toBuild;
    kit::LazyFill* m_fill = nullptr;  // builds the cards near the view
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_listColumn = nullptr;
};

// Whether a plan is finished: now is after its ISO `startDate` plus `duration` days (30 when absent);
// programs whose `isActive` is false count as finished. A start that is no ISO text is never listed.
bool historyLists(const platform::engine::EncodableMap& plan, bool listsInactive, const QDateTime& now);

// The start and end dates of a card, "yyyy/MM/dd", joined by the arrow of periodBetween.
QString historyDates(const QDateTime& start, qint64 durationDays,
                     Qt::LayoutDirection direction = Qt::LeftToRight);

}  // namespace torvel::player
