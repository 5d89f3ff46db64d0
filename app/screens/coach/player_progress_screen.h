#pragma once
// A player's progress photos: a live grid of reports (photo, note, date), newest first. The coach adds a
// report (picture and note), views one large with zoom, and deletes one with its picture.

#include <qcoro/qcorotask.h>
#include <QWidget>
#include <optional>

#include "platform/plugins/cloud_store/client/document_store.h"

class QGridLayout;
class QLabel;
class QScrollArea;
class QStackedWidget;

namespace torvel {

class AppBar;
namespace kit {
class FloatingButton;
}

// The photo of a report, re-encoded as JPEG at quality 50 within 800 × 800 pixels; throws when the file
// is no readable picture.
QByteArray progressPhotoJpeg(const QString& localFile);

// Adds a report: uploads the photo under "players_progress/<player>_<ms>.jpg", then writes the document;
// when the document cannot be written, the uploaded photo is deleted again. Throws on failure.
QCoro::Task<> addProgressReport(QString playerId, QString localFile, QString note);
// Deletes the report's document first, then (only then) its photo when the file store holds it. Throws
// when the document cannot be deleted; a photo that cannot be deleted is logged.
QCoro::Task<> deleteProgressReport(QString playerId, QString reportId, QString imageUrl);

class PlayerProgressScreen : public QWidget {
    Q_OBJECT
  public:
    explicit PlayerProgressScreen(QString playerId, QWidget* parent = nullptr);

    // The top bar takes the colour of the home of the role that opened the page.
    void setBarColor(const QColor& color);
    QColor barColor() const;

    bool isUploading() const { return m_uploading; }

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void retranslate();
    void applyScale();
    void rebuildGrid();
    QCoro::Task<> uploadImage();
    void viewReport(const QString& imageUrl, const QString& note, std::optional<QDateTime> time);
    QCoro::Task<> deleteReport(QString reportId, QString imageUrl);
    void setUploading(bool uploading);

    QString m_playerId;
    bool m_uploading = false;
    double m_scale = 0.0;
    int m_columns = 0;
    std::optional<std::vector<cloud::DocumentSnapshot>> m_reports;
    cloud::ListenerRegistration m_listener;

    AppBar* m_bar = nullptr;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_empty = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_gridHolder = nullptr;
    QGridLayout* m_grid = nullptr;
    kit::FloatingButton* m_add = nullptr;
};

}  // namespace torvel
