/*
 * Loads each language's texts from a JSON file named after the locale, looks keys up in the
 * current table and then in the fallback table, fills "{name}" placeholders and picks plural
 * variants of a key. Localization keeps the chosen locale in the preferences. apply() installs one
 * QtTextTranslator so that Qt's built-in texts go through the same tables, then sets the
 * application's layout direction. setLocale() reloads the table, calls apply() and tells every
 * window. The free functions tr() and trCount() use the instance stored by setInstance(); with
 * none stored they fill the key itself.
 */
#include "platform/toolkit/localization.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTranslator>
#include <QWidget>
#include <memory>

#include "platform/plugins/preferences/preferences.h"

namespace platform::toolkit {

// Qt's own texts (standard dialog buttons, the edit menu of text fields) looked up in our tables, so they
// switch language with everything else. English keeps Qt's originals, mnemonics included.
class QtTextTranslator : public QTranslator {
  public:
    explicit QtTextTranslator(const Localization& owner) : m_owner(owner) {}

    // The translator loads no file of its own, so it reports itself non-empty no matter what it
    // holds.
    bool isEmpty() const override { return false; }

    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override {
        // An empty result tells Qt that no translation exists, so Qt shows its own source text;
        // English relies on this.
        if (sourceText == nullptr || m_owner.locale() == QLatin1String("en")) {
            return {};
        }
        // Maps a lower-cased source text with its '&' markers removed to a key in our tables; for
        // example "Select &All" becomes "select all", which maps to "select_all".
        static const QHash<QString, QString> keys = {
            {QStringLiteral("ok"), QStringLiteral("ok")},
            {QStringLiteral("cancel"), QStringLiteral("cancel")},
            {QStringLiteral("yes"), QStringLiteral("yes")},
            {QStringLiteral("no"), QStringLiteral("no")},
            {QStringLiteral("close"), QStringLiteral("close")},
            {QStringLiteral("save"), QStringLiteral("save")},
            {QStringLiteral("apply"), QStringLiteral("apply")},
            {QStringLiteral("undo"), QStringLiteral("undo")},
            {QStringLiteral("redo"), QStringLiteral("redo")},
            {QStringLiteral("cut"), QStringLiteral("cut")},
            {QStringLiteral("copy"), QStringLiteral("copy")},
            {QStringLiteral("paste"), QStringLiteral("paste")},
            {QStringLiteral("delete"), QStringLiteral("delete")},
            {QStringLiteral("select all"), QStringLiteral("select_all")},
        };
        const QString plain = QString::fromUtf8(sourceText).remove(QLatin1Char('&')).toLower();
        const auto it = keys.constFind(plain);
        if (it == keys.constEnd()) {
            // The rest of Qt's texts (the colour and file dialogs' labels) from Qt's own catalogue, without
            // their mnemonics: an underlined letter inside a word breaks the joins of Arabic letters.
            const QTranslator* qt = qtCatalogue();
            const QString found =
                qt != nullptr ? qt->translate(context, sourceText, disambiguation, n) : QString();
            // When Qt's catalogue has no entry, the source text is still returned without its
            // mnemonics, so an untranslated label shows no stray markers.
            return withoutMnemonics(found.isEmpty() ? QString::fromUtf8(sourceText) : found);
        }
        // Goes through Localization::tr, so a key missing from both tables comes back as the key
        // itself.
        return m_owner.tr(*it);
    }

