// Whole-file analysis of library tracks in the background. The list views' menu queues the
// cursor track, the marked tracks or a whole list; the "analyze" worker takes one path per
// period, skips tracks that are already analysed, runs the whole-file analyser (which writes
// tempo, length and loudness into the track database) and shows a progress text in the skin.
//
// Threads: requests come from the main thread (several producers are fine: the queue is
// lock-free); the worker is the only consumer. The progress text crosses to the render thread
// through setBackgroundProcessingMessage, which copies it under a lock. Each queued path is a
// heap copy owned by the queue until the worker (or the shutdown's drain) frees it.
#pragma once

#include "common/QVString.h"
#include "main_dj/actions/QVActionHandlerRegistry.h"

class QVBatchAudioDetection;
class QVDrawNode;

void queueTrackForAnalysis(QVString const& path);
// Paths waiting (approximate while producers push).
int queuedAnalysisCount();
// Shutdown, once the worker is gone: frees the paths nobody will analyse, and the analyser.
void freeAnalysisQueue();

// False without a database, or for a missing file (unless the name ends in "$"); true for a
// track the database does not know (trackId -1) and for a known track that is not yet
// analysed: tempo of 10 or more, a length, a valid gain and a key text all present.
bool IsFileOkToBeAnalyzed(QVString const& path, int& trackId);
// The worker's step: analyses at most one file; always true (keep running).
bool analyze_thread_function(void* argument);

// List view menu: the cursor track, or every marked track.
void FAnalyzeSongFromCursor(int value, int tag, int deck, QVDrawNode* node);
// List view menu: every track of the focused list, after a confirmation.
void FAnalyzeAllSongsFromList(int value, int tag, int deck, QVDrawNode* node);

TQVHandlerTable analysisActionHandlers();
