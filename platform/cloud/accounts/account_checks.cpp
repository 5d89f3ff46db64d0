#include "platform/cloud/accounts/account_checks.h"

#include <QRegularExpression>

#include "platform/cloud/accounts/auth_error.h"

namespace platform::cloud {

QString normalisedEmail(const QString& email) {
    return email.trimmed();
}

void checkEmail(const QString& email) {
    static const QRegularExpression shape(QStringLiteral(R"(^[^@\s]+@[^@\s.]+(\.[^@\s.]+)+$)"));
    if (!shape.match(normalisedEmail(email)).hasMatch())
        throw AuthError("invalid-email", "the e-mail address is badly formatted");
}

void checkPasswordStrength(const QString& password) {
    if (password.toUcs4().size() < kMinimumPasswordLength)
        throw AuthError("weak-password", "the password must be at least 6 characters long");
}

}  // namespace platform::cloud
