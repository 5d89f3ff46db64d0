#pragma once
// Reads a password from the terminal without echoing it, or a line from standard input.

#include <QString>
#include <optional>

std::optional<QString> readPassword(const QString& prompt, bool fromStdin);
