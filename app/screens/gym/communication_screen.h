#pragma once
// The gym owner's member messaging: target lists of members and personalised messages to them.

#include <QString>
#include <QWidget>

namespace torvel {

class CommunicationScreen : public QWidget {
    Q_OBJECT
  public:
    explicit CommunicationScreen(QString gymId, QWidget* parent = nullptr);

  private:
    QString m_gymId;
};

}  // namespace torvel
