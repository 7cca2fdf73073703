#pragma once

// The embedded SQL reader: the statement kind, cursor, tables and host variables of an EXEC SQL
// block's text, the columns of DECLARE TABLE, and the COBOL items that DB2 data types map to.

#include <optional>
#include <string>

#include "ostrevan/core/source_location.hpp"
#include "ostrevan/models/sql_statements.hpp"

namespace ostrevan::parsers::embedded {

// The node of one EXEC SQL block whose text (between SQL and END-EXEC) is `sql_text`: a
// DeclareTableStatement for DECLARE name TABLE (...), an ExecSQLStatement otherwise, with every
// member filled and statement_type "EXEC SQL". Never throws on odd text: what cannot be read is
// left absent or empty.
models::ExecSQLStatementPtr parse_sql(std::string sql_text,
                                      std::optional<models::SourceLocation> location);

// Fills cobol_picture, cobol_usage and cobol_group_fields of `column` from its sql_type, the way
// DCLGEN declares a column of that type:
//   CHAR(n), CHARACTER(n), BINARY(n)   X(n)                       DISPLAY
//   VARCHAR(n), VARBINARY(n)           group: S9(4) COMP, X(n)
//   GRAPHIC(n)                         G(n)                       DISPLAY-1
//   VARGRAPHIC(n)                      group: S9(4) COMP, G(n) DISPLAY-1
//   SMALLINT / INTEGER / BIGINT        S9(4) / S9(9) / S9(18)     COMP
//   DECIMAL(p,s), NUMERIC(p,s)         S9(p-s)V9(s)               COMP-3  (DECIMAL alone: (5,0))
//   REAL, FLOAT(1-21)                                             COMP-1
//   DOUBLE, FLOAT, FLOAT(22-53)                                   COMP-2
//   DATE / TIME                        X(10) / X(8)               DISPLAY
//   TIMESTAMP(p)                       X(19), X(20+p) for p > 0   DISPLAY (TIMESTAMP: X(26);
//                                      WITH TIME ZONE adds 6)
//   BLOB(n), CLOB(n), DBCLOB(n), ROWID, XML                       SQL TYPE IS <type>
// Any other type gets no picture and the usage "".
void map_db2_type(models::DB2ColumnDefinition& column);

}  // namespace ostrevan::parsers::embedded
