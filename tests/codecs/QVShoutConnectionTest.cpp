// The streaming library is loaded only when a connection it made is used: one made by the
// library itself must then be answered and freed through it.
#include "codecs/QVShoutConnection.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>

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
  shout* handle = make();
  ASSERT_NE(handle, nullptr);
  {
    // Never opened: the library answers as for a stream that is not connected.
    QVShoutConnection connection(handle);
    unsigned char const bytes[4] = {1, 2, 3, 4};
    EXPECT_FALSE(connection.isConnected());
    EXPECT_FALSE(connection.send(bytes, 4));
    EXPECT_EQ(connection.queueLength(), 0);
    EXPECT_NE(std::strlen(connection.errorText()), 0u);
  }  // freed by the library: the sanitizer builds see a leak or a double free otherwise
  dlclose(library);
}

}  // namespace
