#pragma once
// Pictures named by an address: the file store's own addresses are read from their local copy, web
// addresses (http, https) are fetched over the network through a disk cache shared by every view. Any other
// address never loads.

#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <functional>

namespace torvel {

// Loads the picture at `url` and calls `done` on the UI thread with it, or with a null pixmap when it could
// not be loaded. `done` is not called once `context` is gone.
void loadImage(QObject* context, const QString& url, std::function<void(const QPixmap&)> done);

// The pictures of a list's rows, each address loaded once. A model asks `picture()` while painting and
// repaints its rows when `arrived` names their address.
class ImageCache : public QObject {
    Q_OBJECT
  public:
    enum class State { Loading, Loaded, Failed };

    using QObject::QObject;

    // The picture when it has arrived; otherwise starts loading it (once) and answers a null pixmap.
    QPixmap picture(const QString& url);
    State state(const QString& url) const;

  signals:
    void arrived(const QString& url);

  private:
    QHash<QString, QPixmap> m_pictures;
    QHash<QString, State> m_states;
};

}  // namespace torvel
