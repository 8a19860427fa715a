// Registration of the GIO and libsecret types our threads use, in one pass on one thread. A
// class reference makes GLib run the class's initialisation, which registers every type the
// class names (its parents, its interfaces, the types of its properties and signals), so the
// list holds the classes that threads of ours make and the plain types GDBus itself ensures
// before its first connection. The references are kept: these classes live as long as the
// process anyway.
#include "platform/foundation/GObjectTypes.h"

// libsecret's header brings GIO's.
#include <libsecret/secret.h>

#include <mutex>

namespace foundation {
namespace {

using GTypeGetter = GType (*)();

// GDBus connections, their proxies, object managers and messages, over Unix and TCP sockets;
// the streams and credentials that connecting and authenticating make; libsecret's objects.
constexpr GTypeGetter kGObjectClasses[] = {
    g_cancellable_get_type,
    g_task_get_type,
    g_input_stream_get_type,
    g_output_stream_get_type,
    g_io_stream_get_type,
    g_memory_input_stream_get_type,
    g_memory_output_stream_get_type,
    g_buffered_input_stream_get_type,
    g_data_input_stream_get_type,
    g_socket_get_type,
    g_socket_client_get_type,
    g_socket_connection_get_type,
    g_unix_connection_get_type,
    g_tcp_connection_get_type,
    g_socket_address_get_type,
    g_unix_socket_address_get_type,
    g_inet_socket_address_get_type,
    g_inet_address_get_type,
    g_network_address_get_type,
    g_credentials_get_type,
    g_socket_control_message_get_type,
    g_unix_credentials_message_get_type,
    g_unix_fd_list_get_type,
    g_dbus_auth_observer_get_type,
    g_dbus_message_get_type,
    g_dbus_connection_get_type,
    g_dbus_method_invocation_get_type,
    g_dbus_proxy_get_type,
    g_dbus_object_proxy_get_type,
    g_dbus_object_manager_client_get_type,
    secret_service_get_type,
    secret_collection_get_type,
    secret_item_get_type,
    secret_prompt_get_type,
};

// Interfaces, enumerations and boxed types: registered, with no class to initialise.
constexpr GTypeGetter kGObjectPlainTypes[] = {
    g_initable_get_type,
    g_async_initable_get_type,
    g_pollable_input_stream_get_type,
    g_pollable_output_stream_get_type,
    g_socket_connectable_get_type,
    g_dbus_interface_get_type,
    g_dbus_object_get_type,
    g_dbus_object_manager_get_type,
    g_dbus_interface_info_get_type,
    g_dbus_node_info_get_type,
    g_dbus_connection_flags_get_type,
    g_dbus_capability_flags_get_type,
    g_dbus_proxy_flags_get_type,
    g_dbus_object_manager_client_flags_get_type,
    g_socket_family_get_type,
    g_socket_type_get_type,
    g_socket_protocol_get_type,
    secret_value_get_type,
    secret_schema_get_type,
};

void registerGObjectTypes()
{
    // Error domains keep tables of their own, filled on first use.
    (void)g_dbus_error_quark();
    (void)secret_error_get_quark();
    for (GTypeGetter type : kGObjectPlainTypes)
        g_type_ensure(type());
    for (GTypeGetter type : kGObjectClasses)
        (void)g_type_class_ref(type());
}

}  // namespace

void prepareGObjectTypes()
{
    static std::once_flag once;
    std::call_once(once, registerGObjectTypes);
}

}  // namespace foundation
