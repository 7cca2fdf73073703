/*
 * Builds the messages of the preprocessor's exceptions and stores values such as paths, sizes and
 * limits beside them. Line breaks and other control characters in chain entries, searched folders
 * and syntax-error paths are escaped, so that these cannot split a message over several lines.
 * Several constructors use an argument both for the message and for a member: the base class is
 * initialised first, so the message is complete before the argument is moved into its member.
 * Moving an argument any earlier would leave the message with an emptied value.
 */
#include "ostrevan/preprocess/exceptions.hpp"

#include <utility>

#include <fmt/format.h>

#include "ostrevan/core/text.hpp"

namespace ostrevan::preprocess {

// Escapes control characters only: a line feed becomes a backslash and "n", byte 0x1B becomes
// "\x1b". Backslashes are not doubled, so the result is meant for reading and cannot be turned
// back reliably.
std::string on_one_line(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Without the unsigned conversion, UTF-8 bytes from 0x80 up would be negative where char is
    // signed, pass the `< 0x20` test and be escaped; this way they are copied as they are.
    const auto b = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (b < 0x20 || b == 0x7F) {
      out += fmt::format("\\x{:02x}", b);
    } else {
      out += c;
    }
  }
  return out;
}

// The label is stored but not added to the message, so whoever reports the error has to show it
// separately. `cause` holds the exception that led here, which callers capture with
// std::current_exception() inside their handler.
EncodingError::EncodingError(std::string label, const std::string& message,
                             std::exception_ptr cause)
    : PreprocessError(message), label_(std::move(label)), cause_(std::move(cause)) {}

EncodingError::~EncodingError() = default;

namespace {

// Gives "A -> B -> A" for a chain that returns to its first entry; the order of the entries is
// kept.
std::string join_chain(const std::vector<std::string>& chain) {
  std::string joined;
  for (const auto& entry : chain) {
    if (!joined.empty()) joined += " -> ";
    joined += on_one_line(entry);
  }
  return joined;
}

// With folders "a" and "b" and notes "x" and "y" the message ends in "not found in: a, b (x; y)".
// The library part appears only when a library was given.
std::string not_found_message(const std::string& member, const std::optional<std::string>& library,
                              const std::vector<std::string>& searched,
                              const std::vector<std::string>& notes) {
  std::string message = "Copybook " + core::text::py_repr(member);
  if (library) message += " of library " + core::text::py_repr(*library);
  message += " not found";
  // Returns early, so notes are left out of the message when no folder was searched; the exception
  // still stores them.
  if (searched.empty()) return message + " (no search folders given)";
  message += " in: ";
  for (std::size_t i = 0; i < searched.size(); ++i) {
    if (i > 0) message += ", ";
    message += on_one_line(searched[i]);
  }
  for (std::size_t i = 0; i < notes.size(); ++i)
    message += (i == 0 ? " (" : "; ") + notes[i];
  if (!notes.empty()) message += ")";
  return message;
}

}  // namespace

NestingDepthError::NestingDepthError(std::int64_t depth, std::int64_t maximum)
    : PreprocessError(
          fmt::format("COPY nesting depth {} exceeds the maximum of {}", depth, maximum)),
      depth_(depth),
      maximum_(maximum) {}

NestingDepthError::~NestingDepthError() = default;

CircularReferenceError::CircularReferenceError(std::vector<std::string> chain)
    : PreprocessError("Circular COPY reference: " + join_chain(chain)), chain_(std::move(chain)) {}

CircularReferenceError::~CircularReferenceError() = default;

TotalExpansionSizeExceededError::TotalExpansionSizeExceededError(std::int64_t total_bytes,
                                                                 std::int64_t maximum)
    : PreprocessError(
          fmt::format("Total size of inlined copybooks ({} bytes) exceeds the maximum of {} bytes",
                      total_bytes, maximum)),
      total_bytes_(total_bytes),
      maximum_(maximum) {}

TotalExpansionSizeExceededError::~TotalExpansionSizeExceededError() = default;

// The arguments are taken by value and only read by not_found_message, which leaves them whole for
// the moves into the members that follow.
CopybookNotFoundError::CopybookNotFoundError(std::string member, std::optional<std::string> library,
                                             std::vector<std::string> searched_directories,
                                             std::vector<std::string> notes)
    : PreprocessError(not_found_message(member, library, searched_directories, notes)),
      member_(std::move(member)),
      library_(std::move(library)),
      searched_(std::move(searched_directories)),
      notes_(std::move(notes)) {}

CopybookNotFoundError::~CopybookNotFoundError() = default;

// Only the path is kept as a value of its own; the reason survives just as part of the message.
CopybookAccessError::CopybookAccessError(std::string path, const std::string& reason)
    : PreprocessError("Cannot read copybook " + core::text::py_repr(path) + ": " + reason),
      path_(std::move(path)) {}

CopybookAccessError::~CopybookAccessError() = default;

CopyStatementError::CopyStatementError(const std::string& message) : PreprocessError(message) {}

CopyStatementError::~CopyStatementError() = default;

PathTraversalError::PathTraversalError(std::string name, const std::string& reason)
    : PreprocessError("Refused copybook name " + core::text::py_repr(name) + ": " + reason),
      name_(std::move(name)) {}

PathTraversalError::~PathTraversalError() = default;

CopybookSizeExceededError::CopybookSizeExceededError(std::string path, std::int64_t size,
                                                     std::int64_t maximum)
    : PreprocessError(fmt::format("Copybook {} is {} bytes, more than the limit of {} bytes",
                                  core::text::py_repr(path), size, maximum)),
      path_(std::move(path)),
      size_(size),
      maximum_(maximum) {}

CopybookSizeExceededError::~CopybookSizeExceededError() = default;

// The path leads the message without quotes, in the "path: detail" form, and therefore goes
// through on_one_line instead of py_repr.
CopybookSyntaxError::CopybookSyntaxError(std::string path, const std::string& detail)
    : PreprocessError(on_one_line(path) + ": " + detail), path_(std::move(path)) {}

CopybookSyntaxError::~CopybookSyntaxError() = default;

}  // namespace ostrevan::preprocess
