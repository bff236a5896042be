// Loading tracks onto the decks and emptying them: the central load routine with its
// confirmation before cutting off audible music and its video linking, the entries around it
// (the deck's load button, a track dropped on a deck, the next side-list track, the next
// karaoke singer, the unload button) and the choice of the deck the samplers follow.
//
// Threads: the main thread. FDeck_LoadNext also runs on the render thread (automatic mixing);
// a load that must ask first, reached off the main thread, is run whole on the main thread
// later, since the question is a modal dialog. GetMasterDeck runs on any thread.
#pragma once

#include <atomic>

#include "common/QVString.h"
#include "main_dj/actions/QVActionHandlerRegistry.h"

class CSoundSource;
class QVDrawNode;
struct TQVDatabaseTrack;
struct TQVDragDropData;

// A playing deck at most this close to its end never makes a load ask (two seconds).
inline constexpr int kLoadAskMarginFrames = 88200;
// The same for the next karaoke singer (five seconds).
inline constexpr int kSingerAskMarginFrames = 220500;
// The path whose open request empties a deck.
inline constexpr char kEmptyDeckPath[] = "---$";

// The crossfader lets the deck be heard: deck A below 112, deck B above 16.
bool deckIsOnAudibleSide(int deck);
// The deck plays a track and is further than `marginFrames` from its end.
bool deckIsPlayingBefore(int deck, int marginFrames);

// Returns true once the deck took the request (or, off the main thread, once the load went to
// the main thread to ask there).
bool FDeck_LoadFile(QVString const& path, QVString const& linkedName, TQVDatabaseTrack const* record, int deck);
void FDeck_LoadFromCursor(int value, int tag, int deck, QVDrawNode* node);
bool FDeck_DropItem(QVDrawNode* node, TQVDragDropData* data, float x, float y, bool queryOnly);
void FDeck_LoadNext(int value, int tag, int deck, QVDrawNode* node);
void FLoadNextSinger(int value, int tag, int deck, QVDrawNode* node);
void FDeck_Unload(int value, int tag, int deck, QVDrawNode* node);
// Gives an audio track without a linked file the next video of the link folder.
void linkVideoIfNeeded(QVString const& path, QVString& linkedName, TQVDatabaseTrack const* record);
// The deck sampler sync follows; null without both decks.
CSoundSource* GetMasterDeck();

TQVActionHandlerEntry const* trackLoadingActionHandlers(int& count);

// The video files of LinkVideoFolder and the next one to hand out. The list is replaced whole
// on the main thread while automatic mixing's loads read it on the render thread: readers
// take the current list and keep it for as long as they use it.
using TLinkVideoFiles = std::shared_ptr<std::vector<QVString> const>;
TLinkVideoFiles linkVideoFiles();
void setLinkVideoFiles(std::vector<QVString> files);
