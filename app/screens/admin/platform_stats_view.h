#pragma once
// The statistics tab of the super administrator's home: seven live figures over the whole platform, each a
// total split into a green part (active, or current) and a red part (inactive, or expired). The gyms and
// their branches come from the home's own query of `tenants`; coaches, players, courses, diet and
// supplement plans from live counts that this page keeps open while it is shown, none of which holds the
// documents it counts (courses and plans are read a page at a time when they change, since their validity
// depends on each one's start and duration).

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QList>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "platform/plugins/cloud_store/client/document_store.h"

class QGridLayout;
class QLabel;
class QScrollArea;

namespace torvel {

struct ScaleContext;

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

// Counts the plans of a collection by their validity without holding them: while it runs, a live count of
// the collection and a live query of its newest start tell it when the plans change (added, removed,
// renewed), and it then reads them a page at a time and reports the figure once the last page is in.
class ValidityTally : public QObject {
  public:
    static constexpr int kPageSize = 500;

    ValidityTally(cloud::Query plans, std::function<void(const StatFigure&)> report, QObject* parent,
                  int pageSize = kPageSize);

    void start();
    // Closes the live queries; a count under way is dropped.
    void stop();

  private:
    void changed();
    QCoro::Task<> recount();

    cloud::Query m_plans;
    std::function<void(const StatFigure&)> m_report;
    int m_pageSize = kPageSize;
    std::vector<cloud::ListenerRegistration> m_triggers;
    std::uint64_t m_generation = 0;
    bool m_scheduled = false;
    bool m_running = false;
    bool m_again = false;
};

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
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void retranslate();
    void applyScale();
    void applyLook(double scale);
    void placeForWidth(const ScaleContext& context);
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
    std::vector<ValidityTally*> m_tallies;
    // The latest live counts of a figure counted by the active flag: all, and the inactive (-1 until heard).
    std::array<std::pair<std::int64_t, std::int64_t>, FigureCount> m_counts{};
    int m_columns = 0;
    // The scale and reading side the cards were last styled for.
    std::optional<std::pair<double, Qt::LayoutDirection>> m_styled;
};

}  // namespace torvel
