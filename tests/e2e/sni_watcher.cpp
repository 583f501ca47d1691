// A StatusNotifier watcher and host stand-in for the tray e2e suite: owns
// org.kde.StatusNotifierWatcher on the session bus, reports items that
// register and go away, and on stdin commands acts as a panel would:
//   call METHOD  - METHOD(0, 0) on the last registered item (Activate...)
//   get PROP     - reads one of its properties
// Run with --no-host to be a watcher that no panel has registered with.
#include <gio/gio.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Introspection data for the watcher; its first and only interface is registered in main.
constexpr const char* kXml = R"xml(<node>
 <interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
 </interface>
</node>)xml";

// Answered as IsStatusNotifierHostRegistered; --no-host sets it to false.
bool g_host = true;
// The bus name and object path of the last item that registered; "call" and "get" go to them, and
// each registration overwrites them.
std::string g_sender, g_path;
GDBusConnection* g_bus = nullptr;

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Every method gets an empty reply; only item registration is recorded, and a host registration is
// acknowledged with no effect.
void OnCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
            GVariant* params, GDBusMethodInvocation* invocation, gpointer) {
  if (std::strcmp(method, "RegisterStatusNotifierItem") == 0) {
    const gchar* service = nullptr;
    g_variant_get(params, "(&s)", &service);
    g_sender = sender;
    // The service argument is either an object path or a bus name. A bus name such as ":1.42"
    // leaves the item on the path "/StatusNotifierItem".
    g_path = service[0] == '/' ? service : "/StatusNotifierItem";
    Say("registered " + g_path);
    // Each registration adds a watch that reports "vanished" when the sender leaves the bus.
    g_bus_watch_name_on_connection(
        g_bus, sender, G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
        +[](GDBusConnection*, const gchar* name, gpointer) { Say(std::string("vanished ") + name); }, nullptr,
        nullptr);
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* OnGet(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property, GError**,
                gpointer) {
  // RegisteredStatusNotifierItems falls through to the last line and is always an empty string
  // array.
  if (std::strcmp(property, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(g_host);
  if (std::strcmp(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
  return g_variant_new_strv(nullptr, 0);
}

gboolean OnStdin(GIOChannel* channel, GIOCondition, gpointer) {
  gchar* raw = nullptr;
  // Any status other than a normal read, such as end of input, exits the process, so the watcher
  // ends when its harness does.
  if (g_io_channel_read_line(channel, &raw, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
    std::exit(0);
  }
  std::string line = g_strstrip(raw);
  g_free(raw);
  GError* error = nullptr;
  if (line.rfind("call ", 0) == 0) {
    // The method name is the text after "call ", sent with two int32 zeros and a 5000 ms timeout.
    GVariant* r = g_dbus_connection_call_sync(g_bus, g_sender.c_str(), g_path.c_str(), "org.kde.StatusNotifierItem",
                                              line.substr(5).c_str(), g_variant_new("(ii)", 0, 0), nullptr,
                                              G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    Say(r ? "called" : std::string("error ") + error->message);
    if (r) g_variant_unref(r);
  } else if (line.rfind("get ", 0) == 0) {
    // Reads the property through the standard Properties interface; the name is the text after
    // "get ".
    GVariant* r = g_dbus_connection_call_sync(
        g_bus, g_sender.c_str(), g_path.c_str(), "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.kde.StatusNotifierItem", line.substr(4).c_str()), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (r) {
      // The reply is printed in GVariant text form.
      gchar* text = g_variant_print(r, FALSE);
      Say(std::string("prop ") + text);
      g_free(text);
      g_variant_unref(r);
    } else {
      Say(std::string("error ") + error->message);
    }
  }
  if (error) g_error_free(error);
  // Returning TRUE keeps the stdin watch installed.
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--no-host") == 0) g_host = false;
  // Without a session bus, the exit code is 2.
  g_bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!g_bus) return 2;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kXml, nullptr);
  static const GDBusInterfaceVTable vtable{OnCall, OnGet, nullptr, {}};
  g_dbus_connection_register_object(g_bus, "/StatusNotifierWatcher", node->interfaces[0], &vtable, nullptr, nullptr,
                                    nullptr);
  // "watching" is printed once the name is acquired.
  g_bus_own_name_on_connection(
      g_bus, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, gpointer) { Say("watching"); }, nullptr, nullptr, nullptr);
  GIOChannel* in = g_io_channel_unix_new(0);
  // G_IO_HUP is watched too, so closed input also reaches OnStdin, which then exits.
  g_io_add_watch(in, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), OnStdin, nullptr);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop);
  return 0;
}
