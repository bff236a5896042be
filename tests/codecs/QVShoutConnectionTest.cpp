// The streaming library is loaded only when a connection it made is used: one made by the
// library itself must then be answered and freed through it.
#include "codecs/QVShoutConnection.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

TEST(QVShoutConnectionTest, WithoutAConnectionNothingIsSent) {
  QVShoutConnection none;
  unsigned char const bytes[4] = {1, 2, 3, 4};
  EXPECT_FALSE(none.send(bytes, 4));
  EXPECT_FALSE(none.isConnected());
  EXPECT_EQ(none.queueLength(), 0);
  EXPECT_STREQ(none.errorText(), "not connected");
}

TEST(QVShoutConnectionTest, AConnectionTheLibraryMadeIsAnsweredAndFreedThroughIt) {
  void* library = dlopen("libshout.so.3", RTLD_NOW);
  if (library == nullptr) GTEST_SKIP() << "the streaming library is not installed: " << dlerror();
  auto init = reinterpret_cast<void (*)()>(dlsym(library, "shout_init"));
  auto make = reinterpret_cast<shout* (*)()>(dlsym(library, "shout_new"));
  ASSERT_NE(init, nullptr);
  ASSERT_NE(make, nullptr);
  init();
  shout* handle = nullptr;
  {
    // The library's own free leaves a handle that never connected behind (its fault, seen in a
    // program of five lines): the leak checker is told to pass over that one.
#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler passOver;
#endif
    handle = make();
  }
  ASSERT_NE(handle, nullptr);
  {
    // Never opened: the library answers as for a stream that is not connected, in its own
    // words (the wrapper's own answer is for no connection at all).
    QVShoutConnection connection(handle);
    unsigned char const bytes[4] = {1, 2, 3, 4};
    EXPECT_FALSE(connection.isConnected());
    EXPECT_FALSE(connection.send(bytes, 4));
    EXPECT_EQ(connection.queueLength(), 0);
    EXPECT_STRNE(connection.errorText(), "not connected");
  }  // closed and freed through the library
  dlclose(library);
}

}  // namespace
