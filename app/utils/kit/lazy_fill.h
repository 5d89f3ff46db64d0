#pragma once
// Builds the entries of a long list only as they come near the view: those in view and one screenful below
// it. The list says how many entries it has and builds (and places) one when asked; the filler asks for the
// next ones whenever the view scrolls or its range changes, until the scroll area's content reaches one
// screenful below what is in view.

#include <QObject>
#include <functional>

class QScrollArea;
class QWidget;

namespace torvel::kit {

// Whether the reader of `scroll` is within `margin` pixels of the end of its content, or the content is too
// short to scroll at all: the moment a paged list reads its next page. The extent comes from the content's
// own layout: the scroll bar's range follows it only after the next layout pass, and a stale range of 0
// would load a page the reader has not come near.
bool nearContentEnd(const QScrollArea* scroll, int margin);

class LazyFill : public QObject {
    Q_OBJECT
  public:
    // `build(index)` builds entry `index`, places it in the scroll area's content and returns it (nullptr
    // when the entry takes no room).
    LazyFill(QScrollArea* scroll, std::function<QWidget*(int index)> build, QObject* parent);

    // Starts over with `count` entries, none built.
    void reset(int count);
    // Entries were appended (a next page): those built stay.
    void setCount(int count);
    // The scale of the page: before it is laid out its view counts as a screenful of a small window.
    void setScale(double scale) { m_scale = scale; }

    int count() const { return m_count; }
    // How many entries are built so far: always the first ones, in order.
    int built() const { return m_built; }
    bool allBuilt() const { return m_built >= m_count; }

    // Builds the next entries until they reach one screenful below what is in view.
    void fillAhead();

  private:
    // The height the scroll area's content takes with the entries built so far.
    int contentHeight() const;

    QScrollArea* m_scroll;
    std::function<QWidget*(int)> m_build;
    int m_count = 0;
    int m_built = 0;
    double m_scale = 1.0;
    bool m_filling = false;
};

}  // namespace torvel::kit
