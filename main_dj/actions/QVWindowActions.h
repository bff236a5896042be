// The skin's own window buttons and a few application buttons: minimise, full screen, close,
// the about box, the info window, the hints switch, the waveform zoom of each deck and the
// learn button (whose mode the node manager switches itself).
//
// Main thread only. The info window, made on first use, belongs to the main window.
#pragma once

#include "common/QVString.h"
#include "main_dj/actions/QVActionHandlerRegistry.h"

class QVDrawNode;
class QVInfoWindow;

void FMinimizeApp(int value, int tag, int deck, QVDrawNode* node);
void FMaximizeApp(int value, int tag, int deck, QVDrawNode* node);
void FCloseApp(int value, int tag, int deck, QVDrawNode* node);
void FAboutApp(int value, int tag, int deck, QVDrawNode* node);
void FShowInfoWindow(int value, int tag, int deck, QVDrawNode* node);
void FShowHints(int value, int tag, int deck, QVDrawNode* node);
void FDeck_SoundDisplayZoomLess(int value, int tag, int deck, QVDrawNode* node);
void FDeck_SoundDisplayZoomMore(int value, int tag, int deck, QVDrawNode* node);
void FLearnKeysMidi(int value, int tag, int deck, QVDrawNode* node);
void FCfgApp(int value, int tag, int deck, QVDrawNode* node);

// "Velmorant - v5.8.3", with " (IDE)" when started from the IDE.
QVString aboutText();
// The waveform zoom steps over the powers of two from 1 to 32.
int zoomedOut(int level);
int zoomedIn(int level);

TQVHandlerTable windowActionHandlers();
