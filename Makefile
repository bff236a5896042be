# The two commands of the README, and a few extras. Everything is installed by
# scripts/install-deps, configured with CMake and built with Ninja through ccache.
BUILD      ?= build
JOBS       ?= $(shell nproc)
# Most tests spend their time waiting (on the audio clock, on Xvfb, on timers): twice as many
# run at once as there are compile jobs.
TEST_JOBS  ?= $(shell expr 2 \* $(JOBS))
# Under a sanitizer the tests are busy rather than waiting, and a page fault, of which such a
# process takes a hundred thousand, costs more the more processes take them at once: on 8 cores,
# 8 at once ran the ASan step's tests in 311 s and 2,186 CPU-seconds, 16 in 364 s and 2,770.
SANITIZER_TEST_JOBS ?= $(JOBS)
CMAKE_ARGS ?=

export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true
export CCACHE_COMPILERCHECK := content
# The test programs' precompiled headers: the cache tells them apart by their contents, and
# serves the files that read them from a freshly made (or fetched) one.
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime
# The cache remembers what each header hashed to (by its inode, size and times) instead of
# reading it again for every file that includes it: a test file's hit otherwise reads the whole
# precompiled header, a hundred megabytes, which made a warm build's cache hits cost more CPU
# than its links.
export CCACHE_INODECACHE := true
# On a miss the cache learns a file's headers from the dependency list the compiler writes
# anyway (Ninja asks for one), instead of running the preprocessor over the file a second time
# to hash what it makes: an empty-cache build takes a tenth less CPU.
export CCACHE_DEPEND := true

# The tests' shared X server. By default an X server resets when its last client leaves, and
# refuses connections meanwhile: with few jobs, the first quick window tests can all end at
# once and the next one's connection is refused. It keeps the default screen.
XVFB_RUN = xvfb-run -a -s "-screen 0 1280x1024x24 -noreset"

.PHONY: all deps configure build run test bench asan tsan fuzz clean screenshots

all: build

deps:
	@bash scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -n "$$DISPLAY" ]; then $(BUILD)/velmorant; else xvfb-run -a -s "-screen 0 1440x900x24" $(BUILD)/velmorant; fi

test: build
	@cd $(BUILD) && LANG=C.UTF-8 $(XVFB_RUN) ctest --output-on-failure -j $(TEST_JOBS) $(CTEST_EXTRA)

# The real application under an X server of its own, walked as a DJ walks it; the pictures
# land in docs/screenshots (SCREENSHOTS to choose another folder).
SCREENSHOTS ?= $(CURDIR)/docs/screenshots
screenshots: build
	@cd $(BUILD) && LANG=C.UTF-8 VELMORANT_SCREENSHOTS_DIR="$(SCREENSHOTS)" ./tests/e2e_tests \
	  --gtest_filter='*/VelmorantScreenshots.*'

bench: build
	@cmake --build $(BUILD) --target benchmarks -j $(JOBS)
	@for b in $$(find $(BUILD)/bench -maxdepth 1 -type f -executable -name 'bench_*' | sort); do \
	  echo "== $$b"; $$b || exit 1; done

# The sanitizer builds are debug builds optimised a little (-O1); they leave out the end-to-end
# run, which checks the application's real-time audio for dropouts that a sanitizer's slowdown
# would make, and the benchmarks, which measure nothing there.
# A sanitizer's process costs more to start and to end (the leak check at exit reads the
# program's debug information to match its suppressions), so twelve tests of a suite share one
# there, not six: the ASan step's tests took 278 s and 2,005 CPU-seconds on 8 cores, 308 s and
# 2,186 before.
SANITIZER_ARGS = -DCMAKE_BUILD_TYPE=Debug -DVELMORANT_BENCH=OFF -DVELMORANT_SUITE_GROUP=12
asan:
	@$(MAKE) --no-print-directory test BUILD=build-asan TEST_JOBS=$(SANITIZER_TEST_JOBS) \
	  CMAKE_ARGS="-DVELMORANT_SANITIZE=address $(SANITIZER_ARGS)"

