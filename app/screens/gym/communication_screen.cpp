/*
 * Builds the gym's messaging page: an audience card for choosing a list kind and a branch, editing
 * a templated message and attaching a picture, followed by the matching members as cards with
 * chat, SMS and call buttons. loadInitialData reads the gym's brand, colours and branches and the
 * gym's coaches, fills the branch choice and then runs generateTargetList. The resulting m_targets
 * feeds refreshMembers, refreshState and the push send. Each asynchronous step guards the screen
 * with a QPointer and stops if it is gone. m_loading and m_sending decide which controls are
 * enabled, and m_build discards stale list builds.
 */
#include "app/screens/gym/communication_screen.h"

#include <QBuffer>
#include <QComboBox>
#include <QDebug>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextOption>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <exception>

#include "app/screens/gym/gym_rules.h"
#include "app/screens/gym/member_messaging.h"
#include "app/services/refusal_text.h"
#include "app/utils/app_bar.h"
#include "app/utils/app_icons.h"
#include "app/utils/contact_links.h"
#include "app/utils/image_loader.h"
#include "app/utils/image_picker.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/drop_down.h"
#include "app/utils/kit/icon_text_button.h"
#include "app/utils/kit/line_icons.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/shown_label.h"
#include "app/utils/kit/styles.h"
#include "app/utils/responsive_layout.h"
#include "app/utils/spinner.h"
#include "app/utils/stored_images.h"
#include "platform/plugins/cloud_core/client/cloud_app.h"
#include "platform/plugins/cloud_storage/client/storage.h"
#include "platform/plugins/url_launcher_client/url_launcher.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/dialogs.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/message_bar.h"
#include "platform/toolkit/theme.h"

