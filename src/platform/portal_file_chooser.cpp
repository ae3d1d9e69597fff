/*
 * Shows an open or save dialog by asking the desktop portal over D-Bus and blocking until its
 * answer signal arrives. chooseThroughPortal first checks that a bus and the file chooser
 * interface exist; waitForAnswer then subscribes, sends the request and iterates a main context of
 * its own until onResponse has filled the Answer. Listening has to begin before asking, or a quick
 * answer could be missed. An empty optional lets the caller try another chooser, but once the
 * portal has accepted a request its outcome is final, even a failure.
 */
#include "platform/portal_file_chooser.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

namespace corvane::platform {
namespace {

constexpr char kPortalName[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kFileChooser[] = "org.freedesktop.portal.FileChooser";
constexpr char kRequest[] = "org.freedesktop.portal.Request";
// A portal that does not answer this quickly is not there to ask.
constexpr int kProbeTimeoutMs = 5000;
// Bounds how long a caller that asked to stop can still be held up by closeRequest.
constexpr int kCloseTimeoutMs = 1000;
constexpr guint32 kResponseSuccess = 0;
constexpr guint32 kResponseCancelled = 1;
constexpr guint32 kResponseOther = 2;

// One overload for each GLib type, so Owned picks the matching release function by pointer type.
// unique_ptr never calls it with null, so no overload checks.
struct Unref {
  void operator()(GDBusConnection* p) const { g_object_unref(p); }
  void operator()(GMainContext* p) const { g_main_context_unref(p); }
  void operator()(GVariant* p) const { g_variant_unref(p); }
  void operator()(GError* p) const { g_error_free(p); }
  void operator()(char* p) const { g_free(p); }
};
template <class T>
using Owned = std::unique_ptr<T, Unref>;

// Without an address in the environment GLib would fall back to launching a bus of its own.
bool sessionBusConfigured() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // A set address counts without being tried; connectSessionBus finds out whether it works.
  if (address != nullptr && *address != '\0') {
    return true;
  }
  // The usual place of the bus when no address is set, such as /run/user/1000/bus. Anything there
  // but a socket does not count.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') {
    return false;
  }
  struct stat st {};
  return ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// A connection of our own, so that nothing else in the process shares its state or its end.
Owned<GDBusConnection> connectSessionBus() {
  GError* error = nullptr;
  Owned<char> address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  // Takes the error over before the first return, so that each path frees it.
  Owned<GError> addressError(error);
  if (address == nullptr) {
    return nullptr;
  }
  // The message bus flag makes GLib register with the bus, which gives the connection the unique
  // name that requestPath needs.
  constexpr auto flags =
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  error = nullptr;
  Owned<GDBusConnection> bus(
      g_dbus_connection_new_for_address_sync(address.get(), flags, nullptr, nullptr, &error));
  Owned<GError> connectError(error);
  return bus;
}

// Reads the interface's version only to see whether a reply comes; the number is ignored. A
// missing service, a missing interface and a timeout all give false.
bool offersFileChooser(GDBusConnection* bus) {
  GError* error = nullptr;
  Owned<GVariant> reply(g_dbus_connection_call_sync(
      bus, kPortalName, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kFileChooser, "version"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
      kProbeTimeoutMs, nullptr, &error));
  Owned<GError> failed(error);
  return reply != nullptr;
}

// The portal names its request object after our unique name and a token of ours, so we can
// listen for the answer before asking.
std::string requestPath(GDBusConnection* bus, const std::string& token) {
  // Colons and dots are not allowed in an object path: ":1.42" with token "corvane1" gives
  // "/org/freedesktop/portal/desktop/request/1_42/corvane1".
  std::string sender = g_dbus_connection_get_unique_name(bus);
  if (sender.starts_with(':')) {
    sender.erase(0, 1);
  }
  for (char& c : sender) {
    if (c == '.') {
      c = '_';
    }
  }
  return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

// The counter is atomic because dialogs may be asked for from several threads, and each request
// needs a token of its own.
std::string nextToken() {
  static std::atomic<unsigned> counter{0};
  return "corvane" + std::to_string(++counter);
}

// Returns a floating reference, which the D-Bus call takes over; wrapping it in Owned as well
// would release it twice.
GVariant* openFileArguments(const OpenFileOptions& options, const std::string& token) {
  GVariantBuilder dict;
  g_variant_builder_init(&dict, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&dict, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&dict, "{sv}", "modal", g_variant_new_boolean(TRUE));
  // A non-empty saveName means saving. waitForAnswer chooses between SaveFile and OpenFile by the
  // same test, so the two must stay in step.
  if (!options.saveName.empty()) {
    g_variant_builder_add(&dict, "{sv}", "current_name",
                          g_variant_new_string(options.saveName.c_str()));
  } else {
    g_variant_builder_add(&dict, "{sv}", "multiple", g_variant_new_boolean(options.multiple));
  }
  if (options.directories) {
    g_variant_builder_add(&dict, "{sv}", "directory", g_variant_new_boolean(TRUE));
  }
  if (!options.acceptLabel.empty()) {
    g_variant_builder_add(&dict, "{sv}", "accept_label",
                          g_variant_new_string(options.acceptLabel.c_str()));
  }
  // Sent as bytes and not as a string, because a path need not be valid UTF-8.
  if (!options.startFolder.empty()) {
    g_variant_builder_add(&dict, "{sv}", "current_folder",
                          g_variant_new_bytestring(options.startFolder.c_str()));
  }
  return g_variant_new("(ss@a{sv})", options.parentWindow.c_str(), options.title.c_str(),
                       g_variant_builder_end(&dict));
}

// Written by onResponse and read by waitForAnswer on the same thread, so it needs no lock. `done`
// tells a real cancellation from the default response.
struct Answer {
  bool done = false;
  guint32 response = kResponseCancelled;
  std::vector<std::string> paths;
};

void onResponse(GDBusConnection*, const char*, const char*, const char*, const char*,
                GVariant* parameters, gpointer data) {
  auto* answer = static_cast<Answer*>(data);
  // Set before the checks, so that a malformed answer ends the wait too.
  answer->done = true;
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) {
    answer->response = kResponseOther;
    return;
  }
  GVariant* results = nullptr;
  // "@" hands out a reference of our own to the dictionary, which `owned` releases.
  g_variant_get(parameters, "(u@a{sv})", &answer->response, &results);
  Owned<GVariant> owned(results);
  const char** uris = nullptr;
  // "^a&s" allocates the array but borrows its strings from `results`. So the array alone is freed
  // below, and `owned` has to live past the loop.
  if (answer->response != kResponseSuccess || !g_variant_lookup(results, "uris", "^a&s", &uris)) {
    return;
  }
  for (const char** uri = uris; *uri != nullptr; ++uri) {
    if (Owned<char> path{g_filename_from_uri(*uri, nullptr, nullptr)}) {
      answer->paths.emplace_back(path.get());
    }
  }
  g_free(uris);
}

// Ties the signal subscription to a scope. It keeps bare pointers to the bus and the Answer, so
// both must outlive it.
class Subscription {
 public:
  Subscription(GDBusConnection* bus, const std::string& path, Answer& answer)
      : bus(bus),
        id(g_dbus_connection_signal_subscribe(bus, nullptr, kRequest, "Response", path.c_str(),
                                              nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onResponse,
                                              &answer, nullptr)) {}
  ~Subscription() { g_dbus_connection_signal_unsubscribe(bus, id); }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;

