// The SQL builder against raw sqlite3 doing the same work, in the same run and on the same
// files: bulk insert of message-like rows in one transaction, a select of one row by primary
// key including the outermost open and close, and a LIKE search over 50,000 contacts.
#include "app/storage/JTDBHelper.h"

#include "bench/BenchTempFolder.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using foundation::Dictionary;
using foundation::Value;

// Sets JTDBHelper benchmarks beside raw twins that draw on the same value generators and search
// texts. The inserts write to a file made anew for each pass, while the selects and searches share
// one contacts file, built on first use and only read after that. Inserts and selects report an
// error when rows are missing, and searches publish their row count, since work that silently did
// nothing would look fast. Differences in row count between twins mean that their times can't be
// compared.
constexpr int kMessageColumns = 24;
// A batch of 10,000 prepared rows is inserted 100 times to reach kTotalRows, which keeps only one
// batch in memory.
constexpr int kBatchRows = 10000;
constexpr int kTotalRows = 1000000;
constexpr int kContacts = 50000;

const std::filesystem::path& benchFolder()
{
    return bench::TempFolder::forProgram("orbalt-storage-bench").path();
}

// The journal goes too: SQLite could take a leftover one as belonging to the new database and try
// to roll it back. Removing a file that does not exist is no error here, so the first run needs no
// special case.
std::string freshFile(const std::string& name)
{
    auto path = benchFolder() / name;
    std::filesystem::remove(path);
    std::filesystem::remove(path.string() + "-journal");
    return path.string();
}

std::string columnName(int i)
{
    return "c" + std::to_string(i);
}

// Yields 'c0' integer, 'c1' text, 'c2' text, 'c3' integer and so on: 8 integer and 16 text
// columns. The i % 3 rule must stay in step with messageValue, which picks the value's type by the
// same test. No column is a key, so the same batch can be inserted repeatedly.
std::vector<std::string> messageColumns()
{
    std::vector<std::string> columns;
    for (int i = 0; i < kMessageColumns; ++i)
        columns.push_back("'" + columnName(i) + "'" + (i % 3 == 0 ? " integer" : " text"));
    return columns;
}

// Message-like values: every third column an integer, the rest short and medium texts.
Value messageValue(int row, int column)
{
    if (column % 3 == 0)
        return Value(static_cast<long long>(row) * 31 + column);
    if (column == 1)
        return Value("msg-" + std::to_string(row));
    if (column == 2)
        return Value("hello, this is message number " + std::to_string(row) + " of the chat");
    return Value("v" + std::to_string(column) + "_" + std::to_string(row % 97));
}

// Used by both insert benchmarks so that their schemas are identical. It aborts on failure because
// without the table neither would measure an insert.
void createMessages(const std::string& path)
{
    auto helper = JTDBHelper::create(path);
    if (!helper->createTable("messages", messageColumns()))
        std::abort();
}

// Bulk insert ----------------------------------------------------------------------------------

