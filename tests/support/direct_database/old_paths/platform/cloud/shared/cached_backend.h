#pragma once
// The offline cache where it lived when the desktops reached the database themselves, with the database
// backend it was then opened in front of: for the tests that still include it from here.
#include "platform/cloud/remote/cached_backend.h"
#include "tests/support/direct_database/postgres_backend.h"
