/*
 * Fills the cloud store with a fixed demo network of gyms, coaches, players, plans and ads, and
 * returns the ids and sign-in emails that the screen shots need. seedNetwork drives the work. It
 * creates the administrator, then for each GymPlan in order it uploads a logo, saves the gym
 * through AdminService, adds coach accounts and documents, adds exercise libraries, and batches
 * the players with their programs, diets and supplements. The gyms are then read back from the
 * store, and seedAds runs last because it finds gym ids by brand name in that list. Every picture
 * is written into the local pictures folder and recorded as picked before it is uploaded or
 * attached.
 */
#include "tools/screens/seed.h"

#include "platform/plugins/file_selector/readable_files.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "app/models/iso_date.h"
#include "app/models/supplement_model.h"
#include "app/models/workout_exercise.h"
#include "app/screens/admin/ad_form.h"
#include "app/screens/admin/ad_service.h"
#include "app/screens/admin/admin_service.h"
#include "app/utils/stored_images.h"
#include "platform/plugins/cloud_auth/client/auth.h"
#include "platform/plugins/file_selector/readable_files.h"
#include "platform/toolkit/clock.h"
#include "tools/screens/event_wait.h"
#include "tools/screens/pictures.h"

namespace torvel::screens {

namespace {

using cloud::EncodableList;
using cloud::EncodableMap;
using cloud::EncodableValue;

// QString::toStdString converts to UTF-8, so Arabic text reaches the store intact.
EncodableValue text(const QString& value) {
    return EncodableValue(value.toStdString());
}

// Keeps the input order. An empty list gives an empty EncodableList.
EncodableList texts(const QStringList& values) {
    EncodableList list;
    for (const QString& value : values)
        list.push_back(text(value));
    return list;
}

// rgba() puts alpha in the top byte, and the value is padded to eight lowercase hex digits. For
// example, opaque QColor(0xD8,0x43,0x15) gives "0xffd84315".
QString colorText(const QColor& color) {
    return QStringLiteral("0x%1").arg(color.rgba(), 8, 16, QLatin1Char('0'));
}

// One coach of a GymPlan. Every coach gets a sign-in account and a users document, but only active
// ones get an exercise library and players.
struct CoachPlan {
    QString name;
    QString email;
    QString phone;
    int branch;  // index into the gym's branches
    bool active;
    // When true, a portrait is drawn and uploaded as the coach's profileUrl.
    bool photo;
};

// Filled positionally by gymPlans, so any new field must be placed to match the order of every
// initializer there.
struct GymPlan {
    QString brandName;
    QString type;
    QString ownerName;
    QString email;
    QString phone;
    QStringList branches;
    QColor primary, card, background, textColor, subText;
    QString initials;
    // Only gyms with a logo get an uploaded picture and a logoUrl.
    bool logo;
    bool isActive;
    bool messaging;
    bool workouts, diets, supplements;
    // Copied unchanged into allowedCrmBranches. It may be empty, as for Pulse Fitness.
    QStringList crm;
    qint64 maxWorkouts, maxDiets, maxSupplements;
    // createdAt is now minus this many days. Because the gyms are read back ordered by createdAt,
    // these values also set the order of Network::gyms.
    int createdDaysAgo;
    QList<CoachPlan> coaches;
    // Number of generated players for the gym, each numbered 0..players-1 in the formulas of
    // seedNetwork.
    int players;
};

// Five gyms in a fixed order. The first becomes the main gym. Black Iron is recognised later by
// its owner email. Coach Yasser is the only plan with isActive false, so its owner becomes the
// suspended owner. Its createdDaysAgo values fall from 210 to 12, so reading back by createdAt
// keeps this order.
QList<GymPlan> gymPlans() {
    return {
        {QStringLiteral("Iron House"),
         QStringLiteral("gym"),
         QStringLiteral("Sami Kareem"),
         QStringLiteral("owner@ironhouse.example"),
         QStringLiteral("0770 123 4567"),
         {QStringLiteral("الكرادة"), QStringLiteral("المنصور"), QStringLiteral("Zayouna")},
         QColor(0xD8, 0x43, 0x15),
         QColor(0xFF, 0xFF, 0xFF),
         QColor(0xFF, 0xF3, 0xE0),
         QColor(0x21, 0x21, 0x21),
         QColor(0x75, 0x75, 0x75),
         QStringLiteral("IH"),
         true,
         true,
         true,
         true,
         true,
         true,
         {QStringLiteral("All")},
         120,
         80,
         60,
         210,
         {{QStringLiteral("Omar Al-Khafaji"), QStringLiteral("omar@ironhouse.example"),
           QStringLiteral("0771 555 0101"), 0, true, true},
          {QStringLiteral("حيدر جاسم"), QStringLiteral("haider@ironhouse.example"),
           QStringLiteral("0780 222 3344"), 1, true, false},
          {QStringLiteral("Noor Salman"), QStringLiteral("noor@ironhouse.example"),
           QStringLiteral("0750 987 6543"), 2, false, true}},
         24},
        {QStringLiteral("نادي الأبطال"),
         QStringLiteral("gym"),
         QStringLiteral("علي حسن"),
         QStringLiteral("owner@champions.example"),
         QStringLiteral("0790 444 1212"),
         {QStringLiteral("الفرع الرئيسي"), QStringLiteral("الجادرية")},
         QColor(0x15, 0x65, 0xC0),
         QColor(0xF5, 0xF9, 0xFF),
         QColor(0xE3, 0xF2, 0xFD),
         QColor(0x0D, 0x1B, 0x2A),
         QColor(0x5C, 0x6B, 0x7A),
         QStringLiteral("أب"),
         true,
         true,
         true,
         true,
         true,
         false,
         {QStringLiteral("الجادرية")},
         100,
         100,
         100,
         140,
         {{QStringLiteral("مصطفى كريم"), QStringLiteral("mustafa@champions.example"),
           QStringLiteral("0772 313 1414"), 0, true, true},
          {QStringLiteral("Rana Aziz"), QStringLiteral("rana@champions.example"),
           QStringLiteral("0773 909 8080"), 1, true, true}},
         9},
        {QStringLiteral("Pulse Fitness"),
         QStringLiteral("gym"),
         QStringLiteral("Lina Haddad"),
         QStringLiteral("owner@pulse.example"),
         QStringLiteral("0750 600 7000"),
         {QStringLiteral("Erbil Center"), QStringLiteral("Ankawa")},
         QColor(0x6A, 0x1B, 0x9A),
         QColor(0xFF, 0xFF, 0xFF),
         QColor(0xF3, 0xE5, 0xF5),
         QColor(0x1A, 0x1A, 0x1A),
         QColor(0x6D, 0x6D, 0x6D),
         QStringLiteral("PF"),
         true,
         true,
         false,
         true,
         true,
         true,
         {},
         50,
         50,
         50,
         75,
         {{QStringLiteral("Karim Nasser"), QStringLiteral("karim@pulse.example"),
           QStringLiteral("0751 100 2000"), 0, true, false},
          {QStringLiteral("زينب علي"), QStringLiteral("zainab@pulse.example"),
           QStringLiteral("0751 300 4000"), 1, true, true}},
         6},
        {QStringLiteral("Coach Yasser"),
         QStringLiteral("trainer"),
         QStringLiteral("ياسر محمود"),
         QStringLiteral("yasser@trainer.example"),
         QStringLiteral("0782 777 8899"),
         {QStringLiteral("Online")},
         QColor(0x2E, 0x7D, 0x32),
         QColor(0xFF, 0xFF, 0xFF),
         QColor(0xE8, 0xF5, 0xE9),
         QColor(0x1B, 0x1B, 0x1B),
         QColor(0x66, 0x66, 0x66),
         QStringLiteral("CY"),
         false,
         false,
         true,
         true,
         true,
         false,
         {QStringLiteral("All")},
         20,
         20,
         20,
         30,
         {{QStringLiteral("Yasser Mahmoud"), QStringLiteral("coach@trainer.example"),
           QStringLiteral("0782 777 8899"), 0, true, true}},
         3},
        // A dark brand whose owner chose dark text too: every screen must still read on it.
        {QStringLiteral("Black Iron"),
         QStringLiteral("gym"),
         QStringLiteral("مهند فاضل"),
         QStringLiteral("owner@blackiron.example"),
         QStringLiteral("0770 909 0909"),
         {QStringLiteral("البياع")},
         QColor(0x00, 0x00, 0x00),
         QColor(0x1E, 0x1E, 0x1E),
         QColor(0x00, 0x00, 0x00),
         QColor(0x21, 0x21, 0x21),
         QColor(0x42, 0x42, 0x42),
         QStringLiteral("BI"),
         true,
         true,
         true,
         true,
         true,
         true,
         {QStringLiteral("All")},
         40,
         40,
         40,
         12,
         {{QStringLiteral("Dark Coach"), QStringLiteral("coach@blackiron.example"),
           QStringLiteral("0770 909 1111"), 0, true, true}},
         4},
    };
}

// Name pools for players. playerName picks from them by modulo, so their sizes only change which
// names repeat.
const QStringList kArabicFirst{QStringLiteral("أحمد"),  QStringLiteral("زينب"), QStringLiteral("علي"),
                               QStringLiteral("مريم"),  QStringLiteral("حسين"), QStringLiteral("فاطمة"),
                               QStringLiteral("مصطفى"), QStringLiteral("سارة"), QStringLiteral("يوسف"),
                               QStringLiteral("نور"),   QStringLiteral("كرار"), QStringLiteral("رقية")};
const QStringList kArabicLast{QStringLiteral("العبيدي"), QStringLiteral("الجبوري"), QStringLiteral("التميمي"),
                              QStringLiteral("الساعدي"), QStringLiteral("الربيعي"), QStringLiteral("الدليمي"),
                              QStringLiteral("الخفاجي")};
const QStringList kEnglishFirst{QStringLiteral("Adam"),  QStringLiteral("Lina"),  QStringLiteral("Omar"),
                                QStringLiteral("Sara"),  QStringLiteral("Karim"), QStringLiteral("Maya"),
                                QStringLiteral("Yusuf"), QStringLiteral("Dana"),  QStringLiteral("Rami"),
                                QStringLiteral("Layla"), QStringLiteral("Hadi"),  QStringLiteral("Nadia")};
const QStringList kEnglishLast{QStringLiteral("Haddad"), QStringLiteral("Khalil"), QStringLiteral("Mansour"),
                               QStringLiteral("Aziz"),   QStringLiteral("Nasser"), QStringLiteral("Saleh"),
                               QStringLiteral("Barakat")};
// The empty entry means every player whose index is 2 modulo 4 is saved with no notes.
const QStringList kNotes{QStringLiteral("إصابة قديمة في الركبة اليسرى، تجنب القرفصاء العميق"),
                         QStringLiteral("Prefers morning sessions; vegetarian."), QString(),
                         QStringLiteral("يحتاج متابعة أسبوعية للوزن")};
// Five colours. Callers index this list with a literal "% 5", so that literal must follow its
// size.
const QList<QColor> kPortraitColors{QColor(0x00, 0x89, 0x7B), QColor(0xE6, 0x51, 0x00),
                                    QColor(0x39, 0x49, 0xAB), QColor(0xAD, 0x14, 0x57),
                                    QColor(0x55, 0x8B, 0x2F)};

// n spreads names across gyms. Even indices get Arabic names and odd ones English names. For
// example, gym 1 with index 2 gives n=7, so first name 7 and last name (7/2)%7=3. Gym 0 with index
// 3 gives n=3, so English first name 3 and last name (3/3)%7=1.
QString playerName(int gym, int index) {
    const int n = gym * 5 + index;
    if (index % 2 == 0)
        return kArabicFirst[n % kArabicFirst.size()] + QLatin1Char(' ') +
               kArabicLast[(n / 2) % kArabicLast.size()];
    return kEnglishFirst[n % kEnglishFirst.size()] + QLatin1Char(' ') +
           kEnglishLast[(n / 3) % kEnglishLast.size()];
}

// A program template. The rest days are derived as 7 minus trainingDays when the program is
// written.
struct ProgramPlan {
    QString title;
    std::int64_t duration;
    std::int64_t trainingDays;
};
// Picked per player as (i + gymIndex) % 5, so neighbouring gyms start at different templates.
const QList<ProgramPlan> kPrograms{{QStringLiteral("برنامج تضخيم ٤ أيام"), 30, 4},
                                   {QStringLiteral("Full Body – Beginner"), 60, 3},
                                   {QStringLiteral("Push Pull Legs"), 45, 6},
                                   {QStringLiteral("default_program_title"), 30, 5},
                                   {QStringLiteral("تنشيف متقدم"), 30, 5}};

// A training day. Each exercise pairs its name with one reps string per set.
struct DayPlan {
    QString title;
    QList<std::pair<QString, QStringList>> exercises;
};
// Only two days. dayDocument wraps its index over them, so a third day repeats the first.
const QList<DayPlan> kDays{
    {QStringLiteral("صدر وترايسبس"),
     {{QStringLiteral("Bench Press"), {"12", "10", "8", "6"}},
      {QStringLiteral("تجميع بالدمبل"), {"12", "12", "12"}},
      {QStringLiteral("Triceps Pushdown"), {"15", "12", "10"}}}},
    {QStringLiteral("Back & Biceps"),
     {{QStringLiteral("Deadlift"), {"8", "6", "5"}},
      {QStringLiteral("سحب أمامي"), {"12", "10", "10"}},
      {QStringLiteral("Barbell Curl"), {"12", "10", "8"}}}},
};

// Writes png to folder/name, replacing any earlier file, and registers that path as picked. It
// then awaits uploadImage into storeFolder and returns its result, which callers store as logoUrl
// or profileUrl. It throws std::runtime_error when the file cannot be opened or is written short.
QString upload(const QString& folder, const QString& storeFolder, const QString& name,
               const QByteArray& png) {
    const QString file = QDir(folder).filePath(name);
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(png) != png.size())
        throw std::runtime_error("cannot write " + file.toStdString());
    out.close();
    // The pictures stand for what a user picks in the file dialog.
    platform::plugins::ReadableFiles::recordPicked(file);
    return await(uploadImage(storeFolder, file), "uploading a picture");
}

// Creates a sign-in account on an instance of its own, so whoever is signed in stays so; answers its id.
QString createAccount(const QString& email) {
    // A named instance separate from the default one that seedNetwork signed the administrator
    // into.
    auto& auth = cloud::Auth::instance(QStringLiteral("SeedAccounts"));
    const cloud::User user =
        await(auth.createUser(email, QString::fromLatin1(kSeedPassword)), "creating an account");
    // The instance is closed after each account. Only the returned uid is used afterwards.
    await(auth.deleteApp(), "closing the account instance");
    return user.uid;
}

// Builds one daily_workouts document. dayIndex is one-based: index 2 maps to kDays[0] and saves
// dayIndex 3. Exercise ids restart at ex-1 for every day.
EncodableMap dayDocument(int index) {
    const DayPlan& day = kDays[index % kDays.size()];
    EncodableList exercises;
    int group = 0;
    for (const auto& [name, reps] : day.exercises) {
        models::WorkoutExercise exercise;
        exercise.exerciseName = name;
        // The pre-increment numbers ids from 1 and lets the check below mark only the first
        // exercise of each day as a pyramid.
        exercise.exerciseId = QStringLiteral("ex-%1").arg(++group);
        exercise.repsPerSet = reps;
        exercise.type = group == 1 ? QStringLiteral("pyramid") : QStringLiteral("normal");
        exercises.push_back(EncodableValue(exercise.toMap()));
    }
    return {{"title", text(day.title)},
            {"dayIndex", EncodableValue(std::int64_t(index + 1))},
            {"exercises", EncodableValue(exercises)}};
}

// Saves four ads through the same AdForm path as the ad editor and returns them sorted by
// priority, highest first. It needs network.gyms to be filled already, because the target gyms are
// found by brand name.
QList<models::AdModel> seedAds(const Network& network, const QString& pictures) {
    const QDateTime now = platform::toolkit::Clock::now();
    struct AdPlan {
        QString title, line, target;
        QColor from, to;
        qint64 priority;
        std::optional<QString> gym, branch, goal;
        QString minAge, maxAge;
        bool push, active;
        QString body;
    };
    // mainGymId is the id of the first plan's gym.
    const QString ironId = network.mainGymId;
    QString championsId;
    QString pulseId;
    // A brand that is not found leaves its id empty. The empty-id check below then turns that ad
    // into one for no specific gym.
    for (const auto& gym : network.gyms) {
        if (gym.brandName == QStringLiteral("نادي الأبطال"))
            championsId = gym.id;
        if (gym.brandName == QStringLiteral("Pulse Fitness"))
            pulseId = gym.id;
    }
    const QList<AdPlan> plans{
        {QStringLiteral("عرض الصيف: خصم 30%"), QStringLiteral("على الاشتراك السنوي حتى نهاية الشهر"),
         QStringLiteral("https://torvel.example/summer"), QColor(0xFF, 0x6F, 0x00), QColor(0xD8, 0x43, 0x15),
         5, std::nullopt, std::nullopt, std::nullopt, QStringLiteral("0"), QStringLiteral("0"), true, true,
         QStringLiteral("لا تفوّت خصم الصيف! اشترك الآن ووفّر 30%")},
        {QStringLiteral("30% off 6 months"), QStringLiteral("Whey & creatine bundles in store"),
         QStringLiteral("nav:supplements"), QColor(0x15, 0x65, 0xC0), QColor(0x00, 0x83, 0x8F), 3, ironId,
         QStringLiteral("الكرادة"), QStringLiteral("تضخيم (Bulking)"), QStringLiteral("18"),
         QStringLiteral("40"), false, true, QString()},
        {QStringLiteral("مسابقة التحدي ٣٠ يوم"), QStringLiteral("جوائز لأفضل ثلاث نتائج"),
         QStringLiteral("https://torvel.example/challenge"), QColor(0x2E, 0x7D, 0x32),
         QColor(0x1B, 0x5E, 0x20), 2, championsId, std::nullopt, std::nullopt, QStringLiteral("18"),
         QStringLiteral("35"), false, true, QString()},
        {QStringLiteral("New Yoga Classes"), QStringLiteral("Every Saturday at Ankawa"), QString(),
         QColor(0x8E, 0x24, 0xAA), QColor(0x4A, 0x14, 0x8C), 1, pulseId, QStringLiteral("Ankawa"),
         QStringLiteral("لياقة (Fitness)"), QStringLiteral("0"), QStringLiteral("0"), false, false,
         QString()},
    };
    QList<models::AdModel> ads;
    int index = 0;
    // index counts from 1. The first ad gets poster1.png, a form dated 2 days back, an end date 17
    // days ahead and a save time 1 day back. The fourth gets poster4.png, 8 days back, 8 days
    // ahead and 4 days back.
    for (const AdPlan& plan : plans) {
        const QString file = QDir(pictures).filePath(QStringLiteral("poster%1.png").arg(++index));
        QFile out(file);
        const QByteArray png = posterPng(plan.title, plan.line, plan.from, plan.to);
        if (!out.open(QIODevice::WriteOnly) || out.write(png) != png.size())
            throw std::runtime_error("cannot write " + file.toStdString());
        out.close();
        platform::plugins::ReadableFiles::recordPicked(file);
        ads::AdForm form = ads::AdForm::fresh(now.addDays(-index * 2));
        form.title = plan.title;
        form.targetUrl = plan.target;
        form.priority = QString::number(plan.priority);
        // An empty gym id is passed as nullopt, so it targets no gym rather than an empty id.
        form.chooseGym(plan.gym && !plan.gym->isEmpty() ? plan.gym : std::nullopt);
        form.targetBranch = plan.branch;
        form.targetGoal = plan.goal;
        form.minAge = plan.minAge;
        form.maxAge = plan.maxAge;
        // Only ads aimed at a goal get a minimum weight of 60. The others use 0.
        form.minWeight = plan.goal ? QStringLiteral("60") : QStringLiteral("0");
        form.endDate = now.addDays(20 - index * 3);
        form.sendNotification = plan.push;
        // Ads with a push notification get its body and two send times, 09:00 and 18:30.
        if (plan.push) {
            form.notificationBody = plan.body;
            form.addSendTime(QTime(9, 0));
            form.addSendTime(QTime(18, 30));
        }
        // nullopt passes no existing ad, and the poster file written just above goes with it.
        models::AdModel saved =
            await(ads::saveAd(form, std::nullopt, file, now.addDays(-index)), "saving an ad");
        // An inactive ad is first saved and then switched off. The local copy is updated to match
        // the store.
        if (!plan.active) {
            await(ads::setAdActive(saved.id, false), "switching an ad off");
            saved.isActive = false;
        }
        ads.append(saved);
    }
    // The plan priorities are 5, 3, 2 and 1, already descending. The stable sort keeps plan order
    // for any equal priorities added later.
    std::stable_sort(ads.begin(), ads.end(),
                     [](const auto& a, const auto& b) { return a.priority > b.priority; });
    return ads;
}

}  // namespace

