#pragma once
// The coach's form for a new player (with his sign-in account, created on a temporary instance so that
// the coach stays signed in) and for correcting an existing one. After a new player is stored, his
// credentials are shown once, in a dialog from which the coach copies them or sends a sign-in note.

#include <qcoro/qcorotask.h>
#include <QMap>
#include <QWidget>
#include <optional>

#include "app/models/player_model.h"
#include "platform/toolkit/dialogs.h"

class QBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace torvel {

class AppBar;

// The new credentials, shown once. The password shows here and nowhere else: the chat and text-message
// notes carry the e-mail and how to sign in, and the copy button puts the full text on the clipboard
// for one minute.
class PlayerCredentialDialog : public platform::toolkit::OverlayDialog {
    Q_OBJECT
  public:
    PlayerCredentialDialog(QWidget* parent, QString name, QString email, QString password, QString phone,
                           double scale);

  public slots:
    // Only the done button closes it: Escape is ignored, so the credentials are not lost by accident.
    void reject() override {}

  private:
    QString m_name;
    QString m_email;
    QString m_password;
    QString m_phone;
};

class AddPlayerScreen : public QWidget {
    Q_OBJECT
  public:
    explicit AddPlayerScreen(std::optional<models::PlayerModel> player = std::nullopt,
                             QWidget* parent = nullptr);

    // The top bar takes the colour of the home of the role that opened the page.
    void setBarColor(const QColor& color);
    QColor barColor() const;

    bool isEditMode() const { return m_player.has_value(); }
    bool isBusy() const { return m_busy; }

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void retranslate();
    void applyScale();
    void autoCompleteEmailDomain();
    QCoro::Task<> pickProfileImage();
    QCoro::Task<> submit();
    void setBusy(bool busy);
    void showErrors(const QMap<QString, QString>& errors);
    void showAvatar();

    std::optional<models::PlayerModel> m_player;
    QString m_pickedImage;
    std::optional<QString> m_existingPhoto;
    bool m_busy = false;
    bool m_passwordVisible = false;
    double m_scale = 0.0;
    bool m_tablet = false;

    AppBar* m_bar = nullptr;
    QLabel* m_avatar = nullptr;
    QToolButton* m_camera = nullptr;
    QLabel* m_loginHeading = nullptr;
    QLabel* m_personalHeading = nullptr;
    QLabel* m_notesHeading = nullptr;
    QMap<QString, QLineEdit*> m_fields;
    QMap<QString, QLabel*> m_errors;
    QMap<QString, QLabel*> m_labels;
    QToolButton* m_eye = nullptr;
    QComboBox* m_goal = nullptr;
    QLabel* m_goalLabel = nullptr;
    QPlainTextEdit* m_notes = nullptr;
    QPushButton* m_save = nullptr;
    QWidget* m_spinner = nullptr;
    QBoxLayout* m_loginRow = nullptr;
    QBoxLayout* m_personalRow = nullptr;
};

}  // namespace torvel
