#pragma once
// The account behind a sign-in on the gym network, with what the server knows of its place in it.

#include <QString>

#include "platform/cloud/accounts/user_record.h"

namespace platform::cloud {

struct SharedAccount {
    UserRecord user;
    QString kind;      // "super", "owner", "coach" or "player"
    QString tenantId;  // empty for the super administrator, and for an owner not yet tied to a gym
};

}  // namespace platform::cloud