void BM_BulkInsert_Helper(benchmark::State& state)
{
    // Built once, outside the timed loop, so making the values costs the helper no measured time.
    std::vector<Dictionary> batch;
    for (int r = 0; r < kBatchRows; ++r) {
        Dictionary row;
        for (int c = 0; c < kMessageColumns; ++c)
            row.set(columnName(c), messageValue(r, c));
        batch.push_back(std::move(row));
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::string path = freshFile("bulk-helper.db");
        createMessages(path);
        auto helper = JTDBHelper::create(path);
        state.ResumeTiming();
        bool ok = false;
        // The first failed insert sets rollback, and the short circuit then skips the remaining
        // batches. ok is read straight after this call, so the success callback has to have run by
        // the time it returns.
        helper->executeEventWithMode(
            1,
            [&](JTDBHelper& h, bool& rollback) {
                for (int done = 0; done < kTotalRows; done += kBatchRows)
                    rollback = rollback || !h.bulkInsertData(batch, "messages");
                return Value();
            },
            [&](const Value&) { ok = true; }, nullptr);
        if (!ok)
            state.SkipWithError("bulk insert failed");
    }
    // kIsRate divides the total by the elapsed time: three passes give 3,000,000 rows over the
    // time of all three.
    state.counters["rows/s"] = benchmark::Counter(
        static_cast<double>(kTotalRows) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

void BM_BulkInsert_Raw(benchmark::State& state)
{
    // The same values, already in native form.
    std::vector<std::vector<Value>> batch(kBatchRows);
    // Values are stored by column position, so the raw loop binds by index and looks up no names.
    for (int r = 0; r < kBatchRows; ++r)
        for (int c = 0; c < kMessageColumns; ++c)
            batch[r].push_back(messageValue(r, c));
    // Builds insert into messages (c0,c1,...,c23) values (?,?,...,?); the last column and the last
    // mark get the closing bracket instead of a comma.
    std::string sql = "insert into messages (";
    for (int c = 0; c < kMessageColumns; ++c)
        sql += columnName(c) + (c + 1 < kMessageColumns ? "," : ")");
    sql += " values (";
    for (int c = 0; c < kMessageColumns; ++c)
        sql += c + 1 < kMessageColumns ? "?," : "?)";
    for (auto _ : state) {
        state.PauseTiming();
        std::string path = freshFile("bulk-raw.db");
        createMessages(path);
        state.ResumeTiming();
        sqlite3* db = nullptr;
        // NOMUTEX drops the connection's own locking, which is enough here because one thread uses
        // it.
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_exec(db, "begin exclusive transaction", nullptr, nullptr, nullptr);
        sqlite3_stmt* stmt = nullptr;
        // Prepared once and reused for all million rows, so the SQL is parsed a single time per
        // pass.
        sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
        for (int done = 0; done < kTotalRows; done += kBatchRows) {
            for (const auto& row : batch) {
                for (int c = 0; c < kMessageColumns; ++c) {
                    const Value& v = row[static_cast<std::size_t>(c)];
                    // Parameters are numbered from 1, hence c + 1. Texts are bound with their
                    // size, and SQLITE_TRANSIENT makes SQLite take its own copy.
                    if (v.isString())
                        sqlite3_bind_text(stmt, c + 1, v.string().data(),
                            static_cast<int>(v.string().size()), SQLITE_TRANSIENT);
                    else
                        sqlite3_bind_int64(stmt, c + 1, v.longLongValue());
                }
                if (sqlite3_step(stmt) != SQLITE_DONE)
                    state.SkipWithError("raw insert failed");
                // Makes the statement ready for new values; bindings are kept over a reset, but
                // each one is overwritten for the next row.
                sqlite3_reset(stmt);
            }
        }
        sqlite3_finalize(stmt);
        sqlite3_exec(db, "commit transaction", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    state.counters["rows/s"] = benchmark::Counter(
        static_cast<double>(kTotalRows) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

// Contacts -------------------------------------------------------------------------------------

const std::string& contactsFile()
{
    static const std::string path = [] {
        std::string p = freshFile("contacts.db");
        auto helper = JTDBHelper::create(p);
        (void)helper->createTable("ContactTable",
            { "'id' text primary key", "'name' text", "'phone' text", "'pinYin' text",
                "'shortPinYin' text", "'corpID' text", "'email' text", "'position' text",
                "'avatar' text", "'sortIndex' integer" });
        std::vector<Dictionary> rows;
        const char* surnames[] = { "li", "wang", "zhang", "liu", "chen", "yang", "zhao", "huang" };
        // Contact 1123 becomes u1123, liu p123, phone 13100007861, pinYin liup123, shortPinYin lp
        // and corpID 3. Since 1000 is a multiple of 8, a given name always comes with the same
        // surname. The ids must stay distinct because id is the primary key.
        for (int i = 0; i < kContacts; ++i) {
            std::string surname = surnames[i % 8];
            std::string given = "p" + std::to_string(i % 1000);
            rows.push_back(Dictionary { { "id", "u" + std::to_string(i) },
                { "name", surname + " " + given },
                { "phone", "13" + std::to_string(100000000 + i * 7) },
                { "pinYin", surname + given },
                { "shortPinYin", surname.substr(0, 1) + given.substr(0, 1) },
                { "corpID", std::to_string(i % 5) }, { "email", given + "@corp.example" },
                { "position", "engineer" },
                { "avatar", "https://files.example/a/" + std::to_string(i) }, { "sortIndex", i } });
        }
        // The rows go in through one event rather than one call per contact.
        helper->executeEventWithMode(
            1,
            [&](JTDBHelper& h, bool&) {
                (void)h.bulkInsertData(rows, "ContactTable");
                return Value();
            },
            nullptr, nullptr);
        return p;
    }();
    return path;
}

void BM_SelectByKey_Helper(benchmark::State& state)
{
    auto helper = JTDBHelper::create(contactsFile());
    int i = 0;
    // The keys run u0, u1 up to u49999 and then start again, so successive selects ask for
    // different rows and each key has exactly one match.
    for (auto _ : state) {
        auto rows = helper->selectDataFromTable(
            "ContactTable", "", Dictionary { { "id", "u" + std::to_string(i++ % kContacts) } });
        if (!rows || rows->size() != 1)
            state.SkipWithError("select failed");
        benchmark::DoNotOptimize(rows);
    }
}

void BM_SelectByKey_Raw(benchmark::State& state)
{
    const std::string& path = contactsFile();
    int i = 0;
    for (auto _ : state) {
        // Opening, preparing and closing happen in each pass on purpose, to match a helper call
        // that opens and closes the database itself.
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db,
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "select * from ContactTable where id = ?", -1, &stmt, nullptr);
        std::string key = "u" + std::to_string(i++ % kContacts);
        sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        int found = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            ++found;
            // Reading each column makes SQLite fetch the values; stepping alone would leave that
            // work out.
            for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        if (found != 1)
            state.SkipWithError("raw select failed");
    }
}

// A broad search (a quarter of the contacts match "li") and a typical narrow one (50 rows).
const char* searchText(const benchmark::State& state)
{
    return state.range(0) ? "p123" : "li";
}

void BM_Search_Helper(benchmark::State& state)
{
    auto helper = JTDBHelper::create(contactsFile());
    const char* kSearchText = searchText(state);
    std::size_t found = 0;
    for (auto _ : state) {
        auto rows = helper->searchDataFromTable("ContactTable", " * ",
            Dictionary { { "name", kSearchText }, { "phone", kSearchText },
                { "pinYin", kSearchText }, { "shortPinYin", kSearchText } });
        // A missing result counts as 0 rows, so a failed search shows up in the counter.
        found = rows ? rows->size() : 0;
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(found);
}

// The raw query; with `copy`, each row's texts are also copied out, as a caller that keeps the
// rows must do (the helper's rows are such copies).
void searchRaw(benchmark::State& state, bool copy)
{
    const std::string& path = contactsFile();
    // The leading % rules out an index lookup, so the table is scanned in full. With or, a contact
    // that matches in several columns is still returned once.
    const char* sql = "select * from ContactTable where name LIKE '%' || ? || '%' ESCAPE '\\' "
                      "or phone LIKE '%' || ? || '%' ESCAPE '\\' or pinYin LIKE '%' || ? || '%' "
                      "ESCAPE '\\' or shortPinYin LIKE '%' || ? || '%' ESCAPE '\\'";
    const char* kSearchText = searchText(state);
    std::size_t found = 0;
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        // The same text fills all four marks, one for each searched column.
        for (int p = 1; p <= 4; ++p)
            sqlite3_bind_text(stmt, p, kSearchText, -1, SQLITE_STATIC);
        found = 0;
        // Declared inside the loop, so freeing the copies is part of the measured time; without
        // copy it stays empty.
        std::vector<std::vector<std::string>> rows;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            ++found;
            std::vector<std::string> row;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                // SQLite owns this text and may discard it at the next step, which is why keeping
                // a row means copying it. A NULL column gives a null pointer, stored as an empty
                // string.
                auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                if (copy)
                    row.emplace_back(text ? text : "");
                benchmark::DoNotOptimize(text);
            }
            if (copy)
                rows.push_back(std::move(row));
        }
        benchmark::DoNotOptimize(rows);
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
    state.counters["rows"] = static_cast<double>(found);
}

void BM_Search_Raw(benchmark::State& state)
{
    searchRaw(state, false);
}
void BM_Search_RawCopyingRows(benchmark::State& state)
{
    searchRaw(state, true);
}

}  // namespace

// The count is fixed at three because each pass inserts a million rows; otherwise the library
// would choose how many passes to run.
BENCHMARK(BM_BulkInsert_Raw)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_BulkInsert_Helper)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SelectByKey_Raw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SelectByKey_Helper)->Unit(benchmark::kMicrosecond);
// The argument reaches searchText through state.range(0): 0 selects the broad text and 1 the
// narrow one. The three search benchmarks need the same arguments for their results to line up.
BENCHMARK(BM_Search_Raw)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1);
BENCHMARK(BM_Search_RawCopyingRows)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1);
BENCHMARK(BM_Search_Helper)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1);

BENCHMARK_MAIN();
