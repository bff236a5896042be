// Libraries the program loads when it first needs them instead of linking them: a linked
// library, and every library it brings, is loaded and relocated before the program's first
// line, which for the media, network and streaming libraries was a good part of the
// start-up. Their users resolve the entry points they call into a table of their own
// (codecs/FFmpegCalls.h, common/CurlCalls.h, codecs/QVShoutConnection.cpp).
#pragma once

#include <string>
#include <type_traits>
#include <vector>

class LoadedLibraries {
 public:
  // Opens every library by its soname (the version its headers were written for), in order;
  // false, with the loader's reason, at the first that cannot be opened. They stay loaded for
  // the process's life: objects made by them outlive any one user.
  bool open(std::vector<char const*> const& sonames);
  // The entry point `name` from the first library that has it; null, with the reason, when none.
  void* find(char const* name);
  // Sets `slot` to the entry point `name`; false when no library has it.
  template <typename Fn>
  bool resolve(Fn& slot, char const* name) {
    slot = reinterpret_cast<Fn>(find(name));
    return slot != nullptr;
  }
  std::string const& reason() const { return reason_; }

 private:
  std::vector<void*> handles_;
  std::string reason_;
};

// The stand-in for an entry point whose library could not be loaded: it does nothing and
// answers as the library does when it cannot do what is asked: a null object, or `kFailure`
// for a status code, so that callers take their failure paths.
template <typename R, int kFailure>
R unavailableResult() {
  if constexpr (std::is_void_v<R>) {
    return;
  } else if constexpr (std::is_integral_v<R> || std::is_enum_v<R>) {
    return static_cast<R>(kFailure);
  } else {
    return R{};
  }
}
template <typename Fn, int kFailure>
struct UnavailableCall;
template <typename R, typename... A, int kFailure>
struct UnavailableCall<R (*)(A...), kFailure> {
  static R call(A...) { return unavailableResult<R, kFailure>(); }
};
template <typename R, typename... A, int kFailure>
struct UnavailableCall<R (*)(A..., ...), kFailure> {
  static R call(A..., ...) { return unavailableResult<R, kFailure>(); }
};

// Fills a table of entry points (a struct whose forEach visits each slot with its name) from
// the libraries `sonames`. Where one cannot be loaded or lacks an entry point, every slot
// gets its stand-in answering `kFailure` instead; the reason is returned, empty on success.
template <int kFailure, typename Calls>
std::string loadCalls(Calls& calls, std::vector<char const*> const& sonames) {
  LoadedLibraries libraries;
  bool all = libraries.open(sonames);
  calls.forEach([&](auto& slot, char const* name) { all = all && libraries.resolve(slot, name); });
  if (all) return {};
  calls.forEach([](auto& slot, char const*) { slot = &UnavailableCall<std::decay_t<decltype(slot)>, kFailure>::call; });
  return libraries.reason();
}
