#pragma once
// The page that shows an exercise video. The desktop build does not play video itself: it shows a notice
// and one button that hands the video to the system's own player (a local file, a web address, or the
// local copy of a file-store address). Addresses from stored documents reach only web pages and video
// files; anything else is refused with the same failure message as a launch that did not work.

#include <qcoro/qcorotask.h>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;

namespace torvel {

// Why a file that came with a stored address (a file: link, a file-store copy) must not be handed to the
// desktop: it is no regular file, or not a video (a program, a launcher entry, a script). Empty when it
// may be opened.
QString videoFileRefusal(const QString& path);

class SmartVideoPlayer : public QWidget {
    Q_OBJECT
  public:
    // Written in Arabic; shown in the user's language (its translation holds this text exactly).
    static constexpr const char* kFailureMessage = "تعذر تشغيل الفيديو، تأكد من وجود مشغل فيديو في جهازك";
    static QString failureMessage();
    static constexpr int kFailureDurationMs = 4000;

    SmartVideoPlayer(std::optional<QString> videoUrl, std::optional<QString> localFile,
                     QWidget* parent = nullptr);

    void setScale(double scale);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void retranslate();
    QCoro::Task<> launchExternal();
    // Opens the target; throws with the reason when it cannot be opened.
    QCoro::Task<> openTarget();
    void applyScale();

    std::optional<QString> m_videoUrl;
    std::optional<QString> m_localFile;
    QLabel* m_icon = nullptr;
    QLabel* m_notice = nullptr;
    QPushButton* m_button = nullptr;
    double m_scale = 1.0;
};

class VideoPlayerScreen : public QWidget {
    Q_OBJECT
  public:
    VideoPlayerScreen(std::optional<QString> videoUrl, QString title, std::optional<QString> localFile,
                      QWidget* parent = nullptr);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void applyScale();

    QString m_title;
    QLabel* m_titleLabel = nullptr;
    SmartVideoPlayer* m_player = nullptr;
    double m_scale = 1.0;
};

}  // namespace torvel
