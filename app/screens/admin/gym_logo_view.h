#pragma once
// A round picture of a gym's logo: a local file, a stored logo loaded from its address (the file store's
// own addresses through its client, other addresses over the network with a disk cache), or a painted
// placeholder on a tinted disc while there is no picture.

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "app/utils/app_icons.h"

namespace torvel {

class GymLogoView : public QWidget {
    Q_OBJECT
  public:
    GymLogoView(int diameter, app_icons::Glyph placeholder, QWidget* parent = nullptr);

    void setDiameter(int diameter);
    void setPlaceholderColors(const QColor& disc, const QColor& glyph);
    void showFile(const QString& localFile);
    void showAddress(const QString& url);
    void clear();
    bool hasPicture() const { return !m_picture.isNull(); }
    // A small round badge (an edit pencil) at the bottom corner while a picture is shown.
    void setEditBadge(bool enabled);

    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

  signals:
    void clicked();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void setPicture(const QPixmap& picture);

    int m_diameter;
    app_icons::Glyph m_placeholder;
    QColor m_disc;
    QColor m_glyph;
    QPixmap m_picture;
    QString m_address;
    bool m_editBadge = false;
};

}  // namespace torvel
