#pragma once
// What the coach's diet and supplement editors share: the top bar, the spinner and lock pages, the form
// around the rows (copy-last button, duration card, add button, notes, save button), and the flows that
// do not depend on what a row holds: the gym's quota tested on opening, the local draft per player kept
// and offered back, a plan copied (a given one, or the player's newest) and the save counted against the
// quota, after which the editor closes. An editor brings its rows, its names, texts and colours, and how
// its rows are written to a draft and a document and read back from them.

#include <qcoro/qcorotask.h>
#include <QColor>
#include <QDateTime>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/services/plan_quota.h"
#include "platform/plugins/cloud_store/client/document_store.h"

class QLabel;
class QLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace torvel {

class AppBar;

namespace nutrition {

// What tells one plan editor from the other, apart from its rows. Keys and names are Latin-1 literals.
struct PlanEditorSetup {
    PlanKind kind = PlanKind::Diets;
    const char* collection = "";  // the store collection of the plans
    QString (*draftKey)(const QString& playerId) = nullptr;
    bool logsDraftSaveFailure = false;  // a draft that cannot be written is logged, or passed over
    QColor accent;
    QColor durationBorder;
    QColor endDateColor;
    struct Names {  // object names
        const char* screen = "";
        const char* title = "";
        const char* formHolder = "";
        const char* form = "";
        const char* copyLast = "";
        const char* add = "";
        const char* save = "";
    } names;
    struct Keys {  // translation keys
        const char* title = "";
        const char* quotaExceeded = "";
        const char* draftQuestion = "";
        const char* copied = "";      // a given plan was copied
        const char* noPrevious = "";  // the player has no plan to copy
        const char* copiedLast = "";  // the player's newest plan was copied
        const char* noRows = "";      // the save finds no row worth keeping
        const char* saved = "";
        const char* endsAt = "";
        const char* copyLastButton = "";
        const char* addButton = "";
        const char* notesLabel = "";
        const char* saveButton = "";
    } keys;
    QString copyFailedLog;  // the debug line's start when a given plan cannot be read
    QString lastFailedLog;  // the same for the player's newest plan
};

class PlanEditorScreen : public QWidget {
    Q_OBJECT
  public:
    ~PlanEditorScreen() override;

    bool isQuotaChecking() const { return m_quotaChecking; }
    bool isBlocked() const { return m_blocked; }
    QString blockMessage() const { return m_blockMessage; }
    bool isBusy() const { return m_busy; }
    const QDateTime& startDate() const { return m_startDate; }

  protected:
    // What a restored draft or a copied plan puts in the form: the duration and the notes as text, and
    // the step that fills the editor's rows. All of it lands without writing the draft on the way.
    struct FormFill {
        QString duration;
        QString notes;
        std::function<void()> fillRows;
    };
    // The parts of a saved plan that are not rows.
    struct SavedPlan {
        QString playerId;
        QString coachId;
        QString gymId;
        QDateTime start;
        qint64 days = 0;
        QString notes;
    };
    // Writes the plan's document from the rows it holds and the rest of the plan.
    using PlanDocument = std::function<cloud::EncodableMap(const SavedPlan&)>;

    // Builds the frame without rows. The rows' hooks cannot run while the frame is built, so an editor's
    // constructor places its rows, then calls applyScale(), retranslate(), refresh() and start().
    PlanEditorScreen(PlanEditorSetup setup, QString playerId, QString playerName, QWidget* parent);

    // Puts the editor's rows between the duration card and the add button.
    void placeRows(QLayout* rows);
    void placeRows(QWidget* rows);
    // Tests the quota, then copies the given plan, or offers the stored draft back when none is given.
    void start(const std::optional<QString>& sourcePlanId);
    // Stores the form as the player's draft (not while a load fills it).
    void saveDraft();
    // Shows the page the state asks for, and the copy-last button on a blank form only.
    void refresh();
    // Saves the plan when the form shows (Enter in a one-line field, Ctrl+Enter anywhere).
    void submit();
    // After the rows changed: the draft follows, and the page is shown anew.
    void rowsChanged();
    void applyScale();
    void retranslate();

    QWidget* form() const { return m_form; }
    QPlainTextEdit* notesField() const { return m_notes; }
    double scale() const { return m_scale; }
    bool isTablet() const { return m_tablet; }
    QColor accent() const { return m_setup.accent; }

    // One empty row at the end (the draft and the page follow by themselves).
    virtual void addRow() = 0;
    // Sets the rows' scale-dependent looks and texts anew.
    virtual void rebuildRows() = 0;
    // A blank form offers to copy the player's last plan.
    virtual bool rowsAreBlank() const = 0;
    virtual QString encodeDraft(const QString& duration, const QString& notes) const = 0;
    // Nothing when the stored draft cannot be read whole.
    virtual std::optional<FormFill> readDraft(const QString& stored) = 0;
    // The form from a given plan, and from the player's newest plan. Throw on values of the wrong kind.
    virtual FormFill copiedPlan(const cloud::EncodableMap& plan) = 0;
    virtual FormFill newestPlan(const cloud::EncodableMap& plan) = 0;
    // The rows a save keeps, as the writer of the document; empty when no row is worth saving.
    virtual PlanDocument keptRows() const = 0;

    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QCoro::Task<> checkQuota();
    QCoro::Task<> checkAndLoadDraft();
    QCoro::Task<> copyPlan(std::optional<QString> planId);
    QCoro::Task<> savePlan();
    void fillForm(const FormFill& fill);
    void clearDraft();
    void updateEndDate();

    PlanEditorSetup m_setup;
    QString m_playerId;
    QString m_playerName;
    QDateTime m_startDate;
    bool m_quotaChecking = true;
    bool m_blocked = false;
    QString m_blockMessage;
    QString m_blockKey;
    qint64 m_blockMax = 0;
    bool m_busy = false;
    bool m_filling = false;  // texts set by a load do not each save the draft
    double m_scale = 0.0;
    bool m_tablet = false;

    AppBar* m_bar = nullptr;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_spinnerPage = nullptr;
    QWidget* m_lockPage = nullptr;
    QLabel* m_lockIcon = nullptr;
    QLabel* m_lockTitle = nullptr;
    QLabel* m_lockText = nullptr;
    QPushButton* m_lockBack = nullptr;
    QWidget* m_formPage = nullptr;
    QWidget* m_form = nullptr;
    QVBoxLayout* m_formColumn = nullptr;
    int m_rowsIndex = 0;  // where the rows go in the form's column
    QPushButton* m_copyLast = nullptr;
    QWidget* m_durationBox = nullptr;
    QLabel* m_durationLabel = nullptr;
    QLineEdit* m_duration = nullptr;
    QLabel* m_endDate = nullptr;
    QPushButton* m_add = nullptr;
    QLabel* m_notesLabel = nullptr;
    QPlainTextEdit* m_notes = nullptr;
    QPushButton* m_save = nullptr;
};

}  // namespace nutrition
}  // namespace torvel
