/*
 * Tests Localization, which picks a language from a saved preference, looks up keyed texts in
 * per-language JSON files, and switches the running application between English and Arabic. Each
 * test gets a temporary folder that holds its own Preferences and, where needed, its own en.json
 * and ar.json; the other tests read the shipped files from the assets folder. The cases cover the
 * start locale chosen from a saved code, named arguments and fallbacks in tr(), plural categories
 * and trCount(), matching keys in both shipped files, and setLocale(). For setLocale() they check
 * that it flips the layout direction, retranslates open widgets and Qt's own texts at once, and
 * refuses an unsupported language.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <optional>

#include "platform/plugins/preferences/preferences.h"
#include "platform/toolkit/localization.h"

namespace {

using platform::plugins::Preferences;
using platform::toolkit::Localization;

// Replaces the file at `path` with `text`. If the open fails, the ASSERT records a fatal failure
// and returns from this helper only, so the caller carries on.
void writeFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// Every test leaves the application as it found it: left to right, no translator of ours.
class LocalizationTest : public ::testing::Test {
  protected:
    void TearDown() override { QGuiApplication::setLayoutDirection(Qt::LeftToRight); }

    // Declared before m_preferences because m_preferences' initializer uses this folder's path,
    // and members are initialized in declaration order.
    QTemporaryDir m_dir;
    Preferences m_preferences{m_dir.filePath(QStringLiteral("prefs"))};
    QString m_shipped = QStringLiteral(TORVEL_ASSETS_DIR "/translations");
};

struct StartCase {
    std::optional<QString> saved;
    QString expected;
};

class StartLocaleTest : public LocalizationTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartLocaleTest, TheSavedLanguageCodePicksTheStartLocale) {
    if (GetParam().saved) {
        m_preferences.setString(Localization::kPreferenceKey, *GetParam().saved);
    }
    Localization localization(m_shipped, m_preferences);
    EXPECT_EQ(localization.locale(), GetParam().expected);
}

// Traces: "fr" is not supported and falls back to ar. "en_US" and "en-GB" both resolve to en. An
// empty saved value, or none at all, starts in ar.
INSTANTIATE_TEST_SUITE_P(SavedLocales, StartLocaleTest,
                         ::testing::Values(StartCase{QStringLiteral("en"), QStringLiteral("en")},
                                           StartCase{QStringLiteral("ar"), QStringLiteral("ar")},
                                           StartCase{QStringLiteral("fr"), QStringLiteral("ar")},
                                           StartCase{QStringLiteral("en_US"), QStringLiteral("en")},
                                           StartCase{QStringLiteral("en-GB"), QStringLiteral("en")},
                                           StartCase{QString(), QStringLiteral("ar")},
                                           StartCase{std::nullopt, QStringLiteral("ar")}));

struct TextCase {
    const char* name;
    QString key;
    QVariantMap arguments;
    QString expected;
};

class TextTest : public LocalizationTest, public ::testing::WithParamInterface<TextCase> {
  protected:
    // Writes an English file with two keys and an Arabic file with `sets` plus a key only Arabic
    // has, and saves en so that English is looked up first.
    void SetUp() override {
        writeFile(m_dir.filePath(QStringLiteral("en.json")),
                  R"({"sets": "{name} finished {count} sets", "title": "Programs"})");
        writeFile(
            m_dir.filePath(QStringLiteral("ar.json")),
            QStringLiteral(R"({"sets": "أنهى {name} {count} مجموعات", "only_ar": "نص عربي"})").toUtf8());
        m_preferences.setString(Localization::kPreferenceKey, QStringLiteral("en"));
    }
};

TEST_P(TextTest, NamedArgumentsAndFallbacks) {
    Localization localization(m_dir.path(), m_preferences);
    ASSERT_EQ(localization.locale(), QStringLiteral("en"));
    EXPECT_EQ(localization.tr(GetParam().key, GetParam().arguments), GetParam().expected);
}

// In ValueIsNotFilledAgain the name argument is the literal "{count}". It is inserted as is and
// never replaced again, so only the template's own {count} becomes 2. In FallsBackToArabic,
// only_ar is missing from en.json, so the Arabic text is returned. A key found in neither file
// returns the key itself.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextTest,
    ::testing::Values(
        TextCase{"Plain", QStringLiteral("title"), {}, QStringLiteral("Programs")},
        TextCase{"Arguments",
                 QStringLiteral("sets"),
                 {{QStringLiteral("name"), QStringLiteral("Sara")}, {QStringLiteral("count"), 3}},
                 QStringLiteral("Sara finished 3 sets")},
        TextCase{"ArgumentMissing",
                 QStringLiteral("sets"),
                 {{QStringLiteral("name"), QStringLiteral("Sara")}},
                 QStringLiteral("Sara finished {count} sets")},
        TextCase{"ValueIsNotFilledAgain",
                 QStringLiteral("sets"),
                 {{QStringLiteral("name"), QStringLiteral("{count}")}, {QStringLiteral("count"), 2}},
                 QStringLiteral("{count} finished 2 sets")},
        TextCase{"FallsBackToArabic", QStringLiteral("only_ar"), {}, QStringLiteral("نص عربي")},
        TextCase{"FallsBackToTheKey", QStringLiteral("no_such_key"), {}, QStringLiteral("no_such_key")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LocalizationTest, CountsTakeThePluralFormOfTheirLanguage) {
    struct Case {
        const char* locale;
        qint64 count;
        const char* category;
    };
    // Past the first hundred, the Arabic categories follow the count modulo 100: 103 ends in 3 and
    // is few, 111 ends in 11 and is many, while 100 and 102 are other.
    for (const auto& c :
         {Case{"en", 0, "other"}, Case{"en", 1, "one"}, Case{"en", 2, "other"}, Case{"en", 21, "other"},
          Case{"ar", 0, "zero"}, Case{"ar", 1, "one"}, Case{"ar", 2, "two"}, Case{"ar", 3, "few"},
          Case{"ar", 10, "few"}, Case{"ar", 11, "many"}, Case{"ar", 99, "many"}, Case{"ar", 100, "other"},
          Case{"ar", 102, "other"}, Case{"ar", 103, "few"}, Case{"ar", 111, "many"}}) {
        EXPECT_EQ(platform::toolkit::pluralCategory(QString::fromLatin1(c.locale), c.count),
                  QString::fromLatin1(c.category))
            << c.locale << " " << c.count;
    }
    // Variants by category, then "_other", then the key itself; "count" is filled unless given.
    writeFile(m_dir.filePath(QStringLiteral("en.json")),
              R"({"sets": "{count} sets", "sets_one": "{count} set", "days": "{days} days"})");
    writeFile(m_dir.filePath(QStringLiteral("ar.json")),
              QStringLiteral(R"({"sets": "{count} مجموعة", "sets_one": "مجموعة واحدة", "sets_two": "مجموعتان",
                  "sets_few": "{count} مجموعات", "days": "{days} يوم", "days_other": "{days} أيام"})")
                  .toUtf8());
    m_preferences.setString(Localization::kPreferenceKey, QStringLiteral("en"));
    Localization localization(m_dir.path(), m_preferences);
    // trCount is a free function that works through this instance; the instance is reset to null
    // at the end, before the local object goes away.
    Localization::setInstance(&localization);
    struct Text {
        const char* locale;
        const char* key;
        qint64 count;
        QString expected;
    };
    const QVariantMap days{{QStringLiteral("days"), 5}};
    // Traces: English 4 is other, and with no sets_other the lookup falls back to sets, giving "4
    // sets". Arabic 11 is many, and with neither sets_many nor sets_other it uses sets with 11
    // filled in. Arabic days 5 is few; with no days_few the lookup takes days_other and fills in
    // the given days argument.
    for (const auto& t : {Text{"en", "sets", 1, "1 set"}, Text{"en", "sets", 4, "4 sets"},
                          Text{"ar", "sets", 1, "مجموعة واحدة"}, Text{"ar", "sets", 2, "مجموعتان"},
                          Text{"ar", "sets", 4, "4 مجموعات"}, Text{"ar", "sets", 11, "11 مجموعة"},
                          Text{"ar", "days", 5, "5 أيام"}, Text{"en", "days", 5, "5 days"}}) {
        localization.setLocale(QString::fromLatin1(t.locale));
        // Only the days texts need an argument of their own; the count placeholder in the sets
        // texts is filled by trCount.
        const QVariantMap arguments = QLatin1String(t.key) == QLatin1String("days") ? days : QVariantMap();
        EXPECT_EQ(platform::toolkit::trCount(QString::fromLatin1(t.key), t.count, arguments), t.expected)
            << t.locale << " " << t.key << " " << t.count;
    }
    Localization::setInstance(nullptr);
}

TEST_F(LocalizationTest, ShippedLanguagesHoldTheSameKeys) {
    // QJsonObject::keys() returns sorted keys, so two files can be compared as lists regardless of
    // the order in which they list their keys. A file that fails to open yields an empty list.
    auto keysOf = [this](const char* locale) {
        QFile file(QDir(m_shipped).filePath(QString::fromLatin1(locale) + QStringLiteral(".json")));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        auto keys = QJsonDocument::fromJson(file.readAll()).object().keys();
        return keys;
    };
    const QStringList english = keysOf("en");
    // Without this check, two empty lists from unreadable files would compare equal.
    EXPECT_FALSE(english.isEmpty());
    EXPECT_EQ(english, keysOf("ar"));
    EXPECT_TRUE(english.contains(QStringLiteral("error_prefix")));
}

// Records what an open widget saw when the language changed.
class LanguageProbe : public QWidget {
  public:
    using QWidget::QWidget;
    // Counts LanguageChange events. directionSeen holds the layout direction at the latest one,
    // which shows whether the direction had already flipped when retranslation reached the widget.
    int changes = 0;
    Qt::LayoutDirection directionSeen = Qt::LayoutDirectionAuto;

  protected:
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::LanguageChange) {
            ++changes;
            directionSeen = layoutDirection();
        }
        QWidget::changeEvent(event);
    }
};

TEST_F(LocalizationTest, SwitchingFlipsTheDirectionAndRetranslatesOpenWidgetsAtOnce) {
    // Nothing is saved, so the start locale is Arabic, and apply() makes the application right to
    // left.
    Localization localization(m_shipped, m_preferences);
    localization.apply();
    QWidget window;
    auto* probe = new LanguageProbe(&window);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, &window);
    window.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("إلغاء"));

    QSignalSpy changed(&localization, &Localization::localeChanged);
    // Reset here because showing the window in Arabic may already have delivered language changes.
    probe->changes = 0;
    ASSERT_TRUE(localization.setLocale(QStringLiteral("en")));

    // Checked before the event loop runs again: nothing may wait for a later turn.
    EXPECT_GE(probe->changes, 1);
    EXPECT_EQ(probe->directionSeen, Qt::LeftToRight);
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(localization.tr(QStringLiteral("cancel")), QStringLiteral("Cancel"));
    // A fresh Preferences over the same folder reads the stored value, which proves that setLocale
    // persisted the choice.
    EXPECT_EQ(Preferences(m_preferences.folder()).getString(Localization::kPreferenceKey),
              QStringLiteral("en"));

    ASSERT_TRUE(localization.setLocale(QStringLiteral("ar")));
    EXPECT_EQ(probe->directionSeen, Qt::RightToLeft);
    EXPECT_EQ(window.layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(localization.tr(QStringLiteral("error_prefix")), QStringLiteral("خطأ: "));
}

TEST_F(LocalizationTest, QtsOwnDialogsFollowTheLanguage) {
    Localization localization(m_shipped, m_preferences);
    localization.apply();
    // Looks up the text that Qt's colour dialog would show, through whatever translators are
    // installed.
    const auto basicColours = [] { return QCoreApplication::translate("QColorDialog", "&Basic colors"); };
    ASSERT_TRUE(localization.setLocale(QStringLiteral("ar")));
    const QString arabic = basicColours();
    EXPECT_NE(arabic, QStringLiteral("&Basic colors"));
    // U+0600 to U+06FF is the Arabic Unicode block; the translation must contain at least one
    // letter from it.
    EXPECT_TRUE(arabic.contains(QRegularExpression(QStringLiteral("[\\x{0600}-\\x{06FF}]"))))
        << arabic.toStdString();
    // No underlined letter breaks an Arabic word's joins; the colour fields' labels alike.
    EXPECT_FALSE(arabic.contains(QLatin1Char('&'))) << arabic.toStdString();
    for (const char* label : {"Hu&e:", "&Sat:", "&Val:", "&Red:", "&Green:", "Bl&ue:", "A&lpha channel:"}) {
        const QString shown = QCoreApplication::translate("QColorDialog", label);
        EXPECT_FALSE(shown.contains(QLatin1Char('&'))) << label << " " << shown.toStdString();
    }
    ASSERT_TRUE(localization.setLocale(QStringLiteral("en")));
    // Back in English, the untranslated source text returns, so the Arabic Qt translation no
    // longer applies.
    EXPECT_EQ(basicColours(), QStringLiteral("&Basic colors"));
}

TEST_F(LocalizationTest, AnUnsupportedLocaleChangesNothing) {
    m_preferences.setString(Localization::kPreferenceKey, QStringLiteral("en"));
    Localization localization(m_shipped, m_preferences);
    QSignalSpy changed(&localization, &Localization::localeChanged);
    // The refusal is reported as false, and the locale, the signal count and the saved preference
    // all stay as they were.
    EXPECT_FALSE(localization.setLocale(QStringLiteral("fr")));
    EXPECT_EQ(localization.locale(), QStringLiteral("en"));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(m_preferences.getString(Localization::kPreferenceKey), QStringLiteral("en"));
}

}  // namespace