namespace torvel {

namespace toolkit = platform::toolkit;
using app_icons::Glyph;
using gym::alignWithPage;
using gym::textAt;
using gym::textListAt;

namespace {

// `color` at the opacity `opacity` painted over the opaque `base`: what a tonal button's wash shows.
QColor washOver(const QColor& base, const QColor& color, double opacity) {
    // A per-channel linear blend. White under pure red at 0.12 gives red 1.0 and green and blue
    // 0.88.
    return QColor::fromRgbF(base.redF() * (1 - opacity) + color.redF() * opacity,
                            base.greenF() * (1 - opacity) + color.greenF() * opacity,
                            base.blueF() * (1 - opacity) + color.blueF() * opacity);
}

// Member cards are built this many at a time; see showMoreMembers.
constexpr int kCardsPerStep = 30;
// The two arrays pair by index: kListKeys[i] is the value stored in the list choice and
// kListLabels[i] is its translation key. Both must keep the same order and length.
const char* const kListKeys[] = {"active_all", "course_expired", "diet_expired", "supplement_expired"};
const char* const kListLabels[] = {"opt_active_all", "opt_course_expired", "opt_diet_expired",
                                   "opt_supplement_expired"};

// A member without a name shows a fixed fallback word.
QString memberName(const cloud::EncodableMap& member) {
    const QString name = textAt(member, "name");
    return name.isEmpty() ? QStringLiteral("لاعب") : name;
}

// These wrappers take their arguments by value, so the path or query lives in the coroutine frame
// across the suspension.
QCoro::Task<cloud::DocumentSnapshot> readDocument(std::string path) {
    co_return co_await cloud::Store::instance().doc(path).get();
}

QCoro::Task<cloud::QuerySnapshot> readQuery(cloud::Query query) {
    co_return co_await query.get();
}

QCoro::Task<std::vector<cloud::DocumentSnapshot>> targetsFor(gym::Audience audience, QString listKey,
                                                             QString branch) {
    // The clock is read once, so the whole build is judged against a single instant.
    const QDateTime now = toolkit::Clock::now();
    co_return co_await gym::buildTargets(std::move(audience), std::move(listKey), std::move(branch), now);
}

QCoro::Task<> runGroups(QList<gym::PushMember> members, QString gymName, QString imageUrl,
                        std::shared_ptr<gym::PushTally> tally, std::function<void(int, int)> progress,
                        std::function<bool()> keepGoing) {
    co_await gym::sendInGroups(std::move(members), std::move(gymName), std::move(imageUrl), std::move(tally),
                               std::move(progress), std::move(keepGoing));
}

// Used for clean-up, where a failed removal must not interrupt the caller.
QCoro::Task<> removeQuietly(QString address) {
    try {
        co_await removeStoredImage(address);
    } catch (const std::exception&) {
    }
}

// A refresh arrow: most of a circle ending in an arrowhead.
void drawRefresh(QPainter& painter, const QColor&) {
    // Angles are in sixteenths of a degree: the arc starts at 60° and runs 290°, leaving a gap at
    // the upper right where the arrowhead polyline sits.
    painter.drawArc(QRectF(5, 5, 14, 14), 60 * 16, 290 * 16);
    painter.drawPolyline(QPolygonF({QPointF(14, 3), QPointF(18.5, 5.5), QPointF(15, 9.5)}));
}

// A speech bubble.
void drawChat(QPainter& painter, const QColor&) {
    QPainterPath bubble;
    // The bubble's body; the polyline below draws its tail from the lower edge.
    bubble.addRoundedRect(QRectF(3, 4, 18, 13), 4, 4);
    painter.drawPath(bubble);
    painter.drawPolyline(QPolygonF({QPointF(8, 17), QPointF(7, 21), QPointF(12, 17)}));
}

}  // namespace

CommunicationScreen::CommunicationScreen(QString gymId, QWidget* parent)
    : QWidget(parent), m_gymId(std::move(gymId)) {
    setObjectName(QStringLiteral("communicationScreen"));
    // The scale is read before any widget is sized, so the px() calls below use it.
    m_scale = ScaleContext::of(this).scale;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The bar starts in the default brand colour; loadInitialData recolours it once the gym is
    // read.
    m_bar = new AppBar(QString(), m_colors.primary, true, this);
    column->addWidget(m_bar);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("communicationScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    column->addWidget(m_scroll, 1);
    m_page = new QWidget;
    m_page->setObjectName(QStringLiteral("communicationPage"));
    m_scroll->setWidget(m_page);
    auto* page = new QVBoxLayout(m_page);

    // The audience card.
    m_card = new QFrame(m_page);
    m_card->setObjectName(QStringLiteral("audienceCard"));
    m_card->setAttribute(Qt::WA_StyledBackground, true);
    auto* card = new QVBoxLayout(m_card);
    m_heading = new QLabel(m_card);
    m_heading->setObjectName(QStringLiteral("audienceHeading"));
    card->addWidget(m_heading);
    auto* choices = new QGridLayout;
    m_listLabel = new QLabel(m_card);
    m_listLabel->setObjectName(QStringLiteral("listLabel"));
    m_branchLabel = new QLabel(m_card);
    m_branchLabel->setObjectName(QStringLiteral("branchLabel"));
    m_list = new kit::DropDown(m_card);
    m_list->setObjectName(QStringLiteral("listChoice"));
    m_branch = new kit::DropDown(m_card);
    m_branch->setObjectName(QStringLiteral("branchChoice"));
    // Both choices accept keyboard focus and size to at least eight characters.
    for (QComboBox* box : {m_list, m_branch}) {
        box->setFocusPolicy(Qt::StrongFocus);
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(8);
    }
    // Items carry the list key as data and empty text; retranslate fills in the labels by
    // position.
    for (const char* key : kListKeys)
        m_list->addItem(QString(), QString::fromLatin1(key));
    choices->addWidget(m_listLabel, 0, 0);
    choices->addWidget(m_branchLabel, 0, 1);
    choices->addWidget(m_list, 1, 0);
    choices->addWidget(m_branch, 1, 1);
    choices->setColumnStretch(0, 1);
    choices->setColumnStretch(1, 1);
    card->addLayout(choices);

    auto* messageHead = new QHBoxLayout;
    m_messageLabel = new QLabel(m_card);
    m_messageLabel->setObjectName(QStringLiteral("messageLabel"));
    m_reset = new QToolButton(m_card);
    m_reset->setObjectName(QStringLiteral("resetTemplateButton"));
    m_reset->setAutoRaise(true);
    messageHead->addWidget(m_messageLabel, 1);
    messageHead->addWidget(m_reset);
    card->addLayout(messageHead);
    m_message = new QPlainTextEdit(m_card);
    m_message->setObjectName(QStringLiteral("messageField"));
    m_message->setTabChangesFocus(true);
    card->addWidget(m_message);

    auto* imageRow = new QHBoxLayout;
    m_attach = new kit::IconTextButton(m_card);
    m_attach->setObjectName(QStringLiteral("attachImageButton"));
    imageRow->addWidget(m_attach);
    m_thumbnail = new QWidget(m_card);
    m_thumbnail->setObjectName(QStringLiteral("imageThumbnail"));
    auto* thumbRow = new QHBoxLayout(m_thumbnail);
    thumbRow->setContentsMargins(0, 0, 0, 0);
    m_thumbnailImage = new QLabel(m_thumbnail);
    m_removeImage = new QToolButton(m_thumbnail);
    m_removeImage->setObjectName(QStringLiteral("removeImageButton"));
    thumbRow->addWidget(m_thumbnailImage);
    thumbRow->addWidget(m_removeImage, 0, Qt::AlignTop);
    // Hidden until showThumbnail finds a picked file.
    m_thumbnail->hide();
    imageRow->addWidget(m_thumbnail);
    imageRow->addStretch();
    card->addLayout(imageRow);

    m_placeholders = new QLabel(m_card);
    m_placeholders->setObjectName(QStringLiteral("placeholdersText"));
    m_placeholders->setWordWrap(true);
    card->addWidget(m_placeholders);
    m_shortcuts = new QLabel(m_card);
    m_shortcuts->setObjectName(QStringLiteral("shortcutsLine"));
    m_shortcuts->setWordWrap(true);
    card->addWidget(m_shortcuts);

    m_progressBar = new QProgressBar(m_card);
    m_progressBar->setObjectName(QStringLiteral("sendProgress"));
    // The range 0..1000 gives per-mille steps; refreshState multiplies the fraction by 1000.
    m_progressBar->setRange(0, 1000);
    m_progressBar->setTextVisible(false);
    m_progressText = new QLabel(m_card);
    m_progressText->setObjectName(QStringLiteral("sendProgressText"));
    card->addWidget(m_progressBar);
    card->addWidget(m_progressText);

    m_refresh = new kit::IconTextButton(m_card);
    m_refresh->setObjectName(QStringLiteral("refreshListButton"));
    m_send = new kit::IconTextButton(m_card);
    m_send->setObjectName(QStringLiteral("sendButton"));
    card->addWidget(m_refresh);
    card->addWidget(m_send);
    page->addWidget(m_card);

    m_countBar = new QLabel(m_page);
    m_countBar->setObjectName(QStringLiteral("matchCount"));
    page->addWidget(m_countBar);
    m_listSpinner = new Spinner(m_colors.primary, kit::px(32, m_scale), m_page);
    page->addWidget(m_listSpinner, 0, Qt::AlignCenter);
    m_noMatch = new QWidget(m_page);
    m_noMatch->setObjectName(QStringLiteral("noMatch"));
    auto* noMatch = new QVBoxLayout(m_noMatch);
    m_noMatchIcon = new QLabel(m_noMatch);
    m_noMatchIcon->setAlignment(Qt::AlignCenter);
    m_noMatchText = new QLabel(m_noMatch);
    m_noMatchText->setAlignment(Qt::AlignCenter);
    m_noMatchText->setObjectName(QStringLiteral("noMatchText"));
    noMatch->addWidget(m_noMatchIcon);
    noMatch->addWidget(m_noMatchText);
    page->addWidget(m_noMatch);
    m_members = new QWidget(m_page);
    m_members->setObjectName(QStringLiteral("memberCards"));
    m_membersColumn = new QVBoxLayout(m_members);
    m_membersColumn->setContentsMargins(0, 0, 0, 0);
    page->addWidget(m_members);
    page->addStretch();

    // activated fires only on a user's choice, not on setCurrentIndex. chooseList and chooseBranch
    // can therefore set the index without looping back here.
    connect(m_list, &QComboBox::activated, this,
            [this](int index) { chooseList(m_list->itemData(index).toString()); });
    connect(m_branch, &QComboBox::activated, this, [this](int index) {
        const QVariant branch = m_branch->itemData(index);
        // The first branch item has no data and stands for all branches.
        chooseBranch(branch.isValid() ? branch.toString() : QStringLiteral("all"));
    });
    connect(m_reset, &QToolButton::clicked, this, &CommunicationScreen::updateMessageTemplate);
    connect(m_attach, &QPushButton::clicked, this, [this] { pickImage(); });
    // Both the file path and the encoded bytes are cleared, so nothing is uploaded.
    connect(m_removeImage, &QToolButton::clicked, this, [this] {
        m_imageFile.clear();
        m_imageBytes.clear();
        showThumbnail();
    });
    connect(m_refresh, &QPushButton::clicked, this, [this] { generateTargetList(); });
    connect(m_send, &QPushButton::clicked, this, [this] { sendPushNotificationToFilteredPlayers(); });
    // The next step of cards loads when the view is within 300 scaled pixels of the bottom.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (m_scroll->verticalScrollBar()->maximum() - value < kit::px(300, m_scale))
            showMoreMembers();
    });

