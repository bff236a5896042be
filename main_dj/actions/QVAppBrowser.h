// The application's calls into the library browser node (the skin's "browser"), as start-up,
// shutdown, the main-thread requests and the preference handler make them. Each takes the
// node as start-up found it and does nothing for null or for a node of another kind, so the
// application runs the same with a skin that places no browser.
//
// Main thread, except where the browser's own header says otherwise.
#pragma once

#include "common/QVString.h"

class QVDrawNode;
class QVList;

// The browser node of the node table; null when there is no main frame.
QVDrawNode* browserNode();
void loadPluginsPre(QVDrawNode* browser);
void loadPluginsPost(QVDrawNode* browser);
bool loadFavorites(QVDrawNode* browser, QVString const& path);
bool saveFavorites(QVDrawNode* browser, QVString const& path);
void closePluginsPre(QVDrawNode* browser);
void closePluginsPost(QVDrawNode* browser);
// The database's list loader: the browser makes the list's line and slot.
QVList* loadListCallback(QVDrawNode* browser, QVString const& name, int type, int subtype);
// Gives the browser the current-list and side-list views, and the database the browser's
// History list.
void connectBrowserToLists(QVDrawNode* browser);
// special: 0 user lists, 1 iTunes, 2 favourites, 3 folders, 4 streaming service.
bool getIsSpecialNodeExpanded(QVDrawNode* browser, int special);
void RescanDisks(QVDrawNode* browser);
// The main list between runs: shutdown stores what it shows in the settings ("ShownList"),
// start-up shows it again when it still exists, else the library stays.
void storeShownList(QVDrawNode* browser);
void showListShownAtLastClose(QVDrawNode* browser);
void browserRemovePlugin(QVDrawNode* browser, int pluginId);
void browserExpandOrCollapseSpecialNode(QVDrawNode* browser, int node, bool expand);
// Shutdown: the cover-art worker stops, a transfer in flight included.
void stopArtworkProcessingThread();
