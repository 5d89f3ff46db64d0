#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <optional>

#include "platform/toolkit/dialogs.h"
#include "platform/toolkit/navigator.h"

namespace {

using platform::toolkit::ConfirmDialog;
using platform::toolkit::DialogScript;
using platform::toolkit::ProgressDialog;

constexpr int kGenerousWaitMs = 5000;

template <typename T>
T* openDialog(const char* name) {
    T* found = nullptr;
    QTest::qWaitFor(
        [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (widget->objectName() == QLatin1String(name) && widget->isVisible()) {
                    found = qobject_cast<T*>(widget);
                }
            }
            return found != nullptr;
        },
        kGenerousWaitMs);
    return found;
}

class DialogsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_window.resize(800, 600);
        m_window.show();
    }

    std::function<void(bool)> record() {
        return [this](bool confirmed) { m_answer = confirmed; };
    }
    bool waitForAnswer() {
        return QTest::qWaitFor([this] { return m_answer.has_value(); }, kGenerousWaitMs);
    }

    QWidget m_window;
    std::optional<bool> m_answer;
};

TEST_F(DialogsTest, ScriptedAnswersAreGivenInOrderAndTheQuestionsRecorded) {
    DialogScript script;
    script.answer(true);
    script.answer(false);

    platform::toolkit::confirm(&m_window, QStringLiteral("Delete player"), QStringLiteral("Delete Sara?"),
                               QStringLiteral("Delete"), QStringLiteral("Keep"), record());
    EXPECT_FALSE(m_answer.has_value())
        << "the answer must come from the event loop, as a shown dialog's would";
    ASSERT_TRUE(waitForAnswer());
    EXPECT_TRUE(*m_answer);

    const bool second = QCoro::waitFor(platform::toolkit::confirm(
        &m_window, QStringLiteral("Sign out"), QString(), QStringLiteral("Yes"), QStringLiteral("No")));
    EXPECT_FALSE(second);

    ASSERT_EQ(script.asked().size(), 2);
    EXPECT_EQ(script.asked().at(0).message, QStringLiteral("Delete Sara?"));
    EXPECT_EQ(script.asked().at(1).title, QStringLiteral("Sign out"));
    EXPECT_EQ(script.asked().at(1).confirmText, QStringLiteral("Yes"));
}

TEST_F(DialogsTest, AnEmptyScriptAnswersNo) {
    DialogScript script;
    EXPECT_FALSE(QCoro::waitFor(platform::toolkit::confirm(&m_window, QStringLiteral("Leave"), QString(),
                                                           QStringLiteral("Leave"), QStringLiteral("Stay"))));
    EXPECT_EQ(script.asked().size(), 1);
}

enum class Gesture { ClickConfirm, ClickCancel, PressEscape, PressEnter };

struct GestureCase {
    const char* name;
    Gesture gesture;
    bool expected;
};

class ConfirmDialogTest : public DialogsTest, public ::testing::WithParamInterface<GestureCase> {};

TEST_P(ConfirmDialogTest, TheUsersGestureBecomesTheAnswer) {
    platform::toolkit::confirm(&m_window, QStringLiteral("Delete"), QStringLiteral("Delete the gym?"),
                               QStringLiteral("Delete"), QStringLiteral("Cancel"), record());
    QPointer<ConfirmDialog> dialog = openDialog<ConfirmDialog>("confirmDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(dialog->geometry(), m_window.geometry()) << "the scrim covers the whole window";

    switch (GetParam().gesture) {
        case Gesture::ClickConfirm:
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("dialogConfirmButton")),
                              Qt::LeftButton);
            break;
        case Gesture::ClickCancel:
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("dialogCancelButton")),
                              Qt::LeftButton);
            break;
        case Gesture::PressEscape:
            QTest::keyClick(dialog, Qt::Key_Escape);
            break;
        case Gesture::PressEnter:
            QTest::keyClick(dialog, Qt::Key_Return);
            break;
    }
    ASSERT_TRUE(waitForAnswer());
    EXPECT_EQ(*m_answer, GetParam().expected);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, kGenerousWaitMs));
}

INSTANTIATE_TEST_SUITE_P(Gestures, ConfirmDialogTest,
                         ::testing::Values(GestureCase{"ClickConfirm", Gesture::ClickConfirm, true},
                                           GestureCase{"ClickCancel", Gesture::ClickCancel, false},
                                           GestureCase{"PressEscape", Gesture::PressEscape, false},
                                           GestureCase{"PressEnter", Gesture::PressEnter, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogsTest, DestructiveQuestionsAskInRed) {
    using platform::toolkit::ConfirmTone;
    for (ConfirmTone tone : {ConfirmTone::Normal, ConfirmTone::Destructive}) {
        platform::toolkit::confirm(&m_window, QStringLiteral("Delete"), QStringLiteral("Delete the gym?"),
                                   QStringLiteral("Delete"), QStringLiteral("Cancel"), record(), 1.0, tone);
        QPointer<ConfirmDialog> dialog = openDialog<ConfirmDialog>("confirmDialog");
        ASSERT_NE(dialog, nullptr);
        auto* button = dialog->findChild<QPushButton*>(QStringLiteral("dialogConfirmButton"));
        EXPECT_EQ(button->property("variant").toString() == QLatin1String("danger"),
                  tone == ConfirmTone::Destructive);
        QTest::keyClick(dialog, Qt::Key_Escape);
        ASSERT_TRUE(waitForAnswer());
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, kGenerousWaitMs));
        m_answer.reset();
    }
}

TEST_F(DialogsTest, AProgressDialogClosesOnlyFromCode) {
    QPointer<ProgressDialog> progress = ProgressDialog::start(&m_window, QStringLiteral("Deleting…"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return progress->isVisible(); }, kGenerousWaitMs));
    EXPECT_TRUE(progress->isModal());

    QTest::keyClick(progress, Qt::Key_Escape);
    progress->close();
    EXPECT_TRUE(progress->isVisible());

    progress->setText(QStringLiteral("Almost done"));
    EXPECT_EQ(progress->text(), QStringLiteral("Almost done"));
    progress->finish();
    EXPECT_TRUE(QTest::qWaitFor([&] { return progress.isNull(); }, kGenerousWaitMs));
}

TEST_F(DialogsTest, WithoutAParentTheRootNavigatorsWindowIsCovered) {
    platform::toolkit::Navigator root(&m_window);
    platform::toolkit::setNavigatorKey(&root);
    QPointer<ProgressDialog> progress = ProgressDialog::start(nullptr, QStringLiteral("Loading"));
    EXPECT_EQ(progress->parentWidget(), &m_window);
    progress->finish();
    platform::toolkit::setNavigatorKey(nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return progress.isNull(); }, kGenerousWaitMs));
}

}  // namespace
