#include "app/utils/shared_callbacks.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>

#include "app/screens/login_screen.h"
#include "app/utils/painted_icons.h"
#include "app/utils/spinner.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/navigator.h"
#include "platform/toolkit/theme.h"

namespace torvel {

namespace toolkit = platform::toolkit;

QCoro::Task<> CascadeBatch::commitCurrent() {
    const std::size_t size = m_batch.size();
    co_await m_batch.commit();
    m_committed.push_back(size);
    m_batch = cloud::Store::instance().batch();
    m_count = 0;
}

QCoro::Task<> CascadeBatch::commitIfNeeded() {
    if (m_count >= kOperationsPerBatch)
        co_await commitCurrent();
}

QCoro::Task<> CascadeBatch::commitRest() {
    co_await commitCurrent();
}

void confirmYes(QDialog* dialog) {
    if (dialog != nullptr)
        dialog->accept();
}

void confirmNo(QDialog* dialog) {
    if (dialog != nullptr)
        dialog->reject();
}

void closeDialog(QWidget* dialogOrPage) {
    if (dialogOrPage == nullptr)
        return;
    if (auto* dialog = qobject_cast<QDialog*>(dialogOrPage)) {
        dialog->done(QDialog::Rejected);
        return;
    }
    if (auto* navigator = toolkit::Navigator::of(dialogOrPage);
        navigator != nullptr && navigator->currentScreen() == dialogOrPage) {
        navigator->pop();
        return;
    }
    dialogOrPage->close();
}

namespace {

QWidget* centred(QWidget* content, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    layout->addWidget(content);
    layout->addStretch();
    return box;
}

}  // namespace

QWidget* buildBusySpinner(QWidget* parent, double scale) {
    auto* spinner = new Spinner(toolkit::Theme::colors().primary, toolkit::Theme::scaled(36, scale));
    spinner->setObjectName(QStringLiteral("busySpinner"));
    return centred(spinner, parent);
}

QWidget* buildWhiteSpinner(QWidget* parent, double scale) {
    auto* spinner = new Spinner(Qt::white, toolkit::Theme::scaled(36, scale));
    spinner->setObjectName(QStringLiteral("whiteSpinner"));
    return centred(spinner, parent);
}

QWidget* buildImageErrorIcon(QWidget* parent, double scale) {
    auto* icon = new QLabel();
    icon->setObjectName(QStringLiteral("imageErrorIcon"));
    icon->setPixmap(icons::imageError(Qt::white, toolkit::Theme::scaled(32, scale), 2.0));
    return centred(icon, parent);
}

QWidget* buildLoginPage() {
    return new LoginScreen();
}

QString languageCodeOf(const QString& locale) {
    QString code = locale.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0).toLower();
    if (code == QLatin1String("iw"))
        return QStringLiteral("he");
    if (code == QLatin1String("in"))
        return QStringLiteral("id");
    if (code == QLatin1String("ji"))
        return QStringLiteral("yi");
    return code;
}

void toggleLanguage() {
    auto* localization = toolkit::Localization::instance();
    if (localization == nullptr)
        return;
    const bool arabic = languageCodeOf(localization->locale()) == QLatin1String("ar");
    localization->setLocale(arabic ? QStringLiteral("en") : QStringLiteral("ar"));
}

void chooseEnglish(QWidget* sheet) {
    closeDialog(sheet);
    if (auto* localization = toolkit::Localization::instance())
        localization->setLocale(QStringLiteral("en"));
}

void chooseArabic(QWidget* sheet) {
    closeDialog(sheet);
    if (auto* localization = toolkit::Localization::instance())
        localization->setLocale(QStringLiteral("ar"));
}

QString requiredValidator(const QString& text) {
    return text.isEmpty() ? toolkit::tr(QStringLiteral("val_required")) : QString();
}

}  // namespace torvel
