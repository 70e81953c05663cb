#pragma once
// The pictures the programs ship for the new look's "MainMenu" and "Tile"
// sets and, in the look style "Default", its "Buttons" and "Loghi" sets:
// plain drawings of our own, written as resource archives
// ("<set>_<scale>.xres") for every form scale from 100 to 200 in steps of 25.

#include "replica/DMI_Tiles.h"

#include <QImage>
#include <QString>

#include <utility>
#include <vector>

// Entry name without scale and extension ("Level0/Left01") and its picture.
using TXLookPicture = std::pair<QString, QImage>;

std::vector<TXLookPicture> DemoMainMenuPictures(int scale);
std::vector<TXLookPicture> DemoTilePictures(int scale);
// The toolbar pictures of the main window ("Buttons" set, "Toolbar/...") and
// the two logos ("Loghi" set, "ZT4" and "Brevanta"), of the look style
// "Default".
std::vector<TXLookPicture> DemoButtonPictures(int scale);
std::vector<TXLookPicture> DemoLogoPictures(int scale);

// Writes the pictures as PNG entries "<name>.<scale>.png"; raises on failure.
void WriteResourceArchive(const QString& fileName, int scale, const std::vector<TXLookPicture>& pictures);

// Every set at every scale into `folder` (created when missing), the
// buttons and logos into its "Default" folder.
void WriteDemoLook(const QString& folder);

// The DEMO dashboard: three tiles of two areas over the DEMO company (open
// customer orders, today's delivery notes, the customers with their list as
// detail), on choices of the agents' menu; and the areas' names.
std::vector<TXTileRow> DemoTileRows();
std::vector<std::pair<int, QString>> DemoTileAreas();
