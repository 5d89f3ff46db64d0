/*
 * Reads one line as a password. Echo is switched off only when standard input is a terminal and
 * stdin was not asked for, and it is restored before the result is checked. A trailing carriage
 * return is dropped, and an empty or unreadable line gives no password.
 */
#include "tools/korvane-cloud/password_prompt.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>
#include <string>

std::optional<QString> readPassword(const QString& prompt, bool fromStdin) {
    std::string line;
    if (fromStdin || !isatty(STDIN_FILENO)) {
        if (!std::getline(std::cin, line))
            return std::nullopt;
    } else {
        std::cerr << prompt.toStdString() << std::flush;
        termios saved{};
        tcgetattr(STDIN_FILENO, &saved);
        termios silent = saved;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &silent);
        bool read = static_cast<bool>(std::getline(std::cin, line));
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::cerr << std::endl;
        if (!read)
            return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.empty())
        return std::nullopt;
    return QString::fromStdString(line);
}
