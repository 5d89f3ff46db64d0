#pragma once
// The billing tab of the super administrator's home: the administrator chooses a gym, optionally a branch
// and a coach, a period of whole days and a unit price per kind of plan; the tab counts the training
// programs, diet plans and supplement plans whose start date lies in the period, shows the bill with its
// total and builds an invoice text for a chat service.
//
// The period runs from the first chosen day at 00:00 up to, but not including, 00:00 of the day after the
// last chosen day, so the whole last day counts. A bill for one branch without a chosen coach counts the
// plans of that branch's coaches only.

#include <qcoro/qcorotask.h>
#include <QDate>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <vector>

#include "platform/plugins/cloud_store/client/document_store.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace torvel {

// The bounds of a period of whole days as ISO texts of local time: `from` is the first day at 00:00
// (included), `until` is 00:00 of the day after the last day (excluded).
struct BillingPeriod {
    QString from;
    QString until;
};
BillingPeriod billingPeriod(const QDate& firstDay, const QDate& lastDay);

// Whose plans a bill counts: one coach; else the listed coaches of one branch (none listed counts
// nothing); else the whole gym.
struct BillingScope {
    QString tenantId;
    std::optional<QString> branch;
    QStringList branchCoachIds;
    std::optional<QString> coachId;
};

struct BillCounts {
    std::int64_t programs = 0;
    std::int64_t diets = 0;
    std::int64_t supplements = 0;
    bool operator==(const BillCounts&) const = default;
};

// The server-side counts of one collection's plans of the scope whose `startDate` lies in the period.
// Branch coaches go into membership filters of at most 10 ids each, and the parts are added up.
QCoro::Task<std::int64_t> countPlans(std::string collection, BillingScope scope, BillingPeriod period);
QCoro::Task<BillCounts> countBill(BillingScope scope, BillingPeriod period);

// One coach of the coach drop-down.
struct CoachEntry {
    QString id;
    QString name;  // empty when the document has none
};
// The coaches of a gym, of one branch when `branch` is given, in the order the store returns them.
QCoro::Task<std::vector<CoachEntry>> fetchCoaches(QString tenantId, std::optional<QString> branch);

// The coach list of the current choice. Every request takes a ticket; only the answer to the latest
// ticket lands in the list, so a late answer for an earlier gym or branch is dropped.
class CoachListState {
  public:
    int request() { return ++m_latest; }
    bool deliver(int ticket, std::vector<CoachEntry> coaches);
    bool isLatest(int ticket) const { return ticket == m_latest; }
    const std::vector<CoachEntry>& coaches() const { return m_coaches; }
    void clear() { m_coaches.clear(); }

  private:
    int m_latest = 0;
    std::vector<CoachEntry> m_coaches;
};

// A typed unit price: every "," removed, then a decimal number; anything else is 0.
double parsePrice(const QString& text);
// An amount with thousands grouped in the current locale, rounded to a whole number.
QString formatAmount(double amount);

class AdminReportsScreen : public QWidget {
    Q_OBJECT
  public:
    explicit AdminReportsScreen(QWidget* parent = nullptr);
    ~AdminReportsScreen() override;

    BillCounts counts() const { return m_counts; }
    bool billShown() const { return m_billShown; }
    // The invoice text of the current choices, counts and prices.
    QString invoiceText() const;
    const CoachListState& coachList() const { return m_coachList; }

  signals:
    void billCalculated();
    void coachesLoaded();

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void retranslate();
    void applyScale();
    void onTenantChosen(int index);
    void onBranchChosen(int index);
    void onCoachChosen(int index);
    QCoro::Task<> selectDateRange();
    void showRange();
    void hideBill();
    void fillBranches();
    void fillCoaches();
    void updateBill();
    QCoro::Task<> fetchCoachList();
    QCoro::Task<> calculateBill();
    void shareInvoice();
    double amount(std::int64_t count, const QLineEdit* price) const;
    QString calculateTotal() const;

    std::vector<cloud::DocumentSnapshot> m_tenants;
    std::optional<QString> m_tenantId;
    QString m_brandName;
    QStringList m_branches;
    std::optional<QString> m_branch;
    CoachListState m_coachList;
    std::optional<QString> m_coachId;
    QString m_coachName;
    BillCounts m_counts;
    bool m_busy = false;
    bool m_billShown = false;
    int m_calculation = 0;
    cloud::ListenerRegistration m_tenantQuery;

    QWidget* m_panel = nullptr;
    QLabel* m_title = nullptr;
    QProgressBar* m_tenantsLoading = nullptr;
    QComboBox* m_tenantBox = nullptr;
    QComboBox* m_branchBox = nullptr;
    QComboBox* m_coachBox = nullptr;
    QLabel* m_rangeTitle = nullptr;
    QDate m_firstDay;
    QDate m_lastDay;
    QPushButton* m_rangeButton = nullptr;
    QLabel* m_pricesTitle = nullptr;
    QLineEdit* m_programPrice = nullptr;
    QLineEdit* m_dietPrice = nullptr;
    QLineEdit* m_supplementPrice = nullptr;
    QLabel* m_programPriceLabel = nullptr;
    QLabel* m_dietPriceLabel = nullptr;
    QLabel* m_supplementPriceLabel = nullptr;
    QPushButton* m_calculate = nullptr;
    QFrame* m_bill = nullptr;
    QLabel* m_billTitle = nullptr;
    QLabel* m_programLine = nullptr;
    QLabel* m_dietLine = nullptr;
    QLabel* m_supplementLine = nullptr;
    QLabel* m_totalLine = nullptr;
    QPushButton* m_copy = nullptr;
};

}  // namespace torvel
