#pragma once
// The gym owner's member messaging: target lists of members (all active members, or those whose course,
// diet or supplement plan has run out), narrowed by the branches the gym may message and by a branch, and
// a personalised message to each of them by push, chat, text message or call.
//
// Target lists are numbered: a list built before the latest choice never replaces the latest one. A push
// run takes the list and the message as they stand when it starts and keeps the choices disabled until it
// ends; the attached picture stays in the file store while delivered messages point at it, and a run that
// delivers nothing removes it again.

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "app/screens/gym/gym_widgets.h"
#include "app/screens/gym/member_messaging.h"
#include "platform/plugins/cloud_store/client/document_store.h"

class QComboBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace torvel {

class AppBar;
class Spinner;

class CommunicationScreen : public QWidget {
    Q_OBJECT
  public:
    explicit CommunicationScreen(QString gymId, QWidget* parent = nullptr);
    ~CommunicationScreen() override;

    // What the page holds, for tests and pictures.
    bool isLoading() const { return m_loading; }
    bool isSending() const { return m_sending; }
    double progress() const { return m_progress; }
    QStringList targetIds() const;
    QString listKey() const { return m_listKey; }
    QString messageText() const;
    QString imageFile() const { return m_imageFile; }
    const QByteArray& imageBytes() const { return m_imageBytes; }
    // The download address of the picture of the last run, empty without one.
    QString lastImageAddress() const { return m_lastImageAddress; }
    // The delivered and failed counts of the last finished run.
    QPair<int, int> lastResult() const { return m_lastResult; }
    // Every progress value of the current or last run, in order.
    const QList<double>& progressSteps() const { return m_progressSteps; }

    void chooseList(const QString& listKey);
    void chooseBranch(const QString& branch);
    void setMessageText(const QString& text);

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QCoro::Task<> loadInitialData();
    QCoro::Task<> generateTargetList();
    void updateMessageTemplate();
    QCoro::Task<> pickImage();
    QCoro::Task<QString> uploadImageToStorage(QByteArray bytes);
    QCoro::Task<> sendPushNotificationToFilteredPlayers();
    void launchApp(const QString& mode, const QString& phone, const QString& message);
    // A member card's action: its label and the icon `icon` paints, in the shade of `color` that reads on
    // the button's wash over the card.
    QPushButton* buildActionButton(QWidget* parent, const char* name, const QString& label,
                                   const QColor& color, const std::function<QIcon(const QColor&, int)>& icon,
                                   std::function<void()> action);

    QString memberText(const cloud::EncodableMap& member, const QString& message) const;
    QString coachNameOf(const cloud::EncodableMap& member) const;
    void buildTemplates();
    void refreshState();
    void refreshMembers();
    void showMoreMembers();
    QWidget* buildMemberCard(const cloud::DocumentSnapshot& member);
    void showThumbnail();
    void showResultDialog(const gym::PushTally& tally);
    void applyScale();
    void applyDirection();
    void retranslate();

    QString m_gymId;
    QString m_listKey = QStringLiteral("active_all");
    QString m_branchFilter = QStringLiteral("all");
    QStringList m_branches;
    QStringList m_coverage;
    QHash<QString, QString> m_coachBranches;
    QHash<QString, QString> m_coachNames;
    QString m_brandName = QStringLiteral("النادي");
    gym::BrandColors m_colors = gym::BrandColors::defaults();
    std::vector<cloud::DocumentSnapshot> m_targets;
    QHash<QString, QString> m_templates;
    bool m_loading = false;
    bool m_sending = false;
    double m_progress = 0.0;
    int m_build = 0;
    QString m_imageFile;
    QByteArray m_imageBytes;  // the picked picture as it is uploaded
    QString m_lastImageAddress;
    QPair<int, int> m_lastResult{0, 0};
    QList<double> m_progressSteps;
    int m_shownCards = 0;
    double m_scale = 1.0;

    AppBar* m_bar = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_page = nullptr;
    QFrame* m_card = nullptr;
    QLabel* m_heading = nullptr;
    QLabel* m_listLabel = nullptr;
    QLabel* m_branchLabel = nullptr;
    QComboBox* m_list = nullptr;
    QComboBox* m_branch = nullptr;
    QLabel* m_messageLabel = nullptr;
    QPlainTextEdit* m_message = nullptr;
    QToolButton* m_reset = nullptr;
    QPushButton* m_attach = nullptr;
    QWidget* m_thumbnail = nullptr;
    QLabel* m_thumbnailImage = nullptr;
    QToolButton* m_removeImage = nullptr;
    QLabel* m_placeholders = nullptr;
    QLabel* m_shortcuts = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_progressText = nullptr;
    QPushButton* m_refresh = nullptr;
    QPushButton* m_send = nullptr;
    QLabel* m_countBar = nullptr;
    Spinner* m_listSpinner = nullptr;
    QWidget* m_noMatch = nullptr;
    QLabel* m_noMatchIcon = nullptr;
    QLabel* m_noMatchText = nullptr;
    QWidget* m_members = nullptr;
    QVBoxLayout* m_membersColumn = nullptr;
};

}  // namespace torvel
