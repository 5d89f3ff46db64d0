/*
 * Helpers shared by many screens. CascadeBatch splits a long run of store writes into successive
 * batches, committing each before starting the next and recording its size. The dialog helpers end
 * a QDialog with a result, or pop or close a page. Small builders make centred spinners, an error
 * icon and a meal card. The language helpers normalise locale codes and switch between Arabic and
 * English.
 */
#include "app/utils/shared_callbacks.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

#include "app/utils/kit/colors.h"
#include "app/utils/kit/styles.h"
#include "app/utils/painted_icons.h"
#include "app/utils/spinner.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/navigator.h"
#include "platform/toolkit/theme.h"

namespace torvel {

namespace toolkit = platform::toolkit;

QCoro::Task<> CascadeBatch::commitCurrent() {
    // The recorded size comes from the batch itself, not from m_count, and is read before the
    // commit.
    const std::size_t size = m_batch.size();
    co_await m_batch.commit();
    m_committed.push_back(size);
    // A fresh batch and a zero count follow only a successful commit. If commit throws, the failed
    // batch and its count stay in place and no size is recorded.
    m_batch = cloud::Store::instance().batch();
    m_count = 0;
}

QCoro::Task<> CascadeBatch::commitIfNeeded() {
    // After the 400th counted operation m_count is 400 and the batch commits; after the 399th
    // nothing happens.
    if (m_count >= kOperationsPerBatch)
        co_await commitCurrent();
}

QCoro::Task<> CascadeBatch::commitRest() {
    // Commits even an empty batch. So 800 operations record sizes 400, 400 and 0.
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
    // A QDialog ends through done(Rejected), so anything waiting on its result sees a cancel.
    if (auto* dialog = qobject_cast<QDialog*>(dialogOrPage)) {
        dialog->done(QDialog::Rejected);
        return;
    }
    // A page is popped only when it is the navigator's current screen. A page lower in the stack,
    // or one outside any navigator, is closed as a widget instead.
    if (auto* navigator = toolkit::Navigator::of(dialogOrPage);
        navigator != nullptr && navigator->currentScreen() == dialogOrPage) {
        navigator->pop();
        return;
    }
    dialogOrPage->close();
}

namespace {

// Stretches on both sides hold the content at its size hint in the middle of the row, and adding
// it to the layout makes the box its parent.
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
    auto* spinner = new Spinner(kit::white(), toolkit::Theme::scaled(36, scale));
    spinner->setObjectName(QStringLiteral("whiteSpinner"));
    return centred(spinner, parent);
}

QWidget* buildImageErrorIcon(QWidget* parent, double scale) {
    auto* icon = new QLabel();
    icon->setObjectName(QStringLiteral("imageErrorIcon"));
    // The icon is requested with a device pixel ratio of 2.0 rather than the screen's own ratio.
    icon->setPixmap(icons::imageError(kit::white(), toolkit::Theme::scaled(32, scale), 2.0));
    return centred(icon, parent);
}

QString languageCodeOf(const QString& locale) {
    // Keeps only the part before the first underscore, then the part before the first hyphen, and
    // lower-cases it: "ar_EG" and "AR-eg" both give "ar". The three legacy codes are mapped
    // afterwards.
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
    // Any regional form of Arabic counts, so "ar_SA" switches to "en". Every other language
    // switches to "ar".
    const bool arabic = languageCodeOf(localization->locale()) == QLatin1String("ar");
    localization->setLocale(arabic ? QStringLiteral("en") : QStringLiteral("ar"));
}

void chooseEnglish(QWidget* sheet) {
    // The sheet is closed first. With a null sheet nothing closes, but the locale still changes.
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
    // Only a zero-length text fails; text of spaces alone passes.
    return text.isEmpty() ? toolkit::tr(QStringLiteral("val_required")) : QString();
}

QWidget* buildMealItem(const QString& label, const QString& text, const QColor& color, double scale,
                       QWidget* parent) {
    auto* item = new QWidget(parent);
    item->setObjectName(QStringLiteral("mealItem"));
    // An empty text still yields a widget, sized 0 × 0, so callers always get something they can
    // add to a layout.
    if (text.isEmpty()) {
        item->setFixedSize(0, 0);
        return item;
    }
    // The row's sizes drop their fractions (15 at 1.5 is 22), as they always have.
    auto size = [scale](double logical) { return static_cast<int>(logical * scale); };
    auto* outer = new QVBoxLayout(item);
    outer->setContentsMargins(0, 0, 0, size(10));
    auto* box = new QWidget(item);
    box->setObjectName(QStringLiteral("mealBox"));
    box->setAttribute(Qt::WA_StyledBackground, true);
    box->setStyleSheet(kit::cardStyle(
        QStringLiteral("mealBox"), {kit::withAlpha(color, 0.05), kit::withAlpha(color, 0.2), 10, 1}, scale));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(size(12), size(12), size(12), size(12));
    column->setSpacing(size(4));
    auto* title = new QLabel(label, box);
    title->setObjectName(QStringLiteral("mealLabel"));
    QFont titleFont(QString::fromLatin1(toolkit::Theme::kFontFamily));
    titleFont.setWeight(QFont::Bold);
    titleFont.setPixelSize(size(15));
    title->setFont(titleFont);
    // Alpha 1.0 draws the label fully opaque even when the meal colour itself is translucent.
    kit::setTextColor(title, kit::withAlpha(color, 1.0));
    auto* body = new QLabel(text, box);
    body->setObjectName(QStringLiteral("mealText"));
    body->setTextFormat(Qt::PlainText);  // a coach's words, never markup
    body->setWordWrap(true);
    QFont bodyFont(QString::fromLatin1(toolkit::Theme::kFontFamily));
    bodyFont.setPixelSize(size(14));
    body->setFont(bodyFont);
    // The body text is black at 222/255, about 87% opacity.
    kit::setTextColor(body, kit::blackAlpha(222 / 255.0));
    column->addWidget(title);
    column->addWidget(body);
    outer->addWidget(box);
    return item;
}

}  // namespace torvel
