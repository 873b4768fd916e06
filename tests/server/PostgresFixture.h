#pragma once
#include <gtest/gtest.h>

#include "server/PostgresServer.h"

namespace tessaly::server::test {

// Starts a PostgreSQL server for the test, or skips the test when the package is not installed.
#define TESSALY_START_POSTGRES(server)                                                                        \
    do {                                                                                                      \
        auto bin = PostgresServer::FindBin();                                                                 \
        if (bin.empty())                                                                                      \
            GTEST_SKIP() << "PostgreSQL is not installed (Debian's postgresql package; ./dev test installs it)"; \
        std::string pgError;                                                                                  \
        ASSERT_TRUE((server).Create(bin, pgError)) << pgError;                                                \
    } while (0)

} // namespace tessaly::server::test
