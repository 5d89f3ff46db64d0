#pragma once
// The coach's editor for one exercise of his library: name, notes, the one muscle it trains (shown on the
// body chart) and an optional video, uploaded from a file or given as a web link.

#include <qcoro/qcorotask.h>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "platform/plugins/cloud_store/client/document_store.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QFrame;

namespace bodychart {
class BodyChart;
}

namespace torvel {
class AppBar;
namespace kit {
class GlyphLabel;
}  // namespace kit
}  // namespace torvel

namespace torvel::training {

class AddExerciseScreen : public QWidget {
    Q_OBJECT
  public:
    // A new exercise.
    explicit AddExerciseScreen(QWidget* parent = nullptr);
    // An existing exercise, with its document's data.
    AddExerciseScreen(QString exerciseId, cloud::EncodableMap exerciseData, QWidget* parent = nullptr);

    // Where a picked video comes from; the desktop's file dialog unless a test sets another.
    using VideoPicker = std::function<QCoro::Task<QString>()>;
    static void setVideoPicker(VideoPicker picker);

    bool isEditMode() const { return m_exerciseId.has_value(); }
    bool isSaving() const { return m_isSaving; }
    QSet<QString> selectedMuscles() const { return m_selectedMuscles; }
    bool showsBackView() const;
    QString pickedVideo() const { return m_pickedVideo; }

    void selectMuscle(const QString& key);
    QCoro::Task<> pickVideo();
    QCoro::Task<> saveExercise();

    // Shows how far the video's upload is (0 to 100). An upload runs only inside a save, so the save
    // button looks busy meanwhile; public so that the screen's pictures can show it.
    void showUploadProgress(int percent);
    bool showsUploadProgress() const;

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void build();
    void setView(bool back);
    void previewVideo();
    QCoro::Task<std::optional<QString>> uploadVideo(QString uploaderUid, QString name);
    void hideUploadProgress();
    // The refusal of a video file that is too large to upload, or an empty text for one that fits.
    QString tooLargeRefusal(const QString& file) const;
    void updateVideoSection();
    void updateChips();
    void updateSaveButton();
    void retranslate();

    std::optional<QString> m_exerciseId;
    cloud::EncodableMap m_exerciseData;
    std::optional<QString> m_storedVideoUrl;
    QSet<QString> m_selectedMuscles;
    QString m_pickedVideo;
    bool m_isSaving = false;
    double m_scale = 1.0;

    AppBar* m_bar = nullptr;
    QLabel* m_nameLabel = nullptr;
    QLineEdit* m_name = nullptr;
    QLabel* m_nameError = nullptr;
    QFrame* m_videoBox = nullptr;
    QLabel* m_videoHeading = nullptr;
    kit::GlyphLabel* m_videoStatusLine = nullptr;
    QLabel* m_videoStatus = nullptr;  // the line's text
    QPushButton* m_pickButton = nullptr;
    QLabel* m_or = nullptr;
    QLabel* m_linkLabel = nullptr;
    QLineEdit* m_link = nullptr;
    QPushButton* m_previewButton = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_progressText = nullptr;
    int m_uploadPercent = 0;
    QLabel* m_notesLabel = nullptr;
    QPlainTextEdit* m_notes = nullptr;
    QLabel* m_muscleHeading = nullptr;
    QPushButton* m_frontButton = nullptr;
    QPushButton* m_backButton = nullptr;
    bodychart::BodyChart* m_chart = nullptr;
    QList<QPushButton*> m_chips;
    QPushButton* m_save = nullptr;
};

}  // namespace torvel::training
