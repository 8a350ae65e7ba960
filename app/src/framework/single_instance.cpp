/*
 * Lets one copy of the program run per session and tells it about later starts.
 * claim_single_instance tries a GApplication on the session bus first and falls back to a file
 * lock with a Unix socket when that gives an error. Either way the caller gets a claim to keep, or
 * word that another copy has been told and this one should end. The claim object owns what marks
 * this copy as the running one, so dropping it lets the next start take over.
 */
#include "framework/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <nlohmann/json.hpp>

#include "util/log.h"
#include "util/sys_error.h"
#include "util/utf8.h"

namespace tavimor {

namespace {

namespace fs = std::filesystem;

// A cheap check that connects to nothing: a set address counts as a bus even if it is stale, and
// claim_on_bus finds that out.
bool session_bus_available() {
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return true;
  std::error_code ec;
  // With an error code, a missing or unreadable path counts as no bus instead of throwing.
  return fs::is_socket(fs::path(g_get_user_runtime_dir()) / "bus", ec);
}

// ---- on the session bus --------------------------------------------------------

class BusClaim final : public InstanceClaim {
 public:
  // Takes over the caller's reference to the application; the destructor drops it.
  BusClaim(GApplication* app, std::function<void()> on_later_start)
      : app_(app), on_later_start_(std::move(on_later_start)) {}
  ~BusClaim() override { g_object_unref(app_); }
  BusClaim(const BusClaim&) = delete;
  BusClaim& operator=(const BusClaim&) = delete;

  // Emitted in the running copy when another process hands over its command line. The running copy
  // does not call g_application_run here, so its own start does not arrive this way. The 0 is the
  // exit status sent back to the later start.
  static int on_command_line(GApplication*, GApplicationCommandLine*, gpointer data) {
    auto* self = static_cast<BusClaim*>(data);
    if (self->on_later_start_) self->on_later_start_();
    return 0;
  }

 private:
  GApplication* app_;
  std::function<void()> on_later_start_;
};

// Gives an error when the bus or the registration fails, and the caller then turns to the lock.
Result<InstanceCheck> claim_on_bus(const std::string& id, int argc, char** argv, std::function<void()> on_later) {
  // Without a bus connection the application would register as if alone,
  // and every start would run.
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    std::string text = error != nullptr && error->message != nullptr ? error->message : "no session bus";
    g_clear_error(&error);
    return err(text);
  }
  g_object_unref(bus);  // the application takes the same shared connection
  // The flag makes a later start's g_application_run send its arguments to the running copy as a
  // "command-line" signal.
  GApplication* app = g_application_new(id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
  // From here the claim owns the application, so each return below that does not pass the claim on
  // also releases it.
  auto claim = std::make_unique<BusClaim>(app, std::move(on_later));
  // Connected before registering, because other starts can reach the application from then on. The
  // handler gets the claim's bare address, so the claim must stay alive while signals can arrive.
  g_signal_connect(app, "command-line", G_CALLBACK(&BusClaim::on_command_line), claim.get());
  if (!g_application_register(app, nullptr, &error)) {
    std::string text = error != nullptr ? error->message : "cannot register " + id;
    g_clear_error(&error);
    return err(text);
  }
  InstanceCheck check;
  // Remote means that another process already owns the identifier.
  if (g_application_get_is_remote(app)) {
    // Sends this start's arguments and working folder to the running copy.
    (void)g_application_run(app, argc, argv);
    check.handed_over = true;
    return check;
  }
  check.claim = std::move(claim);
  return check;
}

// ---- without a session bus: a lock and a socket in the runtime folder -----------

class LockClaim final : public InstanceClaim {
 public:
  LockClaim(int lock_fd, std::string socket_path, std::function<void()> on_later_start)
      : lock_fd_(lock_fd), socket_path_(std::move(socket_path)), on_later_start_(std::move(on_later_start)) {}
  // The socket file goes before the lock. If the lock were released first, a new copy could take
  // it and create its own socket at this path, which the unlink would then delete.
  ~LockClaim() override {
    if (service_ != nullptr) {
      g_socket_service_stop(service_);
      g_object_unref(service_);
      ::unlink(socket_path_.c_str());
    }
    ::close(lock_fd_);
  }
  LockClaim(const LockClaim&) = delete;
  LockClaim& operator=(const LockClaim&) = delete;

  // Must be called with the lock held: it first deletes whatever is at the socket path, which then
  // can only be left over from a copy that has ended, and binding fails while an old file is
  // there.
  Status listen() {
    ::unlink(socket_path_.c_str());
    service_ = g_socket_service_new();
    GSocketAddress* address = g_unix_socket_address_new(socket_path_.c_str());
    GError* error = nullptr;
    // The socket file is created by the bind itself, so the mask closes it to other users from its
    // first moment. The mask belongs to the whole process and is put back straight after.
    const mode_t old_mask = ::umask(0077);
    const bool ok = g_socket_listener_add_address(G_SOCKET_LISTENER(service_), address, G_SOCKET_TYPE_STREAM,
                                                  G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error);
    ::umask(old_mask);
    g_object_unref(address);
    if (!ok) {
      std::string text = error != nullptr ? error->message : "cannot listen on " + socket_path_;
      g_clear_error(&error);
      return err(text);
    }
    ::chmod(socket_path_.c_str(), 0600);
    g_signal_connect(service_, "incoming", G_CALLBACK(&LockClaim::on_incoming), this);
    g_socket_service_start(service_);
    return {};
  }

