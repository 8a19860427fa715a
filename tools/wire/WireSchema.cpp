// Reads resources/wire/models.json, checks it strictly (names become SQL table names), and
// writes JTDataObjectConfig.sqlite for the client's model mapping.
#include "tools/wire/WireSchema.h"

#include <sqlite3.h>

#include <cassert>
#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>

namespace wire {
namespace {

// A schema text is parsed to Json, checked class by class and kept as an ordered list; nothing is
// returned unless the whole text passes. From that list come key look-ups, wire objects with
// values fitted to the declared types, and an SQLite file with one table per class. The checks
// have to come first, because writeDatabase() joins class names straight into SQL text, where a
// quote would end the name early. Failures pass through one helper that fills the caller's error
// text, and the first one stops the work.
bool isIdentifier(const std::string& s)
{
    static const std::regex pattern("^[A-Za-z_][A-Za-z0-9_]{0,63}$");
    return std::regex_match(s, pattern);
}

// Accepts the same shape as a name, one to 64 characters. Keys reach SQLite only as bound values,
// never as SQL text.
bool isKey(const std::string& s)
{
    static const std::regex pattern("^[A-Za-z_][A-Za-z0-9_]{0,63}$");
    return std::regex_match(s, pattern);
}

// Always returns false, so a bool method can report and leave in one statement. A null error
// pointer just drops the message.
bool fail(std::string* error, const std::string& message)
{
    if (error)
        *error = message;
    return false;
}

// Lets unique_ptr close the handle on every way out of writeDatabase().
struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StmtFinalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

}  // namespace

std::optional<WireSchema> WireSchema::parse(std::string_view text, std::string* error)
{
    auto doc = Json::parse(text);
    if (!doc || !doc->isObject()) {
        fail(error, "schema is not a JSON object");
        return std::nullopt;
    }
    // A missing version reads as 0 and is refused here.
    if ((*doc)["schemaVersion"].asInt() != 1) {
        fail(error, "unsupported schemaVersion");
        return std::nullopt;
    }
    WireSchema schema;
    std::set<std::string> classNames;
    // A missing or mistyped "classes" gives an empty list, so the loop is skipped and the check
    // after it refuses the schema.
    for (const Json& c : (*doc)["classes"].items()) {
        WireClass cls;
        cls.name = c["class"].asString();
        // insert() reports false in second for a name already present. A missing name reads as
        // empty text, which the pattern refuses.
        if (!isIdentifier(cls.name) || !classNames.insert(cls.name).second) {
            fail(error, "bad or repeated class name '" + cls.name + "'");
            return std::nullopt;
        }
        // Declared inside the loop, so names and keys need to be unique only within their own
        // class.
        std::set<std::string> props, keys;
        for (const Json& p : c["properties"].items()) {
            WireProperty prop { p["property"].asString(), p["key"].asString(), p["type"].asString(),
                p["content"].asString() };
            std::string where = cls.name + "." + prop.name;
            // The comma runs fail() for its message and then returns nullopt, since its false is
            // no schema.
            if (!isIdentifier(prop.name) || !props.insert(prop.name).second)
                return fail(error, "bad or repeated property " + where), std::nullopt;
            if (!isKey(prop.key) || !keys.insert(prop.key).second)
                return fail(error, "bad or repeated key for " + where), std::nullopt;
            static const std::set<std::string> kTypes { "NSString", "NSNumber", "BOOL", "NSArray",
                "NSDictionary" };
            if (!kTypes.count(prop.type))
                return fail(error, "unknown type '" + prop.type + "' for " + where), std::nullopt;
            bool container = prop.type == "NSArray" || prop.type == "NSDictionary";
            // True when exactly one of the two holds. NSArray without content gives true != false
            // and is refused; NSString without content gives false != false and passes.
            if (container != !prop.content.empty())
                return fail(error, "content must be given exactly for containers: " + where),
                       std::nullopt;
            if (container && !isIdentifier(prop.content))
                return fail(error, "bad content for " + where), std::nullopt;
            cls.properties.push_back(std::move(prop));
        }
        if (cls.properties.empty())
            return fail(error, "class without properties: " + cls.name), std::nullopt;
        schema.classes_.push_back(std::move(cls));
    }
    if (schema.classes_.empty())
        return fail(error, "schema has no classes"), std::nullopt;
    // Element and nested classes must be mapped too, except plain text lists.
    for (const auto& cls : schema.classes_)
        for (const auto& p : cls.properties)
            if (!p.content.empty() && p.content != "NSString" && !classNames.count(p.content))
                return fail(error, "unknown content class " + p.content), std::nullopt;
    return schema;
}

// Reads the whole file in binary mode, so the bytes reach parse() unchanged. Parse errors come
// back through the same error text.
std::optional<WireSchema> WireSchema::load(const std::string& path, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fail(error, "cannot read " + path);
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str(), error);
}

