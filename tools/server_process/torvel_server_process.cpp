/*
 * Sets up and runs the network's server as a child process. The constructor writes the server
 * role's password file, runs `server init` with the administrator's password on its standard
 * input, and makes a throwaway certificate authority and server certificate with openssl. It then
 * writes the settings file, builds the server's database connection text and, unless asked not to,
 * starts the server. start() forks the server with its standard output on a pipe and reads the
 * port it reports. terminate() and kill() stop and reap it. All files live in one temporary folder
 * that the object owns.
 */
#include "tools/server_process/torvel_server_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace torvel::serverprocess {

namespace {

using platform::cloud::PgParameters;

// start waits at most this long for the server to report its port, and terminate waits at most
// this long before it falls back to SIGKILL.
constexpr auto kStartLimit = std::chrono::seconds(60);
constexpr auto kStopLimit = std::chrono::seconds(60);

// libpq's conninfo text for `parameters`, every value quoted.
std::string conninfo(const PgParameters& parameters) {
    std::string text;
    for (const auto& [key, value] : parameters) {
        std::string quoted;
        for (char c : value) {
            // Backslashes and single quotes get a backslash, so the value a'b becomes 'a\'b' and
            // cannot end its quotes early.
            if (c == '\\' || c == '\'')
                quoted += '\\';
            quoted += c;
        }
        // Pairs are separated by single spaces in the order given: host='/tmp' dbname='shop'.
        text += (text.empty() ? "" : " ") + key + "='" + quoted + "'";
    }
    return text;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // A short write counts as a failure, just like a file that cannot be opened.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
    // Permissions are narrowed to the owner after writing; the password file is written through
    // this too.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Runs `arguments` with `input` on its standard input; throws unless it exits with 0.
void run(const std::vector<std::string>& arguments, const std::string& input) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[0], STDIN_FILENO);
        execInChild(arguments);
    }
    ::close(pipeFds[0]);
    (void)!::write(pipeFds[1], input.data(), input.size());
    ::close(pipeFds[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A nonzero exit or death by a signal throws, naming the program and its first two arguments.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("failed: " + arguments[0] + " " + arguments[1] + " " + arguments[2]);
}

}  // namespace

