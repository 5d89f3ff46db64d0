/*
 * Tests the toolkit's dialogs against a shown 800×600 window: confirm() with scripted answers and
 * with the user's clicks and keys, the progress dialog that only code can close, the frame that
 * every OverlayDialog shares, and the guard that stops the mouse wheel from changing an unfocused
 * control. DialogsTest owns the window and collects a confirm answer through the callback from
 * record(); waitForAnswer then polls for that answer. openDialog finds a shown dialog by its
 * object name. Dialogs are watched through QPointer so a test can wait for them to delete
 * themselves. The frame tests run in both layout directions, and the wheel test runs for a combo
 * box, a spin box and a slider.
 */
#include <gtest/gtest.h>

#include <QtTest/qtestspontaneevent.h>
#include <qcoro/qcorotask.h>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <functional>
#include <optional>

#include "platform/toolkit/dialogs.h"
#include "platform/toolkit/navigator.h"
#include "tests/support/wait_for.h"

namespace {

using platform::toolkit::ConfirmDialog;
using platform::toolkit::DialogScript;
using platform::toolkit::OverlayDialog;
using platform::toolkit::ProgressDialog;

// Upper bound, in milliseconds, for every wait in this file.
constexpr int kGenerousWaitMs = testsupport::patienceMs();

// Polls the top-level widgets until a visible one carries `name` and casts to T, and returns it.
// If kGenerousWaitMs passes with no match, it returns null. Because `found` is assigned on each
// match, a later widget with the same name overwrites an earlier one.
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
        // The window must be shown, because dialogs cover it and the tests compare their geometry
        // with it.
        m_window.show();
    }

    // A callback for confirm() that stores the answer. m_answer stays empty until the callback
    // runs, which is how waitForAnswer knows that an answer came.
    std::function<void(bool)> record() {
        return [this](bool confirmed) { m_answer = confirmed; };
    }
    bool waitForAnswer() {
        return QTest::qWaitFor([this] { return m_answer.has_value(); }, kGenerousWaitMs);
    }

    QWidget m_window;
    // Empty until answered; a test that asks twice must reset it between questions.
    std::optional<bool> m_answer;
};

TEST_F(DialogsTest, ScriptedAnswersAreGivenInOrderAndTheQuestionsRecorded) {
    // While this script lives, confirm() takes its answers from it in queue order: true, then
    // false.
    DialogScript script;
    script.answer(true);
    script.answer(false);

    platform::toolkit::confirm(&m_window, QStringLiteral("Delete player"), QStringLiteral("Delete Sara?"),
                               QStringLiteral("Delete"), QStringLiteral("Keep"), record());
    EXPECT_FALSE(m_answer.has_value())
        << "the answer must come from the event loop, as a shown dialog's would";
    ASSERT_TRUE(waitForAnswer());
    EXPECT_TRUE(*m_answer);

    // The awaitable overload without a callback; QCoro::waitFor runs the event loop until the task
    // yields its bool.
    const bool second = QCoro::waitFor(platform::toolkit::confirm(
        &m_window, QStringLiteral("Sign out"), QString(), QStringLiteral("Yes"), QStringLiteral("No")));
    EXPECT_FALSE(second);

    // asked() keeps each question in the order it was asked, with its texts, so entry 0 is the
    // delete and entry 1 is the sign-out.
    ASSERT_EQ(script.asked().size(), 2);
    EXPECT_EQ(script.asked().at(0).message, QStringLiteral("Delete Sara?"));
    EXPECT_EQ(script.asked().at(1).title, QStringLiteral("Sign out"));
    EXPECT_EQ(script.asked().at(1).confirmText, QStringLiteral("Yes"));
}

TEST_F(DialogsTest, AnEmptyScriptAnswersNo) {
    // No answers are queued, so confirm yields false, yet the question is still recorded.
    DialogScript script;
    EXPECT_FALSE(QCoro::waitFor(platform::toolkit::confirm(&m_window, QStringLiteral("Leave"), QString(),
                                                           QStringLiteral("Leave"), QStringLiteral("Stay"))));
    EXPECT_EQ(script.asked().size(), 1);
}

// The ways a user can end a confirm dialog. The cases below expect confirm and Enter to give true,
// and cancel and Escape to give false.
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
    // Held in a QPointer so the final check can see the dialog delete itself after answering.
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
    EXPECT_TRUE(testsupport::waitFor([&] { return dialog.isNull(); }));
}