  private:
    // `text` with each mnemonic marker taken out; "&&", a written ampersand, stays.
    static QString withoutMnemonics(const QString& text) {
        // Traced: "Save && &Quit" gives "Save && Quit". A lone '&' at the end is dropped.
        QString plain;
        plain.reserve(text.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] != QLatin1Char('&')) {
                plain += text[i];
            } else if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
                plain += QStringLiteral("&&");
                ++i;
            }
        }
        return plain;
    }

    // Qt's catalogue of the current language, loaded once per language; none when the system has none.
    const QTranslator* qtCatalogue() const {
        const QString locale = m_owner.locale();
        // Reloads only when the locale has changed since the last call. The members are mutable
        // because translate() is const.
        if (locale != m_catalogueLocale) {
            m_catalogueLocale = locale;
            m_catalogue = std::make_unique<QTranslator>();
            // Looks for "qtbase_<locale>" in Qt's translations folder. On failure the translator
            // is discarded but the locale is still recorded, so a missing catalogue is not
            // searched for again until the language changes.
            if (!m_catalogue->load(QLocale(locale), QStringLiteral("qtbase"), QStringLiteral("_"),
                                   QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
                m_catalogue.reset();
        }
        return m_catalogue.get();
    }

    const Localization& m_owner;
    mutable QString m_catalogueLocale;
    mutable std::unique_ptr<QTranslator> m_catalogue;
};

namespace {
Localization* g_instance = nullptr;
}

const QStringList& Localization::supportedLocales() {
    static const QStringList locales = {QStringLiteral("en"), QStringLiteral("ar")};
    return locales;
}

QString Localization::supportedLocaleFor(const QString& name) {
    // Keeps only the language part: "ar-EG" and "ar_EG" both give "ar". A language that is not
    // supported gives an empty string.
    const QString language = name.section(QRegularExpression(QStringLiteral("[_-]")), 0, 0).toLower();
    for (const auto& locale : supportedLocales()) {
        if (locale == language) {
            return locale;
        }
    }
    return {};
}

// A missing saved value or an unsupported one falls back to kFallbackLocale.
QString Localization::chooseStartLocale(const std::optional<QString>& saved) {
    if (saved) {
        const QString match = supportedLocaleFor(*saved);
        if (!match.isEmpty()) {
            return match;
        }
    }
    return QString::fromLatin1(kFallbackLocale);
}

Qt::LayoutDirection Localization::directionOf(const QString& locale) {
    return locale == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight;
}

Localization::Localization(const QString& translationsFolder, plugins::Preferences& preferences,
                           QObject* parent)
    : QObject(parent), m_folder(translationsFolder), m_preferences(preferences) {
    // The fallback table is loaded first so that tr() always has a second table to search. When
    // the start locale is the fallback locale, both members hold the same table.
    m_fallback = load(QString::fromLatin1(kFallbackLocale));
    m_locale = chooseStartLocale(m_preferences.getString(QString::fromLatin1(kPreferenceKey)));
    m_texts = m_locale == QLatin1String(kFallbackLocale) ? m_fallback : load(m_locale);
}

// The installed translator refers to this object, so it must be removed before the object goes
// away.
Localization::~Localization() {
    if (m_qtTranslator) {
        QCoreApplication::removeTranslator(m_qtTranslator.get());
    }
    if (g_instance == this) {
        g_instance = nullptr;
    }
}

Localization* Localization::instance() {
    return g_instance;
}

void Localization::setInstance(Localization* localization) {
    g_instance = localization;
}

// A file that is missing or is not a JSON object yields an empty table and a warning. Values that
// are not strings become empty strings.
QHash<QString, QString> Localization::load(const QString& locale) const {
    QHash<QString, QString> texts;
    QFile file(QDir(m_folder).filePath(locale + QStringLiteral(".json")));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "Localization: cannot read" << file.fileName();
        return texts;
    }
    QJsonParseError error;
    const auto document = QJsonDocument::fromJson(file.readAll(), &error);
    if (!document.isObject()) {
        qWarning() << "Localization: cannot parse" << file.fileName() << error.errorString();
        return texts;
    }
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        texts.insert(it.key(), it.value().toString());
    }
    return texts;
}

// Lookup order is the current table, then the fallback table, then the key itself. Arguments are
// filled in whichever text is found.
QString Localization::tr(const QString& key, const QVariantMap& arguments) const {
    auto it = m_texts.constFind(key);
    if (it == m_texts.constEnd()) {
        it = m_fallback.constFind(key);
        if (it == m_fallback.constEnd()) {
            return fillArguments(key, arguments);
        }
    }
    return fillArguments(*it, arguments);
}

// Checks only the current language's table, so trCount() picks a plural form that the current
// language actually defines.
bool Localization::contains(const QString& key) const {
    return m_texts.contains(key);
}

