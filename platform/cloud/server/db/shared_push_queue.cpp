/*
 * The sender's side of the push queue. enqueue() checks the body, packs the tokens into one JSON
 * array, and inserts a push_requests row in a single statement that returns its id. outcomes()
 * reads that row back into a PushOutcome.
 */
#include "platform/cloud/server/db/shared_push_queue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <string>
#include <utility>

namespace platform::cloud {

qint64 SharedPushQueue::enqueue(PgConnection& connection, const SendOperation& operation) {
    // Checked here as the relay will check it, so that a sender hears at once what can never be sent.
    const QJsonDocument body = QJsonDocument::fromJson(operation.body);
    if (!body.isObject() || !body.object().value(QStringLiteral("message")).isObject())
        throw PushError("invalid-argument",
                        "the message body must be a JSON object holding a \"message\" object");
    // The tokens travel as one JSON text. WITH ORDINALITY and ORDER BY i keep their order. For an
    // empty list, array_agg gives NULL, which coalesce turns into an empty array.
    const QByteArray tokens =
        QJsonDocument(QJsonArray::fromStringList(operation.tokens)).toJson(QJsonDocument::Compact);
    const auto row = connection.exec(
        "INSERT INTO push_requests (tokens, body) "
        "SELECT coalesce((SELECT array_agg(t ORDER BY i) FROM json_array_elements_text($1::json) "
        "WITH ORDINALITY AS given(t, i)), '{}'), $2::json RETURNING id",
        {tokens.toStdString(), operation.body.toStdString()});
    return std::stoll(std::string(row.text(0, 0)));
}

PushOutcome SharedPushQueue::outcomes(PgConnection& connection, qint64 id) {
    const auto row = connection.exec(
        "SELECT state, array_to_json(outcomes), error, "
        "to_char(sent_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"') "
        "FROM push_requests WHERE id = $1",
        {std::to_string(id)});
    // A row this user may not see reads the same as one that does not exist.
    if (row.rows() == 0)
        throw PushError("not-found", "no push request " + std::to_string(id) + " of this user's");
    PushOutcome outcome;
    const std::string_view state = row.text(0, 0);
    // Any state other than "sent" or "failed" counts as Queued.
    outcome.state = state == "sent"     ? PushOutcome::State::Sent
                    : state == "failed" ? PushOutcome::State::Failed
                                        : PushOutcome::State::Queued;
    const auto statuses =
        QJsonDocument::fromJson(QByteArray::fromStdString(std::string(row.text(0, 1)))).array();
    for (const auto& status : statuses)
        outcome.statuses.append(status.toInt());
    outcome.error = QString::fromStdString(std::string(row.text(0, 2)));
    // The SQL formats sent_at as UTC with milliseconds, matching Qt::ISODateWithMs. A null sent_at
    // leaves sentAt at its default.
    if (!row.isNull(0, 3))
        outcome.sentAt =
            QDateTime::fromString(QString::fromStdString(std::string(row.text(0, 3))), Qt::ISODateWithMs);
    return outcome;
}

}  // namespace platform::cloud
