#pragma once
// Dialogs shown above the whole window: a scrim over the window and a rounded card in its middle.
// Confirmation answers through a callback or a coroutine; while a DialogScript is installed (tests), the
// questions are recorded and answered from the script instead of being shown.

#include <qcoro/qcorotask.h>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

class QFrame;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace platform::toolkit {

class DialogBody;

// A frameless dialog laid over its parent's window: a dim scrim and a card that holds the content.
//
// The card never leaves the window: its body (what `cardLayout()` holds) scrolls when it is taller than the
// window allows, and the footer row (`footerLayout()` / `setButtons()`) stays below it, always visible. The
// card is as wide as the theme's dialog width, or what its content needs and the window allows, so nothing
// is cut on either side in either reading direction. Inside the dialog the mouse wheel scrolls the body
// and never changes a combo box, spin box or slider that does not have the keyboard focus.
class OverlayDialog : public QDialog {
    Q_OBJECT
  public:
    // `parent` may be any widget of the window to cover; null covers the root navigator's window.
    explicit OverlayDialog(QWidget* parent, double scale = 1.0);

    // The card; a minimum or maximum width set on it before the dialog is shown is kept as a wish (the
    // content's own minimum and the window's width come first).
    QFrame* card() const { return m_card; }
    // The scrolling body of the card: titles, texts, fields.
    QVBoxLayout* cardLayout() const { return m_cardLayout; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // The row under the body that never scrolls away; created (and shown) on first use. Widgets added to it
    // after its leading stretch sit at the trailing end, in reading order.
    QHBoxLayout* footerLayout();
    QWidget* footer() const { return m_footer; }
    // Puts `buttons` in the footer at its trailing end, in reading order (cancel first, then the main
    // action), replacing what an earlier call put there.
    void setButtons(const QList<QWidget*>& buttons);
    double scale() const { return m_scale; }

  protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void cover();
    void fit();

    QPointer<QWidget> m_window;
    QFrame* m_card = nullptr;
    QScrollArea* m_scroll = nullptr;
    DialogBody* m_body = nullptr;
    QVBoxLayout* m_cardLayout = nullptr;
    QWidget* m_footer = nullptr;
    QHBoxLayout* m_footerLayout = nullptr;
    QList<QPointer<QWidget>> m_buttons;
    std::optional<std::pair<int, int>> m_widthWish;
    double m_scale = 1.0;
};

// Keeps the mouse wheel off the combo boxes, spin boxes and sliders inside `scope` (and its descendants,
// also those added later) that do not have the keyboard focus: the wheel scrolls the nearest scroll area
// around them instead, and they take the focus by click or Tab only. Every OverlayDialog guards itself;
// forms outside dialogs may call this for their page.
void guardWheel(QWidget* scope);
// The same rule for every widget of the program, in every window, also those made later. The theme sets
// it once as the program starts: a form's page scrolls under the wheel, and a drop-down, a number box or
// a slider changes by wheel only once the user has picked it.
void guardWheelEverywhere();

// How a question looks: a destructive one (a deletion) has a bold red title and a red confirm button.
enum class ConfirmTone { Normal, Destructive };

// Title, message and two buttons; Escape and the cancel button answer false.
class ConfirmDialog : public OverlayDialog {
    Q_OBJECT
  public:
    ConfirmDialog(QWidget* parent, const QString& title, const QString& message, const QString& confirmText,
                  const QString& cancelText, double scale = 1.0, ConfirmTone tone = ConfirmTone::Normal);
};

// A modal spinner with a text that the user cannot close; the code that opened it closes it with finish().
class ProgressDialog : public OverlayDialog {
    Q_OBJECT
  public:
    ProgressDialog(QWidget* parent, const QString& text, double scale = 1.0);

    // Opens a progress dialog window-modal; it deletes itself once finished.
    static ProgressDialog* start(QWidget* parent, const QString& text, double scale = 1.0);

    void setText(const QString& text);
    QString text() const;
    void finish();

  public slots:
    void reject() override;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    QLabel* m_text = nullptr;
    bool m_finishing = false;
};

// What a confirmation asked, as a test sees it.
struct ConfirmRequest {
    QString title;
    QString message;
    QString confirmText;
    QString cancelText;
    ConfirmTone tone = ConfirmTone::Normal;
};

// Scripted answers for tests: installs itself for its lifetime; each confirmation takes the next queued
// answer (false once the queue is empty) and is recorded in `asked()`.
class DialogScript {
  public:
    DialogScript();
    ~DialogScript();
    DialogScript(const DialogScript&) = delete;
    DialogScript& operator=(const DialogScript&) = delete;

    static DialogScript* active();

    void answer(bool confirmed) { m_answers.append(confirmed); }
    const QList<ConfirmRequest>& asked() const { return m_asked; }
    bool take(const ConfirmRequest& request);

  private:
    QList<bool> m_answers;
    QList<ConfirmRequest> m_asked;
    DialogScript* m_previous = nullptr;
};

// Asks the question above `parent`'s window; `done` is called later (never before this returns) with true
// when the user confirmed.
void confirm(QWidget* parent, const QString& title, const QString& message, const QString& confirmText,
             const QString& cancelText, std::function<void(bool)> done, double scale = 1.0,
             ConfirmTone tone = ConfirmTone::Normal);

// The same as a coroutine: `if (co_await confirm(...))`.
QCoro::Task<bool> confirm(QWidget* parent, const QString& title, const QString& message,
                          const QString& confirmText, const QString& cancelText, double scale = 1.0,
                          ConfirmTone tone = ConfirmTone::Normal);

}  // namespace platform::toolkit
