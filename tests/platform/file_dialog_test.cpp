/*
 * Tests the file chooser against both of its routes: a desktop portal on the session bus, and the
 * programs zenity and kdialog. Shell scripts on a private PATH play the programs, and FakePortal
 * plays the portal on a private bus, each recording what it was asked. The fixtures change the
 * process's environment before each chooser call and put it back afterwards. In either route a
 * cancel or a stop counts as success with no paths, and an error is kept for real failures.
 */
#include "platform/file_dialog.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/process.h"
#include "support/process.h"
#include "support/temp_home.h"
#include "support/wait.h"

namespace corvane::platform {
namespace {

using corvane::testing::ReadBytes;
using corvane::testing::TempDir;
using corvane::testing::WriteBytes;

// Sets environment variables for the life of the object, then puts the old values back.
class ScopedEnv {
 public:
  // Only the first call for a name records the old value. PortalChooser sets the bus address after
  // its base has unset it, and a second recording would lose the value from before the test.
  void Set(const std::string& name, const char* value) {
    if (!saved.contains(name)) {
      const char* old = std::getenv(name.c_str());
      saved[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value != nullptr) {
      setenv(name.c_str(), value, 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : saved) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  // An empty optional means the variable was not set, which differs from set to an empty string.
  std::map<std::string, std::optional<std::string>> saved;
};

// No session bus and a PATH holding only the stand-in choosers the test writes, which record
// their arguments (one per NUL) and their pid, print a script's output and exit with its status.
class ChildChooser : public ::testing::Test {
 protected:
  // With no bus address given, GLib may look for a socket named bus in XDG_RUNTIME_DIR, so that
  // too points into the test's directory, away from the real session.
  void SetUp() override {
    std::filesystem::create_directory(bin());
    env.Set("PATH", bin().c_str());
    env.Set("DBUS_SESSION_BUS_ADDRESS", nullptr);
    env.Set("XDG_RUNTIME_DIR", dir.Path().c_str());
  }

  std::filesystem::path bin() const { return dir.Path() / "bin"; }
  std::filesystem::path argsFile() const { return dir.Path() / "args"; }
  std::filesystem::path pidFile() const { return dir.Path() / "pid"; }

  // The arguments are written to a temporary name and renamed last, so once the args file exists
  // it is complete and the pid file is there too. mv needs its full path because PATH holds only
  // the test's own directory.
  void writeChooser(const std::string& name, const std::string& then) {
    const std::filesystem::path path = bin() / name;
    WriteBytes(path,
               "#!/bin/sh\n"
               "echo $$ > '" +
                   pidFile().string() +
                   "'\n"
                   "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" +
                   argsFile().string() +
                   ".tmp'\n"
                   "/bin/mv '" +
                   argsFile().string() + ".tmp' '" + argsFile().string() + "'\n" + then + "\n");
    ::chmod(path.c_str(), 0755);
  }

  // Splits at the NUL that the script puts after each argument, the last included, so empty
  // arguments and newlines inside one survive.
  std::vector<std::string> argsSeen() const {
    std::vector<std::string> args;
    const std::string bytes = ReadBytes(argsFile());
    for (size_t at = 0; at < bytes.size();) {
      const size_t end = bytes.find('\0', at);
      args.push_back(bytes.substr(at, end - at));
      at = end + 1;
    }
    return args;
  }

  TempDir dir;
  ScopedEnv env;
};

TEST_F(ChildChooser, ZenityGetsEachOptionAsOneArgumentAndPrintsOnePathALine) {
  writeChooser("zenity", "printf '/keys/my key\\n/keys/other\\n'; exit 0");
  OpenFileOptions options;
  // Quotes, a variable and a semicolon would change or split the title if a shell read the command
  // line; it has to arrive unchanged.
  options.title = "选择 \"私钥\" $HOME; rm -rf x";
  options.startFolder = "/home/u/my keys";
  options.multiple = true;
  options.parentWindow = "x11:1a00003";
  const FileDialogResult chosen = ChooseFilesToOpen(options, {});
  ASSERT_TRUE(chosen.has_value()) << chosen.error().message;
  EXPECT_EQ(*chosen, (std::vector<std::string>{"/keys/my key", "/keys/other"}));
  // The slash added to the start folder makes zenity open it as a folder, not preselect a file of
  // that name. The window id goes from hexadecimal to decimal: 0x1a00003 is 27262979.
  EXPECT_EQ(argsSeen(),
            (std::vector<std::string>{"--file-selection", "--title=选择 \"私钥\" $HOME; rm -rf x",
                                      "--filename=/home/u/my keys/", "--multiple", "--separator=\n",
                                      "--attach=27262979"}));
}

TEST_F(ChildChooser, FoldersAreAskedForAsFolders) {
  writeChooser("zenity", "echo /up/folder");
  OpenFileOptions options;
  options.directories = true;
  ASSERT_TRUE(ChooseFilesToOpen(options, {}).has_value());
  // Options left empty add no argument, so there is no title or start folder here.
  EXPECT_EQ(argsSeen(), (std::vector<std::string>{"--file-selection", "--directory"}));
}

TEST_F(ChildChooser, KdialogServesWhenZenityIsMissing) {
  // PATH holds no zenity in this test, which is what makes kdialog the one to run.
  writeChooser("kdialog", "echo /keys/id_ed25519");
  OpenFileOptions options;
  options.title = "选择 SSH 私钥文件";
  options.startFolder = "/home/u/.ssh";
  const FileDialogResult chosen = ChooseFilesToOpen(options, {});
  ASSERT_TRUE(chosen.has_value()) << chosen.error().message;
  EXPECT_EQ(*chosen, std::vector<std::string>{"/keys/id_ed25519"});
  EXPECT_EQ(argsSeen(), (std::vector<std::string>{"--getopenfilename", "/home/u/.ssh", "--title",
                                                  "选择 SSH 私钥文件"}));
}

TEST_F(ChildChooser, ExitStatusesTellCancelFromFailure) {
  // paths is compared only where ok is true; a failure has no list.
  struct Case {
    std::string script;
    bool ok;
    size_t paths;
  };
  const Case cases[] = {
      {"exit 1", true, 0},            // cancelled or closed
      {"exit 0", true, 0},            // nothing chosen
      {"echo /x; exit 5", false, 0},  // zenity's time-out
      {"kill -9 $$", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    writeChooser("zenity", c.script);
    const FileDialogResult chosen = ChooseFilesToOpen({}, {});
    ASSERT_EQ(chosen.has_value(), c.ok);
    if (chosen) {
      EXPECT_EQ(chosen->size(), c.paths);
    } else {
      EXPECT_EQ(chosen.error().kind, FileDialogFailure::Failed);
      EXPECT_NE(chosen.error().message.find("zenity exited with status"), std::string::npos);
    }
  }
}

TEST_F(ChildChooser, NoChooserAtAllIsUnavailable) {
  // The fixture's directory is left empty and there is no bus, so neither route can start.
  const FileDialogResult chosen = ChooseFilesToOpen({}, {});
  ASSERT_FALSE(chosen.has_value());
  EXPECT_EQ(chosen.error().kind, FileDialogFailure::Unavailable);
}

TEST_F(ChildChooser, AStopEndsTheChooserAndAnswersAsCancelled) {
  // exec lets sleep take over the shell's pid, so the recorded pid is that of the process still
  // running. Without it the shell could end and leave sleep behind.
  writeChooser("zenity", "exec /bin/sleep 60");
  std::stop_source stop;
  // The outer optional tells whether the call returned, the inner result what it returned. The
  // thread writes it, so it is read only after the join.
  std::optional<FileDialogResult> chosen;
  std::jthread waiting([&] { chosen = ChooseFilesToOpen({}, stop.get_token()); });
  // Stopping earlier could end the call before the script has run, leaving no pid to read.
  ASSERT_TRUE(testing::WaitFor([&] { return std::filesystem::exists(argsFile()); }));
  const pid_t pid = std::stoi(ReadBytes(pidFile()));
  stop.request_stop();
  waiting.join();
  ASSERT_TRUE(chosen.has_value());
  ASSERT_TRUE(chosen->has_value());
  EXPECT_TRUE((*chosen)->empty());
  // Signal 0 only asks whether the pid exists. A child that ended but was not waited for would
  // still be found, so ESRCH proves the wait as well.
  EXPECT_EQ(::kill(pid, 0), -1) << "the chooser is gone and reaped";
  EXPECT_EQ(errno, ESRCH);
}

// A desktop portal's file chooser on the session bus, on a thread of its own: it records what
// it was asked and answers as told.
class FakePortal {
 public:
  enum class Reply { Choose, Cancel, Never };

  struct Seen {
    std::string parent, title, token, acceptLabel, currentFolder;
    bool multiple = false;
    bool modal = false;
    bool closed = false;
  };

  // Returns only once the thread owns the portal's bus name; a chooser asked before that would
  // find no portal and turn to the programs.
  FakePortal(std::string address, Reply reply, std::vector<std::string> uris)
      : address(std::move(address)), reply(reply), uris(std::move(uris)) {
    thread = std::thread([this] { run(); });
    std::unique_lock lock(mu);
    cv.wait(lock, [this] { return ready; });
  }
  // The thread uses this object's members until its loop has ended and its clean-up is done, so it
  // is joined before they go.
  ~FakePortal() {
    g_main_loop_quit(loop);
    thread.join();
  }

  // Hands out a copy made under the lock, since the portal's thread may write the state while the
  // test looks at it.
  Seen seen() {
    std::lock_guard lock(mu);
    return state;
  }
  bool Closed() { return seen().closed; }

 private:
  static constexpr char kXml[] =
      "<node><interface name='org.freedesktop.portal.FileChooser'>"
      "<method name='OpenFile'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
      "<arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method>"
      "<property name='version' type='u' access='read'/></interface>"
      "<interface name='org.freedesktop.portal.Request'><method name='Close'/></interface>"
      "</node>";

  // GDBus delivers calls on the context that was the thread's default when an object was
  // registered. The context is therefore pushed before anything else, and onCall runs on this
  // thread's loop.
  void run() {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    loop = g_main_loop_new(context, FALSE);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kXml, nullptr);
    bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    EXPECT_NE(bus, nullptr);
    static const GDBusInterfaceVTable vtable{&FakePortal::onCall, &FakePortal::onGet, nullptr, {}};
    // The indexes follow the order of the interfaces in kXml: the chooser first, the request
    // second.
    chooser = node->interfaces[0];
    request = node->interfaces[1];
    g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop", chooser, &vtable,
                                      this, nullptr, nullptr);
    // The name is asked for after the object is registered, so whoever finds the portal by name
    // also finds its chooser there.
    GVariant* owned = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u), nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    EXPECT_NE(owned, nullptr);
    g_variant_unref(owned);
    {
      std::lock_guard lock(mu);
      ready = true;
    }
    cv.notify_all();
    g_main_loop_run(loop);
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    g_dbus_node_info_unref(node);
    g_main_loop_unref(loop);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  // The version is the one property declared in kXml, so the property's name need not be looked
  // at.
  static GVariant* onGet(GDBusConnection*, const char*, const char*, const char*, const char*,
                         GError**, gpointer) {
    return g_variant_new_uint32(3);
  }

  // Serves both interfaces, told apart by the method: Close marks the request closed, while
  // OpenFile records the question, registers a request object, returns its handle and then sends
  // the answer as a signal, unless told never to.
  static void onCall(GDBusConnection* bus, const char* sender, const char*, const char* interface,
                     const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                     gpointer data) {
    auto* self = static_cast<FakePortal*>(data);
    if (std::string_view(method) == "Close") {
      std::lock_guard lock(self->mu);
      self->state.closed = true;
      g_dbus_method_invocation_return_value(invocation, nullptr);
      return;
    }
    ASSERT_STREQ(interface, "org.freedesktop.portal.FileChooser");
    const char* parent = nullptr;
    const char* title = nullptr;
    GVariant* options = nullptr;
    // &s borrows the strings from parameters, but @a{sv} gives a reference of its own, released
    // below. The texts looked up in options are borrowed as well, so they are copied into seen
    // before that release.
    g_variant_get(parameters, "(&s&s@a{sv})", &parent, &title, &options);
    Seen seen;
    seen.parent = parent;
    seen.title = title;
    const char* text = nullptr;
    if (g_variant_lookup(options, "handle_token", "&s", &text)) {
      seen.token = text;
    }
    if (g_variant_lookup(options, "accept_label", "&s", &text)) {
      seen.acceptLabel = text;
    }
    // The folder travels as a NUL-ended byte array, not a string, because a path need not be valid
    // UTF-8.
    if (g_variant_lookup(options, "current_folder", "^&ay", &text)) {
      seen.currentFolder = text;
    }
    gboolean flag = FALSE;
    seen.multiple = g_variant_lookup(options, "multiple", "b", &flag) && flag;
    seen.modal = g_variant_lookup(options, "modal", "b", &flag) && flag;
    g_variant_unref(options);

    // By the portal's convention the request path comes from the caller's bus name and token:
    // ":1.42" loses its colon and becomes "1_42". The caller can thus work out the path and listen
    // for the answer before it asks.
    std::string name = sender + 1;
    std::ranges::replace(name, '.', '_');
    const std::string handle = "/org/freedesktop/portal/desktop/request/" + name + "/" + seen.token;
    static const GDBusInterfaceVTable requestVtable{&FakePortal::onCall, nullptr, nullptr, {}};
    g_dbus_connection_register_object(bus, handle.c_str(), self->request, &requestVtable, self,
                                      nullptr, nullptr);
    {
      // Published only after the request object is registered, so a test that sees the token knows
      // that a Close has somewhere to go.
      std::lock_guard lock(self->mu);
      self->state = seen;
    }
    // The method's return carries just the handle. The choice follows in the Response signal, so
    // the handle is sent first.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", handle.c_str()));
    if (self->reply == Reply::Never) {
      return;
    }
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    if (self->reply == Reply::Choose) {
      std::vector<const char*> list;
      for (const std::string& uri : self->uris) {
        list.push_back(uri.c_str());
      }
      g_variant_builder_add(&results, "{sv}", "uris",
                            g_variant_new_strv(list.data(), static_cast<gssize>(list.size())));
    }
    // In a portal's response 0 means the user chose and 1 that they cancelled; a cancel goes out
    // with no uris entry.
    const guint32 response = self->reply == Reply::Choose ? 0 : 1;
    // Sent to the caller alone, from the request's path. g_variant_new takes over the builder's
    // contents, so the builder needs no clearing.
    g_dbus_connection_emit_signal(bus, sender, handle.c_str(), "org.freedesktop.portal.Request",
                                  "Response", g_variant_new("(ua{sv})", response, &results),
                                  nullptr);
  }

  std::string address;
  Reply reply;
  std::vector<std::string> uris;
  GMainLoop* loop = nullptr;
  GDBusConnection* bus = nullptr;
  GDBusInterfaceInfo* chooser = nullptr;
  GDBusInterfaceInfo* request = nullptr;
  std::mutex mu;
  std::condition_variable cv;
  bool ready = false;  // under mu
  Seen state;          // under mu
  std::thread thread;
};

// A private session bus of its own, without a portal until the test starts one; no chooser
// program on PATH.
class PortalChooser : public ChildChooser {
 protected:
  // dbus-daemon is looked up before the base SetUp, which replaces PATH with a directory that does
  // not hold it.
  void SetUp() override {
    const std::optional<std::string> daemon = FindOnPath("dbus-daemon");
    ASSERT_TRUE(daemon.has_value()) << "the tests need dbus-daemon";
    const std::filesystem::path socket = dir.Path() / "bus";
    address = "unix:path=" + socket.string();
    // The policy lets any connection own any name, which FakePortal needs to take the portal's.
    WriteBytes(dir.Path() / "bus.conf",
               "<busconfig><type>session</type><listen>" + address +
                   "</listen><auth>EXTERNAL</auth><policy context='default'>"
                   "<allow send_destination='*' eavesdrop='true'/><allow eavesdrop='true'/>"
                   "<allow own='*'/></policy></busconfig>");
    // With --fork the command returns while the bus runs on in the background, and --print-pid=1
    // writes that process's pid to standard output, where it is read for TearDown.
    const testing::CommandResult started =
        testing::RunCommand({*daemon, "--config-file=" + (dir.Path() / "bus.conf").string(),
                             "--fork", "--print-pid=1"});
    ASSERT_EQ(started.status, 0) << started.output;
    busPid = std::stoi(started.output);
    ChildChooser::SetUp();
    env.Set("DBUS_SESSION_BUS_ADDRESS", address.c_str());
  }

  void TearDown() override {
    // SetUp may stop before a bus is started, leaving -1, and kill with -1 would signal every
    // process the user may signal.
    if (busPid > 0) {
      ::kill(busPid, SIGTERM);
    }
  }

  std::string address;
  pid_t busPid = -1;
};

TEST_F(PortalChooser, AsksThePortalWithEveryOptionAndReadsItsAnswerAsPaths) {
  // The answers are percent-encoded URIs: %20 is a space, and %E6%96%87%E4%BB%B6 are the six UTF-8
  // bytes of 文件.
  FakePortal portal(address, FakePortal::Reply::Choose,
                    {"file:///home/u/my%20keys/id_ed25519", "file:///srv/%E6%96%87%E4%BB%B6"});
  OpenFileOptions options;
  options.title = "上传文件";
  options.startFolder = "/home/u/.ssh";
  options.multiple = true;
  options.acceptLabel = "上传";
  options.parentWindow = "x11:1a00003";
  const FileDialogResult chosen = ChooseFilesToOpen(options, {});
  ASSERT_TRUE(chosen.has_value()) << chosen.error().message;
  EXPECT_EQ(*chosen, (std::vector<std::string>{"/home/u/my keys/id_ed25519", "/srv/文件"}));
  const FakePortal::Seen seen = portal.seen();
  EXPECT_EQ(seen.parent, "x11:1a00003");
  EXPECT_EQ(seen.title, "上传文件");
  EXPECT_EQ(seen.currentFolder, "/home/u/.ssh");
  EXPECT_EQ(seen.acceptLabel, "上传");
  EXPECT_TRUE(seen.multiple);
  EXPECT_TRUE(seen.modal);
  EXPECT_FALSE(seen.token.empty());
}

TEST_F(PortalChooser, ACancelInThePortalIsNoChoice) {
  FakePortal portal(address, FakePortal::Reply::Cancel, {});
  const FileDialogResult chosen = ChooseFilesToOpen({.title = "选择 SSH 私钥文件"}, {});
  ASSERT_TRUE(chosen.has_value()) << chosen.error().message;
  // The same outcome as zenity's exit status 1: success with an empty list, so callers need not
  // know which route was taken.
  EXPECT_TRUE(chosen->empty());
}

TEST_F(PortalChooser, AStopClosesThePortalsRequest) {
  FakePortal portal(address, FakePortal::Reply::Never, {});
  std::stop_source stop;
  std::optional<FileDialogResult> chosen;
  std::jthread waiting([&] { chosen = ChooseFilesToOpen({}, stop.get_token()); });
  // The token shows that the question has reached the portal; a stop before that might leave no
  // request to close.
  ASSERT_TRUE(testing::WaitFor([&] { return !portal.seen().token.empty(); }));
  stop.request_stop();
  waiting.join();
  ASSERT_TRUE(chosen.has_value() && chosen->has_value());
  EXPECT_TRUE((*chosen)->empty());
  // The Close is handled on the portal's thread and may come after the chooser has returned, hence
  // the wait.
  EXPECT_TRUE(testing::WaitFor([&] { return portal.Closed(); }));
}

TEST_F(PortalChooser, ABusWithoutAPortalFallsBackToTheChooserPrograms) {
  // The bus itself answers here, but nobody owns the portal's name, so this is a different case
  // from having no bus at all.
  writeChooser("zenity", "echo /picked");
  const FileDialogResult chosen = ChooseFilesToOpen({}, {});
  ASSERT_TRUE(chosen.has_value()) << chosen.error().message;
  EXPECT_EQ(*chosen, std::vector<std::string>{"/picked"});
}

}  // namespace
}  // namespace corvane::platform
