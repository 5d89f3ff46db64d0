/*
 * Runs a PostgreSQL server per object through the cluster script at TORVEL_PG_CLUSTER_SCRIPT, in a
 * folder under TORVEL_PG_PRIVATE_DIR or a per-process temporary folder. The constructor runs the
 * script's start action and reads back the superuser's connection text that the script leaves
 * there. restart and the destructor call the script the same way. kill finds the postmaster
 * through the data path the script records, sends SIGKILL to it and its children found in /proc,
 * and polls /proc until none still runs.
 */
#include "tests/support/private_pg_server.h"

#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/eventually.h"

namespace testsupport {

namespace {

std::string readFile(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The processes whose parent is `pid`.
std::vector<pid_t> childrenOf(pid_t pid) {
    std::vector<pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // The command name in stat sits in parentheses and may itself hold spaces or ')'. The
        // fields after it are therefore found from the last ')': first the state letter, then the
        // parent pid.
        const std::string stat = readFile("/proc/" + name + "/stat");
        const auto close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == pid)
            children.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return children;
}

// Whether `pid` still runs (a zombie waiting for its parent counts as gone).
bool running(pid_t pid) {
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    // A process that is gone leaves no stat file to read, so the empty text finds no ')' and the
    // process counts as not running.
    return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] != 'Z';
}

}  // namespace

PrivatePgServer::PrivatePgServer(const std::string& name, const Environment& environment) {
    const char* root = std::getenv("TORVEL_PG_PRIVATE_DIR");
    const std::string base =
        root ? root : QDir::tempPath().toStdString() + "/torvel-pg-private-" + std::to_string(::getpid());
    m_folder = base + "/" + name;
    std::filesystem::create_directories(m_folder);
    run("start", environment);
    const std::string conninfo = readFile(m_folder + "/superuser.conninfo");
    // A missing file also reads as empty, so a script that exited 0 without writing the file still
    // ends here.
    if (conninfo.empty())
        throw std::runtime_error("the private server " + name + " did not start");
    m_superuser = platform::cloud::parsePgConninfo(conninfo);
}

PrivatePgServer::~PrivatePgServer() {
    try {
        run("stop", {});
    } catch (const std::exception&) {
        // ctest's clean-up step stops it as well.
    }
}

int PrivatePgServer::port() const {
    for (const auto& [key, value] : m_superuser) {
        if (key == "port")
            return std::stoi(value);
    }
    return 0;
}

void PrivatePgServer::run(const std::string& action, const Environment& environment) const {
    QProcess script;
    auto variables = QProcessEnvironment::systemEnvironment();
    for (const auto& [key, value] : environment)
        variables.insert(QString::fromStdString(key), QString::fromStdString(value));
    script.setProcessEnvironment(variables);
    script.setProcessChannelMode(QProcess::ForwardedChannels);
    script.start(QStringLiteral(TORVEL_PG_CLUSTER_SCRIPT),
                 {QString::fromStdString(action), QString::fromStdString(m_folder)});
    // Each action gets 120000 ms, which is two minutes; a crash or a non-zero exit code counts as
    // failure too.
    if (!script.waitForFinished(120000) || script.exitStatus() != QProcess::NormalExit ||
        script.exitCode() != 0)
        throw std::runtime_error("scripts/pg-test-cluster " + action + " failed");
}

void PrivatePgServer::kill() {
    const std::string data = readFile(m_folder + "/data-path");
    // Only the first line of data-path names the data folder.
    const std::string dataPath = data.substr(0, data.find('\n'));
    std::istringstream pidFile(readFile(dataPath + "/db/postmaster.pid"));
    pid_t postmaster = 0;
    if (!(pidFile >> postmaster) || postmaster <= 0)
        throw std::runtime_error("the private server runs no postmaster");
    // Every process at once: the postmaster first would let its children see it go and exit on their own.
    std::vector<pid_t> all = childrenOf(postmaster);
    all.push_back(postmaster);
    // When the postmaster leads its own process group, one kill on the negated pid reaches the
    // whole group at once; otherwise each collected pid is signalled in turn.
    if (::getpgid(postmaster) == postmaster) {
        ::kill(-postmaster, SIGKILL);
    } else {
        for (pid_t pid : all)
            ::kill(pid, SIGKILL);
    }
    // One deadline, kPatience from now, covers the wait for all the processes together, not for
    // each one.
    const auto end = std::chrono::steady_clock::now() + kPatience;
    for (pid_t pid : all) {
        while (running(pid)) {
            if (std::chrono::steady_clock::now() > end)
                throw std::runtime_error("the private server's processes outlived SIGKILL");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

void PrivatePgServer::restart(const Environment& environment) {
    run("restart", environment);
}

}  // namespace testsupport