// Linear search over the gyms read back by seedNetwork. It throws std::out_of_range for an id that
// was not seeded.
const models::TenantModel& Network::gym(const QString& id) const {
    for (const auto& tenant : gyms) {
        if (tenant.id == id)
            return tenant;
    }
    throw std::out_of_range("no seeded gym " + id.toStdString());
}

Network seedNetwork(const QString& superAdminEmail, const QString& pictures) {
    // Creates the folder and any parents, since upload and seedAds write files into it.
    QDir().mkpath(pictures);
    auto& auth = cloud::Auth::instance();
    auto& store = cloud::Store::instance();
    const QDateTime now = platform::toolkit::Clock::now();
    const QString password = QString::fromLatin1(kSeedPassword);
    // Player goals cycle through this list by modulo.
    const QStringList goals = ads::goalChoices();

    // The administrator's account signs him in; he stays signed in while the network is written.
    await(auth.createUser(superAdminEmail, password), "creating the administrator");
    Network network;
    // One service for all gyms. Each owner goes through createAuthUser, createTenant and
    // keepCreatedAccount in that order.
    AdminService service;
    // Selects the main gym and the one signing-in player, and makes file names and player data
    // differ between gyms.
    int gymIndex = 0;
    for (const GymPlan& plan : gymPlans()) {
        // The gym, as the gym form saves it: logo, owner's account, then the document.
        models::TenantModel gym;
        gym.ownerName = plan.ownerName;
        gym.email = plan.email;
        gym.phone = plan.phone;
        gym.brandName = plan.brandName;
        gym.type = plan.type;
        gym.branches = plan.branches;
        // For example, Iron House with 210 days gets now minus 210 days, the oldest of the five
        // gyms.
        gym.createdAt = now.addDays(-plan.createdDaysAgo);
        gym.isActive = plan.isActive;
        gym.canSendMessages = plan.messaging;
        gym.hasWorkouts = plan.workouts;
        gym.hasDiets = plan.diets;
        gym.hasSupplements = plan.supplements;
        gym.maxWorkouts = plan.maxWorkouts;
        gym.maxDiets = plan.maxDiets;
        gym.maxSupplements = plan.maxSupplements;
        // Colours are stored as "0xAARRGGBB" text through colorText.
        gym.primaryColor = colorText(plan.primary);
        gym.cardColor = colorText(plan.card);
        gym.backgroundColor = colorText(plan.background);
        gym.textColor = colorText(plan.textColor);
        gym.subTextColor = colorText(plan.subText);
        gym.allowedCrmBranches = plan.crm;
        // The logo file is numbered by gym position, and the accent colour is the same for every
        // gym. Coach Yasser has no logo, so logo3.png is never written.
        if (plan.logo) {
            gym.logoUrl =
                upload(pictures, QStringLiteral("gym_logos/"), QStringLiteral("logo%1.png").arg(gymIndex),
                       gymLogoPng(plan.initials, plan.primary, QColor(0xFF, 0xC1, 0x07)));
        }
        await(service.createAuthUser(plan.email, password), "creating a gym owner");
        // The id returned here becomes the tenantId of every coach, exercise, player and plan
        // written below.
        gym.id = await(service.createTenant(gym), "saving a gym");
        await(service.keepCreatedAccount(), "keeping the owner's account");
        // The first plan's gym and owner are the main ones the screens sign in to.
        if (gymIndex == 0) {
            network.mainGymId = gym.id;
            network.ownerEmail = plan.email;
        }
        // The dark brand is recognised by its owner's email, not by its brand name.
        const bool darkBrand = plan.email == QStringLiteral("owner@blackiron.example");
        if (darkBrand)
            network.darkOwnerEmail = plan.email;
        // Only the first inactive gym's owner is kept. With these plans that is the Coach Yasser
        // owner.
        if (!plan.isActive && network.suspendedOwnerEmail.isEmpty())
            network.suspendedOwnerEmail = plan.email;

        // Its coaches, each with his sign-in account; the staff document's id is the account's.
        QStringList coachIds;
        // Only these coaches get an exercise library and players.
        QStringList activeCoachIds;
        int coachIndex = 0;
        for (const CoachPlan& coach : plan.coaches) {
            // The account is made on its own auth instance so the administrator stays signed in.
            // Its uid becomes the users document id.
            const QString uid = createAccount(coach.email);
            EncodableMap data{
                {"name", text(coach.name)},
                {"email", text(coach.email)},
                {"phone", text(coach.phone)},
                {"role", EncodableValue("coach")},
                {"tenantId", text(gym.id)},
                {"branch", text(plan.branches.value(coach.branch))},
                {"createdAt", text(models::toIsoText(gym.createdAt.addDays(3 + coachIndex * 11)))},
                {"isActive", EncodableValue(coach.active)},
                {"canManageWorkouts", EncodableValue(plan.workouts)},
                {"canManageDiets", EncodableValue(plan.diets)},
                {"canManageSupplements", EncodableValue(plan.supplements)},
                {"isAcceptingHelpRequests", EncodableValue(true)}};
            // The portrait file is named by uid, and its colour cycles with coachIndex over the
            // five portrait colours.
            if (coach.photo) {
                data["profileUrl"] = text(upload(pictures, QStringLiteral("user_profiles/"),
                                                 QStringLiteral("coach_%1.png").arg(uid),
                                                 portraitPng(coach.name, kPortraitColors[coachIndex % 5])));
            }
            await(store.collection("users").doc(uid.toStdString()).set(data), "saving a coach");
            network.coaches.append({uid, coach.email, data});
            coachIds << uid;
            if (coach.active)
                activeCoachIds << uid;
            // The first active coach in plan order becomes the main coach, and on Black Iron the
            // dark-brand coach. Inactive coaches are never picked.
            if (network.coachEmail.isEmpty() && coach.active)
                network.coachEmail = coach.email;
            if (darkBrand && network.darkCoachEmail.isEmpty() && coach.active)
                network.darkCoachEmail = coach.email;
            ++coachIndex;
        }

        // Each active coach's exercise library, with web links for some videos.
        if (plan.workouts) {
            struct ExercisePlan {
                const char* name;
                const char* muscle;
                const char* video;
            };
            static const ExercisePlan kExercises[] = {
                {"Bench press", "chest", "https://video.example/bench"},
                {"ضغط دمبل مائل", "chest", ""},
                {"Lat pulldown", "back", "https://video.example/pulldown"},
                {"سحب أرضي", "back", ""},
                {"Squat", "leg", "https://video.example/squat"},
                {"Biceps curl", "arm", ""},
                {"Crunch", "abs", ""},
                {"رفرفة جانبية", "shoulder", "https://video.example/raise"},
                {"Hip thrust", "butt", ""},
            };
            // One batch per gym holds every library. doc() without an id creates a new document
            // id.
            cloud::WriteBatch library = store.batch();
            for (const QString& coachId : activeCoachIds) {
                for (const auto& exercise : kExercises) {
                    library.set(store.collection("exercises").doc(),
                                {{"name", text(QString::fromUtf8(exercise.name))},
                                 {"notes", text(QStringLiteral("ظهر مستقيم، نزول بطيء"))},
                                 {"targetMuscle", EncodableValue(exercise.muscle)},
                                 {"videoUrl", EncodableValue(exercise.video)},
                                 {"coachId", text(coachId)},
                                 {"tenantId", text(gym.id)},
                                 {"createdAt", text(models::toIsoText(now))}});
                }
            }
            await(library.commit(), "saving the exercise libraries");
        }

        // Players with their plans, as the coaches' screens write them; each plan counts against the quota.
        cloud::WriteBatch batch = store.batch();
        // Counts only the current plans, which the tenant's used counters are increased by at the
        // end. The signed-in player's archive plans are not counted.
        std::int64_t programs = 0, diets = 0, supplements = 0;
        for (int i = 0; i < plan.players; ++i) {
            models::PlayerModel player;
            player.name = playerName(gymIndex, i);
            player.email = QStringLiteral("player%1.%2@members.example").arg(gymIndex).arg(i);
            // For player i=1 this gives "0773 137 1271", from 70+3, 100+37 and 1000+271.
            player.phone = QStringLiteral("07%1 %2 %3")
                               .arg(70 + (i * 3) % 30)
                               .arg(100 + (i * 37) % 900)
                               .arg(1000 + (i * 271) % 9000);
            // Age falls in 17..46. Weight falls in 58..102 and gains .5 for odd players, and
            // height falls in 158..192. Player 1 of gym 0 is 24 years old and weighs 71.5.
            player.age = 17 + (i * 7 + gymIndex) % 30;
            player.weight = 58 + (i * 13) % 45 + (i % 2) * 0.5;
            player.height = 158 + (i * 11) % 35;
            player.goal = goals[(i + gymIndex) % goals.size()];
            player.notes = kNotes[i % kNotes.size()];
            // Each active coach gets two players in turn. With Iron House's two active coaches,
            // players 0–1 go to the first coach, 2–3 to the second and 4 back to the first. max(1,
            // …) avoids a zero modulus, and value() gives an empty id when no coach is active.
            player.coachId = activeCoachIds.value((i / 2) % std::max<int>(1, activeCoachIds.size()));
            player.tenantId = gym.id;
            // Player 1 of gym 0 joined 10 days and one hour ago. Later players joined further
            // back.
            player.joinedAt = now.addDays(-(i * 9 + gymIndex * 3 + 1)).addSecs(-i * 3600);
            // Every seventh player from index 5 onward, that is 5, 12, 19 and so on, is inactive.
            player.isActive = i % 7 != 5;
            // Every third player, starting at 0, gets a portrait.
            if (i % 3 == 0) {
                player.profileUrl = upload(pictures, QStringLiteral("players_profiles/"),
                                           QStringLiteral("player%1_%2.png").arg(gymIndex).arg(i),
                                           portraitPng(player.name, kPortraitColors[(i + 2) % 5]));
            }
            // Only player 0 of the main gym and player 0 of Black Iron get a sign-in account.
            // Their emails go to playerEmail and darkPlayerEmail.
            const bool signsIn = (gymIndex == 0 || darkBrand) && i == 0;
            if (signsIn) {
                createAccount(player.email);
                (darkBrand ? network.darkPlayerEmail : network.playerEmail) = player.email;
            }
            // doc() gives the new id before the batch is committed, so plan documents in the same
            // batch can refer to the player.
            const cloud::DocumentReference document = store.collection("players").doc();
            batch.set(document, player.toMap());
            player.id = QString::fromStdString(document.id());
            network.players.append(player);

            const std::string playerId = document.id();
            const std::string coachId = player.coachId.toStdString();
            if (plan.workouts) {
                // For example, player 3 of gym 1 uses kPrograms[4]. Push Pull Legs, with 6
                // training days, gets 1 rest day.
                const ProgramPlan& course = kPrograms[(i + gymIndex) % kPrograms.size()];
                const cloud::DocumentReference program = store.collection("programs").doc();
                batch.set(program, {{"tenantId", text(gym.id)},
                                    {"coachId", EncodableValue(coachId)},
                                    {"playerId", EncodableValue(playerId)},
                                    {"title", text(course.title)},
                                    {"startDate", text(models::toIsoText(now.addDays(-(i % 5) * 7)))},
                                    {"duration", EncodableValue(course.duration)},
                                    {"trainingDays", EncodableValue(course.trainingDays)},
                                    {"restDays", EncodableValue(std::int64_t(7 - course.trainingDays))},
                                    {"isActive", EncodableValue(true)}});
                // Each current program gets two days, from kDays[0] and kDays[1].
                for (int day = 0; day < 2; ++day)
                    batch.set(program.collection("daily_workouts").doc(), dayDocument(day));
                ++programs;
            }
            // Diets go only to players with an even index, when the gym has diets.
            if (plan.diets && i % 2 == 0) {
                // The meals a coach writes, in both languages; the four named keys repeat them as the
                // editor writes them.
                const QStringList meals{QStringLiteral("3 بيضات مسلوقة + شوفان 50 غ + موزة"),
                                        QStringLiteral("Grilled chicken breast 200 g, rice 150 g, salad"),
                                        QStringLiteral("تونة مع خبز أسمر وسلطة"),
                                        QStringLiteral("Greek yogurt, 30 g almonds")};
                batch.set(store.collection("diets").doc(),
                          {{"tenantId", text(gym.id)},
                           {"coachId", EncodableValue(coachId)},
                           {"playerId", EncodableValue(playerId)},
                           {"startDate", text(models::toIsoText(now.addDays(-(i % 4) * 5)))},
                           {"duration", EncodableValue(std::int64_t(30))},
                           {"meals", texts(meals)},
                           {"breakfast", text(meals[0])},
                           {"lunch", text(meals[1])},
                           {"dinner", text(meals[2])},
                           {"snacks", text(meals[3])},
                           {"notes", text(QStringLiteral("اشرب 3 لترات ماء يومياً"))},
                           {"updatedAt", cloud::FieldValue::serverTimestamp()}});
                ++diets;
            }
            // Supplements go only to every third player, when the gym has supplements.
            if (plan.supplements && i % 3 == 0) {
                models::SupplementModel supplement;
                supplement.playerId = player.id;
                supplement.coachId = player.coachId;
                supplement.tenantId = gym.id;
                supplement.items = {
                    {QStringLiteral("Whey Protein"), QStringLiteral("30 g"), QStringLiteral("بعد التمرين")},
                    {QStringLiteral("كرياتين"), QStringLiteral("5 g"), QStringLiteral("صباحاً")},
                    {QStringLiteral("Omega 3"), QStringLiteral("1000 mg"), QStringLiteral("مع الغداء")}};
                supplement.notes = QStringLiteral("Stop creatine one week before the competition.");
                supplement.startDate = now.addDays(-(i % 6) * 4);
                supplement.duration = 30;
                supplement.updatedAt = now.addDays(-(i % 6) * 4);
                batch.set(store.collection("supplements").doc(), supplement.toMap());
                ++supplements;
            }
            // The archive is written only for the signing-in players and is left out of the quota
            // counters.
            if (signsIn) {
                // The signed-in player's archive: one finished plan of each kind, ended a month and a half
                // ago.
                const QDateTime old = now.addDays(-75);
                const cloud::DocumentReference program = store.collection("programs").doc();
                batch.set(program, {{"tenantId", text(gym.id)},
                                    {"coachId", EncodableValue(coachId)},
                                    {"playerId", EncodableValue(playerId)},
                                    {"title", text(QStringLiteral("default_program_title"))},
                                    {"startDate", text(models::toIsoText(old))},
                                    {"duration", EncodableValue(std::int64_t(30))},
                                    {"isActive", EncodableValue(true)}});
                for (int day = 0; day < 3; ++day)
                    batch.set(program.collection("daily_workouts").doc(), dayDocument(day));
                batch.set(store.collection("diets").doc(),
                          {{"tenantId", text(gym.id)},
                           {"coachId", EncodableValue(coachId)},
                           {"playerId", EncodableValue(playerId)},
                           {"startDate", text(models::toIsoText(old))},
                           {"duration", EncodableValue(std::int64_t(30))},
                           {"meals", texts({QStringLiteral("شوفان مع حليب وموزة"),
                                            QStringLiteral("Chicken breast 200 g, rice 150 g"),
                                            QStringLiteral("سمك مشوي مع خضار")})},
                           {"notes", text(QStringLiteral("قلل السكر"))}});
                models::SupplementModel archived;
                archived.playerId = player.id;
                archived.coachId = player.coachId;
                archived.tenantId = gym.id;
                archived.items = {
                    {QStringLiteral("Multivitamin"), QStringLiteral("1 tablet"), QStringLiteral("صباحاً")}};
                archived.notes = QStringLiteral("مع الماء");
                archived.startDate = old;
                archived.duration = 30;
                archived.updatedAt = old;
                batch.set(store.collection("supplements").doc(), archived.toMap());
            }
            // One player adds at most twelve writes, so committing once the batch passes 400 keeps
            // it at 412 writes or fewer.
            if (batch.size() > 400) {
                await(batch.commit(), "saving players");
                batch = store.batch();
            }
        }
        // Adds this gym's counts in the same batch as its last players. Iron House, with 24
        // players, adds 24 programs, 12 diets and 8 supplements.
        batch.update(store.collection("tenants").doc(gym.id.toStdString()),
                     {{"usedWorkouts", cloud::FieldValue::increment(programs)},
                      {"usedDiets", cloud::FieldValue::increment(diets)},
                      {"usedSupplements", cloud::FieldValue::increment(supplements)}});
        await(batch.commit(), "saving players");
        ++gymIndex;
    }

    // The gyms as the screens read them.
    const auto snapshot =
        await(store.collection("tenants").orderBy("createdAt", true).get(), "reading the gyms back");
    // Each gym is rebuilt from its stored map and id. Ordering by createdAt ascending gives plan
    // order, because createdDaysAgo falls from 210 to 12.
    for (const auto& document : snapshot.documents)
        network.gyms.append(models::TenantModel::fromMap(document.data, QString::fromStdString(document.id)));

    // Runs after the read-back because seedAds finds the champions and Pulse ids in network.gyms.
    network.ads = seedAds(network, pictures);
    // poster1.png belongs to the first plan in seedAds, which has the highest priority, 5.
    network.posterFile = QDir(pictures).filePath(QStringLiteral("poster1.png"));
    return network;
}

}  // namespace torvel::screens
