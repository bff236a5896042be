// Under AddressSanitizer, the desktop libraries below the toolkit (font configuration, the
// session bus, GLib and GTK type registrations, Mesa's software renderer, the X client
// libraries and the JavaScript engine's own threads and caches) keep process-lifetime caches that the leak
// checker reports at exit. They are not ours and cannot be freed; the leak checker reads this
// hook when the test program is built with the sanitizer, and ignores it otherwise.
extern "C" __attribute__((used)) char const* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libdbus-1.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libgobject-2.0.so\n"
         "leak:libgtk-3.so\n"
         "leak:libgdk-3.so\n"
         "leak:libpango-1.0.so\n"
         "leak:libpangoft2-1.0.so\n"
         "leak:libcairo.so\n"
         "leak:libharfbuzz.so\n"
         "leak:libgdk_pixbuf-2.0.so\n"
         "leak:libX11.so\n"
         "leak:libxcb.so\n"
         "leak:libGLX_mesa.so\n"
         "leak:libglapi.so\n"
         "leak:swrast_dri.so\n"
         "leak:libLLVM-15.so\n"
         "leak:libjavascriptcoregtk-4.1.so\n";
}
