#pragma once
// Installs the tile main menu and the dashboard as the main window's docked
// panels (PannelliTile() of the window base): the menu frame on the look's
// "MainMenu" set, the dashboard frame on its "Tile" set with the one tile
// manager. A program calls it before it creates its main window.

void InstallaPannelliTile();
