/*
 * Builds the statement registry of the PROCEDURE DIVISION parser and gives the core a function
 * that builds it. Parsers are registered in a fixed order, which is their priority: verbs with a
 * token type of their own come first, verbs that arrive as IDENTIFIER come last. A static object
 * hands the function over while the library is being initialised. Since the core receives a
 * function and not a finished registry, no parser is created until a registry is asked for.
 */
#include "ostrevan/parsers/divisions/procedure_registry.hpp"

#include "ostrevan/parsers/embedded/exec_block.hpp"
#include "ostrevan/parsers/statements/belvarn.hpp"
#include "ostrevan/parsers/statements/brontis.hpp"
#include "ostrevan/parsers/statements/compute_parsers.hpp"
#include "ostrevan/parsers/statements/drumsaly.hpp"
#include "ostrevan/parsers/statements/feswick.hpp"
#include "ostrevan/parsers/statements/file_parsers.hpp"
#include "ostrevan/parsers/statements/flow_parsers.hpp"
#include "ostrevan/parsers/statements/gildrake.hpp"
#include "ostrevan/parsers/statements/grisvane.hpp"
#include "ostrevan/parsers/statements/halvenor.hpp"
#include "ostrevan/parsers/statements/kelmorin.hpp"
#include "ostrevan/parsers/statements/zenthor.hpp"

namespace ostrevan::parsers::divisions {

namespace {

// Installs the factory when the library is loaded.
struct InstallAtLoad {
  // Runs during static initialisation, perhaps before the globals of other source files are
  // constructed, so the call must not come to depend on those. At present it passes on a function
  // address, which needs no set-up here.
  InstallAtLoad() { install_statement_registry_factory(); }
};
// Nothing reads this object; it exists for its constructor. If it were removed as unused,
// installing the factory would be left to an explicit call of install_statement_registry_factory.
const InstallAtLoad install_at_load;

}  // namespace

// Creates new parser objects on each call, so two registries share no parser instance. A new
// statement parser must be added here to be part of these registries, in the group that fits how
// the lexer delivers its verb, because the place in the sequence decides its priority.
std::shared_ptr<core::StatementParserRegistry> create_statement_registry() {
  namespace st = statements;
  auto registry = std::make_shared<core::StatementParserRegistry>();
  // Verbs with a token type of their own come first: their match is exact.
  registry->register_parser(std::make_shared<st::IfStatementParser>());
  registry->register_parser(std::make_shared<st::PerformStatementParser>());
  registry->register_parser(std::make_shared<st::EvaluateStatementParser>());
  registry->register_parser(std::make_shared<st::GoStatementParser>());
  registry->register_parser(std::make_shared<st::ExitStatementParser>());
  registry->register_parser(std::make_shared<st::ContinueStatementParser>());
  registry->register_parser(std::make_shared<st::StopStatementParser>());
  registry->register_parser(std::make_shared<st::GobackStatementParser>());
  registry->register_parser(std::make_shared<st::SearchStatementParser>());
  registry->register_parser(std::make_shared<st::EntryStatementParser>());
  registry->register_parser(std::make_shared<st::CancelStatementParser>());
  registry->register_parser(std::make_shared<st::CallStatementParser>());
  registry->register_parser(std::make_shared<st::SortStatementParser>());
  registry->register_parser(std::make_shared<st::MergeStatementParser>());
  registry->register_parser(std::make_shared<st::OpenStatementParser>());
  registry->register_parser(std::make_shared<st::UnlockStatementParser>());
  registry->register_parser(std::make_shared<st::MoveStatementParser>());
  registry->register_parser(std::make_shared<st::InitializeStatementParser>());
  registry->register_parser(std::make_shared<st::InspectStatementParser>());
  registry->register_parser(std::make_shared<st::StringStatementParser>());
  registry->register_parser(std::make_shared<st::UnstringStatementParser>());
  registry->register_parser(std::make_shared<st::AcceptStatementParser>());
  // Files, arithmetic, display and data setting.
  registry->register_parser(std::make_shared<st::ReadStatementParser>());
  registry->register_parser(std::make_shared<st::WriteStatementParser>());
  registry->register_parser(std::make_shared<st::RewriteStatementParser>());
  registry->register_parser(std::make_shared<st::DeleteStatementParser>());
  registry->register_parser(std::make_shared<st::StartStatementParser>());
  registry->register_parser(std::make_shared<st::CloseStatementParser>());
  registry->register_parser(std::make_shared<st::ReturnStatementParser>());
  registry->register_parser(std::make_shared<st::ReleaseStatementParser>());
  registry->register_parser(std::make_shared<st::DisplayStatementParser>());
  registry->register_parser(std::make_shared<st::AddStatementParser>());
  registry->register_parser(std::make_shared<st::SubtractStatementParser>());
  registry->register_parser(std::make_shared<st::MultiplyStatementParser>());
  registry->register_parser(std::make_shared<st::DivideStatementParser>());
  registry->register_parser(std::make_shared<st::ComputeStatementParser>());
  registry->register_parser(std::make_shared<st::SetStatementParser>());
  registry->register_parser(std::make_shared<st::InvokeStatementParser>());
  // Matches an EXEC_BLOCK token whose text begins with SQL, CICS or DLI; a block in another
  // language is not claimed by this parser.
  registry->register_parser(std::make_shared<embedded::ExecStatementParser>());
  // Verbs that arrive as IDENTIFIER.
  registry->register_parser(std::make_shared<st::AllocateStatementParser>());
  registry->register_parser(std::make_shared<st::FreeStatementParser>());
  registry->register_parser(std::make_shared<st::XmlStatementParser>());
  registry->register_parser(std::make_shared<st::JsonStatementParser>());
  registry->register_parser(std::make_shared<st::InitiateStatementParser>());
  registry->register_parser(std::make_shared<st::GenerateStatementParser>());
  registry->register_parser(std::make_shared<st::TerminateStatementParser>());
  registry->register_parser(std::make_shared<st::AlterStatementParser>());
  registry->register_parser(std::make_shared<st::NextSentenceStatementParser>());
  registry->register_parser(std::make_shared<st::UseStatementParser>());
  // Stays after the last registration and before the return: by then the set of parsers is
  // complete, and no caller has seen the registry yet. A registration added below this line would
  // change a registry already declared fit for sharing.
  registry->declare_thread_safe();
  return registry;
}

// Passes the same function pointer each time, so the explicit call after the one at load time
// changes nothing.
void install_statement_registry_factory() {
  core::set_registry_factory(&create_statement_registry);
}

}  // namespace ostrevan::parsers::divisions
