/*
 * Answers Secret Service calls on a given bus from a list of items that tests can read, clear or
 * change directly. The constructor starts a thread and waits until run() has tried to connect,
 * register its objects and claim the bus name; from then on GDBus calls onCall and onGetProperty
 * on that thread. The test's thread and these callbacks share the items under one mutex. Creating
 * an item also registers a D-Bus object at the item's path, so later calls to that path come back
 * to the same two callbacks.
 */
#pragma once

// A minimal Secret Service (the desktop keyring's D-Bus interface) for tests: one unlocked
// collection, "plain" sessions only, items kept in memory. It runs on a thread of its own with
// its own GLib main context, so the code under test can make blocking libsecret calls.

#include <QByteArray>
#include <QString>

#include <gio/gio.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FakeSecretService {
public:
    struct Item {
        std::string path;
        std::string label;
        std::map<std::string, std::string> attributes;
        QByteArray secret;
    };

    // Blocks until the thread reports success or failure, so check ok() before relying on the
    // service.
    explicit FakeSecretService(const QString& busAddress)
        : address_(busAddress.toStdString()) {
        // Started in the body and not in the initialiser list: run() uses mutex_, ready_ and
        // started_, which are declared after thread_ and would not be constructed yet.
        thread_ = std::thread([this] { run(); });
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return started_; });
    }

    ~FakeSecretService() {
        if (loop_) {
            g_main_context_invoke(
                context_,
                [](gpointer loop) -> gboolean {
                    g_main_loop_quit(static_cast<GMainLoop*>(loop));
                    return G_SOURCE_REMOVE;
                },
                loop_);
        }
        // run() uses the members up to its end, so it must have returned before they are
        // destroyed; destroying a thread that is still joinable would also end the process.
        thread_.join();
    }

    // True only when the bus granted the name. It is written before started_ is set under the
    // mutex and not changed afterwards, so it can be read without a lock.
    bool ok() const { return ok_; }

    std::vector<Item> items() {
        std::lock_guard lock(mutex_);
        return items_;
    }
    // Only the list is emptied: the D-Bus objects stay registered, so a call to an old item path
    // still arrives and finds no item.
    void clearItems() {
        std::lock_guard lock(mutex_);
        items_.clear();
    }
    // Changes the stored bytes without sending any signal; a client sees them when it next asks
    // for the secret.
    void setSecretOfAll(const QByteArray& secret) {
        std::lock_guard lock(mutex_);
        for (auto& item : items_)
            item.secret = secret;
    }

