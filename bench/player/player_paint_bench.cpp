// What the player app's hand-painted cards cost per frame against what they cost to compose, since the
// carousel pages and the workout cards' arrows repaint many times a second while their look stays the
// same. The machine is shared and noisy: every round measures each pair one after the other, ratios are
// paired within a round, and each figure is reported as the minimum and the median over the rounds.
//
// Prints one "figure NAME VALUE UNIT" line per measurement and one "ratio NAME X" line per comparison
// (NAME_min for the best round, plain NAME for the median):
//   figure ad_compose       composing one advertisement card (cover, blur, veil, fitted picture), ms
//   figure ad_frame         one carousel frame copying the composed card, ms
//   ratio  ad_compose_vs_frame                                                     (goal: at least 20)
//   figure card_face        a workout card drawn with its face built anew, ms
//   figure card_frame       a workout card frame (face copied, arrows drawn), ms
//   ratio  card_face_vs_frame                                                      (goal: at least 3)
//
//   cmake -B build -DTORVEL_BUILD_BENCH=ON && cmake --build build --target player_paint_bench
//   QT_QPA_PLATFORM=offscreen build/bin/player_paint_bench [rounds]

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "app/screens/player/player_painting.h"
#include "app/screens/player/sports_card_3d.h"

namespace {

// Milliseconds per call of `work`, over enough calls to take about 20 ms.
double perCall(const std::function<void()>& work) {
    QElapsedTimer timer;
    int calls = 0;
    timer.start();
    do {
        work();
        ++calls;
    } while (timer.nsecsElapsed() < 20'000'000);
    return double(timer.nsecsElapsed()) / 1e6 / calls;
}

struct Series {
    std::vector<double> values;
    double min() const { return *std::min_element(values.begin(), values.end()); }
    double median() const {
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
};

void figure(const char* name, const Series& series, const char* unit) {
    std::printf("figure %s_min %.4f %s\nfigure %s %.4f %s\n", name, series.min(), unit, name, series.median(),
                unit);
}

void ratio(const char* name, const Series& series) {
    std::printf("ratio %s_min %.1f\nratio %s %.1f\n", name, series.min(), name, series.median());
}

// A picture with some detail for the blur to work on.
QPixmap poster() {
    QImage image(1200, 800, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor(230, 81, 0));
    for (int i = 0; i < 40; ++i)
        painter.fillRect(QRect(i * 30, (i * 53) % 700, 24, 100), QColor(255, 255 - i * 5, i * 6));
    painter.end();
    return QPixmap::fromImage(image);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 9;

    const QPixmap picture = poster();
    torvel::player::AdCardLook look;
    look.size = QSize(776, 190);
    look.radius = 18;
    const QPixmap composed = torvel::player::composeAdCard(picture, look);
    QImage strip(800, 190, QImage::Format_ARGB32_Premultiplied);

    torvel::player::SportsCard3D card({QStringLiteral("Chest and triceps"), 0.4, false, 6}, 1.0, {});
    card.resize(776, 124);
    QImage cardImage(card.size(), QImage::Format_ARGB32_Premultiplied);
    card.render(&cardImage);  // the first drawing builds the shared dot grid and shadow

    Series adCompose, adFrame, adRatio, cardFace, cardFrame, cardRatio;
    for (int round = 0; round < rounds; ++round) {
        const double compose = perCall([&] { torvel::player::composeAdCard(picture, look); });
        const double frame = perCall([&] {
            QPainter painter(&strip);
            painter.drawPixmap(12, 0, composed);
        });
        adCompose.values.push_back(compose);
        adFrame.values.push_back(frame);
        adRatio.values.push_back(compose / frame);

        const double face = perCall([&] {
            card.setContent(card.content(), 1.0, {});  // the face is drawn anew
            card.render(&cardImage);
        });
        const double copied = perCall([&] { card.render(&cardImage); });
        cardFace.values.push_back(face);
        cardFrame.values.push_back(copied);
        cardRatio.values.push_back(face / copied);
    }
    figure("ad_compose", adCompose, "ms");
    figure("ad_frame", adFrame, "ms");
    ratio("ad_compose_vs_frame", adRatio);
    figure("card_face", cardFace, "ms");
    figure("card_frame", cardFrame, "ms");
    ratio("card_face_vs_frame", cardRatio);
    return 0;
}
