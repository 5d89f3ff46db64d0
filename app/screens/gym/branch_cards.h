#pragma once
// The cards of a branch's page. A coach card shows the coach's status switch, phone, details page, edit
// form and the transfer-and-delete; a player card opens the player's read-only page.

#include <qcoro/qcorotask.h>
#include <QColor>
#include <QPointer>
#include <QString>

#include "app/utils/tappable_frame.h"
#include "platform/plugins/cloud_store/client/document_store.h"
#include "platform/toolkit/dialogs.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace platform::toolkit {
class MessageBar;
class Navigator;
}  // namespace platform::toolkit

namespace torvel {

// The question before a coach is deleted: which coach of the branch takes over his players and plans.
class TransferDeleteDialog : public platform::toolkit::OverlayDialog {
    Q_OBJECT
  public:
    TransferDeleteDialog(QWidget* parent, const QString& coachName,
                         const std::vector<cloud::DocumentSnapshot>& candidates, double scale);

    QComboBox* coachChoice() const { return m_choice; }
    QPushButton* confirmButton() const { return m_confirm; }
    QString chosenCoachId() const { return m_chosen; }

  private:
    QComboBox* m_choice = nullptr;
    QPushButton* m_confirm = nullptr;
    QString m_chosen;
};

class BranchCoachCard : public TappableFrame {
    Q_OBJECT
  public:
    BranchCoachCard(const cloud::DocumentSnapshot& coachDoc, const QColor& themeColor, double scale,
                    const QString& branch, const QString& tenantId, QWidget* parent = nullptr);

    QString coachId() const { return m_coachId; }
    QCheckBox* statusSwitch() const { return m_switch; }
    QPointer<TransferDeleteDialog> transferDialog() const { return m_dialog; }

    // Reads the candidates and shows the transfer dialog.
    QCoro::Task<> showTransferAndDeleteDialog(QString coachId, QString coachName, QString profileUrl);

  private:
    QCoro::Task<> setActive(bool active);
    // Runs on its own: the card may be gone by the time the owner confirms, or before the transfer ends.
    static QCoro::Task<> executeTransferAndDelete(QPointer<platform::toolkit::Navigator> navigator,
                                                  QPointer<platform::toolkit::MessageBar> bar, double scale,
                                                  QString oldCoachId, QString newCoachId, QString profileUrl);
    void openDetails();
    void openEditor();

    cloud::DocumentSnapshot m_doc;
    QString m_coachId;
    QColor m_theme;
    double m_scale;
    QString m_branch;
    QString m_tenantId;
    QCheckBox* m_switch = nullptr;
    QPointer<TransferDeleteDialog> m_dialog;
};

class BranchPlayerCard : public TappableFrame {
    Q_OBJECT
  public:
    BranchPlayerCard(const cloud::DocumentSnapshot& playerDoc, const QColor& themeColor,
                     const QColor& accentColor, double scale, QWidget* parent = nullptr);

  private:
    void openProfile();

    cloud::DocumentSnapshot m_doc;
};

}  // namespace torvel
