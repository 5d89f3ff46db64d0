#pragma once
// The super administrator's form for registering a gym (or an independent trainer) and for changing one:
// brand, type, feature switches with the coverage of member messaging, quotas (when creating), brand
// colours and logo, the owner's name, e-mail, phone and sign-in account, and the branches.
//
// In edit mode the record handed in is only a preview: the stored gym is read again, and saving stays
// blocked (with an error and a retry) until that read has succeeded, so a preview's defaults never widen
// the stored switches, coverage or coaches' permissions. The stored values fill only the fields the user
// has not touched yet.

#include <qcoro/qcorotask.h>
#include <QColor>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/utils/stored_images.h"

#include "app/models/tenant_model.h"
#include "app/utils/app_icons.h"
#include "platform/toolkit/dialogs.h"

class QAbstractButton;
class QCheckBox;
class QColorDialog;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace torvel {

class AdminService;
class AppBar;
class GymLogoView;
class Spinner;

// "0x" and the colour's ARGB value as eight lower-case hexadecimal digits.
QString colorToHex(const QColor& color);

// The texts the form validates, and the fixed field messages it answers (empty when the field passes).
struct TenantFormTexts {
    QString brandName;
    QString ownerName;
    QString email;
    QString password;
    QString phone;
};
struct TenantFormErrors {
    QString brandName;
    QString ownerName;
    QString email;
    QString password;
    QString phone;
    bool ok() const {
        return brandName.isEmpty() && ownerName.isEmpty() && email.isEmpty() && password.isEmpty() &&
               phone.isEmpty();
    }
};
// The password is judged as it will be sent, trimmed: at least 6 characters when creating; when editing,
// empty (no new account) or at least 6.
TenantFormErrors validateTenantForm(const TenantFormTexts& texts, bool editMode);

// What `allowedCrmBranches` stores: empty with messaging off, ["All"] for all branches, else the chosen.
QStringList crmCoverage(bool messaging, bool allBranches, const QStringList& chosen);

// Pick a colour: hue, saturation and value with transparency, starting at the tile's colour.
class ColorPickerDialog : public platform::toolkit::OverlayDialog {
    Q_OBJECT
  public:
    ColorPickerDialog(QWidget* parent, const QColor& initial, double scale);
    QColor color() const;
    void setColor(const QColor& color);
    QPushButton* okButton() const { return m_ok; }

  private:
    QColorDialog* m_picker = nullptr;
    QPushButton* m_ok = nullptr;
};

class AddTenantScreen : public QWidget {
    Q_OBJECT
  public:
    explicit AddTenantScreen(std::optional<models::TenantModel> tenantToEdit = std::nullopt,
                             QWidget* parent = nullptr);
    ~AddTenantScreen() override;

    enum class StoredState { NotNeeded, Loading, Loaded, Failed };
    StoredState storedState() const { return m_storedState; }
    bool isBusy() const { return m_busy; }
    bool isEditMode() const { return m_edit.has_value(); }

    // Where the logo comes from; tests put a file in place of the system's file dialog.
    using ImagePicker = std::function<QString(QWidget* parent)>;
    static void setImagePicker(ImagePicker picker);

    // The five brand colours in form order: primary, cards, background, text, sub-text.
    QColor colorAt(int index) const { return m_colors[index]; }
    void setColorAt(int index, const QColor& color);
    const QStringList& branches() const { return m_branches; }
    const QStringList& chosenBranches() const { return m_chosen; }

    // Re-reads the stored gym (edit mode); also the retry of a failed read.
    QCoro::Task<> fetchLatestTenantData();

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void fillDataFromModel(const models::TenantModel& tenant, bool keepTouched);
    QCoro::Task<> pickImage();
    void addBranch();
    void removeBranch(int index);
    QWidget* buildColorPickerTile(int index);
    QWidget* buildQuotaField(QLineEdit* field, QLabel* label, app_icons::Glyph glyph);
    QWidget* buildSwitch(QCheckBox* toggle, QLabel* title, QLabel* subtitle);
    QWidget* buildTextField(QLineEdit* field, QLabel* label, QLabel* error, QLabel* help = nullptr,
                            QToolButton* trailing = nullptr);
    QLabel* heading(const QString& name);
    QCoro::Task<> submit();
    void setBusy(bool busy);
    void retranslate();
    // Runs `apply` now and again at every new scale: each part of the form registers its sizes here.
    void onScale(std::function<void(double scale)> apply);
    // Every size at `scale`; called whenever the window's scale changes.
    void applyScale(double scale);
    void showEye();
    void refreshBranches();
    void refreshCoverage();
    void refreshLogo();
    void refreshStoredBanner();
    void touch(const QString& field) { m_touched.insert(field); }
    void showFieldErrors(const TenantFormErrors& errors);

    std::optional<models::TenantModel> m_edit;
    std::shared_ptr<AdminService> m_service;
    StoredState m_storedState = StoredState::NotNeeded;
    QSet<QString> m_touched;
    double m_scale = 1.0;
    std::vector<std::function<void(double)>> m_scaled;
    bool m_busy = false;
    bool m_passwordHidden = true;

    QStringList m_branches;
    QStringList m_chosen;
    bool m_allBranches = true;
    QString m_pickedLogo;
    std::optional<QString> m_currentLogo;
    QColor m_colors[5];

    AppBar* m_bar = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_form = nullptr;
    QVBoxLayout* m_column = nullptr;
    QFrame* m_storedBanner = nullptr;
    QLabel* m_storedText = nullptr;
    QPushButton* m_retry = nullptr;
    GymLogoView* m_logo = nullptr;
    QHash<QString, QLabel*> m_texts;  // every label whose text follows the language, by its key name
    QLineEdit* m_brandName = nullptr;
    QComboBox* m_type = nullptr;
    QCheckBox* m_messaging = nullptr;
    QCheckBox* m_workouts = nullptr;
    QCheckBox* m_diets = nullptr;
    QCheckBox* m_supplements = nullptr;
    QWidget* m_coverage = nullptr;
    QRadioButton* m_coverAll = nullptr;
    QRadioButton* m_coverChosen = nullptr;
    QFrame* m_chosenBox = nullptr;
    QVBoxLayout* m_chosenList = nullptr;
    QLineEdit* m_quota[3] = {};
    QWidget* m_quotaBox[3] = {};
    QFrame* m_colorSwatch[5] = {};
    QLineEdit* m_ownerName = nullptr;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_password = nullptr;
    QToolButton* m_eye = nullptr;
    QLineEdit* m_phone = nullptr;
    QLabel* m_errors[5] = {};  // brand, owner, e-mail, password, phone
    QLineEdit* m_newBranch = nullptr;
    QToolButton* m_addBranch = nullptr;
    QVBoxLayout* m_branchList = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
    Spinner* m_spinner = nullptr;
    QPointer<ColorPickerDialog> m_colorDialog;
};

}  // namespace torvel