    // Templates are built before retranslate and refreshState so that an empty message already
    // holds the first list's text.
    buildTemplates();
    applyScale();
    retranslate();
    applyDirection();
    refreshState();
    // The returned task is not awaited; the constructor returns while the gym is read.
    loadInitialData();
}

CommunicationScreen::~CommunicationScreen() = default;

QCoro::Task<> CommunicationScreen::loadInitialData() {
    QPointer<CommunicationScreen> self(this);
    m_loading = true;
    refreshState();
    // The gym document is read directly by its path under tenants.
    const std::string gymPath = "tenants/" + m_gymId.toStdString();
    const std::string gymId = m_gymId.toStdString();
    try {
        const cloud::DocumentSnapshot gym = co_await readDocument(gymPath);
        // The screen may have been destroyed while the read was pending; no member may be touched
        // then.
        if (!self)
            co_return;
        // Without a gym document, brand, branches, coverage and colours keep the values they held
        // before.
        if (gym.exists) {
            const QString brand = textAt(gym.data, "brandName");
            m_brandName = brand.isEmpty() ? QStringLiteral("النادي") : brand;
            m_coverage = textListAt(gym.data, "allowedCrmBranches");
            // offeredBranches combines the gym's branch list with allowedCrmBranches; the result
            // fills the branch choice.
            m_branches = gym::offeredBranches(textListAt(gym.data, "branches"), m_coverage);
            m_branchFilter = QStringLiteral("all");
            m_colors = gym::BrandColors::fromGym(gym.data);
        }
        // All coaches of the gym, whatever their branch. Their branches shape the audience, and
        // their names and branches label the member cards.
        const cloud::Query coachQuery =
            cloud::Store::instance()
                .collection("users")
                .where("tenantId", cloud::Op::Equal, cloud::EncodableValue(gymId))
                .where("role", cloud::Op::Equal, cloud::EncodableValue(std::string("coach")));
        const cloud::QuerySnapshot coaches = co_await readQuery(coachQuery);
        if (!self)
            co_return;
        for (const auto& coach : coaches.documents) {
            const QString id = QString::fromStdString(coach.id);
            // A coach without a branch maps to an empty string. That differs from an unknown
            // coach, which shows a fixed fallback on the card.
            m_coachBranches.insert(id, textAt(coach.data, "branch"));
            const QString name = textAt(coach.data, "name");
            m_coachNames.insert(id, name.isEmpty() ? QStringLiteral("الكابتن") : name);
        }
    } catch (const std::exception& error) {
        qDebug().noquote() << QStringLiteral("Error loading data: ") + QString::fromUtf8(error.what());
        if (self) {
            m_loading = false;
            refreshState();
        }
        co_return;
    }
    // The branch choice is rebuilt: a data-less first item for all branches, then one item per
    // branch with its name as data.
    m_branch->clear();
    m_branch->addItem(toolkit::tr(QStringLiteral("opt_all_branches")));
    for (const QString& branch : m_branches)
        m_branch->addItem(branch, branch);
    m_bar->setBackground(m_colors.primary);
    m_listSpinner->setColor(m_colors.primary);
    applyScale();
    co_await generateTargetList();
}

// Each build takes a number. If the branch is switched twice quickly, builds 4 and 5 both run, and
// only 5, still equal to m_build, writes m_targets; build 4's result is dropped.
QCoro::Task<> CommunicationScreen::generateTargetList() {
    QPointer<CommunicationScreen> self(this);
    // Each build has its number; only the latest one may set the list and end the loading.
    const int number = ++m_build;
    m_loading = true;
    // Clearing targets first removes the old cards and shows the spinner while the query runs.
    m_targets.clear();
    refreshMembers();
    refreshState();
    // The audience is a local copy, so filter changes during the query do not affect this build.
    gym::Audience audience{m_gymId, m_coverage, m_coachBranches};
    std::vector<cloud::DocumentSnapshot> targets;
    try {
        targets = co_await targetsFor(audience, m_listKey, m_branchFilter);
    } catch (const std::exception& error) {
        qDebug().noquote() << QStringLiteral("Error generating list: ") + QString::fromUtf8(error.what());
        // A failed build counts as an empty list rather than keeping earlier results.
        targets.clear();
    }
    // A stale build also leaves m_loading alone, since the newer build will clear it.
    if (!self || number != m_build)
        co_return;
    m_targets = std::move(targets);
    m_loading = false;
    refreshMembers();
    refreshState();
}