# The thread, lock, queue, logger and other concurrency tests under ThreadSanitizer (the
# render-thread tests under Xvfb); only the test programs that hold one are built, and of those
# only the files that declare one or help them. Tests through a JACK server are left out:
# libjack's own threads trip the sanitizer.
TSAN_SUITES = QVThread|QVDisplayUpdates|QVTrackPanelTest|QVWaveformDrawing|QVDeckDisplayAdapter|QVDrawContext|QVSharedCaption|QVArtworkHandover|QVNodeBackImage|QVSleepKiller|QVCriticalSection|QVLockFreeQueue|QVLogging|QViTunes|QVRingBuffer|Translations|RealtimeCheck|QVAudioRetireList|QVFFTWAudioFFT|CEffect|CIIRFilter|QVAudioRecorder|LibraryConcurrency|QVList|QVDatabase|QVDecoderVideo|QVFFMpegVideo|QVAudioMultiOutput|CLiveInputSource|QVPulselocker|QVSamplerPlayer|QVPreviewPlayer|CQVMixerChannel|QVAudioEngine|NullAudioBackend|CCAoutput|CSoundSource|QVCanvasRenderLoop|QVGLCanvas|QVVideoPreviewControl_GL|QVMainThread|QVMainFrame|QVPreferenceChanged|QVPreferencesSystem|QVNodePlaylistWiring|CCatchEventsDialog|CTempoDialog|CColumnOrderDialog|QVGuiTick|QVNotifications|QVArtworkCache|QVNodePlaylistArtwork|QVNodeBrowserTest.RenderThread|QVVideoFrameRing|QVVideoSourceRenderer|QVVideoRenderPasses|QVOverlayGraphicsLayer|QVVideoSimpleRenderer|QVOverlayEditor|QVKaraokeSingersList|QVAutoMix|QVAnalysisQueue|QVPreviewActions|QVVideoRecorder|QVLiveVideo|QVLiveFrameExchange|QVSkinScriptHostTest.CallsFromTwoThreads|QVSkinScriptHostTest.AScriptReplaced|QVSkinScriptHostMainThreadTest|GlxConnection|ToolkitConnectionGuard|QVOrderedQueue|QVSeqlock|QVSharedSlot|QVUserNoticeDisplay|QVTrackStore|QVNodeGridTest.CellsChangeWhileAnotherThreadDraws|QVNodeXYPadTest.CursorMovesWhileAnotherThreadDraws|QVNodeCFCurveTest.PointsAreDraggedWhileAnotherThreadDraws|QVNodeManagerLayoutTest.CustomNodesAreLookedUpWhileASkinReloads|QVNodeManagerLayoutTest.ACustomNodeInUseOutlivesTheReloadThatReplacesIt|QVNodeManagerLayoutTest.TheSkinSizeReadWhileSkinsReload|QVNodeButtonTest.StateChangesWhileAnotherThreadDraws|QVTrackLoadingActionsTest.VideosAreLinkedWhileTheListIsReplaced|QVTrackLoadingActionsTest.RandomLinksOnTwoThreads|QVMainThreadRequests|PlatformSignals
tsan:
	@$(MAKE) --no-print-directory configure BUILD=build-tsan \
	  CMAKE_ARGS="-DVELMORANT_SANITIZE=thread $(SANITIZER_ARGS) -DVELMORANT_TSAN_SUITES='$(TSAN_SUITES)'"
	@cmake --build build-tsan --target tsan_tests -j $(JOBS)
	@cd build-tsan && LANG=C.UTF-8 TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/tests/tsan.supp" $(XVFB_RUN) ctest --output-on-failure -j $(SANITIZER_TEST_JOBS) -E 'Jack' -L '^concurrency$$'

# Every file reader under libFuzzer with AddressSanitizer and UBSan, FUZZ_SECONDS each
# (FUZZ_JOBS at once); a single input running over 5 s counts as a hang. New inputs collect
# in build-fuzz/fuzz-work, crashes in its artifacts folders; the seeds stay as they are.
FUZZ_SECONDS ?= 60
FUZZ_JOBS    ?= $(JOBS)
fuzz: deps
	@cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORANT_SANITIZE=address -DVELMORANT_FUZZ=ON \
	  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
	@cmake --build build-fuzz --target fuzz_targets -j $(JOBS)
	@bash tests/fuzz/run-fuzz.sh build-fuzz $(FUZZ_SECONDS) $(FUZZ_JOBS)

clean:
	@rm -rf build build-asan build-tsan build-fuzz
