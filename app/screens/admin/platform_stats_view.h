#pragma once
// The statistics tab of the super administrator's home: seven live figures over the whole platform, each a
// total split into a green part (active, or current) and a red part (inactive, or expired). The gyms and
// their branches come from the home's own query of `tenants`; coaches, players, courses, diet and
// supplement plans from live queries that this page keeps open while it is shown (coaches and players as live
// counts, which hold no documents).

#include <QDateTime>
#include <QList>
#include <QWidget>
#include <array>
#include <vector>

#include "platform/plugins/cloud_store/client/document_store.h"

class QGridLayout;
class QLabel;
class QScrollArea;

namespace torvel {

// One figure: the green and the red count; the total is their sum.
struct StatFigure {
    int green = 0;
    int red = 0;
    int total() const { return green + red; }
    bool operator==(const StatFigure&) const = default;
};

// Active flag: `isActive` true or missing is green, false is red.
bool isActiveDocument(const cloud::EncodableMap& data);

// Validity period of a course or plan at `now`. No `startDate` (or null, or a text that is no ISO date) is
// red; otherwise the plan is current while `now` is strictly before the start plus D × 24 hours, where D is
// the whole number that `duration` spells (a number or a text of digits), and 30 when it spells none.
bool isCurrentPlan(const cloud::EncodableMap& data, const QDateTime& now);
// The D above.
qint64 planDurationDays(const cloud::EncodableValue& duration);

StatFigure countByActiveFlag(const std::vector<cloud::DocumentSnapshot>& documents);
StatFigure countByValidity(const std::vector<cloud::DocumentSnapshot>& documents, const QDateTime& now);

// Gyms by the active flag, and the entries of their `branches` lists on the side of their gym.
struct TenantFigures {
    StatFigure gyms;
    StatFigure branches;
};
TenantFigures countTenants(const std::vector<cloud::DocumentSnapshot>& documents);

class PlatformStatCard;

class PlatformStatsView : public QWidget {
    Q_OBJECT
  public:
    enum Figure { Gyms, Branches, Coaches, Players, Courses, Diets, Supplements, FigureCount };

    explicit PlatformStatsView(QWidget* parent = nullptr);
    ~PlatformStatsView() override;

    // The counts from the home's live query of `tenants`, over all its documents.
    void setTenantFigures(const TenantFigures& figures);
    StatFigure figure(Figure which) const;

  signals:
    void figuresChanged();

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void retranslate();
    void applyScale();
    void placeCards();
    void openQueries();
    void closeQueries();
    void setFigure(Figure which, const StatFigure& value);

    QScrollArea* m_scroll = nullptr;
    QWidget* m_panel = nullptr;
    QLabel* m_overview = nullptr;
    QLabel* m_title = nullptr;
    QGridLayout* m_grid = nullptr;
    std::array<PlatformStatCard*, FigureCount> m_cards{};
    std::array<StatFigure, FigureCount> m_figures{};
    std::vector<cloud::ListenerRegistration> m_queries;
    // The latest live counts of a figure counted by the active flag: all, and the inactive (-1 until heard).
    std::array<std::pair<std::int64_t, std::int64_t>, FigureCount> m_counts{};
    int m_columns = 0;
};

}  // namespace torvel