INSTANTIATE_TEST_SUITE_P(Gestures, ConfirmDialogTest,
                         ::testing::Values(GestureCase{"ClickConfirm", Gesture::ClickConfirm, true},
                                           GestureCase{"ClickCancel", Gesture::ClickCancel, false},
                                           GestureCase{"PressEscape", Gesture::PressEscape, false},
                                           GestureCase{"PressEnter", Gesture::PressEnter, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogsTest, DestructiveQuestionsAskInRed) {
    using platform::toolkit::ConfirmTone;
    // The same question is asked in each tone; only the destructive tone's confirm button carries
    // the variant "danger".
    for (ConfirmTone tone : {ConfirmTone::Normal, ConfirmTone::Destructive}) {
        platform::toolkit::confirm(&m_window, QStringLiteral("Delete"), QStringLiteral("Delete the gym?"),
                                   QStringLiteral("Delete"), QStringLiteral("Cancel"), record(), 1.0, tone);
        QPointer<ConfirmDialog> dialog = openDialog<ConfirmDialog>("confirmDialog");
        ASSERT_NE(dialog, nullptr);
        auto* button = dialog->findChild<QPushButton*>(QStringLiteral("dialogConfirmButton"));
        EXPECT_EQ(button->property("variant").toString() == QLatin1String("danger"),
                  tone == ConfirmTone::Destructive);
        // Escape answers no and closes the dialog before the next tone opens another one with the
        // same object name, which openDialog would otherwise find again.
        QTest::keyClick(dialog, Qt::Key_Escape);
        ASSERT_TRUE(waitForAnswer());
        EXPECT_TRUE(testsupport::waitFor([&] { return dialog.isNull(); }));
        // Cleared so that the next waitForAnswer waits for the next tone's answer instead of
        // passing on this one.
        m_answer.reset();
    }
}

TEST_F(DialogsTest, AProgressDialogClosesOnlyFromCode) {
    QPointer<ProgressDialog> progress = ProgressDialog::start(&m_window, QStringLiteral("Deleting…"));
    ASSERT_TRUE(testsupport::waitFor([&] { return progress->isVisible(); }));
    EXPECT_TRUE(progress->isModal());

    // Neither Escape nor close() dismisses a progress dialog.
    QTest::keyClick(progress, Qt::Key_Escape);
    progress->close();
    EXPECT_TRUE(progress->isVisible());

    progress->setText(QStringLiteral("Almost done"));
    EXPECT_EQ(progress->text(), QStringLiteral("Almost done"));
    // finish() is the way out: the dialog then deletes itself, which nulls the QPointer.
    progress->finish();
    EXPECT_TRUE(testsupport::waitFor([&] { return progress.isNull(); }));
}

TEST_F(DialogsTest, WithoutAParentTheRootNavigatorsWindowIsCovered) {
    // Registers a root navigator on m_window; start() uses its window as the parent when it is
    // given none.
    platform::toolkit::Navigator root(&m_window);
    platform::toolkit::setNavigatorKey(&root);
    QPointer<ProgressDialog> progress = ProgressDialog::start(nullptr, QStringLiteral("Loading"));
    EXPECT_EQ(progress->parentWidget(), &m_window);
    progress->finish();
    // Cleared before the test ends, so that no later test finds this stack-allocated navigator
    // still registered.
    platform::toolkit::setNavigatorKey(nullptr);
    EXPECT_TRUE(testsupport::waitFor([&] { return progress.isNull(); }));
}

// ----- the frame every overlay dialog has -------------------------------------------------------------

// Where `widget` lies in `dialog`'s coordinates.
QRect placeIn(const QWidget* widget, const QWidget* dialog) {
    // Maps the widget's top-left corner into the dialog's coordinates and keeps its size, so that
    // rectangles from different nesting depths can be compared with contains().
    return QRect(widget->mapTo(dialog, QPoint(0, 0)), widget->size());
}

// A form far taller than an 800×600 window: a line wider than the theme's dialog width, a text box, 24
// labelled fields, and cancel and save in the footer.
OverlayDialog* tallForm(QWidget* window, QList<QWidget*>& fields) {
    auto* dialog = new OverlayDialog(window);
    dialog->setObjectName(QStringLiteral("tallForm"));
    auto* wide =
        new QLineEdit(QStringLiteral("a line that needs more room than the usual card"), dialog->card());
    wide->setObjectName(QStringLiteral("wideField"));
    // The width that the frame test later requires of the card.
    wide->setMinimumWidth(560);
    dialog->cardLayout()->addWidget(wide);
    fields.append(wide);
    // A box whose smallest height is far below the height it asks for.
    auto* notes = new QPlainTextEdit(dialog->card());
    notes->setObjectName(QStringLiteral("notesField"));
    dialog->cardLayout()->addWidget(notes);
    fields.append(notes);
    for (int i = 0; i < 24; ++i) {
        dialog->cardLayout()->addWidget(new QLabel(QStringLiteral("Field %1").arg(i), dialog->card()));
        auto* field = new QLineEdit(dialog->card());
        field->setObjectName(QStringLiteral("field%1").arg(i));
        dialog->cardLayout()->addWidget(field);
        fields.append(field);
    }
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog->card());
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* save = new QPushButton(QStringLiteral("Save"), dialog->card());
    save->setObjectName(QStringLiteral("saveButton"));
    dialog->setButtons({cancel, save});
    return dialog;
}

class DialogFrameTest : public DialogsTest, public ::testing::WithParamInterface<Qt::LayoutDirection> {
  protected:
    // The direction is set before the base SetUp shows the window, so that the window and its
    // dialogs are laid out in it from the first show.
    void SetUp() override {
        QApplication::setLayoutDirection(GetParam());
        DialogsTest::SetUp();
    }
    // Restores the default direction so that other suites do not inherit right to left.
    void TearDown() override { QApplication::setLayoutDirection(Qt::LeftToRight); }
};

TEST_P(DialogFrameTest, ATallDialogFitsTheWindowWithItsButtonsShownAndScrollsToEveryField) {
    QList<QWidget*> fields;
    std::unique_ptr<OverlayDialog> dialog(tallForm(&m_window, fields));
    dialog->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    // A short extra wait after exposure gives queued layout work time to run before any geometry
    // is read.
    QTest::qWait(50);

    EXPECT_EQ(dialog->geometry(), m_window.geometry());
    const QRect card = dialog->card()->geometry();
    EXPECT_TRUE(dialog->rect().contains(card)) << "card " << card.width() << "x" << card.height();
    EXPECT_GE(card.width(), 560) << "the card widens for its widest field";
    for (const char* name : {"cancelButton", "saveButton"}) {
        auto* button = dialog->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isVisible()) << name;
        EXPECT_TRUE(card.contains(placeIn(button, dialog.get()))) << name << " lies inside the card";
    }

    QScrollArea* scroll = dialog->scrollArea();
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the body scrolls";
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << "nothing needs scrolling sideways";
    // Read once: scrolling moves the content inside the viewport, not the viewport itself.
    const QRect viewport = placeIn(scroll->viewport(), dialog.get());
    EXPECT_TRUE(card.contains(viewport));
    // With 24 fields below the text box, the body is taller than the card can show, so before any
    // scrolling the last field lies outside the viewport.
    EXPECT_FALSE(viewport.contains(placeIn(fields.last(), dialog.get()))) << "the last field starts below";
    for (QWidget* field : fields) {
        // A field squeezed below its size hint would fail here; the body must scroll instead of
        // shrinking the fields.
        EXPECT_GE(field->height(), field->sizeHint().height())
            << field->objectName().toStdString()
            << " keeps its height (and its borders): the body scrolls instead";
        // Scrolls just far enough to bring the field into view. The whole field rectangle must
        // then lie inside the viewport, which is checked in both directions through the parameter.
        scroll->ensureWidgetVisible(field);
        EXPECT_TRUE(viewport.contains(placeIn(field, dialog.get())))
            << field->objectName().toStdString() << " is whole once scrolled to, on both sides";
    }
}

