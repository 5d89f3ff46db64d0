#pragma once
// The installation's settings: one JSON file in the user's configuration folder, laid over the defaults
// shipped with the assets. Values are texts addressed by dotted keys ("cloud.projectId"). Secret values
// (credentials, keys) are never shown in full: `masked` hides them for display.

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace platform {

class InstallationSettings {
  public:
    // The keys the installation knows, in display order.
    static const QStringList& knownKeys();
    static bool isSecret(const QString& key);

    // ~/.config/Torvel/settings.json (the XDG configuration folder of the user).
    static QString filePath();
    // The folder of this installation's data: ~/.local/share/Torvel.
    static QString dataFolder();

    // Reads the defaults (a JSON file, may be empty) and the user's file over them. A file that exists
    // but cannot be read or parsed gives an error text and no settings, never silently the defaults.
    static std::optional<InstallationSettings> load(const QString& defaultsPath, const QString& userPath,
                                                    QString* error);

    QString value(const QString& key) const;
    void setValue(const QString& key, const QString& value);

    // The value for display: secrets keep at most their last four characters.
    QString masked(const QString& key) const;

    // Writes the user's file, readable by its owner only, whole or not at all: when it cannot be written
    // (a full disk, say) the earlier file stays as it was and `error` says why.
    bool save(const QString& userPath, QString* error) const;

  private:
    QJsonObject m_values;
};

}  // namespace platform