void CommunicationScreen::chooseList(const QString& listKey) {
    // Ignored during a send, so a run's audience cannot change midway.
    if (m_sending)
        return;
    m_listKey = listKey;
    // findData returns -1 for an unknown key, and the clamp then selects the first item.
    m_list->setCurrentIndex(std::max(0, m_list->findData(listKey)));
    // Switching lists replaces the message with that list's template, discarding edits.
    updateMessageTemplate();
    generateTargetList();
}

void CommunicationScreen::chooseBranch(const QString& branch) {
    if (m_sending)
        return;
    m_branchFilter = branch;
    // "all" maps to the data-less first item.
    const int index = branch == QStringLiteral("all") ? 0 : m_branch->findData(branch);
    m_branch->setCurrentIndex(std::max(0, index));
    generateTargetList();
}

void CommunicationScreen::setMessageText(const QString& text) {
    m_message->setPlainText(text);
}

QString CommunicationScreen::messageText() const {
    return m_message->toPlainText();
}

QStringList CommunicationScreen::targetIds() const {
    QStringList ids;
    for (const auto& member : m_targets)
        ids << QString::fromStdString(member.id);
    return ids;
}

// Templates come from the translation keys template_<list key>. The message is filled only when
// empty, so typed text survives a language change.
void CommunicationScreen::buildTemplates() {
    m_templates.clear();
    for (const char* key : kListKeys)
        m_templates.insert(QString::fromLatin1(key),
                           toolkit::tr(QStringLiteral("template_") + QString::fromLatin1(key)));
    if (m_message->toPlainText().isEmpty())
        m_message->setPlainText(m_templates.value(m_listKey));
}

// Overwrites the message with the current list's template. Used by the reset button and by list
// changes.
void CommunicationScreen::updateMessageTemplate() {
    if (m_templates.contains(m_listKey))
        m_message->setPlainText(m_templates.value(m_listKey));
}

QString CommunicationScreen::coachNameOf(const cloud::EncodableMap& member) const {
    // Members whose coach id is unknown get a fixed fallback title.
    return m_coachNames.value(textAt(member, "coachId"), QStringLiteral("الكابتن"));
}

QString CommunicationScreen::memberText(const cloud::EncodableMap& member, const QString& message) const {
    // personalise fills the message's placeholders with the member's name, the coach's name and
    // the brand name.
    return gym::personalise(message, memberName(member), coachNameOf(member), m_brandName);
}

QCoro::Task<> CommunicationScreen::pickImage() {
    QPointer<CommunicationScreen> self(this);
    const QString title = toolkit::tr(QStringLiteral("btn_attach_image"));
    const QString picked = co_await pickImageFile(this, title);
    // The picker returns an empty path when cancelled, and the screen may be gone by the time it
    // returns.
    if (!self || picked.isEmpty())
        co_return;
    // The picture goes out at most 700 pixels wide, as a JPEG of quality 70.
    QImageReader reader(picked);
    // Applies the file's orientation tag, so the picture is upright.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        co_return;
    if (image.width() > 700)
        image = image.scaledToWidth(700, Qt::SmoothTransformation);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Converted to RGB888 before JPEG encoding, which drops any alpha channel.
    image.convertToFormat(QImage::Format_RGB888).save(&buffer, "JPEG", 70);
    // The size check is on the encoded bytes. A refused picture leaves any earlier attachment in
    // place.
    if (!gym::imageSizeAccepted(bytes.size())) {
        toolkit::MessageBar::show(this, toolkit::MessageKind::Warning,
                                  toolkit::tr(QStringLiteral("msg_image_large")));
        co_return;
    }
    m_imageBytes = bytes;
    m_imageFile = picked;
    showThumbnail();
}

QCoro::Task<QString> CommunicationScreen::uploadImageToStorage(QByteArray bytes) {
    // An empty string means no image, both here and when the upload fails below.
    if (bytes.isEmpty())
        co_return QString();
    // The gym in the name is what lets its owner store it.
    const QString path =
        QStringLiteral("notifications/%1_%2.jpg").arg(m_gymId).arg(toolkit::Clock::now().toMSecsSinceEpoch());
    const cloud::StorageReference reference = cloud::Storage::instance().ref(path);
    const QString type = QStringLiteral("image/jpeg");
    try {
        co_await reference.putData(bytes, type);
        // This download address is what the messages carry.
        const QString address = co_await reference.downloadUrl();
        co_return address;
    } catch (const std::exception& error) {
        qDebug().noquote() << QStringLiteral("Upload Error: ") + QString::fromUtf8(error.what());
    }
    co_return QString();
}

