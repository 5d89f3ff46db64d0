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

class QFrame;
class QLabel;
class QVBoxLayout;

namespace platform::toolkit {

// A frameless dialog laid over its parent's window: a dim scrim and a card that holds the content.
class OverlayDialog : public QDialog {
    Q_OBJECT
  public:
    // `parent` may be any widget of the window to cover; null covers the root navigator's window.
    explicit OverlayDialog(QWidget* parent, double scale = 1.0);

    QFrame* card() const { return m_card; }
    QVBoxLayout* cardLayout() const { return m_cardLayout; }
    double scale() const { return m_scale; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void cover();

    QPointer<QWidget> m_window;
    QFrame* m_card = nullptr;
    QVBoxLayout* m_cardLayout = nullptr;
    double m_scale = 1.0;
};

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