// Compares exactly, case included. The pointer leads into classes_ and is nullptr for an unknown
// name.
const WireClass* WireSchema::findClass(std::string_view name) const
{
    for (const auto& c : classes_)
        if (c.name == name)
            return &c;
    return nullptr;
}

const std::string& WireSchema::key(std::string_view cls, std::string_view property) const
{
    const WireClass* c = findClass(cls);
    assert(c && "class missing from the wire schema");
    for (const auto& p : c->properties)
        if (p.name == property)
            return p.key;
    assert(false && "property missing from the wire schema");
    // Reached only when asserts are compiled out; the static gives the returned reference
    // something lasting to refer to.
    static const std::string kNone;
    return kNone;
}

Json WireSchema::object(
    std::string_view cls, const std::vector<std::pair<std::string_view, Json>>& values) const
{
    const WireClass* c = findClass(cls);
    assert(c && "class missing from the wire schema");
    // One pass to place each value at its property, one to write them in schema order: the
    // server builds 50,000 of these for one contact download.
    std::vector<const Json*> slots(c->properties.size(), nullptr);
    for (const auto& [name, value] : values) {
        size_t i = 0;
        while (i < c->properties.size() && c->properties[i].name != name)
            ++i;
        assert(i < c->properties.size() && "property missing from the wire schema");
        if (i < c->properties.size())
            slots[i] = &value;
    }
    Json::Object out;
    out.reserve(values.size());
    for (size_t i = 0; i < slots.size(); ++i) {
        if (!slots[i])
            continue;
        const WireProperty& p = c->properties[i];
        const Json& value = *slots[i];
        // A number for a text property becomes its integer digits, so 42 is sent as "42". In the
        // other direction the text "42" becomes 42, and text without a leading number becomes 0.
        if (p.type == "NSString" && value.isNumber())
            out.emplace_back(p.key, std::to_string(value.asInt()));
        else if (p.type == "NSNumber" && value.isString())
            out.emplace_back(p.key, static_cast<long long>(value.asInt()));
        else if (p.type == "BOOL")
            out.emplace_back(p.key, value.asBool());
        else
            out.emplace_back(p.key, value);
    }
    return Json(std::move(out));
}

bool WireSchema::writeDatabase(const std::string& path, std::string* error) const
{
    // CREATE TABLE would fail on tables left in an old file. The result is ignored because the
    // file is often not there.
    std::remove(path.c_str());
    sqlite3* raw = nullptr;
    if (sqlite3_open(path.c_str(), &raw) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails. Its message belongs to that
        // handle, so it is copied before the close.
        std::string message = raw ? sqlite3_errmsg(raw) : "out of memory";
        sqlite3_close(raw);
        return fail(error, "cannot create " + path + ": " + message);
    }
    std::unique_ptr<sqlite3, DbCloser> db(raw);
    auto exec = [&](const std::string& sql) {
        char* message = nullptr;
        if (sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            std::string text = message ? message : "unknown error";
            // The message was allocated by SQLite and must go back through sqlite3_free(), after
            // the copy is made.
            sqlite3_free(message);
            return fail(error, text);
        }
        return true;
    };
    // One transaction covers all tables, which avoids a disk sync for each row. An early return
    // closes the database without COMMIT, and SQLite then rolls everything back.
    if (!exec("BEGIN"))
        return false;
    for (const auto& cls : classes_) {
        // The class name passed the identifier check in parse(), so it is safe as a table name.
        if (!exec("CREATE TABLE \"" + cls.name
                + "\" (property_name TEXT, property_type TEXT, content_type TEXT, "
                  "net_filed_name TEXT)"))
            return false;
        // A table name cannot be a bound parameter, so each class needs its own statement; the
        // four values are bound.
        std::string sql = "INSERT INTO \"" + cls.name
            + "\" (property_name, property_type, content_type, net_filed_name) "
              "VALUES (?1, ?2, ?3, ?4)";
        sqlite3_stmt* rawStmt = nullptr;
        if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &rawStmt, nullptr) != SQLITE_OK)
            return fail(error, sqlite3_errmsg(db.get()));
        // Finalized at the end of each round and thus before db closes, since sqlite3_close()
        // refuses a connection with open statements.
        std::unique_ptr<sqlite3_stmt, StmtFinalizer> stmt(rawStmt);
        for (const auto& p : cls.properties) {
            // A statement that has been stepped must be reset before it takes new bindings; on the
            // first row this does nothing.
            sqlite3_reset(stmt.get());
            sqlite3_bind_text(stmt.get(), 1, p.name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(stmt.get(), 2, p.type.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(stmt.get(), 3, p.content.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(stmt.get(), 4, p.key.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(stmt.get()) != SQLITE_DONE)
                return fail(error, sqlite3_errmsg(db.get()));
        }
    }
    return exec("COMMIT");
}

}  // namespace wire