TEST_P(DialogFrameTest, TheCardFollowsItsContentUpToTheWindow) {
    std::unique_ptr<OverlayDialog> dialog(new OverlayDialog(&m_window));
    dialog->cardLayout()->addWidget(new QLabel(QStringLiteral("One line"), dialog->card()));
    auto* ok = new QPushButton(QStringLiteral("OK"), dialog->card());
    dialog->setButtons({ok});
    dialog->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    // A single line needs no scrolling and leaves the card under half of the 600-pixel window.
    EXPECT_EQ(dialog->scrollArea()->verticalScrollBar()->maximum(), 0);
    EXPECT_LT(dialog->card()->height(), m_window.height() / 2);

    // A message shown later (here thirty lines of it) grows the card to the window's height, no further.
    for (int i = 0; i < 30; ++i)
        dialog->cardLayout()->addWidget(new QLabel(QStringLiteral("More text %1").arg(i), dialog->card()));
    // The labels are added after open(); waiting for the scroll range shows that the dialog relays
    // itself out with no further call.
    ASSERT_TRUE(
        testsupport::waitFor([&] { return dialog->scrollArea()->verticalScrollBar()->maximum() > 0; }));
    const QRect card = dialog->card()->geometry();
    EXPECT_TRUE(dialog->rect().contains(card));
    // Over 450 of the window's 600 pixels, yet still within the dialog's rectangle, with the OK
    // button kept inside the card.
    EXPECT_GT(card.height(), m_window.height() * 3 / 4);
    EXPECT_TRUE(card.contains(placeIn(ok, dialog.get())));
}