 private:
  // What one connection needs until its read ends; made in on_incoming and deleted in on_read.
  struct Reading {
    LockClaim* self;
    GSocketConnection* connection;
  };

  // The extra reference keeps the connection open after this handler returns. Reading is
  // asynchronous so that a slow sender does not hold up the main loop.
  static gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
    auto* reading = new Reading{static_cast<LockClaim*>(data), G_SOCKET_CONNECTION(g_object_ref(connection))};
    GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
    // The later start's arguments and folder; the running copy needs only the notice.
    g_input_stream_read_bytes_async(in, 65536, G_PRIORITY_DEFAULT, nullptr, &LockClaim::on_read, reading);
    return TRUE;
  }

  // The connection itself is the notice: on_later_start_ runs even when the read failed or brought
  // no bytes. The record is deleted last because the claim is reached through it.
  static void on_read(GObject* source, GAsyncResult* result, gpointer data) {
    auto* reading = static_cast<Reading*>(data);
    GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, nullptr);
    if (bytes != nullptr) g_bytes_unref(bytes);
    g_io_stream_close(G_IO_STREAM(reading->connection), nullptr, nullptr);
    g_object_unref(reading->connection);
    if (reading->self->on_later_start_) reading->self->on_later_start_();
    delete reading;
  }

  // The lock belongs to this open descriptor and lasts until it is closed.
  int lock_fd_;
  std::string socket_path_;
  std::function<void()> on_later_start_;
  // Null until listen() has run; the destructor then leaves the socket path alone.
  GSocketService* service_ = nullptr;
};

// Sends one line of JSON and returns no result. With 50 attempts and 100 ms between them it gives
// up after about 5 s, and claim_with_lock reports the start as handed over either way, since the
// held lock already shows that another copy runs.
void hand_over(const std::string& socket_path, int argc, char** argv) {
  // Arguments and folder names are bytes; the message is JSON text.
  nlohmann::json message;
  message["args"] = nlohmann::json::array();
  // The JSON library's dump() throws on text that is not valid UTF-8, so arguments, and the folder
  // below, are repaired first.
  for (int i = 0; i < argc; ++i) message["args"].push_back(utf8_repair(argv[i]));
  gchar* cwd = g_get_current_dir();
  message["cwd"] = utf8_repair(cwd);
  g_free(cwd);
  const std::string text = message.dump() + "\n";
  GSocketClient* client = g_socket_client_new();
  GSocketAddress* address = g_unix_socket_address_new(socket_path.c_str());
  // The running copy may still be starting: try for a few seconds.
  for (int attempt = 0; attempt < 50; ++attempt) {
    GSocketConnection* connection =
        g_socket_client_connect(client, G_SOCKET_CONNECTABLE(address), nullptr, nullptr);
    if (connection != nullptr) {
      GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
      g_output_stream_write_all(out, text.data(), text.size(), nullptr, nullptr, nullptr);
      g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
      g_object_unref(connection);
      break;
    }
    // Covers the gap in which the other copy holds the lock but does not listen yet.
    g_usleep(100 * 1000);
  }
  g_object_unref(address);
  g_object_unref(client);
}

// Whoever gets the lock is the running copy; the socket merely carries notices to it. The lock
// file is left in place on exit, since the lock counts and not the file.
Result<InstanceCheck> claim_with_lock(const std::string& id, int argc, char** argv, std::function<void()> on_later) {
  const fs::path dir = g_get_user_runtime_dir();
  std::error_code ec;
  // A failure is not looked at here; it shows when the lock file cannot be opened.
  fs::create_directories(dir, ec);
  const std::string lock_path = (dir / (id + ".lock")).string();
  const std::string socket_path = (dir / (id + ".sock")).string();
  // Close-on-exec matters: a program started from this one would otherwise inherit the descriptor
  // and keep the lock after this copy has ended.
  const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return err(lock_path + ": " + last_sys_error_text());
  InstanceCheck check;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved before close(), which may overwrite errno.
    const int errnum = errno;
    ::close(fd);
    // EWOULDBLOCK is the one error that means another copy holds the lock; others are real
    // failures.
    if (errnum != EWOULDBLOCK) return err(lock_path + ": " + sys_error_text(errnum));
    hand_over(socket_path, argc, argv);
    check.handed_over = true;
    return check;
  }
  // The claim now owns the descriptor, so if listen() fails its destructor closes it and releases
  // the lock.
  auto claim = std::make_unique<LockClaim>(fd, socket_path, std::move(on_later));
  if (auto s = claim->listen(); !s) return err(s.error());
  check.claim = std::move(claim);
  return check;
}

}  // namespace

Result<InstanceCheck> claim_single_instance(const std::string& id, int argc, char** argv,
                                            std::function<void()> on_later_start) {
  if (session_bus_available()) {
    // Passes a copy of the callback, because the lock below still needs it if the bus fails.
    auto on_bus = claim_on_bus(id, argc, argv, on_later_start);
    if (on_bus) return on_bus;
    // The bus address is set but nothing answers there (a stale address, a
    // bus that has ended): the lock file still keeps this to one copy.
    log_line("single instance: no session bus (" + on_bus.error() + "); using the lock in the runtime folder");
  }
  return claim_with_lock(id, argc, argv, std::move(on_later_start));
}

}  // namespace tavimor
