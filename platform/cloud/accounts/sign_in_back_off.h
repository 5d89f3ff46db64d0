#pragma once
// The back-off a program keeps in memory after failed password checks, per e-mail, counted as Accounts
// counts it (kFailuresBeforeWait failures within kFailureWindowMs, then waits that double): the accounts
// backends whose passwords are checked elsewhere (the shared database, the network's server) keep it so
// that a user of the program gets the same answers whichever backend he signs in to. Those places slow
// failures themselves as well, whoever asks.
//
// Not thread-safe: its owner holds its own lock around it.

#include <QString>

#include <functional>
#include <map>
#include <optional>

namespace platform::cloud {

class SignInBackOff {
  public:
    using Clock = std::function<qint64()>;  // milliseconds since the epoch

    void setClock(Clock clock) { m_clock = std::move(clock); }

    // Throws AuthError("too-many-requests") while the e-mail keyed `key` waits; otherwise counts the
    // attempt as a failure until succeeded() or uncounted() says otherwise.
    void begin(const QString& key);
    // The password was right: the count goes.
    void succeeded(const QString& key);
    // The attempt never reached a password check (the server was out of reach): as if it was not made.
    void uncounted(const QString& key);

  private:
    struct Failures {
        int count = 0;
        qint64 last = 0;
        qint64 blockedUntil = 0;
    };

    qint64 now() const;

    Clock m_clock;
    std::map<QString, Failures> m_failures;
    std::map<QString, std::optional<Failures>> m_before;  // by key: the count before the attempt under way
};

}  // namespace platform::cloud
