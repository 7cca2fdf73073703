#pragma once

// Every statement node class.

#include "ostrevan/models/exec_statements.hpp"
#include "ostrevan/models/sql_statements.hpp"
#include "ostrevan/models/statement_base.hpp"
#include "ostrevan/models/statements_calls.hpp"
#include "ostrevan/models/statements_compute.hpp"
#include "ostrevan/models/statements_data.hpp"
#include "ostrevan/models/statements_flow.hpp"
#include "ostrevan/models/statements_io.hpp"
