#pragma once
// The bottom navigation bar of a home screen: a white bar of entries, each an icon above its label (so the
// pair stays together in either direction), the selected entry in the brand's shade that reads on white
// and the others in a readable grey. Floating messages sit above it instead of covering it.

#include <QColor>
#include <QFrame>
#include <QIcon>
#include <QList>
#include <QStringList>
#include <functional>

class QToolButton;

namespace torvel::kit {

class BottomNav : public QFrame {
    Q_OBJECT
  public:
    // Paints an entry's icon in `color` at `size` pixels.
    using IconPainter = std::function<QIcon(const QColor& color, int size)>;

    // The bar's object name is `objectName`.
    BottomNav(const QString& objectName, QWidget* parent);

    // Adds an entry whose button is named `objectName`.
    QToolButton* addEntry(const QString& objectName, IconPainter icon);
    // The labels of the entries, in their order.
    void setLabels(const QStringList& labels);
    // Marks entry `index` as selected and paints the bar in `accent` at `scale`.
    void select(int index, const QColor& accent, double scale);
    int selected() const { return m_selected; }

  signals:
    // An entry was tapped.
    void chosen(int index);

  private:
    QList<QToolButton*> m_entries;
    QList<IconPainter> m_icons;
    int m_selected = 0;
};

}  // namespace torvel::kit
