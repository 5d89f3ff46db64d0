#pragma once
// The player's own profile: his photo, name, e-mail and body figures live from his document, the figure
// dialogs (range-checked, each write awaited before it reports success), the photo sheet, the archives of
// finished plans, the language, the password, the developer's contacts, the privacy page, sign-out and the
// deletion of the own account after the password is confirmed again.

#include <qcoro/qcorotask.h>
#include <QWidget>

#include "app/screens/player/player_rules.h"
#include "platform/plugins/cloud_store/client/document_store.h"

class QLabel;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

namespace torvel {

class PlayerProfileTab : public QWidget {
    Q_OBJECT
  public:
    explicit PlayerProfileTab(QString playerId, QWidget* parent = nullptr);

    // Writes one figure from what was typed; answers whether it was stored. An unreadable or out-of-range
    // value and a refused write are shown as messages.
    QCoro::Task<bool> saveFigure(player::Figure figure, QString typed);
    // The deletion of the own account once `password` is confirmed; answers whether it completed.
    QCoro::Task<bool> deleteAccountWithPassword(QString password);
    QCoro::Task<> uploadPhoto(QString localFile);
    QCoro::Task<> deleteProfileImage(QString address);
    QCoro::Task<> logout();

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void onPlayer(const cloud::DocumentSnapshot& snapshot);
    void rebuild();
    QWidget* buildContent(double scale);
    void showFigureDialog(player::Figure figure);
    void showImageOptions();
    void showLanguageOptions();
    void showChangePasswordDialog();
    void showDeveloperInfo();
    void launchPrivacyPolicy();
    QCoro::Task<> deleteAccount();
    QString figureText(const char* key) const;

    QString m_playerId;
    cloud::ListenerRegistration m_view;
    bool m_loaded = false;
    bool m_exists = false;
    player::EncodableMap m_data;
    QPixmap m_photo;
    QString m_photoUrl;
    double m_builtScale = 0.0;

    QVBoxLayout* m_column = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_pageColumn = nullptr;  // capped in width on wide windows
    void fitWidth();
};

}  // namespace torvel
