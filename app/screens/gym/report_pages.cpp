/*
 * Computes the reports tab's data away from its widgets: the store query of a search, which rows
 * of a page survive the branch and status filters, how a search is paged, and the rows and title
 * of the PDF summary. reportQuery supplies the gym, period and coach conditions; ReportPager::next
 * adds order, limit and cursor and passes each page through keepReportRows. summaryRows reads the
 * whole period in one query, applies the same filters and looks up player names. ReportPager keeps
 * its search in a shared State whose generation counter lets a returning page tell whether a newer
 * search started while it loaded.
 */
#include "app/screens/gym/report_pages.h"

#include <QDebug>
#include <QSet>
#include <exception>

#include "app/models/iso_date.h"
#include "app/screens/gym/gym_rules.h"
#include "platform/toolkit/localization.h"

namespace torvel::gym {

namespace {

namespace toolkit = platform::toolkit;

// Treats an absent key and a key holding null alike, so every reader below has a single test for a
// missing value.
const cloud::EncodableValue* present(const cloud::EncodableMap& map, const char* key) {
    const auto found = map.find(cloud::EncodableValue(key));
    if (found == map.end() || found->second.isNull())
        return nullptr;
    return &found->second;
}

// Gives an empty string both for a missing key and for a value that is not text, such as a number
// or a timestamp.
QString pageText(const cloud::EncodableMap& map, const char* key) {
    const cloud::EncodableValue* value = present(map, key);
    const auto* text = value != nullptr ? value->getIf<std::string>() : nullptr;
    return text != nullptr ? QString::fromStdString(*text) : QString();
}

bool isPlayers(const QString& type) {
    return type == QStringLiteral("players");
}

// Falls back to the translated unknown-coach text when the id matches no loaded coach, which
// includes the empty id of a row without coachId.
QString coachName(const QList<ReportCoach>& coaches, const QString& id) {
    for (const ReportCoach& coach : coaches) {
        if (coach.id == id)
            return coach.name;
    }
    return toolkit::tr(QStringLiteral("coach_unknown"));
}

// A row's date as "yyyy-MM-dd" in local time; empty when it is missing or cannot be read.
QString summaryDate(const QString& type, const cloud::EncodableMap& row) {
    const cloud::EncodableValue* value = nullptr;
    // Players use joinedAt and, failing that, createdAt; plans use only startDate, the same fields
    // reportDateField filters on.
    if (isPlayers(type)) {
        value = present(row, "joinedAt");
        if (value == nullptr)
            value = present(row, "createdAt");
    } else {
        value = present(row, "startDate");
    }
    if (value == nullptr)
        return {};
    // A store timestamp is converted to local time before formatting; a text value goes through
    // parseIsoText, and text it cannot parse gives an empty date.
    if (const auto* stamp = value->getIf<cloud::Timestamp>())
        return QDateTime::fromMSecsSinceEpoch(stamp->toMilliseconds())
            .toLocalTime()
            .toString(QStringLiteral("yyyy-MM-dd"));
    if (const auto* text = value->getIf<std::string>()) {
        if (const auto time = models::parseIsoText(QString::fromStdString(*text)))
            return time->toString(QStringLiteral("yyyy-MM-dd"));
    }
    return {};
}

// Any type other than the three plan collections, players included, gets the subscriber label.
QString typeLabelKey(const QString& type) {
    if (type == QStringLiteral("programs"))
        return QStringLiteral("pdf_type_course");
    if (type == QStringLiteral("diets"))
        return QStringLiteral("pdf_type_diet");
    if (type == QStringLiteral("supplements"))
        return QStringLiteral("pdf_type_supplement");
    return QStringLiteral("pdf_type_subscriber");
}

// These wrap the store reads in tasks so callers can co_await them and receive the store's
// exceptions.
QCoro::Task<cloud::QuerySnapshot> readPage(cloud::Query query) {
    co_return co_await query.get();
}

QCoro::Task<cloud::DocumentSnapshot> readPlayer(std::string path) {
    co_return co_await cloud::Store::instance().doc(path).get();
}

}  // namespace

QString reportDateField(const QString& type) {
    return isPlayers(type) ? QStringLiteral("joinedAt") : QStringLiteral("startDate");
}

std::optional<bool> reportRowActive(const QString& type, const cloud::EncodableMap& row,
                                    const QDateTime& now) {
    // Players defer to isActiveDocument; only plans look at their dates.
    if (isPlayers(type))
        return isActiveDocument(row);
    // A plan lacking startDate or duration has no end to compare, so it counts as active rather
    // than unreadable.
    if (present(row, "startDate") == nullptr || present(row, "duration") == nullptr)
        return true;
    const auto end = planEnd(row);
    // planEnd gives no value when the dates are present but cannot be read; that unknown is passed
    // on so callers can leave the row out or show it grey.
    if (!end)
        return std::nullopt;
    // Strictly later: a plan ending exactly at now counts as expired.
    return *end > now;
}

std::optional<QStringList> reportCoachIds(const ReportFilters& filters, const QList<ReportCoach>& coaches) {
    // A chosen coach wins over the branch, so the branch is ignored whenever a coach is set.
    if (filters.coach)
        return QStringList{*filters.coach};
    if (!filters.branch)
        return std::nullopt;
    // A branch with no coaches yields an empty list, which summaryRows takes to mean that no row
    // can match.
    QStringList ids;
    for (const ReportCoach& coach : coaches) {
        if (coach.branch == *filters.branch)
            ids << coach.id;
    }
    return ids;
}

cloud::Query reportQuery(const QString& gymId, const ReportFilters& filters) {
    const std::string field = reportDateField(filters.type).toStdString();
    const std::string from = models::toIsoText(filters.start).toStdString();
    // The upper bound is the end plus 86400 seconds, one day, compared with LessOrEqual, so rows
    // dated during the end day still fall inside: an end at midnight moves the bound to the
    // following midnight.
    const std::string to = models::toIsoText(filters.end.addSecs(86400)).toStdString();
    cloud::Query query = cloud::Store::instance()
                             .collection(filters.type.toStdString())
                             .where("tenantId", cloud::Op::Equal, cloud::EncodableValue(gymId.toStdString()))
                             .where(field, cloud::Op::GreaterOrEqual, cloud::EncodableValue(from))
                             .where(field, cloud::Op::LessOrEqual, cloud::EncodableValue(to));
    // Only the chosen coach goes to the store; branch narrowing is done afterwards in
    // keepReportRows or summaryRows.
    if (filters.coach)
        query = query.where("coachId", cloud::Op::Equal, cloud::EncodableValue(filters.coach->toStdString()));
    return query;
}

std::vector<cloud::DocumentSnapshot> keepReportRows(const ReportFilters& filters,
                                                    const QList<ReportCoach>& coaches,
                                                    const std::vector<cloud::DocumentSnapshot>& page,
                                                    const QDateTime& now) {
    std::optional<QSet<QString>> branchCoaches;
    // The branch set is built only when no coach is chosen, because a chosen coach is already part
    // of the query and outranks the branch.
    if (filters.branch && !filters.coach) {
        const QStringList ids = reportCoachIds(filters, coaches).value_or(QStringList());
        branchCoaches = QSet<QString>(ids.begin(), ids.end());
    }
    // Any status other than all filters; a row is kept when its activity equals status == active,
    // so expired keeps the rows that are not active.
    const bool byStatus = filters.status != QStringLiteral("all");
    std::vector<cloud::DocumentSnapshot> kept;
    for (const auto& row : page) {
        // A row without coachId gives an empty id, which no branch set holds, so it is dropped
        // under a branch filter.
        if (branchCoaches && !branchCoaches->contains(pageText(row.data, "coachId")))
            continue;
        if (byStatus) {
            // Only a status filter needs the row's status; a row whose dates cannot be read has none.
            const std::optional<bool> active = reportRowActive(filters.type, row.data, now);
            if (!active) {
                qDebug().noquote() << QStringLiteral("Skipping a row whose dates cannot be read: ") +
                                          QString::fromStdString(row.path);
                continue;
            }
            if (*active != (filters.status == QStringLiteral("active")))
                continue;
        }
        kept.push_back(row);
    }
    return kept;
}

// Held behind a shared pointer so a next() call suspended in a store read keeps it alive;
// generation counts starts, and cursor is the last document of the last page read.
struct ReportPager::State {
    QString gymId;
    ReportFilters filters;
    QList<ReportCoach> coaches;
    std::optional<cloud::DocumentSnapshot> cursor;
    bool started = false;
    bool hasMore = true;
    int generation = 0;
    int pagesRead = 0;
};

ReportPager::ReportPager(QString gymId) : m_state(std::make_shared<State>()) {
    m_state->gymId = std::move(gymId);
}

void ReportPager::start(const ReportFilters& filters, const QList<ReportCoach>& coaches) {
    m_state->filters = filters;
    m_state->coaches = coaches;
    // Resetting the cursor and bumping generation makes any page still loading for the previous
    // search come back stale.
    m_state->cursor.reset();
    m_state->started = true;
    m_state->hasMore = true;
    m_state->pagesRead = 0;
    ++m_state->generation;
}

bool ReportPager::started() const {
    return m_state->started;
}

bool ReportPager::hasMore() const {
    // False before the first start, so nothing pages a search that never began.
    return m_state->started && m_state->hasMore;
}

const ReportFilters& ReportPager::filters() const {
    return m_state->filters;
}

int ReportPager::pagesRead() const {
    return m_state->pagesRead;
}

QCoro::Task<ReportPager::Page> ReportPager::next(std::function<QDateTime()> now) {
    // Copies the shared pointer so the state outlives the pager while this coroutine waits, and
    // notes the generation to compare after each read.
    const std::shared_ptr<State> state = m_state;
    const int generation = state->generation;
    Page result;
    while (state->started && state->hasMore) {
        cloud::Query query = reportQuery(state->gymId, state->filters)
                                 .orderBy(reportDateField(state->filters.type).toStdString(), true)
                                 .limit(kReportPageSize);
        if (state->cursor)
            query = query.startAfterDocument(*state->cursor);
        const cloud::QuerySnapshot page = co_await readPage(query);
        // A start() during the read changed the generation; the page belongs to the old search,
        // and its rows are dropped without touching the new search's cursor or page count.
        if (state->generation != generation) {
            result.stale = true;
            result.rows.clear();
            co_return result;
        }
        ++state->pagesRead;
        if (page.documents.empty()) {
            state->hasMore = false;
            break;
        }
        // The cursor moves past the whole page before filtering, so a page whose rows are all
        // filtered out is not read again.
        state->cursor = page.documents.back();
        // A short page is the last: with pages of 20, a page of 7 documents ends the search after
        // its rows are returned.
        if (static_cast<int>(page.documents.size()) < kReportPageSize)
            state->hasMore = false;
        result.rows = keepReportRows(state->filters, state->coaches, page.documents, now());
        // An empty filtered page loops on to the next store page; the loop also ends on an empty
        // store page or after a short one, whose filtered rows may be empty.
        if (!result.rows.empty())
            break;
    }
    co_return result;
}

QCoro::Task<QList<QVariantMap>> summaryRows(QString gymId, ReportFilters filters, QList<ReportCoach> coaches,
                                            QDateTime now) {
    QList<QVariantMap> rows;
    const std::optional<QStringList> coachIds = reportCoachIds(filters, coaches);
    // A branch without coaches cannot match any row, so the store is not read at all.
    if (coachIds && coachIds->isEmpty())
        co_return rows;
    cloud::Query query = reportQuery(gymId, filters);
    // The chosen coach is already asked of the store; a branch's coaches are too when a membership filter
    // can hold them, and are filtered here otherwise.
    const bool branchOnly = coachIds && !filters.coach;
    // Ten ids or fewer go to the store as an In condition; with more, the whole period is read and
    // the loop below keeps rows by coach id, which it also does, without effect, when the store
    // already filtered.
    if (branchOnly && coachIds->size() <= 10) {
        cloud::EncodableList ids;
        for (const QString& id : *coachIds)
            ids.emplace_back(id.toStdString());
        query = query.where("coachId", cloud::Op::In, cloud::EncodableValue(std::move(ids)));
    }
    // Unlike the pager, the summary reads the full period in a single query with no limit.
    const cloud::QuerySnapshot snapshot = co_await readPage(query);
    std::vector<cloud::DocumentSnapshot> documents;
    const QSet<QString> allowed =
        coachIds ? QSet<QString>(coachIds->begin(), coachIds->end()) : QSet<QString>();
    for (const auto& document : snapshot.documents) {
        if (branchOnly && !allowed.contains(pageText(document.data, "coachId")))
            continue;
        documents.push_back(document);
    }
    ReportFilters statusOnly = filters;
    // The branch is cleared because the coach ids above already applied it; only the status filter
    // is left for keepReportRows.
    statusOnly.branch.reset();
    documents = keepReportRows(statusOnly, coaches, documents, now);

    const QString typeLabel = toolkit::tr(typeLabelKey(filters.type));
    QHash<QString, QString> playerNames;
    for (const auto& document : documents) {
        const cloud::EncodableMap& data = document.data;
        QVariantMap row;
        row[QStringLiteral("coach")] = coachName(coaches, pageText(data, "coachId"));
        const QString playerId = pageText(data, "playerId");
        QString playerName;
        if (!playerId.isEmpty()) {
            // Names are cached per player id, so many plans of one member cost one read; a failed
            // read is not cached, so a later row of that player reads again.
            if (playerNames.contains(playerId)) {
                playerName = playerNames.value(playerId);
            } else {
                try {
                    const std::string path = "players/" + playerId.toStdString();
                    const cloud::DocumentSnapshot player = co_await readPlayer(path);
                    const QString name = player.exists ? pageText(player.data, "name") : QString();
                    // A missing player or an empty name falls back to a fixed text, which is
                    // cached like a real name.
                    playerName = name.isEmpty() ? QStringLiteral("غير معروف") : name;
                    playerNames.insert(playerId, playerName);
                } catch (const std::exception&) {
                    playerName = toolkit::tr(QStringLiteral("coach_unknown"));
                }
            }
        } else if (isPlayers(filters.type)) {
            // Player rows carry their own name, with a fixed fallback text when it is empty.
            const QString name = pageText(data, "name");
            playerName = name.isEmpty() ? QStringLiteral("لاعب") : name;
        } else {
            playerName = toolkit::tr(QStringLiteral("coach_unknown"));
        }
        row[QStringLiteral("playerName")] = playerName;

        QString statusKey = QStringLiteral("pdf_status_valid");
        // Players are valid or frozen; plans are valid, expired, or unreadable when their dates
        // cannot be read.
        if (isPlayers(filters.type)) {
            if (!isActiveDocument(data))
                statusKey = QStringLiteral("pdf_status_frozen");
        } else if (const std::optional<bool> active = reportRowActive(filters.type, data, now); !active) {
            statusKey = QStringLiteral("pdf_status_unreadable");
        } else if (!*active) {
            statusKey = QStringLiteral("pdf_status_expired");
        }
        row[QStringLiteral("type")] =
            typeLabel + QStringLiteral(" (") + toolkit::tr(statusKey) + QStringLiteral(")");
        // The title is the row's title, else its name, else the translated type label.
        QString title = pageText(data, "title");
        if (title.isEmpty())
            title = pageText(data, "name");
        row[QStringLiteral("title")] = title.isEmpty() ? typeLabel : title;
        const QString date = summaryDate(filters.type, data);
        if (!date.isEmpty())
            row[QStringLiteral("date")] = date;
        rows << row;
    }
    co_return rows;
}

QString summaryTitle(const ReportFilters& filters) {
    // The type key is built as type_ plus the report type, for example type_players.
    QString title = toolkit::tr(QStringLiteral("report_prefix")) + QLatin1Char(' ') +
                    toolkit::tr(QStringLiteral("type_") + filters.type);
    if (filters.status == QStringLiteral("active"))
        title += QLatin1Char(' ') + toolkit::tr(QStringLiteral("report_active_suffix"));
    else if (filters.status == QStringLiteral("expired"))
        title += QLatin1Char(' ') + toolkit::tr(QStringLiteral("report_expired_suffix"));
    return title;
}

}  // namespace torvel::gym
