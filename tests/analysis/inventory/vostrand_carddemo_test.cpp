// The CardDemo IMS programs: every CALL 'CBLTDLI' and EXEC DLI command with its function code,
// PCB and the segments its SSAs name, and the ENTRY 'DLITCBL' of the batch programs.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ostrevan/analysis/vostrand.hpp"
#include "ostrevan/preprocess/preprocess.hpp"
#include "support/carddemo.hpp"
#include "support/files.hpp"

namespace ostrevan {
namespace {

namespace fs = std::filesystem;
using analysis::vostrand::IMSDLICall;
using analysis::vostrand::Vostrand;
using Lines = std::vector<std::string>;

// The path is built on the first call and kept for the whole run, so returning a reference is
// valid.
const fs::path& ims_app() {
  static const fs::path path = test_support::carddemo_app() / "app-authorization-ims-db2-mq";
  return path;
}

// "FUNCTION pcb io: segment segment" with "-" for what is absent.
Lines brief(const std::vector<IMSDLICall>& calls) {
  Lines out;
  for (const IMSDLICall& call : calls) {
    std::string line = call.function_code.value_or("-") + " " + call.pcb_name.value_or("-") + " " +
                       call.io_area_name.value_or("-") + ":";
    // A call without segments ends at the colon, as in "ISRT PASFLPCB PENDING-AUTH-SUMMARY:",
    // whereas a segment whose name is unknown still prints a "-".
    for (const auto& segment : call.segment_names)
      line += " " + segment.value_or("-");
    out.push_back(line);
  }
  return out;
}

// The findings for one source file. CALL interface calls and EXEC DLI commands stay in separate
// lists, so a test can require that a program uses only one of the two.
struct Program {
  std::vector<IMSDLICall> calls;
  std::vector<IMSDLICall> commands;
  Lines entry_pcbs;
};

// Parses one program of the IMS application, using only that application's own copybooks, and
// collects its calls, commands and entry points.
Program analyze(const std::string& file) {
  const fs::path path = ims_app() / "cbl" / file;
  preprocess::ExpansionParseOptions options;
  options.skip_missing_copybooks = true;
  const ParseResult result = preprocess::parse_cobol_with_expansion(
      test_support::read_file(path), path.string(), {(ims_app() / "cpy").string()}, options);
  // The file name is added to the message. The check does not stop the function, which goes on to
  // analyze the parsed program.
  EXPECT_TRUE(result.errors.empty()) << file;
  Program out;
  Vostrand analyzer;
  // One analyzer object serves both passes over the same program; the entry points come from a
  // static function and need no object.
  out.calls = analyzer.analyze(*result.program);
  out.commands = analyzer.analyze_exec_dli(*result.program);
  for (const auto& entry : Vostrand::get_entry_points(*result.program)) {
    // Gives the entry name and then its PCBs in parameter order, for example "DLITCBL: PAUTBPCB
    // PASFLPCB PADFLPCB".
    std::string pcbs = entry.entry_name + ":";
    for (const std::string& pcb : entry.pcb_names)
      pcbs += " " + pcb;
    out.entry_pcbs.push_back(pcbs);
  }
  return out;
}

TEST(VostrandCardDemo, BatchProgramsCallCbltdli) {
  if (!fs::exists(ims_app())) GTEST_SKIP() << "corpus not present";
  // Per file, the first list holds the calls and the second the entry points. Both are compared as
  // vectors, so order and repetition count.
  const std::map<std::string, std::pair<Lines, Lines>> expected = {
      {"DBUNLDGS.CBL",
       {{"GN PAUTBPCB PENDING-AUTH-SUMMARY: PAUTSUM0",
         "GNP PAUTBPCB PENDING-AUTH-DETAILS: PAUTDTL1",
         "ISRT PASFLPCB PENDING-AUTH-SUMMARY:", "ISRT PADFLPCB PENDING-AUTH-DETAILS:"},
        {"DLITCBL: PAUTBPCB PASFLPCB PADFLPCB"}}},
      {"PAUDBLOD.CBL",
       {{"ISRT PAUTBPCB PENDING-AUTH-SUMMARY: PAUTSUM0",
         "GU PAUTBPCB PENDING-AUTH-SUMMARY: PAUTSUM0",
         "ISRT PAUTBPCB PENDING-AUTH-DETAILS: PAUTDTL1"},
        {"DLITCBL: PAUTBPCB"}}},
      {"PAUDBUNL.CBL",
       {{"GN PAUTBPCB PENDING-AUTH-SUMMARY: PAUTSUM0",
         "GNP PAUTBPCB PENDING-AUTH-DETAILS: PAUTDTL1"},
        {"DLITCBL: PAUTBPCB"}}},
  };
  for (const auto& [file, calls_and_entries] : expected) {
    SCOPED_TRACE(file);
    const Program program = analyze(file);
    EXPECT_EQ(brief(program.calls), calls_and_entries.first);
    EXPECT_EQ(program.entry_pcbs, calls_and_entries.second);
    // A batch program must not report any EXEC DLI command, which shows that the two kinds are not
    // mixed up.
    EXPECT_TRUE(program.commands.empty());
    for (const IMSDLICall& call : program.calls) {
      EXPECT_EQ(call.interface, "CBLTDLI");
      // The programs pass the function code in a data item, not as a literal. For GN the variable
      // is FUNC-GN, so the code in the expected line has been resolved from that item.
      EXPECT_EQ(call.function_code_var, "FUNC-" + *call.function_code);
    }
  }
}

// Commands without a database operand, such as SCHD, TERM and CHKP, print as "SCHD - -:". Repeated
// commands remain separate entries, like the two equal GNP lines of COPAUS0C. A command may name
// several segments: the detail ISRT of COPAUA0C lists PAUTSUM0 before PAUTDTL1.
TEST(VostrandCardDemo, OnlineProgramsUseExecDli) {
  if (!fs::exists(ims_app())) GTEST_SKIP() << "corpus not present";
  const std::map<std::string, Lines> expected = {
      {"CBPAUP0C.cbl",
       {"GN PAUT-PCB-NUM PENDING-AUTH-SUMMARY: PAUTSUM0",
        "GNP PAUT-PCB-NUM PENDING-AUTH-DETAILS: PAUTDTL1",
        "DLET PAUT-PCB-NUM PENDING-AUTH-DETAILS: PAUTDTL1",
        "DLET PAUT-PCB-NUM PENDING-AUTH-SUMMARY: PAUTSUM0", "CHKP - -:"}},
      {"COPAUA0C.cbl",
       {"SCHD - -:", "TERM - -:", "SCHD - -:", "GU PAUT-PCB-NUM PENDING-AUTH-SUMMARY: PAUTSUM0",
        "REPL PAUT-PCB-NUM PENDING-AUTH-SUMMARY: PAUTSUM0",
        "ISRT PAUT-PCB-NUM PENDING-AUTH-SUMMARY: PAUTSUM0",
        "ISRT PAUT-PCB-NUM PENDING-AUTH-DETAILS: PAUTSUM0 PAUTDTL1", "TERM - -:"}},
      {"COPAUS0C.cbl",
       {"GNP PAUT-PCB-NUM PENDING-AUTH-DETAILS: PAUTDTL1",
        "GNP PAUT-PCB-NUM PENDING-AUTH-DETAILS: PAUTDTL1",
        "GU PAUT-PCB-NUM PENDING-AUTH-SUMMARY: PAUTSUM0", "SCHD - -:", "TERM - -:", "SCHD - -:"}},
      {"COPAUS1C.cbl",
       {"GU PAUT-PCB-NUM PENDING-AUTH-SUMMARY: PAUTSUM0",
        "GNP PAUT-PCB-NUM PENDING-AUTH-DETAILS: PAUTDTL1",
        "GNP PAUT-PCB-NUM PENDING-AUTH-DETAILS: PAUTDTL1",
        "REPL PAUT-PCB-NUM PENDING-AUTH-DETAILS: PAUTDTL1", "SCHD - -:", "TERM - -:", "SCHD - -:"}},
  };
  for (const auto& [file, commands] : expected) {
    SCOPED_TRACE(file);
    const Program program = analyze(file);
    EXPECT_EQ(brief(program.commands), commands);
    // The counterpart of the batch test: these programs must show neither CBLTDLI calls nor a
    // DLITCBL entry.
    EXPECT_TRUE(program.calls.empty());
    EXPECT_TRUE(program.entry_pcbs.empty());
  }
}

}  // namespace
}  // namespace ostrevan
