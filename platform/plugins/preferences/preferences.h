#pragma once
// The module's local preferences: typed values under string keys, kept in one JSON file
// (preferences.json) in the app data folder. Every change is written at once and atomically, so a crash
// or a full disk never leaves half a file behind. Integers and doubles stay apart on disk (30 is not 30.0).

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace platform::plugins {

class Preferences {
  public:
    // Reads <folder>/preferences.json if it exists; the folder is created on the first write.
    explicit Preferences(const QString& folder = defaultFolder());
    ~Preferences();
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    // ~/.local/share/Torvel (GenericDataLocation + "/Torvel").
    static QString defaultFolder();
    static constexpr const char* kFileName = "preferences.json";

    // The program-wide store, created on first use in the default folder.
    static Preferences& instance();
    // Points the program-wide store at another folder (tests use a temporary one) and reads it.
    static void setInstanceFolder(const QString& folder);

    QString folder() const;
    QString filePath() const;

    bool contains(const QString& key) const;
    QStringList keys() const;

    // Each getter answers nothing when the key is missing or holds another type. A double getter also
    // accepts an integer value, since JSON writers may drop a trailing ".0".
    std::optional<QString> getString(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;
    std::optional<double> getDouble(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;

    // Each setter and remove answers whether the file was written; the value is kept in memory either way.
    bool setString(const QString& key, const QString& value);
    bool setInt(const QString& key, qint64 value);
    bool setBool(const QString& key, bool value);
    bool setDouble(const QString& key, double value);
    bool setStringList(const QString& key, const QStringList& value);
    bool remove(const QString& key);
    bool clear();

    // Reads the file again, dropping what is in memory.
    void reload();
    // Why the last read or write failed; empty after a success.
    QString lastError() const;

  private:
    struct State;
    bool write();
    std::unique_ptr<State> m_state;
};

}  // namespace platform::plugins
