#pragma once
// libpq, loaded with the first use of the shared backend rather than with the program: it brings TLS,
// Kerberos and LDAP libraries that a program on the embedded backend never needs and that would otherwise
// load before its window shows. Every call of ours goes through pq().

#include <libpq-fe.h>

namespace platform::cloud {

#define TORVEL_LIBPQ_FUNCTIONS(F)                                                                           \
    F(PQbackendPID)                                                                                         \
    F(PQclear)                                                                                              \
    F(PQcmdTuples) F(PQconnectdbParams) F(PQconninfoFree) F(PQconninfoParse) F(PQconsumeInput)              \
        F(PQencryptPasswordConn) F(PQerrorMessage) F(PQescapeIdentifier) F(PQescapeLiteral) F(PQexec)       \
            F(PQexecParams) F(PQexecPrepared) F(PQfinish) F(PQfreemem) F(PQgetisnull) F(PQgetlength)        \
                F(PQgetvalue) F(PQnfields) F(PQnotifies) F(PQntuples) F(PQpingParams) F(PQprepare)          \
                    F(PQresultErrorField) F(PQresultStatus) F(PQsetNoticeProcessor) F(PQsocket) F(PQstatus) \
                        F(PQtransactionStatus)

struct LibPq {
#define TORVEL_LIBPQ_MEMBER(name) decltype(&::name) name = nullptr;
    TORVEL_LIBPQ_FUNCTIONS(TORVEL_LIBPQ_MEMBER)
#undef TORVEL_LIBPQ_MEMBER
};

// The library's routines, loaded on the first call; throws PgError("unavailable") when libpq is missing.
const LibPq& pq();

}  // namespace platform::cloud
