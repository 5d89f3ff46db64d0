/*
 * A key-value store held as one JSON object in memory and mirrored to a file: the constructor and
 * reload read the file, the getters look only at memory, and every setter changes memory first and
 * then rewrites the whole file through write. ordered_json keeps keys in insertion order, so
 * keys() and the file list them as they were first set. The program-wide store sits in a slot that
 * instance fills on first use and setInstanceFolder replaces.
 */
#include "platform/plugins/preferences/preferences.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <nlohmann/json.hpp>

#include "platform/io/atomic_file.h"

namespace platform::plugins {

namespace {

using Json = nlohmann::ordered_json;

// Keys are stored under their UTF-8 form, so lookups and writes use the same conversion.
std::string key8(const QString& key) {
    return key.toStdString();
}

std::unique_ptr<Preferences>& instanceSlot() {
    static std::unique_ptr<Preferences> slot;
    return slot;
}

}  // namespace

struct Preferences::State {
    QString folder;
    Json values = Json::object();
    QString lastError;
};

Preferences::Preferences(const QString& folder) : m_state(std::make_unique<State>()) {
    m_state->folder = folder;
    reload();
}

Preferences::~Preferences() = default;

QString Preferences::defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Torvel");
}

Preferences& Preferences::instance() {
    auto& slot = instanceSlot();
    if (!slot) {
        slot = std::make_unique<Preferences>(defaultFolder());
    }
    return *slot;
}

void Preferences::setInstanceFolder(const QString& folder) {
    // The previous store is destroyed and the new one reads the file in the new folder at once,
    // through its constructor.
    instanceSlot() = std::make_unique<Preferences>(folder);
}

QString Preferences::folder() const {
    return m_state->folder;
}

QString Preferences::filePath() const {
    return QDir(m_state->folder).filePath(QString::fromLatin1(kFileName));
}

void Preferences::reload() {
    m_state->values = Json::object();
    m_state->lastError.clear();
    QFile file(filePath());
    // A missing file is not an error: the store starts empty and lastError stays empty.
    if (!file.exists()) {
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        m_state->lastError = file.errorString();
        qWarning() << "Preferences: cannot read" << filePath() << m_state->lastError;
        return;
    }
    const QByteArray bytes = file.readAll();
    // Parsing without exceptions yields a discarded value on broken JSON; valid JSON that is not
    // an object, such as [1,2], is refused as well.
    Json parsed = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        // A damaged file must not stop the program; the next write replaces it with what is in memory.
        m_state->lastError = QStringLiteral("not a JSON object");
        qWarning() << "Preferences: ignoring unreadable" << filePath();
        return;
    }
    m_state->values = std::move(parsed);
}

QString Preferences::lastError() const {
    return m_state->lastError;
}

bool Preferences::contains(const QString& key) const {
    return m_state->values.contains(key8(key));
}

QStringList Preferences::keys() const {
    QStringList result;
    for (const auto& item : m_state->values.items()) {
        result.append(QString::fromStdString(item.key()));
    }
    return result;
}

std::optional<QString> Preferences::getString(const QString& key) const {
    const auto it = m_state->values.find(key8(key));
    if (it == m_state->values.end() || !it->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(it->get<std::string>());
}

std::optional<qint64> Preferences::getInt(const QString& key) const {
    const auto it = m_state->values.find(key8(key));
    // A stored 30.0 is a JSON float and answers nothing here; only integer values pass.
    if (it == m_state->values.end() || !it->is_number_integer()) {
        return std::nullopt;
    }
    return it->get<qint64>();
}

std::optional<bool> Preferences::getBool(const QString& key) const {
    const auto it = m_state->values.find(key8(key));
    if (it == m_state->values.end() || !it->is_boolean()) {
        return std::nullopt;
    }
    return it->get<bool>();
}

std::optional<double> Preferences::getDouble(const QString& key) const {
    const auto it = m_state->values.find(key8(key));
    // is_number also takes integers, so a stored 30 reads as 30.0.
    if (it == m_state->values.end() || !it->is_number()) {
        return std::nullopt;
    }
    return it->get<double>();
}

std::optional<QStringList> Preferences::getStringList(const QString& key) const {
    const auto it = m_state->values.find(key8(key));
    if (it == m_state->values.end() || !it->is_array()) {
        return std::nullopt;
    }
    QStringList result;
    for (const auto& item : *it) {
        // One non-string element spoils the whole list: ["a", 1] answers nothing rather than
        // ["a"].
        if (!item.is_string()) {
            return std::nullopt;
        }
        result.append(QString::fromStdString(item.get<std::string>()));
    }
    return result;
}

bool Preferences::setString(const QString& key, const QString& value) {
    // operator[] overwrites whatever type the key held, so setting a string on an integer key
    // turns it into a string.
    m_state->values[key8(key)] = value.toStdString();
    return write();
}

bool Preferences::setInt(const QString& key, qint64 value) {
    // The cast keeps the value a JSON integer, so it is written as 30, not 30.0.
    m_state->values[key8(key)] = static_cast<std::int64_t>(value);
    return write();
}

bool Preferences::setBool(const QString& key, bool value) {
    m_state->values[key8(key)] = value;
    return write();
}

bool Preferences::setDouble(const QString& key, double value) {
    m_state->values[key8(key)] = value;
    return write();
}

bool Preferences::setStringList(const QString& key, const QStringList& value) {
    Json list = Json::array();
    for (const auto& item : value) {
        list.push_back(item.toStdString());
    }
    m_state->values[key8(key)] = std::move(list);
    return write();
}

bool Preferences::remove(const QString& key) {
    // Erasing a missing key changes nothing in memory but still rewrites the file.
    m_state->values.erase(key8(key));
    return write();
}

bool Preferences::clear() {
    m_state->values = Json::object();
    return write();
}

bool Preferences::write() {
    // Cleared first so a successful write leaves lastError empty even after an earlier failure.
    m_state->lastError.clear();
    if (!QDir().mkpath(m_state->folder)) {
        m_state->lastError = QStringLiteral("cannot create folder");
        qWarning() << "Preferences: cannot create" << m_state->folder;
        return false;
    }
    // The whole object is written each time, indented by two spaces, and handed to
    // io::writeFileAtomically with owner-only permissions (0600); that call fills lastError when
    // it fails.
    const std::string text = m_state->values.dump(2);
    if (!io::writeFileAtomically(filePath(), QByteArray::fromStdString(text), 0600, &m_state->lastError)) {
        qWarning() << "Preferences:" << m_state->lastError;
        return false;
    }
    return true;
}

}  // namespace platform::plugins
