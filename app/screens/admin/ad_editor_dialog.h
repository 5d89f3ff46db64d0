#pragma once
// The dialog that creates or edits an advertisement: title, picture (when editing), link, priority,
// period, audience (gym, branch, age and weight bounds, goal) and push options (body and send times). It
// edits a copy of the screen's form, which the screen takes back when the dialog is confirmed.

#include <qcoro/qcorotask.h>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "app/models/ad_model.h"
#include "app/screens/admin/ad_form.h"
#include "platform/toolkit/dialogs.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace torvel {

struct GymChoice {
    std::optional<QString> id;  // none: every gym
    QString label;
};

class AdEditorDialog : public platform::toolkit::OverlayDialog {
    Q_OBJECT
  public:
    // The branches of a gym, or nothing when they could not be read.
    using BranchLoader = std::function<QCoro::Task<std::optional<QStringList>>(QString tenantId)>;
    // Answers a picked image file, or nothing.
    using ImagePicker = std::function<QCoro::Task<QString>()>;

    AdEditorDialog(QWidget* parent, ads::AdForm form, QList<GymChoice> gyms,
                   std::optional<models::AdModel> editing, double scale);

    void setBranchLoader(BranchLoader loader) { m_loadBranches = std::move(loader); }
    void setImagePicker(ImagePicker picker) { m_pickImage = std::move(picker); }
    QString pickedFile() const { return m_pickedFile; }
    const ads::AdForm& form() const { return m_form; }

    // Redraws every choice from the form.
    void refresh();

    // The controls, for the screen's tests.
    QLineEdit* titleField() const { return m_title; }
    QLineEdit* linkField() const { return m_link; }
    QLineEdit* priorityField() const { return m_priority; }
    QLineEdit* boundField(int which) const { return m_bounds[which]; }  // min age, max age, min/max weight
    QComboBox* gymChoice() const { return m_gym; }
    QComboBox* branchChoice() const { return m_branch; }
    QComboBox* goalChoice() const { return m_goal; }
    QCheckBox* pushSwitch() const { return m_push; }
    QPlainTextEdit* bodyField() const { return m_body; }
    QPushButton* periodButton() const { return m_period; }
    QPushButton* addTimeButton() const { return m_addTime; }
    QWidget* sendTimesBox() const { return m_times; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }

    QCoro::Task<> pickDateRange();
    QCoro::Task<> pickTime();
    QCoro::Task<> chooseGym(int index);
    QCoro::Task<> pickImage();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void build();
    void retranslate();
    void refreshTimes();
    void placeColumn();
    QLabel* heading(const char* key);

    ads::AdForm m_form;
    QList<GymChoice> m_gyms;
    std::optional<models::AdModel> m_editing;
    BranchLoader m_loadBranches;
    ImagePicker m_pickImage;
    QString m_pickedFile;

    QVBoxLayout* m_column = nullptr;
    QLabel* m_titleText = nullptr;
    QWidget* m_preview = nullptr;
    QLineEdit* m_title = nullptr;
    QLineEdit* m_link = nullptr;
    QLineEdit* m_priority = nullptr;
    QLineEdit* m_bounds[4] = {};
    QLabel* m_periodLabel = nullptr;
    QPushButton* m_period = nullptr;
    QComboBox* m_gym = nullptr;
    QWidget* m_branchRow = nullptr;
    QComboBox* m_branch = nullptr;
    QComboBox* m_goal = nullptr;
    QCheckBox* m_push = nullptr;
    QLabel* m_pushSubtitle = nullptr;
    QWidget* m_pushBox = nullptr;
    QPlainTextEdit* m_body = nullptr;
    QPushButton* m_addTime = nullptr;
    QWidget* m_times = nullptr;
    QPushButton* m_confirm = nullptr;
    QPushButton* m_cancel = nullptr;
    QList<std::pair<QWidget*, const char*>> m_labels;  // widgets whose text is a translation key
};

}  // namespace torvel
