#pragma once
// The program's texts in its two languages. Each language is a flat JSON object (key → text) in
// <assets>/translations/<locale>.json; `{name}` in a text is filled from the arguments. A key missing in the
// current language falls back to Arabic, then to the key itself, so a gap shows up but never crashes.
// Switching the language saves it, flips the layout direction and retranslates every open widget at once.

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <optional>

namespace platform::plugins {
class Preferences;
}

namespace platform::toolkit {

class QtTextTranslator;

class Localization : public QObject {
    Q_OBJECT
  public:
    static constexpr const char* kPreferenceKey = "locale";
    static constexpr const char* kFallbackLocale = "ar";
    static const QStringList& supportedLocales();

    // The locale to start in: the supported one with the saved locale's language code, otherwise Arabic.
    static QString chooseStartLocale(const std::optional<QString>& saved);
    // The supported locale for a name such as "en", "en_US" or "en-GB"; empty when none matches.
    static QString supportedLocaleFor(const QString& name);
    static Qt::LayoutDirection directionOf(const QString& locale);

    // Reads the saved locale from `preferences` and loads it. Neither argument is owned; the preferences
    // must outlive this object.
    Localization(const QString& translationsFolder, plugins::Preferences& preferences,
                 QObject* parent = nullptr);
    ~Localization() override;

    // The program-wide instance (set by the app root); the free `tr` below reads it.
    static Localization* instance();
    static void setInstance(Localization* localization);

    QString locale() const { return m_locale; }
    Qt::LayoutDirection direction() const { return directionOf(m_locale); }
    bool isRightToLeft() const { return direction() == Qt::RightToLeft; }

    // Loads the locale, saves it, sets the application's layout direction and sends LanguageChange to
    // every widget. Answers false (and changes nothing) for a locale the program does not support.
    bool setLocale(const QString& locale);

    QString tr(const QString& key, const QVariantMap& arguments = {}) const;
    // Whether the current language itself has a text under `key` (the Arabic fallback not counted).
    bool contains(const QString& key) const;

    // Puts the application into this object's language and direction without saving (start-up).
    void apply();

  signals:
    void localeChanged(const QString& locale);

  private:
    QHash<QString, QString> load(const QString& locale) const;

    QString m_folder;
    plugins::Preferences& m_preferences;
    QString m_locale;
    QHash<QString, QString> m_texts;
    QHash<QString, QString> m_fallback;
    std::unique_ptr<QtTextTranslator> m_qtTranslator;
};

// `{name}` placeholders filled from `arguments`; a placeholder without an argument stays as written.
QString fillArguments(QString text, const QVariantMap& arguments);

// The plural category of `count` in `locale`, as the text variants name it: English has "one" and
// "other"; Arabic has "zero", "one", "two" (the dual), "few" (3 to 10), "many" (11 to 99) and "other",
// the last two places of the number deciding past 100.
QString pluralCategory(const QString& locale, qint64 count);

// The program-wide translation; inside a QObject subclass call it as `toolkit::tr` so it is not taken for
// QObject::tr. Without an instance it answers the key.
QString tr(const QString& key, const QVariantMap& arguments = {});
// The text for a number of things: the current language's variant `key` + "_" + the plural category of
// `count`, else its `key` + "_other", else `key` itself (with the usual fallback). `arguments` gets "count"
// unless it has it already.
QString trCount(const QString& key, qint64 count, QVariantMap arguments = {});

}  // namespace platform::toolkit
