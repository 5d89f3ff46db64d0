#pragma once
// The desktops' old accounts on the database, where they lived: for the tests that still include them from
// here.
#include "tests/support/direct_database/shared_accounts.h"