 private:
  GDBusConnection* bus;
  guint id;
};

// Signals are delivered to the context that was the thread's default when they were
// subscribed: this thread's own, iterated below.
class ThreadContext {
 public:
  ThreadContext() : context(g_main_context_new()) {
    g_main_context_push_thread_default(context.get());
  }
  // Has to run on the thread that pushed the context. The member is released after this body, so
  // the context is still alive here.
  ~ThreadContext() { g_main_context_pop_thread_default(context.get()); }
  ThreadContext(const ThreadContext&) = delete;
  ThreadContext& operator=(const ThreadContext&) = delete;
  GMainContext* get() const { return context.get(); }

 private:
  Owned<GMainContext> context;
};

// Asks the portal to take its dialog down. Failure is ignored, since the request may have ended by
// itself meanwhile.
void closeRequest(GDBusConnection* bus, const std::string& handle) {
  GError* error = nullptr;
  Owned<GVariant> reply(g_dbus_connection_call_sync(
      bus, kPortalName, handle.c_str(), kRequest, "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE,
      kCloseTimeoutMs, nullptr, &error));
  Owned<GError> failed(error);
}

FileDialogResult waitForAnswer(GDBusConnection* bus, const OpenFileOptions& options,
                               const std::stop_token& stop, bool& asked) {
  // Comes before the subscription, which binds to the thread's default context when it is made,
  // and so is also destroyed after it.
  ThreadContext context;
  const std::string token = nextToken();
  std::string handle = requestPath(bus, token);
  Answer answer;
  auto subscription = std::make_unique<Subscription>(bus, handle, answer);

  GError* error = nullptr;
  // The default timeout covers only the reply that names the request. The user's choice comes
  // later as a signal and has no time limit.
  Owned<GVariant> reply(g_dbus_connection_call_sync(
      bus, kPortalName, kPortalPath, kFileChooser,
      options.saveName.empty() ? "OpenFile" : "SaveFile", openFileArguments(options, token),
      G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error));
  Owned<GError> failed(error);
  if (reply == nullptr) {
    return std::unexpected(FileDialogError{FileDialogFailure::Failed, failed->message});
  }
  // From here a dialog may be on screen, so a failure no longer sends the caller to another
  // chooser.
  asked = true;
  const char* returned = nullptr;
  g_variant_get(reply.get(), "(&o)", &returned);
  if (handle != returned) {
    // Portals older than the handle token name the request themselves.
    handle = returned;
    // The new subscription is made before the old one is dropped, and both fill the same Answer.
    subscription = std::make_unique<Subscription>(bus, handle, answer);
  }

  // The stop request can come from another thread while the iteration below blocks. The wakeup is
  // remembered, so one that comes just before the iteration still ends it.
  std::stop_callback onStop(stop, [ctx = context.get()] { g_main_context_wakeup(ctx); });
  while (!answer.done && !stop.stop_requested()) {
    g_main_context_iteration(context.get(), TRUE);
  }
  // An answer that has arrived wins over a stop request. A stop without one returns an empty list,
  // just as a cancelled dialog does.
  if (!answer.done) {
    closeRequest(bus, handle);
    return std::vector<std::string>{};
  }
  if (answer.response == kResponseSuccess || answer.response == kResponseCancelled) {
    return std::move(answer.paths);
  }
  return std::unexpected(
      FileDialogError{FileDialogFailure::Failed, "the desktop portal's file chooser failed"});
}

}  // namespace

std::optional<FileDialogResult> chooseThroughPortal(const OpenFileOptions& options,
                                                    const std::stop_token& stop) {
  if (!sessionBusConfigured()) {
    return std::nullopt;
  }
  Owned<GDBusConnection> bus = connectSessionBus();
  if (bus == nullptr || !offersFileChooser(bus.get())) {
    return std::nullopt;
  }
  bool asked = false;
  FileDialogResult result = waitForAnswer(bus.get(), options, stop, asked);
  // The subscription ended with waitForAnswer, so nothing listens on the connection any more.
  g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
  if (!result && !asked) {
    return std::nullopt;  // refused before showing anything: another chooser may answer
  }
  return result;
}

}  // namespace corvane::platform
