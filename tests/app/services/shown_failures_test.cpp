// No screen puts the text of a failure into what it shows: the words the server or a backend wrote are for
// the log, and a screen tells a failure with refusalText (app/services/refusal_text.h). Every use of an
// exception's what() in the program's module is read here: it must sit in a statement that logs or that
// throws it on as a failure, or be one of the few listed below that read it for another purpose (each with
// its reason). A new screen that pastes what() into a sentence fails this test.

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <set>
#include <vector>

namespace {

struct Allowed {
    const char* file;      // under app/
    const char* fragment;  // a piece of the statement
    const char* why;
};

// Uses of what() that reach no sentence on a screen.
const Allowed kAllowed[] = {
    {"splash_screen.cpp", "decision.log =", "the splash's decision is written to the log"},
    {"app_main.cpp", "return QString::fromStdString(platformError->code())",
     "the details of a failed start-up, for an operator, behind the page's details button"},
    {"app_main.cpp", "return QString::fromUtf8(error.what())", "the same, for a failure of our own"},
    {"routing/role_routing.cpp", "return QString::fromStdString(error.code())",
     "the look-up's failure, written to the log"},
    {"services/pdf_service_gym.cpp",
     "saved.error =", "written to the log; the screen says the report failed"},
    {"screens/admin/manage_ads_screen.cpp", "return QString::fromUtf8(error.what())",
     "errorText() feeds the screen's log lines only"},
    {"screens/admin/admin_service.cpp", "QStringLiteral(\"[%1] %2\")", "adminErrorText() feeds logs only"},
    {"screens/admin/admin_service.cpp", "return QString::fromUtf8(error.what())", "adminErrorText(), logs"},
    {"screens/training/program_rules.cpp", "*error = QString::fromUtf8(failure.what())",
     "why a stored draft cannot be read, for the log; the screen offers to discard it"},
    {"screens/coach/coach_profile_screen.cpp",
     "const QString code =", "matched against the codes of a password change, never shown"},
    {"screens/common/video_player_screen.cpp", "failure = QString::fromUtf8(error.what())",
     "written to the log; the screen shows its own sentence"},
    {"screens/common/login_screen.cpp", "deleteError =", "written to the log"},
    {"screens/common/login_screen.cpp",
     "failure =", "matched by loginFailureMessage() to the sign-in page's own sentences"},
    {"screens/player/player_account_deletion.cpp", "contains(QLatin1String(\"requires-recent-login\"))",
     "matched against a code, never shown"},
};

QString statementAround(const QString& text, qsizetype at) {
    qsizetype begin = -1;
    for (QChar end : {u';', u'{', u'}'})
        begin = std::max(begin, text.lastIndexOf(end, at));
    qsizetype finish = text.indexOf(u';', at);
    if (finish < 0)
        finish = text.size();
    return text.mid(begin + 1, finish - begin - 1).simplified();
}

TEST(ShownFailuresTest, NoScreenShowsTheTextOfAFailure) {
    const QString root = QStringLiteral(TORVEL_APP_SOURCES);
    const QRegularExpression logs(QStringLiteral("\\b(qDebug|qWarning|qCritical|qInfo)\\b"));
    // Thrown on, the text stays a failure's (told by refusalText); a failure whose text is the user's own
    // must not be made of it.
    const QRegularExpression throws(QStringLiteral("\\bthrow\\b"));
    const QRegularExpression toldToTheUser(QStringLiteral("ToldError|ProgramSaveError|AdminServiceError"));
    std::set<const Allowed*> used;
    int uses = 0;
    QDirIterator files(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        const QString relative = path.mid(root.size() + 1);
        for (qsizetype at = text.indexOf(QStringLiteral(".what()")); at >= 0;
             at = text.indexOf(QStringLiteral(".what()"), at + 1)) {
            ++uses;
            const QString statement = statementAround(text, at);
            if (logs.match(statement).hasMatch() ||
                (throws.match(statement).hasMatch() && !toldToTheUser.match(statement).hasMatch()))
                continue;
            const Allowed* allowed = nullptr;
            for (const Allowed& entry : kAllowed) {
                if (relative == QLatin1String(entry.file) &&
                    statement.contains(QLatin1String(entry.fragment)))
                    allowed = &entry;
            }
            if (allowed != nullptr) {
                used.insert(allowed);
                continue;
            }
            const int line = static_cast<int>(text.left(at).count(u'\n')) + 1;
            ADD_FAILURE() << relative.toStdString() << ":" << line
                          << " uses a failure's own text outside a log: tell it with refusalText()\n  "
                          << statement.toStdString();
        }
    }
    EXPECT_GT(uses, 20) << "the module's sources were not found under " << root.toStdString();
    // An entry nothing matches any more is taken out, so the list never lets a new use through unseen.
    for (const Allowed& entry : kAllowed)
        EXPECT_TRUE(used.count(&entry)) << entry.file << ": \"" << entry.fragment << "\" matches no use";
}

}  // namespace