QCoro::Task<> CommunicationScreen::sendPushNotificationToFilteredPlayers() {
    // Refused with no targets, during a run, or while a list is loading.
    if (m_targets.empty() || m_sending || m_loading)
        co_return;
    const QString message = m_message->toPlainText();
    // A message of only whitespace counts as empty.
    if (message.trimmed().isEmpty()) {
        toolkit::MessageBar::show(this, toolkit::MessageKind::Warning,
                                  toolkit::tr(QStringLiteral("msg_write_message_content")));
        co_return;
    }
    QPointer<CommunicationScreen> self(this);
    // The run's members and texts are fixed now; the choices stay disabled until it ends.
    QList<gym::PushMember> members;
    for (const auto& target : m_targets)
        members << gym::PushMember{textAt(target.data, "fcm_token"), memberText(target.data, message)};
    const QString gymName = m_brandName;
    // From here, refreshState keeps the inputs locked until m_sending is reset.
    m_sending = true;
    m_progress = 0.0;
    m_progressSteps.clear();
    refreshState();

    const QByteArray imageBytes = m_imageBytes;
    const QString imageUrl = co_await uploadImageToStorage(imageBytes);
    // If the screen closed during the upload, no message will point at the picture, so it is
    // deleted.
    if (!self) {
        if (!imageUrl.isEmpty())
            co_await removeQuietly(imageUrl);
        co_return;
    }
    m_lastImageAddress = imageUrl;
    // The tally is shared with sendInGroups, so its counts are still readable after the screen is
    // destroyed and still decide the picture's clean-up.
    auto tally = std::make_shared<gym::PushTally>();
    // Progress is handled divided by total. 45 of 120 gives 0.375, which shows as 375 on the bar
    // and 37 percent. Every step is appended to m_progressSteps.
    const std::function<void(int, int)> progress = [self](int handled, int total) {
        if (!self)
            return;
        self->m_progress = static_cast<double>(handled) / static_cast<double>(total);
        self->m_progressSteps << self->m_progress;
        self->refreshState();
    };
    // Stops further groups once the screen is destroyed.
    const std::function<bool()> keepGoing = [self] { return !self.isNull(); };
    QString failure;
    try {
        co_await runGroups(members, gymName, imageUrl, tally, progress, keepGoing);
    } catch (const std::exception& error) {
        qDebug().noquote() << "The messages could not be sent: " + QString::fromUtf8(error.what());
        // refusalText turns the error into the text shown to the user.
        failure = refusalText(error);
    }
    // The picture stays while a delivered message points at it; a run that delivered nothing removes it.
    if (!imageUrl.isEmpty() && tally->success == 0)
        co_await removeQuietly(imageUrl);
    // The picture clean-up above runs even when the screen is gone; everything below needs the
    // screen.
    if (!self)
        co_return;
    m_sending = false;
    // After a failure the attachment stays for another attempt; only a completed run clears it
    // below.
    if (!failure.isEmpty()) {
        toolkit::MessageBar::show(
            this, toolkit::MessageKind::Error,
            toolkit::tr(QStringLiteral("error_prefix")).trimmed() + QLatin1Char(' ') + failure);
        refreshState();
        co_return;
    }
    // The delivered and failed counts of the finished run.
    m_lastResult = {tally->success, tally->failure};
    m_imageFile.clear();
    m_imageBytes.clear();
    showThumbnail();
    refreshState();
    // A page already closing (hidden, not yet deleted) shows no dialog over the page below.
    if (isVisible())
        showResultDialog(*tally);
}

