#pragma once
// What the reports tab lists and summarises, kept apart from its widgets: the filters of one search, the
// active test of a row, the pages of a search and the rows of the PDF summary.
//
// A search freezes its filters when it starts: every further page of it runs the same query, whatever the
// drop-downs show meanwhile, and a page that the client-side filters empty is followed by the next one
// until rows are found or none are left. A search started while a page of an older one is loading makes
// that page's answer stale, so two searches never mix their rows.

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/plugins/cloud_store/client/document_store.h"

namespace torvel::gym {

struct ReportCoach {
    QString id;
    QString name;
    QString branch;
};

struct ReportFilters {
    QString type = QStringLiteral("players");  // players, programs, diets or supplements
    QString status = QStringLiteral("all");    // all, active or expired
    std::optional<QString> branch;
    std::optional<QString> coach;  // a coach's staff-record id
    QDateTime start;
    QDateTime end;
};

// The page size of a search.
inline constexpr int kReportPageSize = 20;

// The field a report's period applies to: `joinedAt` for players, `startDate` for the plans.
QString reportDateField(const QString& type);

// Whether a row counts as active at `now`: a player unless `isActive` is false; a plan without `startDate`
// or `duration`, or whose end lies after `now`. No value for a plan whose dates cannot be read.
std::optional<bool> reportRowActive(const QString& type, const cloud::EncodableMap& row,
                                    const QDateTime& now);

// The coaches a search narrows to: the chosen coach alone, else the coaches of the chosen branch, else no
// narrowing at all.
std::optional<QStringList> reportCoachIds(const ReportFilters& filters, const QList<ReportCoach>& coaches);

// The store query of a search without order, limit or cursor: the gym, the period (its last day included)
// and the chosen coach.
cloud::Query reportQuery(const QString& gymId, const ReportFilters& filters);

// The documents of one page that pass the branch (only when no coach is chosen) and status filters.
// A plan whose dates cannot be read is left out whenever its status would be asked.
std::vector<cloud::DocumentSnapshot> keepReportRows(const ReportFilters& filters,
                                                    const QList<ReportCoach>& coaches,
                                                    const std::vector<cloud::DocumentSnapshot>& page,
                                                    const QDateTime& now);

class ReportPager {
  public:
    struct Page {
        bool stale = false;  // a newer search started while this page loaded; its rows are dropped
        std::vector<cloud::DocumentSnapshot> rows;
    };

    explicit ReportPager(QString gymId);

    // Starts a new search with copies of the filters and coaches as they stand now.
    void start(const ReportFilters& filters, const QList<ReportCoach>& coaches);
    bool started() const;
    bool hasMore() const;
    const ReportFilters& filters() const;
    // The number of store pages read by the current search.
    int pagesRead() const;

    // The next rows of the current search: store pages are read until one leaves rows after the client's
    // filters or none are left. Throws the store's error (the pager keeps its cursor, so the same page can
    // be asked for again).
    QCoro::Task<Page> next(std::function<QDateTime()> now);

  private:
    struct State;
    std::shared_ptr<State> m_state;
};

// The rows of the PDF summary of `filters` (each with "coach", "playerName", "type", "title" and, when the
// row's date can be read, "date"; a missing date prints as "-"). Player names are read once per player.
// Throws the store's error.
QCoro::Task<QList<QVariantMap>> summaryRows(QString gymId, ReportFilters filters, QList<ReportCoach> coaches,
                                            QDateTime now);

// The summary's title: "report_prefix", the report type and, for a status, its suffix.
QString summaryTitle(const ReportFilters& filters);

}  // namespace torvel::gym