void execInChild(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    // execv needs a null-terminated argv and takes the path as given, without searching PATH.
    // _exit(127) ends a child whose exec failed without running the parent's exit handlers.
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

TorvelServerProcess::TorvelServerProcess(const PgParameters& superuser, const std::string& database,
                                         const std::string& adminEmail, const std::string& adminPassword,
                                         TorvelServerOptions options)
    : m_database(database),
      m_poolSize(options.poolSize),
      m_passwordHashCost(options.passwordHashCost),
      m_arguments(std::move(options.arguments)) {
    if (!m_folder.isValid())
        throw std::runtime_error("no temporary folder");
    const QString folder = m_folder.path();

    // The operator's password file for the server's role, and `server init`.
    writeFile(folder + "/server-password", "server-" + QByteArray::number(::getpid()) + "-password\n");
    // The password file must exist before init, which is given its path. The administrator's
    // password goes in on standard input, not on the command line.
    run({TORVEL_KORVANE_CLOUD, "server", "init", "--superuser", conninfo(superuser), "--database", database,
         "--admin-email", adminEmail, "--server-password-file", (folder + "/server-password").toStdString(),
         "--password-stdin"},
        adminPassword + "\n");

    // A certificate authority of its own and the server's certificate for 127.0.0.1.
    const std::string make =
        "cd '" + folder.toStdString() +
        "' && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
        "-subj '/CN=Torvel test server CA' "
        "-keyout ca.key -out ca.crt 2>/dev/null && openssl req -newkey ec -pkeyopt "
        "ec_paramgen_curve:prime256v1 -nodes -subj '/CN=localhost' "
        "-keyout server.key -out server.csr 2>/dev/null && printf "
        "'subjectAltName=IP:127.0.0.1,DNS:localhost\\n' "
        ">san.ext && openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 "
        "-extfile san.ext -out server.crt 2>/dev/null";
    // ca.crt, server.crt and server.key land in the temporary folder, where address(),
    // certificateFile() and keyFile() point. Both certificates last two days.
    if (std::system(make.c_str()) != 0)
        throw std::runtime_error("openssl could not make the server's certificate");

    // The settings file must exist before start(), which passes it with --settings.
    setSettings(options.settings);

    // The database as the server reaches it: no user (the server's role), no password (the file).
    PgParameters where = superuser;
    // The user and password are removed, and dbname is set to the project database or added:
    // {host=/tmp, user=postgres, dbname=postgres} with database "shop" gives host='/tmp'
    // dbname='shop'.
    std::erase_if(where, [](const auto& p) { return p.first == "user" || p.first == "password"; });
    for (auto& [key, value] : where) {
        if (key == "dbname")
            value = database;
    }
    if (std::none_of(where.begin(), where.end(), [](const auto& p) { return p.first == "dbname"; }))
        where.emplace_back("dbname", database);
    m_databaseConninfo = conninfo(where);
    // With serve false, m_pid stays -1 and m_port stays 0 until start() is called.
    if (options.serve)
        start();
}

TorvelServerProcess::~TorvelServerProcess() {
    // terminate() returns at once when no process is running, so destroying a stopped server is
    // harmless.
    terminate();
}

void TorvelServerProcess::setSettings(const std::map<std::string, std::string>& settings) {
    QJsonObject file;
    for (const auto& [key, value] : settings) {
        // Dotted keys are nested objects in the settings file.
        const QStringList path = QString::fromStdString(key).split('.');
        if (path.size() == 1) {
            file.insert(path[0], QString::fromStdString(value));
        } else {
            // A dotted key such as mail.host is written as {"mail": {"host": ...}}. Each value is
            // written as a JSON string.
            QJsonObject inner = file.value(path[0]).toObject();
            inner.insert(path[1], QString::fromStdString(value));
            file.insert(path[0], inner);
        }
    }
    writeFile(m_folder.path() + "/settings.json", QJsonDocument(file).toJson());
}

platform::cloud::ServerAddress TorvelServerProcess::address() const {
    // The CA file is the one that signed server.crt, so clients can check the server's certificate
    // against it.
    return {"127.0.0.1", m_port, (m_folder.path() + "/ca.crt").toStdString()};
}

void TorvelServerProcess::configureDesktop(platform::InstallationSettings& settings) const {
    const auto where = address();
    settings.setValue(QStringLiteral("backend.kind"), QStringLiteral("shared"));
    settings.setValue(QStringLiteral("backend.host"), QString::fromStdString(where.host));
    settings.setValue(QStringLiteral("backend.port"), QString::number(where.port));
    settings.setValue(QStringLiteral("backend.caFile"), QString::fromStdString(where.caFile));
}

std::string TorvelServerProcess::certificateFile() const {
    return (m_folder.path() + "/server.crt").toStdString();
}

std::string TorvelServerProcess::keyFile() const {
    return (m_folder.path() + "/server.key").toStdString();
}

platform::cloud::PgParameters TorvelServerProcess::serverRole() const {
    QFile file(m_folder.path() + "/server-password");
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("the server's password file is gone");
    auto parameters = platform::cloud::parsePgConninfo(m_databaseConninfo);
    // The role's name is the database's name with "_server" added ("shop" gives "shop_server"),
    // and its password is the first line of the password file.
    parameters = platform::cloud::withPgParameter(std::move(parameters), "user", m_database + "_server");
    return platform::cloud::withPgParameter(std::move(parameters), "password",
                                            file.readLine().trimmed().toStdString());
}

void TorvelServerProcess::start() {
    const std::string folder = m_folder.path().toStdString();
    std::vector<std::string> arguments = {TORVEL_KORVANE_CLOUD,
                                          "serve",
                                          "--database",
                                          m_databaseConninfo,
                                          "--certificate",
                                          folder + "/server.crt",
                                          "--key",
                                          folder + "/server.key",
                                          "--listen",
                                          "127.0.0.1:" + std::to_string(m_port),
                                          "--pool-size",
                                          std::to_string(m_poolSize),
                                          "--password-file",
                                          folder + "/server-password",
                                          "--settings",
                                          folder + "/settings.json",
                                          "--password-hash-passes",
                                          std::to_string(m_passwordHashCost.passes),
                                          "--password-hash-memory-kib",
                                          std::to_string(m_passwordHashCost.memoryBytes / 1024)};
    // The extra options come after the standard ones.
    arguments.insert(arguments.end(), m_arguments.begin(), m_arguments.end());
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe");
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The server goes with the program that started it, however that ends.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no signal will come, so the child exits
        // rather than outliving it.
        if (::getppid() != parent)
            ::_exit(1);
        ::dup2(output[1], STDOUT_FILENO);
        execInChild(arguments);
    }
    ::close(output[1]);
    // m_pid is set before the wait so that kill() can reach the child if the wait throws.
    m_pid = pid;
    try {
        waitUntilListening(output[0]);
    } catch (...) {
        ::close(output[0]);
        kill();
        throw;
    }
    ::close(output[0]);
}

void TorvelServerProcess::waitUntilListening(int outputFd) {
    const auto end = std::chrono::steady_clock::now() + kStartLimit;
    std::string text;
    // Reading goes on until the first newline. Each poll gets only the time left of the limit, and
    // end of file means the child exited or closed its output.
    while (text.find('\n') == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd entry{outputFd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0)
            throw std::runtime_error("the server did not start listening in time");
        char buffer[256];
        const ssize_t got = ::read(outputFd, buffer, sizeof buffer);
        if (got <= 0)
            throw std::runtime_error("the server stopped before listening");
        text.append(buffer, static_cast<std::size_t>(got));
    }
    static const std::string kListening = "listening on ";
    const auto at = text.find(kListening);
    if (at == std::string::npos)
        throw std::runtime_error("the server said: " + text);
    // The number right after "listening on " becomes the port: "listening on 41234\n" gives 41234.
    m_port = std::stoi(text.substr(at + kListening.size()));
}

int TorvelServerProcess::terminate() {
    // Returns -1 when no process is running.
    if (m_pid <= 0)
        return -1;
    ::kill(m_pid, SIGTERM);
    const auto end = std::chrono::steady_clock::now() + kStopLimit;
    int status = 0;
    // WNOHANG is polled every 20 ms, so a server that ignores SIGTERM is killed once the limit is
    // reached.
    while (::waitpid(m_pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill();
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_pid = -1;
    // A process ended by a signal reports -1, just as a killed one does.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void TorvelServerProcess::kill() {
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    // The waitpid above reaps the child, so none is left behind, and m_pid is cleared so later
    // calls to kill() and terminate() do nothing.
    m_pid = -1;
}

}  // namespace torvel::serverprocess