INSTANTIATE_TEST_SUITE_P(Directions, DialogFrameTest, ::testing::Values(Qt::LeftToRight, Qt::RightToLeft),
                         [](const auto& info) {
                             return std::string(info.param == Qt::LeftToRight ? "LeftToRight"
                                                                              : "RightToLeft");
                         });

// One wheel case: `make` builds the control under the given parent, and `value` reads the number
// that a wheel turn would change on it.
struct WheelCase {
    const char* name;
    std::function<QWidget*(QWidget*)> make;
    std::function<int(QWidget*)> value;

    friend void PrintTo(const WheelCase& wheelCase, std::ostream* out) { *out << wheelCase.name; }
};

class WheelGuardTest : public DialogsTest, public ::testing::WithParamInterface<WheelCase> {
  protected:
    // A turn of the wheel (one notch down) over the middle of `widget`, delivered as the window system
    // delivers it: to the innermost widget there, handed up to its parents while nobody takes it.
    static void turnWheel(QWidget* widget) {
        const QPoint middle = widget->rect().center();
        // childAt gives the innermost child under the point, such as a spin box's line edit, so
        // the event starts where the window system would deliver it.
        QWidget* target = widget->childAt(middle) != nullptr ? widget->childAt(middle) : widget;
        const QPointF local = target->mapFrom(widget, QPointF(middle));
        QWheelEvent wheel(local, target->mapToGlobal(local), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // As QTest delivers input: marked spontaneous and handed to notify(), which sendEvent() would undo.
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        // Calls notify() directly, so the event takes the same route through the application that
        // QTest-delivered input does.
        qApp->notify(target, &wheel);
    }
};

TEST_P(WheelGuardTest, TheWheelScrollsPastAnUnfocusedControlAndChangesAFocusedOne) {
    QList<QWidget*> fields;
    std::unique_ptr<OverlayDialog> dialog(tallForm(&m_window, fields));
    QWidget* control = GetParam().make(dialog->card());
    // Index 2 places the control right after the wide line and the text box, near the top, where
    // it is visible before any scrolling.
    dialog->cardLayout()->insertWidget(2, control);
    dialog->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    // Focus goes elsewhere first, so the control starts out unfocused.
    fields.first()->setFocus();
    QScrollBar* bar = dialog->scrollArea()->verticalScrollBar();
    // The body starts at the top, so any scrolling the wheel causes shows up as a value above 0.
    ASSERT_EQ(bar->value(), 0);
    const int before = GetParam().value(control);

    turnWheel(control);
    EXPECT_EQ(GetParam().value(control), before) << "an unfocused control keeps its value";
    EXPECT_FALSE(control->hasFocus()) << "the wheel gives no focus";
    EXPECT_GT(bar->value(), 0) << "the dialog scrolled instead";

    // The control is scrolled into view and then focused. The second turn must now go to the
    // control and leave the bar at `scrolled`.
    dialog->scrollArea()->ensureWidgetVisible(control);
    control->setFocus();
    const int scrolled = bar->value();
    turnWheel(control);
    EXPECT_NE(GetParam().value(control), before) << "a focused control takes the wheel";
    EXPECT_EQ(bar->value(), scrolled);
}

INSTANTIATE_TEST_SUITE_P(
    Controls, WheelGuardTest,
    ::testing::Values(WheelCase{
                          "ComboBox",
                          [](QWidget* parent) {
                              auto* combo = new QComboBox(parent);
                              combo->addItems({QStringLiteral("Strength"), QStringLiteral("Cardio"),
                                               QStringLiteral("Yoga")});
                              // Three items leave another item for the wheel to move to.
                              return combo;
                          },
                          [](QWidget* widget) { return static_cast<QComboBox*>(widget)->currentIndex(); }},
                      WheelCase{"SpinBox",
                                [](QWidget* parent) {
                                    auto* spin = new QSpinBox(parent);
                                    spin->setRange(0, 100);
                                    // A range of 0 to 100 starting at 50 leaves room for the wheel
                                    // to move the value in either direction; the slider below uses
                                    // the same setup.
                                    spin->setValue(50);
                                    return spin;
                                },
                                [](QWidget* widget) { return static_cast<QSpinBox*>(widget)->value(); }},
                      WheelCase{"Slider",
                                [](QWidget* parent) {
                                    auto* slider = new QSlider(Qt::Horizontal, parent);
                                    slider->setRange(0, 100);
                                    slider->setValue(50);
                                    return slider;
                                },
                                [](QWidget* widget) { return static_cast<QSlider*>(widget)->value(); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
