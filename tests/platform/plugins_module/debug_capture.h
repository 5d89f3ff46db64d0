#pragma once
// Collects what the code under test writes to the debug output while the object lives.

#include <QList>
#include <QString>
#include <QtGlobal>

namespace testing_support {

class DebugCapture {
  public:
    DebugCapture() {
        lines().clear();
        m_previous = qInstallMessageHandler(&DebugCapture::collect);
    }
    ~DebugCapture() { qInstallMessageHandler(m_previous); }
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;

    static QList<QString>& lines() {
        static QList<QString> collected;
        return collected;
    }

  private:
    static void collect(QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtDebugMsg)
            lines().append(message);
    }

    QtMessageHandler m_previous = nullptr;
};

}  // namespace testing_support
