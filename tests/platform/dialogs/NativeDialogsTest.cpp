// The toolkit's own dialogs, each with a box of the toolkit's own opened from inside it as GTK
// does (a chooser's error, a save chooser's "replace?" question): every loop they run ends
// when they are answered as closed, the innermost first, so the outer one can return.
#include "platform/dialogs/NativeDialogs.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <condition_variable>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "tests/support/TempDir.h"

namespace {

// A loop that never ends would hang the test program: it ends the process with a word.
class Watchdog {
 public:
  explicit Watchdog(char const* what)
      : thread_([this, what = std::string(what)] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (ended_.wait_for(lock, std::chrono::minutes(2), [this] { return done_; })) return;
          std::fprintf(stderr, "a dialog loop did not end: %s\n", what.c_str());
          std::_Exit(1);
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    ended_.notify_one();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  std::thread thread_;  // last: it starts once the members it reads are made
};

GtkWidget* messageBox(GtkWindow* owner, char const* text) {
  return gtk_message_dialog_new(owner, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", text);
}

// Runs `then` once from the loop running `ms` milliseconds later.
void later(int ms, std::function<void()> then) {
  auto* fn = new std::function<void()>(std::move(then));
  g_timeout_add(
      ms,
      [](gpointer data) -> gboolean {
        auto* f = static_cast<std::function<void()>*>(data);
        (*f)();
        delete f;
        return G_SOURCE_REMOVE;
      },
      fn);
}

struct Outcome {
  int outer = GTK_RESPONSE_NONE;
  int inner = GTK_RESPONSE_NONE;
  int answered = -1;
};

// Whether a dialog `outer` owns is on the screen (a chooser may ask its question a moment
// after its answer, once it has looked at the file).
bool innerShown(GtkWidget* outer) {
  bool shown = false;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item != nullptr; item = item->next) {
    auto* window = static_cast<GtkWindow*>(item->data);
    if (gtk_window_get_transient_for(window) == GTK_WINDOW(outer) && gtk_widget_get_visible(GTK_WIDGET(window)))
      shown = true;
  }
  g_list_free(toplevels);
  return shown;
}

// Answers the dialogs once the inner one shows (or after a while, so that a box that never
// shows fails the count rather than hanging).
void answerOnceInnerShows(GtkWidget* outer, Outcome& outcome, int triesLeft = 3000) {
  later(20, [outer, &outcome, triesLeft] {
    if (innerShown(outer) || triesLeft == 0) {
      outcome.answered = closeNativeDialogs();
    } else {
      answerOnceInnerShows(outer, outcome, triesLeft - 1);
    }
  });
}

// Shows `outer`; once its loop runs, `openInner` opens the box inside it, whose own loop is
// where the dialogs are answered.
Outcome runNested(GtkWidget* outer, std::function<int(GtkWidget* outer)> openInner) {
  Outcome outcome;
  later(300, [&] {
    answerOnceInnerShows(outer, outcome);
    outcome.inner = openInner(outer);
  });
  outcome.outer = gtk_dialog_run(GTK_DIALOG(outer));
  gtk_widget_destroy(outer);
  while (gtk_events_pending()) gtk_main_iteration();
  return outcome;
}

int runBox(GtkWidget* box) {
  int const response = gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
  return response;
}

class NativeDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  }
};

TEST_F(NativeDialogsTest, NothingShownAnswersNothing) { EXPECT_EQ(closeNativeDialogs(), 0); }

TEST_F(NativeDialogsTest, EachDialogAndTheBoxItOpenedEndAsClosed) {
  TempDir dir;
  std::string const existing = dir.file("taken.m3u");
  writeFileText(existing, "#EXTM3U\n");
  struct Case {
    char const* name;
    std::function<GtkWidget*()> outer;
    std::function<int(GtkWidget*)> inner;
  } const cases[] = {
      {"an open chooser's error box",
       [] {
         return gtk_file_chooser_dialog_new("Add files", nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
                                            GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
       },
       [](GtkWidget* outer) { return runBox(messageBox(GTK_WINDOW(outer), "The folder contents could not be displayed")); }},
      // GTK asks before replacing a file with a box of this kind over the chooser; it looks at
      // the file first, so when it asks depends on the load: the box is opened here instead.
      {"a save chooser's question before replacing a file",
       [&existing] {
         GtkWidget* chooser = gtk_file_chooser_dialog_new("Export", nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
                                                          GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
         gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
         gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(chooser), existing.c_str());
         return chooser;
       },
       [](GtkWidget* outer) {
         GtkWidget* question = gtk_message_dialog_new(GTK_WINDOW(outer), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                                      GTK_BUTTONS_NONE, "A file named \"taken.m3u\" already exists.");
         gtk_dialog_add_buttons(GTK_DIALOG(question), "_Cancel", GTK_RESPONSE_CANCEL, "_Replace", GTK_RESPONSE_ACCEPT, nullptr);
         return runBox(question);
       }},
      {"a colour chooser's box", [] { return gtk_color_chooser_dialog_new("Colour", nullptr); },
       [](GtkWidget* outer) { return runBox(messageBox(GTK_WINDOW(outer), "colour")); }},
      {"a font chooser's box", [] { return gtk_font_chooser_dialog_new("Font", nullptr); },
       [](GtkWidget* outer) { return runBox(messageBox(GTK_WINDOW(outer), "font")); }},
      {"a message box opened from a message box", [] { return messageBox(nullptr, "outer"); },
       [](GtkWidget* outer) { return runBox(messageBox(GTK_WINDOW(outer), "inner")); }},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    Watchdog watchdog(c.name);
    Outcome const outcome = runNested(c.outer(), c.inner);
    EXPECT_EQ(outcome.answered, 2);
    EXPECT_EQ(outcome.inner, GTK_RESPONSE_DELETE_EVENT);
    EXPECT_EQ(outcome.outer, GTK_RESPONSE_DELETE_EVENT);
    EXPECT_EQ(closeNativeDialogs(), 0) << "nothing is left on the screen";
  }
}

}  // namespace
