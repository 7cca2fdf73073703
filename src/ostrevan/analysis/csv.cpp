/*
 * Parses comma-separated text with a state machine fed one character at a time, and formats single
 * rows. Line breaks are reduced to LF before parsing, so the reader tests for LF alone. Each line
 * goes through the machine with its LF, and the record is closed at the line's end unless a quoted
 * cell is still open. A reader serves one text, since its rows are moved out at the end.
 */
#include "ostrevan/analysis/csv.hpp"

namespace ostrevan::analysis::csv {

namespace {

// The last state waits for the character after a quote, which decides whether that quote was
// doubled or closed the quoted part.
enum class State { start_record, start_field, in_field, in_quoted_field, quote_in_quoted_field };

// Reads records line by line, as Python's reader consumes the lines of a text file.
class Reader {
 public:
  std::vector<Row> read(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
      const std::size_t end = text.find('\n', pos);
      const std::size_t line_end = end == std::string_view::npos ? text.size() : end + 1;
      for (std::size_t i = pos; i < line_end; ++i)
        take(text[i]);
      end_line();
      pos = line_end;
    }
    // Only an unterminated quoted cell leaves anything here, as other records were finished at
    // their line's end.
    if (!field_.empty() || state_ == State::in_quoted_field) {
      save_field();
      finish_record();
    }
    return std::move(rows_);
  }

 private:
  void take(char c) {
    switch (state_) {
      case State::start_record:
        if (c == '\n') {
          record_ended_ = true;  // an empty line is a record without cells
          return;
        }
        state_ = State::start_field;
        [[fallthrough]];
      case State::start_field:
        if (c == '\n') {
          save_field();
          record_ended_ = true;
        } else if (c == '"') {
          state_ = State::in_quoted_field;
        } else if (c == ',') {
          // The state stays at the start of a cell, so ",," yields three empty cells, the last one
          // saved at the line's end.
          save_field();
        } else {
          field_ += c;
          state_ = State::in_field;
        }
        return;
      case State::in_field:
        if (c == '\n') {
          save_field();
          record_ended_ = true;
        } else if (c == ',') {
          save_field();
          state_ = State::start_field;
        } else {
          // A quote in the middle of an unquoted cell is plain text: a"b keeps its quote.
          field_ += c;
        }
        return;
      case State::in_quoted_field:
        if (c == '"') {
          state_ = State::quote_in_quoted_field;
        } else {
          field_ += c;
        }
        return;
      case State::quote_in_quoted_field:
        if (c == '"') {
          // A doubled quote adds one quote and returns to the quoted part, so "a""b" reads as a"b.
          field_ += c;
          state_ = State::in_quoted_field;
        } else if (c == ',') {
          save_field();
          state_ = State::start_field;
        } else if (c == '\n') {
          save_field();
          record_ended_ = true;
        } else {
          field_ += c;
          state_ = State::in_field;
        }
        return;
    }
  }

  // The end of one line: a record is complete unless a quoted cell goes on.
  void end_line() {
    switch (state_) {
      case State::in_quoted_field:
        return;
      case State::start_record:
        if (!record_ended_) return;
        break;
      default:
        // For a final "a,b" without a line break, only a has been saved so far; this saves b.
        if (!record_ended_) save_field();  // the last line without a line break
        break;
    }
    finish_record();
  }

  void save_field() {
    cells_.push_back(std::move(field_));
    // A moved-from string has unspecified content, so it is cleared before reuse.
    field_.clear();
  }

  void finish_record() {
    rows_.push_back(std::move(cells_));
    cells_.clear();
    state_ = State::start_record;
    record_ended_ = false;
  }

  State state_ = State::start_record;
  bool record_ended_ = false;
  std::string field_;
  Row cells_;
  std::vector<Row> rows_;
};

// Both "a\r\nb" and "a\rb" become "a\nb"; the extra index step skips the LF of a CR LF pair.
std::string with_universal_newlines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
      continue;
    }
    out += '\n';
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return out;
}

bool needs_quotes(std::string_view cell) {
  return cell.find_first_of(",\"\r\n") != std::string_view::npos;
}

}  // namespace

std::vector<Row> read_rows(std::string_view text) {
  return Reader().read(with_universal_newlines(text));
}

std::string format_row(const Row& cells) {
  std::string out;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) out += ',';
    const std::string& cell = cells[i];
    // A lone empty cell is quoted because a blank line would read back as a row without cells.
    if (!needs_quotes(cell) && !(cells.size() == 1 && cell.empty())) {
      out += cell;
      continue;
    }
    out += '"';
    for (const char c : cell) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  out += "\r\n";
  return out;
}

}  // namespace ostrevan::analysis::csv
