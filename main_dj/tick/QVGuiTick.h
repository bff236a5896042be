// The per-frame GUI tick: keeps the skin in step with the engine. The main frame's render
// thread calls updatingGUICallback once per skin frame, before it draws the nodes, with the
// seconds since the previous skin frame. All periodic GUI work runs inside it: notifications
// and controller ticks, meters, knobs, texts and jog wheels, the hold-to-clear timers of cue
// and loop buttons, the stepping search and the slow pitch reset, the clock and the recording
// time. It has no timer of its own: time is dt added into accumulators that keep their
// remainder, and a ten-step frame counter spreads the heavier work.
//
// Threads: the tick runs on the render thread and takes no lock it could wait on. It does no
// file or database work and no toolkit work: what needs either (a skin change, a sampler
// recording's stop, the first-run content, the battery reading) is handed to the main thread
// or to a worker. Actions on the main thread write the hold timers, search counters and
// slow-reset flags of QVGuiTickState.h; they are atomics, and a lost update costs at most one
// frame.
#pragma once

#include <string>

#include "main_dj/frame/QVGuiTickState.h"

// The tick (render thread).
void updatingGUICallback(double dt);
// Installs the tick as the main frame's per-frame callback.
void installGuiTick();
// What start-up wants done on the main thread half a second after it set the tick's
// addNewTracksTimer; the tick hands it over once. Main thread, before the timer is set.
void setStartupCheckWork(void (*work)());

// Where the battery level is read (a folder laid out as /sys/class/power_supply).
void setBatteryRoot(std::string const& root);

// The recording time as "mm:ss", minutes not wrapped at 60; "" for no recording.
std::string formatRecordTime(float seconds);