private:
    static constexpr const char* kCollection = "/org/freedesktop/secrets/collection/login";
    static constexpr const char* kSession = "/org/freedesktop/secrets/session/s1";

    // GDBus checks incoming calls against these signatures before it calls onCall, which therefore
    // unpacks its parameters without testing their types. Replies and property values must match
    // too, so change an argument here and in its branch together.
    static const char* introspection() {
        return R"xml(<node>
  <interface name="org.freedesktop.Secret.Service">
    <method name="OpenSession"><arg type="s" direction="in"/><arg type="v" direction="in"/>
      <arg type="v" direction="out"/><arg type="o" direction="out"/></method>
    <method name="SearchItems"><arg type="a{ss}" direction="in"/>
      <arg type="ao" direction="out"/><arg type="ao" direction="out"/></method>
    <method name="Unlock"><arg type="ao" direction="in"/>
      <arg type="ao" direction="out"/><arg type="o" direction="out"/></method>
    <method name="GetSecrets"><arg type="ao" direction="in"/><arg type="o" direction="in"/>
      <arg type="a{o(oayays)}" direction="out"/></method>
    <method name="ReadAlias"><arg type="s" direction="in"/><arg type="o" direction="out"/></method>
    <property name="Collections" type="ao" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Collection">
    <method name="CreateItem"><arg type="a{sv}" direction="in"/><arg type="(oayays)" direction="in"/>
      <arg type="b" direction="in"/><arg type="o" direction="out"/><arg type="o" direction="out"/></method>
    <method name="SearchItems"><arg type="a{ss}" direction="in"/><arg type="ao" direction="out"/></method>
    <property name="Items" type="ao" access="read"/>
    <property name="Label" type="s" access="read"/>
    <property name="Locked" type="b" access="read"/>
    <property name="Created" type="t" access="read"/>
    <property name="Modified" type="t" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Item">
    <method name="GetSecret"><arg type="o" direction="in"/><arg type="(oayays)" direction="out"/></method>
    <method name="Delete"><arg type="o" direction="out"/></method>
    <property name="Locked" type="b" access="read"/>
    <property name="Attributes" type="a{ss}" access="read"/>
    <property name="Label" type="s" access="read"/>
    <property name="Created" type="t" access="read"/>
    <property name="Modified" type="t" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Session">
    <method name="Close"/>
  </interface>
</node>)xml";
    }

    // Sets up, reports, serves and cleans up. If the name is not obtained, ok_ stays false and the
    // loop is skipped.
    void run() {
        context_ = g_main_context_new();
        // GDBus delivers calls on the context that was the thread default when the object was
        // registered. Without this push they would go to the global default context, which this
        // thread does not run.
        g_main_context_push_thread_default(context_);
        GError* error = nullptr;
        connection_ = g_dbus_connection_new_for_address_sync(
            address_.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (connection_) {
            node_ = g_dbus_node_info_new_for_xml(introspection(), &error);
            // The objects come before the name request: once the name is owned a client may call,
            // and a path with no object behind it would be answered with an error.
            registerObject("/org/freedesktop/secrets", "org.freedesktop.Secret.Service");
            registerObject(kCollection, "org.freedesktop.Secret.Collection");
            // libsecret addresses the default collection through its alias path directly.
            registerObject("/org/freedesktop/secrets/aliases/default",
                           "org.freedesktop.Secret.Collection");
            registerObject(kSession, "org.freedesktop.Secret.Session");
            // Flag 4 is DO_NOT_QUEUE: if another keyring already holds the name, the bus refuses
            // at once instead of putting this connection in line. Only the result 1, primary
            // owner, counts as success.
            GVariant* reply = g_dbus_connection_call_sync(
                connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", "org.freedesktop.secrets", 4u), G_VARIANT_TYPE("(u)"),
                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
            if (reply) {
                guint32 result = 0;
                g_variant_get(reply, "(u)", &result);
                ok_ = result == 1;
                g_variant_unref(reply);
            }
        }
        if (error)
            g_error_free(error);
        loop_ = g_main_loop_new(context_, FALSE);
        {
            // Setting the flag under the mutex makes the earlier writes, ok_ among them, visible
            // to the waiting constructor, and keeps the wake-up from falling between its check and
            // its wait.
            std::lock_guard lock(mutex_);
            started_ = true;
        }
        ready_.notify_all();
        if (ok_)
            g_main_loop_run(loop_);
        if (connection_) {
            g_dbus_connection_close_sync(connection_, nullptr, nullptr);
            g_object_unref(connection_);
        }
        if (node_)
            g_dbus_node_info_unref(node_);
        g_main_loop_unref(loop_);
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }

    // Passes this as the user data from which the static callbacks recover the object. The null
    // after them is the property setter, as the properties above are all read-only. Needs
    // connection_ and node_ to be set.
    void registerObject(const std::string& path, const char* interface) {
        static const GDBusInterfaceVTable vtable = {
            &FakeSecretService::onCall, &FakeSecretService::onGetProperty, nullptr, {nullptr}};
        g_dbus_connection_register_object(connection_, path.c_str(),
                                          g_dbus_node_info_lookup_interface(node_, interface),
                                          &vtable, this, nullptr, nullptr);
    }

    // The item must hold each attribute asked for with the same value; extra ones on the item do
    // not matter. An item with app=a and user=b matches app=a, but not app=a with user=c. An empty
    // query matches every item.
    static bool matches(const Item& item, GVariant* attributes) {
        GVariantIter iter;
        const gchar* key = nullptr;
        const gchar* value = nullptr;
        g_variant_iter_init(&iter, attributes);
        while (g_variant_iter_next(&iter, "{&s&s}", &key, &value)) {
            const auto it = item.attributes.find(key);
            if (it == item.attributes.end() || it->second != value)
                return false;
        }
        return true;
    }

    // The explicit type lets an empty list still become a valid value. The result is a floating
    // reference, which the caller's g_variant_new or GDBus takes over.
    static GVariant* paths(const std::vector<std::string>& list) {
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("ao"));
        for (const auto& p : list)
            g_variant_builder_add(&builder, "o", p.c_str());
        return g_variant_builder_end(&builder);
    }

    // The four fields are session, parameters, value and content type. The value is copied by
    // length, so a null byte inside a secret does not cut it short.
    static GVariant* secretOf(const Item& item) {
        return g_variant_new("(o@ay@ays)", kSession,
                             g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
                             g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, item.secret.constData(),
                                                       gsize(item.secret.size()), 1),
                             "text/plain");
    }

    // Call with mutex_ held. The pointer leads into items_, so it is valid only until the vector
    // next changes; null means that no item has the path.
    Item* find(const char* path) {
        for (auto& item : items_)
            if (item.path == path)
                return &item;
        return nullptr;
    }

    // Branches on the method name; the interface matters only for SearchItems, which two
    // interfaces share. The lock is held for the whole call, so a helper used here must not take
    // it again. Each branch has to answer the invocation, since a blocking client waits for it.
    static void onCall(GDBusConnection* connection, const gchar*, const gchar* path,
                       const gchar* interface, const gchar* method, GVariant* parameters,
                       GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<FakeSecretService*>(data);
        std::lock_guard lock(self->mutex_);
        const std::string m = method;
        const std::string i = interface;

        if (m == "OpenSession") {
            const gchar* algorithm = nullptr;
            GVariant* input = nullptr;
            g_variant_get(parameters, "(&sv)", &algorithm, &input);
            g_variant_unref(input);
            // libsecret may ask for an encrypted session first; the NotSupported error is what
            // makes it try again with plain.
            if (g_strcmp0(algorithm, "plain") != 0) {
                g_dbus_method_invocation_return_dbus_error(
                    invocation, "org.freedesktop.DBus.Error.NotSupported", "plain only");
                return;
            }
            g_dbus_method_invocation_return_value(
                invocation, g_variant_new("(vo)", g_variant_new_string(""), kSession));
        } else if (m == "SearchItems") {
            GVariant* attributes = g_variant_get_child_value(parameters, 0);
            std::vector<std::string> found;
            for (const auto& item : self->items_)
                if (matches(item, attributes))
                    found.push_back(item.path);
            g_variant_unref(attributes);
            // The service's version returns two lists, unlocked and locked items. Nothing here is
            // ever locked, so the second is empty; the collection's version has a single list.
            if (i == "org.freedesktop.Secret.Service")
                g_dbus_method_invocation_return_value(
                    invocation, g_variant_new("(@ao@ao)", paths(found), paths({})));
            else
                g_dbus_method_invocation_return_value(invocation,
                                                      g_variant_new("(@ao)", paths(found)));
        } else if (m == "Unlock") {
            GVariant* objects = g_variant_get_child_value(parameters, 0);
            g_dbus_method_invocation_return_value(invocation,
                                                  g_variant_new("(@ao o)", objects, "/"));
        } else if (m == "ReadAlias") {
            // The alias asked for is not read: each one resolves to the single collection.
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", kCollection));
        } else if (m == "GetSecrets") {
            GVariantIter* iter = nullptr;
            const gchar* session = nullptr;
            const gchar* itemPath = nullptr;
            g_variant_get(parameters, "(ao&o)", &iter, &session);
            GVariantBuilder builder;
            g_variant_builder_init(&builder, G_VARIANT_TYPE("a{o(oayays)}"));
            // A path with no item is left out and does not fail the call: of three paths with one
            // deleted, the reply holds two entries.
            while (g_variant_iter_next(iter, "&o", &itemPath))
                if (const Item* item = self->find(itemPath))
                    g_variant_builder_add(&builder, "{o@(oayays)}", itemPath, secretOf(*item));
            g_variant_iter_free(iter);
            g_dbus_method_invocation_return_value(
                invocation, g_variant_new("(@a{o(oayays)})", g_variant_builder_end(&builder)));
        } else if (m == "GetSecret") {
            // The item is the object the call was sent to. That object outlives its entry in
            // items_, which is how the error branch can be reached.
            if (const Item* item = self->find(path))
                g_dbus_method_invocation_return_value(
                    invocation, g_variant_new("(@(oayays))", secretOf(*item)));
            else
                g_dbus_method_invocation_return_dbus_error(
                    invocation, "org.freedesktop.Secret.Error.NoSuchObject", "no such item");
        } else if (m == "CreateItem") {
            GVariant* properties = nullptr;
            GVariant* secret = nullptr;
            gboolean replace = FALSE;
            g_variant_get(parameters, "(@a{sv}@(oayays)b)", &properties, &secret, &replace);
            Item item;
            GVariant* label = g_variant_lookup_value(
                properties, "org.freedesktop.Secret.Item.Label", G_VARIANT_TYPE_STRING);
            if (label) {
                item.label = g_variant_get_string(label, nullptr);
                g_variant_unref(label);
            }
            GVariant* attributes = g_variant_lookup_value(
                properties, "org.freedesktop.Secret.Item.Attributes", G_VARIANT_TYPE("a{ss}"));
            if (attributes) {
                GVariantIter iter;
                const gchar* key = nullptr;
                const gchar* value = nullptr;
                g_variant_iter_init(&iter, attributes);
                while (g_variant_iter_next(&iter, "{&s&s}", &key, &value))
                    item.attributes[key] = value;
                g_variant_unref(attributes);
            }
            // Child 2 of (oayays) is the value, after the session path and the parameters. Its
            // bytes belong to the variant, so they are copied before it is released.
            GVariant* value = g_variant_get_child_value(secret, 2);
            gsize length = 0;
            const auto* bytes =
                static_cast<const char*>(g_variant_get_fixed_array(value, &length, 1));
            item.secret = QByteArray(bytes, qsizetype(length));
            g_variant_unref(value);
            g_variant_unref(secret);
            g_variant_unref(properties);

            Item* existing = nullptr;
            // Replacing needs equal attribute sets, unlike the subset test in matches(): a new
            // item with app=a does not replace one with app=a and user=b.
            if (replace)
                for (auto& other : self->items_)
                    if (other.attributes == item.attributes)
                        existing = &other;
            if (existing) {
                existing->label = item.label;
                existing->secret = item.secret;
                item.path = existing->path;
            } else {
                // The counter only goes up, so a path is not used twice even after items were
                // removed. Their objects stay registered, and GDBus refuses a second registration
                // of the same interface on one path.
                item.path = std::string(kCollection) + "/i" + std::to_string(++self->counter_);
                self->registerObject(item.path, "org.freedesktop.Secret.Item");
                self->items_.push_back(item);
            }
            g_dbus_method_invocation_return_value(invocation,
                                                  g_variant_new("(oo)", item.path.c_str(), "/"));
        } else if (m == "Delete") {
            // Deleting a path that is already gone removes nothing and still succeeds.
            std::erase_if(self->items_, [path](const Item& it) { return it.path == path; });
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", "/"));
        } else if (m == "Close") {
            g_dbus_method_invocation_return_value(invocation, nullptr);
        } else {
            g_dbus_method_invocation_return_dbus_error(
                invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
        }
        (void)connection;
    }

    // Must return a value of the type declared in the XML, or null with error set, which GDBus
    // passes on to the client.
    static GVariant* onGetProperty(GDBusConnection*, const gchar*, const gchar* path,
                                   const gchar* interface, const gchar* property, GError** error,
                                   gpointer data) {
        auto* self = static_cast<FakeSecretService*>(data);
        std::lock_guard lock(self->mutex_);
        const std::string p = property;
        const std::string i = interface;
        if (i == "org.freedesktop.Secret.Service" && p == "Collections")
            return paths({kCollection});
        if (p == "Locked")
            return g_variant_new_boolean(FALSE);
        if (p == "Created" || p == "Modified")
            return g_variant_new_uint64(0);
        // The collection comes first because Label exists on items as well. The alias path gets
        // the same answers, as only the interface is compared.
        if (i == "org.freedesktop.Secret.Collection") {
            if (p == "Label")
                return g_variant_new_string("Login");
            if (p == "Items") {
                std::vector<std::string> list;
                for (const auto& item : self->items_)
                    list.push_back(item.path);
                return paths(list);
            }
        }
        if (const Item* item = self->find(path)) {
            if (p == "Label")
                return g_variant_new_string(item->label.c_str());
            if (p == "Attributes") {
                GVariantBuilder builder;
                g_variant_builder_init(&builder, G_VARIANT_TYPE("a{ss}"));
                for (const auto& [key, value] : item->attributes)
                    g_variant_builder_add(&builder, "{ss}", key.c_str(), value.c_str());
                return g_variant_builder_end(&builder);
            }
        }
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
        return nullptr;
    }

    std::string address_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable ready_;
    bool started_ = false;
    bool ok_ = false;
    int counter_ = 0;
    // These four are created and released by run(). node_ is kept while calls are served because
    // CreateItem looks up the item interface in it.
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* connection_ = nullptr;
    GDBusNodeInfo* node_ = nullptr;
    std::vector<Item> items_;
};
