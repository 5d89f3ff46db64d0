#pragma once
// Where the module's assets live (the folder the engine resolved), so screens can load images and sounds.

#include <QString>

namespace torvel {

void setAssetsFolder(const QString& folder);
QString assetsFolder();
// <assets>/<relativePath>; the relative path may start with "assets/", as asset names are written.
QString assetPath(const QString& relativePath);

}  // namespace torvel