void CommunicationScreen::showResultDialog(const gym::PushTally& tally) {
    auto* dialog = new toolkit::OverlayDialog(this, m_scale);
    dialog->setObjectName(QStringLiteral("sendResultDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The title says how the run went, in the colour of that outcome, readable on the dialog's card.
    const gym::SendOutcome outcome = gym::outcomeOf(tally);
    const auto& scheme = toolkit::Theme::colors();
    QColor tone = scheme.success;
    QString titleKey = QStringLiteral("title_send_complete");
    Glyph glyph = Glyph::Verified;
    if (outcome == gym::SendOutcome::Partial) {
        tone = scheme.warning;
        titleKey = QStringLiteral("title_send_partial");
        glyph = Glyph::Bell;
    } else if (outcome == gym::SendOutcome::Failed) {
        tone = scheme.error;
        titleKey = QStringLiteral("title_send_failed");
        glyph = Glyph::Close;
    }
    // The tone is adjusted to a shade that reads on the dialog's surface.
    tone = kit::readableOn(scheme.surface, tone);
    auto* heading = new QHBoxLayout;
    auto* icon = new QLabel(dialog->card());
    icon->setObjectName(QStringLiteral("sendResultIcon"));
    icon->setPixmap(app_icons::glyph(glyph, tone, kit::px(24, m_scale), devicePixelRatioF()));
    heading->addWidget(icon);
    auto* title = new QLabel(toolkit::tr(titleKey), dialog->card());
    title->setObjectName(QStringLiteral("sendResultTitle"));
    title->setWordWrap(true);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPixelSize(kit::px(20, m_scale));
    title->setFont(bold);
    kit::setTextColor(title, tone);
    heading->addWidget(title, 1);
    dialog->cardLayout()->addLayout(heading);
    auto* text = new QLabel(
        toolkit::tr(QStringLiteral("msg_send_result"),
                    {{QStringLiteral("success"), tally.success}, {QStringLiteral("fail"), tally.failure}}),
        dialog->card());
    text->setObjectName(QStringLiteral("sendResultText"));
    text->setWordWrap(true);
    dialog->cardLayout()->addWidget(text);
    const QStringList reasons = gym::failureReasons(tally);
    if (!reasons.isEmpty()) {
        auto* why = new QLabel(reasons.join(QLatin1Char('\n')), dialog->card());
        why->setObjectName(QStringLiteral("sendResultReasons"));
        // Reasons are shown as plain text, so their content is never read as markup.
        why->setTextFormat(Qt::PlainText);
        why->setWordWrap(true);
        kit::setTextColor(why, kit::readableOn(scheme.surface, scheme.onSurfaceVariant));
        dialog->cardLayout()->addWidget(why);
    }
    auto* ok = new QPushButton(kit::shownLabel(toolkit::tr(QStringLiteral("btn_ok"))), dialog->card());
    ok->setObjectName(QStringLiteral("sendResultOk"));
    ok->setStyleSheet(kit::textButtonStyle(kit::blue(700), m_scale));
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->setButtons({ok});
    dialog->open();
}

// Every mode reports a failed launch the same way, naming the mode. An unknown mode returns
// without any message.
void CommunicationScreen::launchApp(const QString& mode, const QString& phone, const QString& message) {
    if (phone.isEmpty()) {
        toolkit::MessageBar::show(this, toolkit::MessageKind::Error,
                                  toolkit::tr(QStringLiteral("msg_no_phone")) + QStringLiteral(" ❌"));
        return;
    }
    bool opened = false;
    if (mode == QStringLiteral("whatsapp")) {
        const auto& app = cloud::CloudApp::instance();
        // The configured click-to-chat address is tried first. The chat app's own scheme is tried
        // only if that fails, a scheme is configured, and the phone has dial digits.
        opened = launchChat(app.option(QStringLiteral("chat.clickToChatAddress")), phone, message);
        const QString scheme = app.option(QStringLiteral("chat.scheme"));
        if (!opened && !scheme.isEmpty() && !dialDigits(phone).isEmpty()) {
            // The chat application's own link, opened only with its own scheme.
            QUrl link(scheme);
            QUrlQuery query;
            query.addQueryItem(QStringLiteral("phone"), dialDigits(phone));
            query.addQueryItem(QStringLiteral("text"), QString::fromLatin1(QUrl::toPercentEncoding(message)));
            link.setQuery(query);
            // The launch counts as opened only when the link has a scheme and the launcher reports
            // it can open it, limited to that same scheme.
            opened = !link.scheme().isEmpty() &&
                     platform::plugins::UrlLauncher::canLaunch(link, QStringList{link.scheme()});
            if (opened)  // handed over; the desktop answers later
                platform::plugins::UrlLauncher::launch(link, QStringList{link.scheme()});
        }
    } else if (mode == QStringLiteral("sms")) {
        opened = launchSms(phone, message);
    } else if (mode == QStringLiteral("call")) {
        opened = launchTel(phone);
    } else {
        return;
    }
    if (!opened)
        toolkit::MessageBar::show(
            this, toolkit::MessageKind::Error,
            toolkit::tr(QStringLiteral("msg_app_not_installed"), {{QStringLiteral("type"), mode}}));
}

// The action is connected with this screen as context, so it stops firing once the screen is
// destroyed.
QPushButton* CommunicationScreen::buildActionButton(QWidget* parent, const char* name, const QString& label,
                                                    const QColor& color,
                                                    const std::function<QIcon(const QColor&, int)>& icon,
                                                    std::function<void()> action) {
    // A faint wash of its colour over the card: text and icon take the shade of that colour that reads on
    // what is painted behind them.
    QColor ink = kit::readableOn(washOver(m_colors.card, color, 0.12), color);
    // A second pass adjusts against the wash of the adjusted ink itself, because changing the ink
    // changes the wash behind it.
    ink = kit::readableOn(washOver(m_colors.card, ink, 0.12), ink);
    auto* button = new kit::IconTextButton(label, parent);
    button->setTextColor(ink);
    button->setObjectName(QString::fromLatin1(name));
    button->setStyleSheet(kit::tonalButtonStyle(ink, m_scale));
    button->setMinimumHeight(kit::px(36, m_scale));
    const int side = kit::px(18, m_scale);
    button->setIcon(icon(ink, side));
    button->setIconSize(QSize(side, side));
    connect(button, &QPushButton::clicked, this, std::move(action));
    return button;
}

// The single place that turns m_loading, m_sending and m_targets into control states. Sending
// locks the inputs, while loading or sending blocks refresh and send. The send button appears only
// when there are targets, and its label carries their count.
void CommunicationScreen::refreshState() {
    const bool busy = m_loading || m_sending;
    m_list->setEnabled(!m_sending);
    m_branch->setEnabled(!m_sending);
    m_message->setReadOnly(m_sending);
    m_reset->setEnabled(!m_sending);
    m_attach->setEnabled(!m_sending);
    m_removeImage->setEnabled(!m_sending);
    m_refresh->setEnabled(!busy);
    m_send->setVisible(!m_targets.empty());
    m_send->setEnabled(!busy);
    kit::setShownText(m_send, toolkit::tr(QStringLiteral("btn_send_notification"),
                                          {{QStringLiteral("count"), static_cast<int>(m_targets.size())}}));
    m_progressBar->setVisible(m_sending);
    m_progressText->setVisible(m_sending);
    // m_progress 0.375 sets the bar to 375 of 1000 and the text to 37 percent.
    m_progressBar->setValue(static_cast<int>(m_progress * 1000));
    m_progressText->setText(toolkit::tr(QStringLiteral("msg_sending_progress"),
                                        {{QStringLiteral("percent"), static_cast<int>(m_progress * 100)}}));
    m_countBar->setText(m_loading ? toolkit::tr(QStringLiteral("msg_searching"))
                                  : toolkit::trCount(QStringLiteral("msg_match_count"),
                                                     static_cast<qint64>(m_targets.size())));
    m_listSpinner->setVisible(m_loading);
    // Exactly one of spinner, no-match view and cards is visible at any time.
    m_noMatch->setVisible(!m_loading && m_targets.empty());
    m_members->setVisible(!m_loading && !m_targets.empty());
}

// Deletes every card and its layout item, then builds the first step again. Called on list,
// language and direction changes.
void CommunicationScreen::refreshMembers() {
    while (QLayoutItem* item = m_membersColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_shownCards = 0;
    showMoreMembers();
}

void CommunicationScreen::showMoreMembers() {
    // Cards are made a step at a time as the page is scrolled, so a long list costs nothing until seen.
    const int until = std::min(static_cast<int>(m_targets.size()), m_shownCards + kCardsPerStep);
    for (; m_shownCards < until; ++m_shownCards)
        m_membersColumn->addWidget(buildMemberCard(m_targets[static_cast<std::size_t>(m_shownCards)]));
}

QWidget* CommunicationScreen::buildMemberCard(const cloud::DocumentSnapshot& member) {
    auto* card = new QFrame(m_members);
    card->setObjectName(QStringLiteral("memberCard"));
    card->setProperty("memberId", QString::fromStdString(member.id));
    card->setAttribute(Qt::WA_StyledBackground, true);
    card->setStyleSheet(kit::cardStyle(QStringLiteral("memberCard"),
                                       kit::CardLook{m_colors.card, kit::grey(300), 12, 1}, m_scale));
    auto* column = new QVBoxLayout(card);
    const int pad = kit::space(3, m_scale);
    column->setContentsMargins(pad, pad, pad, pad);
    auto* top = new QHBoxLayout;
    auto* avatar = new QLabel(card);
    const int size = kit::px(44, m_scale);
    avatar->setFixedSize(size, size);
    // A person glyph on a disc is shown first; a profile photo, if there is one, replaces it once
    // loaded.
    avatar->setPixmap(
        kit::glyphOnDisc(m_colors.primary, size, devicePixelRatioF(), [this](int side, qreal ratio) {
            return app_icons::glyph(Glyph::Person, m_colors.primary, side, ratio);
        }));
    const QString photo = textAt(member.data, "profileUrl");
    if (!photo.isEmpty()) {
        // The label may be deleted before the photo arrives, since cards are rebuilt often, so the
        // callback checks a guarded pointer.
        QPointer<QLabel> view(avatar);
        loadImage(avatar, photo, [view, size](const QPixmap& picture) {
            if (view && !picture.isNull())
                view->setPixmap(
                    picture.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
        });
    }
    top->addWidget(avatar, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    auto* name = new QLabel(memberName(member.data), card);
    name->setObjectName(QStringLiteral("memberName"));
    alignWithPage(name);
    QFont bold = name->font();
    bold.setBold(true);
    bold.setPixelSize(kit::px(16, m_scale));
    name->setFont(bold);
    kit::setTextColor(name, m_colors.onCard(m_colors.text));
    texts->addWidget(name);
    const QString phone = textAt(member.data, "phone");
    auto* phoneLabel = new QLabel(card);
    phoneLabel->setObjectName(QStringLiteral("memberPhone"));
    alignWithPage(phoneLabel);
    // A number reads left to right inside Arabic too.
    phoneLabel->setText(phone.isEmpty() ? toolkit::tr(QStringLiteral("msg_no_phone"))
                                        : QChar(0x2066) + phone + QChar(0x2069));
    kit::setTextColor(phoneLabel, m_colors.onCard(m_colors.subText));
    texts->addWidget(phoneLabel);
    const QString coachId = textAt(member.data, "coachId");
    // A member whose coach was not loaded shows a fixed fallback branch; a known coach without a
    // branch shows an empty one.
    const QString branch =
        m_coachBranches.contains(coachId) ? m_coachBranches.value(coachId) : QStringLiteral("غير محدد");
    auto* where = new QLabel(branch + QStringLiteral(" • ") + coachNameOf(member.data), card);
    where->setObjectName(QStringLiteral("memberBranch"));
    alignWithPage(where);
    kit::setTextColor(where, m_colors.onCard(m_colors.subText));
    texts->addWidget(where);
    top->addLayout(texts, 1);
    column->addLayout(top);

    auto* actions = new QHBoxLayout;
    // The member's data and phone are copied into each action, so a click never reads m_targets.
    const cloud::EncodableMap data = member.data;
    QPointer<CommunicationScreen> self(this);
    actions->addWidget(buildActionButton(
        card, "chatButton", toolkit::tr(QStringLiteral("btn_whatsapp")), kit::green(800),
        [](const QColor& ink, int side) { return kit::lineIconSet(ink, side, drawChat); },
        [self, data, phone] {
            // The text is personalised at click time from the current message, so edits made after
            // the card was built are used.
            if (self)
                self->launchApp(QStringLiteral("whatsapp"), phone,
                                self->memberText(data, self->messageText()));
        }));
    actions->addWidget(buildActionButton(
        card, "smsButton", toolkit::tr(QStringLiteral("btn_sms")), kit::blue(800),
        [](const QColor& ink, int side) { return app_icons::icon(Glyph::Mail, ink, side); },
        [self, data, phone] {
            if (self)
                self->launchApp(QStringLiteral("sms"), phone, self->memberText(data, self->messageText()));
        }));
    actions->addWidget(buildActionButton(
        card, "callButton", toolkit::tr(QStringLiteral("btn_call")), kit::orange(900),
        [](const QColor& ink, int side) { return app_icons::icon(Glyph::Phone, ink, side); },
        [self, phone] {
            if (self)
                self->launchApp(QStringLiteral("call"), phone, QString());
        }));
    column->addLayout(actions);
    return card;
}

void CommunicationScreen::showThumbnail() {
    // The thumbnail shows only while a file is picked.
    m_thumbnail->setVisible(!m_imageFile.isEmpty());
    if (m_imageFile.isEmpty())
        return;
    const int side = kit::px(64, m_scale);
    // The picture is reloaded from its file path each time; an unreadable file gives an empty
    // thumbnail.
    QPixmap picture(m_imageFile);
    m_thumbnailImage->setPixmap(
        picture.isNull() ? QPixmap()
                         : picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// Recomputes every size and colour from the current scale and the brand colours. Called at
// construction, on each resize, and after the gym loads.
void CommunicationScreen::applyScale() {
    const ScaleContext context = ScaleContext::of(this);
    m_scale = context.scale;
    m_bar->applyScale(m_scale);
    // Past 900 pixels of context width, side margins keep the content about 900 wide: a 1300-wide
    // screen adds 200 on each side.
    const int side = context.width > 900 ? std::max(0, static_cast<int>((width() - 900) / 2)) : 0;
    const int pad = kit::space(4, m_scale);
    m_page->layout()->setContentsMargins(pad + side, pad, pad + side, pad);
    m_page->layout()->setSpacing(kit::space(3, m_scale));
    kit::setPageBackground(m_page, m_colors.background);
    m_card->setStyleSheet(kit::cardStyle(QStringLiteral("audienceCard"),
                                         kit::CardLook{m_colors.card, kit::grey(300), 16, 1}, m_scale));
    m_card->layout()->setContentsMargins(pad, pad, pad, pad);
    m_card->layout()->setSpacing(kit::space(2, m_scale));
    QFont heading = m_heading->font();
    heading.setBold(true);
    heading.setPixelSize(kit::px(18, m_scale));
    m_heading->setFont(heading);
    // Every text on the gym's card or page takes the shade of its colour that reads there.
    kit::setTextColor(m_heading, m_colors.onCard(m_colors.text));
    for (QLabel* label : {m_listLabel, m_branchLabel, m_messageLabel, m_progressText})
        kit::setTextColor(label, m_colors.onCard(m_colors.text));
    kit::setTextColor(m_placeholders, m_colors.onCard(kit::grey(700)));
    kit::setTextColor(m_shortcuts, m_colors.onCard(kit::blue(800)));
    kit::setTextColor(m_noMatchText, m_colors.onPage(kit::grey(700)));
    const int height = kit::px(40, m_scale);
    for (QComboBox* box : {m_list, m_branch})
        box->setMinimumHeight(height);
    m_message->setMinimumHeight(kit::px(96, m_scale));
    m_message->setMaximumHeight(kit::px(140, m_scale));
    const int icon = kit::px(20, m_scale);
    // Text and icons in the brand colour take its shade that reads on the card; a filled button takes one
    // that stands out from the card (3:1, as controls need), with text that reads on it.
    const QColor accent = m_colors.onCard(m_colors.primary);
    const QColor fill = kit::readableOn(m_colors.card, m_colors.primary, 3.0);
    m_reset->setIcon(kit::lineIconSet(accent, icon, drawRefresh));
    m_reset->setIconSize(QSize(icon, icon));
    m_attach->setIcon(app_icons::icon(Glyph::AddImage, accent, icon));
    m_attach->setStyleSheet(kit::outlinedButtonStyle(accent, m_scale));
    static_cast<kit::IconTextButton*>(m_attach)->setTextColor(accent);
    m_attach->setMinimumHeight(height);
    m_removeImage->setIcon(app_icons::icon(Glyph::Close, kit::white(), kit::px(14, m_scale)));
    m_removeImage->setStyleSheet(kit::filledButtonStyle(kit::red(), m_scale));
    m_refresh->setIcon(kit::lineIconSet(accent, icon, drawRefresh));
    m_refresh->setStyleSheet(kit::outlinedButtonStyle(accent, m_scale));
    static_cast<kit::IconTextButton*>(m_refresh)->setTextColor(accent);
    m_refresh->setMinimumHeight(height);
    const QColor onFill = kit::readableOn(fill, kit::white());
    m_send->setIcon(app_icons::icon(Glyph::Campaign, onFill, icon));
    m_send->setStyleSheet(kit::filledButtonStyle(fill, m_scale, onFill));
    static_cast<kit::IconTextButton*>(m_send)->setTextColor(onFill);
    m_send->setMinimumHeight(kit::px(48, m_scale));
    QFont count = m_countBar->font();
    count.setBold(true);
    m_countBar->setFont(count);
    kit::setTextColor(m_countBar, m_colors.onPage(m_colors.text));
    m_noMatchIcon->setPixmap(
        app_icons::glyph(Glyph::SearchOff, kit::grey(), kit::px(64, m_scale), devicePixelRatioF()));
}

// Only texts change here; colours and sizes belong to applyScale.
void CommunicationScreen::retranslate() {
    m_shortcuts->setText(toolkit::tr(QStringLiteral("shortcuts_line")));
    m_bar->setTitle(toolkit::tr(QStringLiteral("title_communication")));
    m_heading->setText(toolkit::tr(QStringLiteral("label_search_audience")));
    m_listLabel->setText(toolkit::tr(QStringLiteral("label_alert_type")));
    m_branchLabel->setText(toolkit::tr(QStringLiteral("label_branch")));
    // Labels are set by position, which relies on the items having been added in kListKeys order.
    for (int i = 0; i < m_list->count(); ++i)
        m_list->setItemText(i, toolkit::tr(QString::fromLatin1(kListLabels[i])));
    // The constructor runs this before the branches arrive, so a placeholder first item is created
    // while the choice is still empty.
    if (m_branch->count() == 0)
        m_branch->addItem(QString());
    m_branch->setItemText(0, toolkit::tr(QStringLiteral("opt_all_branches")));
    m_messageLabel->setText(toolkit::tr(QStringLiteral("label_message_body")));
    m_message->setPlaceholderText(toolkit::tr(QStringLiteral("hint_message_body")));
    m_reset->setToolTip(toolkit::tr(QStringLiteral("tooltip_reset_template")));
    kit::setShownText(m_attach, toolkit::tr(QStringLiteral("btn_attach_image")));
    m_placeholders->setText(toolkit::tr(QStringLiteral("msg_placeholders_info")));
    kit::setShownText(m_refresh, toolkit::tr(QStringLiteral("btn_refresh_list")));
    m_noMatchText->setText(toolkit::tr(QStringLiteral("msg_no_match_results")));
}

void CommunicationScreen::applyDirection() {
    // The message is written in the page's language: it starts at the page's reading side.
    QTextDocument* document = m_message->document();
    QTextOption option = document->defaultTextOption();
    option.setTextDirection(layoutDirection());
    option.setAlignment((layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) |
                        Qt::AlignAbsolute);
    document->setDefaultTextOption(option);
    // The whole text is marked dirty, so the new option also applies to text already written.
    document->markContentsDirty(0, document->characterCount());
}

void CommunicationScreen::changeEvent(QEvent* event) {
    // The m_bar check skips events that arrive before the constructor has built the widgets.
    if (event->type() == QEvent::LayoutDirectionChange && m_bar != nullptr) {
        applyDirection();
        // Cards are rebuilt so their labels follow the new direction.
        refreshMembers();
    }
    if (event->type() == QEvent::LanguageChange && m_bar != nullptr) {
        // The templates follow the language; a message still empty takes the new one.
        buildTemplates();
        retranslate();
        refreshState();
        refreshMembers();
    }
    QWidget::changeEvent(event);
}

void CommunicationScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Sizes and side margins depend on the width, so every resize reapplies them.
    if (m_bar != nullptr)
        applyScale();
}

}  // namespace torvel

#include "moc_communication_screen.cpp"
