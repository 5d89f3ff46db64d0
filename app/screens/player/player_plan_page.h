#pragma once
// What the player's diet and supplements tabs share: the live query of the player's plans (newest start
// first), the choice of the plan that is current now, and the page frame around it: a spinner, an error
// text, an empty state, or a scrolling column under a gradient header with the plan's start date.

#include <QDateTime>
#include <QWidget>
#include <functional>

#include "platform/plugins/cloud_store/client/document_store.h"

class QLabel;
class QVBoxLayout;

namespace torvel {

class Spinner;

class PlayerPlanPage : public QWidget {
    Q_OBJECT
  public:
    struct Look {
        const char* objectName;
        const char* collection;  // "diets" or "supplements"
        const char* titleKey;    // header title
        const char* icon;        // header chip icon
        QColor gradientFrom;
        QColor gradientTo;
        const char* emptyKey;      // first line of the empty state
        const char* emptyHintKey;  // second line, or nullptr
        const char* errorKey;      // the query's error text
        const char* notesKey;      // notes card title
        const char* notesIcon;
    };
    // Reads one document as a plan: its start and duration, or throws when the record rejects it.
    using PlanReader = std::function<std::pair<QDateTime, qint64>(const cloud::DocumentSnapshot&)>;
    // Fills the column with the plan's cards and answers its notes.
    using PlanBuilder =
        std::function<QString(const cloud::DocumentSnapshot&, QVBoxLayout* column, double scale)>;

    PlayerPlanPage(QString playerId, Look look, PlanReader reader, PlanBuilder builder,
                   QWidget* parent = nullptr);

    // The shown plan's document id, empty when none is current.
    QString shownPlanId() const { return m_shownId; }
    enum class State { Loading, Error, Empty, Plan };
    State state() const { return m_state; }

    // The page's own background and the colour its texts prefer there (the gym's); texts drawn on the
    // page itself take a shade of it that reads.
    void setPageColors(const QColor& background, const QColor& text);

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void onPlans(const cloud::QuerySnapshot& snapshot);
    void rebuild();

    QString m_playerId;
    Look m_look;
    PlanReader m_reader;
    PlanBuilder m_builder;
    cloud::ListenerRegistration m_query;
    std::optional<cloud::DocumentSnapshot> m_plan;
    QDateTime m_start;
    QString m_shownId;
    State m_state = State::Loading;
    double m_builtScale = 0.0;
    QColor m_background = QColor(Qt::white);
    QColor m_text = QColor(Qt::black);

    QVBoxLayout* m_column = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_planColumn = nullptr;  // the plan's cards, capped in width on wide windows
    void fitWidth();
};

}  // namespace torvel
