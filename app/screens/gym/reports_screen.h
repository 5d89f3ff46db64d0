#pragma once
// The gym owner's reports tab: the gym's players, courses, diet or supplement plans in a chosen period,
// narrowed by status, branch and coach, page after page, with a PDF summary of the same selection.
// The drop-downs take effect at the next search; a search keeps its filters for all its pages.

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <vector>

#include "app/screens/gym/report_pages.h"

class QComboBox;
class QFrame;
class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace torvel {

class Spinner;

class ReportsScreen : public QWidget {
    Q_OBJECT
  public:
    explicit ReportsScreen(QString gymId, QWidget* parent = nullptr);
    ~ReportsScreen() override;

    // What the tab shows, for tests and pictures.
    bool initialDataLoaded() const { return m_initialLoaded; }
    bool isLoading() const { return m_loading || m_loadingMore; }
    bool isMakingPdf() const { return m_makingPdf; }
    bool hasMore() const { return m_pager.hasMore(); }
    QStringList resultIds() const;
    const gym::ReportFilters& filters() const { return m_filters; }
    void setDateRange(const QDateTime& start, const QDateTime& end);
    // Runs a search as the search button does.
    void search() { generateReport(); }

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QCoro::Task<> loadInitialData();
    void generateReport();
    QCoro::Task<> fetchData(bool more);
    void fetchNextBatch();
    QCoro::Task<> downloadSummaryReport();
    QCoro::Task<> pickRange();

    void fillBranches();
    void fillCoaches();
    void refreshResults();
    // Removes every result row, leaving the trailing stretch.
    void clearRows();
    QWidget* buildRow(const cloud::DocumentSnapshot& document);
    QString coachName(const QString& id) const;
    void showOverlay(bool shown);
    void applyScale();
    void retranslate();

    QString m_gymId;
    gym::ReportFilters m_filters;
    gym::ReportPager m_pager;
    QStringList m_branches;
    QList<gym::ReportCoach> m_coaches;
    std::vector<cloud::DocumentSnapshot> m_results;
    QString m_logoUrl;
    QString m_brandName = QStringLiteral("النادي");
    bool m_initialLoaded = false;
    bool m_loading = false;
    bool m_loadingMore = false;
    bool m_makingPdf = false;
    double m_scale = 1.0;

    QWidget* m_content = nullptr;
    QGridLayout* m_filtersGrid = nullptr;
    QLabel* m_typeLabel = nullptr;
    QLabel* m_statusLabel = nullptr;
    QLabel* m_branchLabel = nullptr;
    QLabel* m_coachLabel = nullptr;
    QComboBox* m_type = nullptr;
    QComboBox* m_status = nullptr;
    QComboBox* m_branch = nullptr;
    QComboBox* m_coach = nullptr;
    QPushButton* m_range = nullptr;
    QPushButton* m_search = nullptr;
    QPushButton* m_pdf = nullptr;
    Spinner* m_pdfSpinner = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_empty = nullptr;
    QScrollArea* m_list = nullptr;
    QWidget* m_rows = nullptr;
    QVBoxLayout* m_rowsColumn = nullptr;
    QWidget* m_moreRow = nullptr;
    QWidget* m_overlay = nullptr;
    QLabel* m_overlayText = nullptr;
};

}  // namespace torvel
