#pragma once
// Why something a user asked for failed, told in his language and in his terms: the gym's feature off, his
// right taken, a limit reached, a document taken or gone, the server out of reach. A screen tells a failure
// with these words only: the text a backend or the server wrote is meant for logs and operators, never shown
// as it stands. A code or a rule this program does not know is told with a general sentence.

#include <QString>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/services/plan_quota.h"

namespace torvel {

// A failure of our own whose text is already in the user's language (a check of a screen's own rules).
class ToldError : public std::runtime_error {
  public:
    explicit ToldError(const QString& text) : std::runtime_error(text.toStdString()) {}
    explicit ToldError(const std::string& text) : std::runtime_error(text) {}
    QString text() const { return QString::fromUtf8(what()); }
};

// The rule a refusal names ("plan-kind-off", "plan-right-removed"), read from the start of its message;
// empty when it names none.
std::string refusalRule(const std::string& message);

// One sentence, in the user's language, that says why `error` stopped what he asked. `kind` names the kind
// of plan when the refusal is of one (the gym's switch or the coach's right for that kind).
QString refusalText(const std::exception& error, std::optional<PlanKind> kind = std::nullopt);
// The same from a refusal's code and message, as a refused save keeps them.
QString refusalText(const std::string& code, const std::string& message,
                    std::optional<PlanKind> kind = std::nullopt);

}  // namespace torvel