void Localization::apply() {
    if (!m_qtTranslator) {
        m_qtTranslator = std::make_unique<QtTextTranslator>(*this);
        // Installing posts a LanguageChange of its own; apply() runs before screens exist, so it is cheap.
        QCoreApplication::installTranslator(m_qtTranslator.get());
    }
    QGuiApplication::setLayoutDirection(direction());
}

// An unsupported request changes nothing: the locale, the table and the stored preference all stay
// as they were.
bool Localization::setLocale(const QString& requested) {
    const QString locale = supportedLocaleFor(requested);
    if (locale.isEmpty()) {
        qWarning() << "Localization: unsupported locale" << requested;
        return false;
    }
    m_locale = locale;
    m_texts = locale == QLatin1String(kFallbackLocale) ? m_fallback : load(locale);
    m_preferences.setString(QString::fromLatin1(kPreferenceKey), locale);
    apply();

    // Sent, not posted: every open screen shows the new language before this returns. A widget passes
    // LanguageChange on to its children, so the top-level widgets are enough.
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        QEvent event(QEvent::LanguageChange);
        QCoreApplication::sendEvent(window, &event);
    }
    emit localeChanged(locale);
    return true;
}

// Placeholders with no matching argument stay as written. For example, "{n} of {total}" with only
// n=2 gives "2 of {total}". A skipped match does not move `last`, so its text is copied with the
// next segment.
QString fillArguments(QString text, const QVariantMap& arguments) {
    if (arguments.isEmpty()) {
        return text;
    }
    // One pass over the text, so a value that itself holds "{x}" is never filled again.
    static const QRegularExpression placeholder(QStringLiteral("\\{(\\w+)\\}"));
    QString result;
    qsizetype last = 0;
    auto matches = placeholder.globalMatch(text);
    while (matches.hasNext()) {
        const auto match = matches.next();
        const auto it = arguments.constFind(match.captured(1));
        if (it == arguments.constEnd()) {
            continue;
        }
        result += QStringView(text).mid(last, match.capturedStart() - last);
        result += it->toString();
        last = match.capturedEnd();
    }
    result += QStringView(text).mid(last);
    return result;
}

// With no instance stored, the key is returned with its placeholders filled.
QString tr(const QString& key, const QVariantMap& arguments) {
    const Localization* localization = Localization::instance();
    return localization != nullptr ? localization->tr(key, arguments) : fillArguments(key, arguments);
}

QString pluralCategory(const QString& locale, qint64 count) {
    // Negative counts are categorised by their absolute value.
    const qint64 n = count < 0 ? -count : count;
    // Arabic categories, traced: 0 gives zero, 2 gives two, 105 (last two digits 5) gives few, 111
    // gives many, 100 and 102 (last two digits 0 and 2) give other. Every other locale uses only
    // one and other.
    if (locale.startsWith(QLatin1String("ar"))) {
        const qint64 lastTwo = n % 100;
        if (n == 0)
            return QStringLiteral("zero");
        if (n == 1)
            return QStringLiteral("one");
        if (n == 2)
            return QStringLiteral("two");
        if (lastTwo >= 3 && lastTwo <= 10)
            return QStringLiteral("few");
        if (lastTwo >= 11)
            return QStringLiteral("many");
        return QStringLiteral("other");
    }
    return n == 1 ? QStringLiteral("one") : QStringLiteral("other");
}

// Supplies "count" as an argument unless the caller already passed one. It then tries
// key_<category>, then key_other, then the bare key; for example, Arabic with a count of 3 tries
// "files_few" first.
QString trCount(const QString& key, qint64 count, QVariantMap arguments) {
    if (!arguments.contains(QStringLiteral("count")))
        arguments.insert(QStringLiteral("count"), count);
    const Localization* localization = Localization::instance();
    if (localization == nullptr)
        return fillArguments(key, arguments);
    for (const QString& variant : {key + QLatin1Char('_') + pluralCategory(localization->locale(), count),
                                   key + QStringLiteral("_other")}) {
        if (localization->contains(variant))
            return localization->tr(variant, arguments);
    }
    return localization->tr(key, arguments);
}

}  // namespace platform::toolkit

#include "moc_localization.cpp"
