// The column definitions createTable and addColumn write into their SQL. A definition is written
// as given, so it is read against a closed grammar first: one column name, one type from a fixed
// list and constraints from a fixed list. Anything else (a second column, a comment, a CHECK or a
// clause this grammar does not know) is refused.
//
//   definition  name type constraint*
//   name        identifier, bare or in '…', "…" or […]
//   type        INTEGER INT TINYINT SMALLINT MEDIUMINT BIGINT "UNSIGNED BIG INT" INT2 INT8
//               TEXT CLOB CHARACTER VARCHAR "VARYING CHARACTER" NCHAR "NATIVE CHARACTER"
//               NVARCHAR BLOB REAL DOUBLE "DOUBLE PRECISION" FLOAT NUMERIC DECIMAL BOOLEAN
//               BOOL DATE DATETIME, each optionally sized: (n) or (n, m)
//   constraint  PRIMARY KEY [ASC|DESC] | AUTOINCREMENT | NOT NULL | UNIQUE
//               | DEFAULT value | DEFAULT (value) | COLLATE NOCASE|BINARY|RTRIM
//   value       a number, optionally signed | 'text without quotes' | NULL | CURRENT_TIMESTAMP
//               | CURRENT_DATE | CURRENT_TIME
//
// Words compare without regard to case; blanks separate tokens.
#pragma once

#include <optional>
#include <string_view>

namespace storage::internal {

struct ColumnDefinition {
    bool hasDefault = false;  // the definition sets its own DEFAULT
};

// What the definition declares, or nullopt when it is outside the grammar above.
[[nodiscard]] std::optional<ColumnDefinition> parseColumnDefinition(std::string_view definition);

}  // namespace storage::internal
