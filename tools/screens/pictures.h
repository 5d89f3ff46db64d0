#pragma once
// Pictures drawn for the seeded network, so that no file has to be fetched: gym logos, portraits of
// coaches and players, and advertisement posters, each as PNG bytes.

#include <QByteArray>
#include <QColor>
#include <QString>

namespace torvel::screens {

// A round badge in the brand colour with a dumbbell and the gym's initials.
QByteArray gymLogoPng(const QString& initials, const QColor& primary, const QColor& accent);
// A square portrait: a soft two-tone background, a head-and-shoulders figure and the person's initial.
QByteArray portraitPng(const QString& name, const QColor& color);
// A wide banner with a gradient, a headline and a line under it.
QByteArray posterPng(const QString& headline, const QString& line, const QColor& from, const QColor& to);

}  // namespace torvel::screens
